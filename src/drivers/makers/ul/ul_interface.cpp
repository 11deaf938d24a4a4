/*
 * Turns one selectable library function into a device: a table gives each function type its pins,
 * and a switch passes the pin values to the library. MachEsJetzt watches the Clock pin, lets the
 * function port make the call, then reports code and text on the control port. The function type
 * ties everything together, as it indexes the names, the pin table and the switch and is also what
 * the stream stores. Whenever the type changes, the pins are rebuilt first, and the flat pin list
 * has to be built again after that.
 */
#include "drivers/makers/ul/ul_interface.h"

#include <string>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/ul/ul_binding.h"
#include "io/device_helpers.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TUL_Port)
MX_CLASS_IMPL(TUL_ControlPort)
MX_CLASS_IMPL(TUL_FunctionPort)
MX_CLASS_IMPL(TULInterface)

namespace {

// Types 24 to 27 have pins and can be called, but the dialog list stops at 23, so such a type can
// arrive from a stream but not from the function row.
constexpr int kTypes = 28;
constexpr int kListedTypes = 24;
constexpr int kDigitalPort = 21;

// The position is the function type, which is written to streams and used by pinsOf and Call.
// Reordering or inserting names would make stored devices call another function.
const char* const kFunctionNames[kTypes] = {"cbFlashLED",       "cbAIn",
                                            "cbAOut",           "cbVIn",
                                            "cbVOut",           "cbTIn",
                                            "cbTInScan",        "cbAInputMode",
                                            "cbAChanInputMode", "cbDConfigBit",
                                            "cbDBitIn",         "cbDBitOut",
                                            "cbDConfigPort",    "cbDIn",
                                            "cbDOut",           "cbDIn32",
                                            "cbDOut32",         "cbCIn",
                                            "cbCIn32",          "cbCLoad",
                                            "cbCLoad32",        "Digital Port",
                                            "cbPulseOutStart",  "cbPulseOutStop",
                                            "cbCConfigScan",    "cbStopBackground",
                                            "cbGetStatus",      "cbSetTrigger"};

// A result pin carries a value from the library into the circuit, so the ports create it with
// IsOutput false; argument pins get IsOutput true.
struct PinDef {
    const char* name;
    const char* label;
    bool result;
};

constexpr PinDef P(const char* name, const char* label)
{
    return {name, label, false};
}
constexpr PinDef R(const char* name, const char* label)
{
    return {name, label, true};
}

const PinDef chn = P("UL Channel no.", "chn"), rng = P("UL Gain/Range code", "rng"),
              valR = R("UL Data Value", "val"), valP = P("UL Data Value", "val"),
              opt = P("UL Options (reserved)", "opt"), scl = P("UL Scale code", "scl"),
              im = P("UL Input Mode", "im"), port = P("UL Port no.", "port"), bit = P("UL Bit no.", "bit"),
              ctr = P("UL Counter no.", "ctr"), tin = P("Timer Num.", "tin"),
              ft = P("UL Function Type", "ft");

const std::vector<PinDef>& pinsOf(int type)
{
    // Call addresses pins by their position in these lists, so an entry and its case in the switch
    // must change together. Type 3, for example, has channel 0, range 1, options 2 and the result
    // at 3, which is why its case reads arg(2) for the options and sets pin 3.
    static const std::vector<PinDef> kPins[kTypes] = {
        {},
        {chn, rng, valR},
        {chn, rng, valP},
        {chn, rng, opt, valR},
        {chn, rng, opt, valP},
        {chn, scl, opt, valR},
        {P("Low Channel", "chl"), P("High Channel", "chh"), P("Gain", "gain"), P("Options", "opt"),
         R("Scan Data", "$D")},
        {im},
        {chn, im},
        {port, bit, valP},
        {port, bit, valR},
        {port, bit, valP},
        {port, valP},
        {port, valR},
        {port, valP},
        {port, valR},
        {port, valP},
        {ctr, valR},
        {ctr, valR},
        {ctr, valP},
        {ctr, valP},
        {port, P("Data Output Byte", "out"), P("Port Direction Byte", "dir"), P("Start Bit", "sb"),
         R("Data Input Byte", "in")},
        {tin, P("Frequency", "f"), P("Duty Cycle", "dc"), P("Pulse Count", "pc"), P("Initial Delay", "id"),
         P("Idle State", "is"), opt, R("Output Freq.", "fo")},
        {tin},
        {ctr, P("Mode", "mde"), P("Debounce Time", "dbt"), P("Debounce Mode", "dbm"),
         P("Edge Detection", "edg"), P("Tick Size", "tks"), P("Mapped Channel", "mch")},
        {ft},
        {R("UL Status", "sta"), R("UL CurCount", "cnt"), R("UL CurIndex", "cdx"), ft},
        {P("UL Trigger Type", "tt"), P("UL Low Threshold", "lt"), P("UL High Threshold", "ht")},
    };
    static const std::vector<PinDef> none;
    return type >= 0 && type < kTypes ? kPins[type] : none;
}

std::vector<AnsiString> g_functions;

// Searches the entry table by name; a name without an entry counts as not available.
bool libraryHas(const char* name)
{
    for (int e = 0; e < int(UlEntry::Count); ++e)
        if (AnsiString(UlEntryName(UlEntry(e))) == name)
            return UlHas(UlEntry(e));
    return false;
}

constexpr Extended kMax8 = 255, kMax16 = 65535, kMax32 = 4294967295.0L;

} // namespace

AnsiString ULFunctionName(int type)
{
    return type >= 0 && type < kTypes ? AnsiString(kFunctionNames[type]) : AnsiString();
}

const std::vector<AnsiString>& ULFunctionList()
{
    // The list is filled once and then kept, so the marks show the state of the library at that
    // moment. Binding it later does not add or remove any.
    if (g_functions.empty()) {
        const bool bound = UniversalLibraryLoaded();
        for (int i = 0; i < kListedTypes; ++i) {
            AnsiString entry = kFunctionNames[i];
            // "Digital Port" is not a library entry point but a sequence of bit calls made by
            // DigitalPortTransfer, so looking it up would wrongly mark it as not found.
            if (bound && i != kDigitalPort && !libraryHas(kFunctionNames[i]))
                entry += " - not found!";
            g_functions.push_back(entry);
        }
    }
    return g_functions;
}

void ResetULFunctionListForTest()
{
    g_functions.clear();
}

// ---- control port

void TUL_ControlPort::Create()
{
    inherited::Create();
    Name = "Control";
    SetIsInput(true);
    const PinDef pins[] = {P("Clock", "|clk"), R("Busy", "bsy"), R("Error No.", "err"), R("Error", "$err")};
    for (const PinDef& def : pins) {
        TPin& pin = AddPin(def.name, def.label, 0, 5, false);
        pin.IsOutput = !def.result;
        pin.DriverFlags[2] = 1;
    }
}

void TUL_ControlPort::SimStart()
{
    inherited::SimStart();
    // A call left pending by the previous run must not be made in the new one, and the edge
    // detector must not compare with an old Clock level.
    CallPending = false;
    Clock.Reset();
}

// ---- function port

void TUL_FunctionPort::Create()
{
    inherited::Create();
    Name = "UL API function params";
    SetIsInput(false);
    BuildPins(0);
}

void TUL_FunctionPort::SimStart()
{
    inherited::SimStart();
    LastCode = 0;
}

void TUL_FunctionPort::BuildPins(int type)
{
    // The type is stored before the check, so an unknown number survives and writeToStream can
    // write it back unchanged.
    FunctionType = type;
    if (!KnownChoice(type, kTypes))
        return;
    RebuildPins(*this, [this] {
        for (const PinDef& def : pinsOf(FunctionType))
            AddPin(def.name, def.label, 0, 0, false).IsOutput = !def.result;
    });
}

std::uint32_t TUL_FunctionPort::arg(int pin, Extended max) const
{
    // Clamping comes before the conversion, so negative or huge pin values cannot overflow the
    // integer. With a maximum of 255, a pin at 300 gives 255 and one at -3 gives 0.
    return std::uint32_t(RoundEven(ClampValue(Pin(pin).GetValue(), 0, max)));
}

int TUL_FunctionPort::logic(int pin) const
{
    return Pin(pin).GetValue() > kThreshold ? 1 : 0;
}

double TUL_FunctionPort::real(int pin, Extended max) const
{
    // Unlike arg, this keeps fractions, as frequency, duty cycle and delay need them.
    return double(ClampValue(Pin(pin).GetValue(), 0, max));
}

template <class T> void TUL_FunctionPort::result(std::int32_t code, int pin, T value)
{
    // Without the entry point nothing was read, so the pin keeps its last value. With other codes,
    // errors included, the pin takes what the local variable holds, which is 0 if the library
    // wrote nothing.
    if (code != kUlNoEntry)
        Pin(pin).SetValue(Extended(value));
}

void TUL_FunctionPort::Call(std::int32_t b)
{
    using i32 = std::int32_t;
    // The library expects 1 for output and 2 for input, so a HIGH pin makes the line an output.
    const auto direction = [this](int pin) { return logic(pin) ? 1 : 2; };
    std::uint16_t v16 = 0;
    std::uint32_t v32 = 0;
    float f = 0;
    i32 code = 0;
    switch (FunctionType) {
    case 0:
        code = ul::FlashLED(b);
        break;
    case 1:
        code = ul::AIn(b, i32(arg(0, kMax8)), i32(arg(1, kMax16)), &v16);
        result(code, 2, v16);
        break;
    case 2:
        code = ul::AOut(b, i32(arg(0, kMax8)), i32(arg(1, kMax16)), std::uint16_t(arg(2, kMax16)));
        break;
    case 3:
        code = ul::VIn(b, i32(arg(0, kMax8)), i32(arg(1, kMax16)), &f, i32(arg(2, kMax16)));
        result(code, 3, f);
        break;
    case 4:
        // The voltage is passed on without arg or real, because both clamp at 0 and would lose
        // negative values.
        code = ul::VOut(b, i32(arg(0, kMax8)), i32(arg(1, kMax16)), float(Pin(3).GetValue()),
                        i32(arg(2, kMax16)));
        break;
    case 5:
        code = ul::TIn(b, i32(arg(0, kMax8)), i32(arg(1, kMax16)), &f, i32(arg(2, kMax16)));
        result(code, 3, f);
        break;
    case 6: {
        const i32 low = i32(arg(0, kMax8));
        // A high channel below the low one is raised to it, so low 4 and high 2 scan channel 4
        // alone. Channels end at 255, so at most 256 values arrive and the buffer of 1000 is large
        // enough.
        const i32 high = std::max(low, i32(arg(1, kMax8)));
        code = ul::TInScan(b, low, high, i32(arg(2, kMax16)), ScanBuffer.data(), i32(arg(3, kMax32)));
        // Leaves the text of the last scan in place when no call could be made.
        if (code == kUlNoEntry)
            break;
        AnsiString text;
        for (i32 i = 0; i <= high - low; ++i) {
            WaitMs(1);
            if (i > 0)
                text += ";";
            text += ValueToStr(Extended(ScanBuffer[std::size_t(i)]));
        }
        // The scan result is text, not a number: channels 0 to 2 give three values separated by
        // two semicolons.
        Pin(4).Text = text;
        break;
    }
    case 7:
        code = ul::AInputMode(b, i32(arg(0, kMax16)));
        break;
    case 8:
        code = ul::AChanInputMode(b, i32(arg(0, kMax8)), i32(arg(1, kMax16)));
        break;
    case 9:
        code = ul::DConfigBit(b, i32(arg(0, kMax8)), i32(arg(1, kMax8)), direction(2));
        break;
    case 10:
        code = ul::DBitIn(b, i32(arg(0, kMax8)), i32(arg(1, kMax8)), &v16);
        // The bit becomes a full logic level rather than the number 1, so following inputs
        // recognise it as HIGH.
        result(code, 2, v16 != 0 ? kHigh : kLow);
        break;
    case 11:
        code = ul::DBitOut(b, i32(arg(0, kMax8)), i32(arg(1, kMax8)), std::uint16_t(logic(2)));
        break;
    case 12:
        code = ul::DConfigPort(b, i32(arg(0, kMax8)), direction(1));
        break;
    case 13:
        code = ul::DIn(b, i32(arg(0, kMax8)), &v16);
        result(code, 1, v16);
        break;
    case 14:
        code = ul::DOut(b, i32(arg(0, kMax8)), std::uint16_t(arg(1, kMax16)));
        break;
    case 15:
        code = ul::DIn32(b, i32(arg(0, kMax8)), &v32);
        result(code, 1, v32);
        break;
    case 16:
        code = ul::DOut32(b, i32(arg(0, kMax8)), arg(1, kMax32));
        break;
    case 17:
        code = ul::CIn(b, i32(arg(0, kMax8)), &v16);
        result(code, 1, v16);
        break;
    case 18:
        code = ul::CIn32(b, i32(arg(0, kMax8)), &v32);
        result(code, 1, v32);
        break;
    case 19:
        code = ul::CLoad(b, i32(arg(0, kMax8)), arg(1, kMax16));
        break;
    case 20:
        code = ul::CLoad32(b, i32(arg(0, kMax8)), arg(1, kMax32));
        break;
    case kDigitalPort:
        code = DigitalPortTransfer(b);
        break;
    case 22: {
        // These go to the library by address, so it can replace them with the values it really
        // uses. The frequency is read back after the call for the "Output Freq." pin.
        double frequency = real(1, 1e18L), duty = real(2, 100), delay = real(4, 1e18L);
        code = ul::PulseOutStart(b, i32(arg(0, kMax8)), &frequency, &duty, arg(3, kMax32), &delay, logic(5),
                                 i32(arg(6, kMax32)));
        result(code, 7, frequency);
        break;
    }
    case 23:
        code = ul::PulseOutStop(b, i32(arg(0, kMax8)));
        break;
    case 24:
        code = ul::CConfigScan(b, i32(arg(0, kMax16)), i32(arg(1, kMax16)), i32(arg(2, kMax16)),
                               i32(arg(3, kMax16)), i32(arg(4, kMax16)), i32(arg(5, kMax16)),
                               i32(arg(6, kMax16)));
        break;
    case 25:
        code = ul::StopBackground(b, i32(arg(0, kMax16)));
        break;
    case 26: {
        std::int16_t status = 0;
        i32 count = 0, index = 0;
        // The three results come first in this pin list, so the function type argument is at pin
        // 3.
        code = ul::GetStatus(b, &status, &count, &index, i32(arg(3, kMax16)));
        result(code, 0, status);
        result(code, 1, count);
        result(code, 2, index);
        break;
    }
    case 27:
        code = ul::SetTrigger(b, i32(arg(0, kMax16)), std::uint16_t(arg(1, kMax16)),
                              std::uint16_t(arg(2, kMax16)));
        break;
    default:
        return; // no such function: the last code stands
    }
    LastCode = code;
}

std::int32_t TUL_FunctionPort::DigitalPortTransfer(std::int32_t b)
{
    const auto p = std::int32_t(arg(0, kMax8));
    const auto out = arg(1, kMax8), dir = arg(2, kMax8);
    // The limit leaves room for the eight lines: start + 7 reaches at most 65534.
    const auto start = std::int32_t(arg(3, 65527));
    std::int32_t first = 0;
    // Keeps the first non-zero code but does not stop the sequence, so one failing line does not
    // keep the others from being handled.
    const auto note = [&first](std::int32_t code) {
        if (first == 0)
            first = code;
    };
    for (int i = 0; i < 8; ++i) {
        if (dir & (1u << i)) {
            note(ul::DConfigBit(b, p, start + i, 1));
            note(ul::DBitOut(b, p, start + i, std::uint16_t((out >> i) & 1u)));
        } else {
            note(ul::DConfigBit(b, p, start + i, 2));
        }
    }
    std::uint32_t in = 0;
    for (int i = 0; i < 8; ++i) {
        std::uint16_t value = 0;
        note(ul::DBitIn(b, p, start + i, &value));
        if (value != 0)
            in |= 1u << i;
    }
    if (first != kUlNoEntry)
        Pin(4).SetValue(Extended(in));
    return first;
}

// ---- device

void TULInterface::Create()
{
    inherited::Create();
    LoadUniversalLibrary();
    Name = "Universal Library";
    Control = AddPort<TUL_ControlPort>();
    Function = AddPort<TUL_FunctionPort>();
    Function->BuildPins(0);
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TULInterface::getKonfigData()
{
    inherited::getKonfigData();
    const std::vector<AnsiString>& functions = ULFunctionList();
    passPortList();
    // The pins of this device have no pages of their own.
    PinEditor().OnConfigure = [](TPinEdit&) {};
    BuildULBoardList();
    // Set even without a dialog, because ApplyConfig reads it in either case. Types 24 to 27 give
    // -1, which ApplyConfig takes as "keep the current type".
    FunctionRow = KnownChoice(Function->FunctionType, kListedTypes) ? Function->FunctionType : -1;
    if (!Dialog)
        return;
    Dialog->AddComboRow(TranslateU("Gerät") + " (InstaCal Bd#)", BaseEdit, ULBoardList(), 250);
    // Another function would replace the pins, so the row is left out while the layout is fixed.
    // FunctionRow then still holds the current type and ApplyConfig rebuilds the same pins.
    if (!LayoutFixed())
        Dialog->AddComboRow("UL-" + TranslateU("Funktion"), FunctionRow, functions, 250);
}

void TULInterface::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    // A type the list does not show (read from a file) stays as long as no other function is chosen.
    Function->BuildPins(FunctionRow >= 0 ? FunctionRow : Function->FunctionType);
    // BuildPins has replaced pins, so the ports and the flat list are brought up to date only
    // after it.
    UpdatePorts();
    BuildFlatPinList();
}

void TULInterface::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // The type follows the inherited data; readFromStream must read in the same order.
    writer.WriteInteger(Function->FunctionType);
}

void TULInterface::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    Function->BuildPins(ReadChoice(reader, kTypes, UnknownChoice::Keep, "UL-" + TranslateU("Funktion")));
    UpdatePorts();
    BuildFlatPinList();
}

void TULInterface::SimStart()
{
    UpdatePorts();
    BuildFlatPinList();
    // Ports and pin list are refreshed even if the driver is missing; only the start itself
    // depends on it.
    if (DriverPresent())
        inherited::SimStart();
}

void TULInterface::SimStop()
{
    if (UniversalLibraryLoaded()) {
        if (UlHas(UlEntry::StopBackground))
            ul::StopBackground(BaseAddress, 1);
        if (UlHas(UlEntry::GetStatus)) {
            // A board that never reports idle must not hang the stop.
            Clock& clock = GetClock();
            const std::int64_t started = clock.PerformanceCounter();
            // Converts milliseconds to counter ticks: at 10,000,000 ticks per second, 2000 ms are
            // 20,000,000 ticks. Multiplying before dividing avoids losing a remainder of the
            // frequency.
            const std::int64_t limit = PerfFrequency() * kStopWaitMs / 1000;
            std::int16_t status = 0;
            // These start values already mean idle, so a GetStatus that fails without writing
            // anything ends the loop in its first pass.
            std::int32_t count = 0, index = -1;
            for (;;) {
                ul::GetStatus(BaseAddress, &status, &count, &index, 1);
                if (status == 0 || index == -1 || clock.PerformanceCounter() - started >= limit)
                    break;
                SleepMs(1);
            }
        }
    }
    inherited::SimStop();
}

void TULInterface::MachEsJetzt()
{
    if (!Running)
        return;
    TPin& clock = Control->Pin(0);
    TPin& busy = Control->Pin(1);
    TPin& errorNo = Control->Pin(2);
    TPin& error = Control->Pin(3);
    // Feed comes first in the condition so that the detector sees the Clock level at every running
    // step, even while Busy is high. An edge that arrives while Busy is high is dropped, not
    // queued.
    if (Control->Clock.Feed(clock.IsHigh()) == RunEdge::Falling && !busy.IsHigh()) {
        busy.SetValue(kHigh);
        Control->CallPending = true;
        error.Text.clear();
        errorNo.SetValue(0);
    }
    // Lowers Busy one step after the call. In the step with the edge, Busy goes high, the call is
    // made and CallPending is cleared; the next step finds nothing pending and sets Busy low.
    if (!Control->CallPending)
        busy.SetValue(kLow);
    // While the function port is busy the call stays pending and Busy stays high, so a later step
    // tries again.
    if (!Control->CallPending || Function->Busy)
        return;
    Function->Call(BaseAddress);
    const std::int32_t code = Function->LastCode;
    errorNo.SetValue(Extended(code));
    // The missing entry point is tested before GetErrMsg because that code does not come from a
    // library call. If the library has no text either, the number is shown, such as "Error 12".
    if (code == 0)
        error.Text = "OK";
    else if (code == kUlNoEntry)
        error.Text = ULFunctionName(Function->FunctionType) + " - not found!";
    else if (!ul::GetErrMsg(code, error.Text))
        error.Text = "Error " + std::to_string(code);
    Control->CallPending = false;
}

} // namespace mx
