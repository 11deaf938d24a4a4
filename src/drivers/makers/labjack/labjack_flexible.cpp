/*
 * Runs the U3 and U6 through one shared device class, with a port class per model that only lays
 * out the pins. Each pin carries a class, which picks its edit dialog, and a mode, which picks its
 * library request. SimStart opens the device, configures timers and counters and marks the lines
 * they occupy. Each step then queues the requests of all ports, sends them with one Go, and only
 * afterwards lets the ports fetch their answers. Port 0 is the timer/counter port and is served by
 * the device itself, so it has to stay first.
 */
#include "drivers/makers/labjack/labjack_flexible.h"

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

MX_CLASS_IMPL(TLJFlexiblePort)
MX_CLASS_IMPL(TU3FlexiblePort)
MX_CLASS_IMPL(TU6FlexiblePort)
MX_CLASS_IMPL(TLJFlexibleDevice)
MX_CLASS_IMPL(TLabJack_U3)
MX_CLASS_IMPL(TLabJack_U6)

using namespace ljmode;

namespace {

// First pin of each group in the timer/counter port; buildTimerCounter() must add the pins in this
// order. The timer value pins follow the timer read pins, so their start depends on the number of
// timers.
constexpr int kCnt0 = 0, kRst0 = 2, kTimerRead0 = 4;
// Indexed by the pin's range setting, in the order of the range list in the pin dialog.
constexpr std::int32_t kU6Ranges[] = {lj::rgBip10V, lj::rgBip1V, lj::rgBip0p1V, lj::rgBip0p01V};

int& pinClass(TPin& pin)
{
    return pin.DriverData[1];
}
int& pinMode(TPin& pin)
{
    return pin.DriverData[2];
}

// The U3's negative-channel choice as the library's x1: 1..16 the lines 0..15, then "V ref" and "0 - 3.6".
std::int32_t negativeChannel(int choice)
{
    if (choice == 17)
        return 30;
    if (choice == 18)
        return 32;
    return choice - 1;
}

// The position in this list is the stored choice, so it must stay in step with negativeChannel():
// one entry, then the 16 lines at 1..16, then 17 and 18.
std::vector<AnsiString> negativeChannelNames()
{
    std::vector<AnsiString> v{"Single ended"};
    for (const AnsiString& line : LabJackPinOffsets())
        v.push_back(line);
    v.push_back("V ref");
    v.push_back("0 - 3.6");
    return v;
}

} // namespace

// Shows the dialog that fits the pin's class and returns its result, 1 when accepted. Pins that
// are not configurable, or have a class without a dialog, return 2 at once. The rows edit local
// copies, and the pin is changed only after a result of 1, so a cancelled dialog leaves it as it
// was. A given interact function runs the page in place of the modal display.
int EditLabJackFlexiblePin(TPin& pin, bool u3, int position, const std::function<int(TPropPage&)>& interact)
{
    if (!pin.Configurable)
        return 2;
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    bool disabled = LjDisabled(pin);
    int mode = pinMode(pin);
    int& choice = pin.DriverData[ljpin::dataAinMode];
    int ainMode = choice;
    // A range or mode read from a file that its list has no line for stays unless one is chosen.
    int range = pin.DriverData[ljpin::dataU6Range];
    const int cls = pinClass(pin);
    const auto show = [&] { return interact ? page.Run(interact) : page.ShowModal(); };
    int result = 2;
    if (cls == classFlexible && u3) {
        TComboProp* modeRow = page.AddComboRow("Flexible mode", mode, {"Digital IN", "Digital OUT", "Analog. IN"}, 150);
        TComboProp* negRow = page.AddComboRow("Neg. Channel", ainMode, negativeChannelNames(), 150);
        TCheckProp* dis = page.AddCheckRow(TranslateU("Kanal deaktivieren"), disabled);
        // Only an analogue input has a negative channel; a disabled line greys both lists.
        const auto enable = [modeRow, negRow, dis] {
            modeRow->Enabled = !dis->Checked;
            negRow->Enabled = !dis->Checked && modeRow->ItemIndex == analogIn;
            if (modeRow->ItemIndex != analogIn)
                negRow->ItemIndex = 0;
        };
        modeRow->OnChange = dis->OnChange = [enable](TProp&) { enable(); };
        enable();
        result = show();
        if (result == 1) {
            choice = ainMode;
            // The list position is the mode number itself. Direction and digital flag are derived
            // from it and have to change together with it.
            if (mode >= 0 && mode <= 2) {
                pinMode(pin) = mode;
                pin.IsOutput = mode == digitalOut;
                pin.DriverFlags[ljpin::flagDigital] = std::uint8_t(mode != analogIn);
            }
        }
    } else if (cls == classFlexible) {
        // The U6's inputs: even inputs pair with the next one for a differential reading.
        TComboProp* modeRow = nullptr;
        // An even input such as AIN 2 can be paired with AIN 3. An odd one gets no mode row and is
        // set back to single ended on acceptance.
        if (position % 2 == 0)
            modeRow = page.AddComboRow(TranslateU("Modus"), ainMode, {"Single ended", "Differential"}, 180);
        else
            ainMode = 0;
        page.AddComboRow(TranslateU("Bereich"), range, {"+/- 10.0 V", "+/- 1.0 V", "+/- 100 mV", "+/- 10 mV "}, 180);
        TCheckProp* dis = page.AddCheckRow(TranslateU("Kanal deaktivieren"), disabled);
        if (modeRow) {
            const auto enable = [modeRow, dis] { modeRow->Enabled = !dis->Checked; };
            dis->OnChange = [enable](TProp&) { enable(); };
            enable();
        }
        result = show();
        if (result == 1) {
            choice = ainMode;
            if (range >= 0 && range <= 3)
                pin.DriverData[ljpin::dataU6Range] = range;
            pin.IsOutput = mode == digitalOut;
            pin.DriverFlags[ljpin::flagDigital] = std::uint8_t(mode != analogIn);
        }
    } else if (cls == classDigital) {
        int direction = pin.IsOutput ? 1 : 0;
        // With a fixed layout the row is left out, so direction keeps the value taken from the pin
        // and is written back unchanged.
        if (!PinEditor().LayoutFixed)
            page.AddComboRow(TranslateU("Richtung"), direction,
                             {TranslateU("Eingang"), TranslateU("Ausgang")}, 150);
        page.AddCheckRow(TranslateU("Kanal deaktivieren"), disabled);
        result = show();
        if (result == 1) {
            pin.IsOutput = direction != 0;
            pinMode(pin) = direction != 0 ? digitalOut : digitalIn;
        }
    } else if (cls == classDac) {
        page.AddCheckRow(TranslateU("Kanal deaktivieren"), disabled);
        result = show();
    } else {
        return 2;
    }
    if (result == 1)
        pin.DriverData[ljpin::dataDisabled] = disabled ? 1 : 0;
    return result;
}

// The position matters beyond the display: SimStart sends it plus 20 as the clock base, and treats
// positions 3 and up as divided clocks.
const std::vector<AnsiString>& U3ClockBases()
{
    static const std::vector<AnsiString> bases = {"4 MHz",           "12 MHz",           "48 MHz",
                                                  "1 MHz / Divisor", "4 MHz / Divisor",  "12 MHz / Divisor",
                                                  "48 MHz / Divisor"};
    return bases;
}

// The position is the line number: FIO0..FIO7 are 0..7 and EIO0..EIO7 are 8..15. The pin offset
// setting and the negative channel list both rely on that.
const std::vector<AnsiString>& LabJackPinOffsets()
{
    static const std::vector<AnsiString> offsets = [] {
        std::vector<AnsiString> v;
        for (int n = 0; n < 8; ++n)
            v.push_back("FIO" + std::to_string(n));
        for (int n = 0; n < 8; ++n)
            v.push_back("EIO" + std::to_string(n));
        return v;
    }();
    return offsets;
}

// ---- port

void TLJFlexiblePort::addPin(const AnsiString& name, const AnsiString& label, Extended min, Extended max,
                             bool configurable, int cls, int mode, bool output, bool digital)
{
    TPin& pin = AddPin(name, label, min, max, configurable);
    pinClass(pin) = cls;
    pinMode(pin) = mode;
    pin.IsOutput = output;
    pin.DriverFlags[ljpin::flagDigital] = digital ? 1 : 0;
}

// Adds the pins in the order the step addresses them: counter reads at 0 and 1, resets at 2 and 3,
// timer reads from 4, then the timer values. These start at 6 with two timers and at 8 with four.
void TLJFlexiblePort::buildTimerCounter(int timers)
{
    Name = "Timer/Counter";
    for (int n = 0; n < 2; ++n)
        addPin("Counter " + std::to_string(n) + " Read", "CNT" + std::to_string(n), 0, 5.0, false, classOther,
               timerCounter, false, true);
    for (int n = 0; n < 2; ++n)
        addPin("Counter " + std::to_string(n) + " Reset", "|RST" + std::to_string(n), 0, 5.0, false, classOther,
               timerCounter, true, true);
    for (int n = 0; n < timers; ++n)
        addPin("Timer " + std::to_string(n) + " Read", "T" + std::to_string(n) + "R", 0, 5.0, false, classOther,
               timerCounter, false, true);
    for (int n = 0; n < timers; ++n)
        addPin("Timer " + std::to_string(n) + " Value", "T" + std::to_string(n) + "V", 0, 255, false,
               classOther, timerCounter, true, true);
}

void TU3FlexiblePort::Build(char letter)
{
    // The letter is kept because BaseLine(), SimStart() and PortByLetter() recognise the port by
    // it.
    Letter = std::uint8_t(letter);
    SetIsInput(true);
    const AnsiString l(1, letter);
    switch (letter) {
    case 'T':
        buildTimerCounter(2);
        break;
    case 'B':
        Name = "Buzzer";
        addPin("Buzzer noise (0..10)", "/BUZ", 0, 100, false, classOther, buzzer, true, false);
        break;
    case 'D':
        Name = "DAC";
        for (int n = 0; n < 2; ++n)
            addPin("DAC " + std::to_string(n), "DAC" + std::to_string(n), 0.01, 4.86, true, classDac, analogOut,
                   true, false);
        break;
    case 'C':
        Name = "CIO";
        for (int n = 0; n < 4; ++n)
            addPin("Digital " + l + "IO " + std::to_string(n), l + "IO" + std::to_string(n), 0, 5.0, true,
                   classDigital, digitalIn, false, true);
        break;
    default:
        Name = l + "IO";
        for (int n = 0; n < 8; ++n)
            addPin("Flexible " + l + "IO " + std::to_string(n), l + "IO" + std::to_string(n), 0, 5.0, true,
                   classFlexible, analogIn, false, false);
        break;
    }
}

void TU6FlexiblePort::Build(char letter)
{
    Letter = std::uint8_t(letter);
    SetIsInput(true);
    const AnsiString l(1, letter);
    switch (letter) {
    case 'T':
        buildTimerCounter(4);
        break;
    case 'D':
        Name = "DAC";
        for (int n = 0; n < 2; ++n)
            addPin("DAC " + std::to_string(n), "DAC" + std::to_string(n), 0.01, 4.86, true, classDac, analogOut,
                   true, false);
        break;
    case 'A':
        Name = "AIN";
        for (int n = 0; n < 14; ++n)
            addPin("AIN " + std::to_string(n), "AIN" + std::to_string(n), 0, 10.0, true, classFlexible, analogIn,
                   false, false);
        // Follows the 14 inputs, so it sits at index 14 and is read as analogue channel 14 like
        // its neighbours. It is not configurable, which keeps it out of the pairing and range
        // dialog.
        addPin("Temperature [K]", "TK", 0, 300, false, classFlexible, analogIn, false, false);
        break;
    default:
        Name = l + "IO";
        // CIO has four lines, FIO and EIO have eight each.
        for (int n = 0; n < (letter == 'C' ? 4 : 8); ++n)
            addPin("Digital " + l + "IO " + std::to_string(n), l + "IO" + std::to_string(n), 0, 5.0, true,
                   classDigital, digitalIn, false, true);
        break;
    }
}

int TLJFlexiblePort::BaseLine() const
{
    return Letter == 'C' ? 16 : Letter == 'E' ? 8 : 0;
}

// Puts the lines into the electrical state their modes call for. This happens once per run with
// direct calls, outside the request queue. Timer/counter and buzzer ports have nothing to prepare
// here.
void TLJFlexiblePort::SimStart()
{
    inherited::SimStart();
    if (!Bound || Letter == 'T' || Letter == 'B')
        return;
    const bool u3 = Owner && Owner->IsU3();
    const bool outputsDigital = Letter == 'C' || (!u3 && (Letter == 'E' || Letter == 'F'));
    const LabJackQueue q(Handle);
    for (int i = 0; i < int(Pins.size()); ++i) {
        TPin& pin = Pin(i);
        // The requests go by mode, not by IsOutput. On these purely digital ports an output pin is
        // therefore given the output mode before the run, or it would be read rather than written.
        if (outputsDigital && pin.IsOutput)
            pinMode(pin) = digitalOut;
        const int line = BaseLine() + i;
        // A line handed to a timer or counter has been configured by the device and must not be
        // switched back here.
        if (!LjTaken(pin)) {
            switch (pinMode(pin)) {
            case digitalIn:
            case digitalOut:
                q.Put(lj::ioPutAnalogEnableBit, line, 0.0);
                break;
            case analogIn:
                q.Put(lj::ioPutAnalogEnableBit, line, 1.0);
                if (!u3) {
                    const int range = pin.DriverData[ljpin::dataU6Range];
                    // A stored range outside the table falls back to the first one, +/- 10 V.
                    // Range 2 selects rgBip0p1V.
                    q.Put(lj::ioPutAINRange, line, double(range >= 0 && range < 4 ? kU6Ranges[range] : kU6Ranges[0]));
                }
                break;
            case analogOut:
                // A disabled DAC is switched off in the device as well; other disabled pins are
                // merely left out of the requests.
                q.Put(lj::ioPutDACEnable, line, LjDisabled(pin) ? 0.0 : 1.0);
                break;
            default:
                break;
            }
        }
    }
}

// First half of a step: adds one request per active pin. Outputs are added only when their value
// still has to be sent, and they are not marked as sent yet, since the device sees nothing before
// Go(). MachEsJetzt() does the marking.
void TLJFlexiblePort::QueueRequests()
{
    if (!Bound)
        return;
    const bool u3 = Owner && Owner->IsU3();
    const LabJackQueue q(Handle);
    for (int i = 0; i < int(Pins.size()); ++i) {
        TPin& pin = Pin(i);
        if (LjDisabled(pin) || LjTaken(pin))
            continue;
        const int line = BaseLine() + i;
        switch (pinMode(pin)) {
        case digitalIn:
            q.Add(lj::ioGetDigitalBit, line);
            break;
        case digitalOut: {
            const std::uint8_t state = pin.IsHigh() ? 1 : 0;
            if (pin.NeedsSendState(state))
                q.Add(lj::ioPutDigitalBit, line, state ? 1.0 : 0.0);
            break;
        }
        case analogIn: {
            const int choice = pin.DriverData[ljpin::dataAinMode];
            if (choice == 0)
                q.Add(lj::ioGetAIN, line);
            else
                q.Add(lj::ioGetAINDiff, line, 0.0, u3 ? negativeChannel(choice) : line + 1);
            break;
        }
        case analogOut: {
            const Extended value = pin.GetValue();
            if (pin.NeedsSend(value))
                q.Add(lj::ioPutDAC, line, double(value));
            break;
        }
        case buzzer: {
            const Extended value = pin.GetValue();
            if (!u3 || !pin.NeedsSend(value))
                break;
            const std::int64_t e = RoundEven(value) * 10;
            if (e == 50)
                q.Add(lj::ioBuzzer, 0, 0.0);
            else
                q.Add(lj::ioBuzzer, 1, double(e == 0 ? 50 : e));
            break;
        }
        default:
            break;
        }
    }
}

// Second half of a step, valid only after the device's Go(). It walks the pins with the same
// conditions as QueueRequests(), so each answer is asked for under the io type and channel it was
// queued with. An input whose request failed keeps its last value.
void TLJFlexiblePort::MachEsJetzt()
{
    if (!Bound)
        return;
    const bool u3 = Owner && Owner->IsU3();
    const LabJackQueue q(Handle);
    for (int i = 0; i < int(Pins.size()); ++i) {
        TPin& pin = Pin(i);
        if (LjDisabled(pin) || LjTaken(pin)) {
            // Pins that take no part in the exchange show 0 rather than a stale value.
            pin.SetValue(0);
            continue;
        }
        const int line = BaseLine() + i;
        double v = 0;
        // An output the request step queued counts as sent once the device took it; a refused one goes again.
        if (pinMode(pin) == digitalOut) {
            const std::uint8_t state = pin.IsHigh() ? 1 : 0;
            if (pin.NeedsSendState(state) && q.Took(lj::ioPutDigitalBit, line))
                pin.MarkSentState(state);
        } else if (pinMode(pin) == analogOut) {
            const Extended value = pin.GetValue();
            if (pin.NeedsSend(value) && q.Took(lj::ioPutDAC, line))
                pin.MarkSent(value);
        } else if (pinMode(pin) == buzzer) {
            const Extended value = pin.GetValue();
            // The channel has to repeat the choice made when queueing: a rounded value of 5 gives
            // 50 and was sent on channel 0, other values on channel 1.
            if (u3 && pin.NeedsSend(value) && q.Took(lj::ioBuzzer, RoundEven(value) * 10 == 50 ? 0 : 1))
                pin.MarkSent(value);
        } else if (pinMode(pin) == digitalIn) {
            if (q.Result(lj::ioGetDigitalBit, line, v))
                pin.SetLogic(v > 0.5);
        } else if (pinMode(pin) == analogIn) {
            // The library looks answers up by io type, so a differential reading must be asked for
            // as such.
            const std::int32_t io = pin.DriverData[ljpin::dataAinMode] == 0 ? lj::ioGetAIN : lj::ioGetAINDiff;
            if (q.Result(io, line, v))
                pin.SetValue(Extended(v));
        }
    }
}

// ---- device

void TLJFlexibleDevice::finishCreate(std::int32_t type, const char* name, int timers, const char* letters)
{
    DeviceType = type;
    MaxTimers = timers;
    TimerMode = {10, 10, 10, 10};
    ClockBase = 2;
    PinOffset = 4;
    LoadLabJackUD();
    Name = name;
    // Ports are created in the order of the letters. Both models start with 'T', because the step
    // takes Ports[0] as the timer/counter port and treats the rest as line ports.
    for (const char* l = letters; *l; ++l) {
        TLJFlexiblePort* port = nullptr;
        if (IsU3()) {
            auto* p = AddPort<TU3FlexiblePort>();
            p->Build(*l);
            port = p;
        } else {
            auto* p = AddPort<TU6FlexiblePort>();
            p->Build(*l);
            port = p;
        }
        // The ports ask their owner which model they belong to, in SimStart() and in both halves
        // of a step.
        port->Owner = this;
    }
    Divisor = 1;
    BuildFlatPinList();
    BaseAddress = 1;
    Address = "1";
    UpdatePorts();
}

void TLabJack_U3::Create()
{
    inherited::Create();
    // Pause in milliseconds that ends each step; the U6 gets a longer one.
    StepWaitMs = 0.3;
    finishCreate(lj::dtU3, "LabJack U3", 2, "TBDCFE");
}

void TLabJack_U6::Create()
{
    inherited::Create();
    StepWaitMs = 5;
    finishCreate(lj::dtU6, "LabJack U6", 4, "TDACFE");
}

TLJFlexiblePort* TLJFlexibleDevice::PortByLetter(char letter) const
{
    // Ports of another class are passed over; a letter that the device does not have gives null.
    for (const auto& port : Ports)
        if (auto* p = dynamic_cast<TLJFlexiblePort*>(port.get()); p && p->Letter == std::uint8_t(letter))
            return p;
    return nullptr;
}

TPin* TLJFlexibleDevice::LinePin(int line) const
{
    TLJFlexiblePort* port = PortByLetter(line < 8 ? 'F' : 'E');
    const int index = line % 8;
    if (!port || line < 0 || line > 15 || index >= int(port->Pins.size()))
        return nullptr;
    return &port->Pin(index);
}

bool TLJFlexibleDevice::CheckBinding()
{
    // Tries again on each call, so a library installed after the device was created is picked up
    // at the next dialog or run.
    LoadLabJackUD();
    if (LabJackUDLoaded())
        return true;
    ShowDriverMissing(Name);
    return false;
}

int TLJFlexibleDevice::ShowConfigDialog()
{
    if (!CheckBinding())
        return 2;
    return inherited::ShowConfigDialog();
}

void TLJFlexibleDevice::ApplyConfig()
{
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

void TLJFlexibleDevice::getKonfigData()
{
    inherited::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    const bool u3 = IsU3();
    // The model is captured by value, so the handler does not depend on this device object. The
    // row in the pin editor serves as the position that decides whether a U6 input can be paired.
    PinEditor().OnConfigure = [u3](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin())
            EditLabJackFlexiblePin(*pin, u3, editor.CurrentRow());
    };
    // The port list is set up even without a dialog; only the rows below need one.
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("Local ID");
    Dialog->AddEditRow(Translate("Adresse") + " (->LJControlPanel)", Address, 15, 120);
    Dialog->AddCaptionRow("Timers");
    Dialog->AddSpinRow("Number of timers enabled", NumTimers, 0, MaxTimers, 60);
    Dialog->AddComboRow("Pin offset", PinOffset, LabJackPinOffsets(), 60);
    Dialog->AddCaptionRow("Timer clock");
    Dialog->AddComboRow("Base", ClockBase, U3ClockBases(), 120);
    Dialog->AddSpinRow("Divisor", Divisor, 1, 255, 60);
    Dialog->AddCaptionRow("Timer mode");
    for (int i = 0; i < MaxTimers; ++i)
        Dialog->AddComboRow("Timer " + std::to_string(i), TimerMode[std::size_t(i)], LabJackTimerModes(), 220);
    Dialog->AddCaptionRow("Counter");
    Dialog->AddCheckRow("Counter 0 enabled", CounterEnabled[0]);
    Dialog->AddCheckRow("Counter 1 enabled", CounterEnabled[1]);
}

// The field order is the file format and must match readFromStream(). The number of timer modes
// follows the model, two for the U3 and four for the U6, so the streams of the two differ in
// length.
void TLJFlexibleDevice::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteString(Address);
    writer.WriteInteger(std::int32_t(NumTimers));
    writer.WriteInteger(std::int32_t(PinOffset));
    writer.WriteInteger(std::int32_t(ClockBase));
    writer.WriteInteger(std::int32_t(Divisor));
    for (int i = 0; i < MaxTimers; ++i)
        writer.WriteInteger(std::int32_t(TimerMode[std::size_t(i)]));
    writer.WriteBoolean(CounterEnabled[0]);
    writer.WriteBoolean(CounterEnabled[1]);
}

void TLJFlexibleDevice::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    Address = reader.ReadString();
    // Taken as stored, without a range check; the loops of SimStart() and step() clamp it to
    // 0..MaxTimers before indexing with it.
    NumTimers = reader.ReadInteger();
    PinOffset = reader.ReadInteger();
    ClockBase = reader.ReadInteger();
    Divisor = reader.ReadInteger();
    for (int i = 0; i < MaxTimers; ++i)
        TimerMode[std::size_t(i)] = reader.ReadInteger();
    CounterEnabled[0] = reader.ReadBoolean();
    CounterEnabled[1] = reader.ReadBoolean();
}

void TLJFlexibleDevice::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("ADDRESS"), AnsiToQ(Address));
}

void TLJFlexibleDevice::LoadConnection(IniFile& file, const QString& section)
{
    Address = QToAnsi(file.ReadString(section, QStringLiteral("ADDRESS"), QStringLiteral("0")));
}

// Prepares a run in a fixed order: bind and open, reset the pin configuration, send the timer and
// counter setup, mark the occupied lines, then start the base class. Without the library the
// device and its ports turn inert and nothing else happens.
void TLJFlexibleDevice::SimStart()
{
    // Drops the edge state of the previous run, so a reset pin starts afresh.
    for (RunEdge& reset : CounterReset)
        reset.Reset();
    UpdatePorts();
    Inert = !CheckBinding();
    for (auto& port : Ports)
        if (auto* lp = dynamic_cast<TLJPort*>(port.get()))
            lp->Bound = !Inert;
    if (Inert)
        return;
    Handle = OpenLabJackDevice(DeviceType, Address.c_str());
    for (auto& port : Ports)
        if (auto* lp = dynamic_cast<TLJPort*>(port.get()))
            lp->Handle = Handle;
    const LabJackQueue q(Handle);
    // Sent directly, ahead of the queued setup, since a later reset would undo the new
    // configuration.
    q.Put(lj::ioPinConfigurationReset, 0, 0.0);
    // Counter 0 has no input of its own under a divided clock: it stays off in this run, while the setting
    // stays as the user left it.
    RunCounters = CounterEnabled;
    if (ClockBase >= 3)
        RunCounters[0] = false;
    const int timers = std::clamp(NumTimers, 0, MaxTimers);
    q.Add(lj::ioPutConfig, lj::chTimerCounterPinOffset, double(PinOffset));
    for (int c = 0; c < 2; ++c)
        if (RunCounters[c])
            q.Add(lj::ioPutCounterEnable, c, 1.0);
    for (int i = 0; i < timers; ++i)
        q.Add(lj::ioPutTimerMode, i, double(TimerMode[std::size_t(i)]));
    q.Add(lj::ioPutConfig, lj::chTimerClockDivisor, double(Divisor));
    // List position 2, "48 MHz", goes out as 22.
    q.Add(lj::ioPutConfig, lj::chTimerClockBase, double(ClockBase + 20));
    q.Add(lj::ioPutConfig, lj::chNumberTimersEnabled, double(NumTimers));
    q.Add(lj::ioPutDACEnable, 1, 1.0);
    q.Go();

    // Marks from an earlier run are cleared first, as the offset or the number of timers may have
    // changed since.
    for (int line = 0; line < 16; ++line)
        if (TPin* pin = LinePin(line))
            pin->DriverData[ljpin::dataTaken] = 0;
    for (int i = 0; i < MaxTimers; ++i)
        TimerLine[std::size_t(i)] = PinOffset + i;
    // Timers take consecutive lines from the offset and the counters follow. Offset 4 with two
    // timers uses FIO4 and FIO5, counter 0 gets FIO6 and counter 1 FIO7. With counter 0 off,
    // counter 1 moves up to FIO6.
    CounterLine[0] = PinOffset + timers;
    CounterLine[1] = RunCounters[0] ? CounterLine[0] + 1 : CounterLine[0];
    auto mark = [this](int line) {
        if (TPin* pin = LinePin(line))
            pin->DriverData[ljpin::dataTaken] = 1;
    };
    for (int i = 0; i < timers; ++i)
        mark(TimerLine[std::size_t(i)]);
    for (int c = 0; c < 2; ++c)
        if (RunCounters[c])
            mark(CounterLine[c]);
    // Comes after the marking, because a port's own start skips lines that are taken.
    inherited::SimStart();
}

void TLJFlexibleDevice::SimStop()
{
    if (!Inert && LabJackUDLoaded()) {
        const LabJackQueue q(Handle);
        // Goes by RunCounters, not the user's setting, so only counters this run switched on are
        // switched off.
        for (int c = 0; c < 2; ++c)
            if (RunCounters[c])
                q.Put(lj::ioPutCounterEnable, c, 0.0);
        q.Put(lj::ioPutConfig, lj::chNumberTimersEnabled, 0.0);
    }
    inherited::SimStop();
}

void TLJFlexibleDevice::MachEsJetzt()
{
    if (Busy || Inert)
        return;
    // A port still at work holds up the whole step, since all ports share one request queue and
    // one Go.
    for (auto& port : Ports)
        if (port->Busy)
            return;
    try {
        step();
    } catch (...) {
        // A failure inside the exchange costs this step only.
    }
}

// One complete exchange: queue everything, send it once, then hand out the answers. Requests added
// after Go() would not be answered in this step, so the order of the blocks matters.
void TLJFlexibleDevice::step()
{
    const LabJackQueue q(Handle);
    // Starts at 1 because the timer/counter port is queued separately below.
    for (std::size_t p = 1; p < Ports.size(); ++p)
        if (auto* port = dynamic_cast<TLJFlexiblePort*>(Ports[p].get()))
            port->QueueRequests();
    TIOPort& tc = *Ports.at(0);
    const int timers = std::clamp(NumTimers, 0, MaxTimers);
    for (int c = 0; c < 2; ++c) {
        if (!RunCounters[c])
            continue;
        q.Add(lj::ioGetCounter, c);
        // The reset goes out when the pin drops back to low, once per pulse, and not for as long
        // as it is held high. The counter is read by the request queued just before.
        if (CounterReset[std::size_t(c)].Feed(tc.Pin(kRst0 + c).IsHigh()) == RunEdge::Falling) {
            q.Add(lj::ioPutCounterReset, c, 1.0);
            // A quadrature pair counts in its timer too.
            if (IsU3() && TimerMode[std::size_t(c)] == 8)
                q.Add(lj::ioPutTimerValue, c, 0.0);
        }
    }
    // Only these timer modes take a value from the timer's value pin; in the others the pin has no
    // effect.
    auto sendsValue = [this](int i) {
        const int mode = TimerMode[std::size_t(i)];
        return mode == 0 || mode == 1 || mode == 6 || mode == 7;
    };
    // The value pins start behind the read pins: 4 + 2 = 6 on the U3, 4 + 4 = 8 on the U6.
    const int timerValue0 = kTimerRead0 + MaxTimers;
    if (IsU3()) {
        for (int i = 0; i < timers; ++i) {
            // The U3 gets the value at every step, directly followed by the read of the same
            // timer.
            if (sendsValue(i))
                q.Add(lj::ioPutTimerValue, i, double(tc.Pin(timerValue0 + i).GetValue()));
            q.Add(lj::ioGetTimer, i);
        }
    } else {
        for (int i = 0; i < timers; ++i) {
            TPin& pin = tc.Pin(timerValue0 + i);
            // The U6 gets a value only when it has changed, and all writes are queued ahead of all
            // reads.
            if (sendsValue(i) && pin.NeedsSend(pin.GetValue()))
                q.Add(lj::ioPutTimerValue, i, double(pin.GetValue()));
        }
        for (int i = 0; i < timers; ++i)
            q.Add(lj::ioGetTimer, i);
    }
    q.Go();
    if (!IsU3())
        for (int i = 0; i < timers; ++i) {
            TPin& pin = tc.Pin(timerValue0 + i);
            // Marked only once the device took it, so a refused value is queued again at the next
            // step.
            if (sendsValue(i) && pin.NeedsSend(pin.GetValue()) && q.Took(lj::ioPutTimerValue, i))
                pin.MarkSent(pin.GetValue());
        }
    // Fills a read pin from its answer. A timer or counter that is off shows 0, while a failed
    // request leaves the last count standing.
    auto take = [&q](TPin& pin, bool enabled, std::int32_t io, std::int32_t channel) {
        if (!enabled) {
            pin.SetValue(0);
            return;
        }
        double v = 0;
        if (q.Result(io, channel, v))
            pin.SetValue(LabJackCount(v));
    };
    // Runs over all timers of the model, not just the active ones, so that the unused read pins
    // are set to 0.
    for (int i = 0; i < MaxTimers; ++i)
        take(tc.Pin(kTimerRead0 + i), i < timers, lj::ioGetTimer, i);
    for (int c = 0; c < 2; ++c)
        take(tc.Pin(kCnt0 + c), RunCounters[c], lj::ioGetCounter, c);
    // The answers are available only now, after Go(); this call also marks the outputs that the
    // device accepted.
    for (std::size_t p = 1; p < Ports.size(); ++p)
        Ports[p]->MachEsJetzt();
    WaitMs(StepWaitMs);
}

} // namespace mx
