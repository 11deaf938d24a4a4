#pragma once
// Small components for tests: a configurable one, a source that writes what a test sets, a probe that records
// what it reads, a stepping counter with a run state, and a fake hardware component.

#include <functional>

#include "core/component.h"
#include "core/grundbt.h"
#include "core/sheet.h"

namespace mx::test {

class TestComponent : public TIOBauteil {
    MX_CLASS(TestComponent, TIOBauteil)
public:
    TestComponent() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
    }
    AnsiString GetDisplayName() const override { return "Testbaustein"; }
};

// Writes `value` to its output every step (analog, or logic when `logic` is set).
class TestSource : public TGrundBT {
    MX_CLASS(TestSource, TGrundBT)
public:
    TestSource() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(0);
        SetOutputCount(1);
        ShortName = "SRC";
    }
    void Calculate() override
    {
        if (logic)
            WriteOutputLogic(0, value >= 2.5L);
        else
            WriteOutputAnalog(0, value);
    }
    Extended value = 0;
    bool logic = false;
};

// Reads its input every step.
class TestProbe : public TGrundBT {
    MX_CLASS(TestProbe, TGrundBT)
public:
    TestProbe() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(0);
        ShortName = "PRB";
    }
    void Calculate() override
    {
        analog = ReadInputAnalog(0);
        logic = ReadInputLogic(0);
        ++steps;
    }
    Extended analog = 0;
    bool logic = false;
    int steps = 0;
};

// Passes its input to its output; counts steps and keeps the count as run state "Z".
class TestCounter : public TGrundBT {
    MX_CLASS(TestCounter, TGrundBT)
public:
    TestCounter() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(1);
        ShortName = "CNT";
        WantsTick = true;
    }
    void Calculate() override
    {
        ++count;
        WriteOutputAnalog(0, ReadInputAnalog(0));
        if (onCalculate)
            onCalculate();
    }
    void ResetRun() override
    {
        count = 0;
        WriteOutputAnalog(0, 0);
        ++resets;
    }
    void TimerTick() override { ++ticks; }
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int) override;
    int count = 0;
    int resets = 0;
    int ticks = 0;
    std::function<void()> onCalculate;
};

// A hardware component whose device "waits" by running the idle callback.
class TestHardware : public TGrundBT, public IHardwareComponent {
    MX_CLASS(TestHardware, TGrundBT)
public:
    TestHardware() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(0);
        SetOutputCount(1);
        ShortName = "HW";
    }
    void SetIdleCallback(std::function<void()> callback) override { idle = std::move(callback); }
    void ScanDevices() override { ++scans; }
    void Calculate() override
    {
        ++calls;
        for (int i = 0; i < waitRounds && idle; ++i)
            idle();
    }
    std::function<void()> idle;
    int scans = 0;
    int calls = 0;
    int waitRounds = 0;
};

// Registers the test classes (idempotent).
void RegisterTestComponents();

} // namespace mx::test
