/*
 * Paints one component off screen and counts the pixels that `matches` accepts.
 */
#include "support/symbol_pixels.h"

#include <QImage>
#include <QPainter>

#include "core/grundbt.h"
#include "core/registry.h"

namespace mx::test {

int CountSymbolPixels(const char* className, TColor symbolColor, bool mirrored,
                      const std::function<bool(const QColor&)>& matches)
{
    auto obj = CreateObjectByName(className);
    auto* c = dynamic_cast<TIOBauteil*>(obj.get());
    // -1 means the name gave no TIOBauteil, while 0 means nothing matched.
    if (!c)
        return -1;
    c->SymbolColor = symbolColor;
    c->SetMirrored(mirrored);
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // Point (200, 200) lands on pixel (0, 0), so the image shows 200 to 599 both ways. The
        // painter ends with this block, before the pixels are read.
        p.translate(-200, -200);
        c->PaintSymbol(p);
    }
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += matches(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace mx::test
