/*
 * Connects circuit blocks to DEDITEC modules through the DELIB library. At run start a block joins
 * a shared run list, opens or takes over the module handle for its device number and copies it to
 * its port; a port whose handle is 0 does nothing. A step of a block serves whichever block heads
 * the list, and that block's port calls the library function picked by its function index. This
 * index also selects the pin count, the dialog entry and the saved value, so the tables behind
 * them must keep the same order. The first block to stop empties the list for all.
 */
#include "drivers/makers/deditec/deditec.h"

#include <algorithm>
#include <cmath>

#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/deditec/delib_binding.h"
#include "io/device_helpers.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TDEDITECPort)
MX_CLASS_IMPL(TDEDITEC_DINPort)
MX_CLASS_IMPL(TDEDITEC_DOUTPort)
MX_CLASS_IMPL(TDEDITEC_DAPort)
MX_CLASS_IMPL(TDEDITEC_ADPort)
MX_CLASS_IMPL(TDEDITEC_TimeoutPort)
MX_CLASS_IMPL(TDEDITEC_SpecialCmdPort)
MX_CLASS_IMPL(TDEDITEC_GetCounterPort)
MX_CLASS_IMPL(TDEDITECInterface)
MX_CLASS_IMPL(TDEDITEC_ReadDI)
MX_CLASS_IMPL(TDEDITEC_WriteDO)
MX_CLASS_IMPL(TDEDITEC_WriteDA)
MX_CLASS_IMPL(TDEDITEC_ReadAD)
MX_CLASS_IMPL(TDEDITEC_Timeout)
MX_CLASS_IMPL(TDEDITEC_SpecialCmd)
MX_CLASS_IMPL(TDEDITEC_GetCounter)

namespace {

constexpr int kDelaySlot = 7;        // DriverData of the first pin
constexpr int kMessagePasses = 1000; // per service of a block

// The position in this table is what ModeIndex holds, the dialog lists and the record stores, so
// moving or inserting an entry would change the range of saved circuits. DelibRangeAt has the last
// index, 10, written out and must follow a change in length.
const DelibRange kRanges[] = {
    {"0V...10V", 0, 0, 10},       {"0V...5V", 1, 0, 5},     {"0V...2,5V", 2, 0, 2.5},
    {"-10V...+10V", 64, -10, 10}, {"-5V...+5V", 65, -5, 5}, {"-2,5V...+2,5V", 66, -2.5, 2.5},
    {"0-20mA", 128, 0, 20},       {"4-20mA", 129, 4, 20},   {"0-24mA", 130, 0, 24},
    {"0-25mA", 131, 0, 25},       {"0-50mA", 132, 0, 50}};

// Pins per function index. The digital input uses all five entries, the last being the output
// readback; the digital output uses the first four.
const int kDigitalLines[] = {1, 8, 16, 32, 32};

// A pin value to the nearest integer within -2^31 .. 2^31-1.
std::int32_t roundInt32(Extended v)
{
    // Clamping comes first because converting a floating value outside the integer's range is
    // undefined in C++. A pin value of 3e9 becomes 2147483647.
    return std::int32_t(RoundEven(ClampValue(v, -2147483648.0L, 2147483647.0L)));
}

// Pin names count from 1 while the ports' bits count from 0, so "DIN1" carries bit 0 and "DIN8"
// bit 7.
void addNumbered(TIOPort& port, int count, const char* name, const char* label)
{
    for (int n = 1; n <= count; ++n)
        port.AddPin(name + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

} // namespace

std::array<std::uint32_t, 256>& DelibHandles()
{
    // Created zeroed at the first call, and zero is the mark for a device that is not open.
    static std::array<std::uint32_t, 256> handles{};
    return handles;
}

// The list holds plain pointers and owns nothing, which is why the destructor of a block has to
// take itself out.
std::vector<TDEDITECInterface*>& DelibRunList()
{
    static std::vector<TDEDITECInterface*> list;
    return list;
}

const DelibRange* DelibRangeAt(int index)
{
    return index >= 0 && index <= 10 ? &kRanges[index] : nullptr;
}

// Index 3 gives 64. An index outside the table gives 0, the same code as the first entry,
// 0V...10V.
std::uint32_t DelibRangeCode(int index)
{
    const DelibRange* r = DelibRangeAt(index);
    return r ? r->code : 0;
}

// ---- ports

void TDEDITECPort::Create()
{
    inherited::Create();
    NoMessagePump = true;
}

int TDEDITECPort::RequestDelay() const
{
    return Pins.empty() ? 0 : Pin(0).DriverData[kDelaySlot];
}

// Without a pin there is nowhere to keep the delay, and the value is dropped.
void TDEDITECPort::SetRequestDelay(int ms)
{
    if (!Pins.empty())
        Pin(0).DriverData[kDelaySlot] = ms;
}

void TDEDITECPort::SetFunction(int function)
{
    Function = function;
    // The index is stored before this check, so an unknown function survives saving. The check
    // also protects addPins, which uses the index on kDigitalLines without testing it again.
    if (!KnownChoice(function, functionCount()))
        return;
    // Read before the rebuild, since the delay sits in the first pin and goes with it. Changing
    // from 8 to 16 inputs with a delay of 20 ms gives 16 new pins and still 20 ms.
    const int delay = Pins.empty() ? 5 : RequestDelay();
    RebuildPins(*this, [this] {
        addPins(Function);
        // addPins has just set IsInput for this port kind; the call applies that direction once
        // the new pins exist.
        SetIsInput(IsInput);
    });
    SetRequestDelay(delay);
}

void TDEDITEC_DINPort::addPins(int function)
{
    Name = "DIN";
    IsInput = true;
    addNumbered(*this, kDigitalLines[function], "DIN", "IN");
}

void TDEDITEC_DINPort::MachEsJetzt()
{
    if (Handle == 0 || !DelibLoaded())
        return;
    const DelibApi& api = Delib();
    // Same order as TDEDITEC_ReadDI::functionNames. An entry can be null, in which case the step
    // ends without reading or waiting.
    const DelibApi::ReadFn reads[] = {api.DIGet1, api.DIGet8, api.DIGet16, api.DIGet32, api.DOReadback32};
    if (!KnownChoice(Function, functionCount()) || !reads[Function])
        return;
    const std::uint32_t bits = reads[Function](Handle, std::uint32_t(Channel));
    // The limit of 32 keeps the shift within the word. A result of 5 sets the first and third pin
    // high and the others low.
    for (int i = 0; i < int(Pins.size()) && i < 32; ++i)
        Pin(i).SetLogic(((bits >> i) & 1U) != 0);
    pause();
}

void TDEDITEC_DOUTPort::addPins(int function)
{
    Name = "DOUT";
    IsInput = false;
    addNumbered(*this, kDigitalLines[function], "DOUT", "DO");
}

void TDEDITEC_DOUTPort::SimStart()
{
    // Forgetting the last word makes the first step of a run send, even if the pins stand as they
    // did at the end of the previous run.
    Sent.Forget();
    inherited::SimStart();
}

void TDEDITEC_DOUTPort::MachEsJetzt()
{
    if (Handle == 0 || !DelibLoaded())
        return;
    const DelibApi& api = Delib();
    const DelibApi::WriteFn writes[] = {api.DOSet1, api.DOSet8, api.DOSet16, api.DOSet32};
    if (!KnownChoice(Function, functionCount()) || !writes[Function])
        return;
    std::uint32_t word = 0;
    // The reverse of the input's mapping: with only the first and fourth pin high the word is 9.
    for (int i = 0; i < int(Pins.size()) && i < 32; ++i)
        if (Pin(i).IsHigh())
            word |= std::uint32_t(1) << i;
    // A word the library refused is not sent: the next step tries again.
    if (Sent.Update(word, [&](std::uint32_t w) {
            writes[Function](Handle, std::uint32_t(Channel), w);
            return !DelibRefused();
        }))
        pause();
}

// Each function of this port uses one pin, so the index is ignored here; it only decides how
// MachEsJetzt reads the pin's value.
void TDEDITEC_DAPort::addPins(int)
{
    Name = "DA";
    IsInput = false;
    AddPin("DA", "DA", 0, kHigh, false);
}

void TDEDITEC_DAPort::SimStart()
{
    Sent.Forget();
    inherited::SimStart();
}

// Functions 0 and 3 send the pin as an integer, 1 and 2 as a float limited to the chosen range.
// Each path sends only on a change and keeps its own record of what was sent: Sent for the
// integer, the pin's record for the float.
void TDEDITEC_DAPort::MachEsJetzt()
{
    if (Handle == 0 || !DelibLoaded())
        return;
    const DelibApi& api = Delib();
    const auto ch = std::uint32_t(Channel);
    TPin& pin = Pin(0);
    if (Function == 0 || Function == 3) {
        // With function 3 the pin's value itself is the range code: 65 on the pin asks for
        // -5V...+5V, whatever ModeIndex says.
        const DelibApi::WriteFn write = Function == 0 ? api.DASet : api.DASetMode;
        if (!write)
            return;
        // A negative value goes out as its two's complement bits, so -1 is sent as 4294967295.
        if (Sent.Update(std::uint32_t(roundInt32(pin.GetValue())), [&](std::uint32_t v) {
                write(Handle, ch, v);
                return !DelibRefused();
            }))
            pause();
    } else if (Function == 1 || Function == 2) {
        // This wide limit is the only one left when ModeIndex names no range. Otherwise the range
        // narrows it further: with 4-20mA, a pin value of 2 is sent as 4.
        Extended x = ClampValue(pin.GetValue(), -1e13L, 1e13L);
        if (const DelibRange* r = DelibRangeAt(ModeIndex))
            x = ClampValue(x, Extended(r->min), Extended(r->max));
        // Comparing and recording use the rounded float, not the pin's value. Otherwise a value a
        // float can't hold exactly, such as 0.1, would differ from the record and be sent at each
        // step.
        const auto f = float(x);
        const DelibApi::WriteFloatFn write = Function == 1 ? api.DASetVolt : api.DASetmA;
        if (!write || !pin.NeedsSend(Extended(f)))
            return;
        // Only an accepted value is recorded, so a refused one is due again at the next step. The
        // delay is waited in both cases.
        write(Handle, ch, f);
        if (!DelibRefused())
            pin.MarkSent(f);
        pause();
    }
}

void TDEDITEC_ADPort::addPins(int)
{
    Name = "AD";
    IsInput = true;
    AddPin("AD", "AD", 0, kHigh, false);
}

void TDEDITEC_ADPort::MachEsJetzt()
{
    if (Handle == 0 || !DelibLoaded())
        return;
    const DelibApi& api = Delib();
    const auto ch = std::uint32_t(Channel);
    // The raw result is read as signed: 0xFFFFFFFF arrives at the pin as -1. A function that is
    // unknown or not bound falls through to the last branch, leaving the pin as it was and
    // skipping the delay.
    if (Function == 0 && api.ADGet)
        Pin(0).SetValue(Extended(std::int32_t(api.ADGet(Handle, ch))));
    else if (Function == 1 && api.ADGetVolt)
        Pin(0).SetValue(Extended(api.ADGetVolt(Handle, ch)));
    else if (Function == 2 && api.ADGetmA)
        Pin(0).SetValue(Extended(api.ADGetmA(Handle, ch)));
    else
        return;
    pause();
}

void TDEDITEC_TimeoutPort::Create()
{
    inherited::Create();
    Name = "Timeout";
    SetIsInput(false);
    AddPin("Timeout enable", "EN", 0, kHigh, false);
}

// Sends EN's state at once when it changes, and otherwise repeats it after more than half the
// time-out. The repeat happens for a low EN as well as for a high one.
void TDEDITEC_TimeoutPort::MachEsJetzt()
{
    if (Handle == 0 || !DelibLoaded() || !Delib().SpecialCommand)
        return;
    const std::uint32_t now = GetClock().TickCount();
    // The tick count can fall below the stored one, for instance when it wraps past 32 bits. The
    // unsigned difference below is then kept from becoming huge, and the wait starts again from
    // zero.
    if (now < LastSendTick)
        LastSendTick = now;
    TPin& en = Pin(0);
    const std::uint8_t state = en.IsHigh() ? 1 : 0;
    // Widened to 64 bits before multiplying, so a large number of seconds can't overflow. A
    // time-out of 10 s gives 5000 ms.
    const std::int64_t half = std::int64_t(TimeoutSeconds) * 1000 / 2;
    if (!en.NeedsSendState(state) && std::int64_t(now - LastSendTick) <= half)
        return;
    Delib().SpecialCommand(Handle, 2, state ? 2 : 3, 0, 0);
    // After a refusal both the record and the tick stay as they were, so the next step finds the
    // same reason to send.
    if (!DelibRefused()) {
        en.MarkSentState(state);
        LastSendTick = now;
    }
    pause();
}

// MachEsJetzt finds these pins by position: 0 to 3 are the command and its parameters, 4 the
// clock, 5 the result. The order of the calls must stay.
void TDEDITEC_SpecialCmdPort::Create()
{
    inherited::Create();
    Name = "Special Command";
    SetIsInput(false);
    AddPin("Special Command No.", "cmd", 0, kHigh, false);
    AddPin("Special Param 1", "par1", 0, kHigh, false);
    AddPin("Special Param 2", "par2", 0, kHigh, false);
    AddPin("Special Param 3", "par3", 0, kHigh, false);
    AddPin("Clock", "|clk", 0, kHigh, false);
    AddPin("Result", "res", 0, kHigh, false).IsOutput = false;
}

void TDEDITEC_SpecialCmdPort::SimStart()
{
    // Clears the remembered level, so the clock's state from the previous run can't count as an
    // edge in this one.
    Clock.Reset();
    inherited::SimStart();
}

void TDEDITEC_SpecialCmdPort::MachEsJetzt()
{
    if (Handle == 0 || !DelibLoaded())
        return;
    // Feed stands first in the condition so that the clock is followed even when the library lacks
    // the command.
    if (Clock.Feed(Pin(4).IsHigh()) != RunEdge::Falling || !Delib().SpecialCommand)
        return;
    std::uint32_t args[4];
    // The limits keep the conversion defined: -5 becomes 0, and anything above 4294967295 becomes
    // that value.
    for (int i = 0; i < 4; ++i)
        args[i] = std::uint32_t(RoundEven(ClampValue(Pin(i).GetValue(), 0, 4294967295.0L)));
    Pin(5).SetValue(
        Extended(std::int32_t(Delib().SpecialCommand(Handle, args[0], args[1], args[2], args[3]))));
    pause();
}

// Pin 0 is the clock and pin 1 the result, as MachEsJetzt expects.
void TDEDITEC_GetCounterPort::Create()
{
    inherited::Create();
    Name = "Get Counter";
    SetIsInput(false);
    AddPin("Clock", "|clk", 0, kHigh, false);
    AddPin("result", "res", 0, kHigh, false).IsOutput = false;
}

void TDEDITEC_GetCounterPort::SimStart()
{
    Clock.Reset();
    inherited::SimStart();
}

void TDEDITEC_GetCounterPort::MachEsJetzt()
{
    if (Handle == 0 || !DelibLoaded())
        return;
    if (Clock.Feed(Pin(0).IsHigh()) != RunEdge::Falling || !Delib().DIGetCounter)
        return;
    // CounterMode is passed on unchanged, so the position of an entry in the dialog's mode list is
    // the number the library receives.
    const std::uint32_t count =
        Delib().DIGetCounter(Handle, std::uint32_t(Channel), std::uint32_t(CounterMode));
    Pin(1).SetValue(Extended(std::int32_t(count)));
    pause();
}

// ---- devices

TDEDITECInterface::~TDEDITECInterface()
{
    // A block deleted during a run leaves the rotation.
    auto& list = DelibRunList();
    // Does nothing for a block that isn't in the list, so it also suits a block deleted outside a
    // run.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TDEDITECInterface::Create()
{
    inherited::Create();
    // The result is ignored here, so a block can be created without the library. The message about
    // it comes from CheckDelib, when the dialog opens or a run starts.
    LoadDelib();
    Name = "DELIB";
    HelpContext = 36011;
}

bool TDEDITECInterface::CheckDelib()
{
    if (LoadDelib())
        return true;
    ShowDriverMissing("DELIB");
    return false;
}

// Keeps the block's index and the port's in step; the block's is the one saved. The flat list has
// to follow because the port may have replaced its pins.
void TDEDITECInterface::SetFunction(int function)
{
    Function = function;
    Port().SetFunction(function);
    BuildFlatPinList();
}

void TDEDITECInterface::MachEsJetzt()
{
    auto& list = DelibRunList();
    if (list.empty())
        return;
    // A service still waiting (this is a nested step) starts no second one.
    if (list.back()->Ports.empty() || list.back()->Ports[0]->Busy)
        return;
    {
        // A dialog a user opens in these passes stands inside the step: the run control steps the circuit
        // meanwhile, as the ports' waits do.
        const AwayFromSteps away;
        for (int i = 0; i < kMessagePasses; ++i)
            PumpMessages();
    }
    // Messages handled above can stop the run or delete blocks, so the list is tested again before
    // its head is taken.
    if (list.empty())
        return;
    // The block moves to the end before it is served, because the Busy test above looks at the end
    // of the list to find a service still waiting. From A, B, C the list becomes B, C, A, and then
    // A's port runs.
    TDEDITECInterface* next = list.front();
    list.erase(list.begin());
    list.push_back(next);
    if (!next->Ports.empty())
        next->Ports[0]->MachEsJetzt();
}

// A missing library is reported first, but the dialog opens all the same, so a block can be set up
// without it.
int TDEDITECInterface::ShowConfigDialog()
{
    CheckDelib();
    return inherited::ShowConfigDialog();
}

void TDEDITECInterface::getKonfigData()
{
    // The family's own class has no port (a record naming it can only come from a damaged file): it is
    // the plain device, with the plain device's page and record.
    if (Ports.empty())
        return inherited::getKonfigData();
    inherited::getKonfigData();
    SetPortliste({&Port()});
    // The combo row stores the position in ModuleType, so each text's number must equal its index.
    // The loop below fills 27 to 32, giving 33 entries.
    if (InterfaceList.empty()) {
        InterfaceList = {"0 = " + Translate("Kein"),
                         "1 = USB-Interface 8",
                         "2 = USB-CAN-Stick",
                         "3 = USB-LOGI-500",
                         "4 = USB-SER-DEBUG",
                         "5 = RO-SER",
                         "6 = USB-BITP-200",
                         "7 = RO-USB",
                         "8 = RO-ETH",
                         "9 = USB-MINI-STICK",
                         "10 = USB-LOGI-18",
                         "11 = RO-CAN",
                         "12 = USB-SPI-MON",
                         "13 = USB-WATCHDOG",
                         "14 = USB-OPTOIN8/USB-RELAIS-8",
                         "15 = USB-OPTOIN-8-RELAIS-8/BS-USB-8",
                         "16 = USB-OPTOIN-16-RELAIS-16/BS-USB-16",
                         "17 = USB-OPTOIN-32/64-RELAIS-32/64/BS-USB-8",
                         "18 = USB-TTL-32/64",
                         "19 = RO-ETH-INTERN",
                         "20 = BS-SER",
                         "21 = BS-CAN",
                         "22 = BS-ETH",
                         "23 = NET-ETH",
                         "24 = RO-CAN2",
                         "25 = RO-USB2",
                         "26 = RO-ETH-LC"};
        for (int n = 27; n <= 32; ++n)
            InterfaceList.push_back(std::to_string(n) + " = Reserved");
    }
    if (FunctionList.empty())
        FunctionList = functionNames();
    const Shape s = shape();
    if (s == Shape::Analogue && ModeList.empty())
        for (const DelibRange& r : kRanges)
            ModeList.push_back(r.text);
    // The dialog edits a copy, because a new function means new pins; ApplyConfig puts it into
    // effect. The other rows write straight into the fields of the block or port.
    EditFunction = Function;
    // The lists above are filled even when no dialog is there to show them.
    if (!Dialog)
        return;
    const int width = rowWidth();
    TDEDITECPort& port = Port();
    if (hasFunction() && !LayoutFixed()) {
        Dialog->AddCaptionRow(heading());
        Dialog->AddComboRow(Translate("Funktion"), EditFunction, FunctionList, width);
    }
    Dialog->AddCaptionRow(Translate("Parameter") + " (DELIB)");
    Dialog->AddComboRow("Interface", ModuleType, InterfaceList, 350);
    Dialog->AddSpinRow("DevNo", DevNo, 0, 255, width);
    // The casts here and below hold because each block class returns the shape that matches the
    // port type its Create adds.
    if (s == Shape::Timeout)
        Dialog->AddSpinRow("Timeout [s]", static_cast<TDEDITEC_TimeoutPort&>(port).TimeoutSeconds, 1, 30000,
                           width);
    if (s == Shape::Digital || s == Shape::Analogue || s == Shape::Counter)
        Dialog->AddSpinRow("Channel", port.Channel, 0, 255, width);
    if (s == Shape::Analogue)
        Dialog->AddComboRow("Mode", port.ModeIndex, ModeList, width);
    if (s == Shape::Counter) {
        ModeList = {"read", "read with reset", "read latched"};
        Dialog->AddComboRow("Mode", static_cast<TDEDITEC_GetCounterPort&>(port).CounterMode, ModeList, 180);
    }
    // These two act only on a clock edge and get no row for a request delay.
    if (s == Shape::Special || s == Shape::Counter)
        return;
    Dialog->AddCaptionRow(Translate("Optionen"));
    // The delay is no plain field but lives in the first pin, so the row goes through a getter and
    // a setter.
    Dialog->AddSpinRow("Request Delay [ms]",
                       VarRef<int>([&port] { return port.RequestDelay(); },
                                   [&port](const int& ms) { port.SetRequestDelay(ms); }),
                       0, 1000, width);
}

void TDEDITECInterface::ApplyConfig()
{
    if (Ports.empty())
        return inherited::ApplyConfig();
    inherited::ApplyConfig();
    // The flat list carries the request delay the dialog put into the first pin.
    if (hasFunction())
        SetFunction(EditFunction);
    else
        BuildFlatPinList();
}

// The order of the fields is the file format, and readFromStream must match it. An analogue output
// with module type 7, device 1, function 1, channel 3 and range index 3 writes 7, 1, 1, 3, 3 after
// the inherited part.
void TDEDITECInterface::writeToStream(TWriter& writer)
{
    if (Ports.empty())
        return inherited::writeToStream(writer);
    inherited::writeToStream(writer);
    TDEDITECPort& port = Port();
    writer.WriteInteger(std::int32_t(ModuleType));
    writer.WriteInteger(std::int32_t(DevNo));
    switch (shape()) {
    case Shape::Digital:
    case Shape::Analogue:
        writer.WriteInteger(std::int32_t(Function));
        writer.WriteInteger(std::int32_t(port.Channel));
        if (shape() == Shape::Analogue)
            writer.WriteInteger(std::int32_t(port.ModeIndex));
        break;
    case Shape::Timeout:
        writer.WriteInteger(std::int32_t(static_cast<TDEDITEC_TimeoutPort&>(port).TimeoutSeconds));
        break;
    case Shape::Counter:
        writer.WriteInteger(std::int32_t(port.Channel));
        writer.WriteInteger(std::int32_t(static_cast<TDEDITEC_GetCounterPort&>(port).CounterMode));
        break;
    case Shape::Special:
        break;
    }
}

void TDEDITECInterface::readFromStream(TReader& reader)
{
    if (Ports.empty())
        return inherited::readFromStream(reader);
    inherited::readFromStream(reader);
    TDEDITECPort& port = Port();
    ModuleType = reader.ReadInteger();
    DevNo = reader.ReadInteger();
    switch (shape()) {
    case Shape::Digital:
    case Shape::Analogue: {
        // A function this version does not know keeps the pins read, and their wires.
        const int function =
            ReadChoice(reader, int(functionNames().size()), UnknownChoice::Keep, Translate("Funktion"));
        port.Channel = reader.ReadInteger();
        // Another range code would put the module's output or input to another range.
        if (shape() == Shape::Analogue)
            port.ModeIndex = ReadChoice(reader, int(std::size(kRanges)), UnknownChoice::Refuse, "Mode");
        // Called only after the inherited part has restored the pins, so SetFunction finds the
        // saved request delay in the first pin and carries it over to the rebuilt ones.
        SetFunction(function);
        break;
    }
    case Shape::Timeout:
        static_cast<TDEDITEC_TimeoutPort&>(port).TimeoutSeconds = reader.ReadInteger();
        break;
    case Shape::Counter:
        port.Channel = reader.ReadInteger();
        static_cast<TDEDITEC_GetCounterPort&>(port).CounterMode = reader.ReadInteger();
        break;
    case Shape::Special:
        break;
    }
}

void TDEDITECInterface::SimStart()
{
    // A block enters once per run, and the order of starting becomes the order of service. It
    // enters even if its module doesn't open; its turn then passes without a library call.
    auto& list = DelibRunList();
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    Handle = 0;
    // A device number outside the table (only from a damaged record) opens nothing.
    if (CheckDelib() && ModuleType > 0 && DevNo >= 0 && DevNo <= 255) {
        // With two blocks on device 3, the first opens the module and the second takes the stored
        // handle, without its own module type being used. If opening gives 0 the entry stays 0,
        // and the next block on that device tries again.
        std::uint32_t& shared = DelibHandles()[std::size_t(DevNo)];
        if (shared == 0 && Delib().OpenModule)
            shared = Delib().OpenModule(std::uint32_t(ModuleType), std::uint32_t(DevNo));
        Handle = shared;
    }
    // The ports test and use their own copy, so it must be set before steps can reach the module.
    Port().Handle = Handle;
    inherited::SimStart();
    if (Handle != 0)
        afterStart();
}

void TDEDITECInterface::SimStop()
{
    inherited::SimStop();
    // Empties the list for all blocks, not just this one, so the rotation ends with the first
    // block that stops.
    DelibRunList().clear();
    if (DelibLoaded() && Handle != 0 && DevNo >= 0 && DevNo <= 255) {
        std::uint32_t& shared = DelibHandles()[std::size_t(DevNo)];
        // The first block to stop on a device closes the module and clears the entry. Others
        // sharing it find 0 here and only drop their own copies, so the handle isn't closed twice.
        if (shared != 0) {
            if (Delib().CloseModule)
                Delib().CloseModule(Handle);
            shared = 0;
        }
    }
    Handle = 0;
    Port().Handle = 0;
}

void TDEDITECInterface::SaveConnection(IniFile& file, const QString& section)
{
    SaveDeviceConnection(file, section, Name, DevNo);
}

void TDEDITECInterface::LoadConnection(IniFile& file, const QString& section)
{
    DevNo = LoadDeviceConnection(file, section);
}

// ---- the blocks

void TDEDITEC_ReadDI::Create()
{
    inherited::Create();
    setUp<TDEDITEC_DINPort>("DELIB - Digital In");
    // Needs the port that setUp has just added, since Port() throws on an empty list. Index 1
    // starts the block with eight inputs.
    SetFunction(1);
}

std::vector<AnsiString> TDEDITEC_ReadDI::functionNames() const
{
    // The positions are stored in files and index both the port's call table and kDigitalLines.
    // The number of names must equal the port's functionCount.
    return {"DapiDIGet1", "DapiDIGet8", "DapiDIGet16", "DapiDIGet32", "DapiDOReadback32"};
}

void TDEDITEC_WriteDO::Create()
{
    inherited::Create();
    setUp<TDEDITEC_DOUTPort>("DELIB - DapiDOSet");
    // As with the inputs, index 1 gives eight lines at first.
    SetFunction(1);
}

std::vector<AnsiString> TDEDITEC_WriteDO::functionNames() const
{
    return {"DapiDOSet1", "DapiDOSet8", "DapiDOSet16", "DapiDOSet32"};
}

void TDEDITEC_WriteDA::Create()
{
    inherited::Create();
    setUp<TDEDITEC_DAPort>("DELIB - Analog Out");
    SetFunction(0);
}

std::vector<AnsiString> TDEDITEC_WriteDA::functionNames() const
{
    // The first and last entry take the integer path in the port's step, the middle two the float
    // path.
    return {"DASet", "DASetVolt", "DASetmA", "DASetMode"};
}

void TDEDITEC_WriteDA::afterStart()
{
    // Sets the range once per run, before this block's first value of the run goes out. It happens
    // for each function, so with DASetMode the pin's code can replace it later.
    if (Delib().DASetMode)
        Delib().DASetMode(Handle, std::uint32_t(Port().Channel), DelibRangeCode(Port().ModeIndex));
}

void TDEDITEC_ReadAD::Create()
{
    inherited::Create();
    setUp<TDEDITEC_ADPort>("DELIB - Analogue In");
    SetFunction(0);
}

std::vector<AnsiString> TDEDITEC_ReadAD::functionNames() const
{
    return {"ADGet", "ADGetVolt", "ADGetmA"};
}

void TDEDITEC_ReadAD::afterStart()
{
    // The range goes to the module at run start only; a ModeIndex changed later takes effect with
    // the next start.
    if (Delib().ADSetMode)
        Delib().ADSetMode(Handle, std::uint32_t(Port().Channel), DelibRangeCode(Port().ModeIndex));
}

void TDEDITEC_Timeout::Create()
{
    inherited::Create();
    setUp<TDEDITEC_TimeoutPort>("DELIB - Timeout");
    // This block has no choice of function, so SetFunction, which would otherwise build the flat
    // list, isn't called.
    BuildFlatPinList();
}

void TDEDITEC_Timeout::afterStart()
{
    if (!Delib().SpecialCommand)
        return;
    const auto seconds = std::uint32_t(static_cast<TDEDITEC_TimeoutPort&>(Port()).TimeoutSeconds);
    // The first call passes the seconds; the second is the one the port's step sends for a low EN.
    // The module thus starts in that state until the first step sends the pin's real one.
    Delib().SpecialCommand(Handle, 2, 1, seconds, 0);
    Delib().SpecialCommand(Handle, 2, 3, 0, 0);
}

void TDEDITEC_SpecialCmd::Create()
{
    inherited::Create();
    setUp<TDEDITEC_SpecialCmdPort>("DELIB - Special Command");
    BuildFlatPinList();
}

void TDEDITEC_GetCounter::Create()
{
    inherited::Create();
    setUp<TDEDITEC_GetCounterPort>("DELIB - Get Counter");
    BuildFlatPinList();
}

} // namespace mx
