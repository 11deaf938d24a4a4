#pragma once
// Test harness for devices: places a device in a hardware component and runs it the way a sheet does (idle
// callback, device scan, run start, steps, run stop) while the test drives the component's inputs and reads
// its outputs; shows property pages without a window; and a clock that moves by itself on every counter read.

#include <functional>
#include <memory>
#include <vector>

#include "core/property_page.h"
#include "io/hardware_component.h"
#include "platform/clock.h"
#include "support/step_runner.h"

namespace mx::test {

class DeviceHarness {
public:
    explicit DeviceHarness(std::unique_ptr<TIOInterface> device);
    template <class D> static std::unique_ptr<DeviceHarness> Make()
    {
        return std::make_unique<DeviceHarness>(NewObject<D>());
    }
    ~DeviceHarness();

    TBTHardware& Component() { return *m_component; }
    TIOInterface& Device() { return *m_component->Device; }
    template <class D> D& DeviceAs() { return static_cast<D&>(*m_component->Device); }

    // Component inputs (device outputs) by index; a driven input also counts as wired at run start.
    void Set(int input, Extended value);
    void SetLogic(int input, bool high) { Set(input, high ? kHigh : kLow); }
    void SetText(int input, const AnsiString& text);
    void Open(int input);
    // Marks component output i as wired (its device input is then Used at run start).
    void WireOutput(int output, bool wired = true);
    // Component pin index by name, -1 when none.
    int InputIndex(const AnsiString& name) const;
    int OutputIndex(const AnsiString& name) const;

    // Run start as the sheet does it: idle callback, ScanDevices, ResetRun; the run-active flag is on until
    // Stop. `runStarts` false: the device joins the run another harness started (its messages were told).
    void Start(bool runStarts = true);
    void Step(int n = 1);
    void Stop();
    bool Running() const { return m_running; }

    Extended Out(int output) const { return m_component->Outputs[output]->Value; }
    Extended Out(const AnsiString& name) const { return Out(OutputIndex(name)); }
    const AnsiString& OutText(int output) const { return m_component->Outputs[output]->Text; }

    // Steps run from inside a step through the idle callback (a waiting device), and the deepest nesting
    // seen.
    int idleSteps = 0;
    int maxDepth = 0;

private:
    void idle();
    std::unique_ptr<TBTHardware> m_component;
    std::unique_ptr<StepRunner> m_runner;
    int m_depth = 0;
    bool m_running = false;
};

// Shows property pages without a window while alive: records each page's caption and rows, lets the test edit
// the rows (`fill`), then answers `answer` (OK by default).
class PageRecorder {
public:
    struct Row {
        TPropKind kind;
        AnsiString caption;
    };
    struct Page {
        AnsiString caption;
        int helpContext = 0;
        bool pinButton = false;
        std::vector<Row> rows;
        bool HasRow(const AnsiString& caption) const;
    };

    PageRecorder();
    ~PageRecorder();
    PageRecorder(const PageRecorder&) = delete;
    PageRecorder& operator=(const PageRecorder&) = delete;

    std::function<void(TPropPage&)> fill;
    int answer = kPropOk;
    std::vector<Page> pages;

    // The first row of the page with this caption, cast to the row class (nullptr when none or another kind).
    template <class R> static R* Find(TPropPage& page, const AnsiString& caption)
    {
        for (auto& row : page.RowList)
            if (row->RowCaption == caption)
                return dynamic_cast<R*>(row.get());
        return nullptr;
    }

private:
    PropPageServices m_previous;
};

// A device's record as the project stream holds it, and reading one back into a device.
QByteArray DeviceBytes(TIOInterface& device);
void ReadDevice(TIOInterface& device, QByteArray bytes);

// A fake clock whose performance counter moves `stepUs` microseconds (and the tick count along) on every
// read, so busy waits end without a real clock.
class SteppingClock : public FakeClock {
public:
    std::int64_t PerformanceCounter() override
    {
        AdvanceUs(stepUs);
        return counter;
    }
    std::int64_t stepUs = 100;
};

} // namespace mx::test
