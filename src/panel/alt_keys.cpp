#include "panel/alt_keys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

namespace mx {

namespace {

// The X11 modifier bit of the keyboard's third level (AltGr); Wayland reports xkb's Mod5 on the same bit.
constexpr quint32 kLevelThreeMask = 0x80;

// The dynamic property that marks an action whose shortcut stays in its own window.
constexpr char kOwnWindowShortcut[] = "mxOwnWindowShortcut";

// The active tool window's parent window has an enabled action, kept in its own window, for the key.
bool ParentKeepsKey(const QKeyEvent& key)
{
    QWidget* active = QApplication::activeWindow();
    if (!active || QApplication::activePopupWidget() || active->windowType() != Qt::Tool ||
        !active->parentWidget())
        return false;
    const QKeySequence typed(key.keyCombination());
    for (const QAction* action : active->parentWidget()->window()->findChildren<QAction*>())
        if (action->property(kOwnWindowShortcut).toBool() && action->isEnabled() &&
            action->shortcuts().contains(typed))
            return true;
    return false;
}

// Qt looks a key up as a shortcut after it has offered it to the focus widget as a shortcut override, and
// takes a shortcut of a tool window's parent window when the active window's type is Qt::Tool. For that
// look-up only, the active tool window has the type of a window of its own (the window system is not told);
// the type comes back with the next event the application sees: the shortcut event of the key, the key
// itself, or whatever comes first when neither comes.
class AltKeyWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const bool override = e->type() == QEvent::ShortcutOverride;
        if (m_override && !(override && e == m_override))
            giveTypeBack();
        if (!override || m_override)
            return false;
        const auto& key = *static_cast<QKeyEvent*>(e);
        if (HeldAlt(key)) {
            keepInWindow(e);
        } else if (ParentKeepsKey(key)) {
            // The focus widget's own key: no shortcut looks at it, the tool window's key handling gets it.
            e->accept();
            return true;
        }
        return false;
    }

private:
    void keepInWindow(QEvent* e)
    {
        QWidget* active = QApplication::activeWindow();
        if (!active || QApplication::activePopupWidget() || active->windowType() != Qt::Tool ||
            !active->parentWidget())
            return;
        m_window = active;
        m_flags = active->windowFlags();
        m_override = e;
        active->overrideWindowFlags((m_flags & ~Qt::WindowType_Mask) | Qt::Window);
    }

    void giveTypeBack()
    {
        if (m_window)
            m_window->overrideWindowFlags(m_flags);
        m_window = nullptr;
        m_override = nullptr;
    }

    QPointer<QWidget> m_window;
    Qt::WindowFlags m_flags;
    // The shortcut override being delivered now (it passes the watcher once for each widget it reaches).
    QEvent* m_override = nullptr;
};

} // namespace

// Qt reports AltGr as the group switch, not as Alt; Ctrl+Alt stands for AltGr on some keyboards and remote
// desktops, and a third-level character typed while Alt is held came from AltGr as well.
bool HeldAlt(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers();
    return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) &&
           !(key.nativeModifiers() & kLevelThreeMask);
}

void KeepShortcutInItsWindow(QAction* action)
{
    action->setProperty(kOwnWindowShortcut, true);
}

void KeepAltKeysInTheirWindow()
{
    static QPointer<AltKeyWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new AltKeyWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace mx
