/*
 * Drives a box with eight digital outputs and eight inputs in two variants, TIO88 over a COM port
 * and TUIO88 over a D2XX library. Both share the byte protocol: Io88OutputFrame builds the frame
 * that sets the outputs, and Io88Reply collects an input reply byte by byte. Each device step
 * gives one port its turn and then flips OutputTurn, unless a port is busy. The serial input port
 * asks and reads within one turn, while the USB input port spreads request and reply over several.
 * The USB variant also needs its library bound and its box opened in SimStart, which hands the
 * handle to both ports.
 */
#include "drivers/makers/elv/io88.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace mx {

MX_CLASS_IMPL(TIO88DOutPort)
MX_CLASS_IMPL(TIO88DInPort)
MX_CLASS_IMPL(TIO88)
MX_CLASS_IMPL(TUIO88DOutPort)
MX_CLASS_IMPL(TUIO88DInPort)
MX_CLASS_IMPL(TUIO88)

namespace {

constexpr std::size_t kLongestFrame = 5; // 02 "I" 05 data+10 03
constexpr int kTurnWaitMs = 10;
const std::string kRequest("\x02I\x03", 3);
constexpr const char* kUio88Description = "ELV USB-I/O-Interface";

// Adds pins 0 to 7; the prefix must bring its own trailing space, so "Ausgang " and "DO" give
// "Ausgang 3" and "DO3".
void addPins(TIOPort& port, const AnsiString& namePrefix, const char* label)
{
    for (int n = 0; n < 8; ++n)
        port.AddPin(namePrefix + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

AnsiString outputsName()
{
    return LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
}

AnsiString inputsName()
{
    return LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
}

} // namespace

std::string Io88OutputFrame(std::uint8_t data)
{
    std::string frame("\x02o", 2);
    // These three values are escaped so that a data byte cannot be taken for a start, end or
    // escape byte: data 3 goes out as 02 6F 05 13 03, data 0x41 as 02 6F 41 03.
    if (data == 2 || data == 3 || data == 5) {
        frame += '\x05';
        frame += char(data + 0x10);
    } else {
        frame += char(data);
    }
    frame += '\x03';
    return frame;
}

bool Io88Reply::Add(std::uint8_t byte)
{
    Buffer += char(byte);
    if (byte != 0x03) {
        // A reply without its end is given up once no valid frame can be that long.
        if (Buffer.size() >= kLongestFrame)
            Buffer.clear();
        return false;
    }
    Good = Buffer.size() >= 3 && Buffer.front() == '\x02' && Buffer[1] == 'I';
    if (Good) {
        Data = std::uint8_t(Buffer[2]);
        // An escaped value needs its second byte: 02 49 05 13 03 gives Data 3. An unknown second
        // byte gives 0, and the reply still counts as good.
        if (Data == 0x05 && Buffer.size() >= 4) {
            switch (std::uint8_t(Buffer[3])) {
            case 0x12: Data = 2; break;
            case 0x13: Data = 3; break;
            case 0x15: Data = 5; break;
            default: Data = 0; break;
            }
        } else if (Data == 0x05) {
            Data = 0;
        }
    }
    // Cleared for good and bad replies alike, so the next frame starts on an empty buffer. Good
    // and Data stay until the next 03 byte.
    Buffer.clear();
    return true;
}

// ---- serial box ----

void TIO88DOutPort::Create()
{
    inherited::Create();
    Name = outputsName();
    FreePins();
    addPins(*this, Translate("Ausgang") + " ", "DO");
    SetIsInput(false);
}

void TIO88DOutPort::SimStart()
{
    inherited::SimStart();
    // Without this, an output byte equal to the last one of the previous run would not go out
    // again.
    Sent.Forget();
}

void TIO88DOutPort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0)
        return;
    // A frame that timed out is sent again at the next output turn.
    Sent.Update(std::uint8_t(ReadWord16() & 0xFF), [this](std::uint8_t value) {
        const std::string frame = Io88OutputFrame(value);
        // Only a full write counts as sent; a short count leaves the value due for another try.
        return comm->Write(frame) == int(frame.size());
    });
    // The old flag value is put back after the wait, so a caller that had already set it keeps its
    // setting.
    const bool pump = NoMessagePump;
    NoMessagePump = true;
    WaitMs(kTurnWaitMs);
    NoMessagePump = pump;
}

void TIO88DInPort::Create()
{
    inherited::Create();
    Name = inputsName();
    FreePins();
    addPins(*this, Translate("Eingang") + " ", "DI");
    SetIsInput(true);
}

void TIO88DInPort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0)
        return;
    comm->Write(kRequest);
    const bool pump = NoMessagePump;
    NoMessagePump = true;
    WaitMs(kTurnWaitMs);
    NoMessagePump = pump;
    // comm is tested again after the wait, before it is used for reading.
    if (!comm)
        return;
    // The count is taken once: bytes that arrive during the loop stay queued for the next input
    // turn, and Reply keeps a half-collected frame until then.
    const int n = comm->InQueCount();
    for (int i = 0; i < n; ++i) {
        std::uint8_t byte = 0;
        if (comm->Read(&byte, 1) != 1)
            break;
        // Good still holds the result of an earlier frame while bytes are coming in, so it counts
        // only when Add has just returned true.
        if (Reply.Add(byte) && Reply.Good)
            WriteWord16(Reply.Data);
    }
}

void TIO88::Create()
{
    inherited::Create();
    Name = "ELV-IO88";
    GeneralHelpTopic = true;
    // The order matters: MachEsJetzt takes Ports[0] as the outputs and Ports[1] as the inputs.
    AddPort<TIO88DOutPort>();
    AddPort<TIO88DInPort>();
    OutputCount = 8;
    BuildFlatPinList();
    UpdatePorts();
}

void TIO88::ConfigurePort()
{
    const auto port = SharedComPort();
    try {
        port->SetBaudRate(TBaudRate::br9600);
        port->SetDatabits(TDataBits::_8);
        port->SetParity(TParity::Even);
        port->SetStopbits(TStopBits::_1);
        port->SetMultimeter(true);
    } catch (const std::exception&) {
        // An open port that refuses the settings keeps the ones it has.
    }
}

void TIO88::SimStart()
{
    inherited::SimStart();
    ConfigurePort();
}

void TIO88::MachEsJetzt()
{
    // A busy port ends the step before OutputTurn flips, so the same turn comes up again at the
    // next step.
    for (auto& port : Ports)
        if (port->Busy)
            return;
    if (OutputTurn)
        Ports.at(0)->MachEsJetzt();
    else
        Ports.at(1)->MachEsJetzt();
    OutputTurn = !OutputTurn;
}

void TIO88::writeToStream(TWriter& writer)
{
    // Calls TIOInterface directly, past the stream code of TSerialInterface, and appends the COM
    // number as one byte. readFromStream must keep the same order, or saved data no longer reads
    // back.
    TIOInterface::writeToStream(writer);
    const auto com = std::uint8_t(ComNumber());
    writer.Write(&com, 1);
}

void TIO88::readFromStream(TReader& reader)
{
    TIOInterface::readFromStream(reader);
    SelectComPort(ReadComByte(reader));
}

// ---- USB box: the maker's library ----

namespace {

VendorLibrary& uio88Library()
{
    static VendorLibrary lib("UIO88.DLL");
    return lib;
}

// One function table and one flag serve all TUIO88 blocks in the process.
D2xxApi g_uio88;
bool g_uio88Loaded = false;

} // namespace

// Until LoadUio88Dll has succeeded this is the default-built table, so callers test for the
// library first.
const D2xxApi& Uio88()
{
    return g_uio88;
}

bool Uio88Loaded()
{
    return g_uio88Loaded;
}

// Binds the library at the first successful call; later calls return at once. A failed load leaves
// the flag false, so the next call tries again.
bool LoadUio88Dll()
{
    if (g_uio88Loaded)
        return true;
    VendorLibrary& lib = uio88Library();
    if (!lib.Load())
        return false;
    g_uio88 = ResolveD2xx(lib, kD2xxOpenEx | kD2xxClose | kD2xxSetBaudRate | kD2xxSetDataCharacteristics |
                                   kD2xxSetFlowControl | kD2xxSetTimeouts | kD2xxWrite | kD2xxRead | kD2xxPurge |
                                   kD2xxListDevices | kD2xxSetChars);
    g_uio88Loaded = true;
    return true;
}

void ResetUio88ForTest()
{
    // The table is emptied before the library is unloaded, so no entry points into a library that
    // is gone.
    g_uio88 = D2xxApi{};
    g_uio88Loaded = false;
    uio88Library().Unload();
}

// ---- USB box ----

void TUIO88DOutPort::Create()
{
    inherited::Create();
    Name = outputsName();
    FreePins();
    addPins(*this, LangText("Ausgang ", "Output ", "Sortie "), "DI");
    SetIsInput(false);
}

void TUIO88DOutPort::SimStart()
{
    inherited::SimStart();
    Sent.Forget(); // the first output byte of every run is sent
}

void TUIO88DOutPort::MachEsJetzt()
{
    if (!Running)
        return;
    // A frame the box did not take (no box, a failed write) is sent again at the next output turn.
    Sent.Update(std::uint8_t(ReadWord16() & 0xFF), [this](std::uint8_t value) {
        const std::string frame = Io88OutputFrame(value);
        std::uint32_t written = 0;
        return Uio88().WriteBytes(Handle, frame, &written) == kFtOk && written == frame.size();
    });
    WaitMs(kTurnWaitMs);
}

void TUIO88DInPort::Create()
{
    inherited::Create();
    Name = inputsName();
    FreePins();
    addPins(*this, LangText("Eingang ", "Input ", "Entrée "), "DI");
    SetIsInput(true);
}

void TUIO88DInPort::SimStart()
{
    // Drops a request and a partial reply left over from the previous run, so the first input turn
    // asks afresh.
    RequestOutstanding = false;
    Reply.Buffer.clear();
    inherited::SimStart();
}

// The first turn sends the request; each later turn reads at most one byte. An unescaped reply of
// four bytes thus takes five input turns in all, if a byte is there each time.
void TUIO88DInPort::MachEsJetzt()
{
    if (!Running)
        return;
    if (!RequestOutstanding) {
        // Late bytes of an earlier reply are thrown away here, so they cannot mix with the answer
        // to the new request.
        Uio88().PurgeQueues(Handle, kFtPurgeRx);
        // A request the box did not take is not waited for: the next input turn asks again.
        std::uint32_t written = 0;
        RequestOutstanding = Uio88().WriteBytes(Handle, kRequest, &written) == kFtOk && written == kRequest.size();
        WaitMs(kTurnWaitMs);
        return;
    }
    std::string got;
    Uio88().ReadBytes(Handle, 1, got);
    // With no byte, or a frame still open, the request stays outstanding and the next input turn
    // reads on.
    if (got.empty() || !Reply.Add(std::uint8_t(got[0])))
        return;
    if (Reply.Good)
        WriteWord16(Reply.Data);
    // A good reply ends the request; a bad one asks again at the next turn.
    RequestOutstanding = false;
}

void TUIO88::Create()
{
    inherited::Create();
    Name = "ELV-UIO88";
    AddPort<TUIO88DOutPort>();
    AddPort<TUIO88DInPort>();
    OutputCount = 8;
    BaseAddress = 0;
    BuildFlatPinList();
    UpdatePorts();
}

void TUIO88::ListDevices()
{
    SerialNumbers.clear();
    if (!LoadUio88Dll())
        return; // no library: no box
    const D2xxApi& api = Uio88();
    api.PurgeQueues(Handle, kFtPurgeRx);
    api.PurgeQueues(Handle, kFtPurgeTx);
    std::uint32_t count = 0;
    if (api.CountDevices(count) != kFtOk)
        return;
    // Bounds the loop whatever count the library reports.
    count = std::min<std::uint32_t>(count, 1024);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        api.ListText(int(i), kFtOpenByDescription, text);
        // Other devices are skipped, so a position in SerialNumbers is not the library's index:
        // with boxes at library indexes 1 and 2 they become entries 0 and 1, offered as #1 and #2.
        if (text != kUio88Description)
            continue;
        api.ListText(int(i), kFtOpenBySerialNumber, text);
        SerialNumbers.push_back(text);
    }
}

void TUIO88::getKonfigData()
{
    inherited::getKonfigData();
    // The choices are built once per block. Entry 0 stands for no box, and entry k belongs to
    // SerialNumbers[k - 1].
    if (ChoiceList.empty()) {
        ChoiceList = {Translate("Kein")};
        ListDevices();
        for (std::size_t k = 1; k <= SerialNumbers.size(); ++k)
            ChoiceList.push_back("ELV - UIO88 #" + std::to_string(k));
    }
    // A choice beyond the list falls back to no box: with two boxes the list has three entries, so
    // 3 becomes 0.
    if (BaseEdit < 0 || BaseEdit >= int(ChoiceList.size()))
        BaseEdit = 0;
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Gerät"), BaseEdit, ChoiceList, 130);
}

void TUIO88::ApplyConfig()
{
    inherited::ApplyConfig();
    ListDevices();
    BaseAddress = BaseEdit;
    // The ports take the box at once, as a read of the connections gives it to them.
    UpdatePorts();
    // If no box stands at the chosen position, the earlier PreferredSerial is kept.
    if (BaseAddress > 0 && int(SerialNumbers.size()) >= BaseAddress)
        PreferredSerial = SerialNumbers[std::size_t(BaseAddress - 1)];
}

void TUIO88::SimStart()
{
    Handle = nullptr;
    Inert = !LoadUio88Dll();
    if (Inert)
        return; // no library: the box stays untouched and silent
    // Fills SerialNumbers before the open, because the fallback below looks up the box by its
    // position.
    ListDevices();
    const D2xxApi& api = Uio88();
    // The remembered serial number goes first, so a box is found again even when its position has
    // changed. Only if that fails is the box at the chosen position tried, and its serial number
    // then replaces the remembered one.
    if (api.OpenBySerial(PreferredSerial, Handle) != kFtOk) {
        Handle = nullptr;
        if (BaseAddress > 0 && int(SerialNumbers.size()) >= BaseAddress) {
            PreferredSerial = SerialNumbers[std::size_t(BaseAddress - 1)];
            if (api.OpenBySerial(PreferredSerial, Handle) != kFtOk)
                Handle = nullptr;
        }
    }
    api.Baud(Handle, 9600);
    // In D2XX terms 8 data bits, one stop bit (0) and even parity (2), the same line that TIO88
    // sets.
    api.DataCharacteristics(Handle, 8, 0, 2);
    api.FlowControl(Handle, 0, 0x11, 0x13);
    api.Chars(Handle, 0, 0, 0, 0);
    // The read timeout of 1 ms keeps the one-byte read of the input port from holding up a step
    // when nothing has arrived.
    api.Timeouts(Handle, 1, 0);
    // Each port works on its own copy of the handle, so both are renewed at every start, before
    // the base class starts the run.
    static_cast<TUIO88DOutPort&>(*Ports.at(0)).Handle = Handle;
    static_cast<TUIO88DInPort&>(*Ports.at(1)).Handle = Handle;
    inherited::SimStart();
}

void TUIO88::SimStop()
{
    inherited::SimStop();
    if (Uio88Loaded())
        Uio88().CloseDevice(Handle);
    Handle = nullptr;
}

void TUIO88::MachEsJetzt()
{
    // BaseAddress 0 is the choice of no box: no turn is taken then, even if SimStart opened a box
    // by its serial number.
    if (BaseAddress == 0 || !Running)
        return;
    for (auto& port : Ports)
        if (port->Busy)
            return;
    if (OutputTurn)
        Ports.at(0)->MachEsJetzt();
    else
        Ports.at(1)->MachEsJetzt();
    OutputTurn = !OutputTurn;
}

void TUIO88::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // The serial number follows the base data; readFromStream reads in the same order.
    writer.WriteString(PreferredSerial);
}

void TUIO88::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    PreferredSerial = reader.ReadString();
}

void TUIO88::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    // Stores the position as hex text, which LoadConnection turns back into a number. The key
    // spellings must stay the same in both methods, or saved connections are not found.
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
    file.WriteString(section, QStringLiteral("Prefered_SerialNo"), AnsiToQ(PreferredSerial));
}

void TUIO88::LoadConnection(IniFile& file, const QString& section)
{
    // A missing entry reads as "0000", which selects no box.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    PreferredSerial = QToAnsi(file.ReadString(section, QStringLiteral("Prefered_SerialNo"), QString()));
    UpdatePorts();
}

} // namespace mx
