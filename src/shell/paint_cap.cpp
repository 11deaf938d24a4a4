#include "shell/paint_cap.h"

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mx {

struct TRunPaintCap::Window {
    QPointer<QObject> object;
    std::chrono::steady_clock::time_point lastPaint{};
    bool waiting = false;   // a paint was held back and is posted again at its turn
    std::uint64_t hold = 0; // the timer that posts it; an older timer still pending finds another number
};

struct TRunPaintCap::Windows {
    std::unordered_map<QObject*, Window> map;
};

TRunPaintCap::TRunPaintCap() = default;

TRunPaintCap::~TRunPaintCap()
{
    SetActive(false);
}

void TRunPaintCap::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        m_windows = std::make_unique<Windows>();
        qApp->installEventFilter(this);
        return;
    }
    qApp->removeEventFilter(this);
    // What waits is painted now; timers of held-back paints may still come and find no window list.
    for (auto& [key, w] : m_windows->map)
        if (w.waiting && w.object)
            QCoreApplication::postEvent(w.object, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    m_windows.reset();
}

void TRunPaintCap::repost(QObject* w, std::uint64_t hold)
{
    if (!m_windows)
        return;
    auto it = m_windows->map.find(w);
    // A timer armed for an earlier hold (of this run or one before) would let a paint through before its
    // turn, and every hold after it would keep a second timer going.
    if (it == m_windows->map.end() || !it->second.object || !it->second.waiting || it->second.hold != hold)
        return;
    it->second.waiting = false;
    it->second.lastPaint = {}; // its turn: the posted request goes through
    QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool TRunPaintCap::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest || !m_windows || !watched->isWidgetType() ||
        !static_cast<QWidget*>(watched)->isWindow())
        return false;
    Window& w = m_windows->map[watched];
    if (w.object != watched) // new, or another window at a freed one's address
        w = Window{watched};
    const auto now = std::chrono::steady_clock::now();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        w.lastPaint + std::chrono::milliseconds(kRunPaintIntervalMs) - now);
    if (wait.count() <= 0) {
        w.lastPaint = now;
        return false;
    }
    // Held back: the window keeps its dirty region and asks for no further paint until one is delivered, so
    // one request posted at the turn paints everything that changed meanwhile.
    if (!w.waiting) {
        w.waiting = true;
        w.hold = ++m_holds;
        QTimer::singleShot(wait, Qt::PreciseTimer, this,
                           [this, watched, hold = w.hold] { repost(watched, hold); });
    }
    return true;
}

} // namespace mx
