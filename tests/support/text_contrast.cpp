/*
 * Measures each text by comparing two renderings of the whole widget, one with the text and one
 * without. For each visible widget blankingOf yields a Blanking: the rectangles of its texts and
 * the two functions that take them away and bring them back. TextContrasts sets the order: one
 * reference rendering first, then blank, render and restore for one widget at a time. The
 * rectangles are mapped through the parents into the rendered widget before ratioIn compares
 * pixels. The live widgets are changed on the way, so their change signals can fire.
 */
#include "support/text_contrast.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>

#include "support/text_fit.h"

namespace mx::test {

namespace {

// Each channel is made linear before it is weighted. The weights add up to 1, so black gives 0 and
// white gives 1.
double luminance(const QColor& c)
{
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Items drawn as they are, without their text.
class TextlessItems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills in the text from the model, so it has to run before the text is
        // cleared.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }
};

// Header sections drawn as they are, without their labels.
class TextlessHeaders : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it is given. It gets a new instance made from the
    // application style's name, because passing the application's own style would hand that one
    // over.
    TextlessHeaders() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The background of a section is a control element of its own, so it is still drawn when
        // the label is skipped.
        if (element != CE_HeaderLabel)
            QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// One text of a widget: where it is drawn, in `on`'s coordinates.
struct Part {
    std::string what;
    // For scrolling widgets this is the viewport, since the text is drawn there and not on the
    // widget itself.
    const QWidget* on;
    QRect rect;
};

// The texts of one widget, and how they are blanked for a rendering and put back.
struct Blanking {
    std::vector<Part> parts;
    // Both functions are set exactly when `parts` is not empty; callers must check `parts` before
    // calling them.
    std::function<void()> blank;
    std::function<void()> restore;
};

// One blank for each character: "Save" becomes four blanks. The text does not become empty, so a
// line edit does not show its placeholder instead.
QString blanks(const QString& text)
{
    return QString(std::max<qsizetype>(1, text.size()), QLatin1Char(' '));
}

Blanking itemViewBlanking(QAbstractItemView& view)
{
    Blanking b;
    QAbstractItemModel* model = view.model();
    if (!model)
        return b;
    const QRect shown = view.viewport()->rect();
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row)
        for (int col = 0; col < model->columnCount(view.rootIndex()); ++col) {
            const QModelIndex index = model->index(row, col, view.rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            // Cells scrolled out of view have no overlap with the viewport and drop out here;
            // half-visible ones keep their visible half.
            const QRect r = view.visualRect(index).intersected(shown);
            if (!text.trimmed().isEmpty() && !r.isEmpty())
                b.parts.push_back({DescribeText(view, text), view.viewport(), r});
        }
    if (b.parts.empty())
        return b;
    // A view does not own its delegate, so the replaced one lives on and can be set again.
    QPointer<QAbstractItemDelegate> previous = view.itemDelegate();
    auto textless = std::make_shared<TextlessItems>();
    // The view does not own the textless delegate either. The captured pointer keeps it alive, so
    // `restore` must run before the Blanking is destroyed.
    b.blank = [&view, textless] { view.setItemDelegate(textless.get()); };
    b.restore = [&view, previous] { view.setItemDelegate(previous); };
    return b;
}

Blanking headerBlanking(QHeaderView& header)
{
    Blanking b;
    QAbstractItemModel* model = header.model();
    if (!model)
        return b;
    const bool horizontal = header.orientation() == Qt::Horizontal;
    const int count = horizontal ? model->columnCount() : model->rowCount();
    for (int section = 0; section < count; ++section) {
        if (header.isSectionHidden(section))
            continue;
        const QString text = model->headerData(section, header.orientation(), Qt::DisplayRole).toString();
        const int at = header.sectionViewportPosition(section), size = header.sectionSize(section);
        // A horizontal header lays its sections out along x: one at 100 with size 80 gives x 100,
        // width 80 and the header's full height. A vertical header swaps the axes.
        const QRect r =
            (horizontal ? QRect(at, 0, size, header.height()) : QRect(0, at, header.width(), size))
                .intersected(header.viewport()->rect());
        if (!text.trimmed().isEmpty() && !r.isEmpty())
            b.parts.push_back({DescribeText(header, text), header.viewport(), r});
    }
    if (b.parts.empty())
        return b;
    auto textless = std::make_shared<TextlessHeaders>();
    b.blank = [&header, textless] { header.setStyle(textless.get()); };
    // A null style puts the header back on the application's style. `textless` is captured here
    // too, because setStyle takes no ownership and the style must live until the switch.
    b.restore = [&header, textless] { header.setStyle(nullptr); };
    return b;
}

Blanking blankingOf(QWidget& w)
{
    Blanking b;
    const auto whole = [&](const QString& text) { b.parts.push_back({DescribeText(w, text), &w, w.rect()}); };
    // QHeaderView is itself a QAbstractItemView, so it must be tested first to have its sections
    // measured and not model cells.
    if (auto* header = qobject_cast<QHeaderView*>(&w))
        return headerBlanking(*header);
    if (auto* view = qobject_cast<QAbstractItemView*>(&w))
        return itemViewBlanking(*view);
    if (auto* label = qobject_cast<QLabel*>(&w)) {
        const QString text = label->text();
        if (text.trimmed().isEmpty())
            return b;
        whole(text);
        b.blank = [label, text] { label->setText(blanks(text)); };
        b.restore = [label, text] { label->setText(text); };
    } else if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
        const QString text = button->text();
        const QIcon icon = button->icon();
        // An icon alone is enough to count, so a button is skipped only when it has neither text
        // nor icon.
        if (text.trimmed().isEmpty() && icon.isNull())
            return b;
        whole(text.isEmpty() ? QStringLiteral("(icon)") : text);
        b.blank = [button, text] {
            // A button with only an icon keeps its empty text; its layout is not given a text it
            // did not have.
            button->setText(text.isEmpty() ? text : blanks(text));
            button->setIcon(QIcon());
        };
        b.restore = [button, text, icon] {
            button->setText(text);
            button->setIcon(icon);
        };
    } else if (auto* group = qobject_cast<QGroupBox*>(&w)) {
        const QString title = group->title();
        if (title.trimmed().isEmpty())
            return b;
        whole(title);
        // The same number of blanks: the frame keeps its place below the title.
        b.blank = [group, title] { group->setTitle(blanks(title)); };
        b.restore = [group, title] { group->setTitle(title); };
    } else if (auto* combo = qobject_cast<QComboBox*>(&w)) {
        const int index = combo->currentIndex();
        const QString text = combo->currentText();
        // An editable box is left out because its line edit is a child widget and is measured by
        // itself.
        if (index < 0 || text.trimmed().isEmpty() || combo->isEditable())
            return b;
        whole(text);
        b.blank = [combo, index, text] { combo->setItemText(index, blanks(text)); };
        b.restore = [combo, index, text] { combo->setItemText(index, text); };
    } else if (auto* edit = qobject_cast<QLineEdit*>(&w)) {
        const QString text = edit->text();
        if (text.trimmed().isEmpty())
            return b;
        // setText moves the cursor to the end, so its position is saved now and set again after
        // the text.
        const int cursor = edit->cursorPosition();
        whole(text);
        b.blank = [edit, text] { edit->setText(blanks(text)); };
        b.restore = [edit, text, cursor] {
            edit->setText(text);
            edit->setCursorPosition(cursor);
        };
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&w)) {
        const QString text = plain->toPlainText();
        if (text.trimmed().isEmpty())
            return b;
        b.parts.push_back({DescribeText(w, text), plain->viewport(), plain->viewport()->rect()});
        b.blank = [plain, text] { plain->setPlainText(blanks(text)); };
        b.restore = [plain, text] {
            plain->setPlainText(text);
            plain->moveCursor(QTextCursor::End);
        };
    }
    return b;
}

// The part of `rect` (in `on`'s coordinates) that `shown` shows, in `shown`'s coordinates: every widget in
// between clips its children.
QRect shownRect(const QWidget& shown, const QWidget& on, QRect rect)
{
    const QWidget* w = &on;
    while (w != &shown && w->parentWidget()) {
        // Clip in the widget's own coordinates first, then move into the parent's. A 50 x 20
        // rectangle at (0, 0) in a widget 40 wide and 20 high, placed at (10, 5), becomes 40 x 20
        // at (10, 5).
        rect = rect.intersected(w->rect()).translated(w->pos());
        w = w->parentWidget();
    }
    return rect.intersected(shown.rect());
}

QImage rendered(QWidget& shown)
{
    // Both renderings get the same format without alpha, so a pixel differs only when its colour
    // does.
    return shown.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

double ratioIn(const QImage& with, const QImage& without, const QRect& logical)
{
    // The images count device pixels, the rectangle logical ones: at a scale of 2, (10, 5) with 30
    // x 12 becomes (20, 10) with 60 x 24. The intersections keep the pixel reads inside both
    // images.
    const qreal scale = with.devicePixelRatio();
    const QRect r = QRect(QPoint(int(logical.left() * scale), int(logical.top() * scale)),
                          QSize(int(logical.width() * scale), int(logical.height() * scale)))
                        .intersected(with.rect())
                        .intersected(without.rect());
    double best = 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            // Smoothed glyph edges mix text and background and give low ratios. Taking the highest
            // lets the full text colour decide.
            if (a != b)
                best = std::max(best, ContrastRatio(QColor(a), QColor(b)));
        }
    return best;
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the colours does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21,
    // equal colours give 1; the added 0.05 also keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<TextContrast> TextContrasts(QWidget& shown)
{
    std::vector<TextContrast> found;
    std::vector<QWidget*> widgets{&shown};
    // findChildren leaves out `shown` itself, which is why the list starts with it.
    for (QWidget* w : shown.findChildren<QWidget*>())
        if (w->isVisibleTo(&shown))
            widgets.push_back(w);
    // Must be taken before the first blanking, as it is the reference for all the comparisons
    // below.
    const QImage as = rendered(shown);
    for (QWidget* w : widgets) {
        Blanking b = blankingOf(*w);
        if (b.parts.empty())
            continue;
        b.blank();
        const QImage blanked = rendered(shown);
        // Restored before the next widget is blanked, so each blanked rendering lacks the texts of
        // one widget alone. The parts of that widget, such as the cells of a table, share this
        // rendering.
        b.restore();
        for (const Part& part : b.parts) {
            // A text its parents cut off entirely is not shown at all.
            const QRect area = shownRect(shown, *part.on, part.rect);
            if (!area.isEmpty())
                found.push_back({part.what, ratioIn(as, blanked, area)});
        }
    }
    return found;
}

} // namespace mx::test
