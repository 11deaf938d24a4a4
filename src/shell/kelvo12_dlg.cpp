/*
 * Puts a Qt dialog over a TKelvo12Form model, in a USB or a network variant picked by the model's
 * Network flag. A user action calls the model, and Refresh then copies the model's fields back
 * into the controls, so the model holds the settings and the controls only show them. While that
 * copy runs, m_updating is set and handle drops the change signals it causes. Typed text and live
 * values take narrower paths that leave the edits alone. The dialog keeps a reference to the
 * model, which therefore has to outlive it.
 */
#include "shell/kelvo12_dlg.h"

#include <exception>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "core/file_filter.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "panel/screen_place.h"
#include "panel/user_text.h"
#include "panel/view_keys.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/select_corvel_dlg.h"
#include "shell/tool_modes.h"

namespace mx {

namespace {

// showEvent starts the timer, so the first live tick comes three seconds after the dialog appears,
// not at once.
constexpr int kLiveIntervalMs = 3000;

QString q(const AnsiString& s)
{
    return AnsiToQ(s);
}

// Replaces the whole list, because its texts can change with the language or the channel. Handlers
// of these combos listen to activated, which Qt emits for a user's choice only, so refilling
// starts none of them. An index outside the list leaves the combo without a selection.
void setItems(QComboBox* combo, const std::vector<AnsiString>& items, int index)
{
    combo->clear();
    for (const AnsiString& s : items)
        combo->addItem(q(s));
    combo->setCurrentIndex(index);
}

// The edits are refilled from the model's number, not from the typed text, so a Refresh may spell
// a value differently than the user did.
QString numberText(double v)
{
    return q(FloatToStr(v));
}

} // namespace

TKelvo12ConfigDlg::TKelvo12ConfigDlg(TKelvo12Form& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    // The controls have to exist before connectHandlers attaches to them and Refresh fills them.
    build();
    ChooseFile = [this](bool save, const QString& folder, const QString& name) {
        const QString filter = QtFileFilter(QStringLiteral("KELVO12CONFIG [*.KELVO12]|*.KELVO12;*.Kelvo12;*.kelvo12"));
        QFileDialog dialog(this, QString(), folder, filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A name typed without an extension gets this one, so the saved file matches the filter
        // when it is looked for again.
        dialog.setDefaultSuffix(QStringLiteral("KELVO12"));
        if (!name.isEmpty())
            dialog.selectFile(name);
        if (!save)
            dialog.setFileMode(QFileDialog::ExistingFile);
        // Cancelling gives an empty string, which LoadBtnClick and SaveBtnClick take as nothing
        // chosen.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                      : QString();
    };
    // The model calls this from inside a running action, while the event loop stands still. The
    // bar is therefore painted directly and pending events are handled by hand. User input stays
    // queued, so a click cannot start a second action in the middle of the first.
    m_form.OnChanged = [this] {
        Refresh();
        Progress->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    connectHandlers();
    Refresh();
}

TKelvo12ConfigDlg::~TKelvo12ConfigDlg()
{
    // The callback captures this dialog, and the model lives on after it; left in place, the next
    // change would call into a destroyed object.
    m_form.OnChanged = nullptr;
}

// Creates the controls without filling them from the model. Those of one variant alone are created
// only for that variant: display, value list, host, port and timer for the network, the COM box
// for USB. The others stay nullptr, and that is what the tests on Timer1, com_Spin and IP_Edit
// rely on. Parents and layouts own the widgets, so none is deleted by hand.
void TKelvo12ConfigDlg::build()
{
    const bool net = m_form.Network;
    setWindowTitle(net ? QStringLiteral("Corvel /Kelvo12") : QStringLiteral("Pondra /Kelvo12"));
    setFont(QFont(QStringLiteral("Tahoma")));
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    root->addLayout(left, 3);
    root->addLayout(right, 2);

    gbChannelSelect = new QGroupBox(QStringLiteral("Channel"), this);
    auto* g1 = new QGridLayout(gbChannelSelect);
    SelectLabel = new QLabel(QStringLiteral("Select:"));
    channel_combo = new QComboBox;
    Mode_Label = new QLabel(QStringLiteral("Mode:"));
    Mode_Combo = new QComboBox;
    NameLabel = new QLabel(QStringLiteral("Name:"));
    Name_Edit = new QLineEdit;
    // The limit also holds for setText: a longer name from the model would be shown cut to six
    // characters.
    Name_Edit->setMaxLength(6);
    g1->addWidget(SelectLabel, 0, 0);
    g1->addWidget(channel_combo, 0, 1);
    g1->addWidget(Mode_Label, 1, 0);
    g1->addWidget(Mode_Combo, 1, 1);
    g1->addWidget(NameLabel, 2, 0);
    g1->addWidget(Name_Edit, 2, 1);
    if (net) {
        DisplayLabel = new QLabel;
        DisplayLabel->setStyleSheet(QStringLiteral("background: navy; color: aqua;"));
        ToggleBtn = new QPushButton(QStringLiteral("ON/OFF"));
        g1->addWidget(DisplayLabel, 3, 1);
        g1->addWidget(ToggleBtn, 3, 0);
    }
    left->addWidget(gbChannelSelect);

    gbAlarm = new QGroupBox(QStringLiteral("Alarm output"), this);
    auto* g2 = new QGridLayout(gbAlarm);
    AlarmLabel = new QLabel(QStringLiteral("Condition:"));
    Alarm_Combo = new QComboBox;
    cbAlarmMode = new QComboBox;
    cbAlarmMode->addItems({QStringLiteral("Normal"), QStringLiteral("Blink")});
    g2->addWidget(AlarmLabel, 0, 0);
    g2->addWidget(Alarm_Combo, 0, 1);
    g2->addWidget(new QLabel(QStringLiteral("Alarm mode:")), 1, 0);
    g2->addWidget(cbAlarmMode, 1, 1);
    if (net) {
        AlarmValueLabel = new QLabel(QStringLiteral("--"));
        HLimitLabel = new QLabel(QStringLiteral("--"));
        LLimitLabel = new QLabel(QStringLiteral("--"));
        g2->addWidget(AlarmValueLabel, 2, 0, 1, 2);
        g2->addWidget(HLimitLabel, 3, 0, 1, 2);
        g2->addWidget(LLimitLabel, 4, 0, 1, 2);
    }
    left->addWidget(gbAlarm);

    gbLimits = new QGroupBox(QStringLiteral("Limits"), this);
    auto* g3 = new QGridLayout(gbLimits);
    HiLimLabel = new QLabel(QStringLiteral("High Limit:"));
    LowLimLabel = new QLabel(QStringLiteral("Low Limit:"));
    High_Edit = new QLineEdit;
    Low_Edit = new QLineEdit;
    HighUnit_Label = new QLabel;
    LowUnit_Label = new QLabel;
    HighLimitLabel = new QLabel;
    LowLimitLabel = new QLabel;
    g3->addWidget(HiLimLabel, 0, 0);
    g3->addWidget(High_Edit, 0, 1);
    g3->addWidget(HighUnit_Label, 0, 2);
    g3->addWidget(HighLimitLabel, 0, 3);
    g3->addWidget(LowLimLabel, 1, 0);
    g3->addWidget(Low_Edit, 1, 1);
    g3->addWidget(LowUnit_Label, 1, 2);
    g3->addWidget(LowLimitLabel, 1, 3);
    left->addWidget(gbLimits);

    gbSensor = new QGroupBox(QStringLiteral("Sensor"), this);
    auto* g4 = new QGridLayout(gbSensor);
    FactorLabel = new QLabel(QStringLiteral("Factor:"));
    OffsetLabel = new QLabel(QStringLiteral("Offset:"));
    Unit_Label = new QLabel(QStringLiteral("Unit:"));
    RangeLabel = new QLabel(QStringLiteral("Range:"));
    Factor_Edit = new QLineEdit;
    Offset_Edit = new QLineEdit;
    SensUnit_Edit = new QLineEdit;
    SensUnit_Edit->setMaxLength(2);
    LowRangeLabel = new QLabel;
    HighRangeLabel = new QLabel;
    g4->addWidget(FactorLabel, 0, 0);
    g4->addWidget(Factor_Edit, 0, 1);
    g4->addWidget(OffsetLabel, 1, 0);
    g4->addWidget(Offset_Edit, 1, 1);
    g4->addWidget(Unit_Label, 2, 0);
    g4->addWidget(SensUnit_Edit, 2, 1);
    g4->addWidget(RangeLabel, 3, 0);
    g4->addWidget(LowRangeLabel, 3, 1);
    g4->addWidget(HighRangeLabel, 3, 2);
    left->addWidget(gbSensor);

    gbVREF = new QGroupBox(QStringLiteral("VREF"), this);
    auto* g5 = new QHBoxLayout(gbVREF);
    VRefCombo = new QComboBox;
    VRefCombo->addItems({QStringLiteral("VREF = External "), QStringLiteral("VREF = Internal 1.1V"),
                         QStringLiteral("VREF = VCC")});
    VrefSpin = new QSpinBox;
    // A spin box pulls values into its range: a stored 0 would show as 1 mV. The model keeps its
    // 0, since Refresh holds m_updating while it sets the box.
    VrefSpin->setRange(1, 5500);
    g5->addWidget(VRefCombo);
    g5->addWidget(new QLabel(QStringLiteral("V REF ")));
    g5->addWidget(VrefSpin);
    g5->addWidget(new QLabel(QStringLiteral("mV")));
    left->addWidget(gbVREF);
    left->addStretch();

    lbChannelSelect = new QListWidget(this);
    lbChannelSelect->setFont(QFont(QStringLiteral("Courier New")));
    right->addWidget(lbChannelSelect);
    auto* legend = new QListWidget(this);
    for (const char* line : {"LCD EN<-D2", "LCD RS<-D3", "LCD D4<-D4", "LCD D5<-D5", "LCD D6<-D6", "LCD D7<-D7",
                             "Ground GND", "Ext.  VREF", "Ground GND", "Reset  RST", "Ground GND", "5V USB VCC"})
        legend->addItem(QString::fromLatin1(line));
    legend->setEnabled(false);
    right->addWidget(legend);
    if (net) {
        ValueList = new QListWidget(this);
        ValueList->setStyleSheet(QStringLiteral("background: navy; color: aqua;"));
        right->addWidget(ValueList);
    }
    Progress = new QProgressBar(this);
    Progress->setRange(0, 26 * 5);
    Progress->hide();
    right->addWidget(Progress);

    auto* upload = new QGroupBox(QStringLiteral("Upload"), this);
    auto* g6 = new QGridLayout(upload);
    UploadBtn = new QPushButton(QStringLiteral("&Upload to device"));
    cbMemSel = new QComboBox;
    cbSprache = new QComboBox;
    cbSprache->addItems({QStringLiteral("Deutsch"), QStringLiteral("English")});
    SpracheLabel = new QLabel(QStringLiteral("Language:"));
    ConnectLabel = new QLabel(net ? QStringLiteral(" TIMEOUT! ") : QStringLiteral("Connect?"));
    ConnectLabel->setStyleSheet(net ? QStringLiteral("background: red; color: white;")
                                    : QStringLiteral("color: red;"));
    ConnectLabel->hide();
    g6->addWidget(UploadBtn, 0, 0, 1, 2);
    g6->addWidget(cbMemSel, 1, 0, 1, 2);
    g6->addWidget(SpracheLabel, 2, 0);
    g6->addWidget(cbSprache, 2, 1);
    if (net) {
        IP_Edit = new QLineEdit;
        Port_Edit = new QLineEdit;
        SearchDeviceBtn = new QPushButton(QStringLiteral("..."));
        g6->addWidget(new QLabel(QStringLiteral("Host:")), 3, 0);
        g6->addWidget(IP_Edit, 3, 1);
        g6->addWidget(SearchDeviceBtn, 3, 2);
        g6->addWidget(new QLabel(QStringLiteral("Port:")), 4, 0);
        g6->addWidget(Port_Edit, 4, 1);
        // Only prepared here; showEvent and hideEvent run it, so a hidden dialog does not tick.
        Timer1 = new QTimer(this);
        Timer1->setInterval(kLiveIntervalMs);
    } else {
        com_Spin = new QSpinBox;
        com_Spin->setRange(0, 100);
        g6->addWidget(new QLabel(QStringLiteral("COM:")), 3, 0);
        g6->addWidget(com_Spin, 3, 1);
    }
    g6->addWidget(ConnectLabel, 5, 0, 1, 2);
    right->addWidget(upload);

    auto* buttons = new QHBoxLayout;
    LoadBtn = new QPushButton(QStringLiteral("&Load from File..."));
    SaveBtn = new QPushButton(QStringLiteral("&Save to file..."));
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"));
    OKBtn = new QPushButton(QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    for (QPushButton* b : {LoadBtn, SaveBtn, CancelBtn, OKBtn})
        buttons->addWidget(b);
    right->addLayout(buttons);
    resize(781, 447);
}

// The common path of the handlers: run the model's action, then show its result. Spin boxes and
// the channel list also signal when Refresh itself changes them; without the test on m_updating
// such a signal would call the model again and start a nested Refresh.
template <class F> void TKelvo12ConfigDlg::handle(F f)
{
    if (m_updating)
        return;
    f();
    Refresh();
}

void TKelvo12ConfigDlg::connectHandlers()
{
    TKelvo12Form& m = m_form;
    connect(channel_combo, &QComboBox::activated, this, [this, &m](int i) { handle([&] { m.SelectChannel(i); }); });
    connect(cbMemSel, &QComboBox::activated, this, [this, &m](int i) {
        handle([&] {
            // The channel is selected again after MemSel is set, so that the model's channel
            // selection runs with the new value; the other order would run it with the old one.
            m.MemSel = i;
            m.SelectChannel(m.Channel);
        });
    });
    // A channel chosen in the list with the keys is chosen as a clicked one.
    connect(lbChannelSelect, &QListWidget::itemSelectionChanged, this, [this, &m] {
        const int line = ChosenRow(*lbChannelSelect);
        if (line >= 0)
            handle([&] { m.SelectListLine(line); });
    });
    connect(Mode_Combo, &QComboBox::activated, this, [this, &m](int i) { handle([&] { m.SetMode(i, true); }); });
    // One connection serves six edits, with the model's setter passed as a member pointer. It
    // avoids handle on purpose: a full Refresh would replace a half-typed "1." by the number's own
    // text and move the cursor.
    const auto edit = [this](QLineEdit* e, void (TKelvo12Form::*set)(const AnsiString&)) {
        connect(e, &QLineEdit::textEdited, this, [this, set](const QString& t) {
            if (m_updating)
                return;
            (m_form.*set)(QToAnsi(t));
            // The edit keeps what the user typed; only the labels follow.
            m_updating = true;
            ShowAsTyped(*HighLimitLabel, q(m_form.HighLimitLabel));
            ShowAsTyped(*LowLimitLabel, q(m_form.LowLimitLabel));
            ShowAsTyped(*HighRangeLabel, q(m_form.HighRangeLabel));
            ShowAsTyped(*LowRangeLabel, q(m_form.LowRangeLabel));
            ShowAsTyped(*HighUnit_Label, q(m_form.Current().UnitText));
            ShowAsTyped(*LowUnit_Label, q(m_form.Current().UnitText));
            // Both lengths are checked because the list is not rebuilt here; if the model had more
            // or fewer lines, only the common ones would be renamed until the next Refresh.
            for (int i = 0; i < lbChannelSelect->count() && i < int(m_form.ListLines.size()); ++i)
                lbChannelSelect->item(i)->setText(q(m_form.ListLines[std::size_t(i)]));
            m_updating = false;
        });
    };
    edit(Name_Edit, &TKelvo12Form::SetName);
    edit(High_Edit, &TKelvo12Form::SetHighText);
    edit(Low_Edit, &TKelvo12Form::SetLowText);
    edit(Factor_Edit, &TKelvo12Form::SetFactorText);
    edit(Offset_Edit, &TKelvo12Form::SetOffsetText);
    edit(SensUnit_Edit, &TKelvo12Form::SetUnitText);
    connect(Alarm_Combo, &QComboBox::activated, this, [this, &m](int i) { handle([&] { m.SetAlarm(i); }); });
    connect(cbAlarmMode, &QComboBox::activated, this, [this, &m](int i) { handle([&] { m.SetAlarmMode(i); }); });
    connect(VRefCombo, &QComboBox::activated, this, [this, &m](int i) { handle([&] { m.SetVrefSource(i); }); });
    // Unlike activated, valueChanged is emitted for setValue too, so this connection depends on
    // the m_updating test in handle.
    connect(VrefSpin, &QSpinBox::valueChanged, this, [this, &m](int v) { handle([&] { m.SetVrefMillivolts(v); }); });
    connect(cbSprache, &QComboBox::activated, this, [this, &m](int i) { handle([&] { m.SetLanguage(i); }); });
    connect(UploadBtn, &QPushButton::clicked, this, [this] { UploadBtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    if (com_Spin)
        connect(com_Spin, &QSpinBox::valueChanged, this, [this, &m](int v) {
            handle([&] {
                m.Com = v;
                m.ConnectVisible = false;
            });
        });
    if (IP_Edit) {
        // Bypasses handle for the same reason as the other edits: Refresh would write the host
        // text back under the user's cursor. Only the tooltip follows the typing.
        connect(IP_Edit, &QLineEdit::textEdited, this, [this, &m](const QString& t) {
            m.SetHostText(QToAnsi(t));
            IP_Edit->setToolTip(AsTyped(t, ShownIn::RichText));
        });
        connect(Port_Edit, &QLineEdit::textEdited, this, [&m](const QString& t) { m.PortText = QToAnsi(t); });
        connect(SearchDeviceBtn, &QPushButton::clicked, this, [this, &m] { handle([&] { m.SearchDevice(); }); });
        // The live view leaves the edits alone: the user may be typing in them.
        connect(ToggleBtn, &QPushButton::clicked, this, [this, &m] {
            m.Toggle();
            refreshLive();
        });
        connect(Timer1, &QTimer::timeout, this, [this, &m] {
            m.LiveTick();
            refreshLive();
        });
    }
}

void TKelvo12ConfigDlg::Refresh()
{
    // Stays set until all controls are filled. The spin boxes and the channel list emit signals on
    // the way, when part of the controls still shows the old state.
    m_updating = true;
    const TKelvo12Form& m = m_form;
    const TChannelData& c = m.Current();
    // Captions are fetched anew each time, so a language chosen in cbSprache shows at once without
    // rebuilding the dialog.
    const Kelvo12Texts t = m.Texts();
    setWindowTitle(q(t.form));
    gbChannelSelect->setTitle(q(t.channelGroup));
    gbAlarm->setTitle(q(t.alarmGroup));
    gbLimits->setTitle(q(t.limitsGroup));
    gbSensor->setTitle(q(t.sensorGroup));
    Mode_Label->setText(q(t.modeLabel));
    NameLabel->setText(q(t.nameLabel));
    AlarmLabel->setText(q(t.alarmLabel));
    HiLimLabel->setText(q(t.highLabel));
    LowLimLabel->setText(q(t.lowLabel));
    Unit_Label->setText(q(t.unitLabel));
    FactorLabel->setText(q(t.factorLabel));
    OffsetLabel->setText(q(t.offsetLabel));
    SelectLabel->setText(q(t.selectLabel));
    UploadBtn->setText(q(t.upload));
    CancelBtn->setText(q(t.cancel));
    LoadBtn->setText(q(t.load));
    SaveBtn->setText(q(t.save));
    SpracheLabel->setText(q(t.languageLabel));
    RangeLabel->setText(q(t.rangeLabel));
    setItems(cbMemSel, t.memItems, m.MemSel);
    cbSprache->setCurrentIndex(m.Sprache);
    setItems(channel_combo, m.ChannelItems, m.Channel);
    setItems(Alarm_Combo, m.AlarmItems, c.AlarmCondition);
    // A mode beyond the list shows the first entry: with 5 items, mode 7 fails 7 < 5 and row 0 is
    // shown. The model's Mode itself is not changed.
    setItems(Mode_Combo, m.ModeItems, c.Mode < m.ModeItems.size() ? c.Mode : 0);
    cbAlarmMode->setCurrentIndex(c.AlarmMode);
    Name_Edit->setText(q(c.Name));
    High_Edit->setText(numberText(c.HighLimit));
    Low_Edit->setText(numberText(c.LowLimit));
    Factor_Edit->setText(numberText(c.Factor));
    Offset_Edit->setText(numberText(c.Offset));
    SensUnit_Edit->setText(q(c.UnitText));
    ShowAsTyped(*HighUnit_Label, q(c.UnitText));
    ShowAsTyped(*LowUnit_Label, q(c.UnitText));
    VRefCombo->setCurrentIndex(c.VrefSource);
    VrefSpin->setValue(c.VrefMillivolts);
    VrefSpin->setEnabled(m.Shown.vrefSpinEnabled);
    Mode_Combo->setEnabled(m.Shown.modeEnabled);
    Name_Edit->setEnabled(m.Shown.nameEnabled);
    gbSensor->setEnabled(m.Shown.sensorEnabled);
    gbAlarm->setVisible(m.Shown.alarm);
    gbLimits->setVisible(m.Shown.limits);
    gbSensor->setVisible(m.Shown.sensor);
    gbVREF->setVisible(m.Shown.vref);
    HighLimitLabel->setVisible(m.Shown.limitLabels);
    LowLimitLabel->setVisible(m.Shown.limitLabels);
    ShowAsTyped(*HighLimitLabel, q(m.HighLimitLabel));
    ShowAsTyped(*LowLimitLabel, q(m.LowLimitLabel));
    ShowAsTyped(*HighRangeLabel, q(m.HighRangeLabel));
    ShowAsTyped(*LowRangeLabel, q(m.LowRangeLabel));
    // The lines are renamed in place: the list may be in the middle of the key that chose its line.
    if (lbChannelSelect->count() != int(m.ListLines.size())) {
        lbChannelSelect->clear();
        for (const AnsiString& line : m.ListLines)
            lbChannelSelect->addItem(q(line));
    } else {
        for (int i = 0; i < lbChannelSelect->count(); ++i)
            lbChannelSelect->item(i)->setText(q(m.ListLines[std::size_t(i)]));
    }
    // Moving the row emits itemSelectionChanged, which would select the channel again if
    // m_updating were not set.
    lbChannelSelect->setCurrentRow(m.ListLine());
    ConnectLabel->setVisible(m.ConnectVisible);
    UploadBtn->setEnabled(m.UploadEnabled);
    Progress->setVisible(m.ProgressVisible);
    // QProgressBar ignores a value above its maximum and would stay where it was. With the maximum
    // at 26 * 5 = 130, a count of 140 becomes 130 and shows a full bar.
    Progress->setValue(std::min(m.Progress, Progress->maximum()));
    if (com_Spin)
        com_Spin->setValue(m.Com);
    if (m.Network) {
        IP_Edit->setText(q(m.HostText));
        IP_Edit->setToolTip(AsTyped(q(m.HostHint), ShownIn::RichText));
        Port_Edit->setText(q(m.PortText));
    }
    // Released before refreshLive, which needs no guard: none of the controls it changes has a
    // handler for such a change.
    m_updating = false;
    refreshLive();
}

// Shows only what a live tick or the toggle button can change. It is called by the timer while the
// user may be typing, so nothing editable may be added here; such fields belong in Refresh.
void TKelvo12ConfigDlg::refreshLive()
{
    const TKelvo12Form& m = m_form;
    ConnectLabel->setVisible(m.ConnectVisible);
    UploadBtn->setEnabled(m.UploadEnabled);
    if (m.Network) {
        ShowAsTyped(*DisplayLabel, q(m.DisplayText));
        ToggleBtn->setVisible(m.Shown.toggle);
        ValueList->clear();
        for (const AnsiString& line : m.ValueLines)
            ValueList->addItem(q(line));
        ShowAsTyped(*AlarmValueLabel, q(m.AlarmValueText));
        ShowAsTyped(*HLimitLabel, q(m.HLimitText));
        ShowAsTyped(*LLimitLabel, q(m.LLimitText));
    }
}

void TKelvo12ConfigDlg::showEvent(QShowEvent* event)
{
    CenterOnScreen(*this);
    QDialog::showEvent(event);
    // The model prepares itself first, so that the Refresh after it shows the state the model has
    // on opening.
    m_form.Show();
    Refresh();
    if (Timer1)
        Timer1->start();
}

void TKelvo12ConfigDlg::hideEvent(QHideEvent* event)
{
    if (Timer1)
        Timer1->stop();
    QDialog::hideEvent(event);
}

void TKelvo12ConfigDlg::UploadBtnClick()
{
    // OnChanged handles pending events during the upload, and a timer event among them would run
    // LiveTick in the middle of it.
    if (Timer1)
        Timer1->stop();
    m_form.Upload();
    Refresh();
    // Those events may also have hidden the dialog meanwhile; hideEvent has then stopped the timer
    // for good, and it must not start again.
    if (Timer1 && isVisible())
        Timer1->start();
}

void TKelvo12ConfigDlg::LoadBtnClick()
{
    const QString path = ChooseFile(false, m_form.Folder, QString());
    if (path.isEmpty())
        return;
    try {
        m_form.LoadFile(path);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), QString(), MB_OK | MB_ICONERROR);
    }
    // Runs after a failed load too, so the controls match whatever the model holds by then.
    Refresh();
}

void TKelvo12ConfigDlg::SaveBtnClick()
{
    const QString path = ChooseFile(true, m_form.Folder, m_form.DefaultSaveName());
    if (path.isEmpty())
        return;
    QString error;
    // Saving needs no Refresh; a failure is reported and the dialog stays open, so another file
    // can be chosen.
    if (!m_form.SaveFile(path, &error))
        ShowMessage(error, QString(), MB_OK | MB_ICONERROR);
}

void TKelvo12ConfigDlg::OKBtnClick()
{
    // The model decides whether the dialog may close. On a refusal it stays open, and Refresh
    // shows what the model changed during the attempt.
    if (!m_form.Ok()) {
        Refresh();
        return;
    }
    accept();
}

void TKelvo12ConfigDlg::CancelBtnClick()
{
    reject();
}

void InstallKelvo12Dialogs()
{
    SetKelvo12FormRunner([](TKelvo12Form& form) {
        // The dialog lives on the stack for one modal run; its destructor takes the callback out
        // of the form before the caller gets the form back. Closing by any way other than OK
        // answers kPropCancel.
        TKelvo12ConfigDlg dialog(form, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted ? kPropOk : kPropCancel;
    });
}

int RunKelvo12Tool(bool network)
{
    // The order of these locals matters: they are destroyed in reverse, so the dialog goes first,
    // while the form it refers to and the selection dialog still exist.
    TKelvo12Form form(network, true);
    // The module search of the network tool uses the program's selection dialog.
    const std::unique_ptr<TSelectCorvelDlg> select = network ? InstallCorvelSelectDialog() : nullptr;
    TKelvo12ConfigDlg dialog(form);
    // The dialog is shown without a modal loop of its own, so its end has to stop the
    // application's loop. OK and Cancel both end the tool with exit code 0.
    QObject::connect(&dialog, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });
    dialog.show();
    return QApplication::exec();
}

void RegisterKelvo12Tools()
{
    // The tools differ only in the network flag; the string is the name each is registered under.
    RegisterToolMode(QStringLiteral("Kelvo12_Config"), [] { return RunKelvo12Tool(false); });
    RegisterToolMode(QStringLiteral("Corvel_Kelvo12_Config"), [] { return RunKelvo12Tool(true); });
}

} // namespace mx
