#include "shell/dialog_activation.h"
#include "shell/file_dialog_folders.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "panel/alt_keys.h"
#include "panel/circuit_windows.h"
#include "panel/paste_guard.h"
#include "panel/popup_escape.h"
#include "panel/user_text.h"
#include "panel/view_keys.h"
#include "platform/window_focus.h"

namespace mx {

namespace {

// A dialog's opener is the window given for it, else the window active when it was shown (else the one active
// last): the window the user worked in, an outer dialog for a nested one. A dialog closed while it is the
// active window gives the activation back to its opener.
class DialogActivation : public QObject {
public:
    using QObject::QObject;

    void give(QWidget* dialog, QWidget* window)
    {
        note(dialog, window);
        m_given.insert(dialog);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (e->type()) {
        case QEvent::Show:
            if (!e->spontaneous() && w->isWindow() && qobject_cast<QDialog*>(w)) {
                shown(w);
                watchGoing(w);
            }
            break;
        case QEvent::WindowActivate:
            if (w->isWindow())
                m_lastActive = w;
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (e->spontaneous())
                delivering(static_cast<QInputEvent*>(e)->timestamp());
            break;
        case QEvent::Close:
            if (e->spontaneous() && w->isWindow()) {
                // The window manager's close of a window the user closed a moment before (it handled the key
                // before it took in that the window went) was typed where the keys went since.
                if (!w->isVisible()) {
                    CloseWhereTheFocusIs();
                    return true;
                }
                windowManagerCloses(w);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The window a dialog hands back to: a closed dialog hands on to its own opener.
    QWidget* live(QWidget* window) const
    {
        // A dialog shown again may name one that named it before: the walk ends after every dialog.
        for (std::size_t steps = 0; window && !window->isVisible(); ++steps) {
            const auto it = m_openers.find(window);
            window = it != m_openers.end() && steps < m_openers.size() ? it->second.data() : nullptr;
        }
        return window;
    }

    void note(QWidget* dialog, QWidget* opener)
    {
        if (m_openers.find(dialog) == m_openers.end())
            connect(dialog, &QObject::destroyed, this, [this, dialog] {
                m_openers.erase(dialog);
                m_given.erase(dialog);
            });
        m_openers[dialog] = opener;
    }

    void shown(QWidget* dialog)
    {
        QWidget* active = QApplication::activeWindow();
        if (active == dialog || m_given.count(dialog))
            return;
        note(dialog, live(active ? active : m_lastActive.data()));
    }

    // The dialog's window is about to go from the screen. It hands the activation on now, while it still has
    // the keys: the window system's focus then leaves it before its window goes, and the window manager has
    // no focus to hand on as it goes (openbox, which skips tool windows, would give it to the main window
    // under the panel). Nothing asks again later: a window activated after this is the user's choice (a click
    // on its title bar, Alt+Tab), however soon it comes.
    void watchGoing(QWidget* dialog)
    {
        QWindow* window = dialog->windowHandle();
        if (!window || m_openers.find(dialog) == m_openers.end() || !m_watched.insert(window).second)
            return;
        connect(window, &QObject::destroyed, this, [this, window] { m_watched.erase(window); });
        connect(window, &QWindow::visibleChanged, this, [this, dialog](bool visible) {
            if (!visible)
                going(dialog);
        });
    }

    void going(QWidget* dialog)
    {
        const auto it = m_openers.find(dialog);
        if (it == m_openers.end())
            return;
        QWidget* opener = live(it->second);
        // Only the dialog the user was in hands on; one closed while another application has the keys, or
        // after the user went to another of our windows, leaves the activation where it is. A close the
        // window manager delivers is the user's own in the dialog, whatever the application's state (below).
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        if (!opener || opener == dialog || m_lastActive != dialog || (!active && m_closeAsked != dialog))
            return;
        m_lastActive = opener;
        handOn(*opener, *dialog);
    }

    // The user closed the window through the window manager (Alt+F4, the close box, its window menu). For
    // its key the window manager holds the keyboard, which takes the focus from the window until the key is
    // released; a window manager slow to send the close (a busy machine) leaves the application counting
    // itself inactive when the close arrives. Such a close still hands on. It is the close's alone: a
    // dialog that refused it and is hidden later is not.
    void windowManagerCloses(QWidget* window)
    {
        m_closeAsked = window;
        QTimer::singleShot(0, this, [this] { m_closeAsked = nullptr; });
    }

    // The user's key or click being delivered now, by the window system's time; forgotten once the events at
    // hand are delivered.
    void delivering(std::uint32_t time)
    {
        m_inputTime = time;
        if (!m_inputForgetQueued) {
            m_inputForgetQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_inputTime = 0;
                m_inputForgetQueued = false;
            });
        }
    }

    // Where the program moves the window system's focus itself (X11), the dialog's window hands it to the
    // opener's, if the focus is still the dialog's (the user may have gone elsewhere meanwhile, which stays),
    // as of the user's key or click that closes it. Elsewhere, or for an opener not on the screen yet (a
    // window made anew), the opener asks for the activation.
    void handOn(QWidget& opener, QWidget& closed)
    {
        if (MovesWindowSystemFocus()) {
            const QWindow* from = closed.windowHandle();
            const std::uint32_t time = m_closeAsked == &closed ? 0 : m_inputTime;
            if (!from || HandOnWindowSystemFocus(*from, opener.windowHandle(), time) != FocusHandOn::Kept)
                return;
        }
        opener.activateWindow();
    }

    std::unordered_map<QObject*, QPointer<QWidget>> m_openers;
    // Dialogs whose opener was given, not taken from the activation.
    std::unordered_set<QObject*> m_given;
    // The dialogs' windows watched for going.
    std::unordered_set<QObject*> m_watched;
    // The window the window manager is closing now.
    QPointer<QWidget> m_closeAsked;
    // The top-level window activated last.
    QPointer<QWidget> m_lastActive;
    // The window system's time of the user's input being delivered (0: none).
    std::uint32_t m_inputTime = 0;
    bool m_inputForgetQueued = false;
};

QPointer<DialogActivation> g_watcher;

} // namespace

void ReturnActivationAfterDialogs()
{
    if (g_watcher || !qApp)
        return;
    g_watcher = new DialogActivation(qApp);
    qApp->installEventFilter(g_watcher);
}

void ReturnActivationTo(QWidget& dialog, QWidget& window)
{
    if (g_watcher)
        g_watcher->give(&dialog, &window);
}

void WatchProgramWindows()
{
    WatchPopupEscape();
    WatchCircuitWindows();
    WatchViewKeys();
    KeepAltKeysInTheirWindow();
    ReturnActivationAfterDialogs();
    CloseWhereTheFocusIsForWindowsGone();
    WatchWindowTitles();
    WatchOneLineFields();
    WatchFileDialogFolders();
    GuardEmptyPastes();
}

} // namespace mx
