/*
 * Turns the typed byte notation into bytes, and bytes back into a hexadecimal preview. One parser
 * walks the text once and fills a caller's buffer; the overload without a buffer supplies its own
 * and passes the result on. Only a lack of room is reported, while unreadable characters in a
 * number are skipped.
 */
#include "core/byteseq.h"

#include "core/translation.h"

namespace mx {

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Marks a character that is no hex digit; HexByteToInt() skips it.
    return -1;
}

} // namespace

std::uint8_t HexByteToInt(const AnsiString& text)
{
    int value = 0;
    int digits = 0;
    // "g0D5" skips the g, reads 0 and D as 13 and stops before the 5; a single "A" gives 10.
    for (char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0)
            continue;
        value = value * 16 + d;
        if (++digits == 2)
            break;
    }
    return static_cast<std::uint8_t>(value);
}

std::uint8_t DecimalByteToInt(const AnsiString& text)
{
    // Once the joined number passes 255 further digits cannot bring it back, so stop counting there
    // (a long run of digits must not overflow).
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            continue;
        // Digits are joined across other characters: "1a2" gives 12.
        value = value * 10 + (c - '0');
        if (value > 255)
            return 0;
    }
    return static_cast<std::uint8_t>(value);
}

ByteParseResult ParseByteSequence(const AnsiString& text, std::uint8_t* buffer, std::size_t capacity)
{
    ByteParseResult result;
    if (buffer == nullptr || capacity == 0) {
        // With no room at all, a text counts as cut as soon as it holds anything but blanks.
        result.truncated = !text.empty() && text.find_first_not_of(' ') != AnsiString::npos;
        return result;
    }
    const std::size_t limit = capacity - 1; // room for the terminating 0
    std::size_t n = 0;
    // A refused byte sets the truncated flag, which also ends the outer loop, so the number branch
    // can ignore the return value.
    auto put = [&](std::uint8_t b) {
        if (n >= limit) {
            result.truncated = true;
            return false;
        }
        buffer[n++] = b;
        return true;
    };

    const std::size_t len = text.size();
    std::size_t p = 0;
    while (p < len && !result.truncated) {
        const char c = text[p];
        if (c == ' ') {
            ++p;
        } else if (c == '"') {
            ++p;
            // Blanks inside quotes are bytes like any other character.
            while (p < len && text[p] != '"') {
                if (!put(static_cast<std::uint8_t>(text[p])))
                    break;
                ++p;
            }
            ++p; // past the closing quote (or the end)
        } else {
            // Only a blank ends a number, so in 13"a" the quoted part belongs to the token and is
            // skipped, which gives 13.
            std::size_t end = text.find(' ', p);
            if (end == AnsiString::npos)
                end = len;
            const bool hex = c == '$';
            const AnsiString token = text.substr(hex ? p + 1 : p, end - (hex ? p + 1 : p));
            put(hex ? HexByteToInt(token) : DecimalByteToInt(token));
            p = end;
        }
    }
    // n stops at capacity - 1, so the terminating 0 still fits.
    buffer[n] = 0;
    result.count = static_cast<int>(n);
    return result;
}

ByteSequence ParseByteSequence(const AnsiString& text)
{
    ByteSequence seq;
    const ByteParseResult r = ParseByteSequence(text, seq.bytes.data(), seq.bytes.size());
    seq.count = r.count;
    seq.truncated = r.truncated;
    return seq;
}

AnsiString BytePreviewText(const std::uint8_t* bytes, std::size_t count)
{
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString s;
    s.reserve(count * 3);
    // 85 bytes make exactly 255 characters, where the loop ends; the cut below matters only for a
    // limit that is not a multiple of three.
    for (std::size_t i = 0; i < count && s.size() < static_cast<std::size_t>(kBytePreviewMaxLength); ++i) {
        s += ' ';
        s += kHex[HighNibble(bytes[i])];
        s += kHex[LowNibble(bytes[i])];
    }
    if (s.size() > static_cast<std::size_t>(kBytePreviewMaxLength))
        s.resize(kBytePreviewMaxLength);
    return s;
}

AnsiString BytePreviewText(const ByteSequence& seq)
{
    return BytePreviewText(seq.bytes.data(), static_cast<std::size_t>(seq.count));
}

AnsiString ByteSequenceCutNote()
{
    // The 255 in these texts is kByteBufferSize less the terminating 0 and has to follow it.
    return Lang3("Die Bytefolge ist länger als 255 Bytes und wurde gekürzt.",
                 "The byte sequence is longer than 255 bytes and was cut.",
                 "La séquence d´octets dépasse 255 octets et a été tronquée.");
}

} // namespace mx
