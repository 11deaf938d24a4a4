#pragma once
// The editor view of a circuit sheet: a scroll area whose viewport shows the sheet at its zoom and turns
// mouse work into the sheet's editing operations, by mode (zoom frame, select and move, wire drawing,
// placing pasted objects, placing a text label).
//
// The view renders into a back buffer the size of the viewport; the temporary marks (selection frame,
// rubber line of a wire, crosshair) are drawn into it by XOR and taken out before the buffer is rendered
// anew. The sheet's repaint hooks (OnRepaintObject, OnRepaintArea, OnViewChanged) belong to the view; the
// owner's hooks (selection, mode, hint, context menu, ...) stay free for the main window, and the view
// reports the same events as signals.

#include <memory>

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QRegion>
#include <QTimer>

#include "core/sheet.h"

namespace mx {

class TSelector;
class TTempline;
class TFadenKreuz;

class TSheetView : public QAbstractScrollArea {
    Q_OBJECT
public:
    TSheetView(TPlatine* sheet, QWidget* parent = nullptr);
    ~TSheetView() override;
    TSheetView(const TSheetView&) = delete;
    TSheetView& operator=(const TSheetView&) = delete;

    TPlatine* Sheet() const { return m_sheet; }

    // Switches the mouse mode (toolbar buttons); leaving wire mode ends a wire being drawn.
    void SetMode(int mode);
    // The cursor of the zoom mode (the magnifier) or the standard mode (the arrow) before the mouse moves.
    void ShowModeCursor();
    // Pastes a sheet block; the new objects follow the mouse, which is moved to the centre of the view (they
    // are there at once). Picked with a press elsewhere (a library entry), the release of that button drops
    // them where it is on the sheet once the mouse was dragged, and takes them away off the sheet; a release
    // without a drag leaves them following the mouse until a click.
    bool Paste(const QByteArray& data, int version, bool fromLibrary = false);
    // After the owner changed the sheet (zoom, objects, options): everything is drawn anew.
    void RefreshView();
    // What the view shows, marks included (renders what is pending first).
    QImage Snapshot();
    // The selected objects drawn unselected on white, 254 sheet units to 32 pixels; null when none.
    QImage SelectionPicture() const;
    // Puts the selection's picture on the clipboard (after the sheet copied the objects themselves).
    void CopyPicture();

    // The marks in use, for tests and the owner.
    bool FrameActive() const { return m_frameActive; }
    const TTempline* RubberLine() const { return m_line.get(); }
    const TFadenKreuz* Crosshair() const { return m_cross.get(); }

signals:
    void selectionChanged();
    void modeChanged(int mode);
    void modified();
    void hint(const QString& text);
    void zoomChanged(double zoom);
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void leftDown(QPoint device, QPoint sheet, Qt::KeyboardModifiers mods);
    void rightDown(QPoint device, QPoint sheet, Qt::KeyboardModifiers mods);
    // The device point lies in the view but off the sheet (a sheet zoomed out smaller than the view).
    bool besideSheet(QPoint device) const;
    void wireClick(QPoint sheet);
    void endWire();
    void hideCrosshair();
    void beginFrame(QPoint sheet);
    void endFrame();
    void updateCursor(QPoint sheet);
    void autoScrollTick();
    void releasePickGrab();
    // A mouse event while the pick holds the mouse; false for one from before the mouse reached the view.
    bool followPick(QPoint device);

    void onViewChanged();
    void markDirty(const QRect& device);
    void render();
    void hideMarks();
    void showMarks();
    void setMappings();
    void afterEvent();

    TPlatine* m_sheet;
    // The buffer's size in logical units (its pixels are that times the device pixel ratio).
    QSize bufferSize() const;
    QImage m_buffer;
    QRegion m_dirty;
    bool m_marksHidden = false;
    bool m_lineShown = false, m_crossShown = false, m_frameShown = false;
    bool m_rendering = false;
    bool m_syncing = false;

    std::unique_ptr<TSelector> m_selector;
    std::unique_ptr<TTempline> m_line;
    std::unique_ptr<TFadenKreuz> m_cross;
    bool m_frameActive = false;
    QPoint m_frameStart, m_frameCorner; // sheet units
    bool m_frameSquare = false, m_frameFromCentre = false;

    QCursor m_magnifier; // the zoom mode's cursor
    QTimer m_autoScroll;
    int m_scrollDir = 0;
    int m_lastMode;
    int m_lastChange;
    double m_lastZoom;
    QString m_lastHint;
    // The view holds the mouse for the press that picked the objects being placed, until its release.
    bool m_pickGrab = false;
    // Since the pick: the mouse was in the view (moves from before it got there are stale), and was dragged
    // from where the pick put it.
    bool m_pickArrived = false;
    bool m_pickDragged = false;
    QPoint m_pickFrom;
};

} // namespace mx
