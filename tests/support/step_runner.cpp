/*
 * Feeds a component from driver pins owned by the runner, one for each input it has at
 * construction; later inputs get none.
 */
#include "support/step_runner.h"

namespace mx::test {

StepRunner::StepRunner(TIOBauteil& component) : m_c(component)
{
    for (int i = 0; i < component.InputCount; ++i) {
        auto d = std::make_unique<TBauteilPin>();
        d->Name = "D" + std::to_string(i);
        m_drivers.push_back(std::move(d));
    }
}

void StepRunner::Set(int input, Extended value)
{
    TBauteilPin& d = *m_drivers[input];
    // SetText leaves a "$" name behind, so the driver is renamed before it carries a number again.
    if (d.IsTextPin())
        d.Name = "D";
    d.Value = value;
    m_c.Inputs[input]->BindSource(&d);
}

void StepRunner::SetText(int input, const AnsiString& text)
{
    TBauteilPin& d = *m_drivers[input];
    d.Name = "$D";
    d.SetPinText(text);
    m_c.Inputs[input]->BindSource(&d);
}

void StepRunner::Open(int input) { m_c.Inputs[input]->BindSource(nullptr); }

void StepRunner::StepWith(std::initializer_list<Extended> inputs)
{
    // A shorter list leaves the remaining inputs as they were: {5, 0} sets inputs 0 and 1 only.
    int i = 0;
    for (Extended v : inputs)
        Set(i++, v);
    Step();
}

} // namespace mx::test
