#pragma once
// The common part of the oscilloscope and logic analyser windows: a display area on the left and a tool strip
// on the right (tool, print and manual-trigger buttons, a trigger group with the recording indicator, the
// slope button and the trigger source list), the print settings, and docking into a panel element.
//
// A window lives docked in its element, filling the element's client area; it can be taken out as a floating
// tool window and put back. Its bounds as a floating window are what the component stores, so a record read
// and written again keeps them whatever the docking did.

#include <QPointer>
#include <QWidget>

#include "instruments/instrument_print.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QToolButton;
class QIcon;
class QPainter;

namespace mx {

class TPreviewDlg;

class TInstrumentWindow : public QWidget {
    Q_OBJECT
public:
    // `toolsWidth`: the strip's width while its groups are shown.
    TInstrumentWindow(int toolsWidth, QWidget* parent = nullptr);

    QWidget* P_Display = nullptr;
    QWidget* Panel2 = nullptr;
    QToolButton* ToolBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    QToolButton* SB_Start = nullptr;
    QGroupBox* TriggerGroup = nullptr;
    QFrame* P_Color = nullptr;
    QToolButton* TriggerBtn = nullptr;
    QComboBox* TriggerCombo = nullptr;

    bool Aufnahme() const { return m_aufnahme; }
    virtual void SetAufnahme(bool on);
    bool TriggerPositiv() const { return m_triggerPositiv; }
    void SetTriggerPositiv(bool rising);
    bool ToolsVisible() const { return m_toolsVisible; }
    void SetToolsVisible(bool visible);
    // The trigger source: the list's entry, or a stored index the list lacks, which is kept (no entry shows,
    // a run takes it as no source) until the user picks one.
    int TriggerIndex() const { return m_triggerIndex; }
    void SetTriggerIndex(int index);

    bool ManualTrigger = false;
    TInstrumentPrint Print;

    void SB_StartClick() { ManualTrigger = true; }
    void ToolBtnClick() { SetToolsVisible(!m_toolsVisible); }
    void TriggerBtnClick() { SetTriggerPositiv(!m_triggerPositiv); }
    void TriggerComboChange();
    // The print preview; returns its modal result.
    int PrintBtnClick();
    void PrintNow();

    // Paints a page (printer or preview) of this window.
    virtual void PrintTo(QPainter& canvas, QSize target, TPreviewDlg* preview, bool blackWhite,
                         bool background) = 0;
    virtual QString PrintJobTitle() const = 0;

    // ---- docking
    QRect FloatBounds() const { return m_floatBounds; }
    void SetFloatBounds(const QRect& r);
    // Docks into `host` (filling its client area inside `margin`); nullptr leaves the window without host,
    // floating at its floating bounds.
    void DockInto(QWidget* host, int margin = 0);
    QWidget* DockHost() const { return m_host.data(); }
    bool Docked() const { return m_host && !m_floating; }
    // Takes a docked window out of its host as a floating window, or puts a floating one back.
    void SetFloating(bool floating);
    bool Floating() const { return m_floating; }
    // Fits a docked window to its host again (the host was resized).
    void FitToHost();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // Places the tool strip and the display; subclasses lay out their groups and channel parts afterwards.
    virtual void LayoutParts();
    int m_toolsWidth;

public:
    // The trigger source whose choice shows the manual trigger button.
    virtual int ManualTriggerIndex() const = 0;

private:
    bool m_aufnahme = false;
    bool m_triggerPositiv = true;
    bool m_toolsVisible = true;
    int m_triggerIndex = -1;
    QPointer<QWidget> m_host;
    bool m_floating = false;
    int m_margin = 0;
    QRect m_floatBounds;
};

// The element side of docking: `host` gives up `previous` when it held it (the window stays with its
// component) and takes `window`, filling its client area inside `margin`.
void HandOverDockedWindow(QWidget* host, TInstrumentWindow* previous, TInstrumentWindow* window, int margin);

// The slope images of the trigger button (0 rising, 1 falling).
QIcon SlopeIcon(bool rising);

// A line from the pen position as the instrument displays draw it: a horizontal or vertical line leaves its
// end point out. The pen position moves to `to`.
void DisplayLineTo(QPainter& p, QPoint& pos, QPoint to);

} // namespace mx
