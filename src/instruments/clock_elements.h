#pragma once
// The clock elements of the front panel and their components: the weekly and daily timers (a sorted list of
// switching times decides a logic output once a second), the alarm clock (a time of day, every day or on one
// weekday, raises Q until a reset) and the shared pieces of the stopwatch's look. All of them read the wall
// clock through GetClock(); the components are ticked every 50 ms and act on every 20th tick.

#include <functional>

#include <QDateTime>
#include <QPointer>

#include "core/grundbt.h"
#include "instruments/switch_times.h"
#include "panel/fp_element.h"

namespace mx {

// The clocks' common look: a gradient background inside the frame, text in Arial, the record's first four
// raw fields (width, height, text colour, background).
class TClockElement : public TFP_Element {
    MX_CLASS(TClockElement, TFP_Element)
public:
    TColor TextColour = 0;

    void SaveElementData(TWriter& writer) override;
    void LoadElementData(TReader& reader, int version) override;

protected:
    TClockElement() = default;
    // Base painting, the background gradient and the clip to the inner rectangle.
    void paintClockFace(QPainter& p);
    // The background row (unless the background follows the panel or is transparent), the hot-key rows and
    // the options (hint, run-time adjustable).
    void addPageTail(TPropPage& page);
    // The inner rectangle invalidated from `top` down to `bottom` (client coordinates).
    void invalidateInnerBand(int top, int bottom);
};

// Shared by the weekly and the daily timer element.
class TSwitchTimerElement : public TClockElement {
    MX_CLASS(TSwitchTimerElement, TClockElement)
public:
    SwitchTimeList SwitchTimes;
    TSchaltZeit NowTime;
    TSchaltZeit PreviousTime;
    int NextIndex = 0;
    bool OutputState = false;
    std::uint16_t LastDay = 0;
    std::int32_t Tag = 0; // the control's general-purpose value, kept through the record

    bool Weekly() const { return m_weekly; }

    void ResyncSwitchTimes();
    void SwitchTimeTick();
    void InvalidateInner();

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& writer) override;
    void LoadElementData(TReader& reader, int version) override;
    int EditElementProperties() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WebSubmit(const AnsiString& value) override;

protected:
    explicit TSwitchTimerElement(bool weekly = true);

private:
    // The current time as a switching-time record (action off; day 0 for the daily timer).
    void readNow(TSchaltZeit& t) const;
    bool m_weekly;
};

class TWochenSchaltuhr : public TSwitchTimerElement {
    MX_CLASS(TWochenSchaltuhr, TSwitchTimerElement)
public:
    TWochenSchaltuhr();
};

class TTagesSchaltuhr : public TSwitchTimerElement {
    MX_CLASS(TTagesSchaltuhr, TSwitchTimerElement)
public:
    TTagesSchaltuhr();
};

class TSchaltUhr : public TClockElement {
    MX_CLASS(TSchaltUhr, TClockElement)
public:
    TSchaltUhr();

    TColor AlarmColour = 128;
    double AlarmTime = 0;
    std::int32_t AlarmDay = 0;
    std::function<void()> OnReset;

    static std::vector<AnsiString> DayNames();
    void InvalidateUpperHalf();
    void HotkeyAction(THotkey& hotkey);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& writer) override;
    void LoadElementData(TReader& reader, int version) override;
    int EditElementProperties() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WebSubmit(const AnsiString& value) override;
};

// The alarm's weekday texts: the switching times' abbreviations, French Thursday "Ju".
AnsiString AlarmWeekdayAbbrev(int day);

// The clock symbol of the three clock components.
void PaintClockSymbol(QPainter& canvas, const TIOBauteil& component);

class TBTSwitchTimer : public TBTFront {
    MX_CLASS(TBTSwitchTimer, TBTFront)
public:
    int TickCounter = 0;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void TimerTick() override;
    void ResetRun() override;
    void NameOutputs() override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;
    TSwitchTimerElement* Timer() const { return m_timer.data(); }

protected:
    TBTSwitchTimer() = default;

private:
    QPointer<TSwitchTimerElement> m_timer;
};

class TBTWochenSchaltuhr : public TBTSwitchTimer {
    MX_CLASS(TBTWochenSchaltuhr, TBTSwitchTimer)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;

protected:
    TBTWochenSchaltuhr() = default;
};

class TBTTagesSchaltuhr : public TBTSwitchTimer {
    MX_CLASS(TBTTagesSchaltuhr, TBTSwitchTimer)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;

protected:
    TBTTagesSchaltuhr() = default;
};

class TBTSchaltUhr : public TBTFront {
    MX_CLASS(TBTSchaltUhr, TBTFront)
public:
    int TickCounter = 0;
    bool LastResetLevel = false;
    QDateTime PreviousCheck;
    bool Triggered = false;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void TimerTick() override;
    AnsiString GetInfoText() const override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;
    TSchaltUhr* Alarm() const { return m_alarm.data(); }

protected:
    TBTSchaltUhr() = default;

private:
    QPointer<TSchaltUhr> m_alarm;
};

// The run-state section of a component: sheet path, ".", designator.
QString ClockStateSection(const TIOBauteil& component, const AnsiString& sheetPath);

} // namespace mx
