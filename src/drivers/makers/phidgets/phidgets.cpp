/*
 * Connects Phidgets boards through a control object addressed by dispatch numbers, with one
 * subclass per board type. A subclass's Create makes its control and sets DeviceType before the
 * shared Create builds the ports, because names and pin layouts depend on that type. SetDevicePins
 * opens the board briefly to ask for its channel counts and lays the pins out again. SimStart
 * opens it for the whole run, and MachEsJetzt calls the subclass's exchange once per step. Failing
 * control calls are caught in ApplyConfig while laying out pins and by ControlExchange during a
 * step.
 */
#include "drivers/makers/phidgets/phidgets.h"

#include <string>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/phidgets/phidgets_dispatch.h"
#include "io/control_device.h"
#include "io/device_helpers.h"
#include "io/io_services.h"
#include "io/pin_layout.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TPhidgets_Port)
MX_CLASS_IMPL(TPhidgets_DOutPort)
MX_CLASS_IMPL(TPhidgets_DInPort)
MX_CLASS_IMPL(TPhidgets_Sensors)
MX_CLASS_IMPL(TPhidgets_Encoders)
MX_CLASS_IMPL(TPhidgets)
MX_CLASS_IMPL(TPhidgets_IFK)
MX_CLASS_IMPL(TPhidgets_ACCEL)
MX_CLASS_IMPL(TPhidgets_TEMP)
MX_CLASS_IMPL(TPhidgets_Servo)
MX_CLASS_IMPL(TPhidgets_AdvancedServo)
MX_CLASS_IMPL(TPhidgets_Encoder)
MX_CLASS_IMPL(TPhidgets_Spatial)
MX_CLASS_IMPL(TPhidgets_Motor)

using namespace phidgets;

namespace {

struct TypeNames {
    const char* name;
    const char* prefix;
    const char* caption;
};

// Type 0, the interface kit, is served by the default branch, and so is a number without a case of
// its own, such as 3. The strings are literals, so the returned pointers stay valid.
TypeNames namesOf(std::uint8_t type)
{
    switch (type) {
    case 1:
        return {"Accelerometer", "ACC-", "ACC"};
    case 2:
        return {"Temp. Sensor", "TMP-", "TEMP"};
    case 4:
        return {"Servo", "SRV-", "SERVO"};
    case 5:
        return {"Encoder", "ENC-", "ENC"};
    case 6:
        return {"Spatial Sensor", "SPA-", "SPATIAL"};
    case 7:
        return {"Motor Control", "MCT-", "MOTOR"};
    case 8:
        return {"Advanced Servo", "ASV-", "ADVSERVO"};
    default:
        return {"Interface Kit", "IFK-", "IFK"};
    }
}

AnsiString num(int n)
{
    return std::to_string(n);
}

// Both servo types share one pin layout: a position output per motor and a position read back.
bool isServo(std::uint8_t type)
{
    return type == 4 || type == 8;
}

mxctl_value index(int i)
{
    return CtlI32(i);
}

} // namespace

// ---- ports ----

void TPhidgets_DOutPort::Rebuild(int count)
{
    // The layout starts from nothing and depends on DeviceType, which TPhidgets::rebuild sets
    // before calling this.
    Pins.clear();
    SetIsInput(false);
    if (isServo(DeviceType) || DeviceType == 7) {
        Name = LangText("Motoren", "Motors", "Moteurs");
    } else {
        Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    }
    for (int n = 0; n < count; ++n) {
        if (isServo(DeviceType)) {
            AddPin("Mot " + num(n), "M" + num(n), -23, 232, false);
        } else if (DeviceType == 7) {
            // Four pins per motor in this order; TPhidgets_Motor::exchange finds them as 4 * motor
            // + offset. Motor 1 thus has its velocity on pin 4 and its current on pin 7.
            const AnsiString mot = "Mot " + num(n);
            AddPin(mot + " Velocity [%]", "V" + num(n), -100, 100, false);
            AddPin(mot + " Acceleration [%/s\xB2]", "A" + num(n), 24.51L, 6250, false);
            AddPin(mot + " Brake [%/s\xB2]", "B" + num(n), 0, 100, false);
            // The current is measured by the board, so this one pin of the output port is an
            // input.
            AddPin(mot + " Current [A]", "C" + num(n), 0, 100, false).IsOutput = false;
        } else {
            AddPin("DOut" + num(n), "DO" + num(n), 0, kHigh, false);
        }
    }
}

void TPhidgets_DInPort::Rebuild(int count)
{
    Pins.clear();
    SetIsInput(true);
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    for (int n = 0; n < count; ++n)
        AddPin("Digital IN" + num(n), "DI" + num(n), 0, kHigh, false);
}

void TPhidgets_Sensors::Rebuild(int count)
{
    Pins.clear();
    SetIsInput(true);
    // Pin 0 is the ambient temperature and the numbered inputs follow it, so a count of 3 gives
    // TA, T1 and T2.
    if (DeviceType == 2) {
        Name = "Temp. Sensor";
        for (int k = 0; k < count; ++k)
            if (k == 0)
                AddPin("Ambient Temp.", "TA", 0, 0, false);
            else
                AddPin("Temp. " + num(k), "T" + num(k), 0, 0, false);
    } else if (isServo(DeviceType)) {
        Name = "Position";
        for (int n = 0; n < count; ++n)
            AddPin("Position " + num(n), "P" + num(n), -23, 232, false);
    } else if (DeviceType == 6) {
        Name = "Spatial Sensor";
        // The count is not used for this type. TPhidgets_Spatial::exchange relies on the order:
        // acceleration on pins 0 to 2, gyroscope on 3 to 5, magnetic field on 6 to 8.
        static const char* const names[9][2] = {
            {"Acceleration X", "AX"},   {"Acceleration Y", "AY"},   {"Acceleration Z", "AZ"},
            {"Gyroscope X", "GX"},      {"Gyroscope Y", "GY"},      {"Gyroscope Z", "GZ"},
            {"Magnetic field X", "MX"}, {"Magnetic field Y", "MY"}, {"Magnetic field Z", "MZ"}};
        for (const auto& n : names)
            AddPin(n[0], n[1], 0, 0, false);
    } else {
        Name = LangText("Sensoreingänge", "Sensor inputs", "Entrées sondes");
        const AnsiString word = LangText("Sensor ", "Sensor ", "Sondes ");
        for (int n = 0; n < count; ++n)
            AddPin(word + num(n), "S" + num(n), 0, kHigh, false);
    }
}

void TPhidgets_Encoders::Rebuild(int count)
{
    Pins.clear();
    SetIsInput(true);
    Name = "Encoders";
    for (int n = 0; n < count; ++n)
        AddPin("Position " + num(n), "P" + num(n), 0, 0, false);
}

// ---- common base ----

void TPhidgets::createControl(std::uint8_t type, const char* classId)
{
    // Must run before TPhidgets::Create, which picks the name, ports and pin counts by this type.
    DeviceType = type;
    Control = CreateControl(kControlName, classId);
}

void TPhidgets::Create()
{
    inherited::Create();
    Name = namesOf(DeviceType).name;
    // Eight outputs for the interface kit, four for servos, one motor for the motor control. The
    // remaining types get no output port, and DOut stays unset for them.
    const int outputs = DeviceType == 0 ? 8 : isServo(DeviceType) ? 4 : DeviceType == 7 ? 1 : 0;
    if (outputs > 0) {
        DOut = AddPort<TPhidgets_DOutPort>();
        rebuild(DOut, outputs);
    }
    if (DeviceType == 0 || DeviceType == 7) {
        DIn = AddPort<TPhidgets_DInPort>();
        rebuild(DIn, DeviceType == 0 ? 8 : 1);
    }
    // The sensor port is the one port that each type has.
    Sensors = AddPort<TPhidgets_Sensors>();
    rebuild(Sensors, 8);
    if (DeviceType == 7) {
        Encoders = AddPort<TPhidgets_Encoders>();
        rebuild(Encoders, 1);
    }
    // Overrides that find no board return and leave the counts above; the motor's lays out one of
    // each instead.
    SetDevicePins();
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

void TPhidgets::rebuild(TPhidgets_Port* port, int count)
{
    if (!port)
        return;
    // The port needs the type before Rebuild, which chooses names and layout by it. A port the
    // device does not have was skipped above, so callers need not check.
    port->DeviceType = DeviceType;
    RebuildPins(*port, [&] { port->Rebuild(count); });
}

std::int32_t TPhidgets::intProperty(std::int32_t dispid)
{
    return std::int32_t(CtlNumber(Control->Get(dispid)));
}

// Opens the board with the serial number in BaseAddress and waits until it is attached; counts and
// values are asked for only after that. With close set, the call merely checks that the board
// answers.
void TPhidgets::openBoard(bool close)
{
    Control->Call(kOpen, {CtlI32(BaseAddress)});
    Control->Call(kWaitForAttachment, {CtlI32(kAttachTimeoutMs)});
    if (close)
        Control->Call(kClose);
}

AnsiString TPhidgets::Praefix() const
{
    return namesOf(DeviceType).prefix;
}

AnsiString TPhidgets::BiboName() const
{
    return AnsiString("Phidgets\r") + namesOf(DeviceType).name;
}

AnsiString TPhidgets::Beschriftung() const
{
    return namesOf(DeviceType).caption;
}

void TPhidgets::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    // Edited as text and converted in ApplyConfig, so a bad entry can be refused there without
    // losing the old number.
    SerialText = std::to_string(BaseAddress);
    if (Dialog)
        Dialog->AddEditRow(Translate("Seriennummer"), SerialText, 0, 100);
}

void TPhidgets::ApplyConfig()
{
    // A serial number that is no whole number keeps the old one (and says so) before anything is applied.
    std::int32_t serial = BaseAddress;
    if (ApplyIntText(SerialText, serial))
        BaseAddress = serial;
    inherited::ApplyConfig();
    // The board's counts lay the pins out; while the run holds them they stay.
    if (!LayoutFixed()) {
        try {
            // The overrides ask the board for its counts before they rebuild any port, so an error
            // thrown here leaves the existing pins complete. New overrides have to keep that
            // order.
            SetDevicePins();
        } catch (const ControlError& e) {
            // The board did not answer: the pins stay as they were.
            ShowMessage(QString::fromUtf8(e.what()), QStringLiteral("Phidgets"), MB_OK | MB_ICONERROR);
        }
    }
    BuildFlatPinList();
    UpdatePorts();
}

int TPhidgets::ShowConfigDialog()
{
    // The manager control stands for the whole library: without it no board can be used.
    if (!CreateControl(kControlName, kManagerClass))
        ShowMessage(QStringLiteral("Please install \"Phidgets21 library 2.1.8\" or higher (%1)!")
                        .arg(QStringLiteral("lib%1.so").arg(QString::fromLatin1(kControlName))),
                    QStringLiteral("Phidgets"), MB_OK | MB_ICONWARNING);
    // The message is only a warning: the dialog opens without the library as well.
    return inherited::ShowConfigDialog();
}

void TPhidgets::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    // Of the two entries only this one is read back by LoadConnection.
    file.WriteString(section, QStringLiteral("SerialNo"), QString::number(BaseAddress));
}

void TPhidgets::LoadConnection(IniFile& file, const QString& section)
{
    // A section without a serial number leaves the current one in place, and so does a text that
    // is no whole number.
    if (!file.ValueExists(section, QStringLiteral("SerialNo")))
        return;
    std::int32_t serial = 0;
    if (ParseIntText(QToAnsi(file.ReadString(section, QStringLiteral("SerialNo"), QStringLiteral("0"))), serial))
        BaseAddress = serial;
    UpdatePorts();
}

void TPhidgets::SimStart()
{
    // The board stays open for the whole run; SimStop closes it.
    if (hasBoard())
        openBoard(false);
    inherited::SimStart();
}

void TPhidgets::SimStop()
{
    inherited::SimStop();
    // Closed only after the inherited stop has ended the run.
    if (hasBoard())
        Control->Call(kClose);
}

void TPhidgets::MachEsJetzt()
{
    if (Busy || !Control)
        return;
    // A failing call ends this step's exchange; the pins keep their values and the next step goes on.
    ControlExchange([&] { exchange(); });
    // The wait also follows a failed exchange, so a board that does not answer is not asked again
    // without a pause.
    WaitMs(stepWaitMs());
}

// ---- interface kit ----

void TPhidgets_IFK::Create()
{
    createControl(0, kInterfaceKitClass);
    inherited::Create();
}

void TPhidgets_IFK::SetDevicePins()
{
    if (!hasBoard())
        return;
    Control->Call(kOpen, {CtlI32(BaseAddress)});
    Control->Call(kWaitForAttachment, {CtlI32(kAttachTimeoutMs)});
    const int outputs = intProperty(kOutputCount);
    const int inputs = intProperty(kInputCount);
    const int sensors = intProperty(kSensorCount);
    // All counts are read while the board is open. It is closed again before the pins change,
    // since SimStart opens it anew.
    Control->Call(kClose);
    rebuild(DOut, outputs);
    rebuild(DIn, inputs);
    rebuild(Sensors, sensors);
    BuildFlatPinList();
}

namespace {

// Inputs carry the inverse of the reported state.
void readInvertedInputs(ControlObject& control, TIOPort& port)
{
    for (int i = 0; i < int(port.Pins.size()); ++i)
        port.Pin(i).SetValue(CtlTrue(control.Get(kInputState, {index(i)})) ? kLow : kHigh);
}

// Copies indexed values of the control into the pins starting at first, beginning with control
// index from. A call with first 3, count 3 and from 0 puts indexes 0 to 2 on pins 3 to 5. A count
// of -1 means up to the last pin: the second loop condition ends it there, so nine pins with first
// 1 give eight reads. A missing port is skipped.
void readIndexed(ControlObject& control, TIOPort* port, std::int32_t dispid, int first = 0, int count = -1,
                 int from = 0)
{
    if (!port)
        return;
    const int n = count < 0 ? int(port->Pins.size()) : count;
    for (int k = 0; k < n && first + k < int(port->Pins.size()); ++k)
        port->Pin(first + k).SetValue(CtlNumber(control.Get(dispid, {index(from + k)})));
}

} // namespace

void TPhidgets_IFK::exchange()
{
    for (int i = 0; DOut && i < int(DOut->Pins.size()); ++i) {
        // Unknown at run start, so the first step writes every output; a put the library refuses throws
        // before the state counts as sent.
        TPin& pin = DOut->Pin(i);
        const std::uint8_t high = pin.IsHigh() ? 1 : 0;
        if (pin.NeedsSendState(high)) {
            Control->Put(kOutputState, {index(i), CtlBool(high)});
            pin.MarkSentState(high);
        }
    }
    if (DIn)
        readInvertedInputs(*Control, *DIn);
    readIndexed(*Control, Sensors, kSensorValue);
}

// ---- accelerometer ----

void TPhidgets_ACCEL::Create()
{
    createControl(1, kAccelerometerClass);
    inherited::Create();
    GeneralHelpTopic = true;
}

void TPhidgets_ACCEL::SetDevicePins()
{
    if (!hasBoard())
        return;
    openBoard(false);
    const int axes = intProperty(kSensorOrAxisCount);
    Control->Call(kClose);
    rebuild(Sensors, axes);
    BuildFlatPinList();
}

void TPhidgets_ACCEL::exchange()
{
    readIndexed(*Control, Sensors, kAcceleration);
}

// ---- temperature sensor ----

void TPhidgets_TEMP::Create()
{
    createControl(2, kTemperatureClass);
    inherited::Create();
}

void TPhidgets_TEMP::SetDevicePins()
{
    if (!hasBoard())
        return;
    openBoard(false);
    const int inputs = intProperty(kTemperatureInputCount);
    Control->Call(kClose);
    // One pin more than the board has inputs, for the ambient temperature on pin 0.
    rebuild(Sensors, inputs + 1);
    BuildFlatPinList();
}

void TPhidgets_TEMP::exchange()
{
    if (Sensors->Pins.empty())
        return;
    Sensors->Pin(0).SetValue(CtlNumber(Control->Get(kAmbientTemperature)));
    // Pin 1 shows control index 0, pin 2 index 1 and so on, shifted by the ambient pin.
    readIndexed(*Control, Sensors, kTemperature, 1, -1, 0);
}

// ---- servo and advanced servo ----

void TPhidgets_Servo::Create()
{
    createControl(4, kServoClass);
    inherited::Create();
    GeneralHelpTopic = true;
}

void TPhidgets_Servo::SetDevicePins()
{
    if (!hasBoard())
        return;
    // The board is opened only to see that it answers; the count is fixed at eight, not asked for.
    openBoard(true);
    rebuild(DOut, 8);
    rebuild(Sensors, 8);
    BuildFlatPinList();
}

void TPhidgets_Servo::exchange()
{
    // Positions are sent at every step, changed or not.
    for (int i = 0; i < int(DOut->Pins.size()); ++i) {
        Extended value = DOut->Pin(i).GetValue();
        // Set by the advanced servo only: a pin value of 200, which the pin range allows, goes out
        // as 180.
        if (m_clamp)
            value = ClampValue(value, 0, 180);
        Control->Put(kPosition, {index(i), CtlF64(double(value))});
        // Called after the position was put, because the advanced servo lets a motor move from
        // here.
        positioned(i);
    }
    readIndexed(*Control, Sensors, kPosition);
}

void TPhidgets_AdvancedServo::Create()
{
    createControl(8, kAdvancedServoClass);
    // Bypasses TPhidgets_Servo::Create, which would set type 4 and replace the control just made.
    TPhidgets::Create();
    m_clamp = true;
}

void TPhidgets_AdvancedServo::SimStart()
{
    // Forgotten at each start, so each motor again waits for its first position before it is
    // engaged.
    Engaged.assign(8, false);
    if (hasBoard()) {
        openBoard(false);
        // Gives the board time after it attached, before the first step sends positions.
        SleepMs(800);
    }
    // Goes past TPhidgets::SimStart, which would open the board a second time.
    TIOInterface::SimStart();
}

void TPhidgets_AdvancedServo::positioned(int motor)
{
    // A motor is let move only once it got its position from the circuit, and only motors with a pin.
    if (motor >= int(Engaged.size()) || Engaged[std::size_t(motor)])
        return;
    Control->Put(kEngaged, {index(motor), CtlBool(true)});
    Engaged[std::size_t(motor)] = true;
}

void TPhidgets_AdvancedServo::SimStop()
{
    // Goes past TPhidgets::SimStop, which would close the board at once; here it stays open for
    // another half second.
    TIOInterface::SimStop();
    if (hasBoard()) {
        SleepMs(500);
        Control->Call(kClose);
    }
}

// ---- encoder ----

void TPhidgets_Encoder::Create()
{
    createControl(5, kEncoderClass);
    inherited::Create();
}

void TPhidgets_Encoder::SetDevicePins()
{
    if (!hasBoard())
        return;
    openBoard(false);
    const int encoders = intProperty(kSensorOrAxisCount);
    intProperty(kEncoderInputCount); // the class has no input port
    Control->Call(kClose);
    rebuild(Sensors, encoders);
    BuildFlatPinList();
}

void TPhidgets_Encoder::exchange()
{
    readIndexed(*Control, Sensors, kEncoderPosition);
}

// ---- spatial sensor ----

void TPhidgets_Spatial::Create()
{
    createControl(6, kSpatialClass);
    inherited::Create();
}

void TPhidgets_Spatial::SetDevicePins()
{
    if (!hasBoard())
        return;
    openBoard(false);
    // The sum does not change the layout, as the sensor port of this type ignores its count. A
    // board that fails to answer still throws here, before the rebuild.
    const int sum = intProperty(kAxisCount) + intProperty(kGyroAxisCount) + intProperty(kCompassAxisCount);
    Control->Call(kClose);
    rebuild(Sensors, sum); // keeps its nine pins
    BuildFlatPinList();
}

void TPhidgets_Spatial::exchange()
{
    // Each quantity counts its axes from 0 in the control; the second number places it in its
    // block of three pins.
    readIndexed(*Control, Sensors, kAcceleration, 0, 3);
    readIndexed(*Control, Sensors, kAngularRate, 3, 3);
    readIndexed(*Control, Sensors, kMagneticField, 6, 3);
}

// ---- motor control ----

void TPhidgets_Motor::Create()
{
    createControl(7, kMotorClass);
    inherited::Create();
}

void TPhidgets_Motor::SetDevicePins()
{
    // Without a board one of each is laid out, so the device can still be wired up.
    int motors = 1, inputs = 1, sensors = 1, encoders = 1;
    if (hasBoard()) {
        openBoard(false);
        motors = intProperty(kOutputCount);
        inputs = intProperty(kInputCount);
        // On this control the sensors are counted by kMotorSensorCount, while kSensorCount
        // supplies the number of encoders.
        sensors = intProperty(kMotorSensorCount);
        encoders = intProperty(kSensorCount);
        Control->Call(kClose);
    }
    rebuild(DOut, motors);
    rebuild(DIn, inputs);
    rebuild(Sensors, sensors);
    rebuild(Encoders, encoders);
    BuildFlatPinList();
}

void TPhidgets_Motor::exchange()
{
    // Inverse of the port layout with four pins per motor: eight pins mean two motors.
    const int motors = int(DOut->Pins.size()) / 4;
    for (int m = 0; m < motors; ++m) {
        struct Setting {
            int pin;
            std::int32_t dispid;
            Extended min, max;
        };
        for (const Setting& s : {Setting{0, kVelocity, -100, 100}, Setting{1, kMotorAcceleration, 24.51L, 6250},
                                 Setting{2, kBraking, 0, 100}}) {
            // Unknown at run start, so the first step sends every setting; a put the library refuses throws
            // before the value counts as sent.
            TPin& pin = DOut->Pin(4 * m + s.pin);
            const Extended value = pin.GetValue();
            if (pin.NeedsSend(value)) {
                // The limited value goes to the board, but the pin's own value is remembered as
                // sent. A velocity of 150 is sent once as 100 and not repeated until the pin
                // changes.
                Control->Put(s.dispid, {index(m), CtlF64(double(ClampValue(value, s.min, s.max)))});
                pin.MarkSent(value);
            }
        }
        // Offset 3 is the motor's current, read at each step whether or not a setting was sent.
        DOut->Pin(4 * m + 3).SetValue(CtlNumber(Control->Get(kCurrent, {index(m)})));
    }
    readInvertedInputs(*Control, *DIn);
    readIndexed(*Control, Sensors, kSensorValue);
    readIndexed(*Control, Encoders, kEncoderPosition);
}

} // namespace mx
