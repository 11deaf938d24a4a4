/*
 * Shows the entries of one library file as a column of symbols and names, and turns mouse presses
 * into signals. Loading fills the library, placeEntries sets the coordinates and records the lower
 * edge of each entry, and updateHeight fits the widget to the result. Drawing and hit testing both
 * rely on those recorded edges and on the same box rectangles, so what is painted is what a press
 * finds. The layout therefore has to run after each change to the entries, the compact mode or the
 * width. Coordinates are in sheet units; pixels appear only at the widget's borders.
 */
#include "shell/library_panel.h"

#include <algorithm>
#include <exception>

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "core/colors.h"
#include "core/folders.h"
#include "core/grundbt.h"
#include "core/macro.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

// Pixels per 254 sheet units.
int viewportExtent()
{
    // 5.0 * 16 gives 80, so 254 units span 80 pixels and one pixel is 3.175 units.
    return int(RoundEven(TLibraryPanel::kZoom * 16));
}

int unitsToPixels(int units)
{
    return int(RoundEven(Extended(units) * viewportExtent() / 254));
}
int pixelsToUnits(int pixels)
{
    return int(RoundEven(Extended(pixels) * 254 / viewportExtent()));
}

// A font whose line (cell) height is the given height, as the stored font heights mean; the pixel size of a
// Qt font is the smaller em height.
QFont cellFont(int height, bool italic = false, bool bold = false)
{
    QFont font = SymbolFont(height, italic);
    font.setBold(bold);
    // Shrinks the font in proportion when its line is taller than asked: for a height of 44 and a
    // measured line of 55, the pixel size becomes 44 * 44 / 55 = 35.2, rounded to 35.
    const qreal cell = QFontMetricsF(font).height();
    if (cell > height)
        font.setPixelSize(std::max(1, int(RoundEven(Extended(height) * height / cell))));
    return font;
}

QRectF toQRect(const TRect& r)
{
    return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

} // namespace

TLibraryPanel::TLibraryPanel(QWidget* parent) : QWidget(parent)
{
    // The signals carry model pointers; queued connections and signal spies need them registered.
    qRegisterMetaType<mx::TMakro*>();
    qRegisterMetaType<mx::TBauteil*>();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // While the base constructor runs, this class's event() is not reached, so a parent passed in
    // here has to be watched explicitly.
    watchParent();
}

TLibraryPanel::~TLibraryPanel() = default;

bool TLibraryPanel::LoadLibrary(const QString& path)
{
    // The indices and the macro pointer refer to the old entries, which loading frees, so they are
    // reset first.
    m_hovered = -1;
    m_currentEntry = -1;
    m_draggedMacro = nullptr;
    bool ok = true;
    QString error;
    try {
        m_library.LoadFromFile(path);
    } catch (const std::exception& e) {
        ok = false;
        error = QString::fromUtf8(e.what());
    }
    // Runs after a failed load too, because the entries read before the error stay and need
    // recorded edges. The message comes last, when the panel already matches its entries.
    LayoutEntries();
    if (!m_paintingSuppressed)
        update();
    if (!ok)
        ShowMessage(error, QString(), MB_OK | MB_ICONERROR);
    return ok;
}

void TLibraryPanel::ClearLibrary()
{
    m_hovered = -1;
    m_currentEntry = -1;
    m_draggedMacro = nullptr;
    m_library.Clear();
    LayoutEntries();
    update();
}

void TLibraryPanel::SetCompact(bool compact)
{
    m_compact = compact;
    LayoutEntries();
    update();
}

void TLibraryPanel::SetPaintingSuppressed(bool suppressed)
{
    m_paintingSuppressed = suppressed;
    if (!suppressed) {
        // The height was left alone during suppression, so it is brought up to date here.
        LayoutEntries();
        update();
    }
}

int TLibraryPanel::WidthInUnits() const
{
    return pixelsToUnits(width());
}

QTransform TLibraryPanel::ToDevice() const
{
    const double s = double(viewportExtent()) / 254.0;
    return QTransform::fromScale(s, s);
}

QPoint TLibraryPanel::toUnits(QPoint pixel) const
{
    return ToDevice().inverted().map(pixel);
}

void TLibraryPanel::LayoutEntries()
{
    // The edges are recorded even while suppressed, so that EntryBottom and EntryAt fit the
    // current entries; only the widget's height waits.
    placeEntries();
    if (!m_paintingSuppressed)
        updateHeight();
}

void TLibraryPanel::placeEntries()
{
    // Rebuilds everything from the top, so repeated calls give the same result. With symbols, an
    // entry 100 units high at 20 ends at 20 + 100 + 75 = 195 and the next starts at 240. In
    // compact mode the edges are 99, 198 and so on.
    m_bottoms.clear();
    m_position = m_compact ? 0 : 20;
    const int width = WidthInUnits();
    for (const auto& entry : m_library.Entries()) {
        TBauteil* obj = entry.get();
        const TRect bounds = obj->GetBounds();
        auto* comp = dynamic_cast<TIOBauteil*>(obj);
        // Only the size of the bounds counts, so the entry's previous position has no influence.
        // At a panel width of 476, an entry 100 wide gets 238 - 50 + 20 = 208, or 238 if it has
        // both inputs and outputs.
        int x = width / 2 - (bounds.Right - bounds.Left) / 2 + 20;
        if (comp && comp->InputCount > 0 && comp->OutputCount > 0)
            x += 30;
        obj->X = x;
        obj->Y = m_position;
        if (comp) {
            comp->DoLayout();
            for (auto* pin : comp->Inputs)
                pin->Connected = true;
            for (auto* pin : comp->Outputs)
                pin->Connected = true;
        }
        if (m_compact) {
            m_position += kCompactPitch;
            m_bottoms.push_back(m_position);
        } else {
            const int bottom = m_position + (bounds.Bottom - bounds.Top) + 75;
            m_bottoms.push_back(bottom);
            m_position = bottom + 45;
        }
    }
    m_height = m_position;
}

void TLibraryPanel::updateHeight()
{
    int h = unitsToPixels(m_height);
    // A short library still fills its scroll box, so the background reaches the bottom.
    if (QWidget* p = parentWidget(); p && h < p->height())
        h = p->height();
    // Must precede the resize: resize() does not go below the minimum height, so the old minimum
    // of a longer library would keep the panel from shrinking.
    setMinimumHeight(unitsToPixels(m_height));
    if (h != height())
        resize(width(), h);
}

QSize TLibraryPanel::sizeHint() const
{
    return QSize(140, unitsToPixels(m_height));
}

int TLibraryPanel::NameLine(int i) const
{
    // The line lies 4 units below the text baseline. A symbol entry's baseline is its bounds' bottom + 75,
    // which is 8 units above the entry's bottom; a compact entry's is 4 units above its bottom, so the name
    // always stands inside the entry that a press on it picks.
    const int bottom = EntryBottom(i);
    return m_compact ? bottom : bottom - 4;
}

TRect TLibraryPanel::HelpBoxRect(int i) const
{
    const int line = NameLine(i);
    // A name line at 191 gives a box from 146 to 191; the information box then stands 5 units
    // higher, from 96 to 141.
    return TRect{2, line - kBoxSize, 2 + kBoxSize, line};
}

TRect TLibraryPanel::InfoBoxRect(int i) const
{
    const TRect help = HelpBoxRect(i);
    return TRect{help.Left, help.Top - 5 - kBoxSize, help.Right, help.Top - 5};
}

bool TLibraryPanel::HasInfoBox(int i) const
{
    const TBauteil* obj = m_library.Entry(i);
    return IsHardwareComponent(obj) && IsEntryAvailable(obj);
}

int TLibraryPanel::EntryAt(QPoint pixel) const
{
    const int y = toUnits(pixel).y();
    // The edges ascend, so the first one below the point decides. The gap above an entry belongs
    // to that entry: with edges at 195 and 390, y = 194 picks entry 0 and y = 195 already entry 1.
    // Below the last edge the answer is -1.
    for (std::size_t i = 0; i < m_bottoms.size(); ++i)
        if (m_bottoms[i] > y)
            return int(i);
    return -1;
}

void TLibraryPanel::paintBox(QPainter& canvas, const TRect& box, const QString& sign)
{
    canvas.setPen(QPen(WinColor(kClGray), 2));
    canvas.setBrush(WinColor(kClWhite));
    canvas.drawRect(toQRect(box));
    canvas.setFont(cellFont(kBoxSize - 4, true, true));
    canvas.setPen(WinColor(kClBlack));
    canvas.drawText(toQRect(box), Qt::AlignCenter, sign);
}

void TLibraryPanel::paintEntry(QPainter& canvas, int i)
{
    TBauteil* obj = m_library.Entry(i);
    if (!m_compact) {
        // Keeps pen, brush or transform changes made by the symbol away from the line, name and
        // boxes drawn next.
        canvas.save();
        obj->PaintSymbol(canvas);
        canvas.restore();
    }
    const int line = NameLine(i);
    const int width = WidthInUnits();
    canvas.setPen(QPen(WinColor(kClGray), 3));
    canvas.drawLine(0, line, width, line);

    const bool available = IsEntryAvailable(obj);
    canvas.setFont(cellFont(kNameHeight));
    canvas.setPen(WinColor(available ? kClBlack : kClGray));
    canvas.setBrush(Qt::NoBrush);
    const AnsiString name = EntryDisplayName(obj);
    // A carriage return splits the name into two lines with tops 35 units apart; a second one
    // would stay in the lower line's text.
    const auto cr = name.find('\r');
    const int textWidth = std::max(1, width - kNameLeft);
    auto drawLine = [&](const AnsiString& text, int top) {
        canvas.drawText(QRectF(kNameLeft, top, textWidth, kNameHeight + 10), Qt::AlignLeft | Qt::AlignTop,
                        AnsiToQ(text));
    };
    if (cr != AnsiString::npos) {
        drawLine(name.substr(0, cr), line - 85);
        drawLine(name.substr(cr + 1), line - 50);
    } else {
        drawLine(name, line - 70);
    }

    paintBox(canvas, HelpBoxRect(i), QStringLiteral("?"));
    if (HasInfoBox(i))
        paintBox(canvas, InfoBoxRect(i), QStringLiteral("i"));
}

void TLibraryPanel::paintEvent(QPaintEvent*)
{
    if (m_paintingSuppressed)
        return;
    // Places the entries without updateHeight, which could resize the widget in the middle of
    // painting.
    placeEntries();
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    canvas.setTransform(ToDevice());
    // One unit more than the rounded size, since WA_OpaquePaintEvent obliges this code to cover
    // every pixel: 150 pixels round to 476 units, which reach only 149.9 pixels, while 477 reach
    // 150.2.
    const TRect all{0, 0, WidthInUnits() + 1, pixelsToUnits(height()) + 1};
    if (isEnabled()) {
        FillGradientRect(canvas, all, kBackground, true, false, ScaleColor(kBackground, 0.91));
    } else {
        canvas.fillRect(toQRect(all), WinColor(kClSilver));
    }
    for (int i = 0; i < m_library.Count(); ++i)
        paintEntry(canvas, i);
}

void TLibraryPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint pixel = event->position().toPoint();
    const int i = EntryAt(pixel);
    if (i < 0)
        return;
    // Set before the box tests, so a press on a box or with another button also makes the entry
    // current.
    m_currentEntry = i;
    TBauteil* obj = m_library.Entry(i);
    const QPoint p = toUnits(pixel);
    if (HelpBoxRect(i).Contains(p)) {
        ShowHelpTopic(obj->HelpContext);
        return;
    }
    if (HasInfoBox(i) && InfoBoxRect(i).Contains(p)) {
        emit manufacturerLinksRequested(obj);
        return;
    }
    // Built for macros and for every button as well; if it fails, the press ends with a message
    // and no signal is sent.
    QByteArray block;
    try {
        block = EntryPasteBlock(obj);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), QString(), MB_OK | MB_ICONERROR);
        return;
    }
    const bool left = event->button() == Qt::LeftButton;
    if (auto* macro = dynamic_cast<TMakro*>(obj)) {
        m_draggedMacro = macro;
        if (left)
            emit macroPicked(macro);
    } else if (left) {
        emit componentPicked(block);
    }
}

void TLibraryPanel::mouseMoveEvent(QMouseEvent* event)
{
    m_hovered = EntryAt(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void TLibraryPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout depends on the width alone. Reacting to height changes would call the layout
    // again from updateHeight's own resize.
    if (event->oldSize().width() != event->size().width())
        LayoutEntries();
}

void TLibraryPanel::changeEvent(QEvent* event)
{
    // The enabled state selects the background, gradient or plain silver.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

bool TLibraryPanel::event(QEvent* event)
{
    // A scroll area reparents the widget it is given, so the filter has to move to the new parent.
    if (event->type() == QEvent::ParentChange)
        watchParent();
    return QWidget::event(event);
}

void TLibraryPanel::watchParent()
{
    // Leaves at most one parent filtered. The QPointer turns null when the old parent is
    // destroyed, so the filter is not removed from a dead object.
    if (m_watchedParent == parentWidget())
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parentWidget();
    if (m_watchedParent)
        m_watchedParent->installEventFilter(this);
}

bool TLibraryPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A taller or shorter parent changes the height a short library has to fill. The event is
    // passed on, so the parent still handles it.
    if (watched == m_watchedParent && event->type() == QEvent::Resize && !m_paintingSuppressed)
        updateHeight();
    return QWidget::eventFilter(watched, event);
}

} // namespace mx
