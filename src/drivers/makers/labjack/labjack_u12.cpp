/*
 * Drives a LabJack U12 through an external control object, turning pin values of the simulated
 * circuit into control calls and the answers back into pin values. The device owns the control and
 * lends it, with the local ID, to its ports through UpdatePorts, which therefore runs again after
 * a load, a settings change and at run start. Run start also packs the channel and gain lists that
 * sampling needs. During a run MachEsJetzt limits the rate and exchange does the work: it gathers
 * outputs and directions, sends them in one call, samples the analogue inputs and then shows the
 * digital lines.
 */
#include "drivers/makers/labjack/labjack_u12.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/translation.h"
#include "io/control_device.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TLabJack_U12Port)
MX_CLASS_IMPL(TLabJack_U12_AInPort)
MX_CLASS_IMPL(TLabJack_U12_AOutPort)
MX_CLASS_IMPL(TLabJack_U12_IO_IN0bis3)
MX_CLASS_IMPL(TLabJack_U12_IO_OUT0bis3)
MX_CLASS_IMPL(TLabJack_U12_DIR0bis3)
MX_CLASS_IMPL(TLabJack_U12_DIN0bis15)
MX_CLASS_IMPL(TLabJack_U12_DOUT0bis15)
MX_CLASS_IMPL(TLabJack_U12_DIR0bis15)
MX_CLASS_IMPL(TLabJack_U12_Control)
MX_CLASS_IMPL(TLabJack_U12_Counter)
MX_CLASS_IMPL(TLabJack_U12)

namespace {

// Member numbers handed to the control's Call and Invoke; the argument order at the places of use
// belongs to these numbers.
constexpr int kSample = 1, kPack = 2, kUpdate = 6;
constexpr std::uint32_t kExchangeMs = 100;
// Upper range limit by gain index. The order has to match the range rows in EditLabJackU12Pin,
// since the chosen row number is stored as the index: row 3 reads +/- 4 V and gives 4 here.
constexpr Extended kGainMax[8] = {20, 10, 5, 4, 2.5L, 2, 1.25L, 1};

// Numbers pins from 0, so a pin's place in the port equals its bit in highBits and showBits.
void addPins(TIOPort& port, bool input, int count, const AnsiString& name, const char* label)
{
    port.SetIsInput(input);
    for (int n = 0; n < count; ++n)
        port.AddPin(name + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

// Bit i set for every pin i above 2.5.
std::int32_t highBits(const TIOPort& port)
{
    std::int32_t bits = 0;
    for (int i = 0; i < int(port.Pins.size()); ++i)
        if (port.Pin(i).GetValue() > 2.5L)
            bits |= 1 << i;
    return bits;
}

// Inverse of highBits: bits = 5 sets pins 0 and 2 high and the others low. Bits beyond the port's
// last pin are ignored, and the pins of one call share one time stamp.
void showBits(TIOPort& port, std::int32_t bits, std::int64_t stamp)
{
    for (int i = 0; i < int(port.Pins.size()); ++i) {
        port.Pin(i).SetValue((bits >> i) & 1 ? kHigh : kLow);
        port.Pin(i).TimeStamp = stamp;
    }
}

} // namespace

int EditLabJackU12Pin(TPin& pin, const std::function<int(TPropPage&)>& interact)
{
    // Odd analogue inputs are not configurable, so a pair is set up on its even pin alone.
    if (!pin.Configurable)
        return kPropCancel;
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    page.ShowPinBtn = false;
    int mode = pin.DriverFlags[u12pin::flagMode] ? 1 : 0;
    // A gain read from a file that the list has no line for stays unless one is chosen.
    int gain = pin.DriverData[u12pin::dataGain];
    page.AddComboRow(TranslateU("Modus"), mode, {"Single ended", "Differential"}, 150);
    page.AddComboRow(TranslateU("Bereich"), gain,
                     {"+/- 20 V", "+/- 10 V", "+/- 5 V", "+/- 4 V", "+/- 2,5 V", "+/- 2 V", "+/- 1,25 V", "+/- 1 V"},
                     150);
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result == kPropOk) {
        pin.DriverFlags[u12pin::flagMode] = mode == 1 ? 1 : 0;
        // An index outside 0..7 would read past kGainMax, so it leaves the stored gain and the
        // limits untouched. Index 4 gives the limits -2.5 and 2.5.
        if (gain >= 0 && gain <= 7) {
            pin.DriverData[u12pin::dataGain] = gain;
            pin.Max = kGainMax[gain];
            pin.Min = -pin.Max;
        }
    }
    return result;
}

// ---- ports ----

void TLabJack_U12_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analog IN", "Analogue IN", "Analogique IN");
    SetIsInput(true);
    // Only even pins (0, 2, 4, 6) can be configured, because each stands for the pair it forms
    // with the next pin.
    for (int n = 0; n < 8; ++n)
        AddPin(Name + std::to_string(n), "AI" + std::to_string(n), -10.0L, 10.0L, n % 2 == 0);
}

void TLabJack_U12_AInPort::SimStart()
{
    inherited::SimStart();
    if (!Karte)
        return;
    // Packs the lists once per run, so a gain changed later takes effect at the next start.
    // Channel numbers 8 to 11 stand for the four differential pairs, in the same order as the
    // gains taken from pins 0, 2, 4 and 6.
    ControlExchange([&] {
        auto pack = [&](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
            return std::int32_t(CtlNumber(Karte->Call(kPack, {CtlI32(a), CtlI32(b), CtlI32(c), CtlI32(d)})));
        };
        Channels[0] = pack(0, 1, 2, 3);
        Channels[1] = pack(4, 5, 6, 7);
        Channels[2] = pack(8, 9, 10, 11);
        Gains = pack(Pin(0).DriverData[u12pin::dataGain], Pin(2).DriverData[u12pin::dataGain],
                     Pin(4).DriverData[u12pin::dataGain], Pin(6).DriverData[u12pin::dataGain]);
    });
}

// Relies on the lists packed in SimStart. Calls 0 and 1 fill the eight pins one by one; call 2
// then overwrites both pins of the pairs set to differential, so it has to come last.
void TLabJack_U12_AInPort::Sample(std::int32_t led)
{
    if (!Karte)
        return;
    for (int call = 0; call < 3; ++call) {
        // The last four arguments are references that receive the voltages, read back below as
        // args[10] to args[13]. The gains go along only with the differential call; the other two
        // pass 0.
        mxctl_value args[14] = {CtlRef(CtlI32(LocalId)), CtlI32(0),  CtlRef(CtlI32(0)), CtlI32(0),
                                CtlI32(led),            CtlI32(4),  CtlI32(Channels[call]),
                                CtlI32(call == 2 ? Gains : 0),      CtlI32(0),         CtlRef(CtlI32(0)),
                                CtlRef(CtlF32(0)),      CtlRef(CtlF32(0)), CtlRef(CtlF32(0)), CtlRef(CtlF32(0))};
        const std::int64_t stamp = GetClock().PerformanceCounter();
        Karte->Invoke(kSample, MXCTL_METHOD, args, 14);
        for (int k = 0; k < 4; ++k) {
            const Extended volts = args[10 + k].v.f;
            if (call < 2) {
                // Call 1 with k = 2 lands on pin 6.
                TPin& pin = Pin(call * 4 + k);
                pin.SetValue(volts);
                pin.TimeStamp = stamp;
            } else if (Pin(2 * k).DriverFlags[u12pin::flagMode] == 1) {
                for (int p = 2 * k; p <= 2 * k + 1; ++p) {
                    Pin(p).SetValue(volts);
                    Pin(p).TimeStamp = stamp;
                }
            }
        }
    }
}

void TLabJack_U12_AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analog OUT", "Analogue OUT", "Analogique OUT");
    SetIsInput(false);
    for (int n = 0; n < 2; ++n)
        AddPin(Name + std::to_string(n), "AO" + std::to_string(n), 0, kHigh, false);
}

void TLabJack_U12_IO_IN0bis3::Create()
{
    inherited::Create();
    Name = "Digital IN IO0..IO3";
    addPins(*this, true, 4, "Digital IN IO", "IO");
}

void TLabJack_U12_IO_OUT0bis3::Create()
{
    inherited::Create();
    Name = "Digital OUT IO0..IO3";
    addPins(*this, false, 4, "Digital OUT IO", "IO");
}

void TLabJack_U12_DIR0bis3::Create()
{
    inherited::Create();
    Name = LangText("Richtung DIO0..DIO3 (Low=Ausgang)", "Direction DIO0..DIO3 (Low=Output)",
                    "Direction DIO0..DIO3 (Low=Output)");
    addPins(*this, false, 4, LangText("Richtung IO", "Direction IO", "Direction IO"), "DIO");
}

void TLabJack_U12_DIN0bis15::Create()
{
    inherited::Create();
    Name = "Digital IN D0..D15";
    addPins(*this, true, 16, "Digital IN D", "DI");
}

void TLabJack_U12_DOUT0bis15::Create()
{
    inherited::Create();
    Name = "Digital OUT D0..D15";
    addPins(*this, false, 16, "Digital OUT D", "DO");
}

void TLabJack_U12_DIR0bis15::Create()
{
    inherited::Create();
    Name = LangText("Richtung DD0..DD15 (Low=Ausgang)", "Direction DD0..DD15 (Low=Output)",
                    "Direction DD0..DD15 (Low=Output)");
    addPins(*this, false, 16, LangText("Richtung D", "Direction D", "Direction D"), "DD");
}

void TLabJack_U12_Control::Create()
{
    inherited::Create();
    Name = LangText("Steuerung", "Control", "Commande");
    SetIsInput(false);
    AddPin("Reset counter", "/RES", 0, kHigh, false);
    AddPin("LED", "LED", 0, kHigh, false);
}

void TLabJack_U12_Counter::Create()
{
    inherited::Create();
    Name = LangText("Zähler", "Counter", "Compteur");
    SetIsInput(true);
    AddPin(LangText("Zählerstand", "Count", "Compteur"), "CNT", 0, 0, false);
}

// ---- device ----

void TLabJack_U12::Create()
{
    inherited::Create();
    Control = CreateControl("ljackuwx", "{E46BCC05-8469-11D5-B00B-00008654A834}");
    Name = "LabJack U12";
    // The order must match the PortIndex enum, because PortAt uses the enum value as an index into
    // Ports. A port added or moved here needs the same change there.
    AddPort<TLabJack_U12_AInPort>();
    AddPort<TLabJack_U12_AOutPort>();
    AddPort<TLabJack_U12_IO_IN0bis3>();
    AddPort<TLabJack_U12_IO_OUT0bis3>();
    AddPort<TLabJack_U12_DIR0bis3>();
    AddPort<TLabJack_U12_DIN0bis15>();
    AddPort<TLabJack_U12_DOUT0bis15>();
    AddPort<TLabJack_U12_DIR0bis15>();
    AddPort<TLabJack_U12_Control>();
    AddPort<TLabJack_U12_Counter>();
    BaseAddress = 0;
    // Needs both the control and the finished port list, so it follows the AddPort calls.
    UpdatePorts();
    BuildFlatPinList();
    HelpContext = 18820;
}

void TLabJack_U12::UpdatePorts()
{
    inherited::UpdatePorts();
    for (auto& port : Ports)
        if (auto* p = dynamic_cast<TLabJack_U12Port*>(port.get())) {
            // A borrowed pointer: the device's Control keeps ownership, and it may be null, which
            // the analogue port checks before use.
            p->Karte = Control.get();
            p->LocalId = BaseAddress;
        }
}

int TLabJack_U12::ShowConfigDialog()
{
    return ShowControlDeviceDialog(*this, Control != nullptr, true);
}

void TLabJack_U12::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    // The handler compares the editor's current port with this pointer, so the range page opens
    // for analogue inputs only.
    TIOPort* inputs = &PortAt(AIn);
    PinEditor().OnConfigure = [inputs](TPinEdit& editor) {
        TPin* pin = editor.CurrentPin();
        if (pin && editor.CurrentPort() == inputs)
            EditLabJackU12Pin(*pin);
    };
    LocalIdText = std::to_string(BaseAddress);
    if (Dialog)
        Dialog->AddEditRow("Local ID (LJControlPanel)", LocalIdText, 4, 50);
}

void TLabJack_U12::ApplyConfig()
{
    inherited::ApplyConfig();
    std::int32_t id = BaseAddress;
    // Text that is not accepted keeps the old ID. An accepted number is cut to 16 bits, so 65537
    // becomes 1 and -1 becomes 65535.
    if (ApplyIntText(LocalIdText, id))
        BaseAddress = std::int32_t(std::uint16_t(id));
    UpdatePorts();
    BuildFlatPinList();
}

void TLabJack_U12::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    TIOPort& inputs = PortAt(AIn);
    // The lower limit and the configurable mark are derived again from the upper limit and the
    // pin's place, whatever the stream held for them.
    for (int i = 0; i < int(inputs.Pins.size()); ++i) {
        inputs.Pin(i).Min = -inputs.Pin(i).Max;
        inputs.Pin(i).Configurable = i % 2 == 0;
    }
    UpdatePorts();
    BuildFlatPinList();
}

void TLabJack_U12::SimStart()
{
    // Comes before the inherited start so that the ports hold the current control and ID when the
    // run begins.
    UpdatePorts();
    Stamp = GetClock().TickCount();
    m_exchanged = false;
    inherited::SimStart();
}

void TLabJack_U12::MachEsJetzt()
{
    const std::uint32_t now = GetClock().TickCount();
    // The 32-bit tick count wraps to 0 after about 49.7 days. Moving the stamp back to now starts
    // a new interval, so the next exchange comes at most one interval late.
    if (now < Stamp)
        Stamp = now;
    // The first step of a run exchanges at once, so the box takes the circuit's outputs without delay.
    if (m_exchanged && now - Stamp <= kExchangeMs)
        return;
    m_exchanged = true;
    Stamp = now;
    if (!Control)
        return;
    // A failing call ends this exchange; the pins keep what they had.
    ControlExchange([&] { exchange(); });
}

void TLabJack_U12::exchange()
{
    const TIOPort& controls = PortAt(Controls);
    // The reset pin acts when low, the LED pin when high.
    const std::int32_t resetCounter = controls.Pin(0).GetValue() < 2.5L ? 1 : 0;
    const std::int32_t led = controls.Pin(1).GetValue() > 2.5L ? 1 : 0;
    // Inverted because a low direction pin means output, which the control expects as a set bit.
    // With IO0 and IO2 low and the others high, highBits gives 1010 and the result is 0101. The
    // mask removes the ones that the inversion sets above the port's lines.
    const std::int32_t ioDirections = 0xF & ~highBits(PortAt(IODir));
    const std::int32_t dDirections = 0xFFFF & ~highBits(PortAt(DDir));
    const TIOPort& outputs = PortAt(AOut);
    float volts[2];
    // Clamping keeps a circuit value beyond the pin's limits from reaching the box; 7 V on a pin
    // limited to 5 is sent as 5.
    for (int k = 0; k < 2; ++k)
        volts[k] = float(ClampValue(outputs.Pin(k).GetValue(), outputs.Pin(k).Min, outputs.Pin(k).Max));

    // Arguments 4 and 5 work both ways: they carry the output states in and hold the line states
    // after the call. Argument 8 returns the count.
    mxctl_value args[11] = {CtlRef(CtlI32(BaseAddress)),
                            CtlI32(0),
                            CtlI32(dDirections),
                            CtlI32(ioDirections),
                            CtlRef(CtlI32(highBits(PortAt(DOut)))),
                            CtlRef(CtlI32(highBits(PortAt(IOOut)))),
                            CtlI32(1),
                            CtlI32(resetCounter),
                            CtlRef(CtlF64(0)),
                            CtlF32(volts[0]),
                            CtlF32(volts[1])};
    Control->Invoke(kUpdate, MXCTL_METHOD, args, 11);
    // Taken from the same slots that carried the outputs, so they are valid only after the call.
    const std::int32_t dRead = args[4].v.i;
    const std::int32_t ioRead = args[5].v.i;
    PortAt(Counter).Pin(0).SetValue(args[8].v.d);

    // The cast holds because Create adds the analogue input port first, at index AIn. The LED
    // state is passed along so that sampling sends the same state in each of its calls.
    static_cast<TLabJack_U12_AInPort&>(PortAt(AIn)).Sample(led);

    // The digital pins are written after sampling, so if a sampling call fails they keep their
    // former values, while the counter pin already shows the new count.
    const std::int64_t stamp = GetClock().PerformanceCounter();
    showBits(PortAt(IOIn), ioRead, stamp);
    showBits(PortAt(DIn), dRead, stamp);
}

void TLabJack_U12::SaveConnection(IniFile& file, const QString& section)
{
    SaveDeviceNumber(*this, file, section);
}

void TLabJack_U12::LoadConnection(IniFile& file, const QString& section)
{
    LoadDeviceNumber(*this, file, section);
}

} // namespace mx
