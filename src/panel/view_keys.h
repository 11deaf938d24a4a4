#pragma once
// Lists and grids chosen and left with the keys as with the mouse. A view acts on the row the user chose,
// however it was chosen (a click, the arrows, Home/End, PgUp/PgDn, a letter): that row is the current one
// and it is highlighted. Focus entering a view without a current row makes its first row current without
// highlighting it (it is framed); that chooses nothing. In a list (not a grid, whose keys edit and move from
// the framed cell) the first arrow then chooses the framed row, Home, End and the page keys the row they go
// to (the framed one when they go to no other), as a click would. Enter on a view whose double click acts
// does what the double click does, on the chosen row (in a list, or the framed one, which it chooses), and
// Enter on a push or tool button with the focus clicks it; elsewhere Enter stays the dialog's (its default
// button). Tab and Shift+Tab leave a grid, also from a cell editor open in it, and enter a group of radio
// buttons at its checked one. In every field, list and combo box an Alt combination that no shortcut took
// types nothing; AltGr ("@", "€", "{" on German keyboards) is not Alt and types as always. A control the
// style draws no focus for (a colour field, a scroll bar that is a control of its own) is reached with Tab
// like any other and shows the focus itself.

#include <QStyledItemDelegate>

class QAbstractItemView;
class QColor;
class QModelIndex;

namespace mx {

// The row the user chose in the view: the current row while it is highlighted, else -1.
int ChosenRow(const QAbstractItemView& view);
// The index of that row (the current index while it is highlighted), else an invalid index.
QModelIndex ChosenIndex(const QAbstractItemView& view);

// A double click on the view acts: something of the program is connected to its double-click signal.
bool DoubleClickActs(const QAbstractItemView& view);

// Installs, once for the application, the watcher of these keys: the first key that moves in a list with the
// focus and a framed row chooses a row, Enter on a view with the focus and a chosen (or a list's framed) row
// is the view's double click when that acts, Enter on a button with the focus clicks it, and an Alt
// combination's text is taken out before any widget sees it. The main window installs it when it is made, and
// so does a stand-alone tool's start (RunToolMode).
void WatchViewKeys();

// A cell delegate whose editor gives Tab and Shift+Tab to the dialog: the editor's text goes into its cell,
// the editor closes and the focus goes to the control after (before) the grid.
class TabLeavingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

// Tab and Shift+Tab go past the grid instead of from cell to cell; the view's default delegate becomes a
// TabLeavingDelegate (a delegate of the dialog's own derives from it).
void LeaveGridWithTab(QAbstractItemView& view);

// The focus of a control the style shows none for: a dotted frame inside it, black or white, whichever stands
// out from `behind`. Its paintEvent calls it last, while the control has the focus.
void PaintKeyFocus(QWidget& control, const QColor& behind);

// Tab enters each group of radio buttons inside `root` at its checked button, as it does once a button of the
// group was clicked; the arrows move within the group. Follows every later check, the program's too.
void TabToCheckedRadio(QWidget& root);

} // namespace mx
