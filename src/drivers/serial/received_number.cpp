/*
 * Passes a text to ParseNumber only if it starts with "$" or "%", holds a digit, or contains TRUE
 * or FALSE in either case. "abc" and the empty text thus give kOutOfRangeValue.
 */
#include "drivers/serial/received_number.h"

#include <algorithm>
#include <cctype>

#include "core/numtext.h"

namespace mx {

Extended ReceivedNumber(const AnsiString& text)
{
    AnsiString upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const bool readable = (!text.empty() && (text[0] == '$' || text[0] == '%')) ||
                          std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) ||
                          upper.find("TRUE") != AnsiString::npos || upper.find("FALSE") != AnsiString::npos;
    return readable ? ParseNumber(text) : kOutOfRangeValue;
}

} // namespace mx
