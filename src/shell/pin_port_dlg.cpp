/*
 * Lets the user pick a port, see its pins in a grid, edit their descriptions and open a pin's
 * configuration. The view keeps no copy of the pins: it reads them from the TPinEdit model and
 * writes descriptions back through StoreDescriptions. Moving to another pin or port first stores
 * the grid, then tells the model the new choice, then redraws, and m_gridPort records which port
 * the grid's rows belong to. The dialog wraps the view, has the model keep the pins before
 * showing, and has them given back unless OK was pressed.
 */
#include "shell/pin_port_dlg.h"

#include <algorithm>

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/property_page.h"
#include "core/translation.h"
#include "io/io_port.h"
#include "io/pin_edit.h"
#include "panel/cell_editors.h"
#include "panel/text_room.h"
#include "panel/user_text.h"
#include "panel/view_keys.h"
#include "platform/text.h"
#include "shell/property_dlg.h"

namespace mx {

TPinEditView::TPinEditView(TPinEdit& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("PinEdit"));
    resize(210, 274);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    PortList = new QListWidget(this);
    PortList->setObjectName(QStringLiteral("PortList"));
    PortList->setFixedHeight(65);
    layout->addWidget(PortList);

    PinGrid = new QTableWidget(0, 2, this);
    PinGrid->setObjectName(QStringLiteral("PinGrid"));
    PinGrid->setHorizontalHeaderLabels(
        {Lang3Q("Anschluss", "Connection", "Connexion"), Lang3Q("Beschreibung", "Comment", "Commentaire")});
    PinGrid->verticalHeader()->hide();
    PinGrid->verticalHeader()->setDefaultSectionSize(RowHeight(*PinGrid, 16));
    PinGrid->horizontalHeader()->setDefaultSectionSize(kLeastColumnWidths[0]);
    PinGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    LeaveGridWithTab(*PinGrid);
    layout->addWidget(PinGrid, 1);

    GroupBox = new QGroupBox(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    // 65 high and a 120 x 25 button at the form's font; both grow to the button's and the range's texts.
    GroupBox->setMinimumHeight(65);
    GroupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* gl = new QVBoxLayout(GroupBox);
    ConfigBtn =
        new QPushButton(Lang3Q("&Konfigurieren...", "&Configuration...", "&Configuration..."), GroupBox);
    ConfigBtn->setObjectName(QStringLiteral("ConfigBtn"));
    ConfigBtn->setMinimumSize(120, 25);
    ConfigBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    gl->addWidget(ConfigBtn, 0, Qt::AlignHCenter);
    RangeLabel = new QLabel(GroupBox);
    RangeLabel->setObjectName(QStringLiteral("RangeLabel"));
    RangeLabel->setAlignment(Qt::AlignCenter);
    RangeLabel->setStyleSheet(QStringLiteral("color: grey"));
    gl->addWidget(RangeLabel);
    layout->addWidget(GroupBox);

    connect(PortList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        PortListClick(PortList->row(item));
    });
    // A port chosen with the keys (arrows, Home, End, a letter) is shown as a clicked one.
    connect(PortList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means no current row. A row equal to m_gridPort is on show already, so nothing
        // needs to be stored or rebuilt for it.
        if (row >= 0 && row != m_gridPort)
            PortListClick(row);
    });
    connect(PinGrid, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { PinGridClick(); });
    connect(ConfigBtn, &QPushButton::clicked, this, [this] { ConfigureClick(); });
    ShowPage = [](TPropPage& page) { return page.ShowModal(); };
    // The callback captures this view. The model is held by reference and may live longer, so the
    // destructor has to take the callback away again.
    m_model.OnChanged = [this] { Reload(); };
}

TPinEditView::~TPinEditView()
{
    m_model.OnChanged = nullptr;
}

void TPinEditView::Reload()
{
    {
        // Without the blocker, clearing and refilling would fire currentRowChanged and run
        // PortListClick on a half-filled list, which stores descriptions and changes the model's
        // port.
        const QSignalBlocker block(PortList);
        PortList->clear();
        for (const AnsiString& name : m_model.PortNames())
            PortList->addItem(AnsiToQ(name));
        // A model without a selected port reports a negative number; the list then marks its first
        // row.
        if (PortList->count() > 0)
            PortList->setCurrentRow(m_model.SelectedPort() < 0 ? 0 : m_model.SelectedPort());
    }
    ShowPortPins();
}

// Rebuilds the grid from the model's selected port and makes the first pin current. Whatever was
// typed in the old rows must have been stored before, because the rows are replaced here.
void TPinEditView::ShowPortPins()
{
    // Rebuilding moves the current cell, which would call PinGridClick and store from rows that
    // are not filled yet. Since that signal is held back, ShowPin is called directly below.
    const QSignalBlocker block(PinGrid);
    m_gridPort = m_model.SelectedPort();
    const int n = m_model.PinCount();
    PinGrid->setEnabled(n > 0);
    PinGrid->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        auto* name = new QTableWidgetItem(AnsiToQ(m_model.PinName(i)));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        PinGrid->setItem(i, 0, name);
        PinGrid->setItem(i, 1, new QTableWidgetItem(AnsiToQ(m_model.PinDescription(i))));
    }
    FitColumns();
    if (n > 0) {
        PinGrid->setCurrentCell(0, 1);
        m_model.ShowPin(0);
    } else {
        // A port without pins leaves no current pin, so ShowPinInfo hides the group box.
        m_model.ShowPin(-1);
    }
    ShowPinInfo();
}

void TPinEditView::FitColumns()
{
    // The form's widths are the least: a header or a pin's name or description wider than its column at the
    // desktop's font widens it, and the grid shows both columns without scrolling sideways while a screen
    // has room for them.
    int width = 2 * PinGrid->frameWidth() + PinGrid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < 2; ++c) {
        // The cast reaches the public sizeHintForColumn of the base class; QTableView declares its
        // own override protected.
        PinGrid->setColumnWidth(
            c, std::max({kLeastColumnWidths[c], PinGrid->horizontalHeader()->sectionSizeHint(c),
                         static_cast<const QAbstractItemView*>(PinGrid)->sizeHintForColumn(c)}));
        width += PinGrid->columnWidth(c);
    }
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The minimum is capped at half the screen's width: on a 1920 pixel screen the grid asks for
    // at most 960 and scrolls sideways beyond that.
    PinGrid->setMinimumWidth(std::min(width, screen ? screen->availableGeometry().width() / 2 : width));
}

// Shows the current pin's caption and range, and allows the configure button if the model can
// configure that pin. It reads the model's current pin, so ShowPin has to come first.
void TPinEditView::ShowPinInfo()
{
    const bool pin = m_model.CurrentPin() != nullptr;
    GroupBox->setVisible(pin);
    GroupBox->setTitle(pin ? AsTyped(AnsiToQ(m_model.PinCaption()), ShownIn::Caption) : QString());
    ConfigBtn->setEnabled(pin && m_model.CanConfigureCurrent());
    RangeLabel->setText(AnsiToQ(m_model.CurrentRangeText()));
}

void TPinEditView::StoreDescriptions()
{
    // Once the model has moved to another port the grid's rows no longer match its pins, and
    // storing would put descriptions on the wrong ones.
    if (m_gridPort < 0 || m_gridPort != m_model.SelectedPort())
        return;
    // A key that closes the dialog or presses a button (Alt+O, Enter) leaves the cell editor open.
    CommitCellEditors(*PinGrid);
    for (int i = 0; i < PinGrid->rowCount() && i < m_model.PinCount(); ++i)
        if (const QTableWidgetItem* item = PinGrid->item(i, 1))
            m_model.SetPinDescription(i, QToAnsi(item->text()));
}

// Runs when the current cell changes, and from the dialog's done to store what was typed last. The
// descriptions are stored before the model's pin changes.
void TPinEditView::PinGridClick()
{
    if (m_model.CurrentRow() >= 0)
        StoreDescriptions();
    const int row = PinGrid->currentRow();
    if (row >= 0 && row < m_model.PinCount()) {
        m_model.ShowPin(row);
        ShowPinInfo();
    }
}

// The order matters: descriptions are stored while the model still has the old port, then the port
// changes, then the grid is rebuilt.
void TPinEditView::PortListClick(int row)
{
    StoreDescriptions();
    m_model.SelectPort(row);
    // The list follows the port the model ended up with, which need not be the row asked for.
    // Signals are blocked so that this correction does not run the method again.
    if (PortList->currentRow() != m_model.SelectedPort()) {
        const QSignalBlocker block(PortList);
        PortList->setCurrentRow(m_model.SelectedPort());
    }
    ShowPortPins();
}

void TPinEditView::ConfigureClick()
{
    if (!m_model.CurrentPin())
        return;
    // The grid's texts are read back from the model after the page closes, so anything typed but
    // not stored would be overwritten.
    StoreDescriptions();
    m_model.ConfigureCurrent(ShowPage);
    // A device's own page may have renamed pins or passed new ports.
    if (m_model.SelectedPort() != m_gridPort) {
        ShowPortPins();
        return;
    }
    // Same port as before: the texts are replaced in the existing rows, so the current pin and the
    // cell the user was on stay.
    const QSignalBlocker block(PinGrid);
    for (int i = 0; i < PinGrid->rowCount() && i < m_model.PinCount(); ++i) {
        if (QTableWidgetItem* item = PinGrid->item(i, 0))
            item->setText(AnsiToQ(m_model.PinName(i)));
        if (QTableWidgetItem* item = PinGrid->item(i, 1))
            item->setText(AnsiToQ(m_model.PinDescription(i)));
    }
    FitColumns();
    ShowPinInfo();
}

// ---- dialog
// --------------------------------------------------------------------------------------------------------

TPinPortDlg::TPinPortDlg(TPinEdit& model, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PinPortDlg"));
    setWindowTitle(QStringLiteral("Pins & Ports"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    PinEdit = new TPinEditView(model, this);
    layout->addWidget(PinEdit, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    CancelBtn->setAutoDefault(false);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    layout->addLayout(bottom);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(kPropOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kPropCancel); });
    resize(260, 380);
}

// Both buttons, Esc and the close box end here. QDialog's own reject passes 0, so anything other
// than kPropOk is turned into kPropCancel.
void TPinPortDlg::done(int result)
{
    // What was typed in the grid counts as typed; only OK keeps it, with what the pins' pages set.
    PinEdit->PinGridClick();
    if (result != kPropOk)
        PinEdit->Model().GiveBackPins();
    QDialog::done(result == kPropOk ? kPropOk : kPropCancel);
}

// KeepPins comes before the first edit, as done gives the pins back on Cancel. Reload may show the
// port chosen last time; the click on row 0 then moves model, list and grid to the first port
// together.
int TPinPortDlg::ShowFor()
{
    // The dialog's own title: the device's name stays with the page behind it.
    setWindowTitle(QStringLiteral("Pins & Ports"));
    PinEdit->Model().KeepPins();
    // Showing starts at the first port.
    PinEdit->Reload();
    if (PinEdit->PortList->count() > 0)
        PinEdit->PortListClick(0);
    return exec() == kPropOk ? kPropOk : kPropCancel;
}

namespace {
// Becomes null by itself when the property dialog deletes its child, so PinPortDialog does not
// return a dangling pointer.
QPointer<TPinPortDlg> g_dialog;
}

TPinPortDlg* PinPortDialog()
{
    return g_dialog.data();
}

// The property dialog owns the new dialog as its parent, so the pointer captured in OnPinClick
// lasts as long as the button that uses it.
void InstallPinPortDialog(TDefault_Dlg& propertyDialog)
{
    auto* dlg = new TPinPortDlg(PinEditor(), &propertyDialog);
    dlg->setWindowFlag(Qt::Dialog);
    g_dialog = dlg;
    propertyDialog.OnPinClick = [dlg](const QString&) { dlg->ShowFor(); };
}

} // namespace mx
