#include "shell/sheet_view.h"

#include <cmath>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include "core/drawing_tools.h"
#include "core/run_state.h"
#include "platform/icons.h"
#include "platform/text.h"

namespace mx {

namespace {

TRect toTRect(const QRect& r)
{
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

} // namespace

TSheetView::TSheetView(TPlatine* sheet, QWidget* parent)
    : QAbstractScrollArea(parent), m_sheet(sheet),
      // The zoom button's magnifier, its hot spot in the lens's centre.
      m_magnifier(ProgramIcon(QStringLiteral("magnifier")).pixmap(QSize(24, 24)), 10, 10),
      m_lastMode(sheet->Mode), m_lastChange(sheet->ChangeCount), m_lastZoom(sheet->Zoom)
{
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_autoScroll.setInterval(20);
    connect(&m_autoScroll, &QTimer::timeout, this, &TSheetView::autoScrollTick);

    m_sheet->OnViewChanged = [this] { onViewChanged(); };
    m_sheet->OnRepaintArea = [this](const TRect& r) {
        markDirty(m_sheet->ToDevice(r).adjusted(-2, -2, 2, 2));
    };
    m_sheet->OnRepaintObject = [this](TBauteil* obj) {
        if (obj)
            markDirty(m_sheet->ToDevice(obj->GetBounds()).adjusted(-4, -4, 4, 4));
    };
    m_sheet->Visible = true;
    m_sheet->ViewSize = viewport()->size();
    onViewChanged();
}

TSheetView::~TSheetView()
{
    releasePickGrab();
    m_sheet->OnViewChanged = nullptr;
    m_sheet->OnRepaintArea = nullptr;
    m_sheet->OnRepaintObject = nullptr;
    m_sheet->Visible = false;
}

// ---- rendering
// ----------------------------------------------------------------------------------------------------

void TSheetView::setMappings()
{
    const QTransform t = m_sheet->DeviceTransform();
    if (m_selector)
        m_selector->SetMapping(t);
    if (m_line)
        m_line->SetMapping(t);
    if (m_cross)
        m_cross->SetMapping(t);
}

void TSheetView::hideMarks()
{
    if (m_marksHidden)
        return;
    m_lineShown = m_line && m_line->Drawn();
    if (m_lineShown)
        m_line->Hide();
    m_crossShown = m_cross && m_cross->Drawn();
    if (m_crossShown)
        m_cross->Hide();
    m_frameShown = m_selector && m_selector->Drawn();
    if (m_frameShown)
        m_selector->EndFrame();
    m_marksHidden = true;
}

void TSheetView::showMarks()
{
    if (!m_marksHidden)
        return;
    m_marksHidden = false;
    if (m_lineShown && m_line)
        m_line->Show();
    if (m_crossShown && m_cross)
        m_cross->Show();
    if (m_frameShown && m_selector && m_frameActive) {
        m_selector->BeginFrame(m_frameStart);
        m_selector->Square = m_frameSquare;
        m_selector->FromCentre = m_frameFromCentre;
        m_selector->MoveFrame(m_frameCorner);
    }
}

void TSheetView::markDirty(const QRect& device)
{
    const QRect r = device.intersected(QRect(QPoint(0, 0), bufferSize()));
    if (r.isEmpty())
        return;
    m_dirty += r;
    viewport()->update(r);
}

void TSheetView::render()
{
    if (m_dirty.isEmpty() || m_buffer.isNull())
        return;
    m_rendering = true;
    hideMarks();
    {
        QPainter p(&m_buffer);
        p.setClipRegion(m_dirty);
        p.fillRect(m_dirty.boundingRect(), palette().color(QPalette::Window));
        p.setTransform(m_sheet->DeviceTransform());
        const QRectF clip = m_sheet->DeviceTransform().inverted().mapRect(QRectF(m_dirty.boundingRect()));
        m_sheet->PaintSheet(p, clip);
        if (m_sheet->Dragging())
            m_sheet->RubberBands().Paint(p);
    }
    m_dirty = QRegion();
    showMarks();
    m_rendering = false;
}

void TSheetView::paintEvent(QPaintEvent* event)
{
    render();
    QPainter p(viewport());
    const qreal dpr = m_buffer.devicePixelRatio();
    for (const QRect& r : event->region())
        p.drawImage(QRectF(r), m_buffer, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
}

QSize TSheetView::bufferSize() const
{
    return m_buffer.deviceIndependentSize().toSize();
}

QImage TSheetView::Snapshot()
{
    render();
    return m_buffer.copy();
}

void TSheetView::onViewChanged()
{
    hideMarks();
    setMappings();
    m_syncing = true;
    const int extent = m_sheet->DeviceExtent();
    const QSize vs = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, extent - vs.width()));
    horizontalScrollBar()->setPageStep(vs.width());
    verticalScrollBar()->setRange(0, std::max(0, extent - vs.height()));
    verticalScrollBar()->setPageStep(vs.height());
    horizontalScrollBar()->setValue(m_sheet->ViewOffset.x());
    verticalScrollBar()->setValue(m_sheet->ViewOffset.y());
    m_syncing = false;
    m_dirty = QRegion(QRect(QPoint(0, 0), bufferSize()));
    viewport()->update();
    if (m_sheet->Zoom != m_lastZoom) {
        m_lastZoom = m_sheet->Zoom;
        emit zoomChanged(m_lastZoom);
    }
}

void TSheetView::RefreshView()
{
    onViewChanged();
    afterEvent();
}

void TSheetView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    hideMarks();
    // Device pixels at the screen's scale, logical units for everything drawn on it: sharp at scale 2.
    const qreal dpr = viewport()->devicePixelRatioF();
    m_buffer = QImage(viewport()->size().expandedTo(QSize(1, 1)) * dpr, QImage::Format_RGB32);
    m_buffer.setDevicePixelRatio(dpr);
    m_buffer.fill(Qt::white);
    // The marks remember the buffer, not its pixels; they are drawn again after the next rendering.
    m_sheet->ViewSize = viewport()->size();
    m_sheet->SetViewOffset(m_sheet->ViewOffset); // calls onViewChanged
}

void TSheetView::scrollContentsBy(int, int)
{
    if (m_syncing)
        return;
    m_sheet->SetViewOffset(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

void TSheetView::afterEvent()
{
    if (m_sheet->Mode != m_lastMode) {
        m_lastMode = m_sheet->Mode;
        if (m_lastMode != TPlatine::kModeWire)
            hideCrosshair();
        emit modeChanged(m_lastMode);
    }
    if (m_sheet->ChangeCount != m_lastChange) {
        m_lastChange = m_sheet->ChangeCount;
        emit modified();
    }
}

// ---- public operations
// ------------------------------------------------------------------------------------------

void TSheetView::SetMode(int mode)
{
    render();
    if (m_sheet->Mode == TPlatine::kModeWire && mode != TPlatine::kModeWire) {
        endWire();
        hideCrosshair();
    }
    if (m_sheet->Mode == TPlatine::kModePlace && mode != TPlatine::kModePlace)
        m_sheet->CancelPlacing();
    m_sheet->SetMode(mode);
    afterEvent();
}

bool TSheetView::Paste(const QByteArray& data, int version, bool fromLibrary)
{
    render();
    if (!m_sheet->PasteFromBuffer(data, version, fromLibrary)) {
        afterEvent();
        return false;
    }
    viewport()->setCursor(Qt::ClosedHandCursor);
    if (isVisible()) {
        // The mouse goes to the view's centre and the new objects with it at once, not at its next move.
        const QPoint centre = viewport()->rect().center();
        QCursor::setPos(viewport()->mapToGlobal(centre));
        m_sheet->MoveSelectedObjects(centre);
        // Picked with a press elsewhere (the library panel), the button is still down and its moves and
        // release belong to the widget it went to: the view takes them, so the objects follow the drag.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
            viewport()->grabMouse();
            m_pickGrab = true;
            m_pickArrived = m_pickDragged = false;
            m_pickFrom = centre;
        }
    }
    afterEvent();
    emit selectionChanged();
    return true;
}

QImage TSheetView::SelectionPicture() const
{
    TRect b;
    if (!m_sheet->ObjectBounds(true, &b))
        return {};
    constexpr double f = 32.0 / 254.0;
    const QSize size(int(std::ceil((b.Right - b.Left) * f)) + 2, int(std::ceil((b.Bottom - b.Top) * f)) + 2);
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(f, f);
    p.translate(-b.Left, -b.Top);
    for (TBauteil* obj : m_sheet->Selection())
        obj->PaintUnselected(p);
    return img;
}

void TSheetView::CopyPicture()
{
    const QImage img = SelectionPicture();
    if (!img.isNull())
        QGuiApplication::clipboard()->setImage(img);
}

// ---- marks
// ------------------------------------------------------------------------------------------------------

void TSheetView::beginFrame(QPoint sheet)
{
    if (!m_selector)
        m_selector = std::make_unique<TSelector>(&m_buffer, m_sheet->DeviceTransform());
    m_selector->OnDrawn = [this](const QRect& r) {
        if (!m_rendering)
            viewport()->update(r);
    };
    m_selector->BeginFrame(sheet);
    m_frameStart = m_frameCorner = sheet;
    m_frameSquare = m_frameFromCentre = false;
    m_frameActive = true;
}

void TSheetView::endFrame()
{
    if (m_selector)
        m_selector->EndFrame();
    m_frameActive = false;
    m_selector.reset();
}

void TSheetView::hideCrosshair()
{
    if (m_cross) {
        m_cross->Hide();
        m_cross.reset();
    }
}

void TSheetView::wireClick(QPoint sheet)
{
    if (!m_sheet->WireActive()) {
        m_sheet->BeginWire(sheet);
        m_line = std::make_unique<TTempline>(&m_buffer, m_sheet->DeviceTransform());
        m_line->OnDrawn = [this](const QRect& r) {
            if (!m_rendering)
                viewport()->update(r);
        };
        m_line->PenWidth = 5;
        m_line->StartPoint = m_line->EndPoint = m_sheet->WireAnchor();
        m_line->Show();
        return;
    }
    if (m_line)
        m_line->Hide();
    m_sheet->AddWirePoint(sheet);
    render(); // the new segment, before the line is drawn again over it
    if (m_line) {
        m_line->StartPoint = m_line->EndPoint = m_sheet->WireAnchor();
        m_line->Show();
    }
}

void TSheetView::endWire()
{
    if (m_line) {
        m_line->Hide();
        m_line.reset();
    }
    m_sheet->EndWire();
}

void TSheetView::updateCursor(QPoint sheet)
{
    // During a run the sheet cannot be edited: it shows the magnifier whatever the mouse mode.
    if (RunActive()) {
        viewport()->setCursor(m_magnifier);
        return;
    }
    switch (m_sheet->Mode) {
    case TPlatine::kModeStandard:
        if (m_sheet->PinEndAt(sheet, nullptr))
            viewport()->setCursor(Qt::CrossCursor);
        else if (m_sheet->InversionAt(sheet))
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->setCursor(Qt::ArrowCursor);
        break;
    case TPlatine::kModeWire:
        viewport()->setCursor(Qt::BlankCursor);
        break;
    case TPlatine::kModePlace:
        viewport()->setCursor(Qt::ClosedHandCursor);
        break;
    case TPlatine::kModeZoom:
        viewport()->setCursor(m_magnifier);
        break;
    default:
        viewport()->setCursor(Qt::IBeamCursor);
        break;
    }
}

void TSheetView::ShowModeCursor()
{
    if (RunActive() || m_sheet->Mode == TPlatine::kModeZoom)
        viewport()->setCursor(m_magnifier);
    else
        viewport()->unsetCursor();
}

// ---- mouse
// ------------------------------------------------------------------------------------------------------

void TSheetView::releasePickGrab()
{
    if (!m_pickGrab)
        return;
    m_pickGrab = false;
    viewport()->releaseMouse();
}

bool TSheetView::followPick(QPoint device)
{
    // The pointer is put into the view at the pick; what the window system sent before it got there still
    // tells the place of the press.
    if (!m_pickArrived) {
        if (!viewport()->rect().contains(device))
            return false;
        m_pickArrived = true;
    }
    if ((device - m_pickFrom).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
        m_pickDragged = true;
    return true;
}

void TSheetView::mousePressEvent(QMouseEvent* event)
{
    // A left press while the pick holds the mouse: its release went elsewhere (a dialog took it).
    if (event->button() == Qt::LeftButton)
        releasePickGrab();
    render();
    const QPoint device = event->position().toPoint();
    const QPoint sheet = m_sheet->ToSheet(device);
    if (event->button() == Qt::LeftButton)
        leftDown(device, sheet, event->modifiers());
    else if (event->button() == Qt::RightButton)
        rightDown(device, sheet, event->modifiers());
    afterEvent();
}

void TSheetView::leftDown(QPoint device, QPoint sheet, Qt::KeyboardModifiers mods)
{
    const bool shift = mods & Qt::ShiftModifier;
    QPoint pinEnd;
    bool fromPin = false;
    if (m_sheet->Mode == TPlatine::kModeStandard) {
        if (m_sheet->PinEndAt(sheet, &pinEnd)) {
            // A press on a pin end starts a wire there.
            m_sheet->SetMode(TPlatine::kModeWire);
            fromPin = true;
        } else {
            m_sheet->ToggleInversionAt(sheet);
        }
    }
    switch (m_sheet->Mode) {
    case TPlatine::kModeZoom:
        beginFrame(sheet);
        break;
    case TPlatine::kModeStandard:
        if (!m_sheet->SelectAt(device, shift, true))
            beginFrame(sheet);
        else if (m_sheet->Dragging())
            m_autoScroll.start();
        break;
    case TPlatine::kModeWire:
        wireClick(fromPin ? pinEnd : sheet);
        break;
    case TPlatine::kModeText:
        m_sheet->PlaceText(sheet);
        break;
    default:
        break;
    }
}

bool TSheetView::besideSheet(QPoint device) const
{
    const QPoint p = device + m_sheet->ViewOffset;
    const int extent = m_sheet->DeviceExtent();
    return p.x() < 0 || p.y() < 0 || p.x() >= extent || p.y() >= extent;
}

void TSheetView::rightDown(QPoint device, QPoint sheet, Qt::KeyboardModifiers mods)
{
    if (m_frameActive)
        endFrame();
    // Beside a sheet smaller than the view the right button zooms out, whatever the mode; a wire being drawn
    // still ends (its cursor belongs on the sheet).
    if (besideSheet(device) && !(m_sheet->Mode == TPlatine::kModeWire && m_sheet->WireActive())) {
        m_sheet->ZoomOut(device);
        return;
    }
    switch (m_sheet->Mode) {
    case TPlatine::kModeStandard:
        m_sheet->SelectAt(device, mods & Qt::ShiftModifier, false);
        emit contextMenuRequested(viewport()->mapToGlobal(device));
        break;
    case TPlatine::kModeText:
        m_sheet->SetMode(TPlatine::kModeStandard);
        break;
    case TPlatine::kModeZoom:
        m_sheet->ZoomOut(device);
        break;
    case TPlatine::kModeWire:
        hideCrosshair();
        if (m_sheet->WireActive())
            endWire();
        else
            m_sheet->SetMode(TPlatine::kModeStandard);
        break;
    case TPlatine::kModePlace:
        m_sheet->CancelPlacing();
        m_autoScroll.stop();
        break;
    default:
        break;
    }
    (void)sheet;
}

void TSheetView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        releasePickGrab();
    const QPoint device = event->position().toPoint();
    if (m_pickGrab && !followPick(device))
        return;
    render();
    const QPoint sheet = m_sheet->ToSheet(device);
    const QPoint snapped = TPlatine::SnapToGrid(sheet, m_sheet->GridStep);
    updateCursor(sheet);
    if (m_frameActive && m_selector) {
        m_frameSquare = event->modifiers() & Qt::ShiftModifier;
        m_frameFromCentre = event->modifiers() & Qt::ControlModifier;
        m_selector->Square = m_frameSquare;
        m_selector->FromCentre = m_frameFromCentre;
        m_selector->MoveFrame(sheet);
        m_frameCorner = sheet;
    }
    const int mode = m_sheet->Mode;
    if (m_sheet->Dragging() && (mode == TPlatine::kModeStandard || mode == TPlatine::kModePlace)) {
        m_sheet->MoveSelectedObjects(device);
        render();
    }
    if (mode == TPlatine::kModeWire) {
        if (!m_cross) {
            m_cross = std::make_unique<TFadenKreuz>(&m_buffer, m_sheet->DeviceTransform());
            m_cross->OnDrawn = [this](const QRect& r) {
                if (!m_rendering)
                    viewport()->update(r);
            };
        }
        m_cross->Move(snapped);
        if (m_sheet->WireActive() && m_line) {
            m_line->Hide();
            m_line->EndPoint = TPlatine::Orthogonal(m_sheet->WireAnchor(), snapped);
            m_line->Show();
        }
    }
    if (mode == TPlatine::kModeStandard && !m_sheet->Dragging()) {
        // A hint follows the mouse over its object; no object hides it once.
        const QString text = AnsiToQ(m_sheet->HintAt(device));
        if (!text.isEmpty() || !m_lastHint.isEmpty()) {
            m_lastHint = text;
            emit hint(text);
        }
    }
    if (m_sheet->AutoScrolling()) {
        m_scrollDir = m_sheet->AutoScrollDirection(device);
        if (m_scrollDir != TPlatine::kScrollNone && !m_autoScroll.isActive())
            m_autoScroll.start();
    } else {
        m_scrollDir = TPlatine::kScrollNone;
    }
    afterEvent();
}

bool TSheetView::viewportEvent(QEvent* event)
{
    // The view takes no mouse during a run's lock, so the release of a press under way as it comes will not
    // reach it: what the press holds ends here. A dragged part lands where it is, a frame goes, parts still
    // being placed go away, and a wire being drawn ends as a right click ends it.
    if (event->type() == QEvent::EnabledChange && !viewport()->isEnabled()) {
        render();
        releasePickGrab();
        const bool held = m_frameActive || m_sheet->Dragging() || m_sheet->Mode == TPlatine::kModePlace;
        if (m_frameActive)
            endFrame();
        if (m_sheet->Mode == TPlatine::kModePlace)
            m_sheet->CancelPlacing();
        else if (m_sheet->Dragging())
            m_sheet->EndDrag(true);
        m_autoScroll.stop();
        m_scrollDir = TPlatine::kScrollNone;
        if (m_sheet->WireActive())
            endWire();
        hideCrosshair();
        render();
        if (held) {
            m_sheet->NotifySelectionChanged();
            emit selectionChanged();
        }
        afterEvent();
    }
    // The mouse left the sheet: no object is under it any more.
    if (event->type() == QEvent::Leave && !m_lastHint.isEmpty()) {
        m_lastHint.clear();
        emit hint(QString());
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TSheetView::mouseReleaseEvent(QMouseEvent* event)
{
    render();
    const QPoint device = event->position().toPoint();
    if (m_pickGrab && event->button() == Qt::LeftButton) {
        // The release of the press that picked the objects. Without a drag (a click on the entry) they
        // follow the mouse on until a click places them; dragged, the release drops them where it is on the
        // sheet, and off the sheet (back over the library, outside the window) it takes them away.
        releasePickGrab();
        const bool dragged = followPick(device) && m_pickDragged;
        if (!dragged || m_sheet->Mode != TPlatine::kModePlace || !m_sheet->Dragging()) {
            afterEvent();
            return;
        }
        if (viewport()->rect().contains(device) && !besideSheet(device))
            m_sheet->MoveSelectedObjects(device);
        else
            m_sheet->CancelPlacing();
    }
    const int mode = m_sheet->Mode;
    if (event->button() == Qt::LeftButton) {
        if (m_frameActive && m_selector) {
            const QRect frame = m_selector->NormalizedFrame();
            endFrame();
            if (mode == TPlatine::kModeZoom) {
                const QRect deviceFrame = m_sheet->DeviceTransform().mapRect(QRectF(frame)).toRect();
                m_sheet->ZoomToFrame(deviceFrame, device);
            } else if (mode == TPlatine::kModeStandard || mode == TPlatine::kModePlace) {
                m_sheet->SelectInFrame(toTRect(frame));
            }
        }
        if (m_sheet->Dragging()) {
            m_sheet->EndDrag(true);
            updateCursor(m_sheet->ToSheet(device));
        }
    }
    if (!m_sheet->Dragging()) {
        m_autoScroll.stop();
        m_scrollDir = TPlatine::kScrollNone;
    }
    m_sheet->NotifySelectionChanged();
    emit selectionChanged();
    afterEvent();
}

void TSheetView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_sheet->Mode == TPlatine::kModeStandard &&
        m_sheet->CanEditProperties()) {
        // The press of the double click is not a press of its own.
        m_sheet->EditSelected();
        afterEvent();
        return;
    }
    mousePressEvent(event);
}

void TSheetView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const QPoint at = m_sheet->WheelZoom(delta > 0, event->position().toPoint());
    if (isVisible())
        QCursor::setPos(viewport()->mapToGlobal(at));
    afterEvent();
    event->accept();
}

void TSheetView::autoScrollTick()
{
    if (!m_sheet->AutoScrolling() || !m_sheet->Dragging()) {
        m_autoScroll.stop();
        return;
    }
    if (m_scrollDir == TPlatine::kScrollNone)
        return;
    m_sheet->AutoScrollStep(m_scrollDir);
}

} // namespace mx
