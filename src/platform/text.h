#pragma once
// Windows-1252 texts of the model and their conversion at the Qt and file boundaries. Qt's Latin-1 codec is
// not Windows-1252 (0x80-0x9F differ), so the code page is kept here as an exact table.

#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "platform/types.h"

namespace mx {

// Windows-1252 byte → Unicode code point. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 controls of the same value, as Windows does, so every byte survives a round trip.
char16_t Cp1252ToUnicode(unsigned char byte);
// Unicode code point → Windows-1252 byte, or -1 when the code page has no such character.
int UnicodeToCp1252(char32_t codePoint);

QString AnsiToQ(const AnsiString& text);
// Characters the code page lacks become '?'.
AnsiString QToAnsi(const QString& text);
// A text of the desktop's formats (numbers, dates, times): as QToAnsi, but the spaces the code page lacks, such
// as the French digit group separator U+202F, become the no-break space.
AnsiString LocaleTextToAnsi(const QString& text);

std::string AnsiToUtf8(const AnsiString& text);
// Invalid UTF-8 sequences and characters the code page lacks become '?'.
AnsiString Utf8ToAnsi(std::string_view utf8);

// The text of a file a user or an older version may have written: UTF-8 (a byte-order mark dropped) when the
// bytes are valid UTF-8, else Windows-1252, as older files hold it, so no character is lost.
QString DecodeTextFile(const QByteArray& bytes);

// True when every byte is below 0x80.
bool IsSevenBit(const AnsiString& text);

// Case mapping of the code page (ä ↔ Ä, š ↔ Š, ÿ ↔ Ÿ, ...); ß and µ have no single-byte capital and stay.
unsigned char AnsiToUpper(unsigned char c);
unsigned char AnsiToLower(unsigned char c);
AnsiString AnsiUpperCase(const AnsiString& text);
AnsiString AnsiLowerCase(const AnsiString& text);
// The same mapping on a Unicode text, character by character (the length stays): the one case rule of every
// name the program makes from a file name. Characters the code page lacks stay as they are: Unicode's own
// rules would make one name of two ("ß"/"ss", "ς"/"σ") or a Greek letter of "µ".
QString CodePageUpper(const QString& text);
QString CodePageLower(const QString& text);

// Case-insensitive comparison: < 0, 0 or > 0. Orders by the upper-case bytes (not by a locale's collation).
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
inline bool AnsiSameText(const AnsiString& a, const AnsiString& b)
{
    return AnsiCompareText(a, b) == 0;
}

} // namespace mx
