#pragma once
// The room a control needs to show its whole text at its own font and the style's margins. The forms give
// their controls sizes from a fixed font; such a size is the least, and a control grows to its text.

#include <initializer_list>

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

namespace mx {

// The width the control needs for its text: a push button's frame and margins (without the style's least
// width), a check or radio button's indicator, a label's margins, a list box its widest item.
int TextWidth(const QWidget& control);
// The width a list box needs to show each of its items whole once chosen (with the item's picture; in an
// editable box's edit, with the text it shows), and at least what the style asks for its widest item.
int ComboBoxWidth(const QComboBox& box);
// `least`, or the widest of the controls' text widths when that is more.
int GrownWidth(int least, std::initializer_list<const QWidget*> controls);
// The width a line edit needs to show `text` whole.
int LineEditWidth(const QLineEdit& edit, const QString& text);

} // namespace mx
