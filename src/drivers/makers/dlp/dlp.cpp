/*
 * Drives two serial boxes, one with eight configurable channels and one with four relays, by
 * commands of a single character. Each port serves one channel per MachEsJetzt call and then moves
 * to the next in a circle. An input of the eight-channel box needs at least two calls, one to send
 * the request and a later one to collect the answer, while outputs are sent only when their state
 * changed. Mode, sensor, unit and the disabled mark live in the driver settings of each pin, where
 * both the channel dialog and the port read them.
 */
#include "drivers/makers/dlp/dlp.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "io/serial/serial_box.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TDLP_IO8Port)
MX_CLASS_IMPL(TDLP_IOR4Port)
MX_CLASS_IMPL(TDLP_IO8)
MX_CLASS_IMPL(TDLP_IOR4)

namespace {

// In these five tables the index is the zero-based channel: channel 2 is switched high by '3' and
// low by 'E', and read digitally by 'D'.
constexpr char kHigh8[] = "12345678";
constexpr char kLow8[] = "QWERTYUI";
constexpr char kDigital8[] = "ASDFGHJK";
constexpr char kAnalog8[] = "ZXCVBNM,";
constexpr char kTemperature8[] = "90-=OP[]";
constexpr std::uint8_t kRunStart = '\\';

// Setting byte 3 and setting integers 2, 3 and 4 of a pin.
constexpr std::size_t kModeFlag = 2;
constexpr std::size_t kSensorData = 1;
constexpr std::size_t kUnitData = 2;
constexpr std::size_t kDisabledData = 3;

void SendLetter(TCate* port, char c)
{
    SendByte(port, std::uint8_t(c));
}

// Sends the HIGH or LOW letter of channel n when the pin's state differs from what the box got (unknown at
// run start); a letter that did not reach the port is sent again at the channel's next turn.
void SendOutputChange(TCate* port, TPin& pin, int n)
{
    const std::uint8_t high = pin.IsHigh() ? 1 : 0;
    // The byte goes out only if the state is new, and the state is recorded only if the byte went
    // out; swapping these steps would lose a change on a failed send.
    if (pin.NeedsSendState(high) && SendByte(port, std::uint8_t(high ? DlpHighCommand(n) : DlpLowCommand(n))))
        pin.MarkSentState(high);
}

void ConfigureDlpLine(TSerialInterface& device, TBaudRate baud)
{
    ConfigureFixedLine(device, FixedLine{baud, TParity::None, TDataBits::_8, TStopBits::_1});
    device.SharedComPort()->SetDozavIZI(false);
}

} // namespace

char DlpHighCommand(int n)
{
    // The mask keeps the index within the eight letters; 8 would wrap to the first.
    return kHigh8[n & 7];
}

char DlpLowCommand(int n)
{
    return kLow8[n & 7];
}

char DlpReadCommand(DlpMode mode, int n)
{
    switch (mode) {
    case DlpMode::Digital:
        return kDigital8[n & 7];
    case DlpMode::Temperature:
        return kTemperature8[n & 7];
    default:
        return kAnalog8[n & 7];
    }
}

Extended DlpAnalogValue(std::uint8_t high, std::uint8_t low)
{
    // Converting to Extended first avoids integer division. The full reading 1023 gives 5, and the
    // bytes 2 and 0 give 512 * 5 / 1023, about 2.5.
    return Extended(high * 256 + low) * 5 / 1023;
}

Extended DlpTemperature(std::uint8_t low, std::uint8_t high, int sensor, int unit)
{
    // The cast to a signed 16-bit number keeps temperatures below zero: low 0xF8 and high 0xFF
    // give -8, which is -0.5 °C for a DS18B20 and -4 °C for the other sensors.
    const auto raw = std::int16_t(std::uint16_t(low | (high << 8)));
    // The DS18B20 counts sixteenths of a degree, the others halves. Low 0x91 and high 0x01 give
    // 401, hence 25.0625 °C, or 77.1125 in Fahrenheit.
    Extended t = sensor == int(DlpSensor::DS18B20) ? Extended(raw) / 16 : Extended(raw) / 2;
    if (unit == int(DlpUnit::Fahrenheit))
        t = t * 1.8L + 32;
    else if (unit == int(DlpUnit::Kelvin))
        t += 273.15L;
    return t;
}

DlpMode DlpChannelMode(const TPin& pin)
{
    // A stored byte above 2 is read as 2, so the enum value stays within the three modes; the byte
    // itself is not changed.
    return DlpMode(std::min<std::uint8_t>(pin.DriverFlags[kModeFlag], 2));
}

void SetDlpChannelMode(TPin& pin, DlpMode mode)
{
    pin.DriverFlags[kModeFlag] = std::uint8_t(mode);
}

int& DlpSensorSetting(TPin& pin)
{
    return pin.DriverData[kSensorData];
}

int& DlpUnitSetting(TPin& pin)
{
    return pin.DriverData[kUnitData];
}

int& DlpDisabledSetting(TPin& pin)
{
    return pin.DriverData[kDisabledData];
}

int EditDlpChannel(TPin& pin, const std::function<int(TPropPage&)>& interact)
{
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    // Mode, direction and the disabled mark are edited in local copies and written back below only
    // on result 1. Sensor and unit are references to the pin's own settings and need no such step.
    int mode = int(DlpChannelMode(pin));
    int direction = pin.IsOutput ? 1 : 0;
    int& sensor = DlpSensorSetting(pin);
    int& unit = DlpUnitSetting(pin);
    bool disabled = DlpDisabledSetting(pin) == 1;
    TComboProp* modeRow = page.AddComboRow(
        Translate("Modus"), mode, {Translate("Analog"), Translate("Digital"), Translate("Temperatur")}, 150);
    TComboProp* directionRow =
        page.AddComboRow(Translate("Richtung"), direction, {Translate("Eingang"), Translate("Ausgang")}, 150);
    TComboProp* sensorRow = page.AddComboRow(Translate("Sensor"), sensor, {"DS1820", "DS18S20", "DS18B20"}, 150);
    TComboProp* unitRow = page.AddComboRow(Translate("Einheit"), unit, {Utf8ToAnsi("°C"), Utf8ToAnsi("°F"), Utf8ToAnsi("°K")}, 150);
    TCheckProp* disabledRow = page.AddCheckRow(Translate("Kanal deaktivieren"), disabled);
    // Works from what the rows show at the moment, so it gives the right state after each change
    // of mode or of the disabled mark.
    const auto enable = [=] {
        const bool on = !disabledRow->Checked;
        const int m = modeRow->ItemIndex;
        modeRow->Enabled = on;
        sensorRow->Enabled = unitRow->Enabled = on && m == int(DlpMode::Temperature);
        directionRow->Enabled = on && m == int(DlpMode::Digital) && !PinEditor().LayoutFixed;
        // Only digital channels can be outputs, so another mode sets the direction row back to
        // input.
        if (on && m != int(DlpMode::Digital))
            directionRow->ItemIndex = 0;
    };
    modeRow->OnChange = disabledRow->OnChange = [enable](TProp&) { enable(); };
    // Run once by hand, because the handlers fire only on a change and the rows must fit the
    // stored settings from the start.
    enable();
    // A caller can pass its own function to operate the page in place of the modal dialog.
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result == 1) {
        // A mode read from a file beyond the list (shown as its last line) stays unless a line is chosen.
        if (mode != int(DlpChannelMode(pin)))
            SetDlpChannelMode(pin, DlpMode(mode));
        // Tests the mode again, so an analogue or temperature channel is stored as an input
        // whatever the direction says.
        pin.IsOutput = mode == int(DlpMode::Digital) && direction == 1;
        DlpDisabledSetting(pin) = disabled ? 1 : 0;
    }
    return result;
}

// ---- DLP-IO8 ------------------------------------------------------------------------------------------------

void TDLP_IO8Port::Create()
{
    inherited::Create();
    Name = TranslateU("Kanäle");
    // Drops pins that already exist, so the port ends up with exactly the eight added here.
    FreePins();
    for (int n = 1; n <= 8; ++n) {
        TPin& pin = AddPin(Translate("Kanal") + " " + std::to_string(n), "CH" + std::to_string(n), 0, 5, true);
        SetDlpChannelMode(pin, DlpMode::Analog);
    }
    SetIsInput(true);
}

void TDLP_IO8Port::SimStart()
{
    inherited::SimStart();
    // A request left open by the previous run is forgotten, and the cycle starts at the first
    // channel.
    Waiting = false;
    Channel = 0;
    if (!comm || !comm->IsOpen())
        return;
    // Old bytes in the queue would otherwise be taken for the answer to the first request.
    comm->PurgeIn();
    SendByte(comm.get(), kRunStart);
    // Temperatures are the median of the last three readings.
    for (auto& pin : Pins)
        pin->HistoryDepth = DlpChannelMode(*pin) == DlpMode::Temperature ? 3 : 0;
}

void TDLP_IO8Port::MachEsJetzt()
{
    if (!comm || comm->Port() == 0 || !comm->IsOpen())
        return;
    TPin& pin = Pin(Channel);
    // A disabled channel reads 0 and causes no traffic. While an answer is pending the test is
    // skipped, so that a channel disabled in between still collects its bytes and they do not
    // reach the next channel.
    if (DlpDisabledSetting(pin) == 1 && !Waiting) {
        pin.SetValue(0);
        next();
        return;
    }
    if (!pin.IsOutput) {
        // The channel does not advance while waiting, so the answer is assigned to the pin that
        // asked for it.
        if (Waiting) {
            receive(pin);
            return;
        }
        Waiting = true;
        SendLetter(comm.get(), DlpReadCommand(DlpChannelMode(pin), Channel));
        return;
    }
    // Outputs expect no answer, so the channel moves on in the same call.
    SendOutputChange(comm.get(), pin, Channel);
    next();
}

void TDLP_IO8Port::receive(TPin& pin)
{
    const DlpMode mode = DlpChannelMode(pin);
    const int needed = mode == DlpMode::Digital ? 1 : 2;
    // Returns without reading a partial answer; the bytes stay queued until a later call finds
    // enough of them.
    if (comm->InQueCount() < needed)
        return;
    std::uint8_t answer[256] = {};
    // Takes whatever is queued, up to the buffer size, so surplus bytes are dropped here and not
    // mistaken for the next channel's answer.
    comm->Read(answer, std::min(comm->InQueCount(), int(sizeof answer)));
    // The byte order differs by mode: an analogue answer starts with its high byte, a temperature
    // with its low byte.
    if (mode == DlpMode::Digital)
        pin.SetLogic(answer[0] != 0);
    else if (mode == DlpMode::Analog)
        pin.SetValue(DlpAnalogValue(answer[0], answer[1]));
    else
        pin.SetValue(DlpTemperature(answer[0], answer[1], DlpSensorSetting(pin), DlpUnitSetting(pin)));
    Waiting = false;
    next();
}

void TDLP_IO8::Create()
{
    inherited::Create();
    Name = "DLP-IO8";
    FreePorts();
    AddPort<TDLP_IO8Port>();
    BuildFlatPinList();
}

void TDLP_IO8::ConfigurePort()
{
    ConfigureDlpLine(*this, TBaudRate::br115200);
}

void TDLP_IO8::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(Ports);
    // Replaces the pin editor's configure action by the channel dialog; without a current pin
    // nothing opens.
    PinEditor().OnConfigure = [](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin())
            EditDlpChannel(*pin);
    };
}

void TDLP_IO8::ApplyConfig()
{
    inherited::ApplyConfig();
    // The dialog may have turned inputs into outputs or back, so the flat list is rebuilt before
    // the ports are updated.
    BuildFlatPinList();
    UpdatePorts();
}

void TDLP_IO8::writeToStream(TWriter& w)
{
    WriteComNumberRecord(*this, w);
}

void TDLP_IO8::readFromStream(TReader& r)
{
    ReadComNumberRecord(*this, r);
}

// ---- DLP-IOR4 -----------------------------------------------------------------------------------------------

void TDLP_IOR4Port::Create()
{
    inherited::Create();
    Name = TranslateU("Kanäle");
    FreePins();
    for (int n = 1; n <= 4; ++n)
        AddPin(Translate("Relais") + " " + std::to_string(n), "RL" + std::to_string(n), 0, kHigh, false);
    SetIsInput(false);
}

void TDLP_IOR4Port::SimStart()
{
    inherited::SimStart();
    // Restarts the cycle at the first relay.
    Relay = 0;
    if (comm && comm->IsOpen())
        comm->PurgeIn();
}

void TDLP_IOR4Port::MachEsJetzt()
{
    if (!comm || comm->Port() == 0 || !comm->IsOpen())
        return;
    // One relay per call, so a change can wait up to four calls. Relays 0 to 3 use the first four
    // letters of the tables shared with the eight-channel box.
    SendOutputChange(comm.get(), Pin(Relay), Relay);
    Relay = std::uint8_t((Relay + 1) % 4);
}

void TDLP_IOR4::Create()
{
    inherited::Create();
    Name = "DLP-IOR4";
    FreePorts();
    AddPort<TDLP_IOR4Port>();
    BuildFlatPinList();
}

void TDLP_IOR4::ConfigurePort()
{
    // Same line format as the eight-channel box, but at 9600 baud instead of 115200.
    ConfigureDlpLine(*this, TBaudRate::br9600);
}

void TDLP_IOR4::writeToStream(TWriter& w)
{
    WriteComNumberRecord(*this, w);
}

void TDLP_IOR4::readFromStream(TReader& r)
{
    ReadComNumberRecord(*this, r);
}

void RegisterDlpDevices()
{
    RegisterClass<TDLP_IO8>();
    RegisterClass<TDLP_IOR4>();
}

} // namespace mx
