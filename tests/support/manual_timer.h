#pragma once
// A run timer that fires only when a test says so.

#include "core/run_control.h"

namespace mx::test {

class ManualRunTimer : public IRunTimer {
public:
    void SetEnabled(bool enabled) override { on = enabled; }
    bool IsEnabled() const override { return on; }
    // Calls the handler when the timer is enabled.
    void Fire()
    {
        if (on && OnTimer)
            OnTimer();
    }
    bool on = false;
};

} // namespace mx::test
