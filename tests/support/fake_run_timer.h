#pragma once
// A run timer the test drives: Fire delivers one tick when enabled, as a real timer would.

#include "core/run_control.h"

namespace mx::test {

class FakeRunTimer : public IRunTimer {
public:
    void SetEnabled(bool enabled) override { on = enabled; }
    bool IsEnabled() const override { return on; }
    void Fire()
    {
        if (on && OnTimer)
            OnTimer();
    }
    bool on = false;
};

} // namespace mx::test
