#pragma once
// Windows colour values (0x00BBGGRR) as the model stores them, and their Qt counterparts.

#include <QColor>

#include "platform/types.h"

namespace mx {

inline QColor WinColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline TColor ToWinColor(const QColor& c)
{
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Colours the symbols use.
constexpr TColor kClBlack = 0x000000;
constexpr TColor kClRed = 0x0000FF;
constexpr TColor kClMaroon = 0x000080;
constexpr TColor kClGray = 0x808080;
constexpr TColor kClSilver = 0xC0C0C0;
constexpr TColor kClLime = 0x00FF00;
constexpr TColor kClWhite = 0xFFFFFF;

} // namespace mx
