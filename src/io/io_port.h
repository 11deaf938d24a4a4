#pragma once
// Pins and ports of devices. A device exchanges values with the circuit through pins (TPin); pins are grouped
// into ports (TIOPort), ordered lists of pins of one kind with a base address, a name, a run state and the
// wait and timing operations that drivers use inside a step. Every device (TIOInterface) is itself a port.
//
// Direction words are the device's: an output pin is written by the circuit and sent to the hardware, an
// input pin is read from the hardware.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/persistent.h"
#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;
class TPropPage;

// The version a pin record is written with; a read takes the items of the version it finds.
constexpr int kPinRecordVersion = 1;

class TPin {
public:
    TPin() = default;
    TPin(const TPin&) = delete;
    TPin& operator=(const TPin&) = delete;

    int Version = kPinRecordVersion;
    AnsiString Name;  // long description shown in the pins dialog
    AnsiString Label; // short name; the hardware component names its pin after the first 10 characters
    AnsiString Text;  // value of a text pin
    int PortIndex = 0;
    int PinIndex = 0;
    Extended Min = 0;
    Extended Max = 0;
    bool Configurable = false;
    Extended Value = 0;
    bool Changed = false;
    // Last value, state and text a driver got through to the hardware for this pin (drivers that send only
    // changes); not streamed. Unknown (SentKnown false) at every run start and after ForgetSent (a reconnect),
    // so that the next step writes; see io/output_record.h for the rule.
    Extended SentValue = 0;
    std::uint8_t SentState = 0;
    AnsiString SentText;
    bool SentKnown = false;
    std::uint16_t RawMin = 0;
    std::uint16_t RawMax = 0;
    Extended Factor = 1.0L; // stored and streamed; applied by drivers only
    Extended Offset = 0;
    bool IsOutput = false;
    std::array<std::uint8_t, 3> DriverFlags{}; // third byte 1: the pins dialog edits the direction
    std::array<std::int32_t, 11> DriverData{};
    std::vector<Extended> History; // newest first
    int HistoryDepth = 0;          // values kept for the median; 0 = none
    bool Used = false;             // the component's pin for this device pin is wired
    std::int64_t TimeStamp = 0;    // performance counter of the last write

    // Copies the description (names, ranges, scaling, direction, driver data and indexes), not the value
    // state.
    void Assign(const TPin& source);
    void SetValue(Extended x);
    // The median of the history when it holds 3 or more values, else Value.
    Extended GetValue() const;
    void SetLogic(bool b) { SetValue(b ? kHigh : kLow); }
    bool IsHigh() const { return GetValue() > kThreshold; }
    // GetValue rounded to the nearest integer, halves to even.
    std::int64_t GetRounded() const;
    bool TakeChanged();
    // The value still has to go out (nothing got through this run, or another value did).
    bool NeedsSend(Extended value) const { return !SentKnown || SentValue != value; }
    bool NeedsSendState(std::uint8_t state) const { return !SentKnown || SentState != state; }
    bool NeedsSendText(const AnsiString& text) const { return !SentKnown || SentText != text; }
    // The hardware took the value (state, text).
    void MarkSent(Extended value)
    {
        SentValue = value;
        SentKnown = true;
    }
    void MarkSentState(std::uint8_t state)
    {
        SentState = state;
        SentKnown = true;
    }
    void MarkSentText(const AnsiString& text)
    {
        SentText = text;
        SentKnown = true;
    }
    void ForgetSent() { SentKnown = false; }
    // Value ↔ raw converter range, clamped, rounded halves to even.
    std::uint16_t GetRawValue() const;
    void SetRawValue(std::uint16_t raw);

    void WriteToStream(TWriter& writer);
    // withNames false keeps Name and Label (a library read with matching pin counts).
    void ReadFromStream(TReader& reader, bool withNames);
};

class TIOPort : public TPersistent {
    MX_CLASS(TIOPort, TPersistent)
public:
    TIOPort() = default;
    ~TIOPort() override;

    bool IsInput = false;
    bool EditCompiled = false; // set before the device's dialog opens: a compiled program runs
    bool EditRunning = false;  // set before the device's dialog opens: a run is on
    // The page opened during a run or in a compiled program: the run holds the pins and the circuit's wires
    // end at them, so no row that lays the pins or ports out anew is offered.
    bool LayoutFixed() const { return EditRunning || EditCompiled; }
    std::vector<AnsiString> InfoLines;
    std::vector<std::unique_ptr<TPin>> Pins;
    std::int32_t BaseAddress = 0;
    AnsiString Name;
    TPropPage* Dialog = nullptr; // the device's configuration page while it is open (not owned)
    bool Running = false;
    bool Busy = false; // inside WaitMs
    // Called in every pass of a positive WaitMs; during a run the sheet's step.
    std::function<void()> OnIdle;
    bool NoMessagePump = false;
    int StreamVersion = 1;
    int StoredVersion = 0;
    std::int64_t IntervalStamp = 0;
    int UsedPinCount = 0;
    // Partial receive texts dropped this run because no terminator came within their bound (line noise);
    // the hardware component shows the count in its info text. Reset at every run start.
    std::uint32_t ReceiveDrops = 0;

    void Create() override;

    // ---- virtual operations, in their fixed order ----
    virtual int GetPinCount() const { return int(Pins.size()); }
    virtual void MachEsJetzt() {}
    virtual void SetPinValue(int index, Extended value);
    virtual void SetPinString(int index, const AnsiString& text);
    virtual Extended GetPinValue(int index) const;
    virtual Extended GetInputValue(int index) const;       // 0 outside the list
    virtual AnsiString getStringInput(int index) const;    // empty outside the list
    virtual std::int64_t GetPinTimeStamp(int index) const; // 0 outside the list
    virtual void ClearPins();
    virtual void ApplyConfig();
    virtual void getKonfigData() {}
    virtual void writeToStream(TWriter& writer);
    virtual void readFromStream(TReader& reader);
    virtual void FreePins();
    virtual void SimStart();
    virtual void SimStop();
    virtual void ScanDevices() {}
    virtual void BuildInfoLines();
    virtual void Trigger() {}
    // 0 when I/O port access is granted.
    virtual int RequestPortAccess() { return 0; }
    virtual void SetOutputPinUsed(int index, bool used);
    virtual void SetInputPinUsed(int index, bool used); // ignored outside the list

    // ---- non-virtual ----
    // Pin i; an index outside the list throws std::out_of_range.
    TPin& Pin(int i) { return *Pins.at(std::size_t(i)); }
    const TPin& Pin(int i) const { return *Pins.at(std::size_t(i)); }
    void SetIsInput(bool b);
    TPin& AddPin(const AnsiString& name, const AnsiString& label, Extended min, Extended max,
                 bool configurable);
    int CountUsedPins();
    // Waits inside a step. A positive wait runs OnIdle (whole circuit steps), processes window events unless
    // NoMessagePump and sleeps 1 ms per pass unless the run is in fast mode; a negative wait busy-waits
    // silently; every wait ends when the port stops running.
    void WaitMs(double ms);
    // True (and restarts) when more than ms milliseconds passed since the last restart.
    bool IntervalElapsed(std::uint32_t ms);
    // A receive text that reached `bound` bytes without its terminator is dropped and counted; true then.
    bool DropOverlong(std::string& text, std::size_t bound);
    void WriteWord16(std::uint16_t w) { writeBits(w); }
    void WriteWord32(std::uint32_t w) { writeBits(w); }
    std::uint16_t ReadWord16() const { return std::uint16_t(readBits(16)); }
    std::uint32_t ReadWord32() const { return readBits(32); }
    std::uint16_t TakeChangedWord16();
    // Every pin's sent record unknown: the next step writes them all (run start, reconnect).
    void ForgetSent();

protected:
    // A device whose name is the user's choice (a meter model, a name typed on its page) reads its stored
    // name back, and so does every class derived from it; every other port or device keeps the name its
    // constructor gave it in the UI language.
    virtual bool KeepsStoredName() const { return false; }
    // Reads the port record's head (name, version, base, direction) and the pin list.
    void readPortRecord(TReader& reader);

private:
    void writeBits(std::uint32_t w);
    std::uint32_t readBits(int n) const;
};

// The four generic ports; their names follow the UI language at construction.
class TDOutPort : public TIOPort {
    MX_CLASS(TDOutPort, TIOPort)
public:
    void Create() override;
};

class TDInPort : public TIOPort {
    MX_CLASS(TDInPort, TIOPort)
public:
    void Create() override;
};

class TAOutPort : public TIOPort {
    MX_CLASS(TAOutPort, TIOPort)
public:
    void Create() override;
};

class TAInPort : public TIOPort {
    MX_CLASS(TAInPort, TIOPort)
public:
    void Create() override;
};

// Texts by the UI language: German, English, French; other indices give an empty text.
AnsiString LangText(const char* de, const char* en, const char* fr);

} // namespace mx
