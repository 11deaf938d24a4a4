#include "shell/object_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/component.h"
#include "core/folders.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "platform/text.h"
#include "shell/property_dlg.h"

namespace mx {

namespace {

constexpr int kHelpTopic = 17550;
constexpr TColor kDarkGreen = 32768;

class TObjectDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* tree = qobject_cast<const QTreeWidget*>(parent());
        const QTreeWidgetItem* item = tree ? tree->itemFromIndex(index) : nullptr;
        const bool selected = option->state & QStyle::State_Selected;
        const bool bold = item && TObjektliste::Highlighted(item);
        option->font.setBold(bold);
        if (!selected)
            option->palette.setColor(QPalette::Text, bold ? ColorToQColor(kDarkGreen) : QColor(Qt::black));
    }
};

QString nodeText(const TIOBauteil* comp)
{
    if (auto* macro = dynamic_cast<const TMakro*>(comp))
        return QStringLiteral("%1 (%2)").arg(AnsiToQ(macro->Name), AnsiToQ(comp->Designator()));
    return QStringLiteral("%1 - %2").arg(AnsiToQ(comp->Designator()), AnsiToQ(DisplayNameOneLine(comp)));
}

void addComponents(const TPlatine& sheet, QTreeWidget* tree, QTreeWidgetItem* parent)
{
    for (const auto& obj : sheet.Objects()) {
        auto* comp = dynamic_cast<TIOBauteil*>(obj.get());
        if (!comp)
            continue;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, nodeText(comp));
        item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(static_cast<TBauteil*>(comp))));
        if (auto* macro = dynamic_cast<TMakro*>(comp))
            if (const TPlatine* inner = macro->InnerSheet())
                addComponents(*inner, tree, item);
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
    if (sheet)
        addComponents(*sheet, VTree, nullptr);
    VTree->expandAll();
}

TBauteil* TObjektliste::NodeObject(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TBauteil*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

bool TObjektliste::Highlighted(const QTreeWidgetItem* item)
{
    const auto* comp = dynamic_cast<const TIOBauteil*>(NodeObject(item));
    return comp && comp->AdjustableAtRunTime && !RunActive();
}

void TObjektliste::VTreeDblClick()
{
    TBauteil* obj = NodeObject(VTree->currentItem());
    if (!obj || dynamic_cast<TMakro*>(obj))
        return;
    obj->EditProperties();
    VTree->viewport()->update();
}

bool TObjektliste::event(QEvent* event)
{
    if (event->type() == QEvent::EnterWhatsThisMode) {
        if (!IsRuntimeMode())
            ShowHelpTopic(kHelpTopic);
        return true;
    }
    return QDialog::event(event);
}

} // namespace mx
