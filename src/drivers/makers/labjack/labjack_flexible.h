#pragma once
// LabJack U3 and U6: one port class whose letter decides its pins, a timer/counter port first in the list, the
// per-pin mode in the pins' driver settings (DriverData[1] pin class, [2] mode, [3] negative channel (U3) or
// differential (U6), [4] disabled, [5] taken by a timer or counter, [6] U6 range index) and one request-queue
// exchange per step. Outputs, the buzzer and (U6) timer values are sent only on change: SentValue and
// SentState hold what was written last.

#include <array>
#include <cstdint>
#include <vector>

#include "drivers/makers/labjack/labjack_ue9.h"
#include "io/output_record.h"

namespace mx {

class TLJFlexibleDevice;

// Pin classes and modes of the flexible devices.
namespace ljmode {
constexpr int classFlexible = 0, classDigital = 1, classDac = 2, classOther = 99;
constexpr int digitalIn = 0, digitalOut = 1, analogIn = 2, analogOut = 3, buzzer = 4, timerCounter = 5;
} // namespace ljmode

// The U3's and U6's own pin page, the configure action of the pins-and-ports dialog for a pin with a range;
// `position` is the pin's place in its port (the U6 pairs even and odd inputs). Returns the modal result.
int EditLabJackFlexiblePin(TPin& pin, bool u3, int position, const std::function<int(TPropPage&)>& interact = {});

class TLJFlexiblePort : public TLJPort {
    MX_CLASS(TLJFlexiblePort, TLJPort)
public:
    std::uint8_t Letter = 0;
    TLJFlexibleDevice* Owner = nullptr;
    int BaseLine() const;
    // The request step of this port (not for the timer/counter port).
    void QueueRequests();
    void MachEsJetzt() override;
    void SimStart() override;

protected:
    void addPin(const AnsiString& name, const AnsiString& label, Extended min, Extended max, bool configurable,
                int pinClass, int mode, bool output, bool digital);
    void buildTimerCounter(int timers);
};

class TU3FlexiblePort : public TLJFlexiblePort {
    MX_CLASS(TU3FlexiblePort, TLJFlexiblePort)
public:
    void Build(char letter);
};

class TU6FlexiblePort : public TLJFlexiblePort {
    MX_CLASS(TU6FlexiblePort, TLJFlexiblePort)
public:
    void Build(char letter);
};

// What the U3 and U6 share; the device classes fill in type, timer count and the differences of the step.
class TLJFlexibleDevice : public TIOInterface {
    MX_CLASS(TLJFlexibleDevice, TIOInterface)
public:
    std::int32_t DeviceType = 0;
    int MaxTimers = 2;
    double StepWaitMs = 0.3;
    AnsiString Address = "1";
    std::int32_t Handle = 0;
    int NumTimers = 0;
    int PinOffset = 4;
    int ClockBase = 2;
    int Divisor = 1;
    std::array<int, 4> TimerMode{10, 10, 10, 10};
    std::array<bool, 2> CounterEnabled{false, false};
    // The counters the run uses: the enabled ones, but counter 0 under a divided clock (set at run start).
    std::array<bool, 2> RunCounters{false, false};
    std::array<RunEdge, 2> CounterReset; // a falling reset pin within the run resets its counter
    std::array<int, 4> TimerLine{};
    std::array<int, 2> CounterLine{};

    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    int ShowConfigDialog() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;

    bool CheckBinding();
    TLJFlexiblePort* PortByLetter(char letter) const;
    // The FIO/EIO pin on line 0..15, or null.
    TPin* LinePin(int line) const;
    bool IsU3() const { return DeviceType == 3; }

protected:
    void finishCreate(std::int32_t type, const char* name, int timers, const char* letters);
    void step();
};

class TLabJack_U3 : public TLJFlexibleDevice {
    MX_CLASS(TLabJack_U3, TLJFlexibleDevice)
public:
    void Create() override;
    AnsiString Praefix() const override { return "U3"; }
    AnsiString BiboName() const override { return "LabJack U3"; }
    AnsiString Beschriftung() const override { return "LabJack U3"; }
};

class TLabJack_U6 : public TLJFlexibleDevice {
    MX_CLASS(TLabJack_U6, TLJFlexibleDevice)
public:
    void Create() override;
    AnsiString Praefix() const override { return "U6"; }
    AnsiString BiboName() const override { return "LabJack U6"; }
    AnsiString Beschriftung() const override { return "LabJack U6"; }
};

// The U3's clock bases and its timer/counter line choices.
const std::vector<AnsiString>& U3ClockBases();
const std::vector<AnsiString>& LabJackPinOffsets();

} // namespace mx
