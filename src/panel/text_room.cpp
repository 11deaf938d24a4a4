#include "panel/text_room.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>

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
    // The widest item with its picture, at the height the list gives its items.
    const QFontMetrics fm = box.fontMetrics();
    int text = 0;
    int height = std::max(fm.height(), 14) + 2;
    for (int i = 0; i < box.count(); ++i) {
        int w = fm.horizontalAdvance(box.itemText(i));
        if (!box.itemIcon(i).isNull()) {
            w += box.iconSize().width() + 4;
            height = std::max(height, box.iconSize().height() + 2);
        }
        text = std::max(text, w);
    }
    QStyleOptionComboBox opt;
    opt.initFrom(&box);
    opt.editable = box.isEditable();
    opt.frame = box.hasFrame();
    opt.iconSize = box.iconSize();
    opt.currentText = box.currentText();
    opt.subControls = QStyle::SC_All;
    // The style frames the item as a list frames its contents (the list's own hint is cached from its first
    // show, and a font list's counts characters).
    const int framed =
        box.style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, height), &box).width();
    // The arrow and the frame take the same room at any width; the text lies in the edit field. The label
    // keeps a pixel on each side in the field; an edit, which also shows a text that is no item, two on each
    // side and one for the cursor.
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &box);
    if (const QLineEdit* edit = box.isEditable() ? box.lineEdit() : nullptr) {
        const QMargins m = edit->textMargins();
        text = std::max(text, edit->fontMetrics().horizontalAdvance(box.currentText()));
        text += 2 * 2 + 1 + m.left() + m.right();
    } else {
        text += 2;
    }
    return std::max(framed, box.width() - field.width() + text);
}

int TextHeight(const QWidget& control)
{
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->wordWrap())
            return label->heightForWidth(label->width());
        return label->sizeHint().height();
    }
    const auto* button = qobject_cast<const QPushButton*>(&control);
    if (!button)
        return control.sizeHint().height();
    // The text lies in the style's contents rectangle, which keeps the same room to the frame at any height.
    QStyleOptionButton opt;
    opt.initFrom(button);
    if (button->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    const int text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).height();
    return button->height() - contents.height() + text;
}

int GrownWidth(int least, std::initializer_list<const QWidget*> controls)
{
    int width = least;
    for (const QWidget* c : controls)
        width = std::max(width, TextWidth(*c));
    return width;
}

int GrownHeight(int least, std::initializer_list<const QWidget*> controls)
{
    int height = least;
    for (const QWidget* c : controls)
        height = std::max(height, TextHeight(*c));
    return height;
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

QSize CellRoom(const QTableView& view, const QStringList& texts)
{
    QStyleOptionViewItem opt;
    opt.initFrom(&view);
    opt.widget = &view;
    opt.font = view.font();
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.textElideMode = Qt::ElideNone;
    QSize widest;
    for (const QString& text : texts) {
        opt.text = text;
        widest =
            widest.expandedTo(view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), &view));
    }
    // A shown grid takes a line of each cell.
    const int grid = view.showGrid() ? 1 : 0;
    return QSize(widest.width() + grid, widest.height() + grid);
}

int RowHeight(const QTableView& view, int least)
{
    return std::max(least, CellRoom(view, {QStringLiteral("Ag")}).height());
}

} // namespace mx
