/*
 * Sends and receives bytes, byte sequences, numbers and strings over a shared COM port, and
 * switches its RTS and DTR lines. SetKind gives the device one port object for its kind, and the
 * device's step hands control to it. Send kinds act on the falling edge of their send pin and put
 * header and trailer around the data. Receive kinds are armed by a falling clock in SetPinValue,
 * then collect bytes over as many steps as needed, with Waiting and BSY showing that state. The
 * request/response port watches its own clock and does both.
 */
#include "drivers/serial/com_interface.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/serial/received_number.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TComByteOutPort)
MX_CLASS_IMPL(TComBytefolgeOutPort)
MX_CLASS_IMPL(TComZahlOutPort)
MX_CLASS_IMPL(TComStringOutPort)
MX_CLASS_IMPL(TComControlPort)
MX_CLASS_IMPL(TComInterfacePort)
MX_CLASS_IMPL(TComInPort)
MX_CLASS_IMPL(TComByteInPort)
MX_CLASS_IMPL(TComZahlInPort)
MX_CLASS_IMPL(TComStringInPort)
MX_CLASS_IMPL(TComRequestResponsePort)
MX_CLASS_IMPL(TComInterface)
MX_CLASS_IMPL(TComByteSenden)
MX_CLASS_IMPL(TComBytefolgeSenden)
MX_CLASS_IMPL(TComZahlSenden)
MX_CLASS_IMPL(TComByteEmpfangen)
MX_CLASS_IMPL(TComZahlEmpfangen)
MX_CLASS_IMPL(TComControl)
MX_CLASS_IMPL(TComStringSenden)
MX_CLASS_IMPL(TComStringEmpfangen)
MX_CLASS_IMPL(TComRequestResponse)

namespace {

// Index into the DriverData of a receive port's first pin, where SyncWait and SetSyncWait keep
// their flag.
constexpr int kSyncWaitSlot = 7;
// How long takeTerminated pauses after a terminator to see whether more bytes follow.
constexpr int kSyncWaitMs = 5;
constexpr int kComHelp = 41000;
constexpr Extended kValueLimit = 1E99L;

AnsiString sendPinName()
{
    return LangText("Senden bei neg. Flanke", "Send at neg. edge", "Envoyer sur front desc.");
}

// Callers use this right after FreePins, so the bits take indices 0 to 7 and the send or BSY pin
// added next gets index 8. The steps rely on these places.
void addBitPins(TIOPort& port, const char* label)
{
    for (int n = 0; n < 8; ++n)
        port.AddPin("Bit " + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

// Pin 0 is the lowest bit: pins 0 and 2 high give 1 + 4 = 5. Missing pins count as 0.
std::uint8_t bitsOf(const TIOPort& port)
{
    std::uint8_t b = 0;
    for (int i = 0; i < 8 && i < int(port.Pins.size()); ++i)
        if (port.Pins[std::size_t(i)]->GetValue() > kThreshold)
            b |= std::uint8_t(1u << i);
    return b;
}

// A missing pin reads as low; setPin and setText likewise ignore an index past the list.
bool isHigh(const TIOPort& port, int i)
{
    return i < int(port.Pins.size()) && port.Pins[std::size_t(i)]->GetValue() > kThreshold;
}

void setPin(TIOPort& port, int i, Extended v)
{
    if (i < int(port.Pins.size()))
        port.Pins[std::size_t(i)]->SetValue(v);
}

void setText(TIOPort& port, int i, const AnsiString& text)
{
    if (i < int(port.Pins.size()))
        port.Pins[std::size_t(i)]->Text = text;
}

// A null port or an empty text sends nothing, so callers need not test for either.
void writeBytes(TCate* comm, const std::string& bytes)
{
    if (comm && !bytes.empty())
        comm->Write(bytes);
}

// The text with its last n characters removed.
std::string withoutLast(const std::string& s, std::size_t n)
{
    // The size is compared first because the subtraction is unsigned: 3 characters less 5 would
    // wrap to a huge length instead of giving an empty text.
    return s.substr(0, s.size() > n ? s.size() - n : 0);
}

} // namespace

// ---- send ports -------------------------------------------------------------------------------------------

void TComByteOutPort::Create()
{
    inherited::Create();
    Name = LangText("Byte senden", "Send byte", "Envoyer octet");
    FreePins();
    addBitPins(*this, "DO");
    // Must stay behind the eight bits: TComInterface::MachEsJetzt reads the send pin of this kind
    // at index 8.
    AddPin(sendPinName(), "|SND", 0, kHigh, false);
    SetIsInput(false);
}

void TComByteOutPort::MachEsJetzt()
{
    // Runs once per falling edge, called by the device between header and trailer. A byte of 0 is
    // sent like any other.
    const std::uint8_t b = bitsOf(*this);
    if (comm)
        comm->Write(&b, 1);
}

void TComByteOutPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    // A fixed 0 that readFromStream reads and drops. Both sides must keep it, or every later value
    // in the stream shifts.
    w.WriteInteger(std::int32_t{0});
}

void TComByteOutPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    r.ReadInteger();
}

void TComBytefolgeOutPort::Create()
{
    inherited::Create();
    Name = LangText("Bytefolge senden", "Send sequence", "Envoyer séquence");
    FreePins();
    addBitPins(*this, "DS");
    AddPin(sendPinName(), "|SND", 0, kHigh, false);
    SetIsInput(false);
    // Entry 0 is a heading, so the text for byte value b stands at b + 1.
    Texts.assign(kTextCount, AnsiString());
    Texts[0] = " Definition";
}

void TComBytefolgeOutPort::MachEsJetzt()
{
    // Pins 0 and 1 high give byte 3 and so select Texts[4]. An empty text sends nothing itself,
    // though the device still writes header and trailer around it.
    const AnsiString& text = Texts[std::size_t(bitsOf(*this)) + 1];
    if (text.empty() || !comm)
        return;
    const ByteSequence seq = ParseByteSequence(text);
    if (seq.count > 0)
        comm->Write(seq.data(), seq.count);
}

void TComBytefolgeOutPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t{0});
    // Starts at 1 because the heading in entry 0 is set by Create and not stored.
    for (int i = 1; i < kTextCount; ++i)
        w.WriteString(Texts[std::size_t(i)]);
}

void TComBytefolgeOutPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    r.ReadInteger();
    for (int i = 1; i < kTextCount; ++i)
        Texts[std::size_t(i)] = r.ReadString();
}

void TComZahlOutPort::Create()
{
    inherited::Create();
    Name = LangText("Zahlenwert senden", "Send value", "Envoyer valeur");
    FreePins();
    // The value must stay at index 0 and the send pin at index 1, where the device's step looks
    // for it.
    AddPin(LangText("Zahlenwert", "Value", "Valeur"), "Z", -kValueLimit, kValueLimit, false);
    AddPin(sendPinName(), "|SND", 0, kHigh, false);
    SetIsInput(false);
}

void TComZahlOutPort::MachEsJetzt()
{
    // The whole text goes out, however long its prefix and suffix make it.
    if (comm && !Pins.empty())
        writeBytes(comm.get(), Format.FormatValue(double(Pins[0]->GetValue())));
}

void TComZahlOutPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t{0});
    w.WriteInteger(std::int32_t(LegacyFlags));
    w.WriteInteger(LegacyDigitsA);
    w.WriteInteger(LegacyDigitsB);
    // Stands where older files keep their decimal count. The value 255 tells readFromStream that a
    // format block follows.
    w.WriteInteger(std::int32_t{255});
    Format.WriteToStream(w);
}

void TComZahlOutPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    r.ReadInteger();
    // The old fields are kept even when a format block follows, so that writeToStream can put them
    // back in their places.
    LegacyFlags = std::uint8_t(r.ReadInteger());
    LegacyDigitsA = r.ReadInteger();
    LegacyDigitsB = r.ReadInteger();
    // Either 255, which announces the format block, or the decimal count itself: a marker of 2
    // means an older file with two decimals and no block to read.
    const std::int32_t marker = r.ReadInteger();
    if (marker == 255) {
        Format.ReadFromStream(r);
        return;
    }
    // A file from before the format block: the old fields give the format.
    LegacyDecimals = marker;
    Format = TFormat();
    Format.KindBits = LegacyFlags;
    // Bit 0x04 chooses between the two stored digit counts. With A = 6 and B = 3, flags of 0x04
    // give 6 digits and flags of 0 give 3.
    Format.DigitCount = (LegacyFlags & 0x04) ? LegacyDigitsA : LegacyDigitsB;
    Format.DecimalCount = marker;
}

void TComStringOutPort::Create()
{
    inherited::Create();
    Name = LangText("String senden", "Send string", "Envoyer string");
    FreePins();
    AddPin("String", "$", 0, kHigh, false);
    AddPin(sendPinName(), "|SND", 0, kHigh, false);
    SetIsInput(false);
}

void TComStringOutPort::MachEsJetzt()
{
    // In one write, however long the text is.
    if (!Pins.empty())
        writeBytes(comm.get(), Pins[0]->Text);
}

void TComControlPort::Create()
{
    inherited::Create();
    Name = "RTS / DTR";
    FreePins();
    AddPin("RTS", "RTS", 0, kHigh, false);
    AddPin("DTR", "DTR", 0, kHigh, false);
    SetIsInput(false);
}

void TComControlPort::MachEsJetzt()
{
    // This kind follows levels, not edges: the device calls it at each step and both lines are set
    // again from their pins.
    if (!comm)
        return;
    comm->SetRTS(isHigh(*this, 0));
    comm->SetDTR(isHigh(*this, 1));
}

// ---- receive ports ----------------------------------------------------------------------------------------

void TComInPort::SetSyncChars(const AnsiString& text)
{
    // The text is kept as entered because the dialog edits it and writeSync stores it. Terminator
    // and SyncCut are derived from it, so a change of SyncText takes effect only through this
    // method.
    SyncText = text;
    const ByteSequence seq = ParseByteSequence(text);
    SyncCut = seq.truncated;
    // Compared as text: up to the first 0 byte.
    Terminator = std::string(reinterpret_cast<const char*>(seq.data()));
}

bool TComInPort::SyncWait() const
{
    // Without pins there is no place for the flag, and the wait counts as off.
    return !Pins.empty() && Pins[0]->DriverData[kSyncWaitSlot] != 0;
}

void TComInPort::SetSyncWait(bool on)
{
    if (!Pins.empty())
        Pins[0]->DriverData[kSyncWaitSlot] = on ? 1 : 0;
}

void TComInPort::writeSync(TWriter& w)
{
    // Names TIOPort outright because the derived ports' writeToStream calls writeSync; a virtual
    // call here would come straight back and never end.
    TIOPort::writeToStream(w);
    w.WriteInteger(std::int32_t{0});
    w.WriteString(SyncText);
}

void TComInPort::readSync(TReader& r)
{
    TIOPort::readFromStream(r);
    r.ReadInteger();
    // Goes through SetSyncChars so that the terminator bytes are rebuilt from the loaded text.
    SetSyncChars(r.ReadString());
}

bool TComInPort::readByte()
{
    // Moves one byte from the receive queue to Buffer. The queue is checked first, so Read is not
    // called when nothing is there; false ends the callers' loops until the next step.
    char b = 0;
    if (!comm || comm->InQueCount() <= 0 || comm->Read(&b, 1) != 1)
        return false;
    Buffer += b;
    return true;
}

// Checks Buffer after each byte and reports None, Pending or Done. As callers add one byte at a
// time, a terminator is found as soon as it is complete and so stands at the end. With a carriage
// return as terminator, "12" plus that byte gives the text "12".
TComInPort::Terminated TComInPort::takeTerminated(std::string& result, std::string& text, bool syncWait)
{
    // An empty terminator is tested separately because find would match it at once, even in an
    // empty buffer.
    if (Terminator.empty() || Buffer.find(Terminator) == std::string::npos)
        return Terminated::None;
    // Collected text moves to the caller's result, terminator included, so that after Pending the
    // next piece is appended to it.
    result += Buffer;
    Buffer.clear();
    // The pause blocks the running step. If bytes are queued afterwards, the terminator was inside
    // a longer text and the caller reads on; only the last terminator is removed in the end.
    if (syncWait) {
        SleepMs(kSyncWaitMs);
        if (comm && comm->InQueCount() > 0)
            return Terminated::Pending;
    }
    text = withoutLast(result, Terminator.size());
    return Terminated::Done;
}

void TComByteInPort::Create()
{
    inherited::Create();
    Name = LangText("Byte empfangen", "Receive byte", "Recevoir octet");
    FreePins();
    addBitPins(*this, "DI");
    // Index 8, behind the data bits; Trigger raises it and the step that delivers the byte lowers
    // it.
    AddPin(LangText("BSY - Warten auf Byte", "BSY - Wait for data", "BSY - Attente données"), "BSY", 0, kHigh,
           false);
    SetIsInput(true);
}

void TComByteInPort::SimStart()
{
    inherited::SimStart();
    Waiting = false;
    for (auto& pin : Pins)
        pin->SetValue(0);
}

void TComByteInPort::Trigger()
{
    // A clock edge during a wait changes nothing. The queue is not emptied, so a byte that came in
    // before the trigger satisfies it.
    if (Waiting)
        return;
    Waiting = true;
    setPin(*this, 8, kHigh);
}

void TComByteInPort::MachEsJetzt()
{
    // One trigger takes one byte; further bytes stay queued for later triggers.
    if (!Waiting || !comm || comm->InQueCount() <= 0)
        return;
    std::uint8_t b = 0;
    if (comm->Read(&b, 1) != 1)
        return;
    // Bit 0 goes to pin 0: a received 5 sets pins 0 and 2 high and the other data pins low. BSY
    // falls only after them, when the whole byte is in place.
    for (int i = 0; i < 8; ++i)
        setPin(*this, i, (b >> i) & 1u ? kHigh : kLow);
    setPin(*this, 8, kLow);
    Waiting = false;
}

void TComByteInPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t{0});
}

void TComByteInPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    r.ReadInteger();
}

void TComZahlInPort::Create()
{
    inherited::Create();
    Name = LangText("Zahlenwert empfangen", "Receive value", "Valeur reçue");
    FreePins();
    AddPin(LangText("Zahlenwert", "Value", "Value"), "Z", -kValueLimit, kValueLimit, false);
    AddPin(LangText("BSY - Warten auf Zahl", "BSY - Wait for data", "BSY - Attente données"), "BSY", 0, kHigh,
           false);
    SetIsInput(true);
    // The default end mark, used until the dialog or a file sets another.
    SetSyncChars("13");
}

void TComZahlInPort::SimStart()
{
    inherited::SimStart();
    // Buffer is left alone here, since Trigger clears it before any byte is collected.
    Waiting = false;
    setPin(*this, 1, 0);
    setPin(*this, 0, 0);
}

void TComZahlInPort::Trigger()
{
    if (Waiting)
        return;
    setPin(*this, 1, kHigh);
    Waiting = true;
    // What remains of an earlier, unfinished text must not become part of the new number.
    Buffer.clear();
}

void TComZahlInPort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0)
        return;
    std::string result, text;
    // Reading stops at the first terminator, so later bytes stay in the port's queue. If "12" and
    // "34" arrive, each with its terminator, the first trigger passes "12" to ReceivedNumber and
    // the next one "34". An unfinished text stays in Buffer for the next step.
    while (Waiting && readByte()) {
        const Terminated t = takeTerminated(result, text, false);
        if (t == Terminated::Done) {
            setPin(*this, 0, ReceivedNumber(text));
            Waiting = false;
        } else if (t == Terminated::None && Buffer.size() > kComReceiveBuffer) {
            // Without a terminator the oldest byte is dropped, which bounds Buffer while its end,
            // where the terminator will show up, is kept.
            Buffer.erase(0, 1);
        }
    }
    if (!Waiting)
        setPin(*this, 1, kLow);
}

void TComZahlInPort::writeToStream(TWriter& w)
{
    writeSync(w);
}

void TComZahlInPort::readFromStream(TReader& r)
{
    readSync(r);
}

void TComStringInPort::Create()
{
    inherited::Create();
    Name = LangText("String empfangen", "Receive String", "String reçue");
    FreePins();
    AddPin("String", "$", 0, kHigh, false);
    AddPin(LangText("BSY - Warten auf Daten", "BSY - Wait for data", "BSY - Attente données"), "BSY", 0, kHigh,
           false);
    SetIsInput(true);
    // The default end mark, as for the number port.
    SetSyncChars("13");
}

void TComStringInPort::SimStart()
{
    inherited::SimStart();
    Waiting = false;
    setPin(*this, 1, 0);
    // The text of the last run is removed, so the circuit sees an empty string until the first
    // reception ends.
    setText(*this, 0, AnsiString());
}

void TComStringInPort::Trigger()
{
    if (Waiting)
        return;
    setPin(*this, 1, kHigh);
    Waiting = true;
    // Bytes left over from a reception that did not finish are discarded; those still in the
    // port's queue are not.
    Buffer.clear();
}

void TComStringInPort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0 || !Waiting)
        return;
    // With the sync wait, a result collected in this step is dropped when the queue runs empty before the
    // next terminator; the bytes after the last terminator stay in the buffer.
    std::string result, text;
    while (Waiting && readByte()) {
        // If "A" and "B" arrive together, each with its terminator, the result is "A" without the
        // sync wait. With it, the result is "A", the terminator and "B".
        const Terminated t = takeTerminated(result, text, SyncWait());
        if (t == Terminated::Done) {
            setText(*this, 0, text);
            Waiting = false;
        } else if (t == Terminated::None && Buffer.size() > kComReceiveBuffer) {
            Buffer.erase(0, 1);
        }
    }
    if (!Waiting)
        setPin(*this, 1, kLow);
}

void TComStringInPort::writeToStream(TWriter& w)
{
    writeSync(w);
}

void TComStringInPort::readFromStream(TReader& r)
{
    readSync(r);
}

void TComRequestResponsePort::Create()
{
    inherited::Create();
    Name = "Request/Response";
    FreePins();
    // The pins must be added in the order of the index names used below (Clock, Break, Flush and
    // so on), as the code addresses them by position.
    AddPin("Clock", "|CK", 0, kHigh, false);
    AddPin("Break", "|BRK", 0, kHigh, false);
    AddPin("Flush", "|FLSH", 0, kHigh, false);
    AddPin("Request String", "$REQ", 0, kHigh, false);
    AddPin("Read Length", "RDL", 0, 100, false);
    AddPin("Response String", "$RES", 0, kHigh, false);
    AddPin("Error", "ERR", 0, kHigh, false);
    AddPin("Busy", "BSY", 0, kHigh, false);
    SetIsInput(true);
    // Clock to Read Length are driven by the circuit and so count as outputs, five in all.
    // Response, Error and Busy remain inputs.
    for (int i = Clock; i <= ReadLength; ++i)
        Pins[std::size_t(i)]->IsOutput = true;
    SetSyncChars("13");
}

void TComRequestResponsePort::SimStart()
{
    Waiting = false;
    for (int i : {int(Clock), int(Break), int(Flush)})
        setPin(*this, i, kHigh);
    // The pins start high but their remembered levels start low. An edge needs a step that saw the
    // pin high, so the first step cannot trigger anything.
    ClockWasHigh = BreakWasHigh = FlushWasHigh = false;
    setPin(*this, BusyPin, 0);
    setPin(*this, Error, 0);
    setText(*this, Response, AnsiString());
    Buffer.clear();
    inherited::SimStart();
}

void TComRequestResponsePort::MachEsJetzt()
{
    // Break is handled before the port check, so it ends a wait even when the port is closed. It
    // leaves the queues alone; only Flush empties them.
    const bool brk = isHigh(*this, Break);
    if (BreakWasHigh && !brk) {
        Waiting = false;
        setPin(*this, BusyPin, 0);
    }
    BreakWasHigh = brk;
    // Without an open port the step ends here with Error high, and neither flush nor clock is
    // looked at.
    if (!comm || comm->Port() == 0 || !comm->IsOpen()) {
        setPin(*this, Error, kHigh);
        return;
    }
    const bool flush = isHigh(*this, Flush);
    if (FlushWasHigh && !flush) {
        comm->PurgeIn();
        comm->PurgeOut();
        Waiting = false;
    }
    FlushWasHigh = flush;
    const bool clock = isHigh(*this, Clock);
    if (ClockWasHigh && !clock && !Waiting) {
        // The clock state is taken over in the next step, which sees the port waiting.
        sendRequest();
        return;
    }
    // Reached while waiting or idle; collect returns at once when idle. A falling clock during a
    // wait is taken over below without sending, so it is not made up for later.
    collect();
    ClockWasHigh = clock;
    setPin(*this, BusyPin, Waiting ? kHigh : kLow);
}

void TComRequestResponsePort::sendRequest()
{
    // A connected Read Length pin selects a response of fixed length; otherwise the terminator
    // ends it.
    FixedLength = Pin(ReadLength).Used;
    if (FixedLength) {
        const Extended v = Pin(ReadLength).GetValue();
        // Not a number counts as the smallest length; a response has at least one byte.
        const Extended clamped = std::isnan(v) ? 1 : std::clamp(v, Extended(1), Extended(kComMaxResponse));
        // The clamp comes before the conversion so that a huge pin value cannot overflow the
        // integer. A value of 0 gives a length of 1.
        ExpectedLength = int(std::clamp<std::int64_t>(RoundEven(clamped), 1, kComMaxResponse));
    }
    // Cleared before the writes, so that a failure below leaves Error high for this request.
    setPin(*this, Error, 0);
    Waiting = true;
    // What is left of an answer cut short by a break or flush is not part of the new one.
    Buffer.clear();
    try {
        // The device sets COMInterface in its own step before it calls this port; header and
        // trailer come from there.
        if (COMInterface)
            COMInterface->WriteHeader();
        writeBytes(comm.get(), Pin(Request).Text);
        if (COMInterface)
            COMInterface->WriteTrailer();
    } catch (const std::exception&) {
        // The exception ends here and shows only at the Error pin. Waiting stays set, so the port
        // is busy until a response, a break or a flush ends it.
        setPin(*this, Error, kHigh);
    }
    setPin(*this, BusyPin, kHigh);
}

void TComRequestResponsePort::collect()
{
    if (!Waiting)
        return;
    std::string result, text;
    while (Waiting && readByte()) {
        if (FixedLength) {
            // With a length of 4, the fourth byte completes the response. Fixed-length data is
            // passed on whole, and terminator bytes in it have no meaning.
            if (int(Buffer.size()) >= ExpectedLength) {
                setText(*this, Response, Buffer);
                Buffer.clear();
                Waiting = false;
            }
        } else {
            const Terminated t = takeTerminated(result, text, SyncWait());
            if (t == Terminated::Done) {
                setText(*this, Response, text);
                Waiting = false;
            } else if (t == Terminated::None && Buffer.size() >= std::size_t(kComMaxResponse) + 1) {
                // Keeps at most kComMaxResponse bytes between reads by dropping the oldest, so a
                // late terminator is still recognized.
                Buffer.erase(0, 1);
            }
        }
    }
}

void TComRequestResponsePort::writeToStream(TWriter& w)
{
    writeSync(w);
}

void TComRequestResponsePort::readFromStream(TReader& r)
{
    readSync(r);
}

// ---- the device -------------------------------------------------------------------------------------------

void TComInterface::Create()
{
    inherited::Create();
    Name = LangText("serielle Schnittstelle", "Serial interface", "Interface série");
    // Gives the plain device a working port. The derived kinds call SetKind again after this
    // method and so replace it.
    SetKind(kComReceiveByte);
    HeaderText.clear();
    TrailerText.clear();
    HelpContext = kComHelp;
}

bool TComInterface::HasClockInput() const
{
    // The ports of these kinds have only input pins. Their clock is a pin of the device itself, at
    // output index 0, and SetPinValue handles it.
    return m_kind == kComReceiveByte || m_kind == kComReceiveValue || m_kind == kComReceiveString;
}

void TComInterface::SetKind(int kind)
{
    // A number outside the range becomes the nearest kind. The old port is freed with its
    // settings, so pointers to it or its pins end here.
    m_kind = std::clamp(kind, 0, int(kComRequestResponse));
    FreePorts();
    switch (m_kind) {
    case kComSendByte: AddPort<TComByteOutPort>(); break;
    case kComSendSequence: AddPort<TComBytefolgeOutPort>(); break;
    case kComSendValue: AddPort<TComZahlOutPort>(); break;
    case kComReceiveByte: AddPort<TComByteInPort>(); break;
    case kComReceiveValue: AddPort<TComZahlInPort>(); break;
    case kComControl: AddPort<TComControlPort>(); break;
    case kComSendString: AddPort<TComStringOutPort>(); break;
    case kComReceiveString: AddPort<TComStringInPort>(); break;
    default: AddPort<TComRequestResponsePort>(); break;
    }
    // Sending a byte has no trailer by default, while sequences, values and strings get "13 10".
    // Other kinds leave the text as it was, and readFromStream replaces it with the stored one.
    if (m_kind == kComSendByte)
        TrailerText.clear();
    else if (m_kind == kComSendSequence || m_kind == kComSendValue || m_kind == kComSendString)
        TrailerText = "13 10";
    BuildFlatPinList();
    // The flat list counts the output pins (9, 9, 2, 2, 2 and 5); the clock kinds count their clock.
    if (HasClockInput())
        OutputCount = 1;
    UpdatePorts();
}

void TComInterface::PrepareComponentInputs()
{
    // Restores the count of 1 for the clock, which no pin in the flat list stands for.
    if (HasClockInput())
        OutputCount = 1;
}

int TComInterface::flatInput(int input) const
{
    // The clock kinds have no output pins: their inputs start the flat list whatever OutputCount says.
    const int f = HasClockInput() ? input : input + OutputCount;
    // Returns -1 for an input that does not exist, which the callers turn into a neutral result.
    // For request/response, with 5 outputs, input 0 is flat pin 5, the response string.
    return f < 0 || f >= int(Pins.size()) ? -1 : f;
}

Extended TComInterface::GetInputValue(int input) const
{
    const int f = flatInput(input);
    // The flat index finds the port, and the pin's own PinIndex then addresses it inside that
    // port.
    return f < 0 ? 0 : portOf(f).GetInputValue(Pins[std::size_t(f)]->PinIndex);
}

AnsiString TComInterface::getStringInput(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? AnsiString() : portOf(f).getStringInput(Pins[std::size_t(f)]->PinIndex);
}

std::int64_t TComInterface::GetPinTimeStamp(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? 0 : portOf(f).GetPinTimeStamp(Pins[std::size_t(f)]->PinIndex);
}

void TComInterface::SetInputPinUsed(int input, bool used)
{
    const int f = flatInput(input);
    if (f >= 0)
        portOf(f).SetInputPinUsed(Pins[std::size_t(f)]->PinIndex, used);
}

AnsiString TComInterface::GetInputPinName(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? AnsiString("Pin nicht vorhanden!") : Pins[std::size_t(f)]->Name;
}

AnsiString TComInterface::GetInputPinLabel(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? AnsiString("!!!") : Pins[std::size_t(f)]->Label;
}

AnsiString TComInterface::GetOutputPinLabel(int index) const
{
    // A clock kind has just this one output, and its label cannot come from the pin list.
    if (HasClockInput())
        return index == 0 ? AnsiString("|CK") : AnsiString("!!!");
    return inherited::GetOutputPinLabel(index);
}

void TComInterface::SetPinValue(int index, Extended value)
{
    // Only the clock kinds treat output 0 as a clock; for the others the value goes to the real
    // pin.
    if (!HasClockInput()) {
        inherited::SetPinValue(index, value);
        return;
    }
    if (index != 0)
        return;
    const bool high = value > kThreshold;
    // An unchanged level is no edge. ClockState starts false in SimStart, so the clock must go
    // high once before a fall can trigger.
    if (high == ClockState)
        return;
    ClockState = high;
    auto* in = dynamic_cast<TComInPort*>(Ports.empty() ? nullptr : Ports.front().get());
    // The falling edge arms the port unless it is still waiting. Triggered makes the next device
    // step return without reading, so BSY stays high over that step even when data is already
    // queued.
    if (!high && in && !in->Waiting) {
        Triggered = true;
        in->Trigger();
    }
}

void TComInterface::SetPinString(int index, const AnsiString& text)
{
    // The clock carries no text, so strings for these kinds are dropped.
    if (!HasClockInput())
        inherited::SetPinString(index, text);
}

void TComInterface::SetOutputPinUsed(int index, bool used)
{
    if (!HasClockInput())
        inherited::SetOutputPinUsed(index, used);
}

void TComInterface::WriteHeader()
{
    // An empty header writes nothing and does not fetch the port; WriteTrailer works the same way.
    if (Header.count > 0)
        if (const auto comm = SharedComPort())
            comm->Write(Header.data(), Header.count);
}

void TComInterface::WriteTrailer()
{
    if (Trailer.count > 0)
        if (const auto comm = SharedComPort())
            comm->Write(Trailer.data(), Trailer.count);
}

void TComInterface::MachEsJetzt()
{
    if (ComNumber() < 1 || Ports.empty())
        return;
    TIOPort& p = port();
    // Gives the port its way back to the device, which sendRequest needs for header and trailer.
    // It must be set before the port's own step runs.
    if (auto* cp = dynamic_cast<TComInterfacePort*>(&p))
        cp->COMInterface = this;
    switch (m_kind) {
    case kComSendByte:
    case kComSendSequence:
    case kComSendValue:
    case kComSendString: {
        // The send pin follows the data pins: index 8 behind eight bits, index 1 behind a single
        // value or string.
        const int snd = (m_kind == kComSendByte || m_kind == kComSendSequence) ? 8 : 1;
        const bool high = isHigh(p, snd);
        // ClockState holds the send pin's level from the previous step. High then low sends once;
        // a pin that stays low sends nothing more.
        if (ClockState && !high) {
            WriteHeader();
            p.MachEsJetzt();
            WriteTrailer();
        }
        ClockState = high;
        break;
    }
    case kComControl: p.MachEsJetzt(); break;
    default:
        // Set by SetPinValue for the clock kinds only, so a request/response port is never held
        // back here.
        if (Triggered) {
            Triggered = false;
            return;
        }
        p.MachEsJetzt();
        break;
    }
}

void TComInterface::SimStart()
{
    // Levels from an earlier run are forgotten; a send pin that is low from the start is no
    // falling edge.
    ClockState = false;
    Triggered = false;
    // The line control kind switches nothing on before its first step: when its start opens the port, the
    // port opens without the line presets and both lines are put off; the step then sets the circuit's values.
    const bool opensLines = m_kind == kComControl && !SharedComPort()->IsOpen();
    if (opensLines) {
        try {
            SharedComPort()->SetMultimeter(false);
            SharedComPort()->SetDozavIZI(false);
        } catch (const std::exception&) {
            // Closed: only stored.
        }
    }
    // Whether the port was already open had to be found out before this call, which may open it.
    inherited::SimStart();
    const auto comm = SharedComPort();
    if (opensLines) {
        comm->SetRTS(false);
        comm->SetDTR(false);
    }
    // Bytes that were queued before the run do not count as received in it.
    comm->PurgeIn();
    comm->PurgeOut();
}

void TComInterface::ConfigurePort()
{
    // The line control kind leaves the port as the other devices on its number configured it.
    if (m_kind != kComControl)
        inherited::ConfigurePort();
}

void TComInterface::getKonfigData()
{
    inherited::getKonfigData(); // snapshot, pins panel, "COM" row
    if (!Dialog)
        return;
    SerialDialogState& line = SerialDialog();
    // The line control kind offers no line parameters, in keeping with ConfigurePort, which leaves
    // them to the other devices.
    if (m_kind != kComControl) {
        Dialog->AddCaptionRow(Translate("Parameter"));
        Dialog->AddComboRow("Baud", line.baud, line.baudItems, 90);
        Dialog->AddComboRow("Data", line.dataBits, line.dataBitItems, 90);
        Dialog->AddComboRow("Parity", line.parity, line.parityItems, 90);
        Dialog->AddComboRow("Stop", line.stopBits, line.stopBitItems, 90);
    }
    // Null for the send and control kinds; the branches that use it belong to kinds whose port
    // receives.
    auto* in = dynamic_cast<TComInPort*>(&port());
    const AnsiString frame = Translate("Rahmen");
    if (m_kind == kComRequestResponse) {
        Dialog->AddCaptionRow("Request");
        Dialog->AddFrameRow(frame, HeaderText, TrailerText);
        Dialog->AddCaptionRow("Response");
        Dialog->AddSyncRow(Translate("Trennzeichen"), in->SyncText);
        // The flag is kept in pin data and not as a bool, so the row edits a copy that ApplyConfig
        // writes back.
        SyncWaitOption = in->SyncWait();
        Dialog->AddCheckRow("Sync wait 5ms", SyncWaitOption);
        return;
    }
    Dialog->AddCaptionRow(Translate("Optionen"));
    switch (m_kind) {
    case kComSendSequence: {
        auto& seqPort = static_cast<TComBytefolgeOutPort&>(port());
        // The sequences are edited in a copy too, which reaches the port only in ApplyConfig.
        // Header, trailer, terminator and format rows work on the real fields.
        EditedSequences = seqPort.Texts;
        SequencesEdited = true;
        Dialog->AddDialogRow(Translate("Abfolgen"), SequenceDialogResult, [this](const AnsiString& caption) {
            const auto& edit = GetPropPageServices().editSequences;
            std::vector<AnsiString> texts = EditedSequences;
            // Without an editor, or when it is cancelled, the texts edited so far stay as they
            // were.
            if (!edit || !edit(caption, texts))
                return kPropCancel;
            // The port's step looks up byte + 1 without a check, so the list must always keep its
            // full length.
            texts.resize(TComBytefolgeOutPort::kTextCount);
            EditedSequences = std::move(texts);
            return kPropOk;
        });
        break;
    }
    case kComSendValue:
        Dialog->AddFormatRow(Translate("Format"), static_cast<TComZahlOutPort&>(port()).Format);
        break;
    case kComReceiveValue: Dialog->AddSyncRow(Translate("Trennzeichen"), in->SyncText); break;
    case kComReceiveString:
        Dialog->AddSyncRow(Translate("Trennzeichen"), in->SyncText);
        SyncWaitOption = in->SyncWait();
        Dialog->AddCheckRow("Sync wait 5ms", SyncWaitOption);
        break;
    default: break;
    }
    if (m_kind == kComSendByte || m_kind == kComSendSequence || m_kind == kComSendValue ||
        m_kind == kComSendString)
        Dialog->AddFrameRow(frame, HeaderText, TrailerText);
}

void TComInterface::ApplyConfig()
{
    inherited::ApplyConfig();
    // The flag limits the copy to a dialog that really filled EditedSequences; otherwise old or
    // empty texts could replace the port's list.
    if (m_kind == kComSendSequence && SequencesEdited) {
        static_cast<TComBytefolgeOutPort&>(port()).Texts = EditedSequences;
        SequencesEdited = false;
    }
    const auto comm = SharedComPort();
    try {
        comm->SetDozavIZI(false);
        comm->SetMultimeter(true);
    } catch (const std::exception&) {
        // An open port that refuses the presets keeps its lines.
    }
    if (auto* in = dynamic_cast<TComInPort*>(&port())) {
        // The dialog has changed SyncText alone; this call brings the terminator bytes into line
        // with it.
        in->SetSyncChars(in->SyncText);
        if (m_kind == kComReceiveString || m_kind == kComRequestResponse)
            in->SetSyncWait(SyncWaitOption);
    }
    BuildFlatPinList();
    if (HasClockInput())
        OutputCount = 1;
    // Must run before noteCutTexts, which reads the truncation flags set here.
    ParseFrame();
    UpdatePorts();
    noteCutTexts();
}

void TComInterface::RestoreConfig()
{
    // Drops the edited sequences, so a later ApplyConfig does not bring them back.
    SequencesEdited = false;
    inherited::RestoreConfig();
    if (HasClockInput())
        OutputCount = 1;
}

void TComInterface::ParseFrame()
{
    // Header and Trailer are what gets sent. They must be parsed again after each change of the
    // two texts, or the old bytes go out.
    Header = ParseByteSequence(HeaderText);
    Trailer = ParseByteSequence(TrailerText);
}

void TComInterface::noteCutTexts()
{
    // All texts of the device are checked first, so the user gets one message however many were
    // cut.
    bool cut = Header.truncated || Trailer.truncated;
    if (auto* in = dynamic_cast<TComInPort*>(&port()))
        cut = cut || in->SyncCut;
    if (auto* seq = dynamic_cast<TComBytefolgeOutPort*>(&port()))
        for (const AnsiString& text : seq->Texts)
            cut = cut || ParseByteSequence(text).truncated;
    if (cut)
        ShowMessage(AnsiToQ(ByteSequenceCutNote()), AnsiToQ(Name), MB_ICONWARNING);
}

void TComInterface::writeToStream(TWriter& w)
{
    // The kind goes first because the reader must build the matching port before it can load that
    // port's data.
    w.WriteInteger(std::int32_t(m_kind));
    const int outputs = OutputCount;
    // The stored count leaves out the clock: 1 is written as 0 and put back right after the base
    // data.
    if (HasClockInput())
        OutputCount = outputs - 1;
    TIOInterface::writeToStream(w);
    OutputCount = outputs;
    w.WriteInteger(std::int32_t(ComNumber()));
    const auto comm = SharedComPort();
    // The order from here on must match readFromStream: number, line settings, header, trailer.
    w.WriteInteger(std::int32_t(comm->BaudRate()));
    w.WriteInteger(std::int32_t(comm->Parity()));
    w.WriteInteger(std::int32_t(comm->Databits()));
    w.WriteInteger(std::int32_t(comm->Stopbits()));
    w.WriteString(HeaderText);
    w.WriteString(TrailerText);
}

void TComInterface::readFromStream(TReader& r)
{
    // An unknown kind is refused and not clamped, which also keeps the index into kPinCounts below
    // in range.
    const std::int32_t kind =
        ReadChoice(r, 0, kComRequestResponse, UnknownChoice::Refuse, Lang3("Typ", "Type", "Type"));
    SetKind(kind);
    TIOInterface::readFromStream(r);
    // The kind's steps index the port's pins at fixed places.
    static constexpr std::size_t kPinCounts[] = {9, 9, 2, 9, 2, 2, 2, 2, 8};
    // A stored pin list of another length would break those fixed places. Receiving a byte, for
    // example, needs 9 pins: eight bits and BSY.
    if (Ports.size() != 1 || port().Pins.size() != kPinCounts[kind])
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    // The file holds the count without the clock, so it is set again after loading.
    if (HasClockInput())
        OutputCount = 1;
    // The number must be selected before SharedComPort is asked for, as the settings below belong
    // to the port of that number.
    SelectComPort(ReadComNumber(r));
    const TSerialLine line = ReadSerialLine(r);
    const auto comm = SharedComPort();
    try {
        comm->SetBaudRate(line.baud);
        comm->SetParity(line.parity);
        comm->SetDatabits(line.dataBits);
        comm->SetStopbits(line.stopBits);
    } catch (const std::exception&) {
        // An open port that refuses the settings keeps its own.
    }
    HeaderText = r.ReadString();
    TrailerText = r.ReadString();
    // The loaded texts replace the defaults from SetKind, so the bytes to send are derived anew.
    ParseFrame();
    UpdatePorts();
}

// ---- the kinds --------------------------------------------------------------------------------------------

namespace {
AnsiString comBibo(const char* de, const char* en, const char* fr)
{
    return "COM\r" + LangText(de, en, fr);
}
} // namespace

void TComByteSenden::Create()
{
    inherited::Create();
    // Replaces the receiving port that the base Create has built; the same holds for the kinds
    // below.
    SetKind(kComSendByte);
}
AnsiString TComByteSenden::BiboName() const
{
    return comBibo("Byte senden", "Send byte", "Envoyer octet");
}
AnsiString TComByteSenden::Beschriftung() const
{
    return LangText("Byte senden", "Send byte", "Envoyer octet");
}

void TComBytefolgeSenden::Create()
{
    inherited::Create();
    // Runs after the base has cleared the trailer, so the default "13 10" set by this call
    // remains.
    SetKind(kComSendSequence);
}
AnsiString TComBytefolgeSenden::BiboName() const
{
    return comBibo("Bytefolge senden", "Send sequence", "Envoyer séquence");
}
AnsiString TComBytefolgeSenden::Beschriftung() const
{
    return LangText("Bytefolge senden", "Send sequence", "Envoyer séquence");
}

void TComZahlSenden::Create()
{
    inherited::Create();
    SetKind(kComSendValue);
}
AnsiString TComZahlSenden::BiboName() const
{
    return comBibo("Zahl senden", "Send value", "Envoyer valeur");
}

void TComByteEmpfangen::Create()
{
    inherited::Create();
    SetKind(kComReceiveByte);
}
AnsiString TComByteEmpfangen::BiboName() const
{
    return comBibo("Byte empfangen", "Receive byte", "Recevoir octet");
}
AnsiString TComByteEmpfangen::Beschriftung() const
{
    return LangText("Byte empfangen", "Receive byte", "Recevoir octet");
}

void TComZahlEmpfangen::Create()
{
    inherited::Create();
    SetKind(kComReceiveValue);
}
AnsiString TComZahlEmpfangen::BiboName() const
{
    return comBibo("Zahl empfangen", "Receive value", "Recevoir valeur");
}

void TComControl::Create()
{
    inherited::Create();
    // Has neither send pin nor clock: the lines follow their pins from the first step on.
    SetKind(kComControl);
}

void TComStringSenden::Create()
{
    inherited::Create();
    SetKind(kComSendString);
}
AnsiString TComStringSenden::BiboName() const
{
    return comBibo("String senden", "Send string", "Envoyer string");
}

void TComStringEmpfangen::Create()
{
    inherited::Create();
    // The new port starts with "13" as its end mark.
    SetKind(kComReceiveString);
}
AnsiString TComStringEmpfangen::BiboName() const
{
    return comBibo("String empfangen", "Receive string", "Recevoir string");
}

void TComRequestResponse::Create()
{
    inherited::Create();
    // Header and trailer stay empty for this kind until the dialog or a file fills them.
    SetKind(kComRequestResponse);
}

} // namespace mx
