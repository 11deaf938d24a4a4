#pragma once
// What the control, converter, generator and measuring components share: the performance-counter time base,
// the sample-rate table of the dynamic elements and its stored form, the input filter, mark drawing, the
// options tail of their pages and the check of pin counts read from a record.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <QPointF>
#include <QString>

#include "core/grundbt.h"
#include "core/property_page.h"

class QPainter;

namespace mx {
class TReader;
class TWriter;
} // namespace mx

namespace mx::control {

// ---- time base

// The performance counter now, and a counter difference in seconds (80-bit).
std::int64_t CounterNow();
Extended CountsToSeconds(std::int64_t counts);
// Round(seconds · frequency) counts, ties to even.
std::int64_t SecondsToCounts(Extended seconds);

// ---- sample rate of the dynamic elements

constexpr int kSampleRateCount = 21;
// The item texts "Max", "1 ms" .. "30 min" (not translated).
const std::vector<AnsiString>& SampleRateTexts();
// Ts of an item: −1 for "Max"; an index outside the table gives "Max".
Extended SampleRateSeconds(int index);

// The index into the table and Ts, held side by side and stored as they are.
struct TSampleRate {
    std::int16_t Index = 0;
    Extended Ts = -1;

    void Select(int index);
    // Ts as 6 raw bytes, then the index as 2 raw bytes (little-endian).
    void Save(TWriter& writer) const;
    // shiftOld: files before version 3 counted the index from "100 ms".
    void Load(TReader& reader, int version, bool shiftOld);
    // The "Abtastrate" row; OK selects the chosen item (index and its table Ts), Cancel keeps both.
    TComboProp* AddRow(TPropPage& page);
};

// Update decisions of the schemes. `now` is the one counter reading of the step; `ref` the time reference.
// Grid: Ts > 0 updates once elapsed ≥ Ts (in whole counts) with dt = Ts and advances ref by Round(Ts·f); "Max" updates every
// step with the measured dt and ref := now.
bool GridUpdate(std::int64_t now, std::int64_t& ref, Extended ts, Extended& dt);
// Measured: updates once elapsed ≥ Ts (in whole counts; every step for "Max") with the measured dt; the
// caller moves ref.
bool MeasuredDue(std::int64_t now, std::int64_t ref, Extended ts, Extended& dt);

// ---- 6-byte real and raw 16-bit integers inside a record

void WriteReal48Raw(TWriter& writer, Extended value);
Extended ReadReal48Raw(TReader& reader);
void WriteInt16Raw(TWriter& writer, std::int16_t value);
std::int16_t ReadInt16Raw(TReader& reader);

// ---- input filter

// Four cascaded first-order low-pass stages in front of a derivative; off in a new filter.
class TFilter {
public:
    static constexpr int kSlots = 8;
    int Mode = 1; // stored and read back only
    bool Enabled = false;
    Extended Omega; // 2π·fo in 1/s
    Extended Stages[kSlots] = {};
    std::int64_t TimeRef = 0;
    std::uint8_t Reserved = 0; // stored and read back only
    int StageCount = 4;        // slots that Reset clears, 1..8

    TFilter();
    Extended FilterSample(Extended x);
    void Reset();
    // Integer mode, Boolean enabled, Extended ω, Integer reserved, Integer stage count.
    void Save(TWriter& writer) const;
    void Load(TReader& reader);

    // Rows "Filter", "Aktivieren" and "Filter fo [Hz]", applied on OK (fo only when its text was edited).
    void AddRows(TPropPage& page);
};

// ---- pages

// The page of a dynamic element: caption GetLabel, the "Abtastrate" row, the class's own rows, the filter rows
// when it has a filter, the options tail. Every row applies on OK only; Cancel, Escape and the close box leave
// the element as it was. Returns the modal result.
int EditDynamicElement(TIOBauteil& c, TSampleRate& rate, TFilter* filter,
                       const std::function<void(TPropPage&)>& ownRows);

// The options tail (heading, label, run-time flag), only outside runs and outside runtime mode.
void AddComponentOptions(TPropPage& page, TIOBauteil& c);

// ---- records and run state

// The classes here index their pins at fixed positions: a record with other pin counts is refused naming the
// count (RequireFittingPins).
void RequirePinRange(const TIOBauteil& c, int minInputs, int maxInputs, int minOutputs, int maxOutputs);

// Names of numbered bit pins, built at run time: pin i of the side gets the name of `name(i)`.
void NameInputPins(TIOBauteil& c, const std::function<AnsiString(int)>& name);
void NameOutputPins(TIOBauteil& c, const std::function<AnsiString(int)>& name);

// Section of the component in the run-state file: sheet path + "." + designator.
QString StateSection(const TIOBauteil& c, const AnsiString& sheetPath);

// ---- symbols

constexpr TColor kSketchRed = 255;

// Ink of a class mark: black when printing in black and white, red while selected, else SymbolColor.
TColor MarkInk(const TIOBauteil& c);
// The body centre in sheet units.
QPointF BodyCentre(const TIOBauteil& c);
// An open line through points given relative to the body centre, pen width 2.
void DrawPolyline(QPainter& canvas, const TIOBauteil& c, TColor color, std::initializer_list<QPointF> points);
void DrawPolyline(QPainter& canvas, const TIOBauteil& c, TColor color, const std::vector<QPointF>& points);
// A rectangle relative to the body centre, pen width 2, not filled.
void DrawFrame(QPainter& canvas, const TIOBauteil& c, TColor color, QPointF topLeft, QPointF bottomRight);
// Text in Arial of the height with its top-left at the offset from the body centre, in the mark ink.
void DrawMarkText(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, QPointF offset,
                  bool italic = false);
// A step-response sketch in red and its black frame (−40, −54)–(40, 26).
void DrawSketch(QPainter& canvas, const TIOBauteil& c, std::initializer_list<QPointF> points);

// General number text of info lines (the locale's decimal separator).
AnsiString NumberText(Extended value);

} // namespace mx::control
