#include "panel/paste_guard.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "platform/selection_watch.h"

namespace mx {

namespace {

// The multi-line field `w` is, or whose viewport it is, when the user may type into it.
QWidget* EditableField(QObject* w)
{
    for (QObject* o : {w, w ? w->parent() : nullptr}) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(o)) {
            if ((o == w || plain->viewport() == w) && (plain->textInteractionFlags() & Qt::TextEditable))
                return plain;
        } else if (auto* rich = qobject_cast<QTextEdit*>(o)) {
            if ((o == w || rich->viewport() == w) && (rich->textInteractionFlags() & Qt::TextEditable))
                return rich;
        }
    }
    return nullptr;
}

// A field of any kind that reads the clipboard on a paste: a multi-line one, a one-line one (a grid's cell
// editor included), a spin box or an editable combo box. The last two take the keys and the keyboard's
// context menu themselves and hand them to their edit directly, past this filter.
bool TypingField(QObject* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return !spin->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->isEditable() && combo->lineEdit() && !combo->lineEdit()->isReadOnly();
    return EditableField(w) != nullptr;
}

// The clipboard (or the primary selection) offers text: the program's multi-line fields take plain text only.
// Without an owner it offers no format at all.
bool OffersText(QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && data->hasText();
}

class PasteGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(e);
            if (!key->matches(QKeySequence::Paste) || !TypingField(watched))
                return false;
            // As the field reads it: Ctrl+Shift+Insert pastes the primary selection where there is one.
            const bool selection = QGuiApplication::clipboard()->supportsSelection() &&
                                   key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                                   key->key() == Qt::Key_Insert;
            WatchSelectionRead(selection ? XSelection::Primary : XSelection::Clipboard);
            if (!EditableField(watched) ||
                OffersText(selection ? QClipboard::Selection : QClipboard::Clipboard))
                return false;
            key->accept();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // The middle button pastes the primary selection where the click is.
            if (static_cast<QMouseEvent*>(e)->button() != Qt::MiddleButton ||
                !QGuiApplication::clipboard()->supportsSelection() || !TypingField(watched))
                return false;
            WatchSelectionRead(XSelection::Primary);
            if (!EditableField(watched) || OffersText(QClipboard::Selection))
                return false;
            e->accept();
            return true;
        }
        case QEvent::Hide: {
            // A field's context menu closes before the entry chosen acts: its paste entry then acts only on
            // text the clipboard still offers (the program that copied may have quit while the menu was
            // open).
            auto* menu = qobject_cast<QMenu*>(watched);
            if (!menu || !TypingField(menu->parent()))
                return false;
            WatchSelectionRead(XSelection::Clipboard);
            if (!EditableField(menu->parent()))
                return false;
            for (QAction* action : menu->actions())
                if (action->objectName() == QLatin1String("edit-paste") && action->isEnabled() &&
                    !OffersText(QClipboard::Clipboard))
                    action->setEnabled(false);
            return false;
        }
        case QEvent::ContextMenu:
            // A field's context menu enables its paste entry by what the clipboard offers.
            if (TypingField(watched))
                WatchSelectionRead(XSelection::Clipboard);
            return false;
        default:
            return false;
        }
    }
};

} // namespace

void GuardEmptyPastes()
{
    static QPointer<PasteGuard> guard;
    if (guard || !qApp)
        return;
    guard = new PasteGuard(qApp);
    qApp->installEventFilter(guard);
}

} // namespace mx
