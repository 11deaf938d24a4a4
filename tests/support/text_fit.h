#pragma once
// What a user cannot read in a shown window: texts wider or taller than the room their widget gives them at
// the widget's font, and text widgets reaching out of the parent that shows them or lying under a sibling.

#include <string>
#include <vector>

class QString;
class QWidget;

namespace mx::test {

// One line per unreadable text of the window's visible widgets: labels, push, tool, check and radio buttons,
// group box titles, header sections, line edits and spin boxes holding a text, the current text and every
// other item of a combo box as it shows once chosen (in an editable box's edit, beside an item's picture),
// and every cell of the shown columns of tables, trees and lists. The room is the style's at the widget's
// font. Empty when every text can be read.
std::vector<std::string> UnreadableTexts(const QWidget& window);

// One line per text of the window (its title and its visible widgets' texts, every item of a list or combo
// box included) holding characters its words lost: "???" (a word the translation table did not find), a "?"
// in place of a letter ("Ger?t", "?bertragung": a character the code page cannot hold), the replacement
// character, or UTF-8 read as the code page ("GerÃ¤t"). A "?" that ends a question is a text's own.
std::vector<std::string> GarbledTexts(const QWidget& window);

// A text as the findings name it: the widget's class, its name and the text.
std::string DescribeText(const QWidget& w, const QString& text);

// The height of a screen the program must serve, and the room a window manager's title bar and a desktop
// panel take from it.
constexpr int kSmallScreenHeight = 1000;
constexpr int kDesktopReserve = 70;

} // namespace mx::test
