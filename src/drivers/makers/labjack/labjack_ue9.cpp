/*
 * Exchanges a step's data in one batch: the ports and the device queue reads and writes, one Go
 * sends them, and the answers are then spread over the pins. SimStart has to run before the first
 * step, because it opens the device, gives the ports their handle and Bound flag, sends the timer
 * and counter setup and marks the FIO lines these occupy. AddRequests and MachEsJetzt of a port
 * keep no list of what was queued; they repeat the same pin tests and must stay in agreement. The
 * timer variant adds a port that the base class's step serves through CounterTimer.
 */
#include "drivers/makers/labjack/labjack_ue9.h"

#include <algorithm>
#include <string>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/labjack/labjack_binding.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TLJPort)
MX_CLASS_IMPL(TLJDigitalPort)
MX_CLASS_IMPL(TLabJack_UE9AINPort)
MX_CLASS_IMPL(TLabJack_UE9AOutPort)
MX_CLASS_IMPL(TLabJack_UE9CounterTimerPort)
MX_CLASS_IMPL(TLabJack_UE9)
MX_CLASS_IMPL(TLabJack_UE9_Timer_Counter)

const std::vector<AnsiString>& LabJackTimerModes()
{
    // The row index chosen in the dialog is stored in TimerMode and sent as the mode number, and
    // step() tests for 0, 1 and 7, the two PWM outputs and the frequency output. Inserting an
    // entry would therefore shift the modes of saved projects.
    static const std::vector<AnsiString> modes = {"16-bit PWM output",
                                                  "8-bit PWM output",
                                                  "Period input (32-bit, rising edges)",
                                                  "Period input (32-bit, falling edges)",
                                                  "Duty cycle input",
                                                  "Firmware counter input",
                                                  "Firmware counter input (with debounce)",
                                                  "Frequency output",
                                                  "Quadrature input",
                                                  "Timer stop input (odd timers only)",
                                                  "System timer low read (default mode)",
                                                  "System timer high read",
                                                  "Period input (16-bit, rising edges)",
                                                  "Period input (16-bit, falling edges)"};
    return modes;
}

Extended LabJackCount(double result)
{
    // A result of 4294967298.5 rounds to 4294967298 and loses its upper bits, which leaves 2; 2.5
    // gives 2 as well, while 3.5 gives 4.
    return Extended(std::uint32_t(std::uint64_t(RoundEven(Extended(result)))));
}

namespace {

// Counter/timer port pins: CNT0, CNT1, |RST0, |RST1, then the timer read pins, then the timer value pins.
constexpr int kCnt0 = 0, kRst0 = 2, kTimerRead0 = 4;
constexpr int kTimerValue0 = kTimerRead0 + TLabJack_UE9::kTimers;

// UE9 range codes by range index (unipolar) and for bipolar.
constexpr std::int32_t kUe9Ranges[] = {lj::rgUni5V, lj::rgUni2p5V, lj::rgUni1p25V, lj::rgUni0p625V};

} // namespace

// ---- pin page
// --------------------------------------------------------------------------------------------------

int EditLabJackUE9Pin(TPin& pin, const std::function<int(TPropPage&)>& interact)
{
    if (!pin.Configurable)
        return 2;
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    // The rows edit local copies, and the pin is written when the page answers 1, so a cancelled
    // page leaves no half-made change.
    bool disabled = LjDisabled(pin);
    int result = 0;
    if (pin.DriverFlags[ljpin::flagDigital] == 1) {
        int direction = pin.IsOutput ? 1 : 0;
        // With a fixed layout the row is missing, direction keeps the pin's own value and the
        // write-back changes nothing.
        if (!PinEditor().LayoutFixed)
            page.AddComboRow(TranslateU("Richtung"), direction,
                             {TranslateU("Eingang"), TranslateU("Ausgang")}, 150);
        page.AddCheckRow(TranslateU("Kanal deaktivieren"), disabled);
        result = interact ? page.Run(interact) : page.ShowModal();
        if (result == 1)
            pin.IsOutput = direction != 0;
    } else {
        static const Extended maxima[4] = {5.0L, 2.5L, 1.25L, 0.625L};
        int polarity = pin.DriverFlags[ljpin::flagPolarity] ? 1 : 0;
        // A range read from a file that the list has no line for stays unless one is chosen.
        int range = pin.DriverData[ljpin::dataRange];
        TComboProp* pol =
            page.AddComboRow(TranslateU("Polarität"), polarity, {TranslateU("Unipolar"), TranslateU("Bipolar")}, 150);
        TComboProp* rng = page.AddComboRow(TranslateU("Bereich"), range,
                                           {"5,000 V", "2,500 V", "1,250 V", "0,625 V"}, 150);
        TCheckProp* dis = page.AddCheckRow(TranslateU("Kanal deaktivieren"), disabled);
        // A disabled channel greys both lists; a bipolar input has the one range of ±5 V.
        const auto enable = [pol, rng, dis] {
            pol->Enabled = !dis->Checked;
            rng->Enabled = !dis->Checked && pol->ItemIndex == 0;
        };
        // Choosing bipolar puts the range back to index 0, which gives a Max of 5 to go with the
        // Min of -5 stored below.
        pol->OnChange = [rng, enable](TProp& row) {
            if (static_cast<TComboProp&>(row).ItemIndex == 1)
                rng->ItemIndex = 0;
            enable();
        };
        dis->OnChange = [enable](TProp&) { enable(); };
        enable();
        result = interact ? page.Run(interact) : page.ShowModal();
        if (result == 1) {
            pin.DriverFlags[ljpin::flagPolarity] = std::uint8_t(polarity == 1);
            pin.Min = polarity == 1 ? -5.0L : 0.0L;
            if (range >= 0 && range <= 3) {
                pin.DriverData[ljpin::dataRange] = range;
                pin.Max = maxima[range];
            }
        }
    }
    if (result == 1)
        pin.DriverData[ljpin::dataDisabled] = disabled ? 1 : 0;
    return result;
}

// ---- ports

void TLJDigitalPort::Build(char letter)
{
    Letter = std::uint8_t(letter);
    Name = AnsiString("Port ") + letter;
    const int count = letter == 'C' ? 4 : letter == 'M' ? 3 : 8;
    for (int n = 0; n < count; ++n) {
        TPin& pin = AddPin(AnsiString(1, letter) + "IO " + std::to_string(n),
                           AnsiString(1, letter) + "IO" + std::to_string(n), 0, 5.0, true);
        pin.DriverFlags[ljpin::flagDigital] = 1;
    }
    SetIsInput(true);
}

// Gives the offset that turns a pin index into the device's line number: CIO2 is 16 + 2 = 18. With
// the pin counts from Build, F, E, C and M cover 0 to 7, 8 to 15, 16 to 19 and 20 to 22 without
// gaps.
int TLJDigitalPort::BaseLine() const
{
    switch (Letter) {
    case 'E':
        return 8;
    case 'C':
        return 16;
    case 'M':
        return 20;
    default:
        return 0;
    }
}

// Queues a write of 1.0 or 0.0 for an output and a read for an input. Lines marked as taken are
// left out because SimStart has given them to a timer or counter.
void TLJDigitalPort::AddRequests()
{
    if (!Bound)
        return;
    const LabJackQueue q(Handle);
    for (int i = 0; i < int(Pins.size()); ++i) {
        const TPin& pin = Pin(i);
        if (LjDisabled(pin) || LjTaken(pin))
            continue;
        if (pin.IsOutput)
            q.Add(lj::ioPutDigitalBit, BaseLine() + i, pin.IsHigh() ? 1.0 : 0.0);
        else
            q.Add(lj::ioGetDigitalBit, BaseLine() + i);
    }
}

void TLJDigitalPort::MachEsJetzt()
{
    if (!Bound)
        return;
    const LabJackQueue q(Handle);
    for (int i = 0; i < int(Pins.size()); ++i) {
        TPin& pin = Pin(i);
        // Has to skip whatever AddRequests did not queue as a read, or Result would be asked for
        // an answer that cannot exist. A pin without an answer keeps its last level.
        if (pin.IsOutput || LjDisabled(pin) || LjTaken(pin))
            continue;
        double v = 0;
        if (q.Result(lj::ioGetDigitalBit, BaseLine() + i, v))
            pin.SetLogic(v > 0.5);
    }
}

void TLabJack_UE9AINPort::Create()
{
    inherited::Create();
    Name = "AIN 0..13";
    for (int n = 0; n < 14; ++n)
        AddPin("AIN " + std::to_string(n), "AI" + std::to_string(n), 0, 5.0, true);
    SetIsInput(true);
}

void TLabJack_UE9AINPort::SimStart()
{
    if (!Bound)
        return;
    inherited::SimStart();
    const LabJackQueue q(Handle);
    for (int n = 0; n < int(Pins.size()); ++n) {
        const TPin& pin = Pin(n);
        const int range = pin.DriverData[ljpin::dataRange];
        // Polarity wins over the range index: a bipolar pin gets the ±5 V code whatever index it
        // stores. An index outside 0 to 3 falls back to unipolar 5 V, which keeps the table access
        // in bounds.
        const std::int32_t code = pin.DriverFlags[ljpin::flagPolarity] ? lj::rgBip5V
                                  : range >= 0 && range < 4                ? kUe9Ranges[range]
                                                                           : lj::rgUni5V;
        q.Get(lj::ioPutAINRange, n, double(code));
    }
}

void TLabJack_UE9AINPort::AddRequests()
{
    if (!Bound)
        return;
    const LabJackQueue q(Handle);
    for (int n = 0; n < int(Pins.size()); ++n)
        if (!LjDisabled(Pin(n)))
            q.Add(lj::ioGetAIN, n);
}

void TLabJack_UE9AINPort::MachEsJetzt()
{
    if (!Bound)
        return;
    const LabJackQueue q(Handle);
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        if (LjDisabled(pin)) {
            // A disabled input shows 0 instead of its last reading, unlike a disabled digital
            // line, which keeps its level.
            pin.SetValue(0);
            continue;
        }
        double v = 0;
        if (q.Result(lj::ioGetAIN, n, v))
            pin.SetValue(Extended(v));
    }
}

// Letter stays 0 here, so TLabJack_UE9::DigitalPort does not take this port for a digital one
// although it derives from TLJDigitalPort.
void TLabJack_UE9AOutPort::Create()
{
    TLJPort::Create();
    Name = "DAC 0..1";
    for (int n = 0; n < 2; ++n)
        AddPin("DAC " + std::to_string(n), "DA" + std::to_string(n), 0.01, 4.86, false);
    SetIsInput(false);
}

// Marks a value as sent after the batch has gone out, not when it is queued. NeedsSend can
// therefore still pick out the channels that AddRequests queued, and Took sorts out those the
// device accepted.
void TLabJack_UE9AOutPort::MachEsJetzt()
{
    if (!Bound)
        return;
    // A value the request step queued counts as sent once the device took it; a refused one goes again.
    const LabJackQueue q(Handle);
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        const Extended value = pin.GetValue();
        if (pin.NeedsSend(value) && q.Took(lj::ioPutDAC, n))
            pin.MarkSent(value);
    }
}

void TLabJack_UE9AOutPort::AddRequests()
{
    if (!Bound)
        return;
    const LabJackQueue q(Handle);
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        const Extended value = pin.GetValue();
        if (pin.NeedsSend(value))
            q.Add(lj::ioPutDAC, n, double(value));
    }
}

// step() addresses these pins by position: 0 and 1 counts, 2 and 3 resets, 4 to 9 timer reads, 10
// to 15 timer values. The four loops must keep their order and counts. The port has no AddRequests
// of its own, as the device does its exchange.
void TLabJack_UE9CounterTimerPort::Create()
{
    inherited::Create();
    Name = "Counter/Timer";
    SetIsInput(true);
    for (int n = 0; n < 2; ++n)
        AddPin("Counter " + std::to_string(n) + " Read", "CNT" + std::to_string(n), 0, 5.0, false);
    for (int n = 0; n < 2; ++n) {
        TPin& pin = AddPin("Counter " + std::to_string(n) + " Reset", "|RST" + std::to_string(n), 0, 5.0, false);
        pin.IsOutput = true;
        pin.DriverFlags[ljpin::flagDigital] = 1;
    }
    for (int n = 0; n < TLabJack_UE9::kTimers; ++n)
        AddPin("Timer " + std::to_string(n) + " Read", "T" + std::to_string(n) + "R", 0, 5.0, false);
    for (int n = 0; n < TLabJack_UE9::kTimers; ++n)
        AddPin("Timer " + std::to_string(n) + " Value", "T" + std::to_string(n) + "V", 0, 255, false).IsOutput =
            true;
}

// ---- device

void TLabJack_UE9::Create()
{
    inherited::Create();
    StreamVersion = 2;
    LoadLabJackUD();
    Name = "LabJack UE9";
    AddPort<TLabJack_UE9AINPort>();
    AddPort<TLabJack_UE9AOutPort>();
    for (char letter : {'F', 'E', 'C', 'M'})
        AddPort<TLJDigitalPort>()->Build(letter);
    BuildFlatPinList();
    BaseAddress = 0;
    Address = "0";
    UpdatePorts();
}

// Ports keeps ownership of the returned port. A letter that no port has gives null, which callers
// must test.
TLJDigitalPort* TLabJack_UE9::DigitalPort(char letter) const
{
    for (const auto& port : Ports)
        if (auto* d = dynamic_cast<TLJDigitalPort*>(port.get()); d && d->Letter == std::uint8_t(letter))
            return d;
    return nullptr;
}

bool TLabJack_UE9::CheckBinding()
{
    LoadLabJackUD();
    if (LabJackUDLoaded())
        return true;
    ShowDriverMissing(Name);
    return false;
}

int TLabJack_UE9::ShowConfigDialog()
{
    if (!CheckBinding())
        return 2;
    return inherited::ShowConfigDialog();
}

void TLabJack_UE9::ApplyConfig()
{
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

void TLabJack_UE9::getKonfigData()
{
    inherited::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    PinEditor().OnConfigure = [](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin())
            EditLabJackUE9Pin(*pin);
    };
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("(@USB: Local ID)   (@Ethernet: IP)");
    Dialog->AddEditRow(Translate("Adresse") + " (->LJControlPanel)", Address, 15, 120);
}

void TLabJack_UE9::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteString(Address);
}

void TLabJack_UE9::readFromStream(TReader& reader)
{
    // The inherited data comes first, as it was written. A version 1 record holds no address
    // string, and reading one would swallow the data that follows.
    inherited::readFromStream(reader);
    // Projects from before the address text addressed the box by its base address.
    if (StoredVersion > 1)
        Address = reader.ReadString();
    else
        Address = std::to_string(BaseAddress);
}

void TLabJack_UE9::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("ADDRESS"), AnsiToQ(Address));
}

// The name that SaveConnection writes is not read back. A section without an address gives "0",
// the text a new device starts with.
void TLabJack_UE9::LoadConnection(IniFile& file, const QString& section)
{
    Address = QToAnsi(file.ReadString(section, QStringLiteral("ADDRESS"), QStringLiteral("0")));
}

// The order matters: the ports learn Bound before the early return, so without the library they
// queue and collect nothing, and they get the handle before inherited::SimStart, since the
// analogue input port needs it to send its ranges.
void TLabJack_UE9::SimStart()
{
    for (RunEdge& reset : CounterReset)
        reset.Reset();
    UpdatePorts();
    Inert = !CheckBinding();
    for (auto& port : Ports)
        if (auto* lp = dynamic_cast<TLJPort*>(port.get()))
            lp->Bound = !Inert;
    if (Inert)
        return;
    Handle = OpenLabJackDevice(lj::dtUE9, Address.c_str());
    for (auto& port : Ports)
        if (auto* lp = dynamic_cast<TLJPort*>(port.get()))
            lp->Handle = Handle;
    const LabJackQueue q(Handle);
    // Comes ahead of the setup so that it clears the former configuration, not the one queued
    // below.
    q.Put(lj::ioPinConfigurationReset, 0, 0.0);
    for (int c = 0; c < 2; ++c)
        if (CounterEnabled[c])
            q.Add(lj::ioPutCounterEnable, c, 1.0);
    // NumTimers is not limited when it is read from a stream, so the loops over the six-entry
    // arrays test kTimers too.
    for (int i = 0; i < NumTimers && i < kTimers; ++i)
        q.Add(lj::ioPutTimerMode, i, double(TimerMode[i]));
    q.Add(lj::ioPutConfig, lj::chTimerClockDivisor, double(Divisor));
    q.Add(lj::ioPutConfig, lj::chTimerClockBase, double(ClockBase));
    q.Add(lj::ioPutConfig, lj::chNumberTimersEnabled, double(NumTimers));
    q.Add(lj::ioPutDACEnable, 1, 1.0);
    q.Go();

    // Timers take FIO0.., counter 0 the line after them, counter 1 the next one (or that same line when
    // counter 0 is off). Taken lines are left out of the digital requests.
    for (int i = 0; i < kTimers; ++i)
        TimerLine[i] = i;
    // With two timers and both counters on, the timers hold FIO0 and FIO1 and the counters FIO2
    // and FIO3; with counter 0 off, counter 1 moves to FIO2.
    CounterLine[0] = NumTimers;
    CounterLine[1] = CounterEnabled[0] ? NumTimers + 1 : NumTimers;
    if (TLJDigitalPort* fio = DigitalPort('F')) {
        // The marks live in the pins' settings and outlast a run, so those of an earlier setup are
        // cleared first.
        for (auto& pin : fio->Pins)
            pin->DriverData[ljpin::dataTaken] = 0;
        auto mark = [fio](int line) {
            if (line >= 0 && line < int(fio->Pins.size()))
                fio->Pin(line).DriverData[ljpin::dataTaken] = 1;
        };
        for (int i = 0; i < NumTimers && i < kTimers; ++i)
            mark(TimerLine[i]);
        for (int c = 0; c < 2; ++c)
            if (CounterEnabled[c])
                mark(CounterLine[c]);
    }
    inherited::SimStart();
}

void TLabJack_UE9::MachEsJetzt()
{
    if (Busy || Inert)
        return;
    for (auto& port : Ports)
        if (port->Busy)
            return;
    try {
        step();
    } catch (...) {
        // A failure inside the exchange costs this step only.
    }
}

void TLabJack_UE9::step()
{
    const LabJackQueue q(Handle);
    for (auto& port : Ports)
        if (auto* lp = dynamic_cast<TLJPort*>(port.get()))
            lp->AddRequests();
    if (CounterTimer) {
        TIOPort& ct = *CounterTimer;
        for (int c = 0; c < 2; ++c) {
            if (!CounterEnabled[c])
                continue;
            q.Add(lj::ioGetCounter, c);
            // Feed needs the pin's level in each step to notice a fall, so it runs for an enabled
            // counter whether or not a reset follows. The read is queued ahead of the reset.
            if (CounterReset[std::size_t(c)].Feed(ct.Pin(kRst0 + c).IsHigh()) == RunEdge::Falling)
                q.Add(lj::ioPutCounterReset, c, 1.0);
        }
        // A value goes out in modes 0, 1 and 7, the output modes in LabJackTimerModes; in the
        // other modes the value pin has no effect.
        for (int i = 0; i < NumTimers && i < kTimers; ++i)
            if (TimerMode[i] == 0 || TimerMode[i] == 1 || TimerMode[i] == 7)
                q.Add(lj::ioPutTimerValue, i, double(ct.Pin(kTimerValue0 + i).GetValue()));
        for (int i = 0; i < NumTimers && i < kTimers; ++i)
            q.Add(lj::ioGetTimer, i);
    }
    q.Go();
    if (CounterTimer) {
        TIOPort& ct = *CounterTimer;
        // A timer or counter that is off shows 0, while one whose answer is missing keeps its last
        // count.
        auto take = [&q](TPin& pin, bool enabled, std::int32_t io, std::int32_t channel) {
            if (!enabled) {
                pin.SetValue(0);
                return;
            }
            double v = 0;
            if (q.Result(io, channel, v))
                pin.SetValue(LabJackCount(v));
        };
        for (int i = 0; i < kTimers; ++i)
            take(ct.Pin(kTimerRead0 + i), i < NumTimers, lj::ioGetTimer, i);
        for (int c = 0; c < 2; ++c)
            take(ct.Pin(kCnt0 + c), CounterEnabled[c], lj::ioGetCounter, c);
    }
    for (auto& port : Ports)
        port->MachEsJetzt();
    WaitMs(0.3);
}

// The port goes in front, which shifts the pins of the others, so the flat list is built again.
// CounterTimer is a plain pointer to an object that Ports owns, taken before the move. Having it
// set is what switches on the timer and counter blocks in step(); the plain device leaves it null.
void TLabJack_UE9_Timer_Counter::Create()
{
    inherited::Create();
    auto port = NewObject<TLabJack_UE9CounterTimerPort>();
    CounterTimer = static_cast<TLabJack_UE9CounterTimerPort*>(port.get());
    Ports.insert(Ports.begin(), std::move(port));
    for (char letter : {'E', 'C', 'M'})
        if (TLJDigitalPort* d = DigitalPort(letter)) {
            d->SetIsInput(false);
            for (auto& pin : d->Pins)
                pin->IsOutput = true;
        }
    BuildFlatPinList();
}

void TLabJack_UE9_Timer_Counter::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("Timers");
    Dialog->AddSpinRow("Number of timers enabled", NumTimers, 0, kTimers, 60);
    Dialog->AddCaptionRow("Timer clock");
    Dialog->AddComboRow("Base", ClockBase, {"750 kHz", "48 MHz"}, 120);
    Dialog->AddSpinRow("Divisor", Divisor, 1, 255, 60);
    Dialog->AddCaptionRow("Timer mode");
    for (int i = 0; i < kTimers; ++i)
        Dialog->AddComboRow("Timer " + std::to_string(i), TimerMode[i], LabJackTimerModes(), 220);
    Dialog->AddCaptionRow("Counter");
    Dialog->AddCheckRow("Counter 0 enabled", CounterEnabled[0]);
    Dialog->AddCheckRow("Counter 1 enabled", CounterEnabled[1]);
}

// These fields follow the base record with no version number of their own, so a change in their
// order or number has to be made in readFromStream too and makes saved projects unreadable. The
// six modes are written whatever NumTimers says.
void TLabJack_UE9_Timer_Counter::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(std::int32_t(NumTimers));
    writer.WriteInteger(std::int32_t(ClockBase));
    writer.WriteInteger(std::int32_t(Divisor));
    for (int mode : TimerMode)
        writer.WriteInteger(std::int32_t(mode));
    writer.WriteBoolean(CounterEnabled[0]);
    writer.WriteBoolean(CounterEnabled[1]);
}

void TLabJack_UE9_Timer_Counter::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    NumTimers = reader.ReadInteger();
    ClockBase = reader.ReadInteger();
    Divisor = reader.ReadInteger();
    for (int& mode : TimerMode)
        mode = reader.ReadInteger();
    CounterEnabled[0] = reader.ReadBoolean();
    CounterEnabled[1] = reader.ReadBoolean();
}

} // namespace mx
