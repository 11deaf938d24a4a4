#pragma once
// A cyclic redundancy check over the bytes of a text, every parameter taken from a pin: width "C",
// polynomial "P", initial value "I", final XOR "FX" and the active-LOW reflection switches "/R1" (input),
// "/R2" (polynomial given reflected) and "/R3" (output).

#include <cstdint>

#include "components/text/text_common.h"

namespace mx {

// Flag bits of ComputeStringCrc.
enum CrcFlag : unsigned {
    kCrcReflectInput = 1,  // "/R1" LOW
    kCrcReflectOutput = 2, // "/R3" LOW
    kCrcPolyReflected = 4, // "/R2" LOW
};

// The register runs least significant bit first; the reflections make the result equal to the usual
// most-significant-bit-first definition where the flags ask for it. FX applies to all 32 bits.
std::uint32_t ComputeStringCrc(const AnsiString& text, std::uint32_t initial, unsigned flags, int width,
                               std::uint32_t polynomial, std::uint32_t finalXor);

class TBTStrCRC : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrCRC)
    enum Input { kData = 0, kWidth = 1, kPoly = 2, kInit = 3, kR1 = 4, kR2 = 5, kR3 = 6, kFinalXor = 7 };
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;
};

} // namespace mx
