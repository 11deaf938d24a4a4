#pragma once
// Pin helpers shared by the multi-bit components: data inputs are read least significant bit first ("D0"
// first), value outputs are ordered most significant bit first ("Q7" .. "Q0").

#include <cstdint>
#include <string>

#include "core/component.h"

namespace mx::bits {

// Sum of 2^i over the data inputs D0..D(width-1) that read HIGH; D0 is input `first`.
inline std::int32_t ReadData(const TIOBauteil& c, int first, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        if (c.ReadInputLogic(first + i))
            v |= std::uint32_t(1) << i;
    return static_cast<std::int32_t>(v);
}

// Writes bit i of the value to the output named Qi; outputs first .. first+width-1 are Q(width-1) .. Q0.
inline void WriteQ(TIOBauteil& c, int first, int width, std::uint32_t value)
{
    for (int i = 0; i < width; ++i)
        c.WriteOutputLogic(first + width - 1 - i, (value >> i) & 1u);
}

inline void NameData(TIOBauteil& c, int first, int width)
{
    for (int i = 0; i < width; ++i)
        c.Inputs[first + i]->Name = "D" + std::to_string(i);
}

inline void NameQ(TIOBauteil& c, int first, int width)
{
    for (int i = 0; i < width; ++i)
        c.Outputs[first + width - 1 - i]->Name = "Q" + std::to_string(i);
}

} // namespace mx::bits
