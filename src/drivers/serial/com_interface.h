#pragma once
// The generic COM components: one serial device class in nine kinds that send a byte, one of 256 numbered
// byte sequences, a formatted number or a text on each falling edge of "|SND"; drive RTS and DTR; receive a
// byte, a number or a text after a falling clock edge; or run a request/response exchange. Each kind is a thin
// class that only fixes the kind and its library texts, and owns exactly one port.
//
// Kinds 3, 4 and 7 have a clock input that no port pin stands for: the component counts it as its only input
// and the device takes a write to its output 0 as that clock, while its port pins are all device inputs.

#include <array>
#include <string>
#include <vector>

#include "core/byteseq.h"
#include "core/numtext.h"
#include "io/serial/serial_interface.h"

namespace mx {

class TComInterface;

enum TComKind : int {
    kComSendByte = 0,
    kComSendSequence = 1,
    kComSendValue = 2,
    kComReceiveByte = 3,
    kComReceiveValue = 4,
    kComControl = 5,
    kComSendString = 6,
    kComReceiveString = 7,
    kComRequestResponse = 8,
};

// The longest text a receive port of kinds 4 and 7 keeps while it looks for the terminator.
constexpr std::size_t kComReceiveBuffer = 250;
// Request/response: the longest fixed response and the terminator-mode buffer bound.
constexpr int kComMaxResponse = 995;

// ---- send ports

class TComByteOutPort : public TSerialDOutPort {
    MX_CLASS(TComByteOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
};

class TComBytefolgeOutPort : public TSerialDOutPort {
    MX_CLASS(TComBytefolgeOutPort, TSerialDOutPort)
public:
    static constexpr int kTextCount = 257;
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    // Entry 0 " Definition", entries 1..256 the sequences of the values 0..255.
    std::vector<AnsiString> Texts;
};

class TComZahlOutPort : public TSerialDOutPort {
    MX_CLASS(TComZahlOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    TFormat Format;
    // The number format of old files, kept as read.
    std::uint8_t LegacyFlags = 1;
    std::int32_t LegacyDigitsA = 5;
    std::int32_t LegacyDigitsB = 5;
    std::int32_t LegacyDecimals = 3;
};

class TComStringOutPort : public TSerialDOutPort {
    MX_CLASS(TComStringOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TComControlPort : public TSerialDOutPort {
    MX_CLASS(TComControlPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// ---- receive ports

class TComInterfacePort : public TSerialDInPort {
    MX_CLASS(TComInterfacePort, TSerialDInPort)
public:
    TComInterface* COMInterface = nullptr;
};

class TComInPort : public TComInterfacePort {
    MX_CLASS(TComInPort, TComInterfacePort)
public:
    bool Waiting = false;
    std::string Buffer;
    // Terminator of kinds 4, 7 and 8: the text, and its bytes up to the first 0 (an empty one never matches).
    AnsiString SyncText = "13";
    std::string Terminator;
    bool SyncCut = false;
    void SetSyncChars(const AnsiString& text);
    // The "Sync wait 5ms" option, kept in DriverData[7] of the first pin.
    bool SyncWait() const;
    void SetSyncWait(bool on);

protected:
    void writeSync(TWriter& writer);
    void readSync(TReader& reader);
    // Reads one queued byte into the buffer; false when none could be read.
    bool readByte();
    // After a byte in terminator mode: None while the buffer holds no terminator; otherwise the buffer moves
    // to `result` and, unless the sync wait sees more bytes coming (Pending), `text` is the result without
    // its terminator (Done).
    enum class Terminated { None, Pending, Done };
    Terminated takeTerminated(std::string& result, std::string& text, bool syncWait);
};

class TComByteInPort : public TComInPort {
    MX_CLASS(TComByteInPort, TComInPort)
public:
    void Create() override;
    void SimStart() override;
    void Trigger() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
};

class TComZahlInPort : public TComInPort {
    MX_CLASS(TComZahlInPort, TComInPort)
public:
    void Create() override;
    void SimStart() override;
    void Trigger() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
};

class TComStringInPort : public TComInPort {
    MX_CLASS(TComStringInPort, TComInPort)
public:
    void Create() override;
    void SimStart() override;
    void Trigger() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
};

class TComRequestResponsePort : public TComInPort {
    MX_CLASS(TComRequestResponsePort, TComInPort)
public:
    enum : int { Clock, Break, Flush, Request, ReadLength, Response, Error, BusyPin };
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    int ExpectedLength = 0;
    bool FixedLength = false;
    bool ClockWasHigh = false, BreakWasHigh = false, FlushWasHigh = false;

private:
    void sendRequest();
    void collect();
};

// ---- the device

class TComInterface : public TSerialInterface {
    MX_CLASS(TComInterface, TSerialInterface)
public:
    void Create() override;
    // Stores the kind, rebuilds the port and the flat pin list, sets the default trailer of the kind.
    void SetKind(int kind);
    int Kind() const { return m_kind; }
    // Kinds 3, 4 and 7: a clock input that is no port pin.
    bool HasClockInput() const;

    void MachEsJetzt() override;
    void SetPinValue(int index, Extended value) override;
    void SetPinString(int index, const AnsiString& text) override;
    void SetOutputPinUsed(int index, bool used) override;
    Extended GetInputValue(int input) const override;
    AnsiString getStringInput(int input) const override;
    std::int64_t GetPinTimeStamp(int input) const override;
    void SetInputPinUsed(int input, bool used) override;
    AnsiString GetInputPinName(int input) const override;
    AnsiString GetInputPinLabel(int input) const override;
    AnsiString GetOutputPinLabel(int index) const override;
    int ClockInputIndex() const override { return HasClockInput() ? 0 : -1; }
    void PrepareComponentInputs() override;
    void SimStart() override;
    void ConfigurePort() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;

    // Framing bytes around every payload (parsed from the texts when configured or read).
    void ParseFrame();
    void WriteHeader();
    void WriteTrailer();

    AnsiString HeaderText, TrailerText;
    ByteSequence Header, Trailer;
    bool ClockState = false;
    bool Triggered = false;
    // Page state.
    bool SyncWaitOption = false;
    bool SequencesEdited = false;
    std::vector<AnsiString> EditedSequences;
    int SequenceDialogResult = 0;

private:
    TIOPort& port() const { return *Ports.at(0); }
    int flatInput(int input) const;
    void noteCutTexts();
    int m_kind = -1;
};

// The nine kinds.
class TComByteSenden : public TComInterface {
    MX_CLASS(TComByteSenden, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "CBS"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};
class TComBytefolgeSenden : public TComInterface {
    MX_CLASS(TComBytefolgeSenden, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "CTS"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};
class TComZahlSenden : public TComInterface {
    MX_CLASS(TComZahlSenden, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "CVS"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "COM"; }
};
class TComByteEmpfangen : public TComInterface {
    MX_CLASS(TComByteEmpfangen, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "CRB"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};
class TComZahlEmpfangen : public TComInterface {
    MX_CLASS(TComZahlEmpfangen, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "CRV"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "COM"; }
};
class TComControl : public TComInterface {
    MX_CLASS(TComControl, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "OCTR"; }
    AnsiString BiboName() const override { return "COM\rRTS / DTR"; }
    AnsiString Beschriftung() const override { return "OCTR"; }
};
class TComStringSenden : public TComInterface {
    MX_CLASS(TComStringSenden, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "$CS"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "COM"; }
};
class TComStringEmpfangen : public TComInterface {
    MX_CLASS(TComStringEmpfangen, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "$CR"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "COM"; }
};
class TComRequestResponse : public TComInterface {
    MX_CLASS(TComRequestResponse, TComInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "$RR"; }
    AnsiString BiboName() const override { return "COM\rRequest/Response"; }
    AnsiString Beschriftung() const override { return "COM Request"; }
};

} // namespace mx
