#pragma once
// A run timer that ticks only when the test fires it.

#include "core/run_control.h"

namespace mx::test {

class ManualRunTimer : public IRunTimer {
public:
    void SetEnabled(bool enabled) override { on = enabled; }
    bool IsEnabled() const override { return on; }
    // One tick, while enabled.
    void Fire()
    {
        if (on && OnTimer)
            OnTimer();
    }
    bool on = false;
};

} // namespace mx::test
