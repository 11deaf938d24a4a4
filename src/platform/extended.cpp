#include "platform/extended.h"

#include <cstring>

namespace mx {

// x86-64 stores long double in 16 bytes of which the first 10 are the x87 value; copy only those.
Extended10 EncodeExtended(Extended value)
{
    Extended10 out{};
    unsigned char raw[sizeof(Extended)] = {};
    std::memcpy(raw, &value, sizeof(Extended));
    std::memcpy(out.data(), raw, 10);
    return out;
}

Extended DecodeExtended(const std::uint8_t* bytes)
{
    unsigned char raw[sizeof(Extended)] = {};
    std::memcpy(raw, bytes, 10);
    Extended value;
    std::memcpy(&value, raw, sizeof(Extended));
    return value;
}

double DecodeDouble(const std::uint8_t* bytes)
{
    double d;
    std::memcpy(&d, bytes, 8);
    return d;
}

} // namespace mx
