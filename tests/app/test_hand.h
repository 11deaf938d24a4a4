#pragma once
// The test's hand during a run: one pass, given again and again from the event loop and from every wait that
// lets events through. Two timers carry it: a timer does not fire inside its own handler, and what one pass
// does (a stop, a dialog) may run the waits in which the next pass must act.

#include <functional>

#include <QTimer>

namespace mx::test {

class TestHand {
public:
    // Every `intervalMs` (0: at every pass of an event loop).
    explicit TestHand(std::function<void()> pass, int intervalMs = 0)
    {
        for (QTimer* t : {&m_one, &m_other}) {
            t->setInterval(intervalMs);
            QObject::connect(t, &QTimer::timeout, [pass] { pass(); });
        }
    }
    void start()
    {
        m_one.start();
        m_other.start();
    }
    void stop()
    {
        m_one.stop();
        m_other.stop();
    }

private:
    QTimer m_one, m_other;
};

} // namespace mx::test
