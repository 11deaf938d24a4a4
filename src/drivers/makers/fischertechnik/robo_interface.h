#pragma once
// fischertechnik ROBO Interface through its maker's library. The library keeps the controller's state in its
// transfer area; every step copies bytes between that area and the pins (inputs, motor outputs, analogue and
// distance values, the infrared receiver, the timers), with no library call and no pause. The area is shared
// with the library's own thread without a lock: each access is one byte, read or written whole.

#include <cstdint>
#include <vector>

#include "drivers/makers/fischertechnik/ftlib_binding.h"
#include "io/io_interface.h"

namespace mx {

class TRoboInterfacePort : public TIOPort {
    MX_CLASS(TRoboInterfacePort, TIOPort)
public:
    std::uint8_t* Area = nullptr; // the transfer area, set by the device
    int Offset = 0;               // the port's first byte in the area

protected:
    std::uint8_t areaByte(int offset) const;
    void setAreaByte(int offset, std::uint8_t value) const;
    std::uint16_t areaWord(int offset) const; // low byte first, read as two bytes
};

// E1..E8 (n = 1) up to E25..E32 (n = 4), one byte at offset n - 1.
class TRoboInterfaceDINPort : public TRoboInterfacePort {
    MX_CLASS(TRoboInterfaceDINPort, TRoboInterfacePort)
public:
    void Setup(int n);
    void MachEsJetzt() override;
};

// O1..O8 (n = 1) up to O25..O32 (n = 4), one byte at offset 63 + n, written in every step.
class TRoboInterfaceDOUTPort : public TRoboInterfacePort {
    MX_CLASS(TRoboInterfaceDOUTPort, TRoboInterfacePort)
public:
    void Setup(int n);
    void MachEsJetzt() override;
};

// Sixteen 16-bit words at 0x10..0x2E.
class TRoboInterfaceAINPort : public TRoboInterfacePort {
    MX_CLASS(TRoboInterfaceAINPort, TRoboInterfacePort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The infrared receiver's byte at 14: T0..T3 and C.
class TRoboInterfaceRFPort : public TRoboInterfacePort {
    MX_CLASS(TRoboInterfaceRFPort, TRoboInterfacePort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// PW1..PW32 in percent, each as 0..7 in the bytes 80..111.
class TRoboInterfacePWMPort : public TRoboInterfacePort {
    MX_CLASS(TRoboInterfacePWMPort, TRoboInterfacePort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// Six counting timers, 16-bit words at 48..58, stored unscaled.
class TRoboInterfaceTimerPort : public TRoboInterfacePort {
    MX_CLASS(TRoboInterfaceTimerPort, TRoboInterfacePort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The PWM area value of a pin value in percent: limited to 0..100, scaled to 0..7, rounded.
std::uint8_t RoboPwmLevel(Extended percent);

class TRoboInterface : public TIOInterface {
    MX_CLASS(TRoboInterface, TIOInterface)
public:
    void Create() override;
    void UpdatePorts() override;
    int ShowConfigDialog() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "ROBO Interface-"; }
    AnsiString BiboName() const override { return "fischertechnik\rROBO Interface"; }
    AnsiString Beschriftung() const override { return "ROBO Interface (93293)"; }

    // Binds the library; when it is missing tells the user and answers false.
    bool EnsureFtLib();

    FtHandle Handle = 0;
    std::uint8_t* TransferArea = nullptr;
    bool Opened = false; // set at run start, kept after the run
    std::vector<AnsiString> DeviceItems;
};

} // namespace mx
