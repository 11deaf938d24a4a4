/*
 * Reads joysticks and game pads through the joystick backend and puts axes, buttons and the
 * direction cross on pins. BaseAddress holds the controller's number, counted from 1, with 0 for
 * none. At run start the device hands the number to its ports, each of which makes a trial read in
 * startPolling; from then on their MachEsJetzt methods fetch the state through poll. Each port
 * keeps its own LastPoll and Disabled, so the ports of one device read the controller
 * independently. When poll returns false, the pins keep their values.
 */
#include "drivers/input/joystick.h"

#include "core/property_page.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TJoystickAInPort)
MX_CLASS_IMPL(TJoystickDInPort)
MX_CLASS_IMPL(TGamePadAchsenPort)
MX_CLASS_IMPL(TGamePadSteuerPort)
MX_CLASS_IMPL(TGamePadButtonPort)
MX_CLASS_IMPL(TJoystick)
MX_CLASS_IMPL(TGamePad)

namespace {

void addAxis(TIOPort& port, const AnsiString& name, const AnsiString& label)
{
    // The backend's axis numbers run from 0 to 65535, so the pin needs this raw range beside its
    // own range of -100 to 100 before SetRawValue is used.
    TPin& pin = port.AddPin(name, label, -100, 100, true);
    pin.RawMin = 0;
    pin.RawMax = 65535;
}

} // namespace

// Decides once per start whether the port polls at all. The checks run from left to right, so the
// trial read is made only for a number the backend counts. A controller plugged in later stays
// unread until the next start.
void TJoystickPollPort::startPolling(int number)
{
    JoystickBackend& sticks = GetJoystickBackend();
    JoystickState state;
    Disabled = number <= 0 || number > sticks.DeviceCount() || !sticks.Read(number, state);
    // Counting from now puts the first poll a full interval after the start.
    LastPoll = GetClock().TickCount();
}

bool TJoystickPollPort::poll(int number, bool restartBackwards, JoystickState& state)
{
    if (Disabled)
        return false;
    const std::uint32_t now = GetClock().TickCount();
    // If the tick count went back from 5000 to 4000, the difference becomes 0 and the next read
    // comes an interval later. Without this step the unsigned difference would be 4294966296, and
    // the read would follow at once.
    if (restartBackwards && now < LastPoll)
        LastPoll = now;
    if (now - LastPoll < kJoystickPollMs)
        return false;
    // Moved on before the read, so a failing controller is also asked just once per interval.
    LastPoll = now;
    // An unplugged controller keeps the last values read.
    return GetJoystickBackend().Read(number, state);
}

// ---- joystick ports ---------------------------------------------------------------------------------------

void TJoystickAInPort::Create()
{
    inherited::Create();
    Name = LangText("Joystick-Achsen", "Joystick axes", "Axes joystick");
    addAxis(*this, LangText("X-Achse", "x-axis", "Axe-x"), "X");
    addAxis(*this, LangText("Y-Achse", "y-axis", "Axe-y"), "Y");
    addAxis(*this, LangText("Z-Achse", "z-axis", "Axe-Z"), "Z");
}

void TJoystickAInPort::SimStart()
{
    inherited::SimStart();
    startPolling(BaseAddress);
}

void TJoystickAInPort::MachEsJetzt()
{
    JoystickState s;
    if (!poll(BaseAddress, false, s))
        return;
    for (int i = 0; i < 3; ++i)
        Pin(i).SetRawValue(s.axes[std::size_t(i)]);
    // The sign of Y is turned after the scaling: 40 becomes -40.
    Pin(1).SetValue(-Pin(1).Value);
}

void TJoystickDInPort::Create()
{
    inherited::Create();
    Name = LangText("Joystick-Buttons", "Joystick buttons", "Boutons joystick");
    FreePins();
    // Names count from 1 but labels from 0: "Button 1" is B0.
    for (int k = 1; k <= 4; ++k)
        AddPin("Button " + std::to_string(k), "B" + std::to_string(k - 1), 0, kHigh, false);
}

void TJoystickDInPort::SimStart()
{
    inherited::SimStart();
    startPolling(BaseAddress);
}

void TJoystickDInPort::MachEsJetzt()
{
    JoystickState s;
    if (!poll(BaseAddress, false, s))
        return;
    // Button k + 1 is bit k of the mask: a value of 5 sets Button 1 and Button 3 high and the
    // other two low.
    for (int k = 0; k < 4; ++k)
        Pin(k).SetLogic((s.buttons >> k) & 1u);
}

// ---- game pad ports ---------------------------------------------------------------------------------------

void TGamePadAchsenPort::Create()
{
    inherited::Create();
    Name = Translate("Achsen");
    // This order must stay that of the backend's axes array, which MachEsJetzt copies by index.
    for (const char* axis : {"X", "Y", "Z", "U", "V", "R"})
        addAxis(*this, axis, axis);
}

void TGamePadAchsenPort::SimStart()
{
    inherited::SimStart();
    startPolling(BaseAddress);
}

void TGamePadAchsenPort::MachEsJetzt()
{
    JoystickState s;
    if (!poll(BaseAddress, true, s))
        return;
    // The axes arrive as X, Y, Z, U, V, R.
    for (int i = 0; i < 6; ++i)
        Pin(i).SetRawValue(s.axes[std::size_t(i)]);
    Pin(1).SetValue(-Pin(1).Value);
}

void TGamePadSteuerPort::Create()
{
    inherited::Create();
    Name = LangText("Steuerkreuz", "Point of view", "Position");
    FreePins();
    AddPin(Translate("Links"), "PL", 0, kHigh, false);
    AddPin(Translate("Rechts"), "PR", 0, kHigh, false);
    AddPin(Translate("Auf"), "PU", 0, kHigh, false);
    AddPin(Translate("Ab"), "PD", 0, kHigh, false);
    AddPin("Point of view", "POV", 0, kHigh, false);
}

void TGamePadSteuerPort::SimStart()
{
    inherited::SimStart();
    startPolling(BaseAddress);
}

void TGamePadSteuerPort::MachEsJetzt()
{
    JoystickState s;
    if (!poll(BaseAddress, true, s))
        return;
    // The angle comes in hundredths of a degree, and a direction pin goes high only at its exact
    // value. A diagonal of 4500 leaves all four low, and the POV pin shows 45.
    Pin(0).SetLogic(s.pov == 27000);
    Pin(1).SetLogic(s.pov == 9000);
    Pin(2).SetLogic(s.pov == 0);
    Pin(3).SetLogic(s.pov == 18000);
    Pin(4).SetValue(Extended(s.pov) / 100);
}

void TGamePadButtonPort::Create()
{
    inherited::Create();
    Name = Translate("Knöpfe");
    FreePins();
    AddPin(Translate("Knöpfe"), "BTN", 0, kHigh, false);
}

void TGamePadButtonPort::SimStart()
{
    inherited::SimStart();
    startPolling(BaseAddress);
}

void TGamePadButtonPort::MachEsJetzt()
{
    JoystickState s;
    if (!poll(BaseAddress, true, s))
        return;
    // The whole mask goes out as one number: the lowest and the third button together give 5.
    Pin(0).SetValue(Extended(s.buttons));
}

// ---- devices ----------------------------------------------------------------------------------------------

void TJoystick::Create()
{
    inherited::Create();
    Name = LangText("Joystick-Interface", "Joystick interface", "Interface joystick");
    HelpContext = 18775;
    BaseAddress = 0;
    FreePorts();
    // A game pad gets its own ports through its addPorts, so its Create merely sets name and help
    // topic afterwards.
    addPorts();
    OutputCount = 0;
    BuildFlatPinList();
    UpdatePorts();
}

void TJoystick::addPorts()
{
    AddPort<TJoystickAInPort>();
    AddPort<TJoystickDInPort>();
}

// The number must reach the ports before they start, because startPolling tests it at that moment.
void TJoystick::SimStart()
{
    UpdatePorts(); // the ports poll the joystick of the device's number
    inherited::SimStart();
}

void TJoystick::getKonfigData()
{
    inherited::getKonfigData();
    // The controllers are looked up once, while the list is empty; opening the page again uses the
    // same list.
    if (Choices.empty()) {
        Choices.push_back(Translate("Kein"));
        ChoiceNumbers.push_back(0);
        JoystickBackend& sticks = GetJoystickBackend();
        for (int n = 1; n <= sticks.DeviceCount(); ++n) {
            JoystickState s;
            // Unreadable numbers are left out, so a position is not a controller number. If only
            // joystick 2 answers, position 1 stands for number 2, which ChoiceNumbers records.
            if (sticks.Read(n, s)) {
                Choices.push_back("Joystick #" + std::to_string(n));
                ChoiceNumbers.push_back(n);
            }
        }
    }
    DialogIndex = -1;
    for (std::size_t i = 0; i < ChoiceNumbers.size(); ++i)
        if (ChoiceNumbers[i] == BaseAddress)
            DialogIndex = int(i);
    if (DialogIndex < 0) {
        // A joystick that cannot be read now stays chosen.
        Choices.push_back("Joystick #" + std::to_string(BaseAddress));
        // Both lists must grow together, as DialogIndex is used for either.
        ChoiceNumbers.push_back(BaseAddress);
        DialogIndex = int(Choices.size()) - 1;
    }
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddComboRow("Joystick", DialogIndex, Choices, 130);
}

void TJoystick::ApplyConfig()
{
    // An index outside the list leaves the present number unchanged.
    if (DialogIndex >= 0 && DialogIndex < int(ChoiceNumbers.size()))
        BaseAddress = ChoiceNumbers[std::size_t(DialogIndex)];
    UpdatePorts();
    inherited::ApplyConfig();
}

void TJoystick::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteInteger(section, QStringLiteral("Joystick#"), BaseAddress);
}

void TJoystick::LoadConnection(IniFile& file, const QString& section)
{
    // A missing entry gives 0, which makes startPolling disable the ports.
    BaseAddress = file.ReadInteger(section, QStringLiteral("Joystick#"), 0);
    UpdatePorts();
}

void TGamePad::Create()
{
    inherited::Create();
    Name = "GamePad";
    HelpContext = 18776;
}

// Takes the place of the joystick's two ports: axes, direction cross and buttons each get a port
// of their own.
void TGamePad::addPorts()
{
    AddPort<TGamePadAchsenPort>();
    AddPort<TGamePadSteuerPort>();
    AddPort<TGamePadButtonPort>();
}

} // namespace mx
