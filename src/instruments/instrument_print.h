#pragma once
// Printing of the instrument windows (oscilloscope, logic analyser): their print settings, the preview on the
// recorder's TPreviewDlg, and the page mapping both share. Logical units of a printed page are the pixels of
// the instrument's display; the headline lies above it, the footer and comment lines below.

#include <functional>
#include <vector>

#include <QPoint>
#include <QSize>
#include <QString>

#include "platform/types.h"

class QPainter;
class QPrinter;
class QWidget;

namespace mx {

class TPreviewDlg;

struct TInstrumentPrint {
    Extended ZoomFactor = 1.0L;
    int ZoomPosition = 0;
    QPoint PrintOrigin;       // of the page being painted (display pixels)
    QPoint StoredPrintOrigin; // the origin the preview left, used on the printer
    QPoint StoredPreviewOffset;
    AnsiString Headline;
    std::vector<AnsiString> CommentLines;
    bool BlackWhite = false;
    bool PageCentre = false;
    bool Background = false;
    int PrinterIndex = -1;
    int Orientation = 0; // 0 portrait, 1 landscape
};

// What an instrument paints onto a page. `preview` is the open dialog while the preview paints, else nullptr.
using InstrumentPagePainter =
    std::function<void(QPainter& canvas, QSize target, TPreviewDlg* preview, bool blackWhite, bool background)>;

// Computes the scale and origin of a page (window and display sizes of the instrument, the target's size) and
// sets the painter's mapping, so that display pixels are logical units. On the preview the box is painted
// white, a centred page moves the dialog's offset, and the stored origin follows. False when nothing can be
// drawn (empty sizes).
bool SetInstrumentPageMapping(QPainter& canvas, TInstrumentPrint& ps, QSize window, QSize display, QSize target,
                              TPreviewDlg* preview);

// The print preview: settings into the dialog, modal run, settings back unless cancelled, and printing when
// the dialog's "Drucken" button closed it. `prepare` may adjust the dialog before it shows. Returns the modal
// result.
int ShowInstrumentPreview(QWidget* owner, TInstrumentPrint& ps, const InstrumentPagePainter& paint,
                          const std::function<void()>& printNow,
                          const std::function<void(TPreviewDlg&)>& prepare = {});

// Prints at once with the stored settings on the stored printer; the job is named `title`. False (and a
// message) when the printer could not be opened.
bool PrintInstrument(TInstrumentPrint& ps, const QString& title, const InstrumentPagePainter& paint);
bool PrintInstrumentTo(QPrinter& printer, TInstrumentPrint& ps, const QString& title,
                       const InstrumentPagePainter& paint);

// Text with its top-left corner at (x, y), as the page layouts place it.
void TextOutTopLeft(QPainter& p, int x, int y, const QString& text);

} // namespace mx
