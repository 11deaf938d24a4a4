/*
 * Passes every catch-up timer tick to the handler OnTimer currently holds.
 */
#include "shell/run_timers.h"

namespace mx {

TQtRunTimer::TQtRunTimer(int intervalMs) : m_timer(intervalMs)
{
    m_timer.OnTick = [this] {
        if (OnTimer)
            OnTimer();
    };
}

} // namespace mx
