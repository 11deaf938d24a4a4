/*
 * Lets the user edit a number format and shows live the smallest and largest text it yields.
 * LoadFormat copies a format into the controls and StoreFormat writes the controls back; nothing
 * reaches the caller's format in between. The chosen kind lives in m_kindBits, and the radio
 * buttons only mirror it. A click on one goes through SelectKind to updateControls, which enables
 * the fields that fit the kind, while edits of digits, signs and texts go straight to DoBereich.
 * Both paths end in FormatExamples, which depends on its arguments alone.
 */
#include "shell/format_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/folders.h"
#include "core/translation.h"
#include "panel/view_keys.h"
#include "platform/text.h"

namespace mx {

namespace {

// Hexadecimal, binary and unformatted values carry no sign, so the plus option has no effect on
// them.
bool IsSignedKind(std::uint8_t bits)
{
    return bits & (fkFixed | fkFloat | fkExponential);
}

// "0," followed by n zeros whose last one is a 1 ("0,01" for n = 2).
QString SmallestFraction(int n)
{
    // Only the digits after the comma are built here, "01" for 2 and "1" for 1; the callers put
    // the "0," or the comma in front. A count of zero or less gives an empty text.
    QString s(std::max(n, 0), QLatin1Char('0'));
    if (!s.isEmpty())
        s[s.size() - 1] = QLatin1Char('1');
    return s;
}

// Negative counts are raised to 0, so a caller may pass digits - 1 without checking it first.
QString Run(QChar c, int n)
{
    return QString(std::max(n, 0), c);
}

} // namespace

// Builds both texts side by side: prefix, sign, digits, suffix. The kinds are tested in a fixed
// order, so with several kind bits set the first match decides, unformatted before exponential,
// float, fixed, hexadecimal and binary. With no kind bit set only prefix and suffix remain.
std::pair<QString, QString> FormatExamples(std::uint8_t kindBits, int vk, int nk, int digits, bool plusSign,
                                           const QString& prefix, const QString& suffix)
{
    // The examples show at most ten characters of the prefix; StoreFormat still stores the whole
    // text.
    QString lo = prefix.left(10);
    QString hi = lo;
    // The plus box keeps its tick while it is disabled, so the kind has to be tested here as well:
    // three hexadecimal digits with the box ticked still read 000 and FFF, without a sign.
    if (plusSign && IsSignedKind(kindBits)) {
        lo += QLatin1Char('-');
        hi += QLatin1Char('+');
    }
    if (kindBits & fkUnformatted) {
        lo += QStringLiteral("\"String\"");
        hi += QStringLiteral("\"String\"");
    } else if (kindBits & fkExponential) {
        // The digit count includes the one before the comma, hence digits - 1 after it: 3 digits
        // give 0,01E-99 and 9,99E+99.
        lo += QStringLiteral("0,") + SmallestFraction(digits - 1) + QStringLiteral("E-99");
        hi += QStringLiteral("9,") + Run(QLatin1Char('9'), digits - 1) + QStringLiteral("E+99");
    } else if (kindBits & fkFloat) {
        // The same count limits both ends, but the comma moves: with 3 digits the smallest text is
        // 0,01 and the largest 999.
        lo += QStringLiteral("0,") + SmallestFraction(digits - 1);
        hi += Run(QLatin1Char('9'), digits);
    } else if (kindBits & fkFixed) {
        // Suppressing zeros changes only the minimum. With 3 digits before and 2 after the comma
        // it reads 000,01, or 0,01 when suppressed; the maximum is 999,99 either way.
        lo += (kindBits & fkSuppressZeros) ? QStringLiteral("0") : Run(QLatin1Char('0'), vk);
        hi += Run(QLatin1Char('9'), vk);
        // Without decimals the comma goes too, so 3 and 0 give 000 and 999.
        if (nk > 0) {
            lo += QLatin1Char(',') + SmallestFraction(nk);
            hi += QLatin1Char(',') + Run(QLatin1Char('9'), nk);
        }
    } else if (kindBits & fkHexadecimal) {
        lo += Run(QLatin1Char('0'), digits);
        hi += Run(QLatin1Char('F'), digits);
    } else if (kindBits & fkBinary) {
        lo += Run(QLatin1Char('0'), digits);
        hi += Run(QLatin1Char('1'), digits);
    }
    return {lo + suffix, hi + suffix};
}

TFormatDlg::TFormatDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Format"));
    setProperty("helpContext", kHelpContext);

    FixedBtn = new QRadioButton(this);
    FloatBtn = new QRadioButton(this);
    HexBtn = new QRadioButton(this);
    BinBtn = new QRadioButton(this);
    ExpBtn = new QRadioButton(this);
    UnformBtn = new QRadioButton(this);
    VK = new QSpinBox(this);
    VK->setRange(1, 12);
    VK->setValue(3);
    NK = new QSpinBox(this);
    NK->setRange(0, 12);
    NK->setValue(2);
    fStellen = new QSpinBox(this);
    // The lower limit of 2 leaves the float and exponential examples at least one digit after the
    // comma: 2 gives 0,1.
    fStellen->setRange(2, 12);
    fStellen->setValue(3);
    Zero = new QCheckBox(this);
    cbPlus = new QCheckBox(this);
    m_vkLabel = new QLabel(this);
    m_nkLabel = new QLabel(this);
    m_digitsLabel = new QLabel(this);

    auto* kinds = new QGridLayout;
    kinds->addWidget(FixedBtn, 0, 0);
    kinds->addWidget(m_vkLabel, 0, 1);
    kinds->addWidget(VK, 0, 2);
    kinds->addWidget(m_nkLabel, 0, 3);
    kinds->addWidget(NK, 0, 4);
    kinds->addWidget(Zero, 1, 1, 1, 4);
    kinds->addWidget(FloatBtn, 2, 0);
    kinds->addWidget(m_digitsLabel, 2, 1);
    kinds->addWidget(fStellen, 2, 2);
    kinds->addWidget(ExpBtn, 3, 0);
    kinds->addWidget(HexBtn, 4, 0);
    kinds->addWidget(BinBtn, 5, 0);
    kinds->addWidget(UnformBtn, 6, 0, 1, 5);
    kinds->addWidget(cbPlus, 7, 0, 1, 5);

    m_frameGroup = new QGroupBox(this);
    PrefixEdit = new QLineEdit(m_frameGroup);
    SuffixEdit = new QLineEdit(m_frameGroup);
    m_prefixLabel = new QLabel(m_frameGroup);
    m_suffixLabel = new QLabel(m_frameGroup);
    auto* frame = new QGridLayout(m_frameGroup);
    frame->addWidget(m_prefixLabel, 0, 0);
    frame->addWidget(PrefixEdit, 0, 1);
    frame->addWidget(m_suffixLabel, 1, 0);
    frame->addWidget(SuffixEdit, 1, 1);

    m_exampleGroup = new QGroupBox(this);
    von = new QLabel(m_exampleGroup);
    bis = new QLabel(m_exampleGroup);
    auto* examples = new QGridLayout(m_exampleGroup);
    examples->addWidget(new QLabel(QStringLiteral("Min."), m_exampleGroup), 0, 0);
    examples->addWidget(von, 0, 1);
    examples->addWidget(new QLabel(QStringLiteral("Max."), m_exampleGroup), 1, 0);
    examples->addWidget(bis, 1, 1);
    examples->setColumnStretch(1, 1);

    cb_AllChannels = new QCheckBox(this);
    cb_AllChannels->setVisible(false);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(kinds);
    layout->addWidget(m_frameGroup);
    layout->addWidget(m_exampleGroup);
    layout->addWidget(cb_AllChannels);
    layout->addLayout(buttons);

    // Needs the labels, buttons and groups created above, because it sets their texts. It runs
    // only here, so a dialog keeps the language it was created in.
    translate();

    // Modal results as the callers expect them: OK 1, Cancel 2.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    // Escape and the close box go through QDialog::reject instead and end with 0, so only 1 means
    // that the values were confirmed.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    const std::pair<QRadioButton*, std::uint8_t> radios[] = {
        {FixedBtn, fkFixed}, {FloatBtn, fkFloat},     {HexBtn, fkHexadecimal},
        {BinBtn, fkBinary},  {ExpBtn, fkExponential}, {UnformBtn, fkUnformatted}};
    // Bound to clicked, not toggled: updateControls checks a button from code, and that must not
    // call SelectKind again.
    for (const auto& [button, kind] : radios) {
        // The lambda needs its own copy, since a structured binding cannot be captured before
        // C++20.
        const std::uint8_t k = kind;
        connect(button, &QRadioButton::clicked, this, [this, k] { SelectKind(k); });
    }
    // Keeps the bit in m_kindBits equal to the box, because StoreFormat reads the bits and not the
    // box. The complement is computed as int, so it is cast back to eight bits.
    connect(Zero, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_kindBits |= fkSuppressZeros;
        else
            m_kindBits &= static_cast<std::uint8_t>(~fkSuppressZeros);
        DoBereich();
    });
    for (QSpinBox* spin : {VK, NK, fStellen})
        connect(spin, &QSpinBox::valueChanged, this, [this] { DoBereich(); });
    connect(cbPlus, &QCheckBox::toggled, this, [this] { DoBereich(); });
    connect(PrefixEdit, &QLineEdit::textChanged, this, [this] { DoBereich(); });
    connect(SuffixEdit, &QLineEdit::textChanged, this, [this] { DoBereich(); });

    updateControls();
    TabToCheckedRadio(*this);
}

void TFormatDlg::translate()
{
    FixedBtn->setText(Lang3Q("Komma &fest:", "&Fixed:", "&Fixe:"));
    FloatBtn->setText(Lang3Q("&Fliesskomma:", "F&loat:", "F&lottante:"));
    HexBtn->setText(QStringLiteral("&Hex:"));
    BinBtn->setText(QStringLiteral("&Bin:"));
    ExpBtn->setText(QStringLiteral("&Exp:"));
    UnformBtn->setText(Lang3Q("&Unformatiert/$String", "&Unformated/$String", "&Unformated/$String"));
    Zero->setText(
        Lang3Q("führende &Nullen unterdrücken", "Suppress leading zero", "Suppression zéro d´entête"));
    cbPlus->setText(
        Lang3Q("&Pluszeichen anzeigen", "Add ´+´ to positive values", "Ajouter ´+´ aux valeurs positives"));
    m_vkLabel->setText(Lang3Q("Vorkomma:", "Digits", "Digits"));
    m_nkLabel->setText(Lang3Q("Nachkomma:", "Digits", "Digits"));
    m_digitsLabel->setText(Lang3Q("Stellen:", "Digits", "Digits"));
    m_frameGroup->setTitle(Lang3Q("Datenrahmen", "Data frame", "Trame"));
    m_prefixLabel->setText(Lang3Q("Prefix:", "Prefix:", "Préfixe"));
    m_suffixLabel->setText(Lang3Q("Suffix:", "Suffix:", "Suffixe"));
    m_exampleGroup->setTitle(Lang3Q("Formatbeispiele", "Format examples", "Exemples de format"));
    cb_AllChannels->setText(Lang3Q("Format für alle Kanäle &übernehmen", "Assign format to &all channels",
                                   "Assignez le format à &tous les canaux"));
    CancelBtn->setText(Lang3Q("&Abbrechen", "&Cancel", "&Abbrechen"));
}

void TFormatDlg::SelectKind(std::uint8_t kind)
{
    // Drops the former kind bits but keeps the zero suppression and fkUnused. Going from fixed to
    // hexadecimal and back therefore finds the suppression as it was. The argument must be a
    // single kind bit; it is not checked.
    m_kindBits = static_cast<std::uint8_t>((m_kindBits & (fkSuppressZeros | fkUnused)) | kind);
    updateControls();
}

// Brings the controls in line with m_kindBits and then redraws the examples. Call it after each
// change of the kind; a change of digits or texts needs only DoBereich.
void TFormatDlg::updateControls()
{
    // The comparisons below use ==, so they need the kind alone, without the suppression bit.
    const std::uint8_t kind = EffectiveFormatKind(m_kindBits);
    const bool fixed = kind == fkFixed;
    Zero->setEnabled(fixed);
    VK->setEnabled(fixed);
    NK->setEnabled(fixed);
    fStellen->setEnabled(!fixed && kind != fkUnformatted);
    cbPlus->setEnabled(IsSignedKind(kind));

    const std::pair<QRadioButton*, std::uint8_t> radios[] = {
        {FixedBtn, fkFixed}, {FloatBtn, fkFloat},     {HexBtn, fkHexadecimal},
        {BinBtn, fkBinary},  {ExpBtn, fkExponential}, {UnformBtn, fkUnformatted}};
    // The six buttons share one parent, so Qt clears the former one when another is checked.
    for (const auto& [button, k] : radios)
        if (k == kind && !button->isChecked())
            button->setChecked(true);
    {
        // Without the blocker the toggled handler would run DoBereich here and the examples would
        // be built twice.
        const QSignalBlocker block(Zero);
        Zero->setChecked(m_kindBits & fkSuppressZeros);
    }
    DoBereich();
}

void TFormatDlg::DoBereich()
{
    // The effective kind comes without the suppression bit, which is added again because the fixed
    // minimum depends on it.
    auto [lo, hi] = FormatExamples(EffectiveFormatKind(m_kindBits) | (m_kindBits & fkSuppressZeros),
                                   VK->value(), NK->value(), fStellen->value(), cbPlus->isChecked(),
                                   PrefixEdit->text(), SuffixEdit->text());
    von->setText(lo);
    bis->setText(hi);
}

void TFormatDlg::LoadFormat(const TFormat& format)
{
    // Must come first: the setters below fire change signals that run DoBereich, which reads these
    // bits.
    m_kindBits = format.KindBits;
    const std::uint8_t kind = EffectiveFormatKind(format.KindBits);
    if (kind == fkFixed) {
        // Only the counts that belong to the kind are loaded; the other spin boxes keep their
        // values. QSpinBox limits what it is given to its range, so a digit count of 15 shows as
        // 12.
        VK->setValue(format.DigitCount);
        NK->setValue(format.DecimalCount);
    } else if (kind != fkUnformatted && kind != 0) {
        fStellen->setValue(format.DigitCount);
    }
    PrefixEdit->setText(AnsiToQ(format.PrefixText));
    SuffixEdit->setText(AnsiToQ(format.SuffixText));
    cbPlus->setChecked(format.PlusSign);
    updateControls();
}

bool TFormatDlg::StoreFormat(TFormat& format) const
{
    // The copy is compared with the result at the end, so storing unchanged values answers false.
    const TFormat before = format;
    format.KindBits = m_kindBits;
    const std::uint8_t kind = EffectiveFormatKind(m_kindBits);
    // Counts the kind does not use stay as they were in the format: choosing unformatted leaves
    // both numbers alone.
    if (kind == fkFixed) {
        format.DigitCount = VK->value();
        format.DecimalCount = NK->value();
    } else if (kind != fkUnformatted && kind != 0) {
        format.DigitCount = fStellen->value();
    }
    format.PrefixText = QToAnsi(PrefixEdit->text());
    format.SuffixText = QToAnsi(SuffixEdit->text());
    format.PlusSign = cbPlus->isChecked();
    return !(format == before);
}

void TFormatDlg::SetApplyToAllVisible(bool visible)
{
    cb_AllChannels->setVisible(visible);
}

bool TFormatDlg::ApplyToAll() const
{
    // Tests isHidden and not isVisible, because isVisible is false once the dialog has closed and
    // the answer would be lost. An option that was never offered counts as not chosen, even if
    // ticked.
    return !cb_AllChannels->isHidden() && cb_AllChannels->isChecked();
}

void TFormatDlg::showEvent(QShowEvent* event)
{
    // Run at each showing, so enabled fields and examples match m_kindBits before the window
    // appears.
    updateControls();
    QDialog::showEvent(event);
}

void TFormatDlg::keyPressEvent(QKeyEvent* event)
{
    // F1 ends here and is not passed on; the other keys must reach QDialog, which handles Enter
    // and Escape.
    if (event->key() == Qt::Key_F1) {
        ShowHelpTopic(kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace mx
