#include "panel/view_keys.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

namespace mx {

int ChosenRow(const QAbstractItemView& view)
{
    const QModelIndex current = view.currentIndex();
    const QItemSelectionModel* selection = view.selectionModel();
    return current.isValid() && selection && selection->isSelected(current) ? current.row() : -1;
}

namespace {

QAbstractItemView* viewOf(QWidget& editor)
{
    for (QWidget* w = editor.parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return view;
    return nullptr;
}

} // namespace

bool TabLeavingDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
            const QPointer<QAbstractItemView> view = viewOf(*editor);
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The view has the focus back; the key moves it on as it does from the view itself.
            if (view) {
                QKeyEvent leave(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, mods);
                QCoreApplication::sendEvent(view, &leave);
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void LeaveGridWithTab(QAbstractItemView& view)
{
    view.setTabKeyNavigation(false);
    QAbstractItemDelegate* delegate = view.itemDelegate();
    if (!dynamic_cast<TabLeavingDelegate*>(delegate) &&
        (!delegate || delegate->metaObject() == &QStyledItemDelegate::staticMetaObject))
        view.setItemDelegate(new TabLeavingDelegate(&view));
}

void TabToCheckedRadio(QWidget& root)
{
    for (QRadioButton* button : root.findChildren<QRadioButton*>()) {
        // The group is the exclusive radio buttons of one parent; the checked one is its only Tab stop.
        const auto follow = [button] {
            QWidget* parent = button->parentWidget();
            if (!button->isChecked() || !button->autoExclusive() || !parent)
                return;
            for (QRadioButton* b : parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                if (b->autoExclusive())
                    b->setFocusPolicy(b == button ? Qt::FocusPolicy(b->focusPolicy() | Qt::TabFocus)
                                                  : Qt::FocusPolicy(b->focusPolicy() & ~Qt::TabFocus));
        };
        QObject::connect(button, &QRadioButton::toggled, button, follow);
        follow();
    }
}

} // namespace mx
