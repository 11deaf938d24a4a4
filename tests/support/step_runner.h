#pragma once
// Drives one component's pins step by step: every input gets its own driver pin that a test sets; outputs are
// read back directly. Unset inputs start unconnected (unbound), as on a sheet without wires.

#include <memory>
#include <vector>

#include "core/component.h"

namespace mx::test {

class StepRunner {
public:
    explicit StepRunner(TIOBauteil& component);

    // Binds input i to its driver and sets the driver's value.
    void Set(int input, Extended value);
    void SetLogic(int input, bool high) { Set(input, high ? kHigh : kLow); }
    // A text driver ("$" pin): the input reads the text.
    void SetText(int input, const AnsiString& text);
    // Leaves input i unconnected.
    void Open(int input);

    void Reset() { m_c.ResetRun(); }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            m_c.Calculate();
    }
    // Sets inputs from a list (one value per input, in order), then steps once.
    void StepWith(std::initializer_list<Extended> inputs);

    Extended Out(int i) const { return m_c.Outputs[i]->Value; }
    bool OutLogic(int i) const { return m_c.Outputs[i]->Value >= kThreshold; }
    const AnsiString& OutText(int i) const { return m_c.Outputs[i]->Text; }
    TBauteilPin& Driver(int input) { return *m_drivers[input]; }

private:
    TIOBauteil& m_c;
    std::vector<std::unique_ptr<TBauteilPin>> m_drivers;
};

} // namespace mx::test
