/*
 * Converts between 16-bit values and hexadecimal text without ever reporting an error.
 */
#include "core/hex_text.h"

#include "platform/text.h"

namespace mx {

std::uint16_t HexToWord(const AnsiString& text)
{
    std::uint32_t value = 0;
    std::uint32_t weight = 1;
    const int n = int(text.size());
    for (int k = 0; k < 4 && k < n; ++k) {
        const unsigned char c = AnsiToUpper(static_cast<unsigned char>(text[n - 1 - k]));
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // An unknown character still uses up its weight: "0x1F" gives 15 + 16 + 0 + 0 = 31.
        value += digit * weight;
        weight *= 16;
    }
    return std::uint16_t(value);
}

AnsiString WordToHex4(std::uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    AnsiString s(4, '0');
    for (int i = 3; i >= 0; --i) {
        // Filled from the right, so higher digits drop out: 0x12345 gives "2345".
        s[i] = digits[value & 0xF];
        value >>= 4;
    }
    return s;
}

} // namespace mx
