/*
 * Shows a sheet's objects as a tree and opens the properties of the entry that is double-clicked.
 * SetSheet gets nested nodes from FillObjectTree, and addNodes copies them into tree items that
 * carry the object and element pointers as integers. NodeObject and NodeElement turn these back
 * into pointers for painting and for the double click. The items keep bare pointers, so the tree
 * must be cleared or refilled through SetSheet before the objects behind it are destroyed.
 */
#include "shell/object_list.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/component.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/object_tree.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "platform/text.h"
#include "shell/property_dlg.h"

namespace mx {

namespace {

constexpr int kHelpTopic = 17550;
// 32768 is 0x008000: the middle (green) byte is 128, the other two are 0.
constexpr TColor kDarkGreen = 32768;

class TObjectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the index first; called later, it could overwrite
        // the font and colour set below.
        QStyledItemDelegate::initStyleOption(option, index);
        // The item is found through the delegate's parent, so the delegate has to be created with
        // the tree as parent; otherwise no entry is highlighted.
        const auto* tree = qobject_cast<const QTreeWidget*>(parent());
        const QTreeWidgetItem* item = tree ? tree->itemFromIndex(index) : nullptr;
        const bool selected = option->state & QStyle::State_Selected;
        const bool bold = item && TObjektliste::Highlighted(item);
        option->font.setBold(bold);
        if (!selected)
            option->palette.setColor(QPalette::Text, bold ? ColorToQColor(kDarkGreen) : QColor(Qt::black));
    }
};

constexpr int kElementRole = Qt::UserRole + 1;

// Recurses depth first and keeps the order of the nodes; a null parent makes top-level entries.
// Each item belongs to its parent item or the tree, so VTree->clear() frees them all.
void addNodes(const std::vector<TObjectTreeNode>& nodes, QTreeWidget* tree, QTreeWidgetItem* parent)
{
    for (const TObjectTreeNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.Text);
        // Stored as quintptr because the readers ask for exactly that type; a null pointer is
        // stored as 0 and comes back as null.
        item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(node.Object)));
        item->setData(0, kElementRole, QVariant::fromValue(quintptr(node.Element)));
        addNodes(node.Children, tree, item);
    }
}

} // namespace

TObjektliste::TObjektliste(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Objektliste"));
    setWindowTitle(Lang3Q("Konfiguration", "Configuration", "Configuration"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, !IsRuntimeMode());
    auto* layout = new QVBoxLayout(this);
    VTree = new QTreeWidget(this);
    VTree->setObjectName(QStringLiteral("VTree"));
    VTree->setHeaderHidden(true);
    VTree->setIndentation(19);
    VTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VTree->setItemDelegate(new TObjectDelegate(VTree));
    // An entry is never elided: the column is as wide as its widest entry and the tree scrolls sideways.
    VTree->header()->setStretchLastSection(false);
    VTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(VTree, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    Button1 = new QPushButton(Lang3Q("&Schliessen", "&Close", "&Fermer"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    bottom->addWidget(Button1);
    layout->addLayout(bottom);
    resize(320, 420);
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(VTree, &QTreeWidget::itemDoubleClicked, this, [this] { VTreeDblClick(); });
}

void TObjektliste::SetSheet(TPlatine* sheet)
{
    m_sheet = sheet;
    VTree->clear();
    if (sheet) {
        // During a run, and always in a compiled program, only what may be adjusted at run time is offered.
        std::vector<TObjectTreeNode> nodes;
        FillObjectTree(*sheet, nodes, TIOBauteil::StaticClassInfo(), RunActive() || IsRuntimeMode());
        addNodes(nodes, VTree, nullptr);
    }
    // Expanding comes before fitToEntries, since the column width is measured from laid-out
    // entries and those inside a collapsed branch would not count.
    VTree->expandAll();
    fitToEntries();
}

void TObjektliste::fitToEntries()
{
    // The window widens to the widest entry (it never narrows what the user made wider), as far as the screen
    // allows; beyond that the tree scrolls.
    VTree->resizeColumnToContents(0);
    const QMargins margins = layout()->contentsMargins();
    const int scrollBar = VTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, VTree);
    // Room for the vertical scroll bar is always included. With margins of 9, a frame of 1, a
    // column of 400 and a bar of 17 this gives 9 + 2 + 400 + 17 + 9 = 437, so a window 320 wide
    // grows to 437.
    int wanted =
        margins.left() + 2 * VTree->frameWidth() + VTree->columnWidth(0) + scrollBar + margins.right();
    // The limit leaves room for the window frame: 1280 available and a frame of 16 in total allow
    // 1264.
    if (const QScreen* s = screen())
        wanted = std::min(wanted, s->availableGeometry().width() - (frameGeometry().width() - width()));
    if (wanted > width())
        resize(wanted, height());
}

// The integer is cast back without adjustment, so it must have been stored from a pointer of this
// very type. A null item gives null.
TBauteil* TObjektliste::NodeObject(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TBauteil*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

IFrontElement* TObjektliste::NodeElement(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<IFrontElement*>(item->data(0, kElementRole).value<quintptr>()) : nullptr;
}

bool TObjektliste::Highlighted(const QTreeWidgetItem* item)
{
    if (RunActive())
        return false;
    // On a node with an element, the element alone decides, even if the node's component is
    // adjustable.
    if (const IFrontElement* element = NodeElement(item))
        return element->RunTimeAdjustable();
    const auto* comp = dynamic_cast<const TIOBauteil*>(NodeObject(item));
    return comp && comp->AdjustableAtRunTime;
}

void TObjektliste::VTreeDblClick()
{
    QTreeWidgetItem* item = VTree->currentItem();
    // The element is tried before the component, so a node carrying both opens the element's page.
    // The repaint afterwards makes the delegate ask Highlighted again, as the page may have
    // changed that setting.
    if (IFrontElement* element = NodeElement(item)) {
        element->OpenElementProperties();
        VTree->viewport()->update();
        return;
    }
    TBauteil* obj = NodeObject(item);
    if (!obj || dynamic_cast<TMakro*>(obj))
        return;
    obj->EditProperties();
    VTree->viewport()->update();
}

bool TObjektliste::event(QEvent* event)
{
    // In runtime mode the event is still consumed, but no help opens.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        if (!IsRuntimeMode())
            ShowHelpTopic(kHelpTopic);
        return true;
    }
    return QDialog::event(event);
}

} // namespace mx
