#pragma once
// The run control's timers on Qt: precise timers whose ticks arrive as events on the main thread.

#include <QObject>
#include <QTimer>

#include "core/run_control.h"

namespace mx {

class TQtRunTimer : public QObject, public IRunTimer {
    Q_OBJECT
public:
    explicit TQtRunTimer(int intervalMs, QObject* parent = nullptr);
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace mx
