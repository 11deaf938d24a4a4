#include "panel/view_keys.h"

#include "panel/alt_keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace mx {

QModelIndex ChosenIndex(const QAbstractItemView& view)
{
    const QModelIndex current = view.currentIndex();
    const QItemSelectionModel* selection = view.selectionModel();
    return current.isValid() && selection && selection->isSelected(current) ? current : QModelIndex();
}

int ChosenRow(const QAbstractItemView& view)
{
    const QModelIndex chosen = ChosenIndex(view);
    return chosen.isValid() ? chosen.row() : -1;
}

namespace {

// Connections to the view's double-click signals: doubleClicked, and the item widgets' itemDoubleClicked and
// cellDoubleClicked. QObject::receivers is protected; a pointer to it formed in a derived class may be used
// on any object.
int doubleClickReceivers(const QAbstractItemView& view)
{
    struct Probe : QObject {
        static int receiversOf(const QObject& object, const QByteArray& signal)
        {
            return (object.*(&Probe::receivers))(signal.constData());
        }
    };
    int count = 0;
    const QMetaObject* meta = view.metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() == QMetaMethod::Signal &&
            (name == "doubleClicked" || name == "itemDoubleClicked" || name == "cellDoubleClicked"))
            count += Probe::receiversOf(view, QByteArray::number(QSIGNAL_CODE) + method.methodSignature());
    }
    return count;
}

// Qt's item widgets connect doubleClicked to themselves, to emit their item signals.
int ownDoubleClickReceivers(const QAbstractItemView& view)
{
    if (qobject_cast<const QListWidget*>(&view)) {
        static const int own = doubleClickReceivers(QListWidget());
        return own;
    }
    if (qobject_cast<const QTreeWidget*>(&view)) {
        static const int own = doubleClickReceivers(QTreeWidget());
        return own;
    }
    if (qobject_cast<const QTableWidget*>(&view)) {
        static const int own = doubleClickReceivers(QTableWidget());
        return own;
    }
    return 0;
}

// QKeyEvent keeps its text in a protected member; a pointer to it formed in a derived class reaches it.
struct UntypedKey : QKeyEvent {
    static void clearText(QKeyEvent& event) { event.*(&UntypedKey::m_text) = QString(); }
};

// Alt+letter is a mnemonic. When no control of the window has the letter, the X11 key event still carries
// it, and a field, a list or a combo box would take it as typed. AltGr is not Alt (HeldAlt).
bool typedWithAlt(const QKeyEvent& key)
{
    return HeldAlt(key) && !key.text().isEmpty();
}

// Enter (Return or the keypad's) at the widget with the focus; the key's own receiver only, so that Enter in
// a cell editor open in a view is the editor's.
QWidget* enterAt(QObject* watched, const QKeyEvent& key)
{
    if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) ||
        (key.modifiers() & ~Qt::KeypadModifier) || watched != QApplication::focusWidget())
        return nullptr;
    return static_cast<QWidget*>(watched);
}

// The row the focus framed in a list whose rows are chosen one at a time (or in a range, Shift and Ctrl
// extending it): the current index while it is not highlighted. A grid's framed cell is where its keys edit
// and move on from, as they do in every grid; a list in a pop-up (a combo box's) is left to the pop-up.
QModelIndex framedIndex(const QAbstractItemView& view)
{
    const QAbstractItemView::SelectionMode mode = view.selectionMode();
    const QItemSelectionModel* selection = view.selectionModel();
    const QModelIndex current = view.currentIndex();
    if ((mode != QAbstractItemView::SingleSelection && mode != QAbstractItemView::ExtendedSelection &&
         mode != QAbstractItemView::ContiguousSelection) ||
        !selection || !current.isValid() || selection->isSelected(current) ||
        qobject_cast<const QTableView*>(&view) || view.window()->windowType() == Qt::Popup)
        return QModelIndex();
    return current;
}

// Chooses the row as a click on it does: it alone is highlighted, and it stays the current one.
void choose(QAbstractItemView& view, const QModelIndex& index)
{
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (view.selectionBehavior() == QAbstractItemView::SelectRows)
        flags |= QItemSelectionModel::Rows;
    else if (view.selectionBehavior() == QAbstractItemView::SelectColumns)
        flags |= QItemSelectionModel::Columns;
    view.selectionModel()->setCurrentIndex(index, flags);
    view.scrollTo(index);
}

// Where the view's own key handling moves its current index; moveCursor is protected, a pointer to it formed
// in a derived class may be used on any view. Home, End and the page keys only: the arrows of a tree fold
// and unfold while they move.
struct CursorMove : QAbstractItemView {
    static QModelIndex of(QAbstractItemView& view, int key)
    {
        CursorAction action;
        switch (key) {
        case Qt::Key_Home:
            action = MoveHome;
            break;
        case Qt::Key_End:
            action = MoveEnd;
            break;
        case Qt::Key_PageUp:
            action = MovePageUp;
            break;
        case Qt::Key_PageDown:
            action = MovePageDown;
            break;
        default:
            return view.currentIndex();
        }
        return (view.*(&CursorMove::moveCursor))(action, Qt::NoModifier);
    }
};

// The first arrow, Home, End or page key in a list whose framed row is not chosen chooses a row: an arrow
// the framed row (the view would move on from it, passing it by), the other keys the row they go to, or the
// framed row when they go to no other (a single row). Later keys move as the view moves them.
bool chooseWithFirstKey(QObject* watched, const QKeyEvent& key)
{
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view || watched != QApplication::focusWidget() || (key.modifiers() & ~Qt::KeypadModifier))
        return false;
    const QModelIndex framed = framedIndex(*view);
    if (!framed.isValid())
        return false;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const QModelIndex to = CursorMove::of(*view, key.key());
        if (to.isValid() && to != framed && (view->model()->flags(to) & Qt::ItemIsEnabled))
            return false; // the view moves there and chooses it
        break;
    }
    default:
        return false;
    }
    choose(*view, framed);
    return true;
}

// Enter on a view with the focus and a chosen row, or a list with a framed one (chosen now): the view's double
// click on that row, when that acts. Otherwise the key goes on, to the dialog's default button, which acts on
// the framed row chosen as well (a selection's OK, enabled by the choice).
bool enterAsDoubleClick(QObject* watched, const QKeyEvent& key)
{
    auto* view = qobject_cast<QAbstractItemView*>(enterAt(watched, key));
    if (!view)
        return false;
    QModelIndex chosen = ChosenIndex(*view);
    if (!chosen.isValid()) {
        chosen = framedIndex(*view);
        if (!chosen.isValid())
            return false;
        choose(*view, chosen);
    }
    if (!DoubleClickActs(*view))
        return false;
    emit view->doubleClicked(chosen);
    return true;
}

// Enter on a push or tool button with the focus clicks it, as Space does: a button that is not the dialog's
// automatic default (Abbrechen, a row's "...", a dialog's own tools) would hand the key to the default
// button, OK. A check box or a radio button leaves Enter to the dialog.
bool enterClicksButton(QObject* watched, const QKeyEvent& key)
{
    QWidget* at = enterAt(watched, key);
    auto* button = qobject_cast<QAbstractButton*>(at);
    if (!button || !button->isEnabled() ||
        !(qobject_cast<QPushButton*>(at) || qobject_cast<QToolButton*>(at)))
        return false;
    button->click();
    return true;
}

class ViewKeyWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto& key = *static_cast<QKeyEvent*>(event);
        // The key had its chance as a shortcut before it came here: no mnemonic of the window took it. Its
        // text goes, the key goes on (hot keys, the panel's keyboard). An open menu finds its items'
        // mnemonics by the text, Alt held or not.
        if (typedWithAlt(key) && !qobject_cast<QMenu*>(watched))
            UntypedKey::clearText(key);
        return chooseWithFirstKey(watched, key) || enterAsDoubleClick(watched, key) ||
               enterClicksButton(watched, key);
    }
};

QAbstractItemView* viewOf(QWidget& editor)
{
    for (QWidget* w = editor.parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return view;
    return nullptr;
}

} // namespace

bool DoubleClickActs(const QAbstractItemView& view)
{
    return doubleClickReceivers(view) > ownDoubleClickReceivers(view);
}

void WatchViewKeys()
{
    static QPointer<ViewKeyWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new ViewKeyWatcher(qApp);
    qApp->installEventFilter(watcher);
}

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

void PaintKeyFocus(QWidget& control, const QColor& behind)
{
    QPainter p(&control);
    p.setPen(QPen(qGray(behind.rgb()) < 128 ? Qt::white : Qt::black, 1, Qt::DotLine));
    p.drawRect(control.rect().adjusted(2, 2, -3, -3));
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
