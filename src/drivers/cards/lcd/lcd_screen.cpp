/*
 * Turns a screen's inserts into rows of 50 characters and holds the table of display types with
 * their row addresses. Render blanks the rows, then has each placeable insert format itself, from
 * its bound source or from a sample when none is bound, and writes the text over what earlier
 * inserts left. Inserts are stored field by field in a fixed order; positions and widths out of
 * range are accepted on reading and handled when the text is built or placed.
 */
#include "drivers/cards/lcd/lcd_screen.h"

#include <algorithm>
#include <cstdio>

#include <QDate>
#include <QLocale>
#include <QTime>

#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

constexpr int kLineLength = 50;
// Widths from files are kept to what a display line can hold.
int width(int digits)
{
    return std::clamp(digits, 0, 64);
}

AnsiString overflow(int digits)
{
    return AnsiString(std::size_t(width(digits)), '>');
}

AnsiString padLeft(AnsiString t, int w)
{
    if (int(t.size()) < w)
        t.insert(0, std::size_t(w - int(t.size())), ' ');
    return t;
}

AnsiString trim(const AnsiString& t)
{
    const auto first = t.find_first_not_of(' ');
    if (first == AnsiString::npos)
        return {};
    return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

// Makes the largest value of a field: nines(3) gives "999", and zero or less gives an empty text.
AnsiString nines(int n)
{
    return AnsiString(std::size_t(width(n)), '9');
}

// The value of a sample text of nines.
Extended sampleNumber(const AnsiString& text)
{
    Extended v = 0;
    ReadMachineNumber(text, v);
    return v;
}

QString longTimeFormat()
{
    // The locale's long format without the time zone.
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

} // namespace

const std::array<const char*, kInsertKindCount>& InsertKindNames()
{
    // Describe indexes this list with Kind, and files store Kind as a number, so the entries must
    // keep their places.
    static const std::array<const char*, kInsertKindCount> names{
        "TEXT", "INT", "FIXED", "FLOAT", "EXP", "HEX", "BOOL", "BIN", "%BAR", "TIME", "DATE", "STRING"};
    return names;
}

// ---- TInsert

AnsiString TInsert::FormatText()
{
    const int d = width(Digits);
    const bool bound = static_cast<bool>(Value);
    // An unbound insert formats a sample instead, which for number fields shows the room they
    // take.
    auto value = [&](Extended sample) { return bound ? Value() : sample; };
    switch (Kind) {
    case ikText:
        return FixedText;
    case ikInt: {
        // An unsigned field shows negative values as 0. The sign is removed before the digits are
        // counted and put back afterwards, as a blank for positive values. With Digits 3, Signed
        // and ZeroFill, -12 gives "-012", 12 gives " 012" and 1234 gives " >>>".
        const Extended v = value(sampleNumber((Signed ? "-" : "") + nines(std::max(d, 1))));
        std::int32_t r = RoundEven32(v);
        if (!Signed && r < 0)
            r = 0;
        AnsiString t = std::to_string(r);
        const bool negative = !t.empty() && t[0] == '-';
        if (negative)
            t.erase(0, 1);
        if (int(t.size()) > d)
            t = overflow(d);
        else if (ZeroFill)
            t.insert(0, std::size_t(d - int(t.size())), '0');
        if (Signed)
            t.insert(0, negative ? "-" : " ");
        return RightAlign ? padLeft(t, Signed ? d + 1 : d) : t;
    }
    case ikFixed:
    case ikFloat: {
        const bool fixed = Kind == ikFixed;
        const int m = width(Decimals);
        // Fixed counts Digits before the point and Decimals after it; float counts all digits
        // together. Signed, Digits 2 and Decimals 1 give -99.9 as fixed; Digits 4 gives -999.9 as
        // float. The padding below adds one place for the point and one for the sign.
        const AnsiString sample = fixed ? (Signed ? "-" : "") + nines(d) + "." + nines(m)
                                        : (Signed ? "-" : "") + nines(d - 1) + ".9";
        const Extended v = value(sampleNumber(sample));
        const std::uint8_t kind = fixed ? fkFixed : fkFloat;
        AnsiString t = trim(FormatNumber(ZeroFill ? kind : std::uint8_t(kind | fkSuppressZeros), d, m, double(v)));
        if (!Signed && v < 0 && !t.empty())
            t.erase(0, 1);
        if (!RightAlign)
            return t;
        return fixed ? padLeft(t, d + m + (Signed ? 2 : 1)) : padLeft(t, d + (Signed ? 2 : 1));
    }
    case ikExp: {
        const Extended v = value(-1.2345678E12L);
        // The decimal point, whatever the desktop's format: the display's own number form.
        AnsiString t = MachineNumberText(v, std::chars_format::scientific, std::clamp(d, 1, 18) - 1);
        for (char& c : t)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        if (!Signed && v < 0 && !t.empty())
            t.erase(0, 1);
        // Besides its digits the text needs 5 places for the point, the E, the exponent's sign and
        // two exponent digits: 1.23E+12 takes 8 with Digits 3.
        return RightAlign ? padLeft(t, d + (Signed ? 6 : 5)) : t;
    }
    case ikHex: {
        const Extended v = value(sampleNumber(nines(std::max(d, 1))));
        char buf[16];
        // Zero-filled whatever ZeroFill says: 255 in 4 digits is 00FF. A negative value prints as
        // 32-bit two's complement, so -1 is FFFFFFFF and overflows any field under 8 digits.
        std::snprintf(buf, sizeof buf, "%0*X", std::clamp(d, 0, 8), unsigned(RoundEven32(v)));
        AnsiString t = buf;
        return int(t.size()) > d ? overflow(d) : t;
    }
    case ikBool:
        return value(0) > kThreshold ? HighText : LowText;
    case ikBin: {
        // The defaults are stored in the insert itself, so formatting can change what is saved
        // later.
        if (HighText.empty())
            HighText = "1";
        if (LowText.empty())
            LowText = "0";
        const std::int64_t r = RoundEven32(value(0));
        // From 32 digits on, each non-negative value fits and the shift is skipped. With the
        // default texts, 10 in 4 digits gives 1010 and 16 gives >>>>.
        if (r < 0 || (d < 32 && r >= (std::int64_t(1) << d)))
            return overflow(d);
        AnsiString t;
        for (int b = d - 1; b >= 0; --b)
            t += (r >> b & 1) ? HighText[0] : LowText[0];
        return t;
    }
    case ikBar: {
        const Extended v = value(100);
        if (v < 0 || v > 100)
            return overflow(d);
        if (HighText.empty())
            HighText = "=";
        // Digits is the bar's length at 100: with 20 digits, a value of 50 gives 10 characters.
        const int n = std::clamp(RoundEven32(Extended(d) / 100 * v), 0, d);
        const AnsiString t(std::size_t(n), '\xFF');
        return RightAlign ? padLeft(t, d) : t;
    }
    case ikTime:
        return LocaleTextToAnsi(QLocale::system().toString(QTime::currentTime(), longTimeFormat()));
    case ikDate:
        return LocaleTextToAnsi(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    case ikString: {
        AnsiString t;
        if (Text) {
            t = Text();
        } else {
            // With Digits 5 this builds "$ABBCC", which the cut below shortens to "$ABBC".
            t = "$";
            for (int i = 1; i <= d; ++i)
                t += char('A' + i / 2);
        }
        t = t.substr(0, std::size_t(d));
        return RightAlign ? padLeft(t, d) : t;
    }
    default:
        return {};
    }
}

AnsiString TInsert::Describe() const
{
    const AnsiString n = std::to_string(Channel);
    switch (Kind) {
    case ikText:
        return "TEXT(\"" + FixedText + "\")";
    case ikTime:
        return "TIME";
    case ikDate:
        return "DATE";
    case ikString:
        return "$STRING";
    default:
        if (Kind < kInsertKindCount)
            return AnsiString(InsertKindNames()[Kind]) + "(IN" + n + ")";
        return "???";
    }
}

// Keeps the row index in Render within bounds. The column has no upper limit here because Render
// cuts at the end of the row. The channel counts even for kinds that do not use it.
bool TInsert::Placeable() const
{
    return Row >= 1 && Row <= 4 && Column >= 1 && Channel >= 0 && Channel <= 7;
}

void TInsert::WriteToStream(TWriter& w) const
{
    w.WriteInteger(Row);
    w.WriteInteger(Column);
    w.WriteInteger(Kind);
    w.WriteString(FixedText);
    w.WriteInteger(Channel);
    w.WriteInteger(Digits);
    w.WriteInteger(Decimals);
    w.WriteBoolean(Signed);
    w.WriteBoolean(ZeroFill);
    w.WriteBoolean(RightAlign);
    w.WriteString(HighText);
    w.WriteString(LowText);
}

// Must read in the order of WriteToStream. Value and Text are not stored; a run start binds them.
// Digits and Decimals are limited only when formatting.
void TInsert::ReadFromStream(TReader& r)
{
    Row = r.ReadInteger();
    Column = r.ReadInteger();
    Kind = std::uint8_t(ReadChoice(r, kInsertKindCount, UnknownChoice::Refuse, Lang3("Typ", "Type", "Type")));
    FixedText = r.ReadString();
    Channel = r.ReadInteger();
    Digits = r.ReadInteger();
    Decimals = r.ReadInteger();
    Signed = r.ReadBoolean();
    ZeroFill = r.ReadBoolean();
    RightAlign = r.ReadBoolean();
    HighText = r.ReadString();
    LowText = r.ReadString();
}

// ---- TLCDScreen

TLCDScreen::TLCDScreen()
{
    Inserts.push_back(std::make_unique<TInsert>());
}

// Deep copy, as each screen owns its inserts. `source` must be another screen, because the list is
// emptied before it is read.
void TLCDScreen::Assign(const TLCDScreen& source)
{
    Inserts.clear();
    Lines = source.Lines;
    for (const auto& insert : source.Inserts)
        Inserts.push_back(std::make_unique<TInsert>(*insert));
}

// Where inserts overlap, the later one wins, in Lines and in `owners` alike. The pointers in
// `owners` hold only until Inserts changes.
void TLCDScreen::Render(LineOwners* owners)
{
    for (auto& line : Lines)
        line.assign(kLineLength, ' ');
    if (owners)
        for (auto& row : *owners)
            row.assign(kLineLength, nullptr);
    for (auto& insert : Inserts) {
        if (!insert->Placeable())
            continue;
        const AnsiString t = insert->FormatText();
        AnsiString& line = Lines[std::size_t(insert->Row - 1)];
        for (std::size_t k = 0; k < t.size(); ++k) {
            // Columns count from 1 and may come from a file with any size, so the sum is taken in
            // 64 bits. At column 49 the text ABCD leaves only A and B.
            const std::int64_t pos = std::int64_t(insert->Column) + std::int64_t(k);
            if (pos > kLineLength)
                break;
            line[std::size_t(pos - 1)] = t[k];
            if (owners)
                (*owners)[std::size_t(insert->Row - 1)][std::size_t(pos - 1)] = insert.get();
        }
    }
}

void TLCDScreen::WriteInserts(TWriter& w) const
{
    w.WriteInteger(std::int32_t(Inserts.size()));
    for (const auto& insert : Inserts)
        insert->WriteToStream(w);
}

void TLCDScreen::ReadInserts(TReader& r)
{
    const int n = r.ReadInteger();
    // A bad count is refused before the old inserts are cleared; a failure inside the loop leaves
    // those read so far.
    if (n < 0 || n > 100000)
        throw EStreamError(EStreamError::InvalidValue, "LCD screen: bad insert count " + std::to_string(n));
    Inserts.clear();
    for (int i = 0; i < n; ++i) {
        auto insert = std::make_unique<TInsert>();
        insert->ReadFromStream(r);
        Inserts.push_back(std::move(insert));
    }
}

int TLCDScreen::UnplaceableCount() const
{
    return int(std::count_if(Inserts.begin(), Inserts.end(), [](const auto& i) { return !i->Placeable(); }));
}

// ---- types

const std::array<LcdType, 13>& LcdTypes()
{
    // Files store the index, and LcdLineAddress and ShowScreen test for it, so existing entries
    // must not move. A new type needs its own case in LcdLineAddress, or each row gets address 0.
    static const std::array<LcdType, 13> types{{{"1x8", 1, 8},
                                                {"1x16", 1, 16},
                                                {"8+8", 1, 16},
                                                {"1x20", 1, 20},
                                                {"1x40", 1, 40},
                                                {"2x8", 2, 8},
                                                {"2x12", 2, 12},
                                                {"2x16", 2, 16},
                                                {"2x20", 2, 20},
                                                {"2x24", 2, 24},
                                                {"2x40", 2, 40},
                                                {"4x16", 4, 16},
                                                {"4x20", 4, 20}}};
    return types;
}

int LcdTypeRows(int type)
{
    // An unknown type counts as one row, and in LcdTypeColumns as one column.
    return type >= 0 && type < int(LcdTypes().size()) ? LcdTypes()[std::size_t(type)].rows : 1;
}

int LcdTypeColumns(int type)
{
    return type >= 0 && type < int(LcdTypes().size()) ? LcdTypes()[std::size_t(type)].columns : 1;
}

// The controller's memory lines start at 0x00 and 0x40. Four-row displays continue them in rows 3
// and 4, offset by the column count: 0x10 and 0x50 for 16 columns, 0x14 and 0x54 for 20. Type 2
// shows one row, but its right half is addressed as row 2.
std::uint8_t LcdLineAddress(int type, int row)
{
    if (row < 1 || row > 4)
        return 0;
    const std::size_t r = std::size_t(row - 1);
    if (type >= 0 && type <= 4 && type != 2)
        return 0x00;
    if (type == 2 || (type >= 5 && type <= 10)) {
        static constexpr std::uint8_t a[4] = {0x00, 0x40, 0x00, 0x40};
        return a[r];
    }
    if (type == 11) {
        static constexpr std::uint8_t a[4] = {0x00, 0x40, 0x10, 0x50};
        return a[r];
    }
    if (type == 12) {
        static constexpr std::uint8_t a[4] = {0x00, 0x40, 0x14, 0x54};
        return a[r];
    }
    return 0x00;
}

} // namespace mx
