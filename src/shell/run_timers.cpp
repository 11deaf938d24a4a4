#include "shell/run_timers.h"

namespace mx {

TQtRunTimer::TQtRunTimer(int intervalMs, QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A tick queued before the timer was disabled is dropped.
        if (m_timer.isActive() && OnTimer)
            OnTimer();
    });
}

void TQtRunTimer::SetEnabled(bool enabled)
{
    if (enabled == m_timer.isActive())
        return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace mx
