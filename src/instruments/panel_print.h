#pragma once
// Printing of the front panel: a picture of the panel as it stands, with a headline above and comment lines
// below, through the recorders' print preview or straight to the printer (the panel activation component).
// The options are the panel window's (`TFrontplatte::Print`), stored with the project.

#include <QImage>
#include <QSize>

class QPainter;
class QPrinter;
class QWidget;

namespace mx {

struct PanelPrintOptions;
class TFrontplatte;
class TPreviewDlg;

// Draws the picture, headline and comments onto a page or the preview's box of size `target`. `window` is
// the panel window's outer size, which the page is scaled to. On the preview the box is painted white, a
// centred picture moves the dialog's offset, and the offset printed next follows the preview.
void RenderPanel(QPainter& canvas, QSize target, const QImage& picture, QSize window, PanelPrintOptions& options,
                 TPreviewDlg* preview);

// Prints at once with the stored options on the stored printer (the default one when it no longer exists);
// the job is named "FPL". False (and a message) when the printer could not be opened.
bool PrintPanel(PanelPrintOptions& options, const QImage& picture, QSize window);
bool PrintPanelTo(QPrinter& printer, PanelPrintOptions& options, const QImage& picture, QSize window);

// The preview: options into the dialog, modal run, options back unless cancelled, printing when the dialog's
// "Drucken" button closed it. Returns the modal result.
int PrintPanelWithPreview(QWidget* owner, PanelPrintOptions& options, const QImage& picture, QSize window);

// The window's print requests (its print button, the menu, the activation component): the panel's picture
// is taken, then printed with or without the preview.
void InstallPanelPrinting(TFrontplatte& window);

} // namespace mx
