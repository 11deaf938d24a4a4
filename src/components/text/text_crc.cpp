/*
 * Computes a CRC bit by bit with a right-shifting register, so values given most significant bit
 * first are reflected on the way in and out. Calculate turns the pins into a width of 1 to 32,
 * 32-bit patterns and flags, then hands them to ComputeStringCrc, which keeps no state between
 * calls.
 */
#include "components/text/text_crc.h"

#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TBTStrCRC)

const TextDesc TBTStrCRC::kDesc{"$CRC", "$CRC", "CRC", 8, 1, false, 35012};

std::uint32_t ComputeStringCrc(const AnsiString& text, std::uint32_t initial, unsigned flags, int width,
                               std::uint32_t polynomial, std::uint32_t finalXor)
{
    std::uint32_t reg = Reflect(initial, width);
    // At width 8 an unreflected polynomial 0x07 becomes 0xE0, matching the right shift.
    const std::uint32_t poly = (flags & kCrcPolyReflected) ? polynomial : Reflect(polynomial, width);
    for (const char ch : text) {
        std::uint32_t c = static_cast<unsigned char>(ch);
        // The loop consumes bit 0 first, so reversing the byte feeds its top bit first.
        if (!(flags & kCrcReflectInput))
            c = Reflect(c, 8);
        for (int i = 0; i < 8; ++i) {
            if ((c ^ reg) & 1u)
                reg = (reg >> 1) ^ poly;
            else
                reg >>= 1;
            c >>= 1;
        }
    }
    // The register ends in reflected form; without the flag it is turned back before the XOR.
    if (!(flags & kCrcReflectOutput))
        reg = Reflect(reg, width);
    return finalXor ^ reg;
}

void TBTStrCRC::NameInputs() { SetInputNames({"$D", "C", "P", "I", "/R1", "/R2", "/R3", "FX"}); }
void TBTStrCRC::NameOutputs() { SetOutputNames({"CRC"}); }

namespace {

// Rounded ties-to-even and taken as 32 bits in two's complement (-1 is 0xFFFFFFFF).
std::uint32_t Pattern(Extended x) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(RoundEven(x))); }

} // namespace

void TBTStrCRC::Calculate()
{
    const AnsiString text = ReadInputString(kData);
    Extended w = ReadInputAnalog(kWidth);
    // The negated test also catches NaN, which w < 1 would let through.
    if (!(w >= 1))
        w = 1;
    if (w > 32)
        w = 32;
    const int width = int(RoundEven(w));
    const std::uint32_t p = Pattern(ReadInputAnalog(kPoly));
    const std::uint32_t i = Pattern(ReadInputAnalog(kInit));
    const std::uint32_t fx = Pattern(ReadInputAnalog(kFinalXor));
    unsigned flags = 0;
    // A LOW pin sets its flag, so the logic is inverted here.
    if (!ReadInputLogic(kR1))
        flags |= kCrcReflectInput;
    if (!ReadInputLogic(kR3))
        flags |= kCrcReflectOutput;
    if (!ReadInputLogic(kR2))
        flags |= kCrcPolyReflected;
    WriteOutputAnalog(0, Extended(ComputeStringCrc(text, i, flags, width, p, fx)));
}

} // namespace mx
