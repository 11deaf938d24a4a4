/*
 * Turns typed byte-sequence texts into a hexadecimal preview, in three dialogs put together from
 * the same small widget makers. A caller sets the texts, runs the dialog and reads them back; the
 * widgets themselves hold the texts, so there is no second copy to keep in step. The connected
 * change signals end in the dialog's UpdatePreview, which reads the widgets through the getters
 * the caller uses too, parses the text and writes the result into MonitorMemo. Texts are
 * AnsiString outside and QString in the widgets, converted on the way in and out.
 */
#include "shell/byteseq_dlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/byteseq.h"
#include "core/translation.h"
#include "panel/cell_editors.h"
#include "panel/view_keys.h"
#include "panel/text_room.h"
#include "platform/text.h"

namespace mx {

namespace {

// Language 1 is English and everything else gets the German lines. The constructors take
// FrenchExamples for language 2 and do not come here with it.
QStringList ExampleLines()
{
    switch (LanguageIndex()) {
    case 1:
        return {QStringLiteral("- Text constants in quotation marks: \"Hello\""),
                QStringLiteral("- Byte value in decimal format: 127"),
                QStringLiteral("- Byte value in hexadecimal format: $0D $10")};
    default:
        return {QString::fromUtf8("  - Textkonstanten in Anführungszeichen z.B. \"HALLO\""),
                QStringLiteral("  - Bytewerte als Zahl z.B. 127"),
                QStringLiteral("  - Bytewerte in Hexdarstellung z.B. $0D $10")};
    }
}

// The French example lines differ a little from dialog to dialog.
QStringList FrenchExamples(const char* decimal, const char* hex)
{
    // The two lines that vary come as UTF-8 bytes because they hold accented letters; fromUtf8
    // keeps these whole.
    return {QStringLiteral("- Texte entre parenthèses: \"Hello\""), QString::fromUtf8(decimal),
            QString::fromUtf8(hex)};
}

// The help text is disabled as well as read-only, so it takes no keyboard focus and Tab passes it
// by.
QPlainTextEdit* MakeMemo(QWidget* parent, const QStringList& lines)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setEnabled(false);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    return memo;
}

// The preview box is filled by UpdatePreview alone; like the help text it takes no focus.
QPlainTextEdit* MakeMonitor(QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setEnabled(false);
    // Room for three lines of the current font plus 8 pixels: a font 16 high gives 56. Longer
    // previews scroll, and the height left over goes to the other widgets.
    memo->setMaximumHeight(memo->fontMetrics().height() * 3 + 8);
    return memo;
}

// The red note on a cut text starts hidden. The layout gives a hidden label no room, and an
// explicit hide() keeps it from appearing together with the dialog.
QLabel* MakeCutLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b00000"));
    label->hide();
    return label;
}

// The buttons are handed back through the references, so the dialog's public members point to
// them. The row is returned without a parent: the caller must add it to a layout, which then owns
// it.
QHBoxLayout* MakeButtons(QDialog* dlg, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(QStringLiteral("&OK"), dlg);
    ok->setDefault(true);
    cancel = new QPushButton(Lang3Q("&Abbrechen", "&Cancel", "&Annuler"), dlg);
    // Both go through QDialog's own slots, which call the virtual done(); TByte_Dlg relies on that
    // to take in an open cell editor.
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The length limit holds for typing and for setText() alike, so a longer text has to be noticed
// before it is set: see SetLimited.
QLineEdit* MakeEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(kByteTextMaxLength);
    return edit;
}

// Sets a text into a length-limited edit; returns true when it had to be cut.
bool SetLimited(QLineEdit* edit, const AnsiString& text)
{
    // The length is measured after the conversion, in the QString units the edit counts too. With
    // a limit of 200, a text of 203 keeps its first 200 and gives true, while one of exactly 200
    // gives false.
    const QString q = AnsiToQ(text);
    edit->setText(q.left(kByteTextMaxLength));
    return q.size() > kByteTextMaxLength;
}

// The 200 is written out in each translation and does not follow kByteTextMaxLength; a change of
// the constant needs a change of these three texts.
QString TextCutNote()
{
    return Lang3Q("Der Text war länger als 200 Zeichen und wurde gekürzt.",
                  "The text was longer than 200 characters and was cut.",
                  "Le texte dépassait 200 caractères et a été tronqué.");
}

// Parses and formats in one go for the two dialogs with line edits. TByte_Dlg does the two steps
// itself because it also needs the parsed sequence's truncated flag.
QString Preview(const AnsiString& text)
{
    return AnsiToQ(BytePreviewText(ParseByteSequence(text)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

TSync_Dlg::TSync_Dlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Lang3Q("Synchronzeichen definieren", "Define sync. bytes", "Definir octets sync."));
    auto* defLabel = new QLabel(Lang3Q("Definition der Synchronzeichenkette::", "Sync. bytes definition:",
                                       "Définition octets sync.:"),
                                this);
    SynchronEdit = MakeEdit(this);
    CutLabel = MakeCutLabel(this);

    QStringList help;
    switch (LanguageIndex()) {
    case 1:
        help << QStringLiteral("When the sync. bytes are recognised")
             << QStringLiteral("previously received data is being")
             << QStringLiteral("interpreted immediately.") << QString()
             << QStringLiteral("Enter the sync. bytes in the folling format:") << QString() << ExampleLines()
             << QString() << QStringLiteral("Separate values with SPACE.");
        break;
    case 2:
        help << QStringLiteral("Lorsque les octets de sync. sont reconnus")
             << QStringLiteral("les données préalablement reçues")
             << QStringLiteral("seront immédiatement interprétées.") << QString()
             << QStringLiteral("Entrez les octets de sync. aux formats suivants:") << QString()
             << FrenchExamples("- Valeur au format décimal: 127", "- Valeur au format héxadécimal: $0D $10")
             << QString() << QStringLiteral("Séparez les valeur avec un ESPACE.");
        break;
    default:
        help << QStringLiteral("Sobald die Synchronzeichenkette empfangen wird,")
             << QStringLiteral("werden die zuvor empfangenen Zeichen interpretiert.") << QString()
             << QStringLiteral("Für die Definition der Synchronzeichenkette ")
             << QStringLiteral("können Sie verwenden:") << QString() << ExampleLines() << QString()
             << QStringLiteral("Trennen Sie Werte mit Leerzeichen.");
        break;
    }
    HelpMemo = MakeMemo(this, help);

    auto* previewLabel = new QLabel(
        Lang3Q("Synchronzeichen (HEX):", "Preview sync. bytes [HEX]", "Vue-préliminaire octets sync. [HEX]"),
        this);
    MonitorMemo = MakeMonitor(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(defLabel);
    layout->addWidget(SynchronEdit);
    layout->addWidget(CutLabel);
    layout->addWidget(HelpMemo);
    layout->addWidget(previewLabel);
    layout->addWidget(MonitorMemo);
    layout->addLayout(MakeButtons(this, OkButton, CancelButton));

    // Connected once MonitorMemo exists, since UpdatePreview writes to it unchecked. textChanged
    // comes for typing and for setText() alike.
    connect(SynchronEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    UpdatePreview();
}

// Only this method sets m_cut, so the note speaks of the text last handed in: it stays while the
// user edits the shortened text, and goes when a text that fits is set.
void TSync_Dlg::SetText(const AnsiString& text)
{
    m_cut = SetLimited(SynchronEdit, text);
    CutLabel->setText(TextCutNote());
    CutLabel->setVisible(m_cut);
    UpdatePreview();
}

// Reads the edit itself, so a text that was cut on the way in comes back cut.
AnsiString TSync_Dlg::Text() const
{
    return QToAnsi(SynchronEdit->text());
}

QString TSync_Dlg::PreviewText() const
{
    return MonitorMemo->toPlainText();
}

void TSync_Dlg::showEvent(QShowEvent* event)
{
    UpdatePreview();
    QDialog::showEvent(event);
}

// Goes through Text() and so previews the converted AnsiString the caller would get, not the
// QString in the edit.
void TSync_Dlg::UpdatePreview()
{
    MonitorMemo->setPlainText(Preview(Text()));
}

// ---------------------------------------------------------------------------------------------------------

TFrame_Dlg::TFrame_Dlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Lang3Q("Übertragung einrahmen", "Frame parameters", "Paramètres trame"));
    auto* prefixLabel = new QLabel(Lang3Q("Präfix (wird vor dem Wert gesendet)", "Prefix (send before data)",
                                          "Préfixe (envoyé avant la donnée)"),
                                   this);
    PrefixEdit = MakeEdit(this);
    auto* suffixLabel = new QLabel(Lang3Q("Suffix (wird nach dem Wert gesendet)", "Suffix (send after data)",
                                          "Suffixe (envoyé après la donnée)"),
                                   this);
    SuffixEdit = MakeEdit(this);
    CutLabel = MakeCutLabel(this);

    QStringList help;
    switch (LanguageIndex()) {
    case 1:
        help << QStringLiteral("Enter Prefix and Suffix in the following format:") << QString()
             << ExampleLines() << QString() << QStringLiteral("Separate values with SPACE.");
        break;
    case 2:
        help << QStringLiteral("Saisissez le Préfixe et le Suffixe aux formats suivants:") << QString()
             << FrenchExamples("- Valeur décimale: 127", "- Valeur héxadécimale: $0D $10") << QString()
             << QStringLiteral("Séparez les valeurs avec un ESPACE.");
        break;
    default:
        help << QStringLiteral("Für Pre-/Suffix können Sie verwenden:") << QString() << ExampleLines()
             << QString() << QStringLiteral("Trennen Sie Werte mit Leerzeichen.");
        break;
    }
    HelpMemo = MakeMemo(this, help);

    auto* previewLabel =
        new QLabel(Lang3Q("Übertragungsvorschau (HEX):", "Preview [HEX]", "Vue-péliminaire [HEX]"), this);
    MonitorMemo = MakeMonitor(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prefixLabel);
    layout->addWidget(PrefixEdit);
    layout->addWidget(suffixLabel);
    layout->addWidget(SuffixEdit);
    layout->addWidget(CutLabel);
    layout->addWidget(HelpMemo);
    layout->addWidget(previewLabel);
    layout->addWidget(MonitorMemo);
    layout->addLayout(MakeButtons(this, OkButton, CancelButton));

    // UpdatePreview reads both edits whichever one changed, so the signals are connected only
    // after both edits and the preview box exist.
    connect(PrefixEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    connect(SuffixEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    UpdatePreview();
}

// Each edit has its own cut flag. With one shared flag, setting a short suffix after a cut prefix
// would take the note away although the prefix is still shortened.
void TFrame_Dlg::SetPrefix(const AnsiString& text)
{
    m_prefixCut = SetLimited(PrefixEdit, text);
    UpdateCutNote();
    UpdatePreview();
}

void TFrame_Dlg::SetSuffix(const AnsiString& text)
{
    m_suffixCut = SetLimited(SuffixEdit, text);
    UpdateCutNote();
    UpdatePreview();
}

AnsiString TFrame_Dlg::Prefix() const
{
    return QToAnsi(PrefixEdit->text());
}

AnsiString TFrame_Dlg::Suffix() const
{
    return QToAnsi(SuffixEdit->text());
}

QString TFrame_Dlg::PreviewText() const
{
    return MonitorMemo->toPlainText();
}

void TFrame_Dlg::showEvent(QShowEvent* event)
{
    UpdatePreview();
    QDialog::showEvent(event);
}

// One label serves both edits: it shows while at least one flag is set and does not say which text
// was cut.
void TFrame_Dlg::UpdateCutNote()
{
    CutLabel->setText(TextCutNote());
    CutLabel->setVisible(TextWasCut());
}

// Shows the order of sending: the prefix bytes, a translated placeholder where the value goes,
// then the suffix bytes. The two texts are parsed separately, so a quotation mark left open in the
// prefix cannot reach into the suffix.
void TFrame_Dlg::UpdatePreview()
{
    MonitorMemo->setPlainText(Preview(Prefix()) + Lang3Q(" <Wert>", " <Data>", " <Donnée>") +
                              Preview(Suffix()));
}

// ---------------------------------------------------------------------------------------------------------

TByte_Dlg::TByte_Dlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Lang3Q("Bytefolgen definieren", "Byte sequences", "Séquence d´octets"));

    // Row 0 and column 0 are the fixed header cells, kept inside the table so that row n is sequence n - 1.
    Grid = new QTableWidget(kSequenceCount + 1, 2, this);
    // The table's own headers are hidden because row 0 and column 0 take their place; being
    // ordinary cells, these scroll along with the rest.
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    // The rows are 15 high at the form's font and grow to a line at the desktop's.
    Grid->verticalHeader()->setMinimumSectionSize(15);
    Grid->verticalHeader()->setDefaultSectionSize(RowHeight(*Grid, 15));
    Grid->setColumnWidth(0, 50);
    Grid->setColumnWidth(1, 222);
    // The last column takes the width that is left, so the 222 set above gives way to the real
    // width of the table.
    Grid->horizontalHeader()->setStretchLastSection(true);
    const QBrush fixedBrush = palette().brush(QPalette::Button);
    auto fixedItem = [&](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        // Enabled alone, without the selectable and editable flags: the fixed cells look normal
        // but cannot be typed into or selected.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixedBrush);
        return item;
    };
    Grid->setItem(0, 0, fixedItem(QStringLiteral(" Nr.")));
    Grid->setItem(0, 1, fixedItem(QString()));
    for (int i = 0; i < kSequenceCount; ++i) {
        // Two hexadecimal digits padded with a zero, raised to upper case afterwards: i = 10 gives
        // " $0a", then " $0A", in row 11.
        Grid->setItem(i + 1, 0, fixedItem(QStringLiteral(" $%1").arg(i, 2, 16, QLatin1Char('0')).toUpper()));
        // Each text cell needs an item even while empty: item() gives null for a cell without one,
        // and SetSequences and Sequence use its result unchecked.
        Grid->setItem(i + 1, 1, new QTableWidgetItem(QString()));
    }
    Grid->setCurrentCell(1, 1);
    LeaveGridWithTab(*Grid);
    // Keys reach the table itself, mouse presses its viewport, so the filter has to sit on both.
    Grid->installEventFilter(this);
    Grid->viewport()->installEventFilter(this);

    auto* previewLabel =
        new QLabel(Lang3Q("Übertragungsvorschau (HEX)", "Preview [HEX]", "Pré-visualisation [HEX]"), this);
    MonitorMemo = MakeMonitor(this);
    CutLabel = MakeCutLabel(this);

    QStringList help;
    switch (LanguageIndex()) {
    case 1:
        help << QStringLiteral("You may define 256 byte sequences. Format:") << QString() << ExampleLines()
             << QString() << QStringLiteral("Separate values with SPACE.");
        break;
    case 2:
        help << QStringLiteral("Vous pouvez définir une séquence de 256 octets. Format:") << QString()
             << FrenchExamples("- Valeur décimale: 127", "- valeur héxadecimale: $0D $10") << QString()
             << QStringLiteral("Séparez les valeurs avec des espaces.");
        break;
    default:
        help << QStringLiteral("Sie können 256 Bytefolgen definieren. Verwenden Sie") << QString()
             << ExampleLines() << QString() << QStringLiteral("Trennen Sie Werte mit Leerzeichen.");
        break;
    }
    HelpMemo = MakeMemo(this, help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    layout->addWidget(previewLabel);
    layout->addWidget(MonitorMemo);
    layout->addWidget(CutLabel);
    layout->addWidget(HelpMemo);
    layout->addLayout(MakeButtons(this, OkButton, CancelButton));
    resize(320, 560);

    // One signal covers moving to another cell, the other a changed text. They are connected after
    // the cells are filled, so that filling does not run the preview for each item.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { UpdatePreview(); });
    connect(Grid, &QTableWidget::itemChanged, this, [this] { UpdatePreview(); });
    UpdatePreview();
}

void TByte_Dlg::SetSequences(const std::vector<AnsiString>& texts)
{
    // Without the block each changed cell would send itemChanged and parse the current sequence
    // again; the single call at the end does it once. The table's model is a separate object and
    // still has the view repainted.
    QSignalBlocker block(Grid);
    // With three texts, rows 1 to 3 get them and rows 4 to 256 are emptied, so nothing remains of
    // an earlier call.
    for (int i = 0; i < kSequenceCount; ++i)
        Grid->item(i + 1, 1)->setText(i < static_cast<int>(texts.size()) ? AnsiToQ(texts[i]) : QString());
    UpdatePreview();
}

// The result has kSequenceCount entries, empty ones included, so the index is the sequence number.
// A text still in an open cell editor is not in it until done() has committed it.
std::vector<AnsiString> TByte_Dlg::Sequences() const
{
    std::vector<AnsiString> texts;
    texts.reserve(kSequenceCount);
    for (int i = 0; i < kSequenceCount; ++i)
        texts.push_back(Sequence(i));
    return texts;
}

AnsiString TByte_Dlg::Sequence(int number) const
{
    // A number outside the table gives an empty text, the same answer as an undefined sequence.
    if (number < 0 || number >= kSequenceCount)
        return AnsiString();
    return QToAnsi(Grid->item(number + 1, 1)->text());
}

// A number out of range leaves the current cell as it is. A real move sends currentCellChanged,
// which brings the preview along.
void TByte_Dlg::SetCurrentSequence(int number)
{
    if (number >= 0 && number < kSequenceCount)
        Grid->setCurrentCell(number + 1, 1);
}

QString TByte_Dlg::PreviewText() const
{
    return MonitorMemo->toPlainText();
}

// OK, Cancel and Escape all end here, so the editor is committed whatever the result. It must
// happen before the base class ends the dialog, as the caller reads Sequences() afterwards.
void TByte_Dlg::done(int result)
{
    CommitCellEditors(*Grid);
    QDialog::done(result);
}

void TByte_Dlg::showEvent(QShowEvent* event)
{
    UpdatePreview();
    QDialog::showEvent(event);
}

// Only looks on: the event goes on to the table as usual. A mouse press is seen here before the
// table moves its current cell, so the preview of the newly clicked row comes from
// currentCellChanged.
bool TByte_Dlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress)
        UpdatePreview();
    return QDialog::eventFilter(watched, event);
}

void TByte_Dlg::UpdatePreview()
{
    // Until the dialog is fully built the filter may already see events.
    if (MonitorMemo == nullptr || CutLabel == nullptr)
        return;
    // The row is -1 without a current cell and 0 on the fixed row; both preview an empty text. Row
    // 17 is sequence 16, labelled $10.
    const int row = Grid->currentRow();
    const ByteSequence seq = ParseByteSequence(row >= 1 ? Sequence(row - 1) : AnsiString());
    MonitorMemo->setPlainText(AnsiToQ(BytePreviewText(seq)));
    CutLabel->setText(AnsiToQ(ByteSequenceCutNote()));
    // The note follows the current row: it comes and goes as the user moves between sequences,
    // unlike in the other two dialogs, where it belongs to the text handed in.
    CutLabel->setVisible(seq.truncated);
}

} // namespace mx
