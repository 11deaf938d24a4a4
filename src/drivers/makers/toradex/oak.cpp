/*
 * Reads sensor modules over USB HID and drives relay and digital I/O modules, with one device
 * class per product. Each class sets ProductId, from which THID_OAK::Create picks the ports.
 * SimStart opens the device and starts the ports, then flushes the queue and sends the start
 * feature. In a run the sensor ports fetch reports and turn their data, from byte 3 on, into pin
 * values. The relay port writes a report of its own, while TOak_DIO handles its three ports in one
 * step. Outputs stay due until the module has taken them.
 */
#include "drivers/makers/toradex/oak.h"

#include "core/property_page.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "io/io_services.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(THID_OAK_Port)
MX_CLASS_IMPL(TOAK_FeuchtePort)
MX_CLASS_IMPL(TOAK_PressurePort)
MX_CLASS_IMPL(TOAK_LuxPort)
MX_CLASS_IMPL(TOAK_DistancePort)
MX_CLASS_IMPL(TOAK_MotionPort)
MX_CLASS_IMPL(TOAK_420mAPort)
MX_CLASS_IMPL(TOAK_TiltPort)
MX_CLASS_IMPL(TOAK_AccPort)
MX_CLASS_IMPL(TOAK_MagRPort)
MX_CLASS_IMPL(TOAK_10VPort)
MX_CLASS_IMPL(TOAK_OptoInPort)
MX_CLASS_IMPL(TOAK_RelaisPort)
MX_CLASS_IMPL(TOAK_DIOPort)
MX_CLASS_IMPL(THID_OAK)
MX_CLASS_IMPL(TOak_Feuchte)
MX_CLASS_IMPL(TOak_Pressure)
MX_CLASS_IMPL(TOak_Lux)
MX_CLASS_IMPL(TOak_Distance)
MX_CLASS_IMPL(TOak_Motion)
MX_CLASS_IMPL(TOak_420mA)
MX_CLASS_IMPL(TOak_Tilt)
MX_CLASS_IMPL(TOak_MagR)
MX_CLASS_IMPL(TOak_Relais)
MX_CLASS_IMPL(TOak_10V)
MX_CLASS_IMPL(TOak_OptoIn)
MX_CLASS_IMPL(TOak_Acc)
MX_CLASS_IMPL(TOak_DIO)

namespace {

constexpr std::size_t kFeatureSize = 33;
constexpr int kParamStart = 1;
// Direction takes parameters 2 to 4 and open drain 5 to 7, so a port's offset must stay within 0
// to 2.
constexpr int kParamDirection = 2;  // + port A, B, C
constexpr int kParamOpenDrain = 5;  // + port A, B, C
constexpr int kFeatureSettleMs = 10;
constexpr int kFastWaitMs = 1;
constexpr int kOutputWaitMs = 10;
// 4106 is 0x100A. Its low twelve bits are 10, the number TOak_Tilt uses too; the extra bit tells
// the two classes apart inside THID_OAK::Create.
constexpr std::uint16_t kAccProduct = 4106;

// Reads the word as two's complement: 0xFC18 is -1000.
std::int16_t signedWord(const std::string& r, std::size_t b)
{
    return static_cast<std::int16_t>(OakWord(r, b));
}

// One max serves all pins of the call, so ports whose pins differ in it add them one by one.
void addInputs(TIOPort& port, std::initializer_list<std::pair<const char*, const char*>> pins, Extended max)
{
    for (auto [name, label] : pins)
        port.AddPin(name, label, 0, max, false);
    port.SetIsInput(true);
}

} // namespace

// Setting port A's direction to 0xF0 puts 1 in byte 3, parameter 2 in byte 4 and 0xF0 in byte 6;
// the rest stays zero. Only the low eight bits of each argument are carried.
std::string OakFeature(int parameter, int value)
{
    std::string r(kFeatureSize, '\0');
    r[3] = 1;
    r[4] = char(parameter);
    r[6] = char(value);
    return r;
}

std::uint16_t OakWord(const std::string& r, std::size_t b)
{
    // A word that does not fit whole in the report reads as 0, which avoids an access past its
    // end. The low byte comes first: 0x10 then 0x27 gives 0x2710, or 10000.
    if (b + 1 >= r.size())
        return 0;
    return std::uint16_t(std::uint8_t(r[b]) | std::uint8_t(r[b + 1]) << 8);
}

int EditOakPin(TPin& pin, const std::function<int(TPropPage&)>& interact)
{
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    page.ShowPinBtn = false;
    // The direction is edited in a local and reaches the pin only on OK. With a fixed layout its
    // row is missing and the pin keeps its direction.
    int direction = pin.IsOutput ? 1 : 0;
    if (!PinEditor().LayoutFixed)
        page.AddComboRow(TranslateU("Richtung"), direction, {TranslateU("Eingang"), TranslateU("Ausgang")},
                         150);
    page.AddComboRow("Output mode", pin.DriverData[kOakOutputModeSlot], {"CMOS", "OPEN DRAIN"}, 150);
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result == kPropOk)
        pin.IsOutput = direction != 0;
    return result;
}

// ---- ports ------------------------------------------------------------------------------------------------

void THID_OAK_Port::Create()
{
    inherited::Create();
    Name = TranslateU("Kanäle");
    SetIsInput(true);
    // Subclasses call this first and add their pins afterwards, since pins already present are
    // freed here.
    FreePins();
    LastTick = 0;
}

std::string THID_OAK_Port::readReport()
{
    if (Handle() < 0)
        return {};
    return GetHidBackend().ReadQueued(Handle(), kOakReportSize);
}

// Waits for the interval, takes one report and leaves its meaning to the subclass's decode.
// Without a report the pins keep their last values.
void THID_OAK_Port::MachEsJetzt()
{
    if (IntervalMs > 0) {
        const std::uint32_t now = GetClock().TickCount();
        // After the 32-bit tick count wraps, now is smaller than LastTick, and the interval starts
        // over from now.
        if (now < LastTick)
            LastTick = now;
        if (now - LastTick < IntervalMs)
            return;
        // Set before the read, so a step that finds no report also waits a full interval before
        // the next try.
        LastTick = now;
    }
    const std::string report = readReport();
    if (!report.empty())
        decode(report);
    if (IntervalMs == 0)
        WaitMs(kFastWaitMs);
}

void TOAK_FeuchtePort::Create()
{
    inherited::Create();
    IntervalMs = 1000;
    AddPin("Humidity", "RH", 0, 1.0L, false);
    AddPin("Temperature [K]", "T", 0, 5.0L, false);
    SetIsInput(true);
}

// Word 5000 gives a humidity of 0.5, and word 29815 gives 298.15 K.
void TOAK_FeuchtePort::decode(const std::string& r)
{
    Pin(0).SetValue(Extended(OakWord(r, 3)) / 10000);
    Pin(1).SetValue(Extended(OakWord(r, 5)) / 100);
}

void TOAK_PressurePort::Create()
{
    inherited::Create();
    IntervalMs = 1000;
    addInputs(*this, {{"Pressure [Pa]", "P"}, {"Temperature [K]", "T"}}, 5.0L);
}

// Word 10132 gives 101320 Pa, and word 2981 gives 298.1 K.
void TOAK_PressurePort::decode(const std::string& r)
{
    Pin(0).SetValue(Extended(OakWord(r, 3)) * 10);
    Pin(1).SetValue(Extended(OakWord(r, 5)) / 10);
}

void TOAK_LuxPort::Create()
{
    inherited::Create();
    IntervalMs = 1000;
    addInputs(*this, {{"Lux", "Lux"}}, 1.0L);
}

void TOAK_LuxPort::decode(const std::string& r)
{
    Pin(0).SetValue(OakWord(r, 3));
}

void TOAK_DistancePort::Create()
{
    inherited::Create();
    IntervalMs = 500;
    addInputs(*this, {{"Distance [m]", "D"}}, 1.0L);
}

// Word 12345 gives 1.2345 m.
void TOAK_DistancePort::decode(const std::string& r)
{
    Pin(0).SetValue(Extended(OakWord(r, 3)) / 10000);
}

void TOAK_MotionPort::Create()
{
    inherited::Create();
    IntervalMs = 500;
    addInputs(*this, {{"Motion", "M"}}, 1.0L);
}

void TOAK_MotionPort::decode(const std::string& r)
{
    Pin(0).SetValue(OakWord(r, 3));
}

void TOAK_420mAPort::Create()
{
    inherited::Create();
    IntervalMs = 500;
    addInputs(*this, {{"Current [mA]", "mA"}}, 1.0L);
}

void TOAK_420mAPort::decode(const std::string& r)
{
    Pin(0).SetValue(Extended(OakWord(r, 3)) / 1000);
}

void TOAK_TiltPort::Create()
{
    inherited::Create();
    IntervalMs = 100;
    addInputs(*this, {{"Accelleration [m/s\xB2]", "ACC"}, {"Zenith [rad]", "ZEN"}, {"Azimuth [rad]", "AZI"}},
              1.0L);
}

// Word 9810 gives an acceleration of 9.81, and word 15708 an angle of 1.5708 rad. All three words
// are unsigned, unlike those of TOAK_AccPort.
void TOAK_TiltPort::decode(const std::string& r)
{
    Pin(0).SetValue(Extended(OakWord(r, 3)) / 1000);
    Pin(1).SetValue(Extended(OakWord(r, 5)) / 10000);
    Pin(2).SetValue(Extended(OakWord(r, 7)) / 10000);
}

void TOAK_AccPort::Create()
{
    inherited::Create();
    IntervalMs = 100;
    addInputs(*this,
              {{"Acceleration X [m/s\xB2]", "AX"}, {"Acceleration Y [m/s\xB2]", "AY"},
               {"Acceleration Z [m/s\xB2]", "AZ"}},
              1.0L);
}

void TOAK_AccPort::decode(const std::string& r)
{
    // The axes sit at bytes 3, 5 and 7 and are signed, so 0xFC18 gives -1.
    for (int i = 0; i < 3; ++i)
        Pin(i).SetValue(Extended(signedWord(r, std::size_t(3 + 2 * i))) / 1000);
}

void TOAK_MagRPort::Create()
{
    inherited::Create();
    IntervalMs = 500;
    AddPin("Angle [rad]", "RAD", 0, 1.0L, false);
    AddPin("Magnitude", "MAG", 0, 1.0L, false);
    AddPin("Status", "STA", 0, 5.0L, false);
    SetIsInput(true);
}

void TOAK_MagRPort::decode(const std::string& r)
{
    // The angle alone is scaled, 31416 giving 3.1416 rad; magnitude and status pass through as raw
    // words.
    Pin(0).SetValue(Extended(OakWord(r, 3)) / 10000);
    Pin(1).SetValue(OakWord(r, 5));
    Pin(2).SetValue(OakWord(r, 7));
}

void TOAK_10VPort::Create()
{
    inherited::Create();
    for (int n = 0; n < 8; ++n)
        AddPin("Voltage " + std::to_string(n), "CH" + std::to_string(n), 0, 1.0L, false);
    SetIsInput(true);
}

void TOAK_10VPort::decode(const std::string& r)
{
    // Channel 7 ends at byte 18, so a shorter report sets the channels past its end to 0. The
    // signed word covers both polarities: -10000 gives -10 V.
    for (int n = 0; n < 8; ++n)
        Pin(n).SetValue(Extended(signedWord(r, std::size_t(3 + 2 * n))) / 1000);
}

void TOAK_OptoInPort::Create()
{
    inherited::Create();
    for (int n = 0; n < 8; ++n)
        AddPin("Opto IN " + std::to_string(n), "CH" + std::to_string(n), 0, 5.0L, false);
    SetIsInput(true);
}

void TOAK_OptoInPort::MachEsJetzt()
{
    // All inputs drop to 0 first, so a step without a usable report reads low, whereas the ports
    // with a decode keep their last values.
    for (auto& pin : Pins)
        pin->SetValue(0);
    const std::string r = readReport();
    // Byte 3 holds one bit per input: 0x05 sets inputs 0 and 2.
    if (r.size() > 3)
        for (int n = 0; n < 8; ++n)
            Pin(n).SetLogic(std::uint8_t(r[3]) >> n & 1);
    WaitMs(kFastWaitMs);
}

void TOAK_RelaisPort::Create()
{
    inherited::Create();
    for (int n = 0; n < 4; ++n)
        AddPin(Translate("Relais") + " " + std::to_string(n), "RL" + std::to_string(n), 0, 5.0L, false);
    SetIsInput(false);
}

void TOAK_RelaisPort::MachEsJetzt()
{
    // The report carries every relay; it goes out while a relay differs from what the module took (unknown at
    // run start), and counts only once the module took it.
    std::string report(5, '\0');
    bool due = false;
    for (int n = 0; n < 4; ++n) {
        const std::uint8_t state = Pin(n).IsHigh() ? 1 : 0;
        due = due || Pin(n).NeedsSendState(state);
        // Byte 0 stays 0 and relay n takes byte n + 1: with relays 0 and 2 on, the report is 0 1 0
        // 1 0.
        report[std::size_t(n + 1)] = char(state);
    }
    // A module that is not there, or refused the report, switched nothing: the report stays due and the step
    // does not pause for it.
    if (!due || Handle() < 0 || !GetHidBackend().Write(Handle(), report))
        return;
    for (int n = 0; n < 4; ++n)
        Pin(n).MarkSentState(std::uint8_t(report[std::size_t(n + 1)]));
    WaitMs(kOutputWaitMs);
}

void TOAK_DIOPort::Create()
{
    inherited::Create();
    SetLetter('A');
}

// Gives the port its name and default directions: A has four inputs and four outputs, B only
// inputs, C only outputs. The old pins are freed, so references to them and their settings end
// here.
void TOAK_DIOPort::SetLetter(char letter)
{
    Letter = letter;
    Name = std::string("Port ") + letter;
    FreePins();
    for (int n = 0; n < 8; ++n) {
        const std::string name = letter + std::to_string(n);
        TPin& pin = AddPin(name, name, 0, 5.0L, true);
        pin.IsOutput = letter == 'C' || (letter == 'A' && n >= 4);
    }
    IsInput = letter == 'B';
}

void TOAK_DIOPort::SimStart()
{
    inherited::SimStart();
    // Bit n stands for pin n. Port A with its defaults gives direction 0xF0; port C has offset 2,
    // which makes its parameters 4 and 7.
    int direction = 0, openDrain = 0;
    for (int n = 0; n < int(Pins.size()) && n < 8; ++n) {
        if (Pin(n).IsOutput)
            direction |= 1 << n;
        if (Pin(n).DriverData[kOakOutputModeSlot] == 1)
            openDrain |= 1 << n;
    }
    const int offset = Letter - 'A';
    if (Handle() >= 0)
        GetHidBackend().SetFeature(Handle(), OakFeature(kParamDirection + offset, direction));
    SleepMs(kFeatureSettleMs);
    if (Handle() >= 0)
        GetHidBackend().SetFeature(Handle(), OakFeature(kParamOpenDrain + offset, openDrain));
    SleepMs(kFeatureSettleMs);
}

// ---- devices ----------------------------------------------------------------------------------------------

AnsiString THID_OAK::OakName(std::uint16_t productId)
{
    // Needs the full product number; once masked, the acceleration sensor would get the name of
    // product 10.
    switch (productId) {
    case 1: return "Toradex Oak\rHumidity Sensor";
    case 2: return "Toradex Oak\rPressure Sensor";
    case 3: return "Toradex Oak\rLux Sensor";
    case 5: return "Toradex Oak\rDistance Sensor";
    case 6: return "Toradex Oak\rMotion Detector";
    case 9: return "Toradex Oak\r4-20mA Sensor";
    case 10: return "Toradex Oak\rInclination Sensor";
    case 11: return "Toradex Oak\rRotation Encoder";
    case 13: return "Toradex Oak\r4 " + Translate("Relais");
    case 14: return "Toradex Oak\r+/-10V ADC";
    case 15: return "Toradex Oak\r8 Opto Inputs";
    case 16: return "Toradex Oak\rDigital IO";
    case kAccProduct: return "Toradex Oak\rAcceleration Sensor";
    default: return "Toradex Oak";
    }
}

void THID_OAK::Create()
{
    inherited::Create();
    Name = OakName(ProductId);
    Wanted.VendorId = kOakVendor;
    Wanted.ProductId = ProductId;
    ListDevices(DeviceList, kOakVendor, ProductId);
    FreePorts();
    switch (ProductId) {
    case 1: AddPort<TOAK_FeuchtePort>(); break;
    case 2: AddPort<TOAK_PressurePort>(); break;
    case 3: AddPort<TOAK_LuxPort>(); break;
    case 5: AddPort<TOAK_DistancePort>(); break;
    case 6: AddPort<TOAK_MotionPort>(); break;
    case 9: AddPort<TOAK_420mAPort>(); break;
    case 10: AddPort<TOAK_TiltPort>(); break;
    case 11: AddPort<TOAK_MagRPort>(); break;
    case 13: AddPort<TOAK_RelaisPort>(); break;
    case 14: AddPort<TOAK_10VPort>(); break;
    case 15: AddPort<TOAK_OptoInPort>(); break;
    case 16:
        // This order puts A, B and C at indices 0 to 2 of Ports, from which TOak_DIO::MachEsJetzt
        // derives their report bytes.
        for (char letter : {'A', 'B', 'C'})
            AddPort<TOAK_DIOPort>()->SetLetter(letter);
        break;
    case kAccProduct: AddPort<TOAK_AccPort>(); break;
    default: break;
    }
    // Masking turns 4106 into 10, the number used for the device from here on. It must follow the
    // choice of name and ports, which need the full number; the other products lie below 4096 and
    // do not change.
    ProductId &= 0x0FFF;
    Wanted.ProductId = ProductId;
    BuildFlatPinList();
    UpdatePorts();
}

bool THID_OAK::SendFeature(int parameter, int value)
{
    return Handle() >= 0 && GetHidBackend().SetFeature(Handle(), OakFeature(parameter, value));
}

void THID_OAK::SimStart()
{
    inherited::SimStart(); // opens the stored device and starts the ports
    // Flushing comes before the start feature, so old reports are dropped but none that the start
    // brings. The ports have sent their direction and open drain settings by then.
    if (Handle() >= 0)
        GetHidBackend().FlushQueue(Handle());
    SendFeature(kParamStart, 1);
}

void THID_OAK::SimStop()
{
    // Must come before the base stop, while the handle can still be used.
    SendFeature(kParamStart, 0);
    inherited::SimStop();
}

void THID_OAK::writeToStream(TWriter& w)
{
    // BaseAddress takes the chosen device's index before the base writes it. The direct call to
    // TIOInterface bypasses the inherited stream format, and readFromStream has to match both that
    // and the order.
    BaseAddress = Wanted.DeviceIndex;
    TIOInterface::writeToStream(w);
    WriteWantedIds(w);
}

void THID_OAK::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    // The stored ids are the chosen device's ("Kein" stores 0); the class keeps its own product.
    ReadWantedIds(r);
    BuildFlatPinList();
}

void THID_OAK::getKonfigData()
{
    TIOInterface::getKonfigData();
    ListDevices(DeviceList, kOakVendor, ProductId);
    // The names are rebuilt in the order of DeviceList, so one DeviceChoice index fits both.
    DeviceNames.clear();
    for (const auto& d : DeviceList)
        DeviceNames.push_back(QToAnsi(d.DisplayName));
    if (Dialog)
        Dialog->ShowPinBtn = true;
    SetPortliste(Ports);
    // The handler captures nothing, so it holds no pointer to this device when the editor keeps
    // it.
    PinEditor().OnConfigure = [](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin(); pin && pin->Configurable)
            EditOakPin(*pin);
    };
    DeviceChoice = FindDevice(Wanted);
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Gerät"), DeviceChoice, DeviceNames, 250);
}

void THID_OAK::ApplyConfig()
{
    ChooseDevice(DeviceChoice);
    BuildFlatPinList();
    TIOInterface::ApplyConfig();
}

// ProductId is assigned before inherited::Create, because that call picks the name and ports from
// it.
#define MX_OAK_CREATE(Cls, product)                                                                            \
    void Cls::Create()                                                                                         \
    {                                                                                                          \
        ProductId = product;                                                                                   \
        inherited::Create();                                                                                   \
    }

MX_OAK_CREATE(TOak_Feuchte, 1)
MX_OAK_CREATE(TOak_Pressure, 2)
MX_OAK_CREATE(TOak_Lux, 3)
MX_OAK_CREATE(TOak_Distance, 5)
MX_OAK_CREATE(TOak_Motion, 6)
MX_OAK_CREATE(TOak_420mA, 9)
MX_OAK_CREATE(TOak_Tilt, 10)
MX_OAK_CREATE(TOak_MagR, 11)
MX_OAK_CREATE(TOak_Relais, 13)
MX_OAK_CREATE(TOak_10V, 14)
MX_OAK_CREATE(TOak_OptoIn, 15)
MX_OAK_CREATE(TOak_Acc, kAccProduct)
MX_OAK_CREATE(TOak_DIO, 16)
#undef MX_OAK_CREATE

void TOak_DIO::MachEsJetzt()
{
    if (Busy)
        return;
    // One report serves all three ports, so it is read once here. Port p has its input bits in
    // byte 3 + p, hence the size check for more than 5 bytes; without a report the inputs keep
    // their values.
    const std::string r = Handle() >= 0 ? GetHidBackend().ReadQueued(Handle(), kOakReportSize) : std::string();
    std::string out(7, '\0');
    bool due = false;
    for (std::size_t p = 0; p < Ports.size() && p < 3; ++p) {
        TIOPort& port = *Ports[p];
        std::uint8_t bits = 0;
        for (int n = 0; n < port.GetPinCount() && n < 8; ++n) {
            TPin& pin = port.Pin(n);
            if (!pin.IsOutput) {
                if (r.size() > 5)
                    pin.SetLogic(std::uint8_t(r[3 + p]) >> n & 1);
                continue;
            }
            const std::uint8_t state = pin.IsHigh() ? 1 : 0;
            due = due || pin.NeedsSendState(state);
            // Only output pins enter the mask: A4 and A7 high give 0x90, and pins used as inputs
            // leave their bit 0.
            if (state)
                bits |= std::uint8_t(1 << n);
        }
        // Ports A, B and C go to bytes 1, 3 and 5; the other bytes stay 0.
        out[1 + 2 * p] = char(bits);
    }
    // The outputs go out while one differs from what the module took (unknown at run start), whether or not
    // a report came in this step, and count only once the module took the report.
    if (due && Handle() >= 0 && GetHidBackend().Write(Handle(), out))
        for (std::size_t p = 0; p < Ports.size() && p < 3; ++p)
            for (int n = 0; n < Ports[p]->GetPinCount() && n < 8; ++n)
                if (TPin& pin = Ports[p]->Pin(n); pin.IsOutput)
                    pin.MarkSentState(std::uint8_t(std::uint8_t(out[1 + 2 * p]) >> n & 1));
    WaitMs(kOutputWaitMs);
}

} // namespace mx
