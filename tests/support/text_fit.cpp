/*
 * Inspects the visible text-showing widgets of a window and returns one line for each problem
 * found. UnreadableTexts and GarbledTexts take the same list from textWidgets. The first hands it
 * to Finder, which compares the room a text needs with the room the style leaves it and looks for
 * covering or clipping widgets; the second hands it to Garbled, which looks at the characters
 * alone. In both, `visit` chooses the check by widget type and the findings gather in `found`,
 * each opened by DescribeText. Widgets are read and not changed, so the results rest on the
 * geometry they have at the time of the call.
 */
#include "support/text_fit.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

namespace mx::test {

namespace {

// The size the text takes as drawn: "&x" shows "x", several lines stack.
QSize textSize(const QFontMetrics& fm, const QString& text)
{
    return fm.size(Qt::TextShowMnemonic, text);
}

// Starts with a blank because it is appended to a reason: 80 x 16 against 60 x 20 gives " needs 80
// x 16, has 60 x 20".
std::string sizes(QSize need, QSize have)
{
    return " needs " + std::to_string(need.width()) + " x " + std::to_string(need.height()) + ", has " +
           std::to_string(have.width()) + " x " + std::to_string(have.height());
}

// The room a push button needs: its text plus the style's frame and margins. The style's least width for
// a button with a text is left out, so that a narrow "OK" is no finding.
QSize pushButtonNeed(const QPushButton& b)
{
    QStyleOptionButton opt;
    // The option is filled by hand because the button's own initStyleOption is protected. The
    // features matter, as a style may give flat or default buttons other margins.
    opt.initFrom(&b);
    opt.features = QStyleOptionButton::None;
    if (b.isFlat())
        opt.features |= QStyleOptionButton::Flat;
    if (b.autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b.isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    QSize content = textSize(b.fontMetrics(), b.text());
    // The icon stands beside the text with a gap of 4: a text of 50 x 14 with an icon of 16 x 16
    // makes 70 x 16.
    if (!b.icon().isNull())
        content = QSize(content.width() + b.iconSize().width() + 4,
                        std::max(content.height(), b.iconSize().height()));
    const QSize outer = b.style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, &b);
    // The width includes frame and margins, the height is that of the bare text. `button` relies
    // on this: it compares the width with the whole button and the height with the contents
    // rectangle, which has lost the frame already.
    return {outer.width(), textSize(b.fontMetrics(), b.text()).height()};
}

// Where the text of a push button is drawn.
QRect pushButtonContents(const QPushButton& b)
{
    QStyleOptionButton opt;
    opt.initFrom(&b);
    // A style may keep extra room around an auto-default button, which makes its contents
    // rectangle smaller.
    if (b.autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    return b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b);
}

QRect groupBoxLabel(const QGroupBox& g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(&g);
    opt.text = g.title();
    opt.textAlignment = g.alignment();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // With a check box in front, the style moves the label aside, so the flag changes the
    // rectangle returned.
    if (g.isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g.isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    return g.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &g);
}

// The width a line edit leaves its text: the style's contents, the text margins, and the edit's own two
// pixels on each side and one for the cursor.
int lineEditRoom(const QLineEdit& e)
{
    QStyleOptionFrame opt;
    opt.initFrom(&e);
    // A line edit without a frame loses no width to one, so the line width must be 0 there.
    opt.lineWidth = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &e) : 0;
    const QRect contents = e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e);
    const QMargins m = e.textMargins();
    // With contents 100 wide and no text margins, 100 - 4 - 1 leaves 95 pixels.
    return contents.width() - m.left() - m.right() - 2 * 2 - 1;
}

// Where the style draws a combo box's text: its label, or its edit.
QRect comboEditField(const QComboBox& cb)
{
    QStyleOptionComboBox opt;
    opt.initFrom(&cb);
    opt.editable = cb.isEditable();
    opt.frame = cb.hasFrame();
    opt.iconSize = cb.iconSize();
    opt.subControls = QStyle::SC_All;
    // The field is what the style leaves for the text beside the drop-down arrow.
    return cb.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &cb);
}

// Fills an item's style option as a styled delegate paints it: text, icon, check box and font from the model.
struct ItemOption : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
};

// The widget's rectangle in the window's coordinates, clipped by every parent up to the window; a parent that
// is the viewport of a scroll area clips nothing (its scroll bars reach the rest).
QRect visiblePart(const QWidget& w, const QWidget& window)
{
    QRect r = w.rect();
    const QWidget* child = &w;
    // `r` is in the coordinates of `child` at the start of each round. It is moved into those of
    // `p` before `p` clips it, and the walk ends once `child` is the window.
    for (const QWidget* p = w.parentWidget(); p && child != &window; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        // `placed` tests for a null rectangle before it compares sizes, so scrolled content is not
        // reported as cut.
        if (area && area->viewport() == p)
            return QRect(); // scrolled content: the scroll bars reach it
        r &= p->rect();
    }
    return r;
}

// Holds the window by reference, so the window must outlive it. Findings add up over all visits,
// and one widget can yield several.
struct Finder {
    const QWidget& window;
    std::vector<std::string> found;

    void add(const QWidget& w, const QString& text, const std::string& why)
    {
        found.push_back(DescribeText(w, text) + ": " + why);
    }

    // Inside the parent that shows it, and under no sibling stacked above it.
    void placed(const QWidget& w, const QString& text)
    {
        const QWidget* p = w.parentWidget();
        // The window itself and a widget without a parent have nothing around them to be cut or
        // covered by.
        if (!p || &w == &window)
            return;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        const bool scrolled = area && area->viewport() == p;
        if (!scrolled) {
            const QRect inside = p->rect();
            // geometry() is in the parent's coordinates, just as its rect() is. Farther ancestors
            // are looked at only when the direct parent holds the whole widget, so one widget gets
            // at most one of these two findings.
            if (!inside.contains(w.geometry()))
                add(w, text, "reaches out of its parent");
            else if (!visiblePart(w, window).isNull() && visiblePart(w, window).size() != w.size())
                add(w, text, "is cut by a parent");
        }
        const QObjectList& siblings = p->children();
        // Qt keeps child widgets in stacking order, the topmost last, so only later siblings can
        // cover this one. The const_cast serves the lookup in a list of non-const pointers;
        // nothing is changed through it.
        const auto self = siblings.indexOf(const_cast<QWidget*>(&w));
        for (auto i = self + 1; i < siblings.size(); ++i) {
            const auto* s = qobject_cast<const QWidget*>(siblings[i]);
            // Siblings that are hidden, empty or windows of their own cover nothing.
            if (!s || s->isWindow() || !s->isVisibleTo(&window) || s->geometry().isEmpty())
                continue;
            // The rectangles are compared, not the painted pixels: one shared pixel is enough.
            // Each covering sibling makes a finding of its own.
            if (s->geometry().intersects(w.geometry()))
                add(w, text,
                    "lies under " + std::string(s->metaObject()->className()) + " " +
                        s->objectName().toStdString());
        }
    }

    void fits(const QWidget& w, const QString& text, QSize need, QSize have)
    {
        // One direction too small is enough, and an exact match fits: 80 x 16 in 80 x 16 passes,
        // in 80 x 15 it is reported.
        if (need.width() > have.width() || need.height() > have.height())
            add(w, text, "is cut:" + sizes(need, have));
    }

    void label(const QLabel& l)
    {
        const QString text = l.text();
        if (text.trimmed().isEmpty() || !l.pixmap().isNull())
            return;
        if (l.wordWrap()) {
            // A wrapping label can trade width for height, so only its height can fail. If its
            // lines need 48 pixels at the present width and it is 32 high, it is reported.
            const int need = l.heightForWidth(l.width());
            fits(l, text, QSize(l.width(), need), l.size());
        } else {
            // Without wrapping the size hint covers the text together with the label's margins and
            // indent.
            fits(l, text, l.sizeHint(), l.size());
        }
        placed(l, text);
    }

    void button(const QAbstractButton& b)
    {
        const QString text = b.text();
        if (text.trimmed().isEmpty())
            return;
        if (const auto* push = qobject_cast<const QPushButton*>(&b)) {
            const QSize need = pushButtonNeed(*push);
            fits(b, text, QSize(need.width(), need.height()),
                 QSize(b.width(), pushButtonContents(*push).height()));
        } else if (const auto* tool = qobject_cast<const QToolButton*>(&b)) {
            // Such a button does not draw its text, so there is nothing to measure or to be
            // covered.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return;
            // The label is drawn inside the button's frame, beside or under its icon when it shows one.
            const int frame = 2 * tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
            QSize need = textSize(b.fontMetrics(), text) + QSize(frame, frame);
            // With a frame of 2 on each side a text of 40 x 14 needs 44 x 18. A 16 x 16 icon
            // beside it makes 64 x 20 (44 + 16 + 4, and 16 + 4 is more than 18); the same icon
            // above it makes 44 x 37 (18 + 16 + 3).
            if (!tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                need = QSize(need.width() + tool->iconSize().width() + 4,
                             std::max(need.height(), tool->iconSize().height() + frame));
            else if (!tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                need = QSize(std::max(need.width(), tool->iconSize().width() + frame),
                             need.height() + tool->iconSize().height() + 3);
            fits(b, text, need, b.size());
        } else {
            // Check and radio buttons: the indicator, its spacing and the text.
            fits(b, text, QSize(b.sizeHint().width(), textSize(b.fontMetrics(), text).height()), b.size());
        }
        placed(b, text);
    }

    void groupBox(const QGroupBox& g)
    {
        const QString title = g.title();
        if (title.trimmed().isEmpty())
            return;
        const QRect label = groupBoxLabel(g);
        // right() is the last pixel inside the rectangle: in a box 100 wide a label ending at 99
        // fits and one ending at 100 is cut.
        if (label.left() < 0 || label.right() >= g.width())
            add(g, title, "title is cut:" + sizes(label.size(), g.size()));
        placed(g, title);
    }

    void header(const QHeaderView& h)
    {
        // The check compares widths, which matter for the sections of a horizontal header. Without
        // a model there are no labels to ask for.
        if (h.orientation() != Qt::Horizontal || !h.model())
            return;
        for (int i = 0; i < h.count(); ++i) {
            if (h.isSectionHidden(i))
                continue;
            const QString text = h.model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            QStyleOptionHeader opt;
            opt.initFrom(&h);
            opt.text = text;
            opt.section = i;
            opt.fontMetrics = h.fontMetrics();
            // The contents size is left unset because the style works the size out from the
            // option's text and font metrics, which is why both are filled in above.
            const QSize need = h.style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), &h);
            if (need.width() > h.sectionSize(i))
                add(h, text, "section is cut:" + sizes(need, QSize(h.sectionSize(i), h.height())));
        }
    }

    void lineEdit(const QWidget& w, const QLineEdit& e, const QString& text)
    {
        // In the other echo modes the edit shows dots or nothing, so the width of the real text
        // means nothing.
        if (text.isEmpty() || e.echoMode() != QLineEdit::Normal)
            return;
        const int need = e.fontMetrics().horizontalAdvance(text);
        const int room = lineEditRoom(e);
        // `w` is the widget named in the finding, which may be the box around the edit. Only
        // widths are compared, so the heights read 0: " needs 120 x 0, has 95 x 0".
        if (need > room)
            add(w, text, "shows only part of its text:" + sizes(QSize(need, 0), QSize(room, 0)));
    }

    // The chosen item and every other one, as it shows once chosen: an editable box shows it in its edit,
    // another in its label beside the item's icon.
    void combo(const QComboBox& cb)
    {
        const QLineEdit* edit = cb.isEditable() ? cb.lineEdit() : nullptr;
        if (edit) {
            lineEdit(cb, *edit, cb.currentText());
            // The current text can be typed in and match no item, so it was checked on its own
            // above. The item at the current index is skipped when it has that same text, which
            // would report it twice.
            for (int i = 0; i < cb.count(); ++i)
                if (i != cb.currentIndex() || cb.currentText() != cb.itemText(i))
                    lineEdit(cb, *edit, cb.itemText(i));
            return;
        }
        const QFontMetrics fm = cb.fontMetrics();
        // The label lies in the edit field: the item's icon and four pixels first, the text one pixel
        // further.
        const QRect field = comboEditField(cb);
        const int room = field.width() - 1;
        const int fieldHeight = field.height();
        for (int i = 0; i < cb.count(); ++i) {
            const QString text = cb.itemText(i);
            const bool icon = !cb.itemIcon(i).isNull();
            // With an icon 16 wide, 16 + 4 + 1 = 21 pixels go before the text. A text of 60 then
            // needs 81 and is cut in a field of 80, whose room is 79; without the icon it needs 61
            // and fits.
            const int iconRoom = icon ? cb.iconSize().width() + 4 + 1 : 1;
            const int need = (text.isEmpty() ? 0 : fm.horizontalAdvance(text)) + iconRoom;
            const std::string which = i == cb.currentIndex() ? "" : " once chosen";
            // An item gets one finding at most: the height of its picture is looked at only when
            // its width fits.
            if (need > room)
                add(cb, text,
                    "is cut" + which + ":" + sizes(QSize(need, fm.height()), QSize(room, fieldHeight)));
            else if (icon && cb.iconSize().height() > fieldHeight)
                add(cb, text,
                    "has its picture cut" + which + ":" + sizes(cb.iconSize(), QSize(room, fieldHeight)));
        }
    }

    void spinBox(const QAbstractSpinBox& s)
    {
        // This inner edit is left out of the widget list, so it is measured here. The text comes
        // from the spin box and includes any prefix and suffix.
        if (const auto* edit = s.findChild<const QLineEdit*>())
            lineEdit(s, *edit, s.text());
    }

    // Every cell of every shown column against the room the style leaves its text in the cell; a view that
    // never scrolls sideways gives no room beyond its viewport.
    void itemView(const QAbstractItemView& v)
    {
        const QAbstractItemModel* model = v.model();
        if (!model)
            return;
        // These three classes do not derive from one another, so at most one pointer is set; each
        // use below tests its own.
        const auto* table = qobject_cast<const QTableView*>(&v);
        const auto* tree = qobject_cast<const QTreeView*>(&v);
        const auto* list = qobject_cast<const QListView*>(&v);
        const bool clipped = v.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        const bool wraps =
            (table && table->wordWrap()) || (tree && tree->wordWrap()) || (list && list->wordWrap());
        // The style keeps this margin free on both sides of an item's text, so `cell` takes it off
        // twice.
        const int margin = v.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &v) + 1;
        // ItemOption makes the protected initStyleOption callable from here. One probe serves all
        // cells, as it only fills the options handed to it.
        ItemOption probe;
        // A std::function, because the lambda calls itself for child rows and needs a name it can
        // capture.
        const std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                if ((table && table->isRowHidden(r)) || (tree && tree->isRowHidden(r, parent)) ||
                    (list && list->isRowHidden(r)))
                    continue;
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    // A list view shows a single column of its model; the others would be measured
                    // without being seen.
                    if ((table && table->isColumnHidden(c)) || (tree && tree->isColumnHidden(c)) ||
                        (list && c != list->modelColumn()))
                        continue;
                    cell(v, model->index(r, c, parent), probe, margin, clipped, wraps);
                }
                // In a tree the child rows hang from column 0. Collapsed branches are not entered,
                // and tables and lists have no branches to enter.
                const QModelIndex first = model->index(r, 0, parent);
                if (tree && tree->isExpanded(first))
                    rows(first);
            }
        };
        rows(QModelIndex());
    }

    void cell(const QAbstractItemView& v, const QModelIndex& index, ItemOption& probe, int margin,
              bool clipped, bool wraps)
    {
        QRect r = v.visualRect(index);
        if (r.isEmpty())
            return;
        // Where sideways scrolling is off, what lies beyond the viewport cannot be reached. A cell
        // from 250 to 349 in a viewport 300 wide is cut to 250 to 299, which leaves 50 pixels
        // instead of 100.
        if (clipped) {
            r.setLeft(std::max(r.left(), 0));
            r.setRight(std::min(r.right(), v.viewport()->width() - 1));
        }
        QStyleOptionViewItem opt;
        opt.initFrom(&v);
        opt.font = v.font();
        opt.fontMetrics = v.fontMetrics();
        opt.textElideMode = v.textElideMode();
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.decorationPosition = QStyleOptionViewItem::Left;
        opt.decorationAlignment = Qt::AlignCenter;
        const int icon = v.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &v);
        opt.decorationSize = v.iconSize().isValid() ? v.iconSize() : QSize(icon, icon);
        if (wraps)
            opt.features |= QStyleOptionViewItem::WrapText;
        // Runs after the view's defaults are set, so that a font, an alignment or an icon from the
        // model replaces them.
        probe.initStyleOption(&opt, index);
        opt.rect = r;
        QString text = opt.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        if (text.trimmed().isEmpty())
            return;
        // The style places check box, icon and text from the option, so this rectangle is already
        // without the first two.
        const QRect textRect = v.style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, &v);
        const QSize room(textRect.width() - 2 * margin, textRect.height());
        // Taken from the option and not from the view, since the model may give a single cell a
        // font of its own.
        const QFontMetrics fm(opt.font);
        QSize need = fm.size(0, text);
        // Measured again at the width available, with a height limit too large to matter. A single
        // word wider than the room is not broken, so it is still reported by its width.
        if (wraps && need.width() > room.width())
            need = fm.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text).size();
        if (need.width() > room.width() || need.height() > room.height())
            add(v, text,
                "cell (" + std::to_string(index.row()) + ", " + std::to_string(index.column()) +
                    ") is cut:" + sizes(need, room));
    }

    void visit(const QWidget& w)
    {
        // The first match wins. Headers must come before item views, being item views themselves,
        // or their sections would go unchecked. Widgets of other types are passed over.
        if (const auto* l = qobject_cast<const QLabel*>(&w))
            label(*l);
        else if (const auto* b = qobject_cast<const QAbstractButton*>(&w))
            button(*b);
        else if (const auto* g = qobject_cast<const QGroupBox*>(&w))
            groupBox(*g);
        else if (const auto* h = qobject_cast<const QHeaderView*>(&w))
            header(*h);
        else if (const auto* e = qobject_cast<const QLineEdit*>(&w))
            lineEdit(*e, *e, e->text());
        else if (const auto* cb = qobject_cast<const QComboBox*>(&w))
            combo(*cb);
        else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(&w))
            spinBox(*s);
        else if (const auto* v = qobject_cast<const QAbstractItemView*>(&w))
            itemView(*v);
    }
};

// The window's visible widgets that show a text of their own: a line edit inside a combo or spin box is the
// box's own text, taken with the box; a combo box's list is a window of its own.
std::vector<const QWidget*> textWidgets(const QWidget& window)
{
    std::vector<const QWidget*> shown;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show along with the window, so the window need
        // not be on the screen.
        if (w->isWindow() || !w->isVisibleTo(&window))
            continue;
        if (qobject_cast<const QLineEdit*>(w) && w->parentWidget() &&
            (w->parentWidget()->inherits("QComboBox") || w->parentWidget()->inherits("QAbstractSpinBox")))
            continue;
        shown.push_back(w);
    }
    return shown;
}

// Why the text shows characters its words lost; empty when it shows none.
std::string lostCharacters(const QString& text)
{
    if (text.contains(QStringLiteral("???")))
        return "holds \"???\"";
    if (text.contains(QChar::ReplacementCharacter))
        return "holds the replacement character";
    // Looks at neighbouring pairs, so the bound leaves room for `i + 1`; a text of one character
    // or none skips the loop.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar next = text[i + 1];
        // A question mark directly before a letter stands inside a word: "Gr?n" is reported, while
        // "Really? Yes" passes because a blank follows.
        if (text[i] == QLatin1Char('?') && next.isLetter())
            return "shows \"?\" for a letter";
        // In UTF-8 the characters from U+0080 to U+00FF start with byte C2 or C3. The letter
        // U+00FC is stored as C3 BC; read byte by byte it turns into the characters C3 and BC,
        // which this pair matches. A plain letter after C3 does not match.
        if ((text[i] == QChar(0xC3) || text[i] == QChar(0xC2)) && next.unicode() >= 0x80)
            return "shows UTF-8 read as the code page";
    }
    return {};
}

struct Garbled {
    std::vector<std::string> found;

    void text(const QWidget& w, const QString& t)
    {
        const std::string why = lostCharacters(t);
        if (!why.empty())
            found.push_back(DescribeText(w, t) + ": " + why);
    }

    // Goes through the whole model, including rows that are collapsed or hidden, since a garbled
    // text is wrong wherever it sits.
    void model(const QWidget& w, const QAbstractItemModel& m, const QModelIndex& parent = {})
    {
        for (int r = 0; r < m.rowCount(parent); ++r)
            for (int c = 0; c < m.columnCount(parent); ++c) {
                const QModelIndex index = m.index(r, c, parent);
                text(w, m.data(index, Qt::DisplayRole).toString());
                // Children are looked for under the first column alone, so each branch is walked
                // once.
                if (c == 0 && m.hasChildren(index))
                    model(w, m, index);
            }
    }

    void visit(const QWidget& w)
    {
        if (const auto* l = qobject_cast<const QLabel*>(&w))
            text(w, l->text());
        else if (const auto* b = qobject_cast<const QAbstractButton*>(&w))
            text(w, b->text());
        else if (const auto* g = qobject_cast<const QGroupBox*>(&w))
            text(w, g->title());
        else if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
            // Hidden input is not read, so a password does not end up in a finding.
            if (e->echoMode() == QLineEdit::Normal)
                text(w, e->text());
        } else if (const auto* cb = qobject_cast<const QComboBox*>(&w)) {
            // All items are read, not just the chosen one, because the list shows them once it is
            // opened.
            for (int i = 0; i < cb->count(); ++i)
                text(w, cb->itemText(i));
        } else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(&w))
            text(w, s->text());
        else if (const auto* t = qobject_cast<const QTabBar*>(&w)) {
            for (int i = 0; i < t->count(); ++i)
                text(w, t->tabText(i));
        } else if (const auto* h = qobject_cast<const QHeaderView*>(&w)) {
            // Vertical headers are read as well: unlike the width check, this one depends only on
            // the text.
            if (h->model())
                for (int i = 0; i < h->count(); ++i)
                    text(w, h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString());
        } else if (const auto* v = qobject_cast<const QAbstractItemView*>(&w)) {
            if (v->model())
                model(w, *v->model());
        }
    }
};

} // namespace

std::vector<std::string> GarbledTexts(const QWidget& window)
{
    Garbled garbled;
    // The title belongs to the window itself, which is not among the children that textWidgets
    // returns.
    garbled.text(window, window.windowTitle());
    for (const QWidget* w : textWidgets(window))
        garbled.visit(*w);
    return garbled.found;
}

std::string DescribeText(const QWidget& w, const QString& text)
{
    // A QLabel named "title" showing "Hi" becomes: QLabel title "Hi". Without an object name the
    // middle word is left out.
    QString name = QString::fromLatin1(w.metaObject()->className());
    if (!w.objectName().isEmpty())
        name += QLatin1Char(' ') + w.objectName();
    return (name + QStringLiteral(" \"") + text + QStringLiteral("\"")).toStdString();
}

std::vector<std::string> UnreadableTexts(const QWidget& window)
{
    Finder finder{window, {}};
    for (const QWidget* w : textWidgets(window))
        finder.visit(*w);
    return finder.found;
}

} // namespace mx::test
