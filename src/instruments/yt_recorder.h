#pragma once
// TFPGraf: the Y(t) recorder's panel element. Four channels of time-stamped samples shown on the recorder
// chart (each channel's samples live in its curve's point list, which the chart reduces to pixel columns when
// painting), a control bar with the buttons, the time-base selector and the status line, scrolling while a
// recording runs, zoom and paging, GRF files, the element record, INI settings, hot keys and web HTML.
//
// Recording is driven by the component (TBTGraf) through the four events and the sampling timer that the
// element owns. Everything runs on the main thread.

#include <array>
#include <cstdint>
#include <functional>

#include <QFrame>
#include <QString>
#include <QTimer>

#include "instruments/chart.h"
#include "panel/fp_element.h"
#include "platform/catch_up_timer.h"

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class QAction;

namespace mx {

constexpr int kGrafChannels = 4;
constexpr int kGrafTimebaseCount = 20;
// From this many samples on, every append asks the component to stop (and save).
constexpr std::size_t kGrafChannelFull = 72000;

// The time-base table: selector text and period in seconds.
const char* GrafTimebaseText(int index);
double GrafTimebasePeriod(int index);

// The sampling timer: ticks on the main thread, one for every period that passed on the clock, so that a pause
// (a paint, a busy machine) is made up at once and the time axis keeps up with wall time. Tests switch the
// real timer off (manual drive) and tick it with Fire().
class TSampleTimer {
public:
    TSampleTimer();
    std::function<void()> OnTimer;
    void SetInterval(int ms);
    int Interval() const { return m_timer.Interval(); }
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    // One tick: runs OnTimer while enabled.
    void Fire();
    // While manual, enabling never starts the real timer. Returns the previous setting.
    static bool SetManualDrive(bool manual);

private:
    CatchUpTimer m_timer;
    bool m_enabled = false;
};

// The control bar below the chart.
class TYT_Control : public QFrame {
    Q_OBJECT
public:
    explicit TYT_Control(QWidget* parent);
    QFrame* P_Speedbar = nullptr;
    QToolButton* SB_Start = nullptr;
    QToolButton* SB_Stop = nullptr;
    QToolButton* SB_Print = nullptr;
    QToolButton* SB_Load = nullptr;
    QToolButton* SB_Save = nullptr;
    QToolButton* SB_Clipboard = nullptr;
    QToolButton* SB_ZoomPlus = nullptr;
    QToolButton* SB_ZoomMinus = nullptr;
    QToolButton* sb_ZoomXPlus = nullptr;
    QToolButton* sb_ZoomXMinus = nullptr;
    QToolButton* SB_ZoomAll = nullptr;
    QToolButton* sb_ZoomReset = nullptr;
    QToolButton* sb_PageMinus = nullptr;
    QToolButton* sb_PagePlus = nullptr;
    QToolButton* SB_YRange = nullptr;
    QToolButton* SB_Play = nullptr;
    QComboBox* TB_Combo = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* xPosLabel = nullptr;
    QLabel* yPosLabel = nullptr;
    // Every button in the order of the table; the tag is the "tag" property.
    std::vector<QToolButton*> Buttons;
    // Hints in the active language.
    void TranslateHints();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

class TFPGraf : public TFP_Element {
    MX_CLASS(TFPGraf, TFP_Element)
public:
    TFPGraf();
    ~TFPGraf() override;

    using Event = std::function<void(QObject* sender)>;

    // ---- fields
    Extended TimeWindow = 0;
    Extended yRangeLow = -10;
    Extended yRangeHigh = 10;
    AnsiString yRangeUnit = "mV";
    QToolButton* ToggleButton = nullptr;
    TGraf* Chart = nullptr;
    Extended Period = 0.001; // that of TimebaseIndex
    Event OnTimebaseChange, OnRecord, OnPlay, OnStop;
    bool Recording = false;
    bool Playing = false;
    TSampleTimer Timer;
    TYT_Control* ControlBar = nullptr;
    AnsiString FilePrefix;
    AnsiString ImportFile;
    // The recording a run imports: ImportFile as ResolveDataFile finds it (the compiler copies the same);
    // empty without one.
    QString ImportPath() const;
    bool OverwriteFile = false;
    bool ImportLoaded = false;
    std::int64_t LastRepaint = 0;
    std::int16_t TimebaseIndex = 0;
    QMenu* PopupMenu = nullptr;
    std::vector<QAction*> MenuEntries; // the 13 entries, separators included

    bool BedienteilSichtbar() const { return m_controlsVisible; }
    void SetBedienteilSichtbar(bool visible);

    // ---- channels
    const TChannel& Channel(int i) const { return Chart->Curves[std::size_t(i)]->Points; }
    std::size_t SampleCount(int i) const { return Channel(i).Count(); }
    std::size_t MaxSampleCount() const;

    // ---- operations of the component and the files
    void AddSample(int channel, double t, double y);
    void ShowNewSamples(int n);
    void ApplyTimebase();
    void SetPeriod(Extended seconds);
    void ClearSamples();
    void ZoomAll();
    void ZoomReset();
    void PagePlus();
    void PageMinus();
    int FirstVisibleIndex() const;
    int LastVisibleIndex() const;
    void SetRunState(bool on);
    // False with `error` set when the file could not be written; the recording is unchanged either way.
    bool SaveGraphFile(const QString& path, QString* error = nullptr);
    // Replaces samples, annotations and chart settings only with a completely read file; false with `error`
    // set (and the element unchanged) otherwise.
    bool LoadGraphFile(const QString& path, QString* error = nullptr);
    // Status line: "REC", "PLAY", "STOP" or a message, in a colour.
    void SetStatus(const QString& text, TColor colour);
    QString StatusText() const;
    // Shows or hides the play button and the menu's "Play" entry.
    void SetPlaybackOffered(bool offered);

    // Buttons and menu entries by tag.
    void ButtonClick(int tag);
    void TimebaseComboChange();
    void HotkeyAction(THotkey& hk);
    void HotkeyRelease(THotkey& hk);
    // The menu's enabled entries for the current state (runs when the menu opens).
    void UpdateMenu();

    // ---- element protocol
    void Paint(QPainter& p) override;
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

    // The y-unit label's font colour (also the x-unit label's and the axes' text colour).
    TColor TextColour() const { return m_textColour; }
    void SetTextColour(TColor c);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void buildMenu();
    void layoutParts();
    void showCursorReadout();
    void repaintChart(bool valueAxis);
    void resetView();

    bool m_controlsVisible = true;
    TColor m_textColour = 0x000000;
};

} // namespace mx
