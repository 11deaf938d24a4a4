#include "panel/text_room.h"

#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace mx {

int TextWidth(const QWidget& control)
{
    if (const auto* box = qobject_cast<const QComboBox*>(&control))
        return ComboBoxWidth(*box);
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

int ComboBoxWidth(const QComboBox& box)
{
    QStyleOptionComboBox opt;
    opt.initFrom(&box);
    opt.editable = box.isEditable();
    opt.frame = box.hasFrame();
    opt.iconSize = box.iconSize();
    opt.subControls = QStyle::SC_All;
    // The arrow and the frame take the same room at any width; the text lies in the edit field.
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &box);
    const QFontMetrics fm = box.fontMetrics();
    int text = 0;
    for (int i = 0; i < box.count(); ++i) {
        int w = fm.horizontalAdvance(box.itemText(i));
        if (!box.itemIcon(i).isNull())
            w += box.iconSize().width() + 4;
        text = std::max(text, w);
    }
    // The label keeps a pixel on each side in the field; an edit two on each side and one for the cursor.
    if (const QLineEdit* edit = box.isEditable() ? box.lineEdit() : nullptr) {
        const QMargins m = edit->textMargins();
        text += 2 * 2 + 1 + m.left() + m.right();
    } else {
        text += 2;
    }
    return box.width() - field.width() + text;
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
