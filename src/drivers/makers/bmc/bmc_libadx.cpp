/*
 * Talks to measuring devices through the LIBADX control. A manager keeps one open control per
 * device text and counts its users; each device has a hold that takes the control at run start and
 * gives it back at stop. In between, the ports work with a borrowed pointer, Karte, which is null
 * outside a run and makes their steps do nothing. Ports limit their calls with a step countdown or
 * a 50 ms interval. Output ports mark a value as sent only after the control took it, so a refused
 * one stays due.
 */
#include "drivers/makers/bmc/bmc_libadx.h"

#include <cmath>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/control_device.h"
#include "io/device_helpers.h"
#include "io/pin_layout.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TLibadxThrottledPort)
MX_CLASS_IMPL(TBMC_AD25APort)
MX_CLASS_IMPL(TBMC_AD25A_AInPort)
MX_CLASS_IMPL(TBMC_AD25A_Digital1bis4)
MX_CLASS_IMPL(TBMC_AD25A)
MX_CLASS_IMPL(TBMC_LIBADXPort)
MX_CLASS_IMPL(TBMC_LIBADX)
MX_CLASS_IMPL(TBMC_DevicePort)
MX_CLASS_IMPL(TBMC_Device)
MX_CLASS_IMPL(TAinPort)
MX_CLASS_IMPL(TAoutPort)
MX_CLASS_IMPL(TDinPort)
MX_CLASS_IMPL(TDoutPort)
MX_CLASS_IMPL(TAD16f)

namespace {

constexpr const char* kControl = "LIBADX";
constexpr const char* kClassId = "{85D570E9-3167-46DC-B6DE-116150A92B8D}";
// Turn() lets one step through and then holds back this many, so a port acts on every 101st step.
constexpr int kThrottle = 100;

struct FunctionPin {
    const char* text;
    const char* pin;
    bool output;
};
// The position in this table is the function number: SetFunction, the switch in the port's step,
// the combo row and the stored records all use it. Changing the order would change the meaning of
// saved devices.
const FunctionPin kFunctions[7] = {
    {"AnalogIn [index, range]", "AIN", false},       {"AnalogOut [index, range]", "AOUT", true},
    {"DigitalIn [index]", "DIN", false},             {"DigitalOut [index]", "DOUT", true},
    {"DigitalInLine [index, line]", "DIN", false},   {"DigitalOutLine [index, line]", "DOUT", true},
    {"DigitalDirection [index]", "DIR", true},
};

// The page's text row bound to a device text, and the two connection keys of the LIBADX devices.
void addTextRow(TIOInterface& device, const char* caption, AnsiString& text, int maxLength)
{
    if (device.Dialog)
        device.Dialog->AddEditRow(caption, text, maxLength, 120);
}

void saveAddress(TIOInterface& device, IniFile& file, const QString& section, const AnsiString& address)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(device.Name));
    file.WriteString(section, QStringLiteral("ADDRESS"), AnsiToQ(address));
}

AnsiString loadAddress(IniFile& file, const QString& section, const char* fallback)
{
    // The fallback is returned when the section has no such key.
    return QToAnsi(file.ReadString(section, QStringLiteral("ADDRESS"), QString::fromLatin1(fallback)));
}

// The control takes analog values in single precision, so the extended value is narrowed here on
// purpose.
float single(Extended v)
{
    return float(v);
}

} // namespace

// ---- registry ----

TLibadxManager& LibadxManager()
{
    // Made at the first call and shared by every LIBADX device of the program.
    static TLibadxManager manager;
    return manager;
}

bool libadx::OpenDevice(ControlObject& control, const AnsiString& text)
{
    // The bytes are kept in a local until the call has returned, because constData() points into
    // them.
    const QByteArray utf8 = AnsiToQ(text).toUtf8();
    return CtlTrue(control.Call(Open, {CtlText(utf8.constData())}));
}

// Gives out a borrowed pointer that stays valid until the last user of this text releases it. Two
// devices with the same text share one control: the count goes to 1, then 2, and only the second
// Release closes it.
ControlObject* TLibadxManager::Acquire(const AnsiString& text)
{
    for (auto& entry : Entries)
        if (entry->Text == text) {
            ++entry->Count;
            return entry->Control.get();
        }
    auto entry = std::make_unique<TLibadxDevice>();
    entry->Text = text;
    entry->Count = 1;
    entry->Control = CreateControl(kControl, kClassId);
    // The answer of Open is not stored. A device that must know it opens again with the returned
    // control and looks at the result itself.
    if (entry->Control)
        ControlExchange([&] { libadx::OpenDevice(*entry->Control, text); });
    // The entry is kept even without a control, so each Acquire has an entry for its Release to
    // count down.
    Entries.push_back(std::move(entry));
    return Entries.back()->Control.get();
}

void TLibadxManager::Release(const AnsiString& text)
{
    for (auto it = Entries.begin(); it != Entries.end(); ++it) {
        TLibadxDevice& entry = **it;
        if (entry.Text != text)
            continue;
        if (--entry.Count <= 0) {
            if (entry.Control)
                ControlExchange([&] { entry.Control->Call(libadx::Close); });
            // The erase invalidates the iterator and the reference `entry`, so the loop must not
            // go on; the return below sees to that. A text without an entry changes nothing.
            Entries.erase(it);
        }
        return;
    }
}

ControlObject* LibadxHold::Acquire(const AnsiString& text)
{
    // Gives back an earlier control first, so one hold never counts more than once in the manager,
    // even if a run starts twice without a stop.
    Release();
    // Release uses this copy. If the device's own text is edited in the meantime, the right entry
    // is still counted down.
    Text = text;
    Held = true;
    Control = LibadxManager().Acquire(text);
    return Control;
}

void LibadxHold::Release()
{
    // Held is kept apart from Control because the manager also counts a user whose control could
    // not be created.
    if (!Held)
        return;
    Held = false;
    Control = nullptr;
    LibadxManager().Release(Text);
}

void TLibadxThrottledPort::SimStart()
{
    inherited::SimStart();
    // With the countdown at 0, the first step of a run acts at once.
    Countdown = 0;
}

// Call it once per step and only when the port could act, since each call uses up a step of the
// countdown.
bool TLibadxThrottledPort::Turn()
{
    if (Countdown > 0) {
        --Countdown;
        return false;
    }
    Countdown = kThrottle;
    return true;
}

// ---- iM-AD25a ----

void TBMC_AD25A_AInPort::Create()
{
    inherited::Create();
    Name = "AIN";
    SetIsInput(true);
    for (int n = 1; n <= 16; ++n)
        AddPin("Anal. In" + std::to_string(n), "An" + std::to_string(n), 0, 10.0L, false);
}

void TBMC_AD25A_AInPort::MachEsJetzt()
{
    // Karte is tested first, so the countdown does not run while there is no card.
    if (!Karte || !Turn())
        return;
    ControlExchange([&] {
        // The control counts channels from 1, the pins from 0. With 25 ms after each reading a
        // full sweep takes about 0.4 s, so Running is tested before each channel and a stop during
        // the wait ends the sweep.
        for (int n = 1; n <= 16 && Running; ++n) {
            Pin(n - 1).SetValue(CtlNumber(Karte->Get(libadx::AnalogIn, {CtlI32(n), CtlI32(RangeIndex)})));
            WaitMs(25);
        }
    });
}

void TBMC_AD25A_Digital1bis4::Create()
{
    inherited::Create();
    Name = "DOUT";
    SetIsInput(false);
    for (int n = 1; n <= 4; ++n)
        AddPin("DOUT " + std::to_string(n), "D" + std::to_string(n), 0, kHigh, false);
}

void TBMC_AD25A_Digital1bis4::MachEsJetzt()
{
    if (!Karte || !Turn())
        return;
    ControlExchange([&] {
        for (int i = 0; i < 4; ++i) {
            TPin& pin = Pin(i);
            const std::uint8_t high = pin.IsHigh() ? 1 : 0;
            // Unchanged lines are passed over without a call or a wait, so a step with no changes
            // costs next to nothing.
            if (!pin.NeedsSendState(high))
                continue;
            // The wait after an earlier line may have seen the end of the run; the control must
            // not be called after that.
            if (!Running)
                return;
            Karte->Put(libadx::DigitalOutLine, {CtlI32(1), CtlI32(i), CtlBool(high != 0)});
            pin.MarkSentState(high); // a failed call throws before: the line goes again next time
            WaitMs(25);
        }
    });
}

void TBMC_AD25A::Create()
{
    IP = "0.0.0.0";
    inherited::Create();
    GeneralHelpTopic = true;
    // The result is not needed; the call only makes sure that the manager exists.
    LibadxManager();
    Name = Beschriftung();
    // The position in this list is the RangeIndex that is stored and handed to the control with
    // each reading.
    RangeList = {"+/-  5.12 V", "+/- 10.24 V"};
    AddPort<TBMC_AD25A_AInPort>();
    AddPort<TBMC_AD25A_Digital1bis4>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_AD25A::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    if (!Dialog)
        return;
    Dialog->AddEditRow(TranslateU("Adresse") + " (IP)", IP, 15, 120);
    Dialog->AddCaptionRow(TranslateU("Spannung"));
    Dialog->AddComboRow(TranslateU("Bereich"), Inputs().RangeIndex, RangeList, 130);
}

void TBMC_AD25A::ApplyConfig()
{
    inherited::ApplyConfig();
    UpdatePorts();
    BuildFlatPinList();
}

// Hands the hold's current control to the ports. Because it runs after both Acquire and Release,
// it serves to set Karte at run start and to clear it at stop.
void TBMC_AD25A::UpdatePorts()
{
    inherited::UpdatePorts();
    for (auto& port : Ports)
        if (auto* p = dynamic_cast<TBMC_AD25APort*>(port.get()))
            p->Karte = Hold.Control;
}

void TBMC_AD25A::SimStart()
{
    // The prefix is part of the manager's key, so two devices with the same address share one
    // control. The ports must have it before the inherited start, which may already lead to their
    // first step.
    Hold.Acquire("im:" + IP);
    UpdatePorts();
    inherited::SimStart();
}

void TBMC_AD25A::SimStop()
{
    inherited::SimStop();
    // The ports are stopped first, then the control is given back. The UpdatePorts below replaces
    // their pointers with null, as the control may be gone by now.
    Hold.Release();
    UpdatePorts();
}

void TBMC_AD25A::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteString(IP);
    // The range belongs to the input port but is stored with the device, after the address;
    // readFromStream relies on this order.
    writer.WriteInteger(std::int32_t(Inputs().RangeIndex));
}

void TBMC_AD25A::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    IP = reader.ReadString();
    Inputs().RangeIndex = reader.ReadInteger();
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_AD25A::SaveConnection(IniFile& file, const QString& section)
{
    saveAddress(*this, file, section, IP);
}

void TBMC_AD25A::LoadConnection(IniFile& file, const QString& section)
{
    IP = loadAddress(file, section, "0.0.0.0");
}

// ---- generic LIBADX device ----

const std::vector<AnsiString>& LibadxFunctionTexts()
{
    // Built once from kFunctions, so the row chosen in the combo box is the function number
    // itself.
    static const std::vector<AnsiString> texts = [] {
        std::vector<AnsiString> t;
        for (const FunctionPin& f : kFunctions)
            t.push_back(f.text);
        return t;
    }();
    return texts;
}

void TBMC_LIBADXPort::Create()
{
    inherited::Create();
    Name = "LibadX";
    // A new port starts as a digital output, which also gives it the one pin its step needs.
    SetFunction(3);
}

void TBMC_LIBADXPort::SetFunction(int function)
{
    // Stored before the range test, so an unknown number survives loading and is written back
    // unchanged.
    Function = function;
    // A function this version does not know (a newer version's file) keeps its pin and calls nothing.
    if (function < 0 || function > 6)
        return;
    const FunctionPin& f = kFunctions[function];
    // Direction and pin change together: function 1 makes an output with the pin AOUT, function 4
    // an input with the pin DIN.
    RebuildPins(*this, [&] {
        SetIsInput(!f.output);
        TPin& pin = AddPin(f.pin, f.pin, 0, kHigh, false);
        pin.DriverFlags[2] = function >= 2 ? 1 : 0;
    });
}

void TBMC_LIBADXPort::MachEsJetzt()
{
    // Turn() comes last, so a step that could not act anyway does not use up the countdown.
    if (!Running || !Karte || Pins.empty() || !Turn())
        return;
    TPin& pin = Pin(0);
    // Read once before the switch, so the value marked as sent is the one that was compared.
    const Extended v = pin.GetValue();
    const std::uint8_t high = pin.IsHigh() ? 1 : 0;
    // An output counts as sent once the control took it: a refused call (it throws) goes again at the next step.
    try {
        switch (Function) {
        case 0:
            pin.SetValue(CtlNumber(Karte->Get(libadx::AnalogIn, {CtlI32(Index), CtlI32(RangeLine)})));
            break;
        case 1:
            if (pin.NeedsSend(v)) {
                Karte->Put(libadx::AnalogOut, {CtlI32(Index), CtlI32(RangeLine), CtlF32(single(v))});
                pin.MarkSent(v);
            }
            break;
        case 2:
            pin.SetValue(CtlNumber(Karte->Get(libadx::DigitalIn, {CtlI32(Index)})));
            break;
        case 3:
            if (pin.NeedsSend(v)) {
                Karte->Put(libadx::DigitalOut, {CtlI32(Index), CtlI32(std::int32_t(pin.GetRounded()))});
                pin.MarkSent(v);
            }
            break;
        case 4:
            pin.SetLogic(CtlTrue(Karte->Get(libadx::DigitalInLine, {CtlI32(Index), CtlI32(RangeLine)})));
            break;
        case 5:
            if (pin.NeedsSendState(high)) {
                Karte->Put(libadx::DigitalOutLine, {CtlI32(Index), CtlI32(RangeLine), CtlBool(high != 0)});
                pin.MarkSentState(high);
            }
            break;
        case 6:
            if (pin.NeedsSend(v)) {
                Karte->Put(libadx::DigitalDirection, {CtlI32(Index), CtlI32(std::int32_t(pin.GetRounded()))});
                pin.MarkSent(v);
            }
            break;
        default:
            break;
        }
    } catch (const ControlError&) {
        pin.SetValue(0);
    }
    WaitMs(5);
}

void TBMC_LIBADX::Create()
{
    inherited::Create();
    LibadxManager();
    Name = Beschriftung();
    AddPort<TBMC_LIBADXPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_LIBADX::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    if (!Dialog)
        return;
    // The page edits copies, not the port; ApplyConfig carries them over once both numbers have
    // been read successfully.
    FunctionChoice = Port().Function;
    IndexText = std::to_string(Port().Index);
    RangeText = std::to_string(Port().RangeLine);
    addTextRow(*this, "Open", DeviceText, 255);
    // With a fixed layout the row is missing and FunctionChoice keeps the port's own function, so
    // ApplyConfig does not rebuild the pin.
    if (!LayoutFixed())
        Dialog->AddComboRow("Function", FunctionChoice, LibadxFunctionTexts(), 200);
    addTextRow(*this, "Index", IndexText, 15);
    addTextRow(*this, "Range/Line", RangeText, 15);
}

void TBMC_LIBADX::ApplyConfig()
{
    inherited::ApplyConfig();
    // Both numbers are checked before the port changes, so a bad text leaves function, index and range as
    // they were.
    std::int32_t index = Port().Index;
    std::int32_t range = Port().RangeLine;
    if (ApplyIntText(IndexText, index) && ApplyIntText(RangeText, range)) {
        // SetFunction builds the pin anew, so it is called only for a real change.
        if (FunctionChoice != Port().Function)
            Port().SetFunction(FunctionChoice);
        Port().Index = index;
        Port().RangeLine = range;
    }
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_LIBADX::SimStart()
{
    // The device stays inert until the control reports that it is open. After a failure the
    // inherited start is skipped, and the hold is given back by SimStop or by the next Acquire.
    Inert = true;
    ControlObject* control = Hold.Acquire(DeviceText);
    // Starts as false, so a call that does not finish counts as not opened.
    bool opened = false;
    if (control)
        ControlExchange([&] { opened = libadx::OpenDevice(*control, DeviceText); });
    if (!opened)
        return;
    Inert = false;
    Port().Karte = control;
    UpdatePorts();
    inherited::SimStart();
}

void TBMC_LIBADX::SimStop()
{
    inherited::SimStop();
    Hold.Release();
    // Release may have destroyed the control, so the port must not keep the pointer.
    Port().Karte = nullptr;
}

void TBMC_LIBADX::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteString(DeviceText);
    writer.WriteInteger(std::int32_t(Port().Function));
    writer.WriteInteger(Port().Index);
    writer.WriteInteger(Port().RangeLine);
}

void TBMC_LIBADX::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    DeviceText = reader.ReadString();
    // A number outside 0..6 is kept, not replaced, and SetFunction then leaves the pin as it is.
    // Index and range follow in the order writeToStream used.
    Port().SetFunction(ReadChoice(reader, 7, UnknownChoice::Keep, "Function"));
    Port().Index = reader.ReadInteger();
    Port().RangeLine = reader.ReadInteger();
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_LIBADX::SaveConnection(IniFile& file, const QString& section)
{
    saveAddress(*this, file, section, DeviceText);
}

void TBMC_LIBADX::LoadConnection(IniFile& file, const QString& section)
{
    DeviceText = loadAddress(file, section, "");
}

// ---- USB devices ----

void TBMC_Device::Create()
{
    inherited::Create();
    LibadxManager();
    Name = DeviceName();
    DeviceText.clear();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_Device::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    if (!Dialog)
        return;
    Dialog->ShowPinBtn = false;
    addTextRow(*this, "Open", DeviceText, 15);
}

void TBMC_Device::ApplyConfig()
{
    inherited::ApplyConfig();
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_Device::SimStart()
{
    // Same start order as in TBMC_LIBADX: inert, acquire, open, and only after a successful open
    // are the ports given the control and started.
    Inert = true;
    ControlObject* control = Hold.Acquire(DeviceText);
    bool opened = false;
    if (control)
        ControlExchange([&] { opened = libadx::OpenDevice(*control, DeviceText); });
    if (!opened)
        return;
    Inert = false;
    // Ports of another class are passed over; the rest all borrow the same control.
    for (auto& port : Ports)
        if (auto* p = dynamic_cast<TBMC_DevicePort*>(port.get()))
            p->Karte = control;
    inherited::SimStart();
}

void TBMC_Device::SimStop()
{
    inherited::SimStop();
    Hold.Release();
    // Clears the pointers the start handed out, since the control may no longer exist.
    for (auto& port : Ports)
        if (auto* p = dynamic_cast<TBMC_DevicePort*>(port.get()))
            p->Karte = nullptr;
}

void TBMC_Device::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteString(DeviceText);
}

void TBMC_Device::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    DeviceText = reader.ReadString();
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_Device::SaveConnection(IniFile& file, const QString& section)
{
    saveAddress(*this, file, section, DeviceText);
}

void TBMC_Device::LoadConnection(IniFile& file, const QString& section)
{
    DeviceText = loadAddress(file, section, "");
}

void TAinPort::Create()
{
    inherited::Create();
    Name = "Analog IN (AutoRange)";
    SetIsInput(true);
    for (int n = 0; n < 16; ++n)
        AddPin("AIn" + std::to_string(n), "AI" + std::to_string(n), -10.0L, 10.0L, false);
}

// Reads one used channel per elapsed interval and moves on in a circle, so all 16 need at least
// 0.8 s. The range code is lowered from the last value and then raised from fresh readings until
// the value fits.
void TAinPort::MachEsJetzt()
{
    if (!Running || !Karte)
        return;
    const int i = Position % 16;
    TPin& pin = Pin(i);
    // An unused pin is passed over at once, without waiting for the interval.
    if (pin.Used) {
        if (!IntervalElapsed(50))
            return;
        std::uint8_t code = RangeCode[std::size_t(i)];
        const Extended last = std::fabs(pin.GetValue());
        // Codes 0 to 3 stand for values up to 1, 2, 5 and above. The three tests run in falling
        // order so that one step can go all the way down: at code 3 a last value of 0.5 gives 2, 1
        // and then 0.
        if (last < 5 && code > 2)
            --code;
        if (last < 2 && code > 1)
            --code;
        if (last < 1 && code > 0)
            --code;
        ControlExchange([&] {
            auto read = [&] {
                pin.SetValue(CtlNumber(Karte->Get(libadx::AnalogIn, {CtlI32(i + 1), CtlI32(code)})));
                return std::fabs(pin.GetValue());
            };
            Extended value = read();
            // A jump from 0.5 to 3.2 starts at code 0, is read again at code 1 and at code 2, and
            // stays there, as 3.2 is not above 5. At most four readings are made.
            if (value > 1 && code < 1) {
                ++code;
                value = read();
            }
            if (value > 2 && code < 2) {
                ++code;
                value = read();
            }
            if (value > 5 && code < 3) {
                ++code;
                read();
            }
        });
        // Kept per channel, so the next turn starts from the range that fitted last.
        RangeCode[std::size_t(i)] = code;
    }
    Position = std::uint8_t((i + 1) % 16);
}

void TAoutPort::Create()
{
    inherited::Create();
    Name = "Analog OUT";
    SetIsInput(false);
    for (int n = 0; n < 2; ++n)
        AddPin("AOut" + std::to_string(n), "AO" + std::to_string(n), -10.0L, 10.0L, false);
}

void TAoutPort::MachEsJetzt()
{
    // Like the inputs, each port calls the control at most once per 50 ms of its own interval.
    if (!Running || !Karte || !IntervalElapsed(50))
        return;
    ControlExchange([&] {
        for (int k = 0; k < 2 && Running; ++k) {
            TPin& pin = Pin(k);
            const Extended v = pin.GetValue();
            if (!pin.NeedsSend(v))
                continue;
            // The control counts the outputs from 1, the pins from 0; the range argument is fixed
            // at 0.
            Karte->Put(libadx::AnalogOut, {CtlI32(k + 1), CtlI32(0), CtlF32(single(v))});
            pin.MarkSent(v); // a failed call throws before: the value goes again next time
        }
    });
}

void TDinPort::Create()
{
    inherited::Create();
    Name = "Digital IN";
    SetIsInput(true);
    for (int n = 0; n < 4; ++n)
        AddPin("DIn" + std::to_string(n), "DI" + std::to_string(n), 0, kHigh, false).DriverFlags[2] = 1;
}

void TDinPort::MachEsJetzt()
{
    if (!Running || !Karte || !IntervalElapsed(50))
        return;
    ControlExchange([&] {
        // Lines are numbered from 0 within digital port 1; the outputs below use port 2.
        for (int k = 0; k < 4 && Running; ++k)
            Pin(k).SetLogic(CtlTrue(Karte->Get(libadx::DigitalInLine, {CtlI32(1), CtlI32(k)})));
    });
}

void TDoutPort::Create()
{
    inherited::Create();
    Name = "Digital OUT";
    SetIsInput(false);
    for (int n = 0; n < 4; ++n)
        AddPin("DOut" + std::to_string(n), "DO" + std::to_string(n), 0, kHigh, false).DriverFlags[2] = 1;
}

void TDoutPort::MachEsJetzt()
{
    if (!Running || !Karte || !IntervalElapsed(50))
        return;
    ControlExchange([&] {
        for (int k = 0; k < 4 && Running; ++k) {
            TPin& pin = Pin(k);
            const std::uint8_t high = pin.IsHigh() ? 1 : 0;
            // Only changed lines cause a call, so a step without changes leaves the control alone.
            if (!pin.NeedsSendState(high))
                continue;
            Karte->Put(libadx::DigitalOutLine, {CtlI32(2), CtlI32(k), CtlBool(high != 0)});
            pin.MarkSentState(high); // a failed call throws before: the line goes again next time
        }
    });
}

void TAD16f::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    // The order of these calls fixes the order of the ports. Both updates below must follow them,
    // so that the pin list contains the new pins.
    AddPort<TAinPort>();
    AddPort<TAoutPort>();
    AddPort<TDinPort>();
    AddPort<TDoutPort>();
    UpdatePorts();
    BuildFlatPinList();
}

void TAD16f::getKonfigData()
{
    // Filled in before the inherited method builds the "Open" row, so the page shows this text and
    // not an empty field.
    if (DeviceText.empty())
        DeviceText = "usbbase";
    inherited::getKonfigData();
}

} // namespace mx
