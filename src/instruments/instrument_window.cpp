#include "instruments/instrument_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

#include "instruments/instrument_combo.h"
#include "panel/fp_element.h"
#include "panel/screen_place.h"
#include "platform/icons.h"

namespace mx {

namespace {

constexpr int kStripNarrow = 27;

} // namespace

QIcon SlopeIcon(bool rising)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 2));
    const int low = 13, high = 3;
    const int from = rising ? low : high, to = rising ? high : low;
    p.drawLine(1, from, 8, from);
    p.drawLine(8, from, 8, to);
    p.drawLine(8, to, 15, to);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(8, 8, rising ? 6 : 6, rising ? 10 : 6);
    p.drawLine(8, 8, 10, rising ? 10 : 6);
    return QIcon(pm);
}

void HandOverDockedWindow(QWidget* host, TInstrumentWindow* previous, TInstrumentWindow* window, int margin)
{
    if (previous && previous != window && previous->DockHost() == host)
        previous->DockInto(nullptr);
    if (window)
        window->DockInto(host, margin);
}

void DisplayLineTo(QPainter& p, QPoint& pos, QPoint to)
{
    if (to == pos)
        return;
    if (to.y() == pos.y())
        p.drawLine(pos, QPoint(to.x() + (to.x() > pos.x() ? -1 : 1), to.y()));
    else if (to.x() == pos.x())
        p.drawLine(pos, QPoint(to.x(), to.y() + (to.y() > pos.y() ? -1 : 1)));
    else
        p.drawLine(pos, to);
    pos = to;
}

TInstrumentWindow::TInstrumentWindow(int toolsWidth, QWidget* parent)
    : QWidget(parent), m_toolsWidth(toolsWidth)
{
    setMinimumSize(300, 165);
    // Docked or floating, the window has the colours of an element's controls and its tool strip a
    // background of its own: the strip never shows the element's background (black behind the analyser) nor
    // takes the panel's colours.
    setPalette(ElementPalette());
    P_Display = new QWidget(this);
    P_Display->setAutoFillBackground(true);
    Panel2 = new QWidget(this);
    Panel2->setAutoFillBackground(true);
    auto button = [this](const char* icon, const QString& hint) {
        auto* b = new QToolButton(Panel2);
        b->resize(25, 22);
        b->setAutoRaise(true);
        if (icon)
            b->setIcon(ProgramIcon(QLatin1String(icon)));
        b->setToolTip(hint);
        return b;
    };
    ToolBtn = button("bar-hide", QString());
    PrintBtn = button("print", QStringLiteral("Print"));
    SB_Start = button("run", QStringLiteral("Trigger"));
    connect(ToolBtn, &QToolButton::clicked, this, [this] { ToolBtnClick(); });
    connect(PrintBtn, &QToolButton::clicked, this, [this] { PrintBtnClick(); });
    connect(SB_Start, &QToolButton::clicked, this, [this] { SB_StartClick(); });

    TriggerGroup = new QGroupBox(QStringLiteral("Trigger"), Panel2);
    P_Color = new QFrame(TriggerGroup);
    P_Color->setGeometry(6, 18, 14, 14);
    P_Color->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    P_Color->setAutoFillBackground(true);
    TriggerBtn = new QToolButton(TriggerGroup);
    TriggerBtn->setToolTip(QStringLiteral("Trigger pos./neg."));
    TriggerBtn->setAutoRaise(true);
    connect(TriggerBtn, &QToolButton::clicked, this, [this] { TriggerBtnClick(); });
    TriggerCombo = new QComboBox(TriggerGroup);
    StyleInstrumentCombo(*TriggerCombo);
    connect(TriggerCombo, &QComboBox::activated, this, [this](int) { TriggerComboChange(); });
    SetAufnahme(false);
    SetTriggerPositiv(true);
}

void TInstrumentWindow::SetAufnahme(bool on)
{
    QPalette pal = P_Color->palette();
    pal.setColor(QPalette::Window, on ? QColor(255, 0, 0) : QColor(192, 192, 192));
    P_Color->setPalette(pal);
    m_aufnahme = on;
}

void TInstrumentWindow::SetTriggerPositiv(bool rising)
{
    m_triggerPositiv = rising;
    TriggerBtn->setIcon(SlopeIcon(rising));
}

void TInstrumentWindow::SetToolsVisible(bool visible)
{
    m_toolsVisible = visible;
    ToolBtn->setIcon(ProgramIcon(visible ? QStringLiteral("bar-hide") : QStringLiteral("bar-show")));
    LayoutParts();
}

void TInstrumentWindow::SetTriggerIndex(int index)
{
    m_triggerIndex = index;
    const QSignalBlocker block(TriggerCombo);
    TriggerCombo->setCurrentIndex(index >= 0 && index < TriggerCombo->count() ? index : -1);
    SB_Start->setVisible(index == ManualTriggerIndex());
}

void TInstrumentWindow::TriggerComboChange()
{
    SetTriggerIndex(TriggerCombo->currentIndex());
}

int TInstrumentWindow::PrintBtnClick()
{
    return ShowInstrumentPreview(
        this, Print,
        [this](QPainter& canvas, QSize target, TPreviewDlg* preview, bool bw, bool bg) {
            PrintTo(canvas, target, preview, bw, bg);
        },
        [this] { PrintNow(); });
}

void TInstrumentWindow::PrintNow()
{
    PrintInstrument(Print, PrintJobTitle(),
                    [this](QPainter& canvas, QSize target, TPreviewDlg* preview, bool bw, bool bg) {
                        PrintTo(canvas, target, preview, bw, bg);
                    });
}

void TInstrumentWindow::LayoutParts()
{
    const int stripWidth = m_toolsVisible ? m_toolsWidth : kStripNarrow;
    const int w = width(), h = height();
    Panel2->setGeometry(std::max(0, w - stripWidth), 0, stripWidth, h);
    P_Display->setGeometry(0, 0, std::max(0, w - stripWidth), h);
    const int bx = stripWidth - 25;
    ToolBtn->move(bx, 0);
    PrintBtn->move(bx, 22);
    SB_Start->move(bx, 44);
    TriggerGroup->setVisible(m_toolsVisible);
}

void TInstrumentWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!Docked())
        m_floatBounds = geometry();
    LayoutParts();
}

void TInstrumentWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (!Docked())
        m_floatBounds = geometry();
}

void TInstrumentWindow::SetFloatBounds(const QRect& r)
{
    if (!Docked())
        PlaceOnScreen(*this, r);
    // The stored bounds stay as given, even where the window's minimum size enlarged it or the screen moved
    // it.
    m_floatBounds = r;
}

void TInstrumentWindow::DockInto(QWidget* host, int margin)
{
    m_host = host;
    m_margin = margin;
    m_floating = !host;
    const QRect bounds = m_floatBounds;
    if (host) {
        setParent(host);
        FitToHost();
        show();
    } else {
        setParent(nullptr, Qt::Tool);
        setMinimumSize(300, 165);
        PlaceOnScreen(*this, bounds);
        m_floatBounds = bounds;
    }
}

void TInstrumentWindow::SetFloating(bool floating)
{
    if (!m_host || floating == m_floating)
        return;
    m_floating = floating;
    const QRect bounds = m_floatBounds;
    if (floating) {
        setParent(nullptr, Qt::Tool);
        setMinimumSize(300, 165);
        // Bounds stored on a larger screen, or on one that is gone, still float the window where it is reached.
        PlaceOnScreen(*this, bounds);
        m_floatBounds = geometry();
        show();
    } else {
        // The keys of a window put back while it had them go to the window it is put back into (the panel):
        // the window system would hand them to a window of its own choosing.
        const bool active = isActiveWindow();
        setParent(m_host);
        FitToHost();
        m_floatBounds = bounds;
        show();
        if (active)
            window()->activateWindow();
    }
}

void TInstrumentWindow::FitToHost()
{
    if (!Docked() || parentWidget() != m_host)
        return;
    const QRect r = m_host->rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    const QRect keep = m_floatBounds;
    // Docked, the window fills its host even below its floating minimum.
    setMinimumSize(0, 0);
    setGeometry(r);
    m_floatBounds = keep;
}

void TInstrumentWindow::closeEvent(QCloseEvent* e)
{
    // A floating window goes back into its element instead of closing.
    e->ignore();
    SetFloating(false);
}

void TInstrumentWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click on the tool strip takes the window out of its element or puts it back; elsewhere it
    // reaches the element (its properties).
    if (m_host && Panel2->geometry().contains(e->position().toPoint())) {
        e->accept();
        SetFloating(!m_floating);
        return;
    }
    e->ignore();
}

} // namespace mx
