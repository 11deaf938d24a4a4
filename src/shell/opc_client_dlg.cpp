/*
 * Lets the user choose a host, an OPC server on it, an update rate and the items to use, and keeps
 * these choices in a TOPCclientModel. Widget signals write to the model or call its actions;
 * showServers, showItems and showUsedItems copy the model back into the widgets with signals
 * blocked, so a refill is not taken for a user's choice. Showing the dialog runs the model's
 * Show() and then fills the lists, and OK takes over the fields once more before closing.
 * InstallOpcClientDialog makes the dialog reachable through a hook.
 */
#include "shell/opc_client_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/folders.h"
#include "core/translation.h"
#include "net/opc/opc_client_device.h"
#include "net/opc/opc_client_model.h"
#include "panel/view_keys.h"
#include "platform/message.h"
#include "platform/opc_backend.h"

namespace mx {

TOPCclientDlg::TOPCclientDlg(TOPCclientModel& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("OPCclientDlg"));
    setWindowTitle(QStringLiteral("OPC Data Access 2.0 Client"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, !IsRuntimeMode());

    HostGroup = new QGroupBox(this);
    HostEdit = new QLineEdit(QStringLiteral("<Computer name or IP address>"), HostGroup);
    BrowseButton = new QPushButton(HostGroup);
    // Without autoDefault, Enter on this button does not press it but goes to the dialog's default
    // button, OK. The other buttons except OK are set the same way.
    BrowseButton->setAutoDefault(false);
    auto* hostLayout = new QHBoxLayout(HostGroup);
    hostLayout->addWidget(HostEdit, 1);
    hostLayout->addWidget(BrowseButton);
    // textEdited reports typing only, not setText, so neither the initial text nor a refill
    // reaches the model here. Typing just stores the name; the server list is refreshed in
    // ChooseHost.
    connect(HostEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.Host = text; });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { browse(); });

    ServerGroup = new QGroupBox(this);
    cbServers = new QComboBox(ServerGroup);
    cbServers->setEditable(true);
    // A typed name is not added to the entries, so the list keeps showing exactly m_model.Servers.
    cbServers->setInsertPolicy(QComboBox::NoInsert);
    auto* serverLayout = new QHBoxLayout(ServerGroup);
    serverLayout->addWidget(cbServers, 1);
    // A server counts as chosen when picked from the list or when a typed name is confirmed, not at every
    // keystroke (each choice connects to the server).
    connect(cbServers, &QComboBox::activated, this, [this](int index) { serverChosen(cbServers->itemText(index)); });
    // lineEdit() exists only because the box was made editable above; on a box that is not
    // editable it is null.
    connect(cbServers->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { serverChosen(cbServers->currentText()); });

    RateGroup = new QGroupBox(this);
    UpdateSpin = new QSpinBox(RateGroup);
    UpdateSpin->setRange(TOPCclientModel::kMinUpdateRate, TOPCclientModel::kMaxUpdateRate);
    UpdateSpin->setSingleStep(TOPCclientModel::kUpdateRateStep);
    // Set before valueChanged is connected, so this starting value does not overwrite the model's
    // rate.
    UpdateSpin->setValue(500);
    auto* rateLayout = new QHBoxLayout(RateGroup);
    rateLayout->addWidget(UpdateSpin);
    rateLayout->addWidget(new QLabel(QStringLiteral("ms"), RateGroup));
    rateLayout->addStretch();
    connect(UpdateSpin, &QSpinBox::valueChanged, this, [this](int value) { m_model.UpdateRate = value; });

    ItemsGroup = new QGroupBox(this);
    lbItems = new QListWidget(ItemsGroup);
    lbItems->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* itemsLayout = new QVBoxLayout(ItemsGroup);
    itemsLayout->addWidget(lbItems);
    // The highlighted item, however it was chosen; focus entering a list highlights none.
    connect(lbItems, &QListWidget::itemSelectionChanged, this, [this] {
        m_model.AvailableIndex = ChosenRow(*lbItems);
        UpdateButtons();
    });
    // A double click does the same as selecting the row and pressing the Add button.
    connect(lbItems, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_model.AvailableIndex = lbItems->row(item);
        m_model.Add();
        showUsedItems();
    });

    UsedGroup = new QGroupBox(this);
    lbUsedItems = new QListWidget(UsedGroup);
    lbUsedItems->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(lbUsedItems, &QListWidget::itemSelectionChanged, this, [this] {
        m_model.SelectedIndex = ChosenRow(*lbUsedItems);
        UpdateButtons();
    });
    // Creates one button of the used-items group and ties it to a model action. The action changes
    // only the model, so the list is refilled after it. The member pointer is captured by value
    // because the handler outlives this call.
    auto addButton = [this](QPushButton*& button, void (TOPCclientModel::*action)()) {
        button = new QPushButton(UsedGroup);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] {
            (m_model.*action)();
            showUsedItems();
        });
    };
    addButton(AddButton, &TOPCclientModel::Add);
    addButton(DeleteButton, &TOPCclientModel::Delete);
    addButton(ClearButton, &TOPCclientModel::Clear);
    addButton(UpButton, &TOPCclientModel::Up);
    addButton(DownButton, &TOPCclientModel::Down);
    auto* usedButtons = new QVBoxLayout;
    for (QPushButton* b : {AddButton, DeleteButton, ClearButton, UpButton, DownButton})
        usedButtons->addWidget(b);
    usedButtons->addStretch();
    auto* usedLayout = new QHBoxLayout(UsedGroup);
    usedLayout->addWidget(lbUsedItems, 1);
    usedLayout->addLayout(usedButtons);

    OkButton = new QPushButton(QStringLiteral("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setAutoDefault(false);
    connect(OkButton, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(kResultCancel); });

    auto* lists = new QHBoxLayout;
    lists->addWidget(ItemsGroup, 1);
    lists->addWidget(UsedGroup, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OkButton);
    bottom->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HostGroup);
    layout->addWidget(ServerGroup);
    layout->addWidget(RateGroup);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);
    resize(640, 480);

    // Needs every group and button to exist, as it sets their texts; hence it comes last.
    ApplyLanguage();
}

void TOPCclientDlg::ApplyLanguage()
{
    HostGroup->setTitle(Lang3Q("Verbinden mit Host (Name oder IP, leer für lokalen PC)",
                               "Connect to host (Name or IP, empty for local host)",
                               "Connexion hôte (Nom ou IP, vide pour hôte local)"));
    ServerGroup->setTitle(Lang3Q("Verbinden OPC DA2 Server-Anwendung", "Connect to OPC DA2 server (installed on host)",
                                 "Connexion serveur OPC DA2 (installé sur hôte)"));
    RateGroup->setTitle(Lang3Q("Update rate", "Update rate", "Freq. MAJ"));
    ItemsGroup->setTitle(Lang3Q("Verfügbare Werte vom Server", "Items available at OPC server",
                                "Dispositifs disponibles sur serveur OPC"));
    UsedGroup->setTitle(Lang3Q("Ausgewählte Werte für Marlivox", "Items selected for Marlivox",
                               "Dispositifs sélectionnés pour Marlivox"));
    const QString amp = QStringLiteral("&");
    // For language 2 the add, delete and clear captions are built from TranslateQ with the German
    // word as key, and the "&" in front makes the first letter the shortcut. The Lang3Q calls
    // beside them are then not reached.
    const int language = LanguageIndex();
    AddButton->setText(language == 2 ? amp + TranslateQ("Hinzufügen") : Lang3Q("&Hinzufügen", "&Add", ""));
    DeleteButton->setText(language == 2 ? amp + TranslateQ("Löschen") : Lang3Q("&Entfernen", "&Delete", ""));
    ClearButton->setText(language == 2 ? amp + TranslateQ("Löschen") + QStringLiteral(" liste")
                                       : Lang3Q("Liste &löschen", "&Clear", ""));
    BrowseButton->setText(Lang3Q("&Computer suchen...", "&Browse", "&Chercher ordinateur..."));
    UpButton->setText(Lang3Q("A&uf", "&Up", "&Haut"));
    DownButton->setText(Lang3Q("&Ab", "D&own", "&Bas"));
    CancelButton->setText(Lang3Q("Abb&rechen", "&Cancel", "&Annuler"));
}

// Runs an action that may talk to a server and shows an OpcError as a message, so that it does not
// escape into Qt's event handling. The caller continues normally afterwards; other exceptions pass
// through.
template <class F> void TOPCclientDlg::guarded(F action)
{
    try {
        action();
    } catch (const OpcError& e) {
        ShowMessage(QString::fromLocal8Bit(e.what()));
    }
}

void TOPCclientDlg::showEvent(QShowEvent* event)
{
    {
        // Blocked so that filling the spin box does not write back to the model. If the stored
        // rate lies outside the range, the box shows the nearest limit while the model keeps its
        // own value until the user changes the rate or presses OK.
        const QSignalBlocker blockHost(HostEdit), blockSpin(UpdateSpin);
        HostEdit->setText(m_model.Host);
        UpdateSpin->setValue(m_model.UpdateRate);
    }
    showUsedItems();
    QDialog::showEvent(event);
    // A failure here is reported and the lists are still filled, from whatever the model holds by
    // then.
    guarded([this] { m_model.Show(); });
    showServers();
    showItems();
    showUsedItems();
}

void TOPCclientDlg::showServers()
{
    const QSignalBlocker block(cbServers);
    cbServers->clear();
    cbServers->addItems(m_model.Servers);
    // A server name that is not in the list gives index -1, which empties the edit field. The text
    // is therefore set after the index, so that a typed name stays visible.
    cbServers->setCurrentIndex(m_model.Servers.indexOf(m_model.ServerText));
    cbServers->setEditText(m_model.ServerText);
}

void TOPCclientDlg::showItems()
{
    // Unblocked, clear() would report a lost selection and the handler would overwrite
    // AvailableIndex before it is read below. As the handler stays silent, the buttons are updated
    // explicitly.
    const QSignalBlocker block(lbItems);
    lbItems->clear();
    lbItems->addItems(m_model.Available);
    lbItems->setCurrentRow(m_model.AvailableIndex);
    UpdateButtons();
}

void TOPCclientDlg::showUsedItems()
{
    // Protects SelectedIndex during the refill, as showItems does for AvailableIndex.
    const QSignalBlocker block(lbUsedItems);
    lbUsedItems->clear();
    lbUsedItems->addItems(m_model.Selected);
    lbUsedItems->setCurrentRow(m_model.SelectedIndex);
    UpdateButtons();
}

// The model decides what is possible; this must run after every change to its lists or indexes.
void TOPCclientDlg::UpdateButtons()
{
    const TOPCclientModel::Buttons b = m_model.ButtonStates();
    AddButton->setEnabled(b.add);
    DeleteButton->setEnabled(b.del);
    ClearButton->setEnabled(b.clear);
    UpButton->setEnabled(b.up);
    DownButton->setEnabled(b.down);
}

void TOPCclientDlg::serverChosen(const QString& progId)
{
    // One choice can arrive more than once, for example from the list and again when the edit
    // field loses focus; the repeat stops here instead of connecting again.
    if (progId == m_model.ServerText)
        return;
    // Stored before connecting, so that an error message taking the focus from the box cannot
    // start the same choice again. It also means that a name that failed is not retried until a
    // different one has been chosen.
    m_model.ServerText = progId;
    guarded([this] { m_model.ServerChanged(true); });
    showItems();
    showUsedItems();
}

void TOPCclientDlg::ChooseHost(const QString& host)
{
    {
        const QSignalBlocker block(HostEdit);
        HostEdit->setText(host);
    }
    // setText does not emit textEdited, so the model learns the new host only from this call, and
    // the server list is shown after it.
    m_model.ChooseHost(host);
    showServers();
    UpdateButtons();
}

// There is no network neighbourhood to browse here: the computer is asked for by name.
void TOPCclientDlg::browse()
{
    bool ok = false;
    // Reuses the button's caption without its "&" as the window title and the group's title as the
    // prompt.
    const QString host = QInputDialog::getText(this, BrowseButton->text().remove(QLatin1Char('&')),
                                               HostGroup->title(), QLineEdit::Normal, HostEdit->text(), &ok);
    // Cancelling changes nothing. An empty name confirmed with OK is passed on, as the prompt
    // allows it for the local PC.
    if (ok)
        ChooseHost(host.trimmed());
}

// Every way of closing ends here. Only OK reads the fields again; with Cancel, what the handlers
// have already written stays in m_model. An error while connecting is shown but does not keep the
// dialog open.
void TOPCclientDlg::done(int result)
{
    if (result == kResultOk) {
        // A name typed and not confirmed yet (Alt+O leaves the focus in the box) is a choice as well.
        serverChosen(cbServers->currentText());
        m_model.Host = HostEdit->text();
        m_model.ServerText = cbServers->currentText();
        m_model.UpdateRate = UpdateSpin->value();
    }
    QDialog::done(result);
}

// Escape and the window's close button arrive here. The base class would return QDialog::Rejected,
// whereas callers get kResultCancel for these just as for the Cancel button.
void TOPCclientDlg::reject()
{
    done(kResultCancel);
}

bool TOPCclientDlg::event(QEvent* event)
{
    // Sent when the title bar's help button is used, which the constructor leaves out in runtime
    // mode.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        ShowHelpTopic(TOPCclientModel::kHelpContext);
        return true;
    }
    return QDialog::event(event);
}

void TOPCclientDlg::keyPressEvent(QKeyEvent* event)
{
    // In runtime mode F1 is handled like any other key and opens no help.
    if (event->key() == Qt::Key_F1 && !IsRuntimeMode()) {
        ShowHelpTopic(TOPCclientModel::kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

void InstallOpcClientDialog()
{
    // The dialog runs modally and lives only for the call; the hook returns the code given to
    // done(). Without an active window the parent is null and the dialog stands on its own.
    SetOpcClientDialogHook([](TOPCclientModel& model) {
        TOPCclientDlg dlg(model, QApplication::activeWindow());
        return dlg.exec();
    });
}

} // namespace mx
