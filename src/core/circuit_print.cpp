/*
 * Works out how a sheet is scaled and shifted onto a printer page or a preview box, and paints it
 * that way. Both mappings end in finish(), and Map() and PaintCircuit() use its rounded values
 * instead of Scale, so that computed points and painting agree.
 */
#include "core/circuit_print.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/grundbt.h"
#include "core/sheet.h"

namespace mx {

namespace {

int nearest(double v)
{
    return int(std::lround(v));
}

TPrintMapping finish(double scale, int offsetX, int offsetY)
{
    // A scale of 0.3336 with an offset of 100 gives an extent of 334 and an origin of 33.
    TPrintMapping m;
    m.Scale = scale;
    m.ViewportExtent = nearest(scale * 1000);
    m.OffsetX = offsetX;
    m.OffsetY = offsetY;
    m.OriginX = nearest(offsetX * scale);
    m.OriginY = nearest(offsetY * scale);
    return m;
}

} // namespace

double PrintZoomFactor(int position)
{
    return std::exp(std::log(10.0) * (200 - position) / 100) / 10;
}

QPointF TPrintMapping::Map(QPointF p) const
{
    const double f = ViewportExtent / 1000.0;
    return {OriginX + p.x() * f, OriginY + p.y() * f};
}

TPrintMapping PrinterMapping(const TPlatine& sheet, QSize page, double zoom)
{
    const double w = TPlatine::kExtent, h = TPlatine::kExtent;
    const double rw = page.width() / w, rh = page.height() / h;
    // The smaller ratio lets the whole sheet fit in both directions at zoom 1.
    const double scale = (rw < rh ? rw : rh) * zoom;
    return finish(scale, sheet.Print.OriginX, sheet.Print.OriginY);
}

TPrintMapping PreviewMapping(const TPlatine& sheet, QSize preview, double zoom, bool centre,
                             QPoint& previewOffset)
{
    const double w = TPlatine::kExtent, h = TPlatine::kExtent;
    const double scale = std::min(preview.height() / h, preview.width() / w) * zoom;
    // A box without size would lead to a division by zero below; previewOffset stays as it is.
    if (scale <= 0)
        return finish(1, sheet.Print.OriginX, sheet.Print.OriginY);
    int offX = nearest(previewOffset.x() / scale);
    int offY = nearest(previewOffset.y() / scale);
    TRect r;
    if (centre && sheet.ObjectBounds(false, &r)) {
        // A box 400 wide at scale 0.5 is 800 units; objects from 100 to 300 get offset 200, which
        // puts their middle at 400.
        offX = nearest(preview.width() / 2.0 / scale - r.Left - (r.Right - r.Left) / 2.0);
        offY = nearest(preview.height() / 2.0 / scale - r.Top - (r.Bottom - r.Top) / 2.0);
        previewOffset = QPoint(nearest(scale * offX), nearest(scale * offY));
    }
    return finish(scale, offX, offY);
}

void PaintCircuit(TPlatine& sheet, QPainter& canvas, const TPrintMapping& m, bool blackWhite)
{
    canvas.save();
    canvas.translate(m.OriginX, m.OriginY);
    const double f = m.ViewportExtent / 1000.0;
    canvas.scale(f, f);
    const bool gradients = GradientsEnabled();
    TPlatine* top = sheet.TopSheet();
    top->MonochromePaint = blackWhite;
    if (blackWhite)
        SetGradientsEnabled(false);
    // Reaches one sheet extent beyond each edge, so objects lying outside the sheet are included.
    const QRectF all(-TPlatine::kExtent, -TPlatine::kExtent, 3.0 * TPlatine::kExtent, 3.0 * TPlatine::kExtent);
    sheet.PaintObjects(canvas, all);
    top->MonochromePaint = false;
    // The gradient switch outlives this call, so the value found at the start is put back.
    SetGradientsEnabled(gradients);
    canvas.restore();
}

} // namespace mx
