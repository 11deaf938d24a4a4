#include "net/net_helpers.h"

#include <QString>

#include "platform/message.h"
#include "platform/text.h"

namespace mx {

bool ParseIntText(const AnsiString& text, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= text.size())
        return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * base + digit;
        if (v > (std::int64_t(1) << 32))
            return false;
    }
    if (negative)
        v = -v;
    // Hexadecimal texts may give the full 32-bit pattern.
    if (base == 16 && v > INT32_MAX && v <= UINT32_MAX)
        v -= std::int64_t(1) << 32;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = std::int32_t(v);
    return true;
}

bool ApplyPortText(const AnsiString& text, std::uint16_t& port)
{
    std::int32_t v = 0;
    if (!ParseIntText(text, v)) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToQ(text)), QString(),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    port = std::uint16_t(std::uint32_t(v) & 0xFFFFu);
    return true;
}

} // namespace mx
