/*
 * Edits the text screens of an LCD: a list of inserts per screen, their position, text or channel,
 * and a preview of the result. Changes go straight into the LcdEditorData given to SetData, and
 * Refresh then rebuilds the list, the parameter fields and the preview from it. The row in the
 * program list is the index into the screen's Inserts, so both have to keep the same order. The
 * format dialog works differently: it changes its insert only when Store is called after OK.
 */
#include "shell/lcd_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/translation.h"
#include "platform/text.h"

namespace mx {

namespace {

constexpr QRgb kPreviewColour = qRgb(194, 253, 130);

// A bare canvas that hands its painting back to the dialog, which knows the selected screen and
// insert. It is a child of the dialog's widgets, so the reference stays valid as long as it can be
// painted.
class PreviewBox : public QWidget {
public:
    PreviewBox(TLCDDlg& dlg, QWidget* parent) : QWidget(parent), m_dlg(dlg) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_dlg.PaintPreview(painter);
    }

private:
    TLCDDlg& m_dlg;
};

// Decides which parameter control Refresh shows: the channel box for these kinds, the text field
// for the rest.
bool kindHasChannel(int kind)
{
    return kind != ikText && kind != ikTime && kind != ikDate;
}

} // namespace

// ---- TLCDDlg

TLCDDlg::TLCDDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LCDDlg"));
    // The dialog starts on data of its own, so m_data and its screens are never null, and the
    // handlers connected below can write through them before SetData is called.
    m_empty.screens = &m_own;
    m_data = &m_empty;

    TypeCombo = new QComboBox(this);
    for (const LcdType& t : LcdTypes())
        TypeCombo->addItem(QString::fromLatin1(t.name));
    cbScreen = new QComboBox(this);
    const QString screenWord = Lang3Q("Schirm ", "Screen ", "Écran ");
    for (int n = 0; n < kLcdScreenCount; ++n)
        cbScreen->addItem(screenWord + QString::number(n) +
                          QStringLiteral(" ($%1)").arg(QString::number(n, 16).toUpper(), 2, QLatin1Char('0')));

    gbDisplay = new QGroupBox(Lang3Q("Display", "Display", "Affichage"), this);
    Display = new QWidget(gbDisplay);
    PaintBox1 = new PreviewBox(*this, Display);
    auto* displayLayout = new QVBoxLayout(gbDisplay);
    displayLayout->addWidget(Display, 0, Qt::AlignCenter);

    lbInsertType = new QListWidget(this);
    for (const char* name : InsertKindNames())
        lbInsertType->addItem(QString::fromLatin1(name));
    lbProgramm = new QListWidget(this);
    AddBtn = new QPushButton(QStringLiteral(">"), this);
    DelBtn = new QPushButton(QStringLiteral("<"), this);
    FormatBtn = new QPushButton(QStringLiteral("Format..."), this);
    seZeile = new QSpinBox(this);
    // Rows and columns count from 1, as PaintPreview does; it subtracts 1 to reach the character.
    seZeile->setRange(1, 4);
    seSpalte = new QSpinBox(this);
    seSpalte->setRange(1, 40);
    TextEdit = new QLineEdit(this);
    TextEdit->setMaxLength(40);
    cbKanal = new QComboBox(this);
    const QString inputWord = Lang3Q("Eingang ", "Input ", "Entrée ");
    for (int n = 0; n < 8; ++n)
        cbKanal->addItem(inputWord + QString::number(n));
    cb_clearOnStop = new QCheckBox(Lang3Q("Anzeige bei Stop löschen", "Clear display on stop",
                                          "Affichage clair sur l´arrêt"),
                                   this);

    auto* buttons = new QDialogButtonBox(this);
    OkBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), QDialogButtonBox::RejectRole);
    // The results are 1 and 2, while Escape goes through QDialog's reject and gives 0. Callers
    // should test for 1 and not for "not 2".
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(2); });

    auto* screenBox = new QGroupBox(Lang3Q("Schirmauswahl", "Schirmauswahl", "Écran choisi"), this);
    auto* screenLayout = new QHBoxLayout(screenBox);
    screenLayout->addWidget(TypeCombo);
    screenLayout->addWidget(cbScreen);

    auto* programBox = new QGroupBox(Lang3Q("Programm", "Program", "Programme"), this);
    auto* grid = new QGridLayout(programBox);
    grid->addWidget(lbInsertType, 0, 0, 4, 1);
    grid->addWidget(AddBtn, 0, 1);
    grid->addWidget(DelBtn, 1, 1);
    grid->addWidget(lbProgramm, 0, 2, 4, 1);
    auto* params = new QGroupBox(Lang3Q("Parameter", "Parameter", "Paramètre"), this);
    auto* paramGrid = new QGridLayout(params);
    paramGrid->addWidget(new QLabel(Lang3Q("Zeile:", "Row", "Ligne"), params), 0, 0);
    paramGrid->addWidget(seZeile, 0, 1);
    paramGrid->addWidget(new QLabel(Lang3Q("Spalte:", "Column", "Colonne"), params), 1, 0);
    paramGrid->addWidget(seSpalte, 1, 1);
    paramGrid->addWidget(TextEdit, 2, 0, 1, 2);
    paramGrid->addWidget(cbKanal, 3, 0, 1, 2);
    paramGrid->addWidget(FormatBtn, 4, 0, 1, 2);
    grid->addWidget(params, 0, 3, 4, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(screenBox);
    layout->addWidget(gbDisplay);
    layout->addWidget(programBox);
    layout->addWidget(cb_clearOnStop);
    layout->addWidget(buttons);

    connect(TypeCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An index of -1 means that the combo has no selection and must not reach the data.
        if (i >= 0)
            m_data->type = i;
        Refresh();
    });
    connect(cbScreen, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_data->screen = i;
        Refresh();
    });
    connect(lbProgramm, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
    connect(lbInsertType, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
    connect(lbInsertType, &QListWidget::itemDoubleClicked, this, [this] { AddBtnClick(); });
    connect(lbProgramm, &QListWidget::itemDoubleClicked, this, [this] { FormatBtnClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(FormatBtn, &QPushButton::clicked, this, [this] { FormatBtnClick(); });
    // Writes to the insert at once; the Refresh after it renews the description in the list and
    // the preview. Refresh blocks this box while filling it, so selecting another insert does not
    // write the old position into it.
    connect(seZeile, &QSpinBox::valueChanged, this, [this](int v) {
        if (TInsert* insert = SelectedInsert()) {
            insert->Row = v;
            Refresh();
        }
    });
    connect(seSpalte, &QSpinBox::valueChanged, this, [this](int v) {
        if (TInsert* insert = SelectedInsert()) {
            insert->Column = v;
            Refresh();
        }
    });
    connect(TextEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (TInsert* insert = SelectedInsert()) {
            insert->FixedText = QToAnsi(text);
            Refresh();
        }
    });
    connect(cbKanal, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (TInsert* insert = SelectedInsert(); insert && i >= 0) {
            insert->Channel = i;
            Refresh();
        }
    });
    // Needs no Refresh, since neither the list nor the preview depends on this flag.
    connect(cb_clearOnStop, &QCheckBox::toggled, this, [this](bool on) { m_data->clearOnStop = on; });
    Refresh();
}

void TLCDDlg::SetData(LcdEditorData& data)
{
    // Data without screens is replaced by the dialog's own, because SelectedScreen dereferences
    // the pointer unchecked. The dialog keeps the address of data, which has to live as long as
    // the dialog is used.
    m_data = data.screens ? &data : &m_empty;
    {
        // Without the blockers each setter would run its handler, writing the clamped index back
        // into the data and refreshing with half of the controls still on the old data. One
        // Refresh at the end does the work.
        const QSignalBlocker b1(TypeCombo), b2(cbScreen), b3(cb_clearOnStop), b4(lbProgramm);
        TypeCombo->setCurrentIndex(std::clamp(m_data->type, 0, TypeCombo->count() - 1));
        cbScreen->setCurrentIndex(std::clamp(m_data->screen, 0, kLcdScreenCount - 1));
        cb_clearOnStop->setChecked(m_data->clearOnStop);
        lbProgramm->setCurrentRow(-1);
    }
    Refresh();
}

TLCDScreen* TLCDDlg::SelectedScreen() const
{
    const int n = cbScreen->currentIndex();
    if (n < 0 || n >= kLcdScreenCount)
        return nullptr;
    return &(*m_data->screens)[std::size_t(n)];
}

// Answers nullptr when nothing is selected or when the row has no insert. The pointer belongs to
// the screen and is valid only until the insert is erased, so it is fetched anew for each action.
TInsert* TLCDDlg::SelectedInsert() const
{
    TLCDScreen* screen = SelectedScreen();
    const int i = lbProgramm->currentRow();
    if (!screen || i < 0 || i >= int(screen->Inserts.size()))
        return nullptr;
    return screen->Inserts[std::size_t(i)].get();
}

void TLCDDlg::Refresh()
{
    AddBtn->setEnabled(lbInsertType->currentRow() >= 0);
    const int type = TypeCombo->currentIndex();
    // A character cell is 8 by 16 pixels plus a small margin: 16 columns and 2 rows give 16 * 8 +
    // 8 = 136 by 2 * 16 + 4 = 36 pixels.
    Display->setFixedSize(LcdTypeColumns(type) * 8 + 8, LcdTypeRows(type) * 16 + 4);
    PaintBox1->setGeometry(0, 0, Display->width(), Display->height());

    TLCDScreen* screen = SelectedScreen();
    {
        // Clearing and refilling moves the current row, whose signal calls Refresh again; blocked,
        // the rebuild runs once. The old row is remembered first and selected again if it still
        // exists, otherwise the first one.
        const QSignalBlocker block(lbProgramm);
        const int keep = lbProgramm->currentRow();
        lbProgramm->clear();
        if (screen) {
            screen->Render();
            for (const auto& insert : screen->Inserts)
                lbProgramm->addItem(AnsiToQ(insert->Describe()));
        }
        if (keep >= 0 && keep < lbProgramm->count())
            lbProgramm->setCurrentRow(keep);
        else if (lbProgramm->count() > 0)
            lbProgramm->setCurrentRow(0);
    }

    TInsert* insert = SelectedInsert();
    // These three report programmatic changes as well and would write the shown value back to the
    // insert. TextEdit needs no blocker, because textEdited comes from typing only.
    const QSignalBlocker b1(seZeile), b2(seSpalte), b3(cbKanal);
    if (insert) {
        // Refresh also runs after each typed character; setting the same text again would throw
        // the cursor to the end of the field.
        if (TextEdit->text() != AnsiToQ(insert->FixedText))
            TextEdit->setText(AnsiToQ(insert->FixedText));
        seZeile->setValue(insert->Row);
        seSpalte->setValue(insert->Column);
        // A channel outside 0 to 7 shows as an empty box instead of a wrong input.
        cbKanal->setCurrentIndex(insert->Channel >= 0 && insert->Channel < 8 ? insert->Channel : -1);
    }
    const bool channel = insert && kindHasChannel(insert->Kind);
    cbKanal->setVisible(channel);
    TextEdit->setVisible(!channel);
    FormatBtn->setEnabled(channel);
    DelBtn->setEnabled(insert != nullptr);
    PaintBox1->update();
}

void TLCDDlg::PaintPreview(QPainter& painter) const
{
    painter.fillRect(PaintBox1->rect(), QColor(kPreviewColour));
    TLCDScreen* screen = SelectedScreen();
    if (!screen)
        return;
    const int columns = LcdTypeColumns(TypeCombo->currentIndex());
    // The lines the device writes, later inserts over earlier ones; the selected insert's characters that
    // are still on the screen are drawn bold.
    TLCDScreen::LineOwners owners;
    screen->Render(&owners);
    const TInsert* selected = SelectedInsert();
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(13);
    for (int row = 1; row <= 4; ++row) {
        const AnsiString& line = screen->Lines[std::size_t(row - 1)];
        // Limited by the display's width and by the line's length, so a short line is not read
        // past its end.
        for (int column = 1; column <= columns && column <= int(line.size()); ++column) {
            const char ch = line[std::size_t(column - 1)];
            if (ch == ' ')
                continue;
            font.setBold(owners[std::size_t(row - 1)][std::size_t(column - 1)] == selected);
            painter.setFont(font);
            // Code 255 is the controller's full block; every other code is the code page's character (Latin-1
            // would lose the euro sign, "œ" and the quotes of 0x80 to 0x9F).
            const QChar c =
                ch == '\xFF' ? QChar(0x2588) : QChar(Cp1252ToUnicode(static_cast<unsigned char>(ch)));
            painter.drawText(QRect((column - 1) * 8, (row - 1) * 16, 8, 16), Qt::AlignLeft | Qt::AlignTop,
                             QString(c));
        }
    }
}

void TLCDDlg::AddBtnClick()
{
    TLCDScreen* screen = SelectedScreen();
    const int kind = lbInsertType->currentRow();
    if (!screen || kind < 0)
        return;
    auto insert = std::make_unique<TInsert>();
    // The row is used as the kind number, so InsertKindNames has to list the kinds in the order of
    // their ik values.
    insert->Kind = std::uint8_t(kind);
    screen->Inserts.push_back(std::move(insert));
    {
        const QSignalBlocker block(lbProgramm);
        // The blank row is a placeholder that lets the new insert be selected before the list is
        // rebuilt; Refresh keeps that row and fills in the description.
        lbProgramm->addItem(QString());
        lbProgramm->setCurrentRow(lbProgramm->count() - 1);
    }
    Refresh();
}

void TLCDDlg::DelBtnClick()
{
    TLCDScreen* screen = SelectedScreen();
    const int i = lbProgramm->currentRow();
    if (!screen || i < 0 || i >= int(screen->Inserts.size()))
        return;
    {
        const QSignalBlocker block(lbProgramm);
        // The row above is selected before the erase, so that Refresh keeps it: deleting row 2
        // selects row 1. Deleting row 0 gives -1, and Refresh then takes the new first row, if
        // there is one.
        lbProgramm->setCurrentRow(i - 1);
    }
    screen->Inserts.erase(screen->Inserts.begin() + i);
    Refresh();
}

void TLCDDlg::FormatBtnClick()
{
    TInsert* insert = SelectedInsert();
    if (!insert)
        return;
    TLCDFormatDLG dialog(*insert, TypeCombo->currentIndex(), this);
    // The dialog edits only its own controls until Store, so leaving it without OK keeps the
    // insert as it was.
    if (dialog.exec() == 1) {
        dialog.Store();
        Refresh();
    }
}

void TLCDDlg::showEvent(QShowEvent* event)
{
    {
        // Both rows are set silently, and the one Refresh below then enables the buttons and fills
        // the fields for them.
        const QSignalBlocker b1(lbInsertType), b2(lbProgramm);
        lbInsertType->setCurrentRow(0);
        lbProgramm->setCurrentRow(lbProgramm->count() > 0 ? 0 : -1);
    }
    Refresh();
    QDialog::showEvent(event);
}

// ---- TLCDFormatDLG

TLCDFormatDLG::TLCDFormatDLG(TInsert& insert, int lcdType, QWidget* parent) : QDialog(parent), m_insert(insert)
{
    setObjectName(QStringLiteral("LCDFormatDLG"));
    setWindowTitle(AnsiToQ(insert.Describe()));
    const int kind = insert.Kind;
    const bool wideDigits = kind == ikBar || kind == ikString;
    StellenEdit = new QSpinBox(this);
    // A bar or string may fill a whole line, so its limit is the display's width: 1 to 20 on a
    // 20-column type. Other kinds stop at 8. The max keeps the range valid should the width come
    // out as 0.
    StellenEdit->setRange(1, wideDigits ? std::max(1, LcdTypeColumns(lcdType)) : 8);
    StellenEdit->setValue(insert.Digits);
    NachkommaEdit = new QSpinBox(this);
    NachkommaEdit->setRange(1, 8);
    NachkommaEdit->setValue(insert.Decimals);
    HTextEdit = new QLineEdit(AnsiToQ(insert.HighText), this);
    HTextEdit->setMaxLength(40);
    LTextEdit = new QLineEdit(AnsiToQ(insert.LowText), this);
    LTextEdit->setMaxLength(40);
    cbVorzeichen = new QCheckBox(Lang3Q("&Vorzeichen anzeigen", "&Sign indication", "Indication de &signe"), this);
    cbVorzeichen->setChecked(insert.Signed);
    cbNullen = new QCheckBox(Lang3Q("Führende &Nullen unterdrücken", "No leading &zero", "Aucun &zéro principal"),
                             this);
    // The box says the opposite of the field: checked means no leading zeros, so ZeroFill is
    // inverted here and again in Store.
    cbNullen->setChecked(!insert.ZeroFill);
    cbRechtsbuendig = new QCheckBox(Lang3Q("&Rechtsbündig", "Flush &right", "Á &droite"), this);
    cbRechtsbuendig->setChecked(insert.RightAlign);

    // The fields a kind does not use are disabled. The tests compare ranges of ik values, so
    // inserting or reordering kinds in the enumeration changes which fields open up.
    StellenEdit->setEnabled((kind >= ikInt && kind <= ikBar && kind != ikBool) || kind == ikString);
    NachkommaEdit->setEnabled(kind == ikFixed);
    HTextEdit->setEnabled(kind == ikBool || kind == ikBin);
    LTextEdit->setEnabled(kind == ikBool || kind == ikBin);
    cbVorzeichen->setEnabled(kind >= ikInt && kind <= ikExp);
    cbNullen->setEnabled(kind >= ikInt && kind <= ikFloat);
    cbRechtsbuendig->setEnabled((kind >= ikInt && kind <= ikExp) || kind == ikBar);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Lang3Q("Stellen:", "Digits", "Chiffres"), this), 0, 0);
    grid->addWidget(StellenEdit, 0, 1);
    grid->addWidget(new QLabel(Lang3Q("Nachkomma:", "Decimal places", "Positions décimales"), this), 1, 0);
    grid->addWidget(NachkommaEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("HIGH"), this), 2, 0);
    grid->addWidget(HTextEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("LOW"), this), 3, 0);
    grid->addWidget(LTextEdit, 3, 1);
    grid->addWidget(cbVorzeichen, 4, 0, 1, 2);
    grid->addWidget(cbNullen, 5, 0, 1, 2);
    grid->addWidget(cbRechtsbuendig, 6, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(this);
    OkBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(2); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

void TLCDFormatDLG::Store()
{
    // Copies all fields back, the disabled ones included, since they still hold the values loaded
    // in the constructor.
    m_insert.Digits = StellenEdit->value();
    m_insert.Decimals = NachkommaEdit->value();
    m_insert.HighText = QToAnsi(HTextEdit->text());
    m_insert.LowText = QToAnsi(LTextEdit->text());
    m_insert.Signed = cbVorzeichen->isChecked();
    m_insert.ZeroFill = !cbNullen->isChecked();
    m_insert.RightAlign = cbRechtsbuendig->isChecked();
}

// ---- installation

void InstallLcdEditor()
{
    SetLcdEditorHook([](LcdEditorData& data, const AnsiString& caption) {
        // Each call builds a new dialog on the caller's data and returns its result, 1 for OK.
        // Edits are already in data by then and are not undone here on Cancel; the result is how
        // the caller learns of it.
        TLCDDlg dlg;
        dlg.setWindowTitle(AnsiToQ(caption));
        dlg.SetData(data);
        return dlg.exec();
    });
}

} // namespace mx
