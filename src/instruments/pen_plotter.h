#pragma once
// TStiftplotter: the pen plotter's panel element. The circuit moves a pen over a sheet in user units; lines
// are drawn into an off-screen 32-bit buffer under a cartesian or polar grid, and painting copies the buffer.
// Fading blends the background over the whole buffer every 50 ms and draws the grid again, so old lines
// vanish while the grid stays. The drawing is not stored with the project.

#include <QImage>
#include <QWidget>

#include "instruments/instrument_print.h"
#include "panel/fp_element.h"

class QMenu;

namespace mx {

class TPreviewDlg;

class TStiftplotter : public TFP_Element {
    MX_CLASS(TStiftplotter, TFP_Element)
public:
    TStiftplotter();

    QWidget* PlotBox = nullptr; // paints Buffer; transparent for the mouse
    QWidget* Marker = nullptr;  // the pen position, 7 × 7
    QImage Buffer;              // the drawing, the size of PlotBox
    QMenu* PopupMenu = nullptr;

    Extended PenX = 0, PenY = 0;
    bool PenDown = false;
    std::uint8_t PenRed = 0, PenGreen = 0, PenBlue = 0;
    std::uint8_t PenWidth = 0;
    int FadeLevel = 0;
    Extended RangeXMin = -10, RangeYMin = -10, RangeXMax = 10, RangeYMax = 10;
    int LastPixelX = 0, LastPixelY = 0;
    bool LastValid = false;
    std::uint8_t GridType = 1; // 0 none, 1 cartesian, 2 polar
    bool CentreLineX = true, CentreLineY = true;
    bool GridInForeground = false;
    TColor PlotGridColour = 12632256;
    TColor TextColour = 0;
    AnsiString UnitX = "V", UnitY = "V";
    AnsiString LabelXMin, LabelXMax, LabelYMin, LabelYMax;
    AnsiString ShownXMin, ShownXMax, ShownYMin, ShownYMax;
    bool LabelLeft = true, LabelRight = true, LabelTop = true, LabelBottom = true;
    std::uint8_t ExportFormat = 0; // 0 JPEG, 1 bitmap
    bool Saving = false;
    // PrintScale is ZoomFactor, PageOffset the stored print origin, PreviewOffset the stored preview offset.
    TInstrumentPrint PrintSettings;

    void Plot();
    void ClearPlot();
    void DrawFrame();
    void DrawGrid();
    void DrawLabels();
    void FadePlot();
    void ResizePlot();
    QImage PlotBitmap() const;
    void CopyToClipboard();
    // Writes the drawing as JPEG or bitmap (by ExportFormat), replacing the file whole; false with a reason.
    bool SaveToFile(const QString& name, QString* error = nullptr);
    // Saves into the data folder (default: the program's) under hint + date + time; the path written, or
    // empty (with a message).
    QString AutoSavePicture(const QString& dataFolder = QString());
    int ShowPrintPreview();
    bool PrintPlot();
    void PrintTo(QPainter& canvas, QSize target, TPreviewDlg* preview);
    void MenuAction(int action);
    void SaveDialog();

    void HotkeyPress(THotkey& hk);
    void HotkeyRelease(THotkey& hk);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetBisteTransparent(bool b) override;

    // The pen as an RGB colour.
    QColor PenColour() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QSize m_lastSize;
};

} // namespace mx
