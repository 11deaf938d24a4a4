/*
 * Puts modal windows around two models: the list of a project's device connections and a set of
 * three web links. The connection list is only a view: Rebuild fills it from the model, edits go
 * through the model's EditRows, and the list is then built again. Its model is attached only while
 * Execute runs, so the methods that use it check for null. The link dialog keeps edits in its text
 * fields until TakeLinks writes them back. Both windows are created on the stack for each use.
 */
#include "shell/hardware_dlg.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/folders.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/hardware_connections.h"
#include "io/manufacturer_links.h"
#include "platform/message.h"

namespace mx {

namespace {
constexpr int kConnectionsHelpTopic = 5600;
}

// ---- THardware_Dlg
// ------------------------------------------------------------------------------------------

THardware_Dlg::THardware_Dlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Hardware"));
    resize(560, 320);
    auto* layout = new QVBoxLayout(this);
    NewGrid = new QTreeWidget(this);
    NewGrid->setColumnCount(4);
    NewGrid->setRootIsDecorated(false);
    NewGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    NewGrid->setAllColumnsShowFocus(true);
    layout->addWidget(NewGrid, 1);

    auto* buttons = new QHBoxLayout();
    ChangeBtn = new QPushButton(Lang3Q("&Ändern...", "&Modify...", "&Modifier..."), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    buttons->addWidget(ChangeBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, [this] { done(kPropOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kPropCancel); });
    connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeClick(); });
    connect(NewGrid, &QTreeWidget::itemSelectionChanged, this, [this] { updateChangeButton(); });
    connect(NewGrid, &QTreeWidget::itemDoubleClicked, this, [this] { ChangeClick(); });
}

// Attaches the model for one modal run and detaches it afterwards. The buttons end exec with their
// own codes, but Esc and the close box end it with QDialog's 0, so everything except OK is folded
// into Cancel.
int THardware_Dlg::Execute(THardwareConnections& model)
{
    m_model = &model;
    // A compiled program has no help.
    setWindowFlag(Qt::WindowContextHelpButtonHint, !IsRuntimeMode());
    Rebuild();
    const int result = exec();
    m_model = nullptr;
    return result == kPropOk ? kPropOk : kPropCancel;
}

void THardware_Dlg::Rebuild()
{
    // Read before clear(), which destroys the items that hold the selection. Rows are remembered
    // by number, so a row that no longer exists after an edit is simply not selected again.
    const std::vector<int> selected = SelectedRows();
    NewGrid->clear();
    if (!m_model)
        return;
    NewGrid->setHeaderLabels(m_model->HeaderCaptions());
    // Grid row 0 is never listed; the lines start with grid row 1.
    for (int r = 1; r < int(m_model->Grid.size()); ++r) {
        const auto& row = m_model->Grid[r];
        auto* item = new QTreeWidgetItem(QStringList{row[0], row[1], row[2], m_model->DisplayValue(r)});
        // Each line carries its grid row, so selecting and editing work with model rows and not
        // with list positions: the first line, at position 0, carries 1.
        item->setData(0, Qt::UserRole, r);
        NewGrid->addTopLevelItem(item);
    }
    for (int c = 0; c < 4; ++c)
        NewGrid->resizeColumnToContents(c);
    SelectRows(selected);
    updateChangeButton();
}

std::vector<int> THardware_Dlg::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < NewGrid->topLevelItemCount(); ++i)
        if (NewGrid->topLevelItem(i)->isSelected())
            rows.push_back(NewGrid->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return rows;
}

void THardware_Dlg::SelectRows(const std::vector<int>& gridRows)
{
    NewGrid->clearSelection();
    for (int i = 0; i < NewGrid->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = NewGrid->topLevelItem(i);
        const int r = item->data(0, Qt::UserRole).toInt();
        if (std::find(gridRows.begin(), gridRows.end(), r) != gridRows.end())
            item->setSelected(true);
    }
    // The selection signal comes only when the selection changes. This call also sets the button
    // when nothing did, for example with an empty list.
    updateChangeButton();
}

// The model decides whether the selected rows can be edited together. Without a model the button
// stays off.
void THardware_Dlg::updateChangeButton()
{
    ChangeBtn->setEnabled(m_model && m_model->CanChange(SelectedRows()));
}

// A double-click arrives here without passing through the button, so the button's state is tested
// again. The list is rebuilt only if EditRows answers true.
void THardware_Dlg::ChangeClick()
{
    if (!m_model || !ChangeBtn->isEnabled())
        return;
    if (m_model->EditRows(SelectedRows()))
        Rebuild();
}

bool THardware_Dlg::event(QEvent* event)
{
    // The question mark in the title bar opens the help topic. Returning true ends the event here,
    // so Qt does not handle it further.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        ShowHelpTopic(kConnectionsHelpTopic);
        return true;
    }
    return QDialog::event(event);
}

void THardware_Dlg::keyPressEvent(QKeyEvent* event)
{
    // In runtime mode F1 goes to the base class like other keys, which also handles Esc and Enter.
    if (event->key() == Qt::Key_F1 && !IsRuntimeMode()) {
        ShowHelpTopic(kConnectionsHelpTopic);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Builds a dialog inside the callback, so it lives exactly as long as the model it edits. An
// exception is shown as a message and answered as Cancel, so it does not reach the caller.
int ShowHardwareConnections(TPlatine& top, QWidget* parent)
{
    try {
        return EditHardwareConnections(top, [parent](THardwareConnections& model) {
            THardware_Dlg dlg(parent);
            return dlg.Execute(model);
        });
    } catch (const std::exception& e) {
        // No private temporary folder: nothing was changed.
        ShowMessage(QString::fromLocal8Bit(e.what()), QStringLiteral("Hardware"), MB_OK | MB_ICONERROR);
        return kPropCancel;
    }
}

// ---- THerstellerDlg
// -----------------------------------------------------------------------------------------

THerstellerDlg::THerstellerDlg(TManufacturerLinks& links, QWidget* parent) : QDialog(parent), m_links(links)
{
    setWindowTitle(links.Caption);
    resize(640, 200);
    auto* layout = new QVBoxLayout(this);
    Group = new QGroupBox(
        Lang3Q("Internet aufrufen...", "Retrieve information from...", "Recherchez l´information de..."),
        this);
    auto* grid = new QVBoxLayout(Group);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout();
        LinkEdit[i] = new QLineEdit(links.Links[i], Group);
        LinkEdit[i]->setFrame(false);
        LinkEdit[i]->setBackgroundRole(QPalette::ToolTipBase);
        LinkEdit[i]->setAutoFillBackground(true);
        LinkBtn[i] = new QPushButton(QStringLiteral("Link %1").arg(i + 1), Group);
        row->addWidget(LinkEdit[i], 1);
        row->addWidget(LinkBtn[i]);
        grid->addLayout(row);
        // The slots run long after the loop, so they capture this pass's pointers by value. Both
        // read the text when they run and so see the latest edit.
        QLineEdit* edit = LinkEdit[i];
        QPushButton* button = LinkBtn[i];
        auto update = [edit, button] { button->setEnabled(IsWebLink(edit->text())); };
        // textChanged reports later edits only; the state for the initial text has to be set by
        // hand.
        update();
        connect(edit, &QLineEdit::textChanged, this, update);
        connect(button, &QPushButton::clicked, this, [edit] { OpenWebLink(edit->text()); });
    }
    layout->addWidget(Group);
    auto* close = new QPushButton(QStringLiteral("OK"), this);
    close->setDefault(true);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
}

void THerstellerDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can receive several show events, for instance after being hidden; the link opens
    // only on the first.
    if (m_shown)
        return;
    m_shown = true;
    // The first link that is set opens with the dialog (a text that is no web address opens nothing).
    const int first = m_links.FirstLink();
    // A negative index means there is no link to open.
    if (first >= 0)
        OpenWebLink(LinkEdit[first]->text());
}

void THerstellerDlg::TakeLinks()
{
    for (int i = 0; i < 3; ++i)
        m_links.Links[i] = LinkEdit[i]->text();
}

void InstallManufacturerDialog(QWidget* parent)
{
    // Becomes null when the owner is destroyed; the dialog then opens without a parent instead of
    // using a dangling pointer.
    QPointer<QWidget> owner(parent);
    SetManufacturerDialog([owner](TManufacturerLinks& links) {
        THerstellerDlg dlg(links, owner.data());
        dlg.exec();
        // Must run while the dialog still exists, because the edited texts live in its fields.
        dlg.TakeLinks();
    });
}

} // namespace mx
