#pragma once
// How well the texts of a shown widget stand out from what lies behind them, measured on the rendered widget:
// the widget is rendered as shown and once more with one child's text blanked (its text replaced by blanks,
// its icon taken away, its items and header sections drawn without text). The pixels that differ are the
// text; the same pixels of the blanked rendering are what lies behind it.

#include <string>
#include <vector>

#include <QColor>

class QWidget;

namespace mx::test {

// The WCAG contrast ratio of two colours (relative luminance of sRGB), 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

struct TextContrast {
    std::string what; // the widget's class, its name and its text
    // The highest ratio of a text pixel to the pixel behind it; 1 when the text changes no pixel.
    double ratio = 1;
};

// Every text among the visible widgets inside `shown`: labels, button texts and icons, group box titles, the
// shown item of combo boxes, the text of line and text edits, the shown items of item views and their header
// sections. `shown` is what is rendered: an element with everything docked in it, or a window of its own.
std::vector<TextContrast> TextContrasts(QWidget& shown);

} // namespace mx::test
