#pragma once
// The wire unit of the TCP link between program instances: 16 bytes, no header, packets back to back.
//   0..9   value, 80-bit extended, little-endian (significand, then sign and exponent)
//   10     kind: 0 value, 1 request (any other kind is ignored by receivers)
//   11     channel 0..255
//   12..15 reserved, sent as 0 and ignored
// A request carries 0 in the value bytes. Digital channels carry the 16-bit word of their pins plus 0.1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/types.h"

namespace mx {

constexpr std::size_t kLinkPacketSize = 16;
constexpr std::uint16_t kLinkDefaultPort = 30000;

enum class LinkKind : std::uint8_t { Value = 0, Request = 1 };

using LinkBytes = std::array<std::uint8_t, kLinkPacketSize>;

struct LinkPacket {
    Extended value = 0;
    std::uint8_t kind = 0; // as received; LinkKind for the known ones
    std::uint8_t channel = 0;
};

LinkBytes EncodeLinkValue(std::uint8_t channel, Extended value);
LinkBytes EncodeLinkRequest(std::uint8_t channel);
LinkPacket DecodeLinkPacket(const std::uint8_t* bytes);

// The value a digital channel sends for its pin word, and the word a receiver takes from a value (nearest
// integer, low 16 bits; NaN and values beyond the 64-bit range give 0).
Extended DigitalWordToLinkValue(std::uint16_t word);
std::uint16_t LinkValueToDigitalWord(Extended value);

// Cuts a byte stream into packets. Bytes of an incomplete packet wait for the rest; at most 15 are ever held.
class LinkPacketAssembler {
public:
    // Calls `onPacket` for every packet completed by these bytes.
    void Feed(const std::uint8_t* data, std::size_t size,
              const std::function<void(const LinkPacket&)>& onPacket);
    std::size_t Pending() const { return m_fill; }
    void Reset() { m_fill = 0; }

private:
    LinkBytes m_buffer{};
    std::size_t m_fill = 0;
};

} // namespace mx
