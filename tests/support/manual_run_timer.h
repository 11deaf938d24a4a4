#pragma once
// A run timer that ticks only when the test fires it.

#include "core/run_control.h"

namespace mx::test {

class ManualRunTimer : public IRunTimer {
public:
    void SetEnabled(bool enabled) override { on = enabled; }
    bool IsEnabled() const override { return on; }
    bool CatchingUp() const override { return catchingUp; }
    // One tick, while enabled.
    void Fire()
    {
        if (on && OnTimer)
            OnTimer();
    }
    bool on = false;
    // Set by a test: the ticks it fires stand for a pause being made up.
    bool catchingUp = false;
};

} // namespace mx::test
