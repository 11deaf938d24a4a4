/*
 * Builds a dialog page from rows that hold a copy of a variable's value, let the user edit the
 * copy and hand it back in Apply. Callers add rows to a TPropPage and call ShowModal; the
 * installed page service shows it, and only an OK result applies the rows before the page is
 * emptied. Dialogs are reached through one replaceable set of service functions shared by all
 * pages. A dialog row is the exception to the copy rule, as it stores its result at once. The last
 * part reads and writes the custom colours as text lines.
 */
#include "core/property_page.h"

#include <algorithm>
#include <cmath>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "core/hotkey.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

PropPageServices& services()
{
    static PropPageServices s;
    return s;
}

// Heights of the row kinds that have a fixed one; the view measures the others.
constexpr int kFixedRowHeight = 25;

} // namespace

const PropPageServices& GetPropPageServices()
{
    return services();
}

// The getter and the setter are separate closures, so they share the remembered text through a
// shared pointer. Each get renews it. A set before the first get compares with an empty text, so
// an empty text would then be dropped.
VarRef<AnsiString> EditedText(std::function<AnsiString()> shown, std::function<void(const AnsiString&)> take)
{
    // The text the row was made with, so that OK can tell an edit from the value as shown.
    auto original = std::make_shared<AnsiString>();
    return VarRef<AnsiString>(
        [shown = std::move(shown), original] { return *original = shown(); },
        [take = std::move(take), original](const AnsiString& text) {
            if (text != *original)
                take(text);
        });
}

// A number may lose digits on its way to text. As the set is skipped while the text is unchanged,
// OK on an untouched row leaves the stored number exact.
VarRef<AnsiString> EditedNumber(VarRef<Extended> number)
{
    return EditedText([get = number.get] { return ValueToStr(get()); },
                      [set = number.set](const AnsiString& text) { set(StrToValue(text)); });
}

// Answers the set it replaced, so a caller can put that back later. A reference taken from
// GetPropPageServices sees the new set, as the object stays the same.
PropPageServices SetPropPageServices(PropPageServices s)
{
    PropPageServices previous = std::move(services());
    services() = std::move(s);
    return previous;
}

// ---- rows
// ---------------------------------------------------------------------------------------------------

TCaptionProp::TCaptionProp(const AnsiString& caption) : TProp(TPropKind::Caption, caption), Text(caption) {}

// Members are initialized in the order the class declares them, so Color must be declared before
// m_var; otherwise get would run on a reference already moved from. The same holds for the other
// rows that read in their initializer list.
TColorProp::TColorProp(const AnsiString& caption, VarRef<TColor> var)
    : TProp(TPropKind::Color, caption), Color(var.get()), m_var(std::move(var))
{
    Height = kFixedRowHeight;
}

void TColorProp::ChangeClick()
{
    const auto& pick = services().pickColor;
    if (pick) {
        TColor c = Color;
        if (pick(c))
            Color = c;
    }
    Changed = true;
    Edited();
}

// Converts pixels to points at 96 per inch, adding half the divisor to round: 16 pixels give (1152
// + 48) / 96 = 12. A font sized in points has a pixel size of -1 and takes the second path, which
// answers at least 1.
int FontPointSize(const QFont& font)
{
    if (font.pixelSize() > 0)
        return (font.pixelSize() * 72 + 48) / 96;
    return std::max(1, int(RoundEven(font.pointSizeF())));
}

// Keeps the font's own unit: one sized in pixels stays so, and 12 points give (1152 + 36) / 72 =
// 16. The pair is not exact both ways: 14 pixels read as 11 points, and 11 points give 15 pixels.
void SetFontPointSize(QFont& font, int points)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, (points * 96 + 36) / 72));
    else
        font.setPointSize(std::max(1, points));
}

TFontNameProp::TFontNameProp(const AnsiString& caption, VarRef<QFont> var)
    : TProp(TPropKind::FontName, caption), m_var(std::move(var))
{
    const QFont f = m_var.get();
    FontName = f.family();
    FontSize = FontPointSize(f);
    // Remembered so that Apply can leave an untouched size alone; writing it back would turn a
    // font of 14 pixels into one of 15.
    m_shownSize = FontSize;
}

void TFontNameProp::Apply()
{
    // The font is read again, not kept from the constructor: a style row may edit the same
    // variable, and each row must change its own attributes without undoing what the other
    // applied.
    QFont f = m_var.get();
    f.setFamily(FontName);
    if (FontSize > 0 && FontSize != m_shownSize)
        SetFontPointSize(f, FontSize);
    m_var.set(f);
}

TFontStyleProp::TFontStyleProp(const AnsiString& caption, VarRef<QFont> var)
    : TProp(TPropKind::FontStyle, caption), m_var(std::move(var))
{
    const QFont f = m_var.get();
    Bold = f.bold();
    Italic = f.italic();
    Strike = f.strikeOut();
    Under = f.underline();
}

void TFontStyleProp::Apply()
{
    QFont f = m_var.get();
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setStrikeOut(Strike);
    f.setUnderline(Under);
    m_var.set(f);
}

// Keeps a pointer to the hot key, not a copy, so that object must outlive the row.
THotkeyProp::THotkeyProp(const AnsiString& caption, THotkey& hotkey, std::vector<AnsiString> items)
    : TProp(TPropKind::Hotkey, caption), Items(std::move(items)), m_hotkey(&hotkey)
{
    KeyIndex = KeyIndexOfCode(hotkey.Key());
    Ctrl = (hotkey.ShiftState() & kCtrlBit) != 0;
    Alt = (hotkey.ShiftState() & kAltBit) != 0;
    Shift = (hotkey.ShiftState() & kShiftBit) != 0;
    ItemIndex = hotkey.ListIndex();
}

void THotkeyProp::Apply()
{
    m_hotkey->SetListIndex(ItemIndex);
    m_hotkey->SetKey(static_cast<std::uint16_t>(KeyCodeOfIndex(KeyIndex)));
    // Bits the three buttons do not show (as the window system reports them) are kept.
    std::uint8_t s = m_hotkey->ShiftState() & ~(kCtrlBit | kAltBit | kShiftBit);
    if (Ctrl)
        s |= kCtrlBit;
    if (Alt)
        s |= kAltBit;
    if (Shift)
        s |= kShiftBit;
    m_hotkey->SetShiftState(s);
}

TComboProp::TComboProp(const AnsiString& caption, VarRef<int> var, std::vector<AnsiString> items, int width)
    : TComboProp(TPropKind::Combo, caption, std::move(var), std::move(items), width)
{
}

// Lets a derived row pass its own kind; the constructor without a kind comes here with Combo.
TComboProp::TComboProp(TPropKind kind, const AnsiString& caption, VarRef<int> var,
                       std::vector<AnsiString> items, int width)
    : TProp(kind, caption), ItemIndex(var.get()), Items(std::move(items)), Width(width), m_var(std::move(var))
{
}

TImageComboProp::TImageComboProp(const AnsiString& caption, VarRef<int> var, std::vector<AnsiString> items,
                                 int width, std::vector<QImage> images)
    : TComboProp(TPropKind::ImageCombo, caption, std::move(var), std::move(items), width),
      Images(std::move(images))
{
    // The row is 8 higher than the tallest image: heights of 16 and 24 give 32, and no images give
    // 8.
    int h = 0;
    for (const QImage& img : Images)
        h = std::max(h, img.height());
    Height = h + 8;
}

TEditComboProp::TEditComboProp(const AnsiString& caption, VarRef<AnsiString> var,
                               std::vector<AnsiString> items, int width)
    : TProp(TPropKind::EditCombo, caption), Text(var.get()), Items(std::move(items)), Width(width),
      m_var(std::move(var))
{
}

// A test of the shape only: at least one character before the first '@' and one between it and the
// next dot. With the '@' at 1 and the dot at 3 the distance is 2 and passes; a dot right after the
// '@' fails.
bool LooksLikeMailAddress(const AnsiString& text)
{
    const auto at = text.find('@');
    if (at == AnsiString::npos || at < 1)
        return false;
    const auto dot = text.find('.', at);
    return dot != AnsiString::npos && dot - at >= 2;
}

TEditLink EditLinkOf(const AnsiString& ansi)
{
    TEditLink link;
    const QString text = AnsiToQ(ansi).trimmed();
    if (text.isEmpty())
        return link;
    const QString upper = text.toUpper();
    const bool blank = text.contains(QRegularExpression(QStringLiteral("\\s")));
    if ((upper.startsWith(QLatin1String("HTTP://")) || upper.startsWith(QLatin1String("HTTPS://"))) &&
        !blank) {
        // Strict mode refuses malformed text instead of repairing it, and the host test drops a
        // scheme with nothing behind it.
        QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            link.kind = TEditLink::Web;
            link.url = url;
        }
        return link;
    }
    if (upper.startsWith(QLatin1String("WWW.")) && !blank) {
        // Without a scheme QUrl would read the whole text as a relative path and find no host.
        QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            link.kind = TEditLink::Web;
            link.url = url;
        }
        return link;
    }
    if (LooksLikeMailAddress(ansi) && !blank) {
        // Set from parts, so a '?' in the text belongs to the path and cannot start a query.
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(text);
        if (url.isValid()) {
            link.kind = TEditLink::Mail;
            link.url = url;
        }
        return link;
    }
    // Only a plain existing file that could not run when opened: a stored project text must never start a
    // program through the link button.
    const QFileInfo fi(FromStoredPath(text));
    // compare answers 0 for an equal suffix, so a nonzero result lets the file through. Desktop
    // entries are ruled out by name because a desktop may launch what they describe even without
    // the execute bit.
    if (fi.isFile() && !fi.isExecutable() &&
        fi.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive)) {
        link.kind = TEditLink::File;
        link.url = QUrl::fromLocalFile(fi.absoluteFilePath());
    }
    return link;
}

// A maxLength of 0 or less means no limit. Otherwise the text is cut as soon as it is read:
// "ABCDE" with a limit of 3 becomes "ABC".
TEditProp::TEditProp(const AnsiString& caption, VarRef<AnsiString> var, int maxLength, int width)
    : TProp(TPropKind::Edit, caption), Text(var.get()), MaxLength(std::max(0, maxLength)), Width(width),
      m_var(std::move(var))
{
    if (MaxLength > 0 && static_cast<int>(Text.size()) > MaxLength)
        Text.resize(static_cast<std::size_t>(MaxLength));
}

void TEditProp::OpenLink() const
{
    const TEditLink link = Link();
    if (link.kind == TEditLink::None || !services().openLink)
        return;
    services().openLink(link.url);
}

TMemoProp::TMemoProp(const AnsiString& caption, VarRef<std::vector<AnsiString>> var, int width, int height)
    : TProp(TPropKind::Memo, caption), Lines(var.get()), Width(width), MemoHeight(height),
      m_var(std::move(var))
{
    Height = height + 5;
}

TCheckProp::TCheckProp(const AnsiString& caption, VarRef<bool> var)
    : TProp(TPropKind::Check, caption), Checked(var.get()), m_var(std::move(var))
{
    Height = kFixedRowHeight;
}

// One class serves both file rows: `save` picks the kind and is kept in Save. The length limit
// works as in TEditProp.
TFileProp::TFileProp(const AnsiString& caption, VarRef<AnsiString> var, int maxLength, int width,
                     AnsiString filter, AnsiString defaultExt, bool save)
    : TProp(save ? TPropKind::SaveFile : TPropKind::File, caption), Text(var.get()),
      MaxLength(std::max(0, maxLength)), Width(width), Filter(std::move(filter)),
      DefaultExt(std::move(defaultExt)), Save(save), m_var(std::move(var))
{
    if (MaxLength > 0 && static_cast<int>(Text.size()) > MaxLength)
        Text.resize(static_cast<std::size_t>(MaxLength));
}

TSaveFileProp::TSaveFileProp(const AnsiString& caption, VarRef<AnsiString> var, int maxLength, int width,
                             AnsiString filter, AnsiString defaultExt)
    : TFileProp(caption, std::move(var), maxLength, width, std::move(filter), std::move(defaultExt), true)
{
}

// A maximum below the minimum is raised to it, since std::clamp needs an ordered range: 10 and 5
// give 10 to 10, a row that can hold just one value.
TSpinProp::TSpinProp(const AnsiString& caption, VarRef<int> var, int minimum, int maximum, int width)
    : TProp(TPropKind::Spin, caption), Value(0), Minimum(minimum), Maximum(std::max(minimum, maximum)),
      Width(width), m_var(std::move(var))
{
    // The value read and the value shown are kept apart, as they differ for one outside the range:
    // 150 in a row of 0 to 100 gives m_read 150 and m_shown 100.
    m_read = m_var.get();
    SetValue(m_read);
    m_shown = Value;
}

void TSpinProp::SetValue(int v)
{
    Value = std::clamp(v, Minimum, Maximum);
}

TRangeProp::TRangeProp(const AnsiString& caption, VarRef<AnsiString> first, VarRef<AnsiString> second)
    : TProp(TPropKind::Range, caption), Text1(first.get()), Text2(second.get()), m_first(std::move(first)),
      m_second(std::move(second))
{
}

// Both texts are written back, edited or not; a variable made by EditedText or EditedNumber
// filters out the unedited ones itself.
void TRangeProp::Apply()
{
    m_first.set(Text1);
    m_second.set(Text2);
}

// Takes the time of day from a date-time counted in days: 2.75 leaves 0.75, which is 64,800,000 ms
// and shows as 18:00:00.
TDayTimeProp::TDayTimeProp(const AnsiString& caption, VarRef<double> var)
    : TProp(TPropKind::DayTime, caption), m_var(std::move(var))
{
    const double dt = m_var.get();
    double frac = std::fabs(dt - std::trunc(dt)); // the time part of a negative date-time counts forward too
    // NaN stays NaN, and an infinity becomes NaN in the subtraction; both show as midnight. The
    // test must come before llround, whose result is unspecified for such values.
    if (!std::isfinite(frac))
        frac = 0;
    // Rounded to the millisecond first, as date-time decoding does.
    long long ms = std::llround(frac * 86400000.0);
    // Rounding can reach a full day, which would show as hour 24: a fraction of 0.999999999 gives
    // 86,400,000 and is held at 23:59:59.
    if (ms >= 86400000LL)
        ms = 86400000LL - 1;
    const long long secs = ms / 1000;
    Hour = static_cast<int>(secs / 3600);
    Minute = static_cast<int>(secs / 60 % 60);
    Second = static_cast<int>(secs % 60);
}

// Stores a bare fraction of a day, at least 0 and below 1: 18:30:00 gives 66,600 / 86,400, about
// 0.7708. Parts out of range are clamped, not carried, so 75 minutes count as 59.
void TDayTimeProp::Apply()
{
    const int h = std::clamp(Hour, 0, 23), m = std::clamp(Minute, 0, 59), s = std::clamp(Second, 0, 59);
    m_var.set((h * 3600.0 + m * 60.0 + s) / 86400.0);
}

// Edits go to the copy in m_shown. m_format points at the caller's object, which must outlive the
// row and is not written before Apply.
TFormatProp::TFormatProp(const AnsiString& caption, TFormat& format)
    : TProp(TPropKind::Format, caption), m_format(&format), m_shown(format)
{
    Height = kFixedRowHeight;
}

AnsiString TFormatProp::KindText() const
{
    return FormatKindText(m_shown.KindBits);
}

// The third argument tells the dialog whether an apply-to-all handler exists. That handler runs
// right away with the new format and does not wait for the page's OK. A cancelled dialog leaves
// the copy as it was.
void TFormatProp::ChangeClick()
{
    const auto& edit = services().editFormat;
    if (!edit)
        return;
    TFormat edited = m_shown;
    bool applyToAll = false;
    if (!edit(RowCaption, edited, static_cast<bool>(OnApplyToAll), applyToAll))
        return;
    if (!(edited == m_shown))
        Changed = true;
    m_shown = edited;
    Edited();
    if (applyToAll && OnApplyToAll)
        OnApplyToAll(m_shown);
}

// Changes only the copy, as ChangeClick does, but does not call Edited.
void TFormatProp::SetFormat(const TFormat& format)
{
    if (!(format == m_shown))
        Changed = true;
    m_shown = format;
}

// Compares with the live object, not with the format first read, so an equal one is not assigned
// again.
void TFormatProp::Apply()
{
    if (!(m_shown == *m_format))
        m_format->AssignFormat(m_shown);
}

TSyncProp::TSyncProp(const AnsiString& caption, VarRef<AnsiString> var)
    : TProp(TPropKind::Sync, caption), Text(var.get()), m_var(std::move(var)), m_read(Text)
{
    Height = kFixedRowHeight;
}

void TSyncProp::ChangeClick()
{
    const auto& edit = services().editSync;
    if (!edit)
        return;
    AnsiString text = Text;
    if (!edit(RowCaption, text))
        return;
    Text = text;
    Edited();
}

// Tests against the text first read, so an edit that was changed back counts as none.
void TSyncProp::Apply()
{
    if (Text != m_read)
        m_var.set(Text);
}

TFrameProp::TFrameProp(const AnsiString& caption, VarRef<AnsiString> prefix, VarRef<AnsiString> suffix)
    : TProp(TPropKind::Frame, caption), Prefix(prefix.get()), Suffix(suffix.get()),
      m_prefix(std::move(prefix)), m_suffix(std::move(suffix)), m_readPrefix(Prefix), m_readSuffix(Suffix)
{
    Height = kFixedRowHeight;
}

void TFrameProp::ChangeClick()
{
    const auto& edit = services().editFrame;
    if (!edit)
        return;
    // The dialog works on two locals that are taken over together, so a cancelled one cannot leave
    // half an edit.
    AnsiString p = Prefix, s = Suffix;
    if (!edit(RowCaption, p, s))
        return;
    Prefix = p;
    Suffix = s;
    Edited();
}

// Each part has its own test, so editing the prefix alone does not write the suffix.
void TFrameProp::Apply()
{
    if (Prefix != m_readPrefix)
        m_prefix.set(Prefix);
    if (Suffix != m_readSuffix)
        m_suffix.set(Suffix);
}

TDialogProp::TDialogProp(const AnsiString& caption, VarRef<int> var, Form form)
    : TProp(TPropKind::Dialog, caption), m_var(std::move(var))
{
    m_form = std::move(form);
    Height = kFixedRowHeight;
}

AnsiString TDialogProp::LinkText()
{
    return TranslateU("Bearbeiten");
}

// The form runs while the page is still open and its result is stored at once, so cancelling the
// page later does not undo it. The variable receives whatever the form answers, but only kPropOk
// marks the row as changed.
void TDialogProp::ChangeClick()
{
    if (!m_form)
        return;
    const int result = m_form(RowCaption);
    m_var.set(result);
    if (result == kPropOk)
        Changed = true;
    Edited();
}

// ---- page
// ---------------------------------------------------------------------------------------------------

template <class T, class... A> T* TPropPage::add(A&&... args)
{
    // The row's constructor has to set Height, since the next row's Top builds on it here; a
    // height changed later needs ArrangeRows. The page owns the row, and the pointer answered is
    // valid until Clear.
    auto row = std::make_unique<T>(std::forward<A>(args)...);
    T* p = row.get();
    p->Top = TotalHeight;
    TotalHeight += p->Height;
    RowList.push_back(std::move(row));
    return p;
}

TCaptionProp* TPropPage::AddCaptionRow(const AnsiString& caption)
{
    return add<TCaptionProp>(caption);
}

TColorProp* TPropPage::AddColorRow(const AnsiString& caption, VarRef<TColor> color)
{
    return add<TColorProp>(caption, std::move(color));
}

TFontNameProp* TPropPage::AddFontNameRow(const AnsiString& caption, VarRef<QFont> font)
{
    return add<TFontNameProp>(caption, std::move(font));
}

TFontStyleProp* TPropPage::AddFontStyleRow(const AnsiString& caption, VarRef<QFont> font)
{
    return add<TFontStyleProp>(caption, std::move(font));
}

THotkeyProp* TPropPage::AddHotkeyRow(const AnsiString& caption, THotkey& hotkey,
                                     std::vector<AnsiString> items)
{
    return add<THotkeyProp>(caption, hotkey, std::move(items));
}

TComboProp* TPropPage::AddComboRow(const AnsiString& caption, VarRef<int> index,
                                   std::vector<AnsiString> items, int width)
{
    return add<TComboProp>(caption, std::move(index), std::move(items), width);
}

TImageComboProp* TPropPage::AddImageComboRow(const AnsiString& caption, VarRef<int> index,
                                             std::vector<AnsiString> items, int width,
                                             std::vector<QImage> images)
{
    return add<TImageComboProp>(caption, std::move(index), std::move(items), width, std::move(images));
}

TEditComboProp* TPropPage::AddEditComboRow(const AnsiString& caption, VarRef<AnsiString> text,
                                           std::vector<AnsiString> items, int width)
{
    return add<TEditComboProp>(caption, std::move(text), std::move(items), width);
}

TEditProp* TPropPage::CreateEditRow(const AnsiString& caption, VarRef<AnsiString> text, int maxLength,
                                    int width)
{
    return add<TEditProp>(caption, std::move(text), maxLength, width);
}

void TPropPage::AddEditRow(const AnsiString& caption, VarRef<AnsiString> text, int maxLength, int width)
{
    CreateEditRow(caption, std::move(text), maxLength, width);
}

TMemoProp* TPropPage::AddMemoRow(const AnsiString& caption, VarRef<std::vector<AnsiString>> lines, int width,
                                 int height)
{
    return add<TMemoProp>(caption, std::move(lines), width, height);
}

TCheckProp* TPropPage::AddCheckRow(const AnsiString& caption, VarRef<bool> value)
{
    return add<TCheckProp>(caption, std::move(value));
}

TFileProp* TPropPage::AddFileRow(const AnsiString& caption, VarRef<AnsiString> fileName, int maxLength,
                                 int width, const AnsiString& filter, const AnsiString& defaultExt)
{
    return add<TFileProp>(caption, std::move(fileName), maxLength, width, filter, defaultExt, false);
}

TSaveFileProp* TPropPage::AddSaveFileRow(const AnsiString& caption, VarRef<AnsiString> fileName,
                                         int maxLength, int width, const AnsiString& filter,
                                         const AnsiString& defaultExt)
{
    return add<TSaveFileProp>(caption, std::move(fileName), maxLength, width, filter, defaultExt);
}

TSpinProp* TPropPage::AddSpinRow(const AnsiString& caption, VarRef<int> value, int minimum, int maximum,
                                 int width)
{
    return add<TSpinProp>(caption, std::move(value), minimum, maximum, width);
}

TRangeProp* TPropPage::AddRangeRow(const AnsiString& caption, VarRef<AnsiString> first,
                                   VarRef<AnsiString> second)
{
    return add<TRangeProp>(caption, std::move(first), std::move(second));
}

TDayTimeProp* TPropPage::AddDayTimeRow(const AnsiString& caption, VarRef<double> dateTime)
{
    return add<TDayTimeProp>(caption, std::move(dateTime));
}

TFormatProp* TPropPage::AddFormatRow(const AnsiString& caption, TFormat& format)
{
    return add<TFormatProp>(caption, format);
}

TSyncProp* TPropPage::AddSyncRow(const AnsiString& caption, VarRef<AnsiString> text)
{
    return add<TSyncProp>(caption, std::move(text));
}

TFrameProp* TPropPage::AddFrameRow(const AnsiString& caption, VarRef<AnsiString> prefix,
                                   VarRef<AnsiString> suffix)
{
    return add<TFrameProp>(caption, std::move(prefix), std::move(suffix));
}

TDialogProp* TPropPage::AddDialogRow(const AnsiString& caption, VarRef<int> result, TDialogProp::Form form)
{
    return add<TDialogProp>(caption, std::move(result), std::move(form));
}

// An empty function counts as "not active". If either answers true, no row is added and the result
// is false, which tells the caller that the section is absent.
bool TPropPage::AddOptionsSection(VarRef<AnsiString> label, VarRef<bool> adjustableAtRunTime,
                                  const std::function<bool()>& runActive,
                                  const std::function<bool()>& runtimeMode)
{
    if ((runActive && runActive()) || (runtimeMode && runtimeMode()))
        return false;
    AddCaptionRow(TranslateU("Optionen"));
    AddEditRow(TranslateU("Name"), std::move(label), 0, 120);
    AddCheckRow(TranslateU("Zur Laufzeit einstellbar"), std::move(adjustableAtRunTime));
    return true;
}

// Stacks the rows from 0; one takes up space only while both of its flags are set. Heights of 25,
// 30 and 25 with the middle row hidden give Tops of 0, 25 and 25 and a total of 50.
void TPropPage::ArrangeRows()
{
    TotalHeight = 0;
    for (auto& row : RowList) {
        row->Top = TotalHeight;
        if (row->Visible && row->Shown)
            TotalHeight += row->Height;
    }
    // Starts at 1, so a caption in the first row keeps its text here. A collapsed caption gets
    // dots unless it already ends in one, which keeps repeated calls from adding more; an open one
    // loses all its trailing dots.
    for (std::size_t i = 1; i < RowList.size(); ++i) {
        if (RowList[i]->Kind() != TPropKind::Caption)
            continue;
        auto* cap = static_cast<TCaptionProp*>(RowList[i].get());
        if (cap->Collapsed) {
            if (cap->Text.empty() || cap->Text.back() != '.')
                cap->Text += "...";
        } else {
            while (!cap->Text.empty() && cap->Text.back() == '.')
                cap->Text.pop_back();
        }
    }
}

// For row heights or flags changed from outside: the rows are placed before the handler runs, so
// it finds current positions.
void TPropPage::FitToRows()
{
    ArrangeRows();
    if (OnLayoutChange)
        OnLayoutChange();
}

// Opens or closes the section under a caption row; an index out of range or of another row kind is
// ignored.
void TPropPage::ToggleSection(int index)
{
    if (index < 0 || index >= static_cast<int>(RowList.size()) ||
        RowList[index]->Kind() != TPropKind::Caption)
        return;
    auto* cap = static_cast<TCaptionProp*>(RowList[index].get());
    cap->Collapsed = !cap->Collapsed;
    // The dots are handled here too because ArrangeRows skips the first row: "Port" becomes
    // "Port..." and back again. A text shorter than three characters becomes empty, as the
    // unsigned subtraction would otherwise wrap round.
    if (cap->Collapsed)
        cap->Text += "...";
    else
        cap->Text.resize(cap->Text.size() >= 3 ? cap->Text.size() - 3 : 0);
    bool last = true;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < RowList.size(); ++i) {
        if (RowList[i]->Kind() == TPropKind::Caption) {
            last = false;
            break;
        }
        // Visible is flipped, not set, so the rows must agree with the caption's Collapsed state
        // beforehand. Shown is left alone: a row hidden through it stays hidden when the section
        // opens.
        RowList[i]->Visible = !RowList[i]->Visible;
    }
    // `last` is still true when no caption follows, so only the bottom section asks for the
    // scroll, on closing as well as on opening.
    if (last && OnScrollToTop)
        OnScrollToTop();
    ArrangeRows();
    if (OnLayoutChange)
        OnLayoutChange();
}

// Rows write in the order they were added, so where two set the same thing the later one wins.
void TPropPage::Apply()
{
    for (auto& row : RowList)
        row->Apply();
}

// Destroys the rows, so pointers handed out by the Add methods are invalid afterwards. ShowPinBtn
// has to be set anew for the next page.
void TPropPage::Clear()
{
    RowList.clear();
    TotalHeight = 0;
    ShowPinBtn = false;
}

// Apply must come before Clear, which destroys the edited copies. Clearing also follows a cancel,
// so the page can be filled afresh for its next showing.
int TPropPage::Run(const std::function<int(TPropPage&)>& interact)
{
    int result = kPropCancel;
    if (interact)
        result = interact(*this);
    else
        qWarning("A property page was shown without a dialog; it is treated as cancelled.");
    if (result == kPropOk)
        Apply();
    Clear();
    return result;
}

int TPropPage::ShowModal()
{
    const auto show = services().showPage; // a copy: the page may install other services while shown
    return Run(show);
}

// Only the first carriage return becomes a space; Caption itself is not changed.
QString TPropPage::DisplayCaption() const
{
    QString c = AnsiToQ(Caption);
    const auto cr = c.indexOf(QLatin1Char('\r'));
    if (cr >= 0)
        c[cr] = QLatin1Char(' ');
    return c;
}

// ---- custom colours
// -----------------------------------------------------------------------------------------

QString CustomColorsFile()
{
    return ProgramPath(QStringLiteral("Settings\\Colors.dat"));
}

QString CustomColorsSaveFile()
{
    return WritableProgramPath(QStringLiteral("Settings\\Colors.dat"));
}

// Reads lines such as "ColorB=$FF8000", which sets entry 1 to 0xFF8000. A line that does not fit
// is skipped and its entry keeps what the caller passed in, so `colors` should hold usable values
// beforehand. False means that the file could not be opened, not that a line was bad.
bool LoadCustomColors(const QString& file, CustomColors& colors)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (name.size() != 6 || !name.startsWith(QLatin1String("Color"), Qt::CaseInsensitive))
            continue;
        // The sixth character is the index, with 'A' or 'a' as 0. A digit gives a negative number
        // and a letter past the array's end is too large; both are skipped.
        const int i = name.at(5).toUpper().unicode() - 'A';
        if (i < 0 || i >= static_cast<int>(colors.size()))
            continue;
        if (value.startsWith(QLatin1Char('$')))
            value.remove(0, 1);
        bool ok = false;
        const uint v = value.toUInt(&ok, 16);
        // Values of more than 24 bits are refused, so the top byte of a loaded colour is zero.
        if (ok && !value.isEmpty() && v <= 0xFFFFFFu)
            colors[static_cast<std::size_t>(i)] = static_cast<TColor>(v);
    }
    return true;
}

bool SaveCustomColors(const QString& file, const CustomColors& colors)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    AtomicFile f(file);
    if (!f.Open())
        return false;
    QTextStream out(&f.Device());
    // Writes six upper-case hex digits, so 0xFF becomes "0000FF". The '$' is left out, as the
    // loader takes it as optional, and the mask removes the high bits that the loader would
    // refuse.
    for (std::size_t i = 0; i < colors.size(); ++i)
        out << "Color" << QChar('A' + static_cast<int>(i)) << '='
            << QStringLiteral("%1")
                   .arg(static_cast<uint>(colors[i]) & 0xFFFFFFu, 6, 16, QLatin1Char('0'))
                   .toUpper()
            << '\n';
    // QTextStream buffers its output, so the text must reach the device before the status is
    // tested. After a write error Commit is not called.
    out.flush();
    return out.status() == QTextStream::Ok && f.Commit();
}

} // namespace mx
