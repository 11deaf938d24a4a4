#pragma once
// Toradex Oak USB sensors and I/O modules on USB HID, without a vendor library. Feature reports start and
// stop the sensor and set the DIO module's directions; the sensors' 32-byte input reports carry 16-bit
// little-endian values from byte 3 on; the relay and DIO modules take output reports. Each class sets its USB
// product id before the base is built; ids from 4096 on only pick the port and are cut to their low 12 bits.
// Reads never wait: a sensor that sends nothing leaves its pins as they are.

#include <cstdint>
#include <string>
#include <vector>

#include "io/hid_interface.h"

namespace mx {

class TPropPage;

constexpr std::uint16_t kOakVendor = 7015;
constexpr std::size_t kOakReportSize = 32;
constexpr int kOakOutputModeSlot = 5; // DriverData slot (setting integer 6) of a DIO pin: 0 CMOS, 1 open drain

// A 33-byte feature report setting one parameter.
std::string OakFeature(int parameter, int value);
// The 16-bit little-endian word at byte b of a report (0 beyond its end).
std::uint16_t OakWord(const std::string& report, std::size_t b);
// The Oak pin page: direction and output mode of a DIO pin. `interact` shows the page (default: the shared
// dialog); the modal result.
int EditOakPin(TPin& pin, const std::function<int(TPropPage&)>& interact = {});

class THID_OAK_Port : public THIDPort {
    MX_CLASS(THID_OAK_Port, THIDPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    // Reads of an interval port are this far apart at least (0: every step).
    std::uint32_t IntervalMs = 0;
    std::uint32_t LastTick = 0;

protected:
    // One input report, or empty when none is waiting or the device is not open.
    std::string readReport();
    // Sets the pins from a report.
    virtual void decode(const std::string&) {}
};

#define MX_OAK_PORT(Cls)                                                                                       \
    class Cls : public THID_OAK_Port {                                                                         \
        MX_CLASS(Cls, THID_OAK_Port)                                                                           \
    public:                                                                                                    \
        void Create() override;                                                                                \
                                                                                                               \
    protected:                                                                                                 \
        void decode(const std::string& report) override;                                                       \
    };

MX_OAK_PORT(TOAK_FeuchtePort)
MX_OAK_PORT(TOAK_PressurePort)
MX_OAK_PORT(TOAK_LuxPort)
MX_OAK_PORT(TOAK_DistancePort)
MX_OAK_PORT(TOAK_MotionPort)
MX_OAK_PORT(TOAK_420mAPort)
MX_OAK_PORT(TOAK_TiltPort)
MX_OAK_PORT(TOAK_AccPort)
MX_OAK_PORT(TOAK_MagRPort)
MX_OAK_PORT(TOAK_10VPort)
#undef MX_OAK_PORT

class TOAK_OptoInPort : public THID_OAK_Port {
    MX_CLASS(TOAK_OptoInPort, THID_OAK_Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TOAK_RelaisPort : public THID_OAK_Port {
    MX_CLASS(TOAK_RelaisPort, THID_OAK_Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TOAK_DIOPort : public THID_OAK_Port {
    MX_CLASS(TOAK_DIOPort, THID_OAK_Port)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override {} // the device reads and writes all three ports
    // Builds the pins of port 'A', 'B' or 'C'.
    void SetLetter(char letter);
    char Letter = 'A';
};

class THID_OAK : public THIDInterface {
    MX_CLASS(THID_OAK, THIDInterface)
public:
    void Create() override;
    void ClearPins() override {}
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "OAK"; }
    AnsiString BiboName() const override { return Name; }
    AnsiString Beschriftung() const override { return "OAK"; }

    // The device name for a product id ("Toradex Oak" for an unknown one).
    static AnsiString OakName(std::uint16_t productId);
    // Sends a feature report on the open device; false when it fails or nothing is open.
    bool SendFeature(int parameter, int value);

    std::uint16_t ProductId = 0; // set by the class before Create
    int DeviceChoice = 0;        // the dialog's list position
    std::vector<AnsiString> DeviceNames;
};

#define MX_OAK_DEVICE(Cls)                                                                                     \
    class Cls : public THID_OAK {                                                                              \
        MX_CLASS(Cls, THID_OAK)                                                                                \
    public:                                                                                                    \
        void Create() override;                                                                                \
    };

MX_OAK_DEVICE(TOak_Feuchte)
MX_OAK_DEVICE(TOak_Pressure)
MX_OAK_DEVICE(TOak_Lux)
MX_OAK_DEVICE(TOak_Distance)
MX_OAK_DEVICE(TOak_Motion)
MX_OAK_DEVICE(TOak_420mA)
MX_OAK_DEVICE(TOak_Tilt)
MX_OAK_DEVICE(TOak_MagR)
MX_OAK_DEVICE(TOak_Relais)
MX_OAK_DEVICE(TOak_10V)
MX_OAK_DEVICE(TOak_OptoIn)
MX_OAK_DEVICE(TOak_Acc)
#undef MX_OAK_DEVICE

class TOak_DIO : public THID_OAK {
    MX_CLASS(TOak_DIO, THID_OAK)
public:
    void Create() override;
    void MachEsJetzt() override;
};

} // namespace mx
