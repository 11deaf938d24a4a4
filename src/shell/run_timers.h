#pragma once
// The run control's timers on Qt: ticks on the main thread, one for every interval that passed on the clock
// (a pause is made up at once), so that the slow mode's steps and the components' 50 ms ticks keep time.

#include "core/run_control.h"
#include "platform/catch_up_timer.h"

namespace mx {

class TQtRunTimer : public IRunTimer {
public:
    explicit TQtRunTimer(int intervalMs);
    void SetEnabled(bool enabled) override { m_timer.SetEnabled(enabled); }
    bool IsEnabled() const override { return m_timer.Enabled(); }
    bool CatchingUp() const override { return m_timer.CatchingUp(); }
    void SetNestedTicks(std::function<bool()> wanted) override { m_timer.SetNestedTicks(std::move(wanted)); }

private:
    CatchUpTimer m_timer;
};

} // namespace mx
