/*
 * Packs link values and requests into 16-byte packets, unpacks them, and cuts a received byte
 * stream back into packets. The assembler keeps a partly filled buffer between calls of Feed, so
 * packet borders need not match the blocks the socket delivers.
 */
#include "net/link_packet.h"

#include <algorithm>
#include <cstring>

#include "platform/extended.h"
#include "platform/rounding.h"

namespace mx {

namespace {
LinkBytes encode(std::uint8_t channel, LinkKind kind, Extended value)
{
    LinkBytes out{};
    if (kind == LinkKind::Value) {
        const Extended10 v = EncodeExtended(value);
        std::memcpy(out.data(), v.data(), v.size());
    }
    out[10] = static_cast<std::uint8_t>(kind);
    out[11] = channel;
    return out;
}
} // namespace

LinkBytes EncodeLinkValue(std::uint8_t channel, Extended value)
{
    return encode(channel, LinkKind::Value, value);
}

LinkBytes EncodeLinkRequest(std::uint8_t channel)
{
    return encode(channel, LinkKind::Request, 0);
}

LinkPacket DecodeLinkPacket(const std::uint8_t* bytes)
{
    LinkPacket p;
    p.value = DecodeExtended(bytes);
    p.kind = bytes[10];
    p.channel = bytes[11];
    return p;
}

Extended DigitalWordToLinkValue(std::uint16_t word)
{
    // The 0.1 disappears again in LinkValueToDigitalWord: word 5 travels as 5.1 and rounds to 5.
    return Extended(word) + 0.1L;
}

std::uint16_t LinkValueToDigitalWord(Extended value)
{
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(RoundEven(value)) & 0xFFFFu);
}

void LinkPacketAssembler::Feed(const std::uint8_t* data, std::size_t size,
                               const std::function<void(const LinkPacket&)>& onPacket)
{
    while (size > 0) {
        // With 10 bytes held and 20 arriving, 6 complete the packet and the other 14 wait.
        const std::size_t take = std::min(size, kLinkPacketSize - m_fill);
        std::memcpy(m_buffer.data() + m_fill, data, take);
        m_fill += take;
        data += take;
        size -= take;
        if (m_fill == kLinkPacketSize) {
            // Cleared before the callback, so Pending() already gives 0 inside it.
            m_fill = 0;
            if (onPacket)
                onPacket(DecodeLinkPacket(m_buffer.data()));
        }
    }
}

} // namespace mx
