/*
 * Turns the end of a text into a 16-bit number, walking backwards so that the weight starts at 1
 * whatever the length.
 */
#include "components/logic/hex_to_word.h"

namespace mx {

std::uint16_t HexToWord(const AnsiString& text)
{
    unsigned value = 0;
    unsigned weight = 1;
    int taken = 0;
    // "1A" gives 10 * 1 + 1 * 16 = 26; four digits reach at most 65535.
    for (auto it = text.rbegin(); it != text.rend() && taken < 4; ++it, ++taken, weight *= 16) {
        const char c = *it;
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        value += digit * weight;
    }
    return std::uint16_t(value);
}

} // namespace mx
