#include "panel/circuit_windows.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "core/run_state.h"
#include "platform/clock.h"

namespace mx {

namespace {

int g_opening = 0;

// The widgets that take the mouse while a window the circuit opened stands; kept by whoever makes them,
// before or after the watcher.
std::vector<QPointer<QWidget>>& liveWidgets()
{
    static std::vector<QPointer<QWidget>> live;
    return live;
}

class CircuitWindows : public QObject {
public:
    using QObject::QObject;

    bool Stands()
    {
        prune();
        return !m_standing.empty();
    }
    bool IsStanding(const QObject* w)
    {
        prune();
        return std::any_of(m_standing.begin(), m_standing.end(),
                           [w](const QPointer<QWidget>& s) { return s == w; });
    }
    QWidget* Standing()
    {
        prune();
        return m_standing.empty() ? nullptr : m_standing.back().data();
    }
    bool JustClosed() const
    {
        // The rest belongs to the run in which the window closed.
        return m_closedOnce && !m_personSinceClosed && m_closedInRun == RunsStarted() &&
               GetClock().TickCount() - m_closedAt < kCircuitWindowRestMs;
    }
    void CloseAll()
    {
        prune();
        const std::vector<QPointer<QWidget>> standing = m_standing;
        for (const QPointer<QWidget>& w : standing) {
            if (!w)
                continue;
            if (auto* dialog = qobject_cast<QDialog*>(w.data()))
                dialog->reject();
            else
                w->close();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (e->type()) {
        case QEvent::Show:
            // Sent before the window system sees the window: its modality is taken off before it applies.
            if (g_opening > 0 && !e->spontaneous() && w->isWindow() && qobject_cast<QDialog*>(w) &&
                w->windowModality() != Qt::NonModal && !Stands()) {
                w->setWindowModality(Qt::NonModal);
                m_standing.push_back(w);
            }
            return false;
        case QEvent::Hide:
            if (!e->spontaneous() && IsStanding(w)) {
                m_standing.erase(std::remove(m_standing.begin(), m_standing.end(), w), m_standing.end());
                m_closedOnce = true;
                m_personSinceClosed = false;
                m_closedAt = GetClock().TickCount();
                m_closedInRun = RunsStarted();
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A press from the window system after the close is the person's next key: the rest has done its
            // part (the release of the key that closed the window is not).
            if (e->type() == QEvent::KeyPress && e->spontaneous())
                m_personSinceClosed = true;
            // Esc asks the stop wherever it is typed (the main window, the panel); in the window it closes
            // it.
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                return false;
            return takesNoInput(*w, false);
        case QEvent::MouseButtonPress:
            if (e->spontaneous())
                m_personSinceClosed = true;
            return takesNoInput(*w, true);
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return takesNoInput(*w, true);
        default:
            return false;
        }
    }

private:
    void prune()
    {
        m_standing.erase(std::remove_if(m_standing.begin(), m_standing.end(),
                                        [](const QPointer<QWidget>& w) { return w.isNull(); }),
                         m_standing.end());
    }

    // The widget is in a window other than the one the circuit opened (or a dialog or pop-up of it), while
    // that stands: as under a modal dialog it takes no input, except the mouse on the widgets kept live.
    bool takesNoInput(QWidget& w, bool mouse)
    {
        if (!Stands())
            return false;
        // A modal dialog opened since (from the circuit's window, or elsewhere before it): Qt blocks what it
        // covers.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return false;
        for (QWidget* p = &w; p; p = p->parentWidget())
            if (IsStanding(p))
                return false;
        // A box tells or asks without holding anything (a run's message, a question that stands): it is
        // closed as ever.
        if (qobject_cast<QMessageBox*>(w.window()))
            return false;
        if (mouse) {
            const std::vector<QPointer<QWidget>>& live = liveWidgets();
            for (QWidget* p = &w; p; p = p->isWindow() ? nullptr : p->parentWidget())
                if (std::find(live.begin(), live.end(), p) != live.end())
                    return false;
        }
        return true;
    }

    std::vector<QPointer<QWidget>> m_standing;
    bool m_closedOnce = false;
    bool m_personSinceClosed = false;
    std::uint32_t m_closedAt = 0;
    unsigned m_closedInRun = 0;
};

QPointer<CircuitWindows> g_watcher;

} // namespace

void WatchCircuitWindows()
{
    if (g_watcher || !qApp)
        return;
    g_watcher = new CircuitWindows(qApp);
    qApp->installEventFilter(g_watcher);
}

ScopedCircuitWindow::ScopedCircuitWindow()
    : m_nativeWasOff(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
{
    ++g_opening;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
}

ScopedCircuitWindow::~ScopedCircuitWindow()
{
    --g_opening;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, m_nativeWasOff);
}

bool CircuitWindowStands()
{
    return g_watcher && g_watcher->Stands();
}

bool IsCircuitWindow(const QObject* window)
{
    return g_watcher && window && g_watcher->IsStanding(window);
}

QWidget* StandingCircuitWindow()
{
    return g_watcher ? g_watcher->Standing() : nullptr;
}

bool CircuitWindowJustClosed()
{
    return g_watcher && g_watcher->JustClosed();
}

void CloseCircuitWindows()
{
    if (g_watcher)
        g_watcher->CloseAll();
}

void KeepLiveUnderCircuitWindows(QWidget& widget)
{
    std::vector<QPointer<QWidget>>& live = liveWidgets();
    live.erase(
        std::remove_if(live.begin(), live.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }),
        live.end());
    live.push_back(&widget);
}

} // namespace mx
