#pragma once
// Counts the pixels of a component's symbol that match a colour test: the component is created by class
// name, given the symbol colour and the mirroring, and painted into a white 400 × 400 image.

#include <functional>

#include <QColor>

#include "platform/types.h"

namespace mx::test {

int CountSymbolPixels(const char* className, TColor symbolColor, bool mirrored,
                      const std::function<bool(const QColor&)>& matches);

// Pure green, the symbol colour the tests use, and the red of sketches and selection.
inline bool IsGreenInk(const QColor& px)
{
    return px.green() > 180 && px.red() < 90 && px.blue() < 90;
}
inline bool IsRedInk(const QColor& px)
{
    return px.red() > 180 && px.green() < 90 && px.blue() < 90;
}

} // namespace mx::test
