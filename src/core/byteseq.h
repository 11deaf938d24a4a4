#pragma once
// Byte-sequence texts: the one-line notation in which users type the fixed byte strings of serial and TCP
// components (prefix, suffix, synchronisation bytes, numbered sequences). Tokens are separated by blanks:
//   "text"  every character up to the next quote is one byte (no escape; an open quote runs to the end)
//   $hh     hexadecimal byte (first two hex digits of the token)
//   ddd     decimal byte (all digits of the token; above 255 gives 0)
// Unreadable tokens give 0; the parser never fails.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace mx {

// The callers' buffers: 256 bytes, i.e. at most 255 sequence bytes plus the terminating 0.
constexpr std::size_t kByteBufferSize = 256;
// What the dialogs let a user type; such a text always fits a buffer.
constexpr int kByteTextMaxLength = 200;
// The hexadecimal preview is cut at this many characters.
constexpr int kBytePreviewMaxLength = 255;

struct ByteParseResult {
    int count = 0;          // bytes written, the terminating 0 not counted
    bool truncated = false; // the text held more bytes than the buffer; the rest was dropped
};

// Writes the bytes of `text` into `buffer` followed by one 0. At most capacity - 1 bytes are written; a text
// with more (only possible for texts that did not pass a dialog, e.g. from a project file) is cut there and
// reported in the result. A capacity of 0 writes nothing.
ByteParseResult ParseByteSequence(const AnsiString& text, std::uint8_t* buffer, std::size_t capacity);

// A buffer of the callers' usual size together with the result.
struct ByteSequence {
    std::array<std::uint8_t, kByteBufferSize> bytes{};
    int count = 0;
    bool truncated = false;
    const std::uint8_t* data() const { return bytes.data(); }
};
ByteSequence ParseByteSequence(const AnsiString& text);

// Value of the first two hexadecimal digit characters of the text, others skipped; 0 when there is none.
std::uint8_t HexByteToInt(const AnsiString& text);
// All decimal digits of the text joined and read as one number; 0 when there is none or it exceeds 255.
std::uint8_t DecimalByteToInt(const AnsiString& text);

constexpr std::uint8_t HighNibble(std::uint8_t b)
{
    return static_cast<std::uint8_t>(b >> 4);
}
constexpr std::uint8_t LowNibble(std::uint8_t b)
{
    return static_cast<std::uint8_t>(b & 0x0F);
}

// " 0D 0A": each byte as a blank and two upper-case hex digits, cut at kBytePreviewMaxLength characters.
AnsiString BytePreviewText(const std::uint8_t* bytes, std::size_t count);
AnsiString BytePreviewText(const ByteSequence& seq);

// Note for the user when a text was cut to the buffer (German/English/French by the language index).
AnsiString ByteSequenceCutNote();

} // namespace mx
