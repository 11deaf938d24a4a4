/*
 * Converts between Windows-1252 bytes, UTF-8 and Qt strings, and folds case and compares within
 * that code page. Everything rests on one set of lookup tables, built on first use and constant
 * afterwards. Text leaving the code page needs one table lookup per byte; text entering it is
 * split into code points, each of which goes through UnicodeToCp1252. Case mapping works on bytes,
 * so Unicode text takes a detour through the code page and back.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>

#include <QStringDecoder>

namespace mx {

namespace {

// 0x80-0x9F of Windows-1252; the rest of the code page equals Unicode.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// All maps are indexed by the byte value except lowToAnsi, indexed by code point, and highToAnsi,
// searched by code point. Of highToAnsi only the first highCount entries are valid.
struct Tables {
    std::array<char16_t, 256> toUnicode{};
    // Reverse map for U+0000..U+00FF (-1: not in the code page) and a sorted list for the rest.
    std::array<short, 256> lowToAnsi{};
    std::array<std::pair<char16_t, unsigned char>, 32> highToAnsi{};
    std::size_t highCount = 0;
    std::array<std::string, 256> utf8{};
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};

    Tables()
    {
        lowToAnsi.fill(-1);
        for (int b = 0; b < 256; ++b) {
            const char16_t u = (b >= 0x80 && b < 0xA0) ? kHighBlock[b - 0x80] : char16_t(b);
            toUnicode[b] = u;
            if (u < 0x100)
                lowToAnsi[u] = short(b);
            else
                highToAnsi[highCount++] = {u, static_cast<unsigned char>(b)};
            // The UTF-8 form of each byte is prepared here: 0xE4 (U+00E4) gives C3 A4, and 0x80
            // (U+20AC) gives E2 82 AC. No code point in the table needs four bytes.
            std::string& s = utf8[b];
            if (u < 0x80) {
                s.push_back(char(u));
            } else if (u < 0x800) {
                s.push_back(char(0xC0 | (u >> 6)));
                s.push_back(char(0x80 | (u & 0x3F)));
            } else {
                s.push_back(char(0xE0 | (u >> 12)));
                s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
                s.push_back(char(0x80 | (u & 0x3F)));
            }
            // Each byte starts as its own upper and lower case, so those not paired below stay
            // unchanged.
            upper[b] = lower[b] = static_cast<unsigned char>(b);
        }
        // The binary search in UnicodeToCp1252 needs this order. Only the filled part is sorted;
        // the zero entries behind it would otherwise move to the front.
        std::sort(highToAnsi.begin(), highToAnsi.begin() + highCount);
        auto pair = [this](int up, int low) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'A'; c <= 'Z'; ++c)
            pair(c, c + 32);
        // The range stops before 0xDF (ß), which has no capital here; 0xFF gets its partner 0x9F
        // below, as the distance of 32 does not hold for it.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7) // × and ÷ are not letters
                pair(c, c + 32);
        pair(0x8A, 0x9A); // Š š
        pair(0x8C, 0x9C); // Œ œ
        pair(0x8E, 0x9E); // Ž ž
        pair(0x9F, 0xFF); // Ÿ ÿ
    }
};

const Tables& tables()
{
    // Built once, by the first caller. The constructor must not call anything that uses tables(),
    // since that would re-enter this initialisation.
    static const Tables t;
    return t;
}

} // namespace

char16_t Cp1252ToUnicode(unsigned char byte)
{
    return tables().toUnicode[byte];
}

int UnicodeToCp1252(char32_t codePoint)
{
    const Tables& t = tables();
    if (codePoint < 0x100)
        return t.lowToAnsi[codePoint];
    // This must come before the cast to char16_t: U+120AC would be cut to 0x20AC and pass for the
    // euro sign.
    if (codePoint > 0xFFFF)
        return -1;
    const auto end = t.highToAnsi.begin() + t.highCount;
    // Byte 0 in the key sorts before any entry with the same code point, so the search lands on
    // the entry itself: U+20AC finds byte 0x80.
    const auto it = std::lower_bound(t.highToAnsi.begin(), end,
                                     std::pair<char16_t, unsigned char>{char16_t(codePoint), 0});
    return (it != end && it->first == codePoint) ? it->second : -1;
}

QString AnsiToQ(const AnsiString& text)
{
    const Tables& t = tables();
    QString result(qsizetype(text.size()), Qt::Uninitialized);
    QChar* out = result.data();
    // The loop variable is unsigned because a signed char from 0x80 up would be a negative index.
    for (unsigned char c : text)
        *out++ = QChar(t.toUnicode[c]);
    return result;
}

QString DecodeTextFile(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // Dropped before decoding, so the fallback does not turn the mark into three visible
    // characters either.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // Stateless mode counts a sequence cut off at the end as an error instead of keeping it for a
    // next call. A file ending in a lone 0xE9 is thus read as Windows-1252 "é".
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() works lazily: the conversion to QString runs it, so hasError() means something only
    // after this line.
    const QString text = decoder.decode(data);
    if (!decoder.hasError())
        return text;
    return AnsiToQ(AnsiString(data.constData(), std::size_t(data.size())));
}

AnsiString QToAnsi(const QString& text)
{
    AnsiString result;
    result.reserve(std::size_t(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            result.push_back(char(u));
            continue;
        }
        // A surrogate pair is one character outside the code page: one '?'.
        if (QChar::isHighSurrogate(u) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        // After a pair, u is still its high half, which the code page lacks, so the result is '?'.
        // A lone half ends the same way.
        const int b = UnicodeToCp1252(u);
        result.push_back(b < 0 ? '?' : char(b));
    }
    return result;
}

// The spaces are replaced first because QToAnsi would make them '?': "1", U+202F, "234" becomes
// "1", byte 0xA0, "234". Spaces the code page has are kept.
AnsiString LocaleTextToAnsi(const QString& text)
{
    QString t = text;
    for (QChar& c : t)
        if (c.category() == QChar::Separator_Space && UnicodeToCp1252(c.unicode()) < 0)
            c = QChar(0x00A0);
    return QToAnsi(t);
}

std::string AnsiToUtf8(const AnsiString& text)
{
    if (IsSevenBit(text))
        return text;
    const Tables& t = tables();
    std::string result;
    result.reserve(text.size() + text.size() / 2);
    for (unsigned char c : text)
        result += t.utf8[c];
    return result;
}

// Decodes strictly, one sequence per turn: E2 82 AC gathers 0x2, 0x82, 0x20AC and gives byte 0x80.
AnsiString Utf8ToAnsi(std::string_view utf8)
{
    AnsiString result;
    result.reserve(utf8.size());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            result.push_back(char(c));
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        // The smallest code point that needs this length. It rejects overlong forms: E0 80 AF
        // decodes to 0x2F, below 0x800.
        char32_t min = 0;
        // 0xC0 and 0xC1 could start only overlong forms, and lead bytes above 0xF4 only values
        // past U+10FFFF, so they count as invalid.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            result.push_back('?'); // stray continuation byte or invalid lead byte
            ++i;
            continue;
        }
        // k counts the bytes accepted so far, the lead byte included; it stays below len when the
        // sequence is broken or the text ends.
        int k = 1;
        for (; k < len && i + k < n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // E2 82 41 stops at k = 2: one '?', then 'A' is read afresh. A complete sequence with a
        // forbidden value, such as the surrogate ED A0 80, is skipped whole.
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One '?' for the broken sequence; the byte that broke it starts the next one.
            result.push_back('?');
            i += std::size_t(std::max(k, 1));
            continue;
        }
        const int b = UnicodeToCp1252(cp);
        result.push_back(b < 0 ? '?' : char(b));
        i += std::size_t(len);
    }
    return result;
}

bool IsSevenBit(const AnsiString& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

unsigned char AnsiToUpper(unsigned char c)
{
    return tables().upper[c];
}

unsigned char AnsiToLower(unsigned char c)
{
    return tables().lower[c];
}

AnsiString AnsiUpperCase(const AnsiString& text)
{
    const Tables& t = tables();
    AnsiString result(text);
    for (char& c : result)
        c = char(t.upper[static_cast<unsigned char>(c)]);
    return result;
}

AnsiString AnsiLowerCase(const AnsiString& text)
{
    const Tables& t = tables();
    AnsiString result(text);
    for (char& c : result)
        c = char(t.lower[static_cast<unsigned char>(c)]);
    return result;
}

namespace {

// Maps through the byte and back: U+00FF is byte 0xFF, its capital is 0x9F, which is U+0178.
QString mapCase(const QString& text, const std::array<unsigned char, 256>& map)
{
    const Tables& t = tables();
    QString result(text);
    for (QChar& c : result) {
        const int b = UnicodeToCp1252(c.unicode()); // a surrogate half is in no code page
        if (b >= 0)
            c = QChar(t.toUnicode[map[std::size_t(b)]]);
    }
    return result;
}

} // namespace

QString CodePageUpper(const QString& text)
{
    return mapCase(text, tables().upper);
}

QString CodePageLower(const QString& text)
{
    return mapCase(text, tables().lower);
}

// Only the sign of the result has a meaning. Letters fold to capitals, so "a" (0x41) sorts before
// "_" (0x5F); when one text is the start of the other, the shorter comes first.
int AnsiCompareText(const AnsiString& a, const AnsiString& b)
{
    const Tables& t = tables();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = t.upper[static_cast<unsigned char>(a[i])];
        const int cb = t.upper[static_cast<unsigned char>(b[i])];
        if (ca != cb)
            return ca - cb;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace mx
