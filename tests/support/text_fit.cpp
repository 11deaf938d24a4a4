#include "support/text_fit.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

namespace mx::test {

namespace {

// The size the text takes as drawn: "&x" shows "x", several lines stack.
QSize textSize(const QFontMetrics& fm, const QString& text)
{
    return fm.size(Qt::TextShowMnemonic, text);
}

std::string describe(const QWidget& w, const QString& text)
{
    QString name = QString::fromLatin1(w.metaObject()->className());
    if (!w.objectName().isEmpty())
        name += QLatin1Char(' ') + w.objectName();
    return (name + QStringLiteral(" \"") + text + QStringLiteral("\"")).toStdString();
}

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
    opt.initFrom(&b);
    opt.features = QStyleOptionButton::None;
    if (b.isFlat())
        opt.features |= QStyleOptionButton::Flat;
    if (b.autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b.isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    QSize content = textSize(b.fontMetrics(), b.text());
    if (!b.icon().isNull())
        content = QSize(content.width() + b.iconSize().width() + 4,
                        std::max(content.height(), b.iconSize().height()));
    const QSize outer = b.style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, &b);
    return {outer.width(), textSize(b.fontMetrics(), b.text()).height()};
}

// Where the text of a push button is drawn.
QRect pushButtonContents(const QPushButton& b)
{
    QStyleOptionButton opt;
    opt.initFrom(&b);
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
    opt.lineWidth = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &e) : 0;
    const QRect contents = e.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &e);
    const QMargins m = e.textMargins();
    return contents.width() - m.left() - m.right() - 2 * 2 - 1;
}

// The widget's rectangle in the window's coordinates, clipped by every parent up to the window; a parent that
// is the viewport of a scroll area clips nothing (its scroll bars reach the rest).
QRect visiblePart(const QWidget& w, const QWidget& window)
{
    QRect r = w.rect();
    const QWidget* child = &w;
    for (const QWidget* p = w.parentWidget(); p && child != &window; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return QRect(); // scrolled content: the scroll bars reach it
        r &= p->rect();
    }
    return r;
}

struct Finder {
    const QWidget& window;
    std::vector<std::string> found;

    void add(const QWidget& w, const QString& text, const std::string& why)
    {
        found.push_back(describe(w, text) + ": " + why);
    }

    // Inside the parent that shows it, and under no sibling stacked above it.
    void placed(const QWidget& w, const QString& text)
    {
        const QWidget* p = w.parentWidget();
        if (!p || &w == &window)
            return;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        const bool scrolled = area && area->viewport() == p;
        if (!scrolled) {
            const QRect inside = p->rect();
            if (!inside.contains(w.geometry()))
                add(w, text, "reaches out of its parent");
            else if (!visiblePart(w, window).isNull() && visiblePart(w, window).size() != w.size())
                add(w, text, "is cut by a parent");
        }
        const QObjectList& siblings = p->children();
        const auto self = siblings.indexOf(const_cast<QWidget*>(&w));
        for (auto i = self + 1; i < siblings.size(); ++i) {
            const auto* s = qobject_cast<const QWidget*>(siblings[i]);
            if (!s || s->isWindow() || !s->isVisibleTo(&window) || s->geometry().isEmpty())
                continue;
            if (s->geometry().intersects(w.geometry()))
                add(w, text,
                    "lies under " + std::string(s->metaObject()->className()) + " " +
                        s->objectName().toStdString());
        }
    }

    void fits(const QWidget& w, const QString& text, QSize need, QSize have)
    {
        if (need.width() > have.width() || need.height() > have.height())
            add(w, text, "is cut:" + sizes(need, have));
    }

    void label(const QLabel& l)
    {
        const QString text = l.text();
        if (text.trimmed().isEmpty() || !l.pixmap().isNull())
            return;
        if (l.wordWrap()) {
            const int need = l.heightForWidth(l.width());
            fits(l, text, QSize(l.width(), need), l.size());
        } else {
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
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return;
            // The label is drawn inside the button's frame.
            const int frame = 2 * tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
            fits(b, text, textSize(b.fontMetrics(), text) + QSize(frame, frame), b.size());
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
        if (label.left() < 0 || label.right() >= g.width())
            add(g, title, "title is cut:" + sizes(label.size(), g.size()));
        placed(g, title);
    }

    void header(const QHeaderView& h)
    {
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
            const QSize need = h.style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), &h);
            if (need.width() > h.sectionSize(i))
                add(h, text, "section is cut:" + sizes(need, QSize(h.sectionSize(i), h.height())));
        }
    }

    void lineEdit(const QLineEdit& e)
    {
        const QString text = e.text();
        if (text.isEmpty() || e.echoMode() != QLineEdit::Normal)
            return;
        const int need = e.fontMetrics().horizontalAdvance(text);
        const int room = lineEditRoom(e);
        if (need > room)
            add(e, text, "shows only part of its text:" + sizes(QSize(need, 0), QSize(room, 0)));
    }

    void visit(const QWidget& w)
    {
        if (const auto* l = qobject_cast<const QLabel*>(&w))
            label(*l);
        else if (const auto* b = qobject_cast<const QAbstractButton*>(&w))
            button(*b);
        else if (const auto* g = qobject_cast<const QGroupBox*>(&w))
            groupBox(*g);
        else if (const auto* h = qobject_cast<const QHeaderView*>(&w))
            header(*h);
        else if (const auto* e = qobject_cast<const QLineEdit*>(&w))
            lineEdit(*e);
    }
};

} // namespace

std::vector<std::string> UnreadableTexts(const QWidget& window)
{
    Finder finder{window, {}};
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&window))
            continue;
        // A line edit inside a combo or spin box is the box's own text: the box is sized by its items.
        if (qobject_cast<const QLineEdit*>(w) && w->parentWidget() &&
            (w->parentWidget()->inherits("QComboBox") || w->parentWidget()->inherits("QAbstractSpinBox")))
            continue;
        finder.visit(*w);
    }
    return finder.found;
}

} // namespace mx::test
