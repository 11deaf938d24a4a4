/*
 * Builds the dialog and keeps the entries, the lines of the list box and the editor fields in
 * step. Row i of the list stands for Entries[i], so a change runs in a fixed order: alter the
 * entry, sort, then RefreshList. The Selected mark travels with its entry through the sort and
 * tells RefreshList which line to highlight. Choosing a line loads the fields, and changing a
 * field writes back through ApplyEdit; m_updating keeps the first from setting off the second. The
 * caller sets mode, entries, colours and hint before showing, because showEvent lays out and fills
 * the list from them.
 */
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
#include <QSignalBlocker>
#include <QSpinBox>

#include "core/colors.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "instruments/chart_dialogs.h"
#include "panel/switch_dlg.h"
#include "panel/text_room.h"
#include "panel/view_keys.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

namespace {

QSpinBox* spin(QWidget* parent, int max, int x, int y)
{
    auto* s = new QSpinBox(parent);
    // Both ends belong to the range, so limits of 23 and 59 keep what EditorToEntry reads a valid
    // time of day.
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

    auto* times = new QGroupBox(Lang3Q("Schaltzeiten", "Alarm time", "Heure d´alarme"), this);
    m_times = times;
    m_heading = new QLabel(QStringLiteral("H   :   M   :   S"), times);
    // The time fields, the weekday box and the action group get their places here for good; layOut
    // moves only the widgets around them.
    STD = spin(times, 23, 10, 34);
    MIN = spin(times, 59, 58, 34);
    SEK = spin(times, 59, 106, 34);
    TagCombo = new QComboBox(times);
    TagCombo->setGeometry(10, 62, 140, 22);
    // Sunday comes first so that the index plus 1 is the day number stored in an entry.
    for (const char* day : {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"})
        TagCombo->addItem(AnsiToQ(TranslateU(day)));
    auto* action = new QGroupBox(times);
    action->setGeometry(10, 88, 140, 30);
    // Both buttons share a parent of their own, which makes them exclude each other; EditorToEntry
    // therefore needs to ask only RB_Ein.
    RB_Ein = new QRadioButton(Lang3Q("E&IN", "O&N", "O&N"), action);
    RB_Ein->setGeometry(6, 6, 60, 20);
    RB_Ein->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold;"));
    RB_Aus = new QRadioButton(Lang3Q("A&US", "O&FF", "O&FF"), action);
    RB_Aus->setGeometry(70, 6, 64, 20);
    RB_Aus->setStyleSheet(QStringLiteral("color: #000080; font-weight: bold;"));
    RB_Ein->setChecked(true);
    NeuBtn = new QPushButton(Lang3Q("&Neu >>>", "&Add >>>", "&Ajouter >>>"), times);
    DeleteBtn = new QPushButton(Lang3Q("&Löschen", "&Delete", "&Effacer"), times);
    DeleteAllBtn = new QPushButton(Lang3Q("&Alle löschen", "&Delete all", "&Effacer tout"), times);
    m_sequence = new QLabel(Lang3Q("Schaltfolge", "Sequence", "Séquence"), times);
    ZeitenListbox = new QListWidget(times);
    ZeitenListbox->setFont(QFont(QStringLiteral("Courier New")));

    m_colours = new QGroupBox(Lang3Q("Farben", "Colour", "Couleur"), this);
    m_textColour = new QLabel(Lang3Q("Zeichenfarbe:", "Text colour:", "Couleur du texte:"), m_colours);
    S_Zeichen = new TColourShape(m_colours);
    m_backColour = new QLabel(Lang3Q("Hintergrund:", "Background:", "Fond:"), m_colours);
    S_BK = new TColourShape(m_colours);

    m_preview = new QGroupBox(Lang3Q("Vorschau", "Preview", "Pré-visualisation"), this);
    S_Vorschau = new QLabel(m_preview);
    // Without this the label would not paint the palette colour that SetPreviewColours gives it.
    // The two text labels are created later and so lie above it.
    S_Vorschau->setAutoFillBackground(true);
    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    L_Vorschau = new QLabel(m_preview);
    L_Vorschau->setFont(bold);
    L_Vorschau2 = new QLabel(m_preview);
    L_Vorschau2->setFont(bold);

    m_hint = new QGroupBox(Lang3Q("Hinweistext", "Hint", "Commentaire"), this);
    HintEdit = new QLineEdit(m_hint);
    cb_Editierbar = new QCheckBox(
        Lang3Q("Eigenschaften zur Laufzeit einstellbar", "&Editable at run-time", "&Modifiable en mode-RUN"),
        this);
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), this);
    // Gives the dialog its first size; showEvent calls it again once the hint and the preview
    // texts are known.
    layOut();

    // Closing by the title bar ends with 0 and Cancel with 2, so a caller has to test for 1 and
    // not for "not 0".
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
    connect(NeuBtn, &QPushButton::clicked, this, [this] { NeuBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(DeleteAllBtn, &QPushButton::clicked, this, [this] { DeleteAllBtnClick(); });
    // A line chosen with the keys is loaded as a clicked one; focus passing through the list chooses none.
    connect(ZeitenListbox, &QListWidget::itemSelectionChanged, this, [this] {
        // ZeitenListboxClick sets the current row itself; the test stops that from calling it a
        // second time.
        if (!m_updating)
            ZeitenListboxClick(ChosenRow(*ZeitenListbox));
    });
    // Connected only after the fields have their first values, so building the dialog edits
    // nothing. These signals and the weekday box's also come when the program sets a value, hence
    // m_updating; a radio button's clicked comes from the user alone.
    for (QSpinBox* s : {STD, MIN, SEK})
        connect(s, &QSpinBox::valueChanged, this, [this] { ApplyEdit(); });
    connect(RB_Ein, &QRadioButton::clicked, this, [this] { ApplyEdit(); });
    connect(RB_Aus, &QRadioButton::clicked, this, [this] { ApplyEdit(); });
    connect(TagCombo, &QComboBox::currentIndexChanged, this, [this] { ApplyEdit(); });
    // The new colour arrives as the argument and the other is asked from its shape, so the preview
    // gets a complete pair.
    connect(S_Zeichen, &TColourShape::colourChanged, this,
            [this](TColor c) { SetPreviewColours(c, S_BK->Colour()); });
    connect(S_BK, &TColourShape::colourChanged, this,
            [this](TColor c) { SetPreviewColours(S_Zeichen->Colour(), c); });
    TabToCheckedRadio(*this);
}

void TWochenUhr_Dlg::layOut()
{
    // The form's sizes hold at the form's font and are the least: the texts may ask for more. The colour
    // labels and the buttons grow to their texts, and the colour shapes and everything right of them move
    // over; the hint grows to the text it shows, and the preview's lines to theirs, with everything below.
    const int labelWidth = GrownWidth(100, {m_textColour, m_backColour});
    const int hintWidth = std::max(135, LineEditWidth(*HintEdit, HintEdit->text()));
    // The extra width of labels and hint together: labels of 120 and a hint of 200 give 20 + 65 =
    // 85, and the dialog becomes 554 wide if the action buttons need no more.
    const int grow = labelWidth - 100 + hintWidth - 135;
    const int lineHeight = GrownHeight(18, {L_Vorschau, L_Vorschau2});
    // Two preview lines grow, so a line height of 22 instead of 18 moves everything below by 8.
    const int down = 2 * (lineHeight - 18);
    const int buttonWidth = GrownWidth(76, {Button1, Button2});
    const int buttonHeight = GrownHeight(24, {Button1, Button2});
    const int actionWidth = GrownWidth(100, {NeuBtn, DeleteBtn, DeleteAllBtn});
    const int actionGrow = actionWidth - 100;
    const int width = 469 + grow + actionGrow;
    // The size is fixed for the user, so layOut has to run again whenever a text it measures has
    // changed.
    setFixedSize(width, 302 + down + buttonHeight - 24);

    m_times->setGeometry(8, 4, 453 + grow + actionGrow, 170);
    m_heading->setGeometry(10, 16, 150, GrownHeight(16, {m_heading}));
    NeuBtn->setGeometry(160, 34, actionWidth, 24);
    DeleteBtn->setGeometry(160, 62, actionWidth, 24);
    DeleteAllBtn->setGeometry(160, 90, actionWidth, 24);
    m_sequence->setGeometry(270 + actionGrow, 16, 170 + grow, GrownHeight(16, {m_sequence}));
    ZeitenListbox->setGeometry(270 + actionGrow, 34, 175 + grow, 128);

    m_colours->setGeometry(8, 178, 150 + labelWidth - 100, 70);
    m_textColour->setGeometry(8, 18, labelWidth, 18);
    S_Zeichen->setGeometry(12 + labelWidth, 18, 28, 18);
    m_backColour->setGeometry(8, 42, labelWidth, 18);
    S_BK->setGeometry(12 + labelWidth, 42, 28, 18);

    // The colour box ends at 58 + labelWidth; this leaves a gap of 6.
    const int previewLeft = 64 + labelWidth;
    m_preview->setGeometry(previewLeft, 178, 140, 70 + down);
    S_Vorschau->setGeometry(8, 18, 124, 44 + down);
    L_Vorschau->setGeometry(14, 20, 112, lineHeight);
    L_Vorschau2->setGeometry(14, 22 + lineHeight, 112, lineHeight);

    // The hint box takes what is left up to 8 pixels from the right edge. At the least sizes that
    // is 151, and less its margins of 16 exactly the 135 that hintWidth starts from.
    m_hint->setGeometry(previewLeft + 146, 178, width - 8 - previewLeft - 146, 48);
    HintEdit->setGeometry(8, 18, m_hint->width() - 16, 22);
    cb_Editierbar->setGeometry(8, 252 + down, GrownWidth(300, {cb_Editierbar}), 20);
    // Placed from the right edge, and before Button1, which takes its position from this one.
    Button2->setGeometry(width - 9 - buttonWidth, 272 + down, buttonWidth, buttonHeight);
    Button1->setGeometry(Button2->x() - 8 - buttonWidth, 272 + down, buttonWidth, buttonHeight);
}

TWochenUhr_Dlg::~TWochenUhr_Dlg()
{
    ClearSwitchTimes(Entries);
}

void TWochenUhr_Dlg::SetWeekly(bool weekly)
{
    // EditorToEntry and RefreshList both read this flag. Lines already in the list keep their form
    // until the next RefreshList.
    m_weekly = weekly;
    TagCombo->setVisible(weekly);
}

void TWochenUhr_Dlg::SetPreviewColours(TColor text, TColor background)
{
    // The shapes hold the chosen pair: each colour change reads the other colour from them. They
    // are set here too, so colours given by the caller and by the user take the same way.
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
    // One reading of the clock for both lines, so date and time belong to the same moment.
    const QDateTime now = GetClock().Now();
    L_Vorschau->setText(AnsiToQ(ShortDateText(now.date())));
    L_Vorschau2->setText(AnsiToQ(LongTimeText(now.time())));
    layOut();
    QDialog::showEvent(e);
    m_updating = true; // selecting the first day edits nothing
    TagCombo->setCurrentIndex(0);
    m_updating = false;
    RefreshList();
}

bool TWochenUhr_Dlg::event(QEvent* e)
{
    // An event the help button has used does not reach QDialog.
    return HelpButtonEvent(e, HelpContext) || QDialog::event(e);
}

void TWochenUhr_Dlg::RefreshList()
{
    const QSignalBlocker quiet(ZeitenListbox); // the entries' own marks choose the line
    ZeitenListbox->clear();
    int selected = -1;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const TSchaltZeit& e = *Entries[i];
        AnsiString line;
        if (m_weekly)
            line = WeekdayAbbrev(e) + ". ";
        // The remainders keep QTime valid for stored values out of range: an hour of 24 shows as
        // 0. Only the text is folded, not the entry.
        line += LongTimeText(QTime(e.Hour % 24, e.Minute % 60, e.Second % 60)) + " " + SwitchActionText(e);
        ZeitenListbox->addItem(AnsiToQ(line));
        if (e.Selected)
            selected = int(i);
    }
    // With no marked entry this is -1, which leaves no line highlighted. As signals are blocked,
    // the fields are not reloaded.
    ZeitenListbox->setCurrentRow(selected);
    UpdateButtons();
}

void TWochenUhr_Dlg::UpdateButtons()
{
    DeleteBtn->setEnabled(ChosenRow(*ZeitenListbox) >= 0);
    DeleteAllBtn->setEnabled(ZeitenListbox->count() > 0);
}

void TWochenUhr_Dlg::EditorToEntry(TSchaltZeit& entry) const
{
    entry.Hour = std::uint16_t(STD->value());
    entry.Minute = std::uint16_t(MIN->value());
    entry.Second = std::uint16_t(SEK->value());
    // Index 0, Sunday, becomes day 1. The run-time marks are not touched, so an entry edited
    // through ApplyEdit stays the selected one.
    entry.Day = m_weekly ? std::uint16_t(TagCombo->currentIndex() + 1) : 0;
    entry.Action = RB_Ein->isChecked();
}

void TWochenUhr_Dlg::NeuBtnClick()
{
    auto e = std::make_unique<TSchaltZeit>();
    EditorToEntry(*e);
    // All marks go before the new one is set: RefreshList highlights the last marked entry it
    // meets, which could otherwise be an old one.
    for (auto& x : Entries)
        x->Selected = false;
    e->Selected = true;
    Entries.push_back(std::move(e));
    SortSwitchTimes(Entries);
    RefreshList();
}

void TWochenUhr_Dlg::DeleteBtnClick()
{
    // The row serves directly as the index into Entries, because both lists have the same order.
    // The chosen entry takes its mark with it, so no line is highlighted afterwards.
    const int row = ChosenRow(*ZeitenListbox);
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
    // Any answer but Yes, a closed message box included, keeps the list.
    if (answer != IDYES)
        return;
    ClearSwitchTimes(Entries);
    RefreshList();
}

void TWochenUhr_Dlg::ZeitenListboxClick(int row)
{
    // Held while the fields are loaded. Otherwise the first field to change would call ApplyEdit,
    // which would write the remaining old fields over the very entry being loaded.
    m_updating = true;
    // A row of -1 clears every mark and leaves the fields as they are.
    for (std::size_t i = 0; i < Entries.size(); ++i)
        Entries[i]->Selected = int(i) == row;
    if (row >= 0 && row < int(Entries.size())) {
        ZeitenListbox->setCurrentRow(row);
        const TSchaltZeit& e = *Entries[std::size_t(row)];
        // A daily entry has day 0 and so sets index -1, no weekday; EditorToEntry does not read
        // the box in that mode.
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
    // Only the highlighted line takes the edit: none while nothing is highlighted.
    const int row = ChosenRow(*ZeitenListbox);
    if (row < 0 || row >= int(Entries.size()))
        return;
    // The edited entry may change its place: with 06:00, 08:00 and 10:00, setting the first to
    // 09:00 makes it the second line. Its mark lets RefreshList highlight it there, so the next
    // edit reaches the same entry.
    EditorToEntry(*Entries[std::size_t(row)]);
    SortSwitchTimes(Entries);
    RefreshList();
}

} // namespace mx
