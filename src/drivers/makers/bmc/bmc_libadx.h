#pragma once
// BMC devices on the maker's LIBADX control, which opens a device named by a text ("im:" + IP address for
// the iM-AD25a, "usbbase" for USB boxes). The program-wide registry shares one control per device text (the
// exact text, case-sensitive) among the devices that name it: the first holder creates and opens it, the
// last one to let go closes and frees it. Devices hold their control from run start to run stop.
//
// The iM-AD25a and the generic LIBADX device act in one step of 101 and pause between calls; the USB-AD16f
// reads one wired input per step at most every 50 ms and steps its input range down before and up after each
// reading.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

struct TLibadxDevice {
    std::unique_ptr<ControlObject> Control; // none when it could not be made
    std::string Text;
    int Count = 0;
};

class TLibadxManager {
public:
    // The control for the text (none when it could not be made): an entry of that text counts one more
    // holder; a new entry makes the control and opens it once.
    ControlObject* Acquire(const AnsiString& text);
    // One holder less; the last one closes and frees the control. A text no entry holds does nothing.
    void Release(const AnsiString& text);
    std::vector<std::unique_ptr<TLibadxDevice>> Entries;
};

// The program-wide registry: made by the first device that needs it, kept to the program's end.
TLibadxManager& LibadxManager();

// LIBADX calls by dispatch id.
namespace libadx {
constexpr int Open = 1, Close = 2, AnalogIn = 15, AnalogOut = 16, DigitalIn = 17, DigitalOut = 18,
              DigitalInLine = 19, DigitalOutLine = 20, DigitalDirection = 21;
bool OpenDevice(ControlObject& control, const AnsiString& text);
} // namespace libadx

// A device's hold on a registry entry: the text it acquired is the one it releases, even when the page
// changed the text during the run.
struct LibadxHold {
    ControlObject* Acquire(const AnsiString& text);
    void Release();
    bool Held = false;
    AnsiString Text;
    ControlObject* Control = nullptr;
};

// Ports acting in one step of 101, the first step of every run included.
class TLibadxThrottledPort : public TIOPort {
    MX_CLASS(TLibadxThrottledPort, TIOPort)
public:
    void SimStart() override;
    ControlObject* Karte = nullptr;
    int Countdown = 0;

protected:
    // True when the port acts in this step.
    bool Turn();
};

class TBMC_AD25APort : public TLibadxThrottledPort {
    MX_CLASS(TBMC_AD25APort, TLibadxThrottledPort)
};

class TBMC_AD25A_AInPort : public TBMC_AD25APort {
    MX_CLASS(TBMC_AD25A_AInPort, TBMC_AD25APort)
public:
    int RangeIndex = 1; // "+/- 10.24 V"
    void Create() override;
    void MachEsJetzt() override;
};

class TBMC_AD25A_Digital1bis4 : public TBMC_AD25APort {
    MX_CLASS(TBMC_AD25A_Digital1bis4, TBMC_AD25APort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TBMC_AD25A : public TIOInterface {
    MX_CLASS(TBMC_AD25A, TIOInterface)
public:
    AnsiString IP = "0.0.0.0";
    LibadxHold Hold;
    std::vector<AnsiString> RangeList;

    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void UpdatePorts() override;
    void SimStart() override;
    void SimStop() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "iM-"; }
    AnsiString BiboName() const override { return "BMC\riM-AD25a"; }
    AnsiString Beschriftung() const override { return "BMC iM-AD25a"; }

    TBMC_AD25A_AInPort& Inputs() const { return static_cast<TBMC_AD25A_AInPort&>(*Ports[0]); }
};

class TBMC_LIBADXPort : public TLibadxThrottledPort {
    MX_CLASS(TBMC_LIBADXPort, TLibadxThrottledPort)
public:
    int Function = 3;
    std::int32_t Index = 0;
    std::int32_t RangeLine = 0;
    void Create() override;
    void MachEsJetzt() override;
    // Frees the pin and makes the one of the function (0..6; others count as 3).
    void SetFunction(int function);
};

class TBMC_LIBADX : public TIOInterface {
    MX_CLASS(TBMC_LIBADX, TIOInterface)
public:
    AnsiString DeviceText;
    LibadxHold Hold;
    // The page's rows.
    int FunctionChoice = 3;
    AnsiString IndexText;
    AnsiString RangeText;

    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "LibadX-"; }
    AnsiString BiboName() const override { return "BMC\rLibadX"; }
    AnsiString Beschriftung() const override { return "BMC-LIBADX V4"; }

    TBMC_LIBADXPort& Port() const { return static_cast<TBMC_LIBADXPort&>(*Ports[0]); }
};

// The seven function texts of the generic device's page.
const std::vector<AnsiString>& LibadxFunctionTexts();

// ---- USB devices on LIBADX ----

class TBMC_DevicePort : public TIOPort {
    MX_CLASS(TBMC_DevicePort, TIOPort)
public:
    ControlObject* Karte = nullptr;
};

class TBMC_Device : public TIOInterface {
    MX_CLASS(TBMC_Device, TIOInterface)
public:
    AnsiString DeviceText;
    LibadxHold Hold;

    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "bmc-"; }
    AnsiString BiboName() const override { return "BMC\r" + DeviceName(); }
    AnsiString Beschriftung() const override { return DeviceName(); }
    virtual AnsiString DeviceName() const { return "BMC Device"; }
};

class TAinPort : public TBMC_DevicePort {
    MX_CLASS(TAinPort, TBMC_DevicePort)
public:
    std::array<std::uint8_t, 16> RangeCode{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    std::uint8_t Position = 0;
    void Create() override;
    void MachEsJetzt() override;
};

class TAoutPort : public TBMC_DevicePort {
    MX_CLASS(TAoutPort, TBMC_DevicePort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TDinPort : public TBMC_DevicePort {
    MX_CLASS(TDinPort, TBMC_DevicePort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TDoutPort : public TBMC_DevicePort {
    MX_CLASS(TDoutPort, TBMC_DevicePort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TAD16f : public TBMC_Device {
    MX_CLASS(TAD16f, TBMC_Device)
public:
    void Create() override;
    void getKonfigData() override;
    AnsiString Praefix() const override { return "AD16f-"; }
    AnsiString DeviceName() const override { return "USB-AD16f"; }
};

} // namespace mx
