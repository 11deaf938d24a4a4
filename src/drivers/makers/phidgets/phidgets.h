#pragma once
// Phidgets USB boards on the maker's control (phidgets_dispatch.h): one device class per board kind, built on
// a common base that makes the ports from the kind's type code. The board is chosen by its serial number (the
// base address; 0 = none), opened at run start and closed at run stop; accepting the dialog with a serial
// number asks the board for its channel counts and rebuilds the pins. Every step ends with a wait that sets
// the run's pace. Control errors inside a step end only that step's exchange.

#include <cstdint>
#include <memory>
#include <vector>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

class TPhidgets_Port : public TIOPort {
    MX_CLASS(TPhidgets_Port, TIOPort)
public:
    std::uint8_t DeviceType = 0;
    // Rebuilds the pins for `count` channels of the device type.
    virtual void Rebuild(int count) { (void)count; }
};

class TPhidgets_DOutPort : public TPhidgets_Port {
    MX_CLASS(TPhidgets_DOutPort, TPhidgets_Port)
public:
    void Rebuild(int count) override;
};
class TPhidgets_DInPort : public TPhidgets_Port {
    MX_CLASS(TPhidgets_DInPort, TPhidgets_Port)
public:
    void Rebuild(int count) override;
};
class TPhidgets_Sensors : public TPhidgets_Port {
    MX_CLASS(TPhidgets_Sensors, TPhidgets_Port)
public:
    void Rebuild(int count) override;
};
class TPhidgets_Encoders : public TPhidgets_Port {
    MX_CLASS(TPhidgets_Encoders, TPhidgets_Port)
public:
    void Rebuild(int count) override;
};

class TPhidgets : public TIOInterface {
    MX_CLASS(TPhidgets, TIOInterface)
public:
    std::uint8_t DeviceType = 0;
    std::unique_ptr<ControlObject> Control; // null: the control cannot be made
    AnsiString SerialText;
    TPhidgets_DOutPort* DOut = nullptr;
    TPhidgets_DInPort* DIn = nullptr;
    TPhidgets_Sensors* Sensors = nullptr;
    TPhidgets_Encoders* Encoders = nullptr;

    void Create() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    int ShowConfigDialog() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override;
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;

    // Asks a set board for its channel counts and rebuilds the pins; nothing without serial number or control.
    virtual void SetDevicePins() {}

protected:
    // The class's control and type code, set before the base builds the ports.
    void createControl(std::uint8_t type, const char* classId);
    bool hasBoard() const { return BaseAddress != 0 && Control; }
    // Opens the board, waits for it and, when `close`, closes it again.
    void openBoard(bool close);
    void rebuild(TPhidgets_Port* port, int count);
    std::int32_t intProperty(std::int32_t dispid);
    // One step's exchange with the control; throws ControlError.
    virtual void exchange() {}
    // The wait at the end of every step.
    virtual int stepWaitMs() const { return 10; }
};

class TPhidgets_IFK : public TPhidgets {
    MX_CLASS(TPhidgets_IFK, TPhidgets)
public:
    void Create() override;
    void SetDevicePins() override;

protected:
    void exchange() override;
};

class TPhidgets_ACCEL : public TPhidgets {
    MX_CLASS(TPhidgets_ACCEL, TPhidgets)
public:
    void Create() override;
    void SetDevicePins() override;

protected:
    void exchange() override;
};

class TPhidgets_TEMP : public TPhidgets {
    MX_CLASS(TPhidgets_TEMP, TPhidgets)
public:
    void Create() override;
    void SetDevicePins() override;

protected:
    void exchange() override;
    int stepWaitMs() const override { return 100; }
};

class TPhidgets_Servo : public TPhidgets {
    MX_CLASS(TPhidgets_Servo, TPhidgets)
public:
    void Create() override;
    void SetDevicePins() override;

protected:
    void exchange() override;
    int stepWaitMs() const override { return 50; }
    // Motor `motor` got its position in this step.
    virtual void positioned(int motor) { (void)motor; }
    bool m_clamp = false;
};

class TPhidgets_AdvancedServo : public TPhidgets_Servo {
    MX_CLASS(TPhidgets_AdvancedServo, TPhidgets_Servo)
public:
    void Create() override;
    void SimStart() override;
    void SimStop() override;
    // The motors switched on in this run: each one right after its first position.
    std::vector<bool> Engaged;

protected:
    int stepWaitMs() const override { return 200; }
    void positioned(int motor) override;
};

class TPhidgets_Encoder : public TPhidgets {
    MX_CLASS(TPhidgets_Encoder, TPhidgets)
public:
    void Create() override;
    void SetDevicePins() override;

protected:
    void exchange() override;
};

class TPhidgets_Spatial : public TPhidgets {
    MX_CLASS(TPhidgets_Spatial, TPhidgets)
public:
    void Create() override;
    void SetDevicePins() override;

protected:
    void exchange() override;
};

class TPhidgets_Motor : public TPhidgets {
    MX_CLASS(TPhidgets_Motor, TPhidgets)
public:
    void Create() override;
    void SetDevicePins() override;

protected:
    void exchange() override;
};

} // namespace mx
