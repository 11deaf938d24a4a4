#pragma once
// LabJack UE9 over USB or Ethernet through the UD library's request queue: every step each port queues its
// requests, one GoOne sends them all, each port then collects its answers. The per-pin settings live in the
// framework's pins (and so in the project): DriverFlags[1] polarity (1 bipolar), DriverFlags[2] pin class
// (1 digital: the pins dialog edits the direction), DriverData[2] range index, DriverData[4] disabled,
// DriverData[5] taken by a timer or counter in this run. SentValue caches the last analogue output written.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

// Indexes into a pin's driver settings.
namespace ljpin {
constexpr int flagPolarity = 1, flagDigital = 2;
constexpr int dataClass = 1, dataMode = 2, dataAinMode = 3, dataRange = 2, dataDisabled = 4, dataTaken = 5,
              dataU6Range = 6;
} // namespace ljpin

inline bool LjDisabled(const TPin& pin)
{
    return pin.DriverData[ljpin::dataDisabled] != 0;
}
inline bool LjTaken(const TPin& pin)
{
    return pin.DriverData[ljpin::dataTaken] != 0;
}

// The UE9's own pin page, the configure action of the pins-and-ports dialog for a pin with a range: an
// analogue input's polarity, range and "Kanal deaktivieren", a digital line's direction and
// "Kanal deaktivieren". `interact` shows the page (default: the property dialog). Returns the modal result.
int EditLabJackUE9Pin(TPin& pin, const std::function<int(TPropPage&)>& interact = {});

// The 14 timer modes, index = mode number.
const std::vector<AnsiString>& LabJackTimerModes();
// A counter or timer result as it shows: rounded halves to even, the low 32 bits unsigned.
Extended LabJackCount(double result);

class TLJPort : public TIOPort {
    MX_CLASS(TLJPort, TIOPort)
public:
    std::int32_t Handle = 0;
    bool Bound = false; // the library is bound for this run
    virtual void AddRequests() {}
};

class TLJDigitalPort : public TLJPort {
    MX_CLASS(TLJDigitalPort, TLJPort)
public:
    std::uint8_t Letter = 0;
    // F, E, C or M: the pins and their direction.
    void Build(char letter);
    int BaseLine() const;
    void AddRequests() override;
    void MachEsJetzt() override;
};

class TLabJack_UE9AINPort : public TLJPort {
    MX_CLASS(TLabJack_UE9AINPort, TLJPort)
public:
    void Create() override;
    void SimStart() override;
    void AddRequests() override;
    void MachEsJetzt() override;
};

// Each DAC's value the device took is its pin's sent record (unknown at run start).
class TLabJack_UE9AOutPort : public TLJDigitalPort {
    MX_CLASS(TLabJack_UE9AOutPort, TLJDigitalPort)
public:
    void Create() override;
    void AddRequests() override;
    void MachEsJetzt() override;
};

class TLabJack_UE9CounterTimerPort : public TLJPort {
    MX_CLASS(TLabJack_UE9CounterTimerPort, TLJPort)
public:
    void Create() override;
};

class TLabJack_UE9 : public TIOInterface {
    MX_CLASS(TLabJack_UE9, TIOInterface)
public:
    static constexpr int kTimers = 6;
    AnsiString Address = "0";
    std::int32_t Handle = 0;
    TLabJack_UE9CounterTimerPort* CounterTimer = nullptr;
    int NumTimers = 0;
    int ClockBase = 0;
    int Divisor = 1;
    std::array<int, kTimers> TimerMode{10, 10, 10, 10, 10, 10};
    std::array<bool, 2> CounterEnabled{false, false};
    std::array<RunEdge, 2> CounterReset; // a falling reset pin within the run resets its counter
    std::array<int, kTimers> TimerLine{};
    std::array<int, 2> CounterLine{};

    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    int ShowConfigDialog() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "UE9"; }
    AnsiString BiboName() const override { return "LabJack UE9"; }
    AnsiString Beschriftung() const override { return "LabJack UE9"; }

    // Binds the library; when it is missing tells the user and answers false.
    bool CheckBinding();
    TLJDigitalPort* DigitalPort(char letter) const;

protected:
    void step();
};

class TLabJack_UE9_Timer_Counter : public TLabJack_UE9 {
    MX_CLASS(TLabJack_UE9_Timer_Counter, TLabJack_UE9)
public:
    void Create() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
};

} // namespace mx
