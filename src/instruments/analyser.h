#pragma once
// The eight-channel logic analyser of the front panel: its window (TMyAnalyser: eight channel strips with name
// labels, trigger and sample-clock controls, the measuring cursor, printing) and its panel element
// (TFP_Analyser: property page, hot keys, settings and web page), into which the window is docked. The
// component (TBT_Analyser) owns the window, decides trigger and clock and feeds the samples.

#include <array>
#include <cstdint>

#include <QLabel>
#include <QPointer>

#include "instruments/instrument_window.h"
#include "panel/fp_element.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace mx {

constexpr int kAnalyserChannels = 8;
constexpr int kAnalyserSamples = 100;
// The entries of the window's two clock lists.
constexpr int kAnalyserSysClocks = 10;
constexpr int kAnalyserTimeClocks = 7;

class TMyAnalyser;

// One channel strip: 100 samples of one bit drawn as a timing trace. Paints no background.
class TKanalDisplay : public QWidget {
    Q_OBJECT
public:
    TKanalDisplay(TMyAnalyser* owner, QWidget* parent);
    bool Fill = false;
    std::array<std::uint8_t, kAnalyserSamples> Samples{};
    TColor TraceColour = 0x00FF00;

    // The trace (with the fill areas when `fill`) into a w x h area whose top-left corner is the origin.
    void PaintTrace(QPainter& p, int w, int h, bool fill) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TMyAnalyser* m_owner;
};

// A channel's name label.
class TLabel_D : public QLabel {
    Q_OBJECT
public:
    explicit TLabel_D(QWidget* parent);
    bool FontChange = true;
};

// The display area behind the strips: takes the cursor's mouse work.
class TAnalyserDisplay : public QWidget {
    Q_OBJECT
public:
    TAnalyserDisplay(TMyAnalyser* owner, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TMyAnalyser* m_owner;
};

class TMyAnalyser : public TInstrumentWindow {
    Q_OBJECT
public:
    explicit TMyAnalyser(QWidget* parent = nullptr);

    TAnalyserDisplay* PB_Display = nullptr;
    std::array<TKanalDisplay*, kAnalyserChannels> Strips{};
    std::array<TLabel_D*, kAnalyserChannels> Labels{};
    QCheckBox* cb_Fill = nullptr;
    QWidget* P_Fortschritt = nullptr;
    QWidget* PaintBox1 = nullptr;
    QGroupBox* TimebaseGroup = nullptr;
    QRadioButton* RB_System = nullptr;
    QRadioButton* RB_Time = nullptr;
    QRadioButton* RB_Ext = nullptr;
    QComboBox* CB_Systemtakt = nullptr;
    QComboBox* CB_TimeBase = nullptr;
    QWidget* CursorLine = nullptr;

    int ChannelHeight = 20, ChannelWidth = 200;
    bool CursorShown = false;
    int CursorX = 0;
    // Width of the progress bar's red part (0: cleared).
    int Progress = 0;

    void SetAufnahme(bool on) override;
    void StoreSample(int index, std::uint8_t bits);
    void RefreshChannels();
    int SysClockSkip() const;
    int TimeClockTicks() const;
    void FillTriggerList();
    void SetFill(bool on);
    void LayoutChannels();
    // Selecting a clock radio button runs its click handler.
    void SelectClock(int mode);

    void RB_SystemClick();
    void RB_TimeClick();
    void RB_ExtClick();
    void cb_FillClick();

    // Cursor mouse work in display coordinates; `button` is the Qt button of the event.
    void DisplayMouseDown(Qt::MouseButton button, int x);
    void DisplayMouseMove(int x);
    void DisplayMouseUp(Qt::MouseButton button);

    void PrintTo(QPainter& canvas, QSize target, TPreviewDlg* preview, bool blackWhite, bool background) override;
    QString PrintJobTitle() const override { return QStringLiteral("Plot"); }
    int ManualTriggerIndex() const override { return 0; }

protected:
    void LayoutParts() override;
    void showEvent(QShowEvent* e) override;

private:
    void drawCursor(int x);
};

// The analyser's name in the program's language: its component's name and its element's caption.
AnsiString AnalyserName();

class TFP_Analyser : public TFP_Element {
    MX_CLASS(TFP_Analyser, TFP_Element)
public:
    TFP_Analyser();
    ~TFP_Analyser() override;

    QPointer<TMyAnalyser> Window;
    void SetWindow(TMyAnalyser* window);

    void HotkeyPress(THotkey& hk);
    void HotkeyRelease(THotkey& hk);

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void SetHintergrundFarbe(TColor c) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;
    void WebAction(std::uint8_t code) override;
    void WebSubmit(const AnsiString& value) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

} // namespace mx
