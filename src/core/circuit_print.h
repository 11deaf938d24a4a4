#pragma once
// Printing a sheet on one page: the zoom factor of the zoom position, the mapping of sheet units onto the
// printer page or the preview (window 1000 × 1000 onto a viewport of scale × 1000, both rounded as the
// printer works), and the painting with the black-and-white switch.

#include <QPoint>
#include <QSize>

class QPainter;

namespace mx {

class TPlatine;

// 10^((100 − position) / 100): 100 gives 1, 0 gives 10, 200 gives 0.1.
double PrintZoomFactor(int position);

struct TPrintMapping {
    double Scale = 1;       // device pixels per sheet unit before rounding
    int ViewportExtent = 0; // nearest integer to Scale × 1000 (the window extent is 1000)
    int OffsetX = 0, OffsetY = 0; // sheet units
    int OriginX = 0, OriginY = 0; // nearest integers to offset × scale
    // Device point of a sheet point.
    QPointF Map(QPointF sheetPoint) const;
};

// The printer page: scale from the whole sheet area fitted to the page, times the zoom factor; the sheet's
// offsets.
TPrintMapping PrinterMapping(const TPlatine& sheet, QSize page, double zoom);
// The preview: scale from the preview box, times the zoom factor; offsets from the preview offsets, or, when
// centred, the objects' rectangle put in the middle and `previewOffset` recomputed. The sheet keeps its print
// settings: the dialog stores the mapping's offsets as the print origin only when it is left with OK.
TPrintMapping PreviewMapping(const TPlatine& sheet, QSize preview, double zoom, bool centre,
                             QPoint& previewOffset);

// Paints every object of the sheet through the mapping, in black and white (gradients off) when asked.
void PaintCircuit(TPlatine& sheet, QPainter& canvas, const TPrintMapping& mapping, bool blackWhite);

} // namespace mx
