#include "shell/dialog_activation.h"
#include "shell/file_dialog_folders.h"

#include <unordered_map>
#include <unordered_set>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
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
            if (!e->spontaneous() && w->isWindow() && qobject_cast<QDialog*>(w))
                shown(w);
            break;
        case QEvent::WindowActivate:
            if (w->isWindow())
                m_lastActive = w;
            break;
        case QEvent::Close:
            if (e->spontaneous() && w->isWindow())
                windowManagerCloses(w);
            break;
        // A key a shortcut takes (F9 on the panel) reaches no widget as a key press: it is the user's too.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            m_userActed = true;
            break;
        case QEvent::Hide:
            if (!e->spontaneous())
                hidden(w);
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

    void hidden(QWidget* dialog)
    {
        const auto it = m_openers.find(dialog);
        if (it == m_openers.end())
            return;
        QWidget* opener = live(it->second);
        // Only the dialog the user was in hands on; one closed while another application has the keys, or
        // after the user went to another of our windows, leaves the activation where it is. A close the
        // window manager delivers is the user's own in the dialog, whatever the application's state (below).
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        if (!opener || m_lastActive != dialog || (!active && m_closeAsked != dialog))
            return;
        m_lastActive = opener;
        askFor(*opener, *dialog);
        if (m_given.count(dialog) || !active)
            insistFor(opener);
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

    // The window system still has the focus on the closing dialog's window. Qt asks the window manager for
    // the activation only when the window with the focus is not the asking window's own (a dialog is its own
    // through its transient parent); otherwise Qt moves the focus itself, and the window manager, handing the
    // activation on as the dialog's window goes, overrides that (openbox skips tool windows: the main window
    // under the panel would get the keys). The closed dialog stands apart from its opener while it asks.
    static void askFor(QWidget& opener, QWidget& closed)
    {
        QWindow* window = closed.windowHandle();
        const QPointer<QWindow> parent = window ? window->transientParent() : nullptr;
        if (parent)
            window->setTransientParent(nullptr);
        opener.activateWindow();
        if (parent)
            window->setTransientParent(parent);
    }

    // A box the run showed by itself, or a dialog the window manager closed while it held the keyboard,
    // closes while the window manager may still hand the activation to a window of its own choosing (its
    // answer to the unmapping, which may come after the opener had the activation): for a moment the opener
    // asks again whenever another window of ours has it, unless the user went elsewhere (a key or a click) or
    // a dialog came. Once the opener has held the activation a while, the window manager has answered: a
    // window activated after that is the user's choice (a click on its title bar, Alt+Tab).
    void insistFor(QWidget* opener)
    {
        constexpr int kTickMs = 50, kTicks = 20, kHeldMs = 150;
        m_userActed = false;
        auto* timer = new QTimer(this);
        timer->setInterval(kTickMs);
        connect(
            timer, &QTimer::timeout, this,
            [this, timer, tries = 0, held = QElapsedTimer(), window = QPointer<QWidget>(opener)]() mutable {
                QWidget* active = QApplication::activeWindow();
                const bool dialogCame = qobject_cast<QDialog*>(active) && active->isVisible();
                if (active != window)
                    held.invalidate();
                else if (!held.isValid())
                    held.start();
                if (!window || !window->isVisible() || m_userActed || dialogCame || ++tries > kTicks ||
                    (held.isValid() && held.elapsed() >= kHeldMs)) {
                    timer->deleteLater();
                    return;
                }
                if (active && active != window)
                    window->activateWindow();
            });
        timer->start();
    }

    std::unordered_map<QObject*, QPointer<QWidget>> m_openers;
    // Dialogs whose opener was given, not taken from the activation.
    std::unordered_set<QObject*> m_given;
    // The window the window manager is closing now.
    QPointer<QWidget> m_closeAsked;
    // The top-level window activated last.
    QPointer<QWidget> m_lastActive;
    bool m_userActed = false;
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
    WatchWindowTitles();
    WatchOneLineFields();
    WatchFileDialogFolders();
    GuardEmptyPastes();
}

} // namespace mx
