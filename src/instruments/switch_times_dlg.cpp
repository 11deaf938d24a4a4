#include "instruments/switch_times_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "core/colors.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "instruments/chart_dialogs.h"
#include "panel/switch_dlg.h"
#include "panel/text_room.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

namespace {

QSpinBox* spin(QWidget* parent, int max, int x, int y)
{
    auto* s = new QSpinBox(parent);
    s->setRange(0, max);
    s->setGeometry(x, y, 44, 22);
    return s;
}

} // namespace

TWochenUhr_Dlg::TWochenUhr_Dlg(QWidget* parent) : QDialog(parent)
{
    // FormCreate: no help button in a compiled stand-alone program.
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (!IsRuntimeMode())
        flags |= Qt::WindowContextHelpButtonHint;
    setWindowFlags(flags);
    setWindowTitle(Lang3Q("Wochenschaltuhr", "Week timer", "Timer semaine"));

    // The colour labels grow to their texts; the colour shapes and everything right of them move over.
    auto* colours = new QGroupBox(Lang3Q("Farben", "Colour", "Couleur"), this);
    auto* l1 = new QLabel(Lang3Q("Zeichenfarbe:", "Text colour:", "Couleur du texte:"), colours);
    auto* l2 = new QLabel(Lang3Q("Hintergrund:", "Background:", "Fond:"), colours);
    const int labelWidth = GrownWidth(100, {l1, l2});
    const int grow = labelWidth - 100;
    setFixedSize(469 + grow, 302);

    auto* times = new QGroupBox(Lang3Q("Schaltzeiten", "Alarm time", "Heure d´alarme"), this);
    times->setGeometry(8, 4, 453 + grow, 170);
    auto* heading = new QLabel(QStringLiteral("H   :   M   :   S"), times);
    heading->setGeometry(10, 16, 150, 16);
    STD = spin(times, 23, 10, 34);
    MIN = spin(times, 59, 58, 34);
    SEK = spin(times, 59, 106, 34);
    TagCombo = new QComboBox(times);
    TagCombo->setGeometry(10, 62, 140, 22);
    for (const char* day : {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"})
        TagCombo->addItem(AnsiToQ(TranslateU(day)));
    auto* action = new QGroupBox(times);
    action->setGeometry(10, 88, 140, 30);
    RB_Ein = new QRadioButton(Lang3Q("E&IN", "O&N", "O&N"), action);
    RB_Ein->setGeometry(6, 6, 60, 20);
    RB_Ein->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold;"));
    RB_Aus = new QRadioButton(Lang3Q("A&US", "O&FF", "O&FF"), action);
    RB_Aus->setGeometry(70, 6, 64, 20);
    RB_Aus->setStyleSheet(QStringLiteral("color: #000080; font-weight: bold;"));
    RB_Ein->setChecked(true);
    NeuBtn = new QPushButton(Lang3Q("&Neu >>>", "&Add >>>", "&Ajouter >>>"), times);
    NeuBtn->setGeometry(160, 34, 100, 24);
    DeleteBtn = new QPushButton(Lang3Q("&Löschen", "&Delete", "&Effacer"), times);
    DeleteBtn->setGeometry(160, 62, 100, 24);
    DeleteAllBtn = new QPushButton(Lang3Q("&Alle löschen", "&Delete all", "&Effacer tout"), times);
    DeleteAllBtn->setGeometry(160, 90, 100, 24);
    auto* sequence = new QLabel(Lang3Q("Schaltfolge", "Sequence", "Séquence"), times);
    sequence->setGeometry(270, 16, 170, 16);
    ZeitenListbox = new QListWidget(times);
    ZeitenListbox->setGeometry(270, 34, 175, 128);
    ZeitenListbox->setFont(QFont(QStringLiteral("Courier New")));

    colours->setGeometry(8, 178, 150 + grow, 70);
    l1->setGeometry(8, 18, labelWidth, 18);
    S_Zeichen = new TColourShape(colours);
    S_Zeichen->setGeometry(112 + grow, 18, 28, 18);
    l2->setGeometry(8, 42, labelWidth, 18);
    S_BK = new TColourShape(colours);
    S_BK->setGeometry(112 + grow, 42, 28, 18);

    auto* preview = new QGroupBox(Lang3Q("Vorschau", "Preview", "Pré-visualisation"), this);
    preview->setGeometry(164 + grow, 178, 140, 70);
    S_Vorschau = new QLabel(preview);
    S_Vorschau->setGeometry(8, 18, 124, 44);
    S_Vorschau->setAutoFillBackground(true);
    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    L_Vorschau = new QLabel(preview);
    L_Vorschau->setGeometry(14, 20, 112, 18);
    L_Vorschau->setFont(bold);
    L_Vorschau2 = new QLabel(preview);
    L_Vorschau2->setGeometry(14, 40, 112, 18);
    L_Vorschau2->setFont(bold);

    auto* hint = new QGroupBox(Lang3Q("Hinweistext", "Hint", "Commentaire"), this);
    hint->setGeometry(310 + grow, 178, 151, 48);
    HintEdit = new QLineEdit(hint);
    HintEdit->setGeometry(8, 18, 135, 22);
    cb_Editierbar = new QCheckBox(
        Lang3Q("Eigenschaften zur Laufzeit einstellbar", "&Editable at run-time", "&Modifiable en mode-RUN"),
        this);
    cb_Editierbar->setGeometry(8, 252, 300, 20);

    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setGeometry(300 + grow, 272, 76, 24);
    Button1->setDefault(true);
    Button2 = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    Button2->setGeometry(384 + grow, 272, 76, 24);

    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
    connect(NeuBtn, &QPushButton::clicked, this, [this] { NeuBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(DeleteAllBtn, &QPushButton::clicked, this, [this] { DeleteAllBtnClick(); });
    connect(ZeitenListbox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ZeitenListboxClick(ZeitenListbox->row(item)); });
    for (QSpinBox* s : {STD, MIN, SEK})
        connect(s, &QSpinBox::valueChanged, this, [this] { ApplyEdit(); });
    connect(RB_Ein, &QRadioButton::clicked, this, [this] { ApplyEdit(); });
    connect(RB_Aus, &QRadioButton::clicked, this, [this] { ApplyEdit(); });
    connect(TagCombo, &QComboBox::currentIndexChanged, this, [this] { ApplyEdit(); });
    connect(S_Zeichen, &TColourShape::colourChanged, this,
            [this](TColor c) { SetPreviewColours(c, S_BK->Colour()); });
    connect(S_BK, &TColourShape::colourChanged, this,
            [this](TColor c) { SetPreviewColours(S_Zeichen->Colour(), c); });
}

TWochenUhr_Dlg::~TWochenUhr_Dlg()
{
    ClearSwitchTimes(Entries);
}

void TWochenUhr_Dlg::SetWeekly(bool weekly)
{
    m_weekly = weekly;
    TagCombo->setVisible(weekly);
}

void TWochenUhr_Dlg::SetPreviewColours(TColor text, TColor background)
{
    S_Zeichen->SetColour(text);
    S_BK->SetColour(background);
    const QString textStyle = QStringLiteral("color: %1;").arg(WinColor(text).name());
    L_Vorschau->setStyleSheet(textStyle);
    L_Vorschau2->setStyleSheet(textStyle);
    QPalette pal = S_Vorschau->palette();
    pal.setColor(QPalette::Window, WinColor(background));
    S_Vorschau->setPalette(pal);
}

void TWochenUhr_Dlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    const QDateTime now = GetClock().Now();
    L_Vorschau->setText(AnsiToQ(ShortDateText(now.date())));
    L_Vorschau2->setText(AnsiToQ(LongTimeText(now.time())));
    m_updating = true; // selecting the first day edits nothing
    TagCombo->setCurrentIndex(0);
    m_updating = false;
    RefreshList();
}

bool TWochenUhr_Dlg::event(QEvent* e)
{
    return HelpButtonEvent(e, HelpContext) || QDialog::event(e);
}

void TWochenUhr_Dlg::RefreshList()
{
    ZeitenListbox->clear();
    int selected = -1;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const TSchaltZeit& e = *Entries[i];
        AnsiString line;
        if (m_weekly)
            line = WeekdayAbbrev(e) + ". ";
        line += LongTimeText(QTime(e.Hour % 24, e.Minute % 60, e.Second % 60)) + " " + SwitchActionText(e);
        ZeitenListbox->addItem(AnsiToQ(line));
        if (e.Selected)
            selected = int(i);
    }
    ZeitenListbox->setCurrentRow(selected);
    UpdateButtons();
}

void TWochenUhr_Dlg::UpdateButtons()
{
    DeleteBtn->setEnabled(ZeitenListbox->currentRow() >= 0);
    DeleteAllBtn->setEnabled(ZeitenListbox->count() > 0);
}

void TWochenUhr_Dlg::EditorToEntry(TSchaltZeit& entry) const
{
    entry.Hour = std::uint16_t(STD->value());
    entry.Minute = std::uint16_t(MIN->value());
    entry.Second = std::uint16_t(SEK->value());
    entry.Day = m_weekly ? std::uint16_t(TagCombo->currentIndex() + 1) : 0;
    entry.Action = RB_Ein->isChecked();
}

void TWochenUhr_Dlg::NeuBtnClick()
{
    auto e = std::make_unique<TSchaltZeit>();
    EditorToEntry(*e);
    for (auto& x : Entries)
        x->Selected = false;
    e->Selected = true;
    Entries.push_back(std::move(e));
    SortSwitchTimes(Entries);
    RefreshList();
}

void TWochenUhr_Dlg::DeleteBtnClick()
{
    const int row = ZeitenListbox->currentRow();
    if (row >= 0)
        DeleteSwitchTime(Entries, row);
    SortSwitchTimes(Entries);
    RefreshList();
}

void TWochenUhr_Dlg::DeleteAllBtnClick()
{
    const int answer =
        ShowMessage(Lang3Q("Liste mit Schaltzeiten komplett löschen?", "Delete all times from list?",
                           "Effacer toutes les heures de la liste ?"),
                    windowTitle(), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES)
        return;
    ClearSwitchTimes(Entries);
    RefreshList();
}

void TWochenUhr_Dlg::ZeitenListboxClick(int row)
{
    m_updating = true;
    for (std::size_t i = 0; i < Entries.size(); ++i)
        Entries[i]->Selected = int(i) == row;
    if (row >= 0 && row < int(Entries.size())) {
        ZeitenListbox->setCurrentRow(row);
        const TSchaltZeit& e = *Entries[std::size_t(row)];
        TagCombo->setCurrentIndex(int(e.Day) - 1);
        STD->setValue(e.Hour);
        MIN->setValue(e.Minute);
        SEK->setValue(e.Second);
        (e.Action ? RB_Ein : RB_Aus)->setChecked(true);
    }
    UpdateButtons();
    m_updating = false;
}

void TWochenUhr_Dlg::ApplyEdit()
{
    if (m_updating)
        return;
    const int row = ZeitenListbox->currentRow();
    if (row < 0 || row >= int(Entries.size()))
        return;
    EditorToEntry(*Entries[std::size_t(row)]);
    SortSwitchTimes(Entries);
    RefreshList();
}

} // namespace mx
