/*
 * Builds the dialog that edits Modbus devices, request presets and the request sequence as a tree
 * with detail panels, plus the window that test-runs the sequence. User input goes through edit()
 * or Command() into m_editor, which works on the lists; afterwards the tree and panels are
 * refreshed from m_editor, so the widgets are only a view. m_editor.Selection holds the chosen
 * nodes, and its first entry supplies the values shown. RebuildTree() must follow changes to the
 * lists' membership, because tree items carry pointers to list entries. m_filling and m_typing
 * keep a refresh from being taken for input or from overwriting the field being typed in.
 */
#include "shell/modbus_list_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragMoveEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/file_filter.h"
#include "core/folders.h"
#include "core/translation.h"
#include "net/modbus/modbus_list_device.h"
#include "panel/screen_place.h"
#include "panel/user_text.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/text.h"

namespace mx {

namespace {

// Each tree item stores its node kind and the address of its list entry under these roles;
// RebuildTree() writes them and NodeOf() reads them back.
constexpr int kKindRole = Qt::UserRole;
constexpr int kItemRole = Qt::UserRole + 1;
// The number of indexes asked of SerialBaudRateOfIndex(); the row in cbBaud is the same index that
// the device keeps as BaudIndex.
constexpr int kBaudRates = 18;

// Keeps the order of the input, which matters because the combo boxes filled from it use the row
// number as the stored value.
QStringList qlist(const std::vector<AnsiString>& texts)
{
    QStringList out;
    for (const auto& t : texts)
        out << AnsiToQ(t);
    return out;
}

// A text that is no number counts as 0.
int number(const QLineEdit* e)
{
    bool ok = false;
    // Blanks around the number are allowed: " 502 " gives 502, while "12a", an empty field or a
    // number too large for int gives 0.
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString fileFilter()
{
    return QtFileFilter(QStringLiteral("Modbus Definition|*.mbdef"));
}

// A time-out or pause field with its unit "ms" beside it.
QWidget* inMilliseconds(QLineEdit* edit)
{
    // The edit becomes a child of this holder, so the form's field is the holder and not the edit;
    // rowLabel() allows for that.
    auto* field = new QWidget;
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit, 1);
    row->addWidget(new QLabel(QStringLiteral("ms"), field));
    return field;
}

// The caption of the form row that shows `field` (the field itself or the widget holding it), or nullptr.
QLabel* rowLabel(const QWidget& dialog, const QWidget* field)
{
    for (const QFormLayout* form : dialog.findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            const QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
            const QWidget* shown = item ? item->widget() : nullptr;
            // The ancestor test finds fields wrapped by inMilliseconds(): for edPause the form
            // knows only the holder widget, which contains the edit.
            if (shown && (shown == field || shown->isAncestorOf(field))) {
                const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
                // A row added with an empty caption, such as the one of a check box, has no label
                // item, so callers must expect nullptr even for a field that was found.
                return label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            }
        }
    return nullptr;
}

// Several items edited at once show their panels' texts in maroon; a control that is off keeps the look of
// one that is off.
void tintForMultiEdit(QWidget& panel, bool multi)
{
    // A palette with no colour set makes the panel inherit its colours again, so passing it with
    // multi false also takes back an earlier tint. The Disabled group is left out of the loop for
    // the look of controls that are off.
    QPalette tinted;
    if (multi)
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                tinted.setColor(group, role, QColor(128, 0, 0));
    panel.setPalette(tinted);
}

} // namespace

// ---- tree ------------------------------------------------------------------------------------------------

ModbusListTree::ModbusListTree(TModbusRequestListDlg& owner) : m_owner(owner)
{
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // InternalMove limits drags to this tree; what a drop really does is decided in dropEvent().
    setDragDropMode(QAbstractItemView::InternalMove);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Decides during the drag whether the pointer is over a permitted target. Only the current item
// counts as dragged, even when several are selected, and empty space below the items is refused
// because itemAt() gives nullptr there.
void ModbusListTree::dragMoveEvent(QDragMoveEvent* event)
{
    const QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const MbNode dragged = TModbusRequestListDlg::NodeOf(currentItem());
    if (target && currentItem() && ModbusListEditor::DropAllowed(dragged, TModbusRequestListDlg::NodeOf(target)))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Turns a drop into a change of the lists. Both ends are translated to MbNode values before the
// rebuild, since RebuildTree() deletes every tree item and the item pointers are dead afterwards;
// the node that Drop() returns is then looked up among the new items.
void ModbusListTree::dropEvent(QDropEvent* event)
{
    // The tree never moves items itself: the lists change and the tree is rebuilt from them.
    event->setDropAction(Qt::IgnoreAction);
    // The event is accepted with the ignore action: a reported move would let the view's own drag
    // code remove the dragged row as well.
    event->accept();
    const QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (!target || !currentItem())
        return;
    const MbNode node = m_owner.Editor().Drop(TModbusRequestListDlg::NodeOf(currentItem()),
                                              TModbusRequestListDlg::NodeOf(target));
    m_owner.RebuildTree();
    m_owner.SelectNodes({node});
}

// ---- editor --------------------------------------------------------------------------------------------

namespace {

// One toolbar button's object name and its hints. The name is set on the button in the constructor
// and is the key by which applyLanguage() finds the button again.
struct ToolHint {
    const char* name;
    const char* german;
    const char* english; // language index 1
    const char* form;    // the form's own text, kept with any other language
};

// In toolbar order.
constexpr ToolHint kToolHints[] = {
    {"btnNew", "Neuer Listeneintrag", "NEW List Entry", "New List Entry"},
    {"btnCopy", "Duplizieren", "Dublicate", "Dublicate"},
    {"btnDelete", "L\xC3\xB6schen", "Delete", "Delete"},
    {"btnUp", "Aufw\xC3\xA4rts", "Up", "Up"},
    {"btnDown", "Abw\xC3\xA4rts", "Down", "Down"},
    {"btnExport", "Speichern in Datei", "Save to File", "Save to file"},
    {"btnOpen", "Aus Datei laden", "Load from File", "Load from file"},
    {"btnImport", "Datei importieren", "Import File", "Import from file"},
    {"btnTest", "Ablaufsequenz testen", "Test Sequence", "Test Request Sequence"},
    {"btnHelp", "Hilfe", "Help", "Help"},
};

} // namespace

void ShowModbusHelp()
{
    // The editor has a help file of its own; the system's help viewer takes it at the language's page.
    if (HtmlHelpAvailable()) {
        CallHtmlHelp(ResolveCaseInsensitive(ProgramFolder() + QStringLiteral("Vexaro.CHM")), kHelpContextCommand,
                     LanguageIndex());
        return;
    }
    // Without a help viewer the PDF manual is opened by whatever program the desktop has assigned
    // to it.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(ResolveCaseInsensitive(ProgramFolder() + QStringLiteral("Vexaro.pdf"))));
}

// Builds the widgets, connects them and fills the tree, in that order: RebuildTree() ends in
// ShowSelection(), which touches the panels, the preset buttons and the toolbar buttons, so all of
// them must exist by then.
TModbusRequestListDlg::TModbusRequestListDlg(ModbusLists& lists, QWidget* parent)
    : QDialog(parent), m_editor(lists)
{
    setWindowTitle(QStringLiteral("Modbus Client"));
    // The editor core has no window of its own and asks through this callback; any answer but Yes
    // counts as a refusal.
    m_editor.ConfirmDelete = [this](const AnsiString& message, const AnsiString& caption) {
        return ShowMessage(AnsiToQ(message), AnsiToQ(caption), MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    auto* main = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Each call of tool() takes the next row of kToolHints, so the calls below must stay in the
    // table's order and must not outnumber its rows. A button inserted in one place only would
    // shift the names and hints of those after it.
    int toolIndex = 0;
    auto tool = [&](const char* text, const std::function<void()>& action) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromLatin1(text));
        b->setObjectName(QLatin1String(kToolHints[toolIndex].name));
        b->setToolTip(QString::fromUtf8(kToolHints[toolIndex++].form));
        connect(b, &QToolButton::clicked, this, action);
        bar->addWidget(b);
        return b;
    };
    btnNew = tool("New", [this] { Command(MbCommand::New); });
    btnCopy = tool("Copy", [this] { Command(MbCommand::Copy); });
    btnDelete = tool("Delete", [this] { Command(MbCommand::Delete); });
    btnUp = tool("Up", [this] { Command(MbCommand::Up); });
    btnDown = tool("Down", [this] { Command(MbCommand::Down); });
    tool("Save", [this] { saveFile(); });
    tool("Open", [this] { openFile(false); });
    tool("Import", [this] { openFile(true); });
    tool("Test", [this] { runTest(); });
    tool("Help", [] { ShowModbusHelp(); });
    bar->addStretch();
    main->addLayout(bar);

    auto* body = new QHBoxLayout;
    Tree = new ModbusListTree(*this);
    Tree->setMinimumWidth(240);
    body->addWidget(Tree);
    // The panels scroll: a request and its device together are taller than a small screen.
    PanelScroll = new QScrollArea(this);
    PanelScroll->setFrameShape(QFrame::NoFrame);
    PanelScroll->setWidgetResizable(true);
    // Without a horizontal bar, contents that are too wide would be cut off; fitPanels() therefore
    // sets a minimum width that holds the panels and the vertical bar.
    PanelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panels = new QWidget;
    auto* right = new QVBoxLayout(panels);
    right->setContentsMargins(0, 0, 0, 0);
    MultiLabel = new QLabel(QStringLiteral("  MULTI-EDIT!  "), panels);
    MultiLabel->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold"));
    MultiLabel->hide();
    right->addWidget(MultiLabel);
    // Creates RequestPanel and DevicePanel, so it has to run before they are put into the layout.
    buildPanels();
    right->addWidget(RequestPanel);
    right->addWidget(DevicePanel);
    right->addStretch();
    PanelScroll->setWidget(panels);
    body->addWidget(PanelScroll, 1);
    main->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    CancelButton = cancel;
    // OK and Cancel only choose the code that exec() returns; nothing is stored or taken back
    // here.
    connect(ok, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    // Reached when the user changes the selection; the code's own changes are made with the tree's
    // signals blocked and set m_editor.Selection directly.
    connect(Tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        takeSelection();
        ShowSelection();
    });
    connectEdits();
    RebuildTree();
}

// Creates the fields of both panels without values. For the combo boxes the row number is the
// value: connectEdits() passes the index on as it is and the fill methods set it back, so the
// order of the entries must agree with the stored numbers.
void TModbusRequestListDlg::buildPanels()
{
    RequestPanel = new QWidget(this);
    auto* rf = new QFormLayout(RequestPanel);
    edRequestName = new QLineEdit;
    DescriptionLabel = new QLabel;
    rf->addRow(QStringLiteral("Request Name:"), edRequestName);
    rf->addRow(QString(), DescriptionLabel);
    cbFunction = new QComboBox;
    cbFunction->addItems(qlist(ModbusFunctionNames()));
    rf->addRow(QStringLiteral("Modbus Function:"), cbFunction);
    edAddress = new QLineEdit;
    rf->addRow(QStringLiteral("Register Address:"), edAddress);
    chkOneBased = new QCheckBox(QStringLiteral("1-based"));
    rf->addRow(QString(), chkOneBased);
    cbVarType = new QComboBox;
    cbVarType->addItems(qlist(ModbusVarTypeNames()));
    rf->addRow(QStringLiteral("Var Type"), cbVarType);
    spCount = new QSpinBox;
    // The spin box clamps what it is given, so a stored count of 0 would be shown as 1 and one of
    // 40 as 32.
    spCount->setRange(1, 32);
    rf->addRow(QStringLiteral("Num. Vars:"), spCount);
    edResponseTimeout = new QLineEdit;
    rf->addRow(QStringLiteral("Response Timeout:"), inMilliseconds(edResponseTimeout));
    cbFormat = new QComboBox;
    cbFormat->addItems(qlist(ModbusOutFormatNames()));
    rf->addRow(QStringLiteral("Response Format:"), cbFormat);
    edUnitId = new QLineEdit;
    rf->addRow(QStringLiteral("Unit ID:"), edUnitId);
    chkWordSwap = new QCheckBox(QStringLiteral("Swap Words"));
    chkByteSwap = new QCheckBox(QStringLiteral("Swap Bytes"));
    rf->addRow(QString(), chkWordSwap);
    rf->addRow(QString(), chkByteSwap);
    edPause = new QLineEdit;
    rf->addRow(QStringLiteral("Pause after Request:"), inMilliseconds(edPause));
    edDefaultWrite = new QLineEdit;
    rf->addRow(QStringLiteral("Default Write Value:"), edDefaultWrite);
    btnRequestPresets = new QPushButton(QStringLiteral("Presets..."));
    btnRequestPresets->setToolTip(QStringLiteral("Pick request from preset list..."));
    rf->addRow(QString(), btnRequestPresets);

    DevicePanel = new QWidget(this);
    auto* dl = new QVBoxLayout(DevicePanel);
    auto* df = new QFormLayout;
    edDeviceName = new QLineEdit;
    df->addRow(QStringLiteral("Device Name:"), edDeviceName);
    cbConnType = new QComboBox;
    cbConnType->addItems(qlist(ModbusConnTypeNames()));
    df->addRow(QStringLiteral("Modbus:"), cbConnType);
    btnDevicePresets = new QPushButton(QStringLiteral("Presets..."));
    btnDevicePresets->setToolTip(QStringLiteral("Pick device from preset list..."));
    df->addRow(QString(), btnDevicePresets);
    dl->addLayout(df);
    // The TCP and serial fields sit in a widget each, so that fillDevice() can swap the whole
    // group when the connection type changes.
    TcpPart = new QWidget;
    auto* tf = new QFormLayout(TcpPart);
    edHost = new QLineEdit;
    edPort = new QLineEdit;
    edConnectTimeout = new QLineEdit;
    tf->addRow(QStringLiteral("Host:"), edHost);
    tf->addRow(QStringLiteral("Port:"), edPort);
    tf->addRow(QStringLiteral("Connect Timeout:"), inMilliseconds(edConnectTimeout));
    dl->addWidget(TcpPart);
    SerialPart = new QWidget;
    auto* sf = new QFormLayout(SerialPart);
    cbCom = new QComboBox;
    // Row 0 means no port and row n is COMn, which makes the row number equal to ComNumber: row 7
    // is COM7, and the last row is 99.
    cbCom->addItem(AnsiToQ(Translate("Kein")));
    for (int i = 1; i <= 99; ++i)
        cbCom->addItem(QStringLiteral("COM%1").arg(i));
    cbBaud = new QComboBox;
    for (int i = 0; i < kBaudRates; ++i)
        cbBaud->addItem(QString::number(SerialBaudRateOfIndex(i)));
    cbDataBits = new QComboBox;
    // The stored value is the row and not the number of bits: 8 data bits are index 4.
    cbDataBits->addItems({"4", "5", "6", "7", "8"});
    cbParity = new QComboBox;
    cbParity->addItems({"None", "Odd", "Even", "Mark", "Space"});
    cbStopBits = new QComboBox;
    cbStopBits->addItems({"1", "1,5", "2"});
    cbFlow = new QComboBox;
    cbFlow->addItems({"None", "RTS / CTS", "DTR / DSR"});
    chkChecksum = new QCheckBox(QStringLiteral("Checksum"));
    sf->addRow(QStringLiteral("COM:"), cbCom);
    sf->addRow(QStringLiteral("Baud:"), cbBaud);
    sf->addRow(QStringLiteral("Data bits:"), cbDataBits);
    sf->addRow(QStringLiteral("Parity:"), cbParity);
    sf->addRow(QStringLiteral("Stop bits:"), cbStopBits);
    sf->addRow(QStringLiteral("Flow control:"), cbFlow);
    sf->addRow(QString(), chkChecksum);
    dl->addWidget(SerialPart);
}

// Wires every field to edit() with the MbField it stands for. Some of the signals used fire only
// for the user and others for code too; the latter rely on the m_filling check in edit().
void TModbusRequestListDlg::connectEdits()
{
    auto text = [this](QLineEdit* e, MbField f, bool asNumber) {
        // textEdited comes from the user's typing only, so the setText() calls of a refresh do not
        // return here.
        connect(e, &QLineEdit::textEdited, this, [this, e, f, asNumber] {
            // edit() refreshes all fields, and rewriting this one in mid-word would replace the
            // text and move the cursor: an emptied number field would at once be filled again.
            // While m_typing points to it, showText() passes it over.
            m_typing = e;
            edit(f, asNumber ? number(e) : 0, QToAnsi(e->text()));
            m_typing = nullptr;
        });
        // Left: the field shows what the list holds now.
        connect(e, &QLineEdit::editingFinished, this, [this] {
            // Hiding the focused field during a refresh can take the focus away and raise this
            // signal; the check stops ShowSelection() from being entered a second time.
            if (!m_filling)
                ShowSelection();
        });
    };
    auto combo = [this](QComboBox* c, MbField f) {
        // activated is sent for a choice of the user and not for setCurrentIndex(), and also when
        // the same row is picked again, so that value still goes to all chosen items.
        connect(c, &QComboBox::activated, this, [this, f](int index) { edit(f, index); });
    };
    auto check = [this](QCheckBox* c, MbField f) {
        // toggled is also sent when fillRequest() or fillDevice() calls setChecked(); edit() drops
        // those calls because m_filling is set.
        connect(c, &QCheckBox::toggled, this, [this, f](bool on) { edit(f, on ? 1 : 0); });
    };
    text(edRequestName, MbField::RequestName, false);
    text(edAddress, MbField::Address, true);
    text(edResponseTimeout, MbField::ResponseTimeout, true);
    text(edUnitId, MbField::UnitId, true);
    text(edPause, MbField::Pause, true);
    text(edDefaultWrite, MbField::DefaultWrite, false);
    text(edDeviceName, MbField::DeviceName, false);
    text(edHost, MbField::Host, false);
    text(edPort, MbField::TcpPort, true);
    text(edConnectTimeout, MbField::ConnectTimeout, true);
    combo(cbFunction, MbField::Function);
    combo(cbVarType, MbField::VarType);
    combo(cbFormat, MbField::OutFormat);
    combo(cbConnType, MbField::ConnType);
    combo(cbCom, MbField::ComNumber);
    combo(cbBaud, MbField::Baud);
    combo(cbDataBits, MbField::DataBits);
    combo(cbParity, MbField::Parity);
    combo(cbStopBits, MbField::StopBits);
    combo(cbFlow, MbField::Flow);
    check(chkOneBased, MbField::OneBased);
    check(chkWordSwap, MbField::WordSwap);
    check(chkByteSwap, MbField::ByteSwap);
    check(chkChecksum, MbField::Checksum);
    connect(spCount, &QSpinBox::valueChanged, this, [this](int v) { edit(MbField::ValueCount, v); });
    // A number typed counts like a text typed, also when it is the one shown: every request chosen takes it,
    // not only those whose count differed from the first's.
    if (auto* typed = spCount->findChild<QLineEdit*>())
        connect(typed, &QLineEdit::textEdited, this, [this] {
            // Brings value() up to date with the typed text before it is read. Example: two
            // requests with counts 2 and 5 are chosen and 2 is shown; typing 2 again changes no
            // value, so valueChanged stays silent and only this path hands the 2 on.
            spCount->interpretText();
            if (spCount->hasAcceptableInput())
                edit(MbField::ValueCount, spCount->value());
        });

    connect(btnDevicePresets, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        for (auto& d : m_editor.Lists.Devices) {
            // The action captures this plain pointer and not the loop's reference. The list goes
            // on owning the entry, and exec() below does not return before the menu is closed.
            const TModbusConnectData* preset = d.get();
            menu.addAction(AsTyped(AnsiToQ(d->DeviceName), ShownIn::Caption), this, [this, preset] {
                m_editor.AssignDevicePreset(*preset);
                ShowSelection();
            });
        }
        menu.exec(QCursor::pos());
    });
    connect(btnRequestPresets, &QPushButton::clicked, this, [this] {
        QMenu menu(this);
        for (auto& p : m_editor.Lists.Presets) {
            const TModbusRequest* preset = p.get();
            menu.addAction(AsTyped(AnsiToQ(p->RequestName), ShownIn::Caption), this, [this, preset] {
                m_editor.AssignRequestPreset(*preset);
                // Copied because RebuildTree() rewrites m_editor.Selection. The rebuild is needed
                // as the preset may change the texts shown in the tree.
                const std::vector<MbNode> keep = m_editor.Selection;
                RebuildTree();
                SelectNodes(keep);
            });
        }
        menu.exec(QCursor::pos());
    });
}

// The one way from a field into the lists. Number fields, combo boxes and check boxes use value,
// text fields use text; which of the two counts depends on the MbField.
void TModbusRequestListDlg::edit(MbField field, int value, const AnsiString& text)
{
    // Filling the panels sets off some of the same signals as the user does. Without this return,
    // merely showing the first of several chosen requests would write its values into the others.
    if (m_filling)
        return;
    m_editor.ApplyEdit(field, value, text);
    // Names are also the node texts.
    for (QTreeWidgetItem* item : Tree->selectedItems())
        item->setText(0, AnsiToQ(m_editor.NodeText(NodeOf(item))));
    // An edit can change more than its own field: another function or connection type shows and
    // hides other rows.
    ShowSelection();
}

void TModbusRequestListDlg::applyLanguage()
{
    const int lang = LanguageIndex();
    // Only indexes 0 (German) and 1 (English) have texts here; with any higher index the form
    // keeps the texts it was built with.
    if (lang > 1)
        return;
    const bool de = lang == 0;
    for (const ToolHint& h : kToolHints)
        if (auto* b = findChild<QToolButton*>(QLatin1String(h.name)))
            b->setToolTip(QString::fromUtf8(de ? h.german : h.english));
    // The hint belongs to the row DTR / DSR alone, which is index 2 of cbFlow.
    cbFlow->setItemData(2,
                        de ? QStringLiteral("Linux kennt nur den RTS/CTS-Handshake; mit DTR / DSR l\u00e4uft die "
                                            "Leitung ohne Flusskontrolle.")
                           : QStringLiteral("Linux offers the RTS/CTS handshake only; with DTR / DSR the line runs "
                                            "without flow control."),
                        Qt::ToolTipRole);
    btnDevicePresets->setText(de ? QStringLiteral("Auswahl...") : QStringLiteral("Presets..."));
    btnRequestPresets->setText(btnDevicePresets->text());
    btnDevicePresets->setToolTip(de ? QStringLiteral("Ger\u00e4t w\u00e4hlen...") : QStringLiteral("Pick device..."));
    btnRequestPresets->setToolTip(de ? QStringLiteral("Abfrage w\u00e4hlen...")
                                     : QStringLiteral("Pick request..."));
    chkChecksum->setText(de ? QStringLiteral("Pr\u00fcfsumme") : QStringLiteral("Checksum"));
    chkOneBased->setText(de ? QStringLiteral("1-basiert") : QStringLiteral("1-based"));
    chkWordSwap->setText(de ? QStringLiteral("WORDS tauschen") : QStringLiteral("Swap WORDS"));
    chkByteSwap->setText(de ? QStringLiteral("BYTES tauschen") : QStringLiteral("Swap BYTES"));
    // Captions are found through the field they belong to, so a row may move within the form
    // without a change here. Rows not listed, such as Host and Port, keep their caption in both
    // languages.
    const struct {
        QWidget* field;
        const char* german;
        const char* english;
    } labels[] = {
        {edDeviceName, "Ger\xC3\xA4tename:", "Device Name:"},
        {edConnectTimeout, "Auf Verbindung warten:", "Connect Timeout:"},
        {edRequestName, "Name der Abfrage:", "Request Name:"},
        {cbFunction, "Funktion:", "Function:"},
        {cbVarType, "Variablentyp:", "Var.Type:"},
        {edAddress, "Registeradresse:", "Register Address:"},
        {spCount, "Anzahl der Variablen:", "Number of Vars:"},
        {edDefaultWrite, "Vorgabe (Schreiben):", "Default Write Value:"},
        {cbFormat, "Ausgabeformat:", "Output Format:"},
        {edResponseTimeout, "Auf Antwort warten:", "Response Timeout:"},
        {edPause, "Nach Abfrage pausieren:", "Pause after Request:"},
    };
    for (const auto& l : labels)
        if (QLabel* label = rowLabel(*this, l.field))
            label->setText(QString::fromUtf8(de ? l.german : l.english));
    CancelButton->setText(de ? QStringLiteral("&Abbrechen") : QStringLiteral("&Cancel"));
}

// The captions are set first because their length counts in the sizes that fitPanels() measures.
// The last call comes after the base class has handled the event, when the window has its place on
// a screen.
void TModbusRequestListDlg::showEvent(QShowEvent* event)
{
    applyLanguage();
    RebuildTree();
    QDialog::showEvent(event);
    fitPanels();
}

// Translates a tree item into the node it stands for; no item gives a default MbNode. The address
// is that of an entry owned by the lists, so it holds only as long as the entry does.
MbNode TModbusRequestListDlg::NodeOf(const QTreeWidgetItem* item)
{
    if (!item)
        return {};
    return {MbNodeKind(item->data(0, kKindRole).toInt()),
            reinterpret_cast<const void*>(item->data(0, kItemRole).value<quintptr>())};
}

// Searches the roots and their direct children, which is all the depth RebuildTree() creates.
// Gives nullptr for a node that is not in the tree, for example one deleted since.
QTreeWidgetItem* TModbusRequestListDlg::ItemOf(const MbNode& node) const
{
    for (int r = 0; r < Tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* root = Tree->topLevelItem(r);
        if (NodeOf(root) == node)
            return root;
        for (int c = 0; c < root->childCount(); ++c)
            if (NodeOf(root->child(c)) == node)
                return root->child(c);
    }
    return nullptr;
}

// Throws all items away and builds them again from the lists, then restores the selection as far
// as its nodes still exist.
void TModbusRequestListDlg::RebuildTree()
{
    const std::vector<MbNode> selected = m_editor.Selection;
    m_editor.Renumber();
    // clear() would otherwise report an empty selection, and takeSelection() would wipe
    // m_editor.Selection in the middle of the rebuild.
    const QSignalBlocker block(Tree);
    Tree->clear();
    for (MbNodeKind rootKind : {MbNodeKind::DeviceRoot, MbNodeKind::PresetRoot, MbNodeKind::SequenceRoot}) {
        auto* root = new QTreeWidgetItem(Tree, {AnsiToQ(ModbusListEditor::RootText(rootKind))});
        root->setData(0, kKindRole, int(rootKind));
        // Roots have no list entry; the zero makes them equal to a node written as {kind,
        // nullptr}, as in the fallback below.
        root->setData(0, kItemRole, quintptr(0));
        for (const MbNode& node : m_editor.Children(rootKind)) {
            auto* item = new QTreeWidgetItem(root, {AnsiToQ(m_editor.NodeText(node))});
            item->setData(0, kKindRole, int(node.Kind));
            item->setData(0, kItemRole, quintptr(node.Item));
        }
        root->setExpanded(true);
    }
    std::vector<MbNode> keep;
    // Nodes whose entry is gone are dropped before their address is used again. With A and B
    // selected and B deleted, A alone stays selected.
    for (const MbNode& n : selected)
        if (m_editor.Contains(n))
            keep.push_back(n);
    // The selection is not left empty: with no survivor the root of the sequence is chosen.
    if (keep.empty())
        keep.push_back({MbNodeKind::SequenceRoot, nullptr});
    SelectNodes(keep);
}

// Selects from code. The tree's signal is blocked, so the order of `nodes` reaches
// m_editor.Selection unchanged and the first node remains the one whose values are shown.
void TModbusRequestListDlg::SelectNodes(const std::vector<MbNode>& nodes)
{
    {
        const QSignalBlocker block(Tree);
        Tree->clearSelection();
        for (const MbNode& n : nodes)
            if (QTreeWidgetItem* item = ItemOf(n)) {
                item->setSelected(true);
                // The Select flag adds the item to those already marked; the plain
                // setCurrentItem() would leave only the last one selected. The last node found
                // ends up as the current item, the one a drag would move.
                Tree->setCurrentItem(item, 0, QItemSelectionModel::Select);
            }
    }
    m_editor.Selection = nodes;
    ShowSelection();
}

// Carries the tree's selection over to m_editor.Selection. The order matters because
// ShowSelection() shows the first entry, which should not change when further items are added.
void TModbusRequestListDlg::takeSelection()
{
    // Keep the order of selecting: nodes still selected first, then the new ones.
    std::vector<MbNode> now;
    for (const QTreeWidgetItem* item : Tree->selectedItems())
        now.push_back(NodeOf(item));
    std::vector<MbNode> ordered;
    for (const MbNode& n : m_editor.Selection)
        if (std::find(now.begin(), now.end(), n) != now.end())
            ordered.push_back(n);
    // Example: the old order is B, A and the tree now reports A, B, C. The loop above keeps B, A
    // and this one appends C, so B still supplies the values shown.
    for (const MbNode& n : now)
        if (std::find(ordered.begin(), ordered.end(), n) == ordered.end())
            ordered.push_back(n);
    m_editor.Selection = ordered;
}

// Sets a field unless the user is typing in it; that one is brought up to date when it is left.
void TModbusRequestListDlg::showText(QLineEdit* field, const QString& text)
{
    if (field != m_typing)
        field->setText(text);
}

// Shows one request and hides the rows that do not apply to its function and variable type. Runs
// from ShowSelection() with m_filling set, which keeps the signals of the setters below away from
// the lists.
void TModbusRequestListDlg::fillRequest(const TModbusRequest& r)
{
    showText(edRequestName, AnsiToQ(r.RequestName));
    ShowAsTyped(*DescriptionLabel, AnsiToQ(r.Description));
    // Only the low seven bits pick the row: 0x85 gives row 5, just as 0x05 does.
    cbFunction->setCurrentIndex(r.FunctionIndex & 0x7F);
    showText(edAddress, QString::number(r.StartAddress));
    chkOneBased->setChecked(r.OneBased);
    cbVarType->setCurrentIndex(r.VarType);
    spCount->setValue(r.ValueCount);
    showText(edResponseTimeout, QString::number(r.ResponseTimeout));
    cbFormat->setCurrentIndex(r.OutFormat);
    showText(edUnitId, QString::number(r.UnitId));
    chkWordSwap->setChecked(r.WordSwap);
    chkByteSwap->setChecked(r.ByteSwap);
    showText(edPause, QString::number(r.PauseAfter));
    showText(edDefaultWrite, AnsiToQ(r.DefaultWrite));
    const int code = r.FunctionCode();
    // With several items chosen only a control now visible is touched, so rows can be hidden but
    // not brought back; with a single item each row is set afresh.
    const bool single = m_editor.Selection.size() == 1;
    auto show = [single](QWidget* w, bool on) {
        if (single || w->isVisible())
            w->setVisible(on);
    };
    // Codes 15 and 16 write several values, and their reply carries no register contents that
    // could be formatted.
    show(cbFormat, code != 15 && code != 16);
    // A 32-bit value spans two 16-bit registers, so only these types have words to swap.
    show(chkWordSwap, r.VarType == MbUInt32 || r.VarType == MbInt32 || r.VarType == MbFloat);
    // Codes 3, 4, 6 and 16 work on registers; those for coils and discrete inputs carry single
    // bits, for which a variable type has no meaning.
    show(cbVarType, code == 3 || code == 4 || code == 6 || code == 16);
    // Codes 5 and 6 write exactly one value. A request with code 6 thus shows the variable type
    // and the output format but no count.
    show(spCount, code != 5 && code != 6);
    show(edDefaultWrite, !r.IsRead());
    // A caption is a widget of its own and has to follow its field. isVisibleTo() asks whether the
    // field would show within the panel and so works while the panel or the dialog is still
    // hidden; isVisible() would give false then.
    for (QWidget* w : {static_cast<QWidget*>(cbFormat), static_cast<QWidget*>(cbVarType),
                       static_cast<QWidget*>(spCount), static_cast<QWidget*>(edDefaultWrite)})
        if (QLabel* label = rowLabel(*RequestPanel, w))
            label->setVisible(w->isVisibleTo(RequestPanel));
}

// Shows one device; either the TCP or the serial fields are visible, by its connection type.
// Called with m_filling set, like fillRequest().
void TModbusRequestListDlg::fillDevice(const TModbusConnectData& d)
{
    showText(edDeviceName, AnsiToQ(d.DeviceName));
    cbConnType->setCurrentIndex(d.ConnType);
    showText(edHost, AnsiToQ(d.Host));
    showText(edPort, QString::number(d.TcpPort));
    showText(edConnectTimeout, QString::number(d.ConnectTimeout));
    // cbCom has the rows 0 to 99 and a row outside them would leave it blank: 120 is shown as
    // COM99 and a negative number as no port.
    cbCom->setCurrentIndex(std::clamp(int(d.ComNumber), 0, 99));
    cbBaud->setCurrentIndex(d.BaudIndex);
    cbDataBits->setCurrentIndex(d.DataBitsIndex);
    cbParity->setCurrentIndex(d.ParityIndex);
    cbStopBits->setCurrentIndex(d.StopBitsIndex);
    cbFlow->setCurrentIndex(d.FlowIndex);
    chkChecksum->setChecked(d.ChecksumCheck);
    TcpPart->setVisible(d.ConnType == ModbusConnTcp);
    SerialPart->setVisible(d.ConnType != ModbusConnTcp);
}

// Brings panels, toolbar and preset buttons in line with m_editor.Selection. Called after each
// edit and each change of selection, it reads the lists without changing them.
void TModbusRequestListDlg::ShowSelection()
{
    m_filling = true;
    const std::vector<MbNode>& sel = m_editor.Selection;
    // Items of different kinds chosen together do not count as a multi-edit, so neither the label
    // nor the maroon texts appear for them.
    const bool multi = sel.size() > 1 && m_editor.OneKind();
    MultiLabel->setVisible(multi);
    tintForMultiEdit(*RequestPanel, multi);
    tintForMultiEdit(*DevicePanel, multi);
    btnDevicePresets->setEnabled(!m_editor.Lists.Devices.empty());
    btnRequestPresets->setEnabled(!m_editor.Lists.Presets.empty());
    // Switched off first and on again only for a real entry; a root or an empty selection leaves
    // all four off.
    for (QToolButton* b : {btnDelete, btnCopy, btnUp, btnDown})
        b->setEnabled(false);
    // The first chosen node stands for the whole selection; the others are not looked at for their
    // values.
    const MbNode first = sel.empty() ? MbNode{} : sel.front();
    const TModbusRequest* request = m_editor.RequestOf(first);
    // A request brings its own device along, so both panels can show at once. Without a device the
    // pointer is null and DevicePanel stays hidden.
    const TModbusConnectData* device = request ? request->Device.get() : m_editor.DeviceOf(first);
    const bool carriesItem = request || device;
    if (carriesItem) {
        const int index = m_editor.IndexOf(first);
        const bool single = sel.size() == 1;
        // Moving needs exactly one entry with a neighbour on that side. In a list of 3, index 0
        // can only go down and index 2 only up, since 2 + 1 < 3 is false.
        btnUp->setEnabled(single && index > 0);
        btnDown->setEnabled(single && index + 1 < m_editor.ListSize(first.Kind));
        btnDelete->setEnabled(true);
        btnCopy->setEnabled(true);
    }
    RequestPanel->setVisible(request && m_editor.RequestPanelShown());
    if (request)
        fillRequest(*request);
    DevicePanel->setVisible(device && m_editor.DevicePanelShown());
    if (device)
        fillDevice(*device);
    // Both buttons appear only when a request and its device are shown together. The test is made
    // against the dialog, so that it also holds before the dialog is on the screen.
    btnDevicePresets->setVisible(RequestPanel->isVisibleTo(this) && DevicePanel->isVisibleTo(this));
    btnRequestPresets->setVisible(btnDevicePresets->isVisibleTo(this));
    // Cleared only after the last setter; an earlier reset would let their signals through to
    // edit().
    m_filling = false;
    fitPanels();
}

void TModbusRequestListDlg::fitPanels()
{
    // As wide as the panels with the scroll bar beside them; as high as they are where the screen has the
    // room, growing only, and kept on the screen.
    QWidget* panels = PanelScroll->widget();
    // The panels' sizes follow the rows just shown or hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    PanelScroll->setMinimumWidth(panels->minimumSizeHint().width() +
                                 PanelScroll->verticalScrollBar()->sizeHint().width());
    const QScreen* shown = screen();
    // The height and position are settled only for a window on the screen; showEvent() calls again
    // for the first display.
    if (!isVisible() || !shown)
        return;
    const QRect room = shown->availableGeometry();
    const int frame = frameGeometry().height() - height();
    // Adds what the viewport lacks to the present height: a window of 500 with panels of 620 in a
    // viewport of 420 needs 500 + 620 - 420 = 700.
    const int wanted = height() + panels->sizeHint().height() - PanelScroll->viewport()->height();
    // The frame is taken off the room because height() does not include the title bar: with a room
    // of 600 and a frame of 30 the 700 wanted become 570, and the panels scroll.
    const int h = std::min(std::max(height(), wanted), room.height() - frame);
    if (h > height())
        resize(width(), h);
    // Read again after the resize, as a window that has grown may now reach past the screen's
    // edge.
    const QRect shownFrame = frameGeometry();
    if (const QRect fitted = FitOnScreen(shownFrame, room); fitted.topLeft() != shownFrame.topLeft())
        move(fitted.topLeft());
}

void TModbusRequestListDlg::Command(MbCommand command)
{
    m_editor.RunCommand(command);
    // Taken after the command, which may have changed the selection, and before the rebuild, which
    // overwrites it.
    const std::vector<MbNode> keep = m_editor.Selection;
    RebuildTree();
    // An empty list must not be passed on: it would undo the fallback that RebuildTree() has just
    // selected.
    SelectNodes(keep.empty() ? std::vector<MbNode>{{MbNodeKind::SequenceRoot, nullptr}} : keep);
}

// Returns the error text, which is empty on success; showing it is left to the caller.
AnsiString TModbusRequestListDlg::SaveTo(const QString& path)
{
    return SaveMbdef(path, m_editor.Lists);
}

// With `append` the file's entries join the present ones. The tree is rebuilt whatever the
// outcome, so that it holds no address of an entry the load may have replaced.
AnsiString TModbusRequestListDlg::OpenFrom(const QString& path, bool append)
{
    const AnsiString error = LoadMbdef(path, m_editor.Lists, append);
    RebuildTree();
    return error;
}

void TModbusRequestListDlg::saveFile()
{
    const QString path = QFileDialog::getSaveFileName(this, QString(), MbdefFolder(), fileFilter());
    // An empty path means the user closed the file dialog without choosing.
    if (path.isEmpty())
        return;
    // A name typed without the ending gets it here: "plant" is saved as "plant.mbdef".
    const AnsiString error = SaveTo(path.endsWith(QStringLiteral(".mbdef")) ? path : path + ".mbdef");
    if (!error.empty())
        ShowMessage(AnsiToQ(error), QString(), MB_OK | MB_ICONERROR);
}

void TModbusRequestListDlg::openFile(bool append)
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), MbdefFolder(), fileFilter());
    if (path.isEmpty())
        return;
    const AnsiString error = OpenFrom(path, append);
    if (!error.empty())
        ShowMessage(AnsiToQ(error), QString(), MB_OK | MB_ICONERROR);
}

void TModbusRequestListDlg::runTest()
{
    TDlgModbusTest test(this);
    // The run happens inside the click, in the GUI thread. The handler is connected before exec(),
    // so it is in place when the window's timer presses the button for the first run.
    connect(test.TryAgainButton, &QPushButton::clicked, &test, [this, &test] {
        test.Clear();
        RunModbusTestSequence(m_editor.Lists.Sequence, [&test](const AnsiString& line) { test.Log(line); });
    });
    test.exec();
}

// ---- test window ---------------------------------------------------------------------------------------

TDlgModbusTest::TDlgModbusTest(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Modbus Test"));
    resize(592, 286);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setStyleSheet(QStringLiteral("background: olive; color: yellow"));
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    main->addWidget(Memo);
    auto* bottom = new QHBoxLayout;
    const bool de = LanguageIndex() == 0;
    CloseButton = new QPushButton(de ? QStringLiteral("&Schliessen") : QStringLiteral("&Close"), this);
    TryAgainButton = new QPushButton(de ? QStringLiteral("&Nochmal") : QStringLiteral("&TRY AGAIN"), this);
    // Return closes the window and does not start another run.
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(2); });
    bottom->addStretch();
    bottom->addWidget(TryAgainButton);
    bottom->addWidget(CloseButton);
    main->addLayout(bottom);
    // The first run starts about a second after the window opens.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(1000);
    // The timer presses the button itself, so the first run takes the same way as a repeat. As a
    // child of the window it ends with it: closing within the second starts nothing.
    connect(timer, &QTimer::timeout, TryAgainButton, &QPushButton::click);
    timer->start();
}

void TDlgModbusTest::showEvent(QShowEvent* event)
{
    // Centred on the screen, not over the editor that opens it.
    CenterOnScreen(*this);
    QDialog::showEvent(event);
}

// Both the kept lines and the display have to go: Log() writes the memo anew from m_lines, and old
// lines would come back with the next one.
void TDlgModbusTest::Clear()
{
    m_lines.clear();
    Memo->clear();
}

// Adds a line and makes it visible at once, although the test sequence is still running and the
// event loop is not turning.
void TDlgModbusTest::Log(const AnsiString& line)
{
    m_lines << AnsiToQ(line);
    Memo->setPlainText(m_lines.join(QLatin1Char('\n')));
    Memo->moveCursor(QTextCursor::End);
    Memo->repaint();
    // Lets the window redraw between the steps but holds back keys and clicks, so that TRY AGAIN
    // or Close cannot act in the middle of a run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void InstallModbusListEditor()
{
    // The editor keeps its own title "Modbus Client"; the device's name stays with the page behind it.
    SetModbusListEditorHook([](TModbusList& device, const AnsiString&) {
        // The dialog exists for one call only and works on the lists of the device passed in; the
        // page behind gets the result code of the button pressed.
        TModbusRequestListDlg dlg(device.Lists);
        return dlg.exec();
    });
}

} // namespace mx
