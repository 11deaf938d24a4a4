#include "panel/text_room.h"

#include <algorithm>

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace mx {

int TextWidth(const QWidget& control)
{
    const auto* button = qobject_cast<const QPushButton*>(&control);
    if (!button)
        return control.sizeHint().width();
    // The button's own size hint has the style's least width for any text (80 in Fusion), which would widen
    // a form's narrower buttons; the option without a text leaves it out.
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.features = QStyleOptionButton::None;
    if (button->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    if (button->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    QSize content = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull())
        content.rwidth() += button->iconSize().width() + 4;
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, button).width();
}

int GrownWidth(int least, std::initializer_list<const QWidget*> controls)
{
    int width = least;
    for (const QWidget* c : controls)
        width = std::max(width, TextWidth(*c));
    return width;
}

int LineEditWidth(const QLineEdit& edit, const QString& text)
{
    QStyleOptionFrame opt;
    opt.initFrom(&edit);
    opt.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &edit) : 0;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &edit);
    const int frame = edit.width() - contents.width();
    const QMargins m = edit.textMargins();
    // The edit keeps two pixels on each side of its text and one for the cursor.
    return edit.fontMetrics().horizontalAdvance(text) + frame + m.left() + m.right() + 2 * 2 + 1;
}

} // namespace mx
