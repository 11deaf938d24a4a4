/*
 * Turns the port text of a dialog into a 16-bit port number.
 */
#include "net/net_helpers.h"

#include <QString>

#include "platform/message.h"
#include "platform/text.h"

namespace mx {

bool ApplyPortText(const AnsiString& text, std::uint16_t& port)
{
    std::int32_t v = 0;
    if (!ApplyIntText(text, v))
        return false;
    // Values outside 16 bits wrap: -1 becomes 65535.
    port = std::uint16_t(std::uint32_t(v) & 0xFFFFu);
    return true;
}

} // namespace mx
