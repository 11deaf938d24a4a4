#pragma once
// The room a control needs to show its whole text at its own font and the style's margins. The forms give
// their controls sizes from a fixed font; such a size is the least, and a control grows to its text.

#include <initializer_list>

#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QTableView;
class QWidget;

namespace mx {

// The width the control needs for its text: a push button's frame and margins (without the style's least
// width), a tool button's frame and picture, a check or radio button's indicator, a label's margins, a list
// box its widest item.
int TextWidth(const QWidget& control);
// The height the control needs for its text at its width: a push button's text inside the style's frame and
// margins, a label's lines (wrapped at its width when it wraps), a check or radio button's text or indicator,
// a tool button's text and picture.
int TextHeight(const QWidget& control);
// The width a list box needs to show each of its items whole once chosen (with the item's picture; in an
// editable box's edit, with the text it shows), and at least what the style asks for its widest item.
int ComboBoxWidth(const QComboBox& box);
// `least`, or the widest of the controls' text widths when that is more.
int GrownWidth(int least, std::initializer_list<const QWidget*> controls);
// `least`, or the tallest of the controls' text heights when that is more.
int GrownHeight(int least, std::initializer_list<const QWidget*> controls);
// The width a line edit needs to show `text` whole.
int LineEditWidth(const QLineEdit& edit, const QString& text);
// The widest and the tallest of the texts in the font of the view's cells, with the room the style gives
// around a cell text and the grid's line.
QSize CellRoom(const QTableView& view, const QStringList& texts);
// `least`, or the height a row of the view needs for a line of text at the view's font when that is more.
int RowHeight(const QTableView& view, int least);

} // namespace mx
