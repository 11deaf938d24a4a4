/*
 * Lets the user set up a device's channels over a USB or network connection, as a dialog of the
 * program or as a tool of its own. The state lives in the model: the controls' handlers pass each
 * choice to it, and the sync methods copy its fields back into the controls with signals blocked,
 * so that filling a control is not taken for a choice. A timer that runs while the form is shown
 * lets the model work and enables the channel controls according to its answer. The program's slot
 * keeps one form for all openings, so each opening resets the language and connection first.
 */
#include "shell/dravo18_config_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/translation.h"
#include "panel/screen_place.h"
#include "panel/text_room.h"
#include "panel/user_text.h"
#include "panel/view_keys.h"
#include "platform/text.h"
#include "shell/select_corvel_dlg.h"
#include "shell/tool_modes.h"

namespace mx {

namespace {

// The least width only; a language with longer texts makes the panel wider.
constexpr int kLeftPanelWidth = 190;
constexpr int kGridFontPixels = 10;

void fillCombo(QComboBox* combo, const std::vector<AnsiString>& items, int selected)
{
    // Refilling is no choice of the user, so the combo stays silent. An index past the end selects
    // nothing: 3 with three items becomes -1.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const AnsiString& item : items)
        combo->addItem(AnsiToQ(item));
    combo->setCurrentIndex(selected < combo->count() ? selected : -1);
}

// Enter in the name field stores the name, as choosing a suggestion does. The keys go to the list box, which
// hands them to its edit directly (past any filter on the edit); taken here, Enter presses no button.
class NameKeyFilter : public QObject {
public:
    NameKeyFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), m_onEnter(std::move(onEnter)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the press is taken; the release and other keys go on to the combo as usual.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

TDravo18ConfigForm::TDravo18ConfigForm(bool standAlone, QWidget* parent)
    : QDialog(parent), m_standAlone(standAlone)
{
    // The controls come first: the model is given this form, and the calls below write straight
    // into the controls.
    buildControls();
    // FormCreate
    m_model = std::make_unique<Dravo18ConfigModel>(*this, standAlone);
    if (standAlone) {
        // English and the values set here are defaults; LoadRecent may replace them with those of
        // the last use.
        SetLanguageIndex(kEnglish);
        m_model->Host = "192.168.2.221";
        m_model->PortText = "37155";
        int language = kEnglish;
        if (m_model->LoadRecent(language))
            SetLanguageIndex(language);
        // Replaces the texts the fields were built with by the model's, before any handler is
        // connected.
        syncConnectionPart();
        // The button names the language a click changes to, not the present one: "DE" is shown
        // while the texts are not German.
        SpracheBtn->setText(LanguageIndex() != kGerman ? QStringLiteral("DE") : QStringLiteral("UK"));
        radioClicked(m_model->Usb);
    }
    ApplyLanguage();
    m_model->ComChanged();
    // Connected only after the first filling, so that building the form does not run the handlers.
    connectControls();
    // Needed for a form inside the program as well, which skips the stand-alone branch and its
    // radioClicked call.
    syncChannelPart();
    EnableStates();
    TabToCheckedRadio(*this);
}

TDravo18ConfigForm::~TDravo18ConfigForm()
{
    // The timer is a child object and is deleted by the base class after m_model is gone; it must
    // not tick in between.
    Timer1->stop();
}

// Runs before the model exists, so it may use only the model's static lists and constants.
void TDravo18ConfigForm::buildControls()
{
    setWindowTitle(QStringLiteral("Dravo18"));
    setFont(QFont(QStringLiteral("Tahoma")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* top = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    m_left = left;
    // The form's width is the least; the panel grows to its controls' texts.
    left->setMinimumWidth(kLeftPanelWidth);
    // The panel keeps the width its controls ask for, and extra width of the window goes to the
    // grid, which is added with a stretch.
    left->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(4, 4, 4, 4);

    auto* connection = new QGridLayout;
    rbUSB = new QRadioButton(QStringLiteral("Pondra:"), left);
    rbNET = new QRadioButton(QStringLiteral("Corvel:"), left);
    rbNET->setChecked(true);
    ComCombo = new QComboBox(left);
    for (const AnsiString& item : Dravo18ConfigModel::ComItems())
        ComCombo->addItem(AnsiToQ(item));
    ComCombo->setCurrentIndex(0);
    IP_Edit = new QLineEdit(QStringLiteral("192.168.2.222"), left);
    // Room for the longest dotted IPv4 address.
    IP_Edit->setMinimumWidth(LineEditWidth(*IP_Edit, QStringLiteral("255.255.255.255")));
    Port_Edit = new QLineEdit(QStringLiteral("37155"), left);
    SelectCorvelBtn = new QPushButton(QStringLiteral("..."), left);
    SpracheBtn = new QPushButton(QStringLiteral("DE"), left);
    connection->addWidget(rbUSB, 0, 0);
    connection->addWidget(ComCombo, 0, 1);
    connection->addWidget(SpracheBtn, 0, 2);
    connection->addWidget(rbNET, 1, 0);
    connection->addWidget(IP_Edit, 1, 1);
    connection->addWidget(SelectCorvelBtn, 1, 2);
    connection->addWidget(Port_Edit, 2, 1);
    column->addLayout(connection);
    NoResponseLabel = new QLabel(left);
    NoResponseLabel->setStyleSheet(QStringLiteral("QLabel { color: white; background: red; font-weight: bold; }"));
    NoResponseLabel->setAlignment(Qt::AlignCenter);
    NoResponseLabel->hide();
    column->addWidget(NoResponseLabel);

    Label1 = new QLabel(left);
    column->addWidget(Label1);
    // Texts and hints come from ApplyLanguage.
    auto makeCombo = [&] {
        // Each combo starts disabled, and EnableByResponse switches it on. The order of the calls
        // below is the order on the screen.
        auto* combo = new QComboBox(left);
        combo->setEnabled(false);
        column->addWidget(combo);
        return combo;
    };
    ChannelCombo = makeCombo();
    for (const AnsiString& item : Dravo18ConfigModel::ChannelItems())
        ChannelCombo->addItem(AnsiToQ(item));
    ChannelCombo->setCurrentIndex(0);
    ModeCombo = makeCombo();
    ParamCombo = makeCombo();
    SourceCombo = makeCombo();
    NameCombo = makeCombo();
    NameCombo->setEditable(true);
    // A typed name goes to the model only; without this Enter would also add it to the
    // suggestions.
    NameCombo->setInsertPolicy(QComboBox::NoInsert);
    NameCombo->lineEdit()->setMaxLength(kDravo18NameSize - 1);
    VrefCombo = makeCombo();
    for (const AnsiString& item : Dravo18ConfigModel::VrefItems())
        VrefCombo->addItem(AnsiToQ(item));
    // Shown by syncChannelPart when the model says that the channel has a use for it.
    VrefCombo->hide();
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    SaveExitBtn = new QPushButton(left);
    SaveExitBtn->setEnabled(false);
    ExitBtn = new QPushButton(left);
    buttons->addWidget(SaveExitBtn);
    buttons->addWidget(ExitBtn);
    column->addLayout(buttons);
    Progress = new QProgressBar(left);
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setMaximumHeight(6);
    column->addWidget(Progress);
    top->addWidget(left);

    // Row 0 holds the column titles as ordinary cells, which is why Qt's own headers are hidden.
    // Channels start at row 1, so channel index 0 is row 1.
    sGrid = new QTableWidget(Dravo18ConfigModel::kRows, Dravo18ConfigModel::kColumns, this);
    sGrid->horizontalHeader()->hide();
    sGrid->verticalHeader()->hide();
    sGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    sGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells only display; changes are made with the controls on the left.
    sGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont gridFont = sGrid->font();
    gridFont.setPixelSize(kGridFontPixels);
    sGrid->setFont(gridFont);
    for (int c = 0; c < Dravo18ConfigModel::kColumns; ++c)
        sGrid->setColumnWidth(c, Dravo18ConfigModel::kColumnWidths[c]);
    for (int r = 0; r < Dravo18ConfigModel::kRows; ++r)
        for (int c = 0; c < Dravo18ConfigModel::kColumns; ++c) {
            // Every cell gets its item here, because RefreshGrid writes to item(r, c) without
            // testing for null.
            auto* item = new QTableWidgetItem;
            if (r == 0 || c < 2)
                item->setBackground(palette().button());
            if (r == 0) {
                // The header row is no channel: neither a click nor the arrows choose it.
                item->setFlags(Qt::NoItemFlags);
                // Cells without flags are drawn in the disabled text colour unless they have a
                // colour of their own.
                item->setForeground(palette().buttonText());
            }
            sGrid->setItem(r, c, item);
        }
    LeaveGridWithTab(*sGrid);
    sGrid->setEnabled(false);
    top->addWidget(sGrid, 1);

    Timer1 = new QTimer(this);
    // Only the interval; showing the form or SetTimerActive starts it.
    Timer1->setInterval(kDravo18TimerMs);
    resize(587, 261);
}

// The combos use activated and the radio buttons clicked, which Qt emits for the user's actions
// and not for changes made by code. The text fields' textChanged and the grid's currentCellChanged
// come for both, so code that sets those must block signals.
void TDravo18ConfigForm::connectControls()
{
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(rbUSB, &QRadioButton::clicked, this, [this] { radioClicked(true); });
    connect(rbNET, &QRadioButton::clicked, this, [this] { radioClicked(false); });
    connect(ComCombo, &QComboBox::activated, this, [this](int index) {
        m_model->ComIndex = index;
        m_model->ComChanged();
        RefreshGrid();
    });
    // The model follows each keystroke, so it has the typed host and port without any Enter.
    connect(IP_Edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_model->Host = QToAnsi(t); });
    connect(Port_Edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_model->PortText = QToAnsi(t); });
    connect(SelectCorvelBtn, &QPushButton::clicked, this, [this] {
        // When no module was chosen the fields stay as they are.
        if (m_model->SelectModule())
            syncConnectionPart();
    });
    connect(SpracheBtn, &QPushButton::clicked, this, [this] {
        // The button's text is the only record of the direction, so it must be changed together
        // with the language.
        const bool german = SpracheBtn->text() == QLatin1String("DE");
        SpracheBtn->setText(german ? QStringLiteral("UK") : QStringLiteral("DE"));
        // The tool is the program; inside the program the dialog changes its own texts, and the program
        // takes the language only with OK of the dialog and of the device's page.
        if (m_standAlone)
            SetLanguageIndex(german ? kGerman : kEnglish);
        else
            m_model->Language = german ? kGerman : kEnglish;
        ApplyLanguage();
    });
    connect(ChannelCombo, &QComboBox::activated, this, [this](int index) {
        m_model->ChannelChanged(index);
        syncChannelPart();
    });
    connect(ModeCombo, &QComboBox::activated, this, [this](int index) {
        m_model->ModeChanged(index);
        syncChannelPart();
    });
    connect(ParamCombo, &QComboBox::activated, this, [this](int index) {
        // A new value changes only the grid here, whereas a new channel, mode or source also
        // refills the lists.
        m_model->ParamChanged(index);
        RefreshGrid();
    });
    connect(SourceCombo, &QComboBox::activated, this, [this](int index) {
        m_model->SourceChanged(index);
        syncChannelPart();
    });
    connect(NameCombo, &QComboBox::activated, this, [this](int) { nameEntered(); });
    // Set on the combo rather than on its edit; the form owns the filter.
    NameCombo->installEventFilter(new NameKeyFilter(this, [this] { nameEntered(); }));
    connect(VrefCombo, &QComboBox::activated, this, [this](int index) { m_model->VrefSelected(index); });
    // A channel's row chosen with the keys is chosen as a clicked one: the channel part and every change made
    // there follow the highlighted row.
    connect(sGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        // Rows below 1 are the titles or no cell at all. A move within the same row changes only
        // the column and chooses nothing new.
        if (row < 1 || row == previousRow)
            return;
        const QSignalBlocker block(ChannelCombo);
        // Row 3 is the third channel, index 2 in the combo.
        ChannelCombo->setCurrentIndex(row - 1);
        m_model->GridClicked(row);
        syncChannelPart();
    });
    connect(SaveExitBtn, &QPushButton::clicked, this, [this] { finish(true); });
    connect(ExitBtn, &QPushButton::clicked, this, [this] { finish(false); });
}

void TDravo18ConfigForm::radioClicked(bool usb)
{
    {
        // Also called from the constructor and Configure, where no click has set the button.
        // Checking one radio button clears its sibling, so both are kept silent.
        const QSignalBlocker a(rbUSB), b(rbNET);
        (usb ? rbUSB : rbNET)->setChecked(true);
    }
    if (usb)
        m_model->SelectUsb();
    else
        m_model->SelectNet();
    // Selecting a connection can change what the model holds, so the channel part is read again
    // before the fields of the other connection are switched off.
    syncChannelPart();
    EnableStates();
}

void TDravo18ConfigForm::nameEntered()
{
    // Reads the edit's text and not an index, so a chosen suggestion and a typed name take the
    // same way.
    m_model->NameEntered(QToAnsi(NameCombo->currentText()));
    RefreshGrid();
}

void TDravo18ConfigForm::finish(bool save)
{
    if (save) {
        // A name typed without Enter goes to the module before it keeps its configuration; a field left as
        // the window filled it writes nothing.
        if (NameCombo->isEnabled() && NameCombo->currentText() != AnsiToQ(m_model->NameText))
            nameEntered();
        // The model must finish before accept(): that ends in done(), which stops the timer and
        // closes the COM port.
        m_model->SaveAndExit();
        accept();
    } else {
        m_model->Exit();
        reject();
    }
}

void TDravo18ConfigForm::syncConnectionPart()
{
    // Unblocked, setting the first field would run its handler and write the text back into the
    // model.
    const QSignalBlocker a(IP_Edit), b(Port_Edit), c(ComCombo);
    IP_Edit->setText(AnsiToQ(m_model->Host));
    // Qt shows a tool tip that looks like markup as rich text, so the host is prepared to appear
    // literally.
    IP_Edit->setToolTip(AsTyped(IP_Edit->text(), ShownIn::RichText));
    Port_Edit->setText(AnsiToQ(m_model->PortText));
    ComCombo->setCurrentIndex(m_model->ComIndex);
}

void TDravo18ConfigForm::syncChannelPart()
{
    const Dravo18ConfigModel& m = *m_model;
    {
        const QSignalBlocker block(ChannelCombo);
        ChannelCombo->setCurrentIndex(m.Channel);
    }
    // An empty mode list leaves the old entries standing, while the value and source lists below
    // are emptied when the model has none.
    if (!m.ModeItems.empty())
        fillCombo(ModeCombo, m.ModeItems, m.ModeIndex);
    fillCombo(ParamCombo, m.ParamItems, m.ParamIndex);
    fillCombo(SourceCombo, m.SourceItems, m.SourceIndex);
    {
        const QSignalBlocker block(NameCombo);
        NameCombo->clear();
        for (const AnsiString& s : m.NameSuggestions)
            NameCombo->addItem(AnsiToQ(s));
        // The order counts: adding to an empty combo selects the first suggestion, and clearing
        // the selection empties the edit. The name is therefore written last.
        NameCombo->setCurrentIndex(-1);
        NameCombo->setEditText(AnsiToQ(m.NameText));
    }
    {
        const QSignalBlocker block(VrefCombo);
        VrefCombo->setCurrentIndex(m.VrefIndex);
    }
    VrefCombo->setVisible(m.VrefVisible);
    ParamCombo->setVisible(m.ParamVisible);
    SourceCombo->setVisible(m.SourceVisible);
    RefreshGrid();
}

void TDravo18ConfigForm::RefreshGrid()
{
    for (int r = 0; r < Dravo18ConfigModel::kRows; ++r)
        for (int c = 0; c < Dravo18ConfigModel::kColumns; ++c)
            sGrid->item(r, c)->setText(AnsiToQ(m_model->Cell(r, c)));
    // The highlight is put back on the model's row; without the block this would arrive as the
    // user choosing a channel.
    const QSignalBlocker block(sGrid);
    sGrid->setCurrentCell(m_model->GridRow, 1);
}

// Covers the connection fields only, by the kind of connection. The channel controls depend on the
// device's answer and are switched in EnableByResponse.
void TDravo18ConfigForm::EnableStates()
{
    const bool usb = m_model->Usb;
    ComCombo->setEnabled(usb);
    IP_Edit->setEnabled(!usb);
    Port_Edit->setEnabled(!usb);
    SelectCorvelBtn->setEnabled(!usb);
}

void TDravo18ConfigForm::EnableByResponse()
{
    // The red label and the controls are exact opposites: one answer of the model shows the label
    // and disables everything that acts on a channel, saving included. Cancel is left usable.
    const bool on = m_model->ControlsEnabled();
    NoResponseLabel->setVisible(!on);
    for (QWidget* w : std::initializer_list<QWidget*>{ChannelCombo, ModeCombo, ParamCombo, SourceCombo, NameCombo,
                                                      VrefCombo, sGrid, SaveExitBtn})
        w->setEnabled(on);
}

void TDravo18ConfigForm::Timer1Timer()
{
    // The model works first, so the grid and the enabled states show the result of this tick. The
    // combos are not refilled here, which leaves a half-typed name in place.
    m_model->TimerTick();
    RefreshGrid();
    EnableByResponse();
    ParamCombo->setVisible(m_model->ParamVisible);
}

void TDravo18ConfigForm::ApplyLanguage()
{
    // German, English, or (another language) the texts the form was made with.
    const int language = m_model->UiLanguage();
    // Picks one of three texts: German takes the first, English the second, and another value, say
    // a third language, the last.
    const int column = language == kGerman ? 0 : language == kEnglish ? 1 : 2;
    auto pick = [column](const char* g, const char* e, const char* made) {
        const char* texts[] = {g, e, made};
        return AnsiToQ(texts[column]);
    };
    Label1->setText(pick("KANAL-KONFIGURATION", "CHANNEL CONFIGURATION", "CHANNEL CONFIGURATION"));
    NoResponseLabel->setText(pick(" KEINE VERBINDUNG ", " NO RESPONSE! ", " NO RESPONSE! "));
    ExitBtn->setText(pick("&Abbrechen", "&Cancel", "E&XIT"));
    SaveExitBtn->setText(pick("&OK", "&OK", "SAVE AND &EXIT"));
    ChannelCombo->setToolTip(pick("Kanalauswahl", "channel select", "channel select"));
    sGrid->setToolTip(pick("Kanalauswahl", "channel select", ""));
    ModeCombo->setToolTip(pick("Modusauswahl", "mode select", "mode select"));
    // The umlauts are single bytes converted by AnsiToQ. A hex escape swallows every hex digit
    // after it, so a text with a letter from a to f behind one has to be split into two literals.
    SourceCombo->setToolTip(pick("Trigger w\xE4hlen", "trigger select", "source select"));
    ParamCombo->setToolTip(pick("Wert w\xE4hlen", "value", "value select"));
    NameCombo->setToolTip(
        pick("Benutzdefinierte Kanalname", "user-defined channel name", "friendly channel name"));
    VrefCombo->setToolTip(pick("Vref (f\xFCr alle ADC-Kan\xE4le)", "Vref (for all adc channels)",
                               "Vref (for all adc channels)"));
    // The cells are asked for again after the change of language; this is also why the model must
    // exist before the first call.
    RefreshGrid();
}

void TDravo18ConfigForm::SetTimerActive(bool on)
{
    // Starting a timer that already runs begins its interval anew.
    if (on)
        Timer1->start();
    else
        Timer1->stop();
}

void TDravo18ConfigForm::ShowProgress(int position)
{
    // Held within the bar's range: -5 shows as 0 and 150 as 100.
    Progress->setValue(std::min(std::max(position, 0), Progress->maximum()));
    // Painted at once instead of through the event loop, so the bar moves even while a long action
    // keeps the loop waiting.
    Progress->repaint();
}

void TDravo18ConfigForm::showEvent(QShowEvent* event)
{
    // Started on each showing, since done() stopped it when the form was last closed and the same
    // form may be opened again.
    Timer1->start();
    const int rowHeight = QFontMetrics(sGrid->font()).height() + 4;
    int width = 0, height = 0;
    for (int c = 0; c < Dravo18ConfigModel::kColumns; ++c)
        width += Dravo18ConfigModel::kColumnWidths[c];
    for (int r = 0; r < Dravo18ConfigModel::kRows; ++r) {
        sGrid->setRowHeight(r, rowHeight);
        height += rowHeight;
    }
    const int border = 2 * sGrid->frameWidth();
    // Measured at each showing, because the texts and so the panel's wish may have changed with
    // the language.
    const int leftWidth = std::max(kLeftPanelWidth, m_left->sizeHint().width());
    // Wide enough for the panel, all columns, the margins and the gap between them; the height
    // follows the rows but does not fall under the 261 the form was built with.
    resize(leftWidth + border + width + 2 * layout()->contentsMargins().left() + 12,
           std::max(border + height + 24, 261));
    CenterOnScreen(*this);
    EnableStates();
    QDialog::showEvent(event);
}

void TDravo18ConfigForm::closeEvent(QCloseEvent* event)
{
    Timer1->stop();
    m_model->CloseComPort();
    QDialog::closeEvent(event);
}

void TDravo18ConfigForm::done(int result)
{
    // FormClose: the tick stops and the COM port is given back, whichever way the form ends.
    Timer1->stop();
    m_model->CloseComPort();
    QDialog::done(result);
}

// Takes the connection as the starting values and writes it back only after OK. Blocks until the
// form closes and answers 1 for OK, 2 otherwise.
int TDravo18ConfigForm::Configure(Dravo18Connection& connection)
{
    // Every opening starts in the program's language with the button as first shown: a language chosen in
    // an opening left without OK is gone.
    m_model->Language = -1;
    SpracheBtn->setText(QStringLiteral("DE"));
    ApplyLanguage();
    m_model->Host = connection.host;
    m_model->PortText = connection.portText;
    // A COM number outside 0 to kDravo18ComNumbers falls back to the first entry.
    m_model->ComIndex = connection.com >= 0 && connection.com <= kDravo18ComNumbers ? connection.com : 0;
    syncConnectionPart();
    // Comes after the model has the host, port and COM number, as this call makes it select the
    // connection.
    radioClicked(connection.usb);
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        connection.host = QToAnsi(IP_Edit->text());
        connection.portText = QToAnsi(Port_Edit->text());
        connection.com = ComCombo->currentIndex();
        connection.usb = rbUSB->isChecked();
        // Still -1 when the language button was not used in this opening.
        connection.language = m_model->Language;
    }
    return ok ? 1 : 2;
}

// ---- installation -----------------------------------------------------------------------------------------

Dravo18ConfigFormSlot::Dravo18ConfigFormSlot()
{
    // The hook keeps this slot's address, so the slot must stay where it is while installed. The
    // form is made at the first opening and kept for later ones.
    SetDravo18ConfigForm([this](Dravo18Connection& connection) {
        if (!m_form)
            m_form = std::make_unique<TDravo18ConfigForm>(false);
        return m_form->Configure(connection);
    });
}

Dravo18ConfigFormSlot::~Dravo18ConfigFormSlot()
{
    // Taken out before the slot goes, since the hook would otherwise call into a destroyed object.
    SetDravo18ConfigForm(nullptr);
}

std::unique_ptr<Dravo18ConfigFormSlot> InstallDravo18ConfigForm()
{
    // The caller has to keep the result: letting it go removes the form from the program.
    return std::make_unique<Dravo18ConfigFormSlot>();
}

int RunDravo18Tool()
{
    // The module search uses the program's selection dialog.
    const std::unique_ptr<TSelectCorvelDlg> select = InstallCorvelSelectDialog();
    // Declared after the selection dialog, so it is destroyed first and the dialog is there for as
    // long as the form is.
    TDravo18ConfigForm form(true);
    // The form is shown, not run with exec(), so its end has to stop the application's loop; OK,
    // Cancel and the close box all emit finished.
    QObject::connect(&form, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });
    form.show();
    return QApplication::exec();
}

void RegisterDravo18Tools()
{
    // Only the name and the start function are stored here; the form is made when the tool is run.
    RegisterToolMode(QLatin1String(kDravo18ToolName), [] { return RunDravo18Tool(); }, true);
}

} // namespace mx
