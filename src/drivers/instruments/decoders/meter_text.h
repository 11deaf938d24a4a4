#pragma once
// Text rules shared by the meter decoders: the meters' number and unit texts, positions counted from 1 as the
// protocol descriptions count columns.

#include <cstddef>

#include "platform/types.h"

namespace mx {

// The meters' decimal reader: blanks in front, an optional sign, digits with at most one '.', an optional
// exponent (E or e, optional sign, digits), blanks behind. Anything else (empty, " O.L", "1,5", "12a") is 0.
long double ReadMeterNumber(const AnsiString& text);

// Factor of the unit text's prefix: 1 for "" and exactly "psi"; else by the first character p 1e-12,
// n 1e-9, u and µ (0xB5) 1e-6, m 1e-3, k and K 1e3, M 1e6, G 1e9, anything else 1.
long double UnitPrefixFactor(const AnsiString& unit);

// Without leading and trailing blanks (character 32 only); of at most the first 255 characters.
AnsiString TrimBlanks(const AnsiString& text);

// The first run of characters from "+-.0123456789E"; empty when there is none.
AnsiString ExtractNumberText(const AnsiString& text);

// True when the text holds "OL" or "O.L" (the meters' overload display).
bool ShowsOverload(const AnsiString& text);

namespace meter_text {

// Pascal Copy: count characters from the 1-based position; nothing outside the text.
AnsiString Copy(const AnsiString& text, int position, int count);
// Columns from..to (1-based, inclusive), trimmed of blanks and cut to maxLength.
AnsiString Field(const AnsiString& text, int from, int to, std::size_t maxLength);
// 1-based position of the first occurrence, 0 when absent.
int Pos(const AnsiString& needle, const AnsiString& text);
bool Contains(const AnsiString& text, const AnsiString& needle);

} // namespace meter_text

} // namespace mx
