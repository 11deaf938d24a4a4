#pragma once
// The stopwatch: the element TStopUhr counts on the performance counter and shows hours, minutes, seconds
// and milliseconds (tenths while it runs); the component TBTStopUhr starts, stops and resets it on falling
// edges and puts the elapsed time out as seconds ("T") and as text ("$T"). The elapsed count survives a stop
// and start of the run in the run state, in counter ticks of our fixed counter frequency.

#include <cstdint>
#include <functional>
#include <optional>

#include <QPointer>
#include <QRegion>

class QMenu;

#include "core/grundbt.h"
#include "instruments/clock_elements.h"

namespace mx {

class TStopUhr : public TClockElement {
    MX_CLASS(TStopUhr, TClockElement)
public:
    TStopUhr();

    std::int64_t StartCount = 0;
    std::int64_t CurrentCount = 0;
    bool Running = false;
    AnsiString TimeText = "00:00:00:000";
    AnsiString ShownText;
    std::function<void()> OnStart, OnStop, OnReset;
    // What the last RefreshDisplay invalidated (empty when nothing changed).
    QRegion LastInvalidated;
    QMenu* PopupMenu = nullptr;

    // The elapsed counts as text; calls OnStop once 99 hours are reached.
    AnsiString FormatElapsed();
    void RefreshDisplay();
    void HotkeyAction(int action);
    Extended ElapsedSeconds() const;

    void Paint(QPainter& p) override;
    int EditElementProperties() override;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // None where no readable size holds the time: the watch shows dashes.
    std::optional<QFont> largeFont() const;
    // Three quarters of the large font: the milliseconds.
    static QFont smallFont(const QFont& large);
    int x0() const;
};

class TBTStopUhr : public TBTFront {
    MX_CLASS(TBTStopUhr, TBTFront)
public:
    bool LastRun = false, LastStop = false, LastReset = false;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;

    void StartWatch();
    void StopWatch();
    void ResetWatch();
    TStopUhr* Watch() const { return m_watch.data(); }

protected:
    TBTStopUhr() = default;

private:
    // "T" as the elapsed seconds rounded to milliseconds, "$T" as the text (when there is a second output).
    void writeRoundedOutputs();
    QPointer<TStopUhr> m_watch;
};

} // namespace mx
