/*
 * Holds the pins of a port and what ports have in common: values with time stamp and change mark,
 * scaling between physical and raw numbers, the stored record, and waiting and interval timing
 * during a run. A driver puts incoming data on the pins through SetValue, SetRawValue or
 * writeBits, and the circuit reads it back as a value, as a median once enough history is kept, or
 * as bits. A run start forgets what was sent, counts the used pins and restarts the interval
 * before the port does any step. Records carry a version behind the name, which lets older ones be
 * read with defaults.
 */
#include "io/io_port.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <QDebug>

#include "core/component.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/io_services.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TIOPort)
MX_CLASS_IMPL(TDOutPort)
MX_CLASS_IMPL(TDInPort)
MX_CLASS_IMPL(TAOutPort)
MX_CLASS_IMPL(TAInPort)

namespace {

// A damaged pin count must not allocate millions of pins; no device has more than a few hundred.
constexpr int kMaxStoredPins = 4096;

std::int64_t counterNow()
{
    return GetClock().PerformanceCounter();
}

// "Name^1" → name and version; no "^": the whole text with version 0. A version that is not a decimal integer
// is a damaged file.
void splitVersioned(const AnsiString& text, AnsiString& name, int& version)
{
    // "DAC^2" gives name "DAC" and version 2. "DAC^" and "DAC^2x" throw, the latter because stoi
    // stops after one of two characters; a number too large for int ends the same way through the
    // catch.
    const auto caret = text.find('^');
    if (caret == AnsiString::npos) {
        name = text;
        version = 0;
        return;
    }
    name = text.substr(0, caret);
    const AnsiString digits = text.substr(caret + 1);
    std::size_t used = 0;
    int v = 0;
    try {
        v = std::stoi(digits, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (digits.empty() || used != digits.size())
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    version = v;
}

void replaceFirstCaret(AnsiString& name)
{
    const auto caret = name.find('^');
    if (caret != AnsiString::npos)
        name[caret] = ' ';
}

} // namespace

AnsiString LangText(const char* de, const char* en, const char* fr)
{
    // Any language other than these three gets an empty text.
    switch (LanguageIndex()) {
    case kGerman:
    case kEnglish:
    case kFrench:
        return Lang3(de, en, fr);
    default:
        return {};
    }
}

// ---- TPin
// -------------------------------------------------------------------------------------------------------

void TPin::Assign(const TPin& s)
{
    // Value, text, time stamp, history, change mark and used mark stay behind. Flat copies made
    // this way therefore describe a pin but do not hold its value.
    Name = s.Name;
    Label = s.Label;
    Min = s.Min;
    Max = s.Max;
    Configurable = s.Configurable;
    RawMin = s.RawMin;
    RawMax = s.RawMax;
    Factor = s.Factor;
    Offset = s.Offset;
    IsOutput = s.IsOutput;
    DriverFlags = s.DriverFlags;
    DriverData = s.DriverData;
    PinIndex = s.PinIndex;
    PortIndex = s.PortIndex;
}

void TPin::SetValue(Extended x)
{
    // Stamped on every call, also when the value is the same, so the stamp tells when data last
    // arrived and not when it last changed.
    TimeStamp = counterNow();
    // Only ever set here, never cleared: a change lasts until TakeChanged collects it, even if the
    // value has gone back meanwhile.
    if (x != Value)
        Changed = true;
    Value = x;
    // A negative depth leaves the history as it is.
    if (HistoryDepth < 0)
        return;
    // A history that is too short is filled with the new value, so the median works from the first
    // one: depth 3 and a first value of 20 give 20, 20, 20.
    while (int(History.size()) < HistoryDepth)
        History.push_back(x);
    while (int(History.size()) > HistoryDepth)
        History.erase(History.begin());
    if (!History.empty()) {
        // Oldest value out, newest in front.
        History.pop_back();
        History.insert(History.begin(), x);
    }
}

Extended TPin::GetValue() const
{
    // Fewer than three values give no useful median, so the latest value is returned as it is.
    if (History.size() < 3)
        return Value;
    // Sorts a copy, because the order in History is the age of the values. A history of 9, 1, 2
    // gives 2, so the single peak of 9 is suppressed. With an even number the upper of the two
    // middle values is taken.
    std::vector<Extended> sorted = History;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

std::int64_t TPin::GetRounded() const
{
    return RoundEven(GetValue());
}

bool TPin::TakeChanged()
{
    const bool c = Changed;
    Changed = false;
    return c;
}

std::uint16_t TPin::GetRawValue() const
{
    // Size of one raw step. With Min 0, Max 5 and raw 0 to 255 it is 5/255, so a value of 1 gives
    // raw 51.
    const Extended step = (Max - Min) / (Extended(RawMax) - Extended(RawMin));
    const Extended a = (GetValue() - Min) / step + RawMin;
    // Limited before the conversion to 16 bits: in the example above a value of 6 would be raw 306
    // and becomes 255.
    if (a > RawMax)
        return RawMax;
    if (a < RawMin)
        return RawMin;
    // A NaN fails both comparisons above and has to be caught before rounding. It also arises as
    // 0/0 when Min equals Max and the value is the same.
    if (std::isnan(a))
        return RawMin;
    return std::uint16_t(RoundEven(a));
}

void TPin::SetRawValue(std::uint16_t raw)
{
    TimeStamp = counterNow();
    // The inverse of GetRawValue: with Min 0, Max 5 and raw 0 to 255, raw 51 gives 1. RawMax must
    // differ from RawMin, and a raw number above RawMax gives a value beyond Max, as nothing is
    // limited here.
    const Extended step = (Max - Min) / (Extended(RawMax) - Extended(RawMin));
    const Extended v = step * (Extended(raw) - RawMin) + Min;
    if (v != Value)
        Changed = true;
    Value = v;
}

void TPin::WriteToStream(TWriter& w)
{
    replaceFirstCaret(Name);
    // Always the current record: an old record read without items 11-15 is written whole.
    w.WriteString(Name + "^" + std::to_string(kPinRecordVersion));
    w.WriteString(Label);
    // Items have no tags, so ReadFromStream must take them in exactly this order and with the same
    // types.
    w.WriteInteger(std::int32_t(PortIndex));
    w.WriteInteger(std::int32_t(PinIndex));
    w.WriteFloat(Min);
    w.WriteFloat(Max);
    w.WriteBoolean(Configurable);
    // What a run put on the pin is no change of the project.
    w.WriteFloat(ComparisonWrite() ? Extended(0) : GetValue());
    w.WriteInteger(std::int32_t(RawMin));
    w.WriteInteger(std::int32_t(RawMax));
    w.WriteFloat(Factor);
    w.WriteFloat(Offset);
    w.WriteInteger(std::int32_t(IsOutput ? 1 : 0));
    // Both arrays are written without a count; changing their length changes the record and needs
    // a new version.
    for (std::uint8_t b : DriverFlags)
        w.WriteInteger(std::int32_t(b));
    for (std::int32_t d : DriverData)
        w.WriteInteger(d);
}

void TPin::ReadFromStream(TReader& r, bool withNames)
{
    AnsiString name;
    int version = 0;
    splitVersioned(r.ReadString(), name, version);
    // The texts are read in either case to move the stream on; without withNames the pin keeps the
    // name and label it has.
    if (withNames)
        Name = name;
    AnsiString label = r.ReadString();
    if (withNames)
        Label = std::move(label);
    r.ReadInteger(); // port and pin index: the owner sets them
    r.ReadInteger();
    Min = r.ReadFloat();
    Max = r.ReadFloat();
    Configurable = r.ReadBoolean();
    // Goes through SetValue, so loading also stamps the pin and marks it changed if the stored
    // value differs.
    SetValue(r.ReadFloat());
    RawMin = std::uint16_t(r.ReadInteger());
    RawMax = std::uint16_t(r.ReadInteger());
    if (version >= 1) {
        Factor = r.ReadFloat();
        Offset = r.ReadFloat();
        IsOutput = r.ReadInteger() != 0;
        for (std::uint8_t& b : DriverFlags)
            b = std::uint8_t(r.ReadInteger());
        for (std::int32_t& d : DriverData)
            d = r.ReadInteger();
    } else {
        // Neutral scaling for records that end after RawMax. The direction set here is
        // provisional: readPortRecord derives it from the port when the port record is that old
        // too.
        Factor = 1.0L;
        Offset = 0;
        IsOutput = false;
        DriverFlags = {};
        DriverData = {};
    }
}

// ---- TIOPort
// ----------------------------------------------------------------------------------------------------

TIOPort::~TIOPort() = default;

void TIOPort::Create()
{
    StreamVersion = 1;
    BaseAddress = 0;
    Pins.clear();
    InfoLines.clear();
    IsInput = false;
    NoMessagePump = false;
}

void TIOPort::SetPinValue(int index, Extended value)
{
    Pin(index).SetValue(value);
}
void TIOPort::SetPinString(int index, const AnsiString& text)
{
    Pin(index).Text = text;
}
Extended TIOPort::GetPinValue(int index) const
{
    return Pin(index).GetValue();
}

Extended TIOPort::GetInputValue(int index) const
{
    // An index outside the pins reads as 0 here, and as an empty text or stamp 0 in the two
    // methods below.
    if (index < 0 || index >= int(Pins.size()))
        return 0;
    return Pins[index]->GetValue();
}

AnsiString TIOPort::getStringInput(int index) const
{
    if (index < 0 || index >= int(Pins.size()))
        return {};
    return Pins[index]->Text;
}

std::int64_t TIOPort::GetPinTimeStamp(int index) const
{
    if (index < 0 || index >= int(Pins.size()))
        return 0;
    return Pins[index]->TimeStamp;
}

void TIOPort::ClearPins()
{
    // Uses the virtual count and setter, so a derived class that overrides them gets each zero
    // through its own code.
    for (int i = 0; i < GetPinCount(); ++i)
        SetPinValue(i, 0);
}

void TIOPort::ApplyConfig()
{
    BuildInfoLines();
}

void TIOPort::writeToStream(TWriter& w)
{
    // The caret separates name and version, so one inside the name becomes a blank, in the port as
    // well as in the stream: with StreamVersion 1, "A^B" is written as "A B^1".
    replaceFirstCaret(Name);
    w.WriteString(Name + "^" + std::to_string(StreamVersion));
    w.WriteInteger(std::int32_t(BaseAddress));
    w.WriteBoolean(IsInput);
    w.WriteInteger(std::int32_t(Pins.size()));
    for (auto& pin : Pins)
        pin->WriteToStream(w);
}

void TIOPort::readPortRecord(TReader& r)
{
    AnsiString name;
    int version = 0;
    splitVersioned(r.ReadString(), name, version);
    StoredVersion = version;
    if (KeepsStoredName())
        Name = name;
    BaseAddress = r.ReadInteger();
    // Comes before the pins, since it overwrites the direction of those that exist; pin records of
    // version 1 and up then bring their own.
    SetIsInput(r.ReadBoolean());
    const int n = r.ReadInteger();
    // Checked before a pin is created, so a bad count ends the reading with an error instead of a
    // huge allocation.
    if (n < 0 || n > kMaxStoredPins)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    // A project record, or one with another pin count, replaces the pins together with their
    // names. A library record with a matching count keeps the pins and their names and takes over
    // just the settings. References to pins do not survive the first case.
    if (n != int(Pins.size()) || !LibraryReading()) {
        FreePins();
        for (int i = 0; i < n; ++i) {
            auto pin = std::make_unique<TPin>();
            pin->ReadFromStream(r, true);
            pin->PinIndex = i;
            Pins.push_back(std::move(pin));
        }
    } else {
        for (int i = 0; i < n; ++i) {
            Pins[i]->ReadFromStream(r, false);
            Pins[i]->PinIndex = i;
        }
    }
    // Port records of version 0 hold no direction per pin, so all pins follow the port.
    if (StoredVersion < 1)
        for (auto& pin : Pins)
            pin->IsOutput = !IsInput;
}

void TIOPort::readFromStream(TReader& r)
{
    readPortRecord(r);
}

void TIOPort::FreePins()
{
    Pins.clear();
}

void TIOPort::ForgetSent()
{
    for (auto& pin : Pins)
        pin->ForgetSent();
}

void TIOPort::SimStart()
{
    // Whatever the hardware holds from the last run (or from before a reconnect) is unknown.
    ForgetSent();
    // Must come before Running is set, because CountUsedPins returns the old count during a run.
    CountUsedPins();
    Running = true;
    ReceiveDrops = 0;
    // Called for its side effect: it moves the interval stamp to now, so the first interval is
    // measured from the run start.
    IntervalElapsed(0);
}

bool TIOPort::DropOverlong(std::string& text, std::size_t bound)
{
    // The bound itself is already too long: with a bound of 100, 99 bytes stay and 100 are
    // dropped.
    if (text.size() < bound)
        return false;
    // Warns at the first drop of a run and merely counts the others, so a noisy line does not
    // flood the log. SimStart sets the count back to 0.
    if (ReceiveDrops++ == 0)
        qWarning("%s: %zu bytes without a terminator dropped", Name.c_str(), text.size());
    text.clear();
    return true;
}

void TIOPort::SimStop()
{
    Running = false;
}

void TIOPort::BuildInfoLines()
{
    InfoLines.clear();
    // Addresses up to 254 are shown as "keine"; 888 appears as 0378.
    if (BaseAddress > 254)
        InfoLines.push_back(Name + ": " + WordToHex4(std::uint32_t(BaseAddress)));
    else
        InfoLines.push_back(Name + ": keine");
}

void TIOPort::SetOutputPinUsed(int index, bool used)
{
    Pin(index).Used = used;
}

void TIOPort::SetInputPinUsed(int index, bool used)
{
    if (index >= 0 && index < int(Pins.size()))
        Pins[index]->Used = used;
}

void TIOPort::SetIsInput(bool b)
{
    IsInput = b;
    // Turns the pins that exist already; pins added later take the direction from IsInput in
    // AddPin.
    for (auto& pin : Pins)
        pin->IsOutput = !b;
}

TPin& TIOPort::AddPin(const AnsiString& name, const AnsiString& label, Extended min, Extended max,
                      bool configurable)
{
    auto pin = std::make_unique<TPin>();
    pin->Name = name;
    pin->Label = label;
    pin->Min = min;
    pin->Max = max;
    pin->Configurable = configurable;
    pin->SetValue(0);
    // Raw range of 8 bits until the caller sets another one on the returned pin.
    pin->RawMin = 0;
    pin->RawMax = 255;
    pin->IsOutput = !IsInput;
    pin->PinIndex = int(Pins.size());
    Pins.push_back(std::move(pin));
    // The pin is held by pointer, so this reference stays valid when further pins are added, but
    // not after FreePins.
    return *Pins.back();
}

int TIOPort::CountUsedPins()
{
    // The count is fixed for the length of a run.
    if (Running)
        return UsedPinCount;
    UsedPinCount = 0;
    for (auto& pin : Pins) {
        // An unused input is set to 0, so a value from an earlier run does not linger on it;
        // unused outputs are left alone.
        if (pin->Used)
            ++UsedPinCount;
        else if (!pin->IsOutput)
            pin->SetValue(0);
    }
    return UsedPinCount;
}

void TIOPort::WaitMs(double ms)
{
    // A wait nested in another wait of this port keeps the port busy until the outer one ends.
    struct BusyScope {
        TIOPort& port;
        bool previous;
        explicit BusyScope(TIOPort& p) : port(p), previous(p.Busy) { p.Busy = true; }
        // Restores the earlier state instead of clearing it, and does so even if the idle callback
        // throws.
        ~BusyScope() { port.Busy = previous; }
    } busy(*this);

    // The sign selects the manner of waiting, the amount the length: -2 waits 2 ms in a tight loop
    // without callback, messages or sleep, while 2 lets the program run on meanwhile.
    const double limit = std::fabs(ms);
    auto pass = [&](bool active) {
        if (!active)
            return;
        // The callback may end the run and clear OnIdle while it runs: call a copy.
        const std::function<void()> idle = OnIdle;
        if (idle)
            idle();
        if (!NoMessagePump) {
            // A dialog a user opens here stands inside the step: where the wait steps the circuit itself, the run
            // control steps it meanwhile. A wait in a device's start or stop steps nothing.
            std::optional<AwayFromSteps> away;
            if (idle)
                away.emplace();
            PumpMessages();
        }
        // The sleep spares the processor but makes the wait coarser; fast mode goes without it.
        if (!FastMode())
            SleepMs(1);
    };

    Clock& clock = GetClock();
    const std::int64_t frequency = PerfFrequency();
    if (frequency != 0) {
        const std::int64_t start = clock.PerformanceCounter();
        for (;;) {
            // Ticks to milliseconds: 25,000 ticks at 10,000,000 per second are 2.5 ms. The test
            // comes before the first pass, so a wait of 0, or one on a port that is not running,
            // returns at once.
            const double elapsed = double(clock.PerformanceCounter() - start) / double(frequency) * 1000.0;
            // A stop asked for meanwhile comes once the step returned: the rest of the pause is not waited for.
            if (elapsed >= limit || !Running || RunStopAsked())
                break;
            pass(ms > 0);
        }
    } else {
        const std::uint32_t start = clock.TickCount();
        for (;;) {
            // The 32-bit subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 gives 32.
            const double elapsed = double(std::uint32_t(clock.TickCount() - start));
            if (elapsed >= limit || !Running || RunStopAsked())
                break;
            // Without a performance counter the sign is ignored and a negative wait takes the same
            // passes.
            pass(true);
        }
    }
}

bool TIOPort::IntervalElapsed(std::uint32_t ms)
{
    const std::int64_t frequency = PerfFrequency();
    const std::int64_t now = GetClock().PerformanceCounter();
    // If the counter is behind the stamp, the interval starts again from now; otherwise it would
    // not elapse until the counter had caught up.
    if (now < IntervalStamp)
        IntervalStamp = now;
    if (frequency <= 0)
        return false;
    // Strictly more than ms must have passed. With ms 100, a call after 99 ms returns false and
    // leaves the stamp, a call after 101 ms returns true and starts the next interval at that
    // moment, not at 100.
    if (double(ms) / 1000.0 < double(now - IntervalStamp) / double(frequency)) {
        IntervalStamp = now;
        return true;
    }
    return false;
}

void TIOPort::writeBits(std::uint32_t w)
{
    // One stamp for the whole word, so bits that arrived together carry the same time.
    const std::int64_t stamp = counterNow();
    for (std::size_t i = 0; i < Pins.size(); ++i) {
        TPin& pin = *Pins[i];
        // Bit i goes to pin i: w = 5 sets pins 0 and 2 high, the others low. From pin 32 on the
        // bits repeat. The value is stored directly, so neither the change mark nor the history is
        // touched.
        pin.Value = (w >> (i % 32)) & 1u ? kHigh : kLow;
        pin.TimeStamp = stamp;
    }
}

std::uint32_t TIOPort::readBits(int n) const
{
    std::uint32_t w = 0;
    // Stops at the smaller of n and the pin count; missing pins read as 0. n may be 32 at most,
    // the width of w. Pins 0 and 2 above the threshold give 5.
    for (int i = 0; i < n && i < int(Pins.size()); ++i)
        if (Pins[i]->GetValue() > kThreshold)
            w |= 1u << i;
    return w;
}

std::uint16_t TIOPort::TakeChangedWord16()
{
    std::uint16_t w = 0;
    // A bit tells that the pin changed, not its level. Reading clears the marks, so a second call
    // straight after gives 0; pins from 16 on keep theirs.
    for (int i = 0; i < 16 && i < int(Pins.size()); ++i)
        if (Pins[i]->TakeChanged())
            w |= std::uint16_t(1u << i);
    return w;
}

// ---- generic ports
// ----------------------------------------------------------------------------------------------

void TDOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    // Set before the pins are added, so they are created as outputs.
    SetIsInput(false);
    for (int n = 0; n < 8; ++n)
        AddPin("Bit " + std::to_string(n), "DO" + std::to_string(n), 0, kHigh, false);
}

void TDInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    SetIsInput(true);
    for (int n = 0; n < 8; ++n)
        AddPin("Bit " + std::to_string(n), "DI" + std::to_string(n), 0, kHigh, false);
}

void TAOutPort::Create()
{
    // Starts without pins, unlike the digital ports: channels are added through AddPin and take
    // the direction set here.
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    SetIsInput(false);
}

void TAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    SetIsInput(true);
}

} // namespace mx
