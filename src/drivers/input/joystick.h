#pragma once
// Game controllers as input-only devices: the joystick (three axes, four buttons) and the game pad (six axes,
// the hat as four directions and an angle, the button mask). Both poll their controller at most every 25 ms
// through the platform's joystick backend; the joystick's number (from 1, 0 = none) is the device's
// BaseAddress.

#include <vector>

#include "io/io_interface.h"
#include "platform/input_backends.h"

namespace mx {

constexpr std::uint32_t kJoystickPollMs = 25;

// The part every controller port shares: disabled for the run when the controller cannot be read at start,
// and a poll at most every 25 ms.
class TJoystickPollPort {
public:
    bool Disabled = true;
    std::uint32_t LastPoll = 0;

protected:
    void startPolling(int number);
    // The reading when it is time to poll and the controller answers; `restartBackwards` restarts the
    // interval when the tick count went below the stored one.
    bool poll(int number, bool restartBackwards, JoystickState& state);
};

class TJoystickAInPort : public TAInPort, public TJoystickPollPort {
    MX_CLASS(TJoystickAInPort, TAInPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

class TJoystickDInPort : public TDInPort, public TJoystickPollPort {
    MX_CLASS(TJoystickDInPort, TDInPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

class TGamePadAchsenPort : public TAInPort, public TJoystickPollPort {
    MX_CLASS(TGamePadAchsenPort, TAInPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

class TGamePadSteuerPort : public TDInPort, public TJoystickPollPort {
    MX_CLASS(TGamePadSteuerPort, TDInPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

class TGamePadButtonPort : public TDInPort, public TJoystickPollPort {
    MX_CLASS(TGamePadButtonPort, TDInPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

// The device part both controllers share: the choice of the joystick by its number.
class TJoystick : public TIOInterface {
    MX_CLASS(TJoystick, TIOInterface)
public:
    void Create() override;
    void SimStart() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "JS"; }
    AnsiString BiboName() const override { return "Joystick"; }
    AnsiString Beschriftung() const override { return "Joystick"; }

    // The dialog's entries ("Kein", then "Joystick #" n for every readable joystick, and the chosen one even
    // when it cannot be read now) and the numbers they stand for.
    std::vector<AnsiString> Choices;
    std::vector<int> ChoiceNumbers;
    int DialogIndex = 0;

protected:
    virtual void addPorts();
};

class TGamePad : public TJoystick {
    MX_CLASS(TGamePad, TJoystick)
public:
    void Create() override;
    AnsiString BiboName() const override { return "GamePad"; }
    AnsiString Beschriftung() const override { return "GamePad"; }

protected:
    void addPorts() override;
};

} // namespace mx
