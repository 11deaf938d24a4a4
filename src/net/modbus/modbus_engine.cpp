/*
 * Builds Modbus requests, sends them over TCP, serial RTU or serial ASCII, and turns the replies
 * into result texts. A request makes one PDU whatever the connection; the connection data adds or
 * strips the framing and checks it. Execute does one whole exchange, from opening the connection
 * to closing it. StartModbusThread runs that on a clone in a worker thread, one at a time per port
 * or endpoint, and queues the completion to the main thread. The transaction counter and the count
 * of workers are shared by all threads and therefore atomic.
 */
#include "net/modbus/modbus_engine.h"

#include "io/device_helpers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QTcpSocket>

#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/rounding.h"
#include "platform/serial_port.h"
#include "platform/text.h"

namespace mx {

namespace {

bool german()
{
    return LanguageIndex() == 0;
}

// Reads two bytes high byte first. The index is not tested here, so callers check the length
// beforehand.
std::uint16_t be16(const QByteArray& b, int i)
{
    return std::uint16_t((std::uint8_t(b[i]) << 8) | std::uint8_t(b[i + 1]));
}

void putBe16(QByteArray& b, std::uint16_t w)
{
    b.append(char(w >> 8));
    b.append(char(w & 0xFF));
}

// The last transaction number handed out, shared by all requests of the process.
std::atomic<int> g_tid{0};
std::atomic<int> g_workers{0};

// Worker requests take turns per COM port and per TCP endpoint: a port carries one request at a time, while
// a dead host holds up only the requests addressed to it.
std::shared_ptr<std::mutex> flightLockFor(const TModbusConnectData& device)
{
    // Guards the map only. It is held for the look-up, not during a request, so waiting for one
    // device does not block finding the lock of another.
    static std::mutex guard;
    // Weak pointers let a lock end with the last request that uses it; the map alone keeps none
    // alive.
    static std::map<std::string, std::weak_ptr<std::mutex>> locks;
    // RTU and ASCII on one COM port share a key because they share the line. Host names are
    // compared without regard to case, but a name and its numeric address count as two endpoints.
    const std::string key = device.ConnType == ModbusConnTcp
                                ? "tcp:" + QToAnsi(AnsiToQ(device.Host).toLower()) + ":" +
                                      std::to_string(device.TcpPort)
                                : "com:" + std::to_string(device.ComNumber);
    std::lock_guard<std::mutex> lock(guard);
    // Drops entries whose requests have all ended, so the map does not grow with every host ever
    // used.
    for (auto it = locks.begin(); it != locks.end();)
        it = it->second.expired() ? locks.erase(it) : std::next(it);
    std::shared_ptr<std::mutex> m = locks[key].lock();
    if (!m) {
        m = std::make_shared<std::mutex>();
        locks[key] = m;
    }
    return m;
}

// The engine's waits run mostly on worker threads, which must not use the program's clock (the main thread
// owns it and tests replace it); they bound real I/O time, so a monotonic clock measures them.
using Steady = std::chrono::steady_clock;

std::uint32_t elapsedMs(Steady::time_point start)
{
    return std::uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
}

std::int64_t clampRound(Extended v, Extended lo, Extended hi)
{
    // NaN has to be caught first: both comparisons below are false for it, and it would reach the
    // conversion to an integer.
    if (std::isnan(double(v)))
        return 0;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return std::int64_t(RoundEven(v));
}

std::uint32_t floatBits(float f)
{
    // Copying the bytes gives the bit pattern of the float; a cast would convert the number
    // instead. bitsFloat is the reverse.
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float bitsFloat(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

AnsiString hexText(std::uint32_t v, int digits)
{
    char buf[16];
    // Pads with zeros to the given width: 255 with 4 digits gives $00FF.
    std::snprintf(buf, sizeof buf, "$%0*X", digits, v);
    return buf;
}

AnsiString generalText(double v)
{
    // Infinity and NaN have no number text that a peer could read, so both become 0.
    if (!std::isfinite(v))
        return "0";
    // A text for the pins and peers: "." whatever the desktop's format.
    AnsiString t = MachineNumberText(v, std::chars_format::general, 6);
    // The exponent letter is raised to upper case, so 1e+06 becomes 1E+06.
    const std::size_t e = t.find('e');
    if (e != AnsiString::npos)
        t[e] = 'E';
    return t;
}

} // namespace

// ---- checksums and texts ----------------------------------------------------------------------------------

std::uint16_t ModbusCrc16Update(std::uint8_t byte, std::uint16_t crc)
{
    Crc16Step(byte, crc); // the device helpers' CRC-16 (reflected 0xA001) is the Modbus one
    return crc;
}

std::uint16_t ModbusCrc16(const QByteArray& bytes)
{
    // Modbus starts the CRC with all bits set, so an empty frame gives 0xFFFF, not 0.
    std::uint16_t crc = 0xFFFF;
    for (char c : bytes)
        crc = ModbusCrc16Update(std::uint8_t(c), crc);
    return crc;
}

std::uint8_t ModbusLrc(const QByteArray& bytes)
{
    // The sum runs modulo 256 and is negated at the end, so data and LRC together add up to 0.
    // Bytes 01 03 add up to 4 and give 0xFC. ReceiveAscii relies on this for its check.
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum = std::uint8_t(sum + std::uint8_t(c));
    return std::uint8_t(-sum);
}

AnsiString ModbusExceptionText(int code)
{
    // The language is looked up at each call, so a change of language shows in the next text.
    const bool de = german();
    switch (code) {
    case 1:
        return de ? "Funktion nicht erlaubt" : "Illegal Function";
    case 2:
        return de ? "Adresse nicht erlaubt" : "Illegal Data Address";
    case 3:
        return de ? "Wert nicht erlaubt" : "Illegal Data Value";
    case 4:
        return de ? "Fehler im Ger\xE4t" : "Failure In Associated Device";
    case 5:
        return de ? "Best\xE4tigung" : "Acknowledge";
    case 6:
        return de ? "Nachricht nicht verarbeitet." : "Busy, Rejected Message";
    case 7:
        return de ? "NAK \x96 Negative Best\xE4tigung" : "NAK \x96 Negative Acknowledgement";
    case 8:
        return de ? "Speicherparit\xE4tsfehler" : "Memory Parity Error";
    case 10:
        return de ? "Gateway nicht verf\xFC"
                    "gbar"
                  : "Gateway Path Unavailable";
    case 11:
        return de ? "Gateway Kein Antwort vom Ger\xE4t" : "Gateway Target Device Failed to respond";
    default:
        return de ? "Unbekannter Fehler" : "Unknown Error";
    }
}

int ModbusFunctionCode(int index)
{
    // The position in this table is the stored function index and must stay in step with
    // ModbusFunctionNames: index 6 is function 15 in both.
    static const int codes[8] = {1, 2, 3, 4, 5, 6, 15, 16};
    // Bit 7 of the index is a separate flag and is masked off, so 0x82 still means function 3.
    // Indexes from 8 on give 0, which is no function.
    const int i = index & 0x7F;
    return i >= 0 && i < 8 ? codes[i] : 0;
}

const std::vector<AnsiString>& ModbusConnTypeNames()
{
    // The position of a name is the stored number, and LoadFrom takes the size of the list as its
    // limit. Reordering the names would change the meaning of saved lists; the same holds for the
    // type and format names below.
    static const std::vector<AnsiString> n = {"TCP", "RTU", "ASCII"};
    return n;
}

const std::vector<AnsiString>& ModbusFunctionNames()
{
    static const std::vector<AnsiString> n = {
        "READ COILS (01)",           "READ DISCRETE INPUTS (02)",    "READ HOLDING REGISTERS (03)",
        "READ INPUT REGISTERS (04)", "WRITE SINGLE COIL (05)",       "WRITE SINGLE REGISTER (06)",
        "WRITE MULTIPLE COILS (15)", "WRITE MULTIPLE REGISTERS (16)"};
    return n;
}

const std::vector<AnsiString>& ModbusVarTypeNames()
{
    static const std::vector<AnsiString> n = {"WORD (UINT16)", "INTEGER (INT16)", "DWORD (UINT32)",
                                              "INTEGER (INT32)", "FLOAT (IEEE-754)"};
    return n;
}

const std::vector<AnsiString>& ModbusOutFormatNames()
{
    static const std::vector<AnsiString> n = {"$DEC", "$HEX", "$BIN", "$BOOL", "$FLOAT"};
    return n;
}

bool ModbusAsciiDecode(const QByteArray& line, QByteArray& bytes)
{
    // After a bad digit the pairs decoded so far remain in the output, so callers have to test the
    // result before using it.
    bytes.clear();
    QByteArray body = line;
    if (body.endsWith("\r\n"))
        body.chop(2);
    // After the colon there must be whole pairs of digits. The line end is optional, and a colon
    // alone decodes to no bytes.
    if (body.isEmpty() || body[0] != ':' || (body.size() - 1) % 2 != 0)
        return false;
    for (qsizetype i = 1; i + 1 < body.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = body[i + k];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            v = v * 16 + d;
        }
        bytes.append(char(v));
    }
    return true;
}

QByteArray ModbusAsciiEncode(const QByteArray& bytes)
{
    // Bytes 01 03 become ":0103FC" plus CR LF. The LRC is taken over the raw bytes, not over their
    // hex digits.
    QByteArray line(":");
    line.append(bytes.toHex().toUpper());
    line.append(QByteArray(1, char(ModbusLrc(bytes))).toHex().toUpper());
    line.append("\r\n");
    return line;
}

// Gives the length of a serial reply from unit number to the end of the data, without checksum, as
// soon as three bytes are known. An exception has 3 bytes, a write echo 6. A read has 3 plus the
// byte count in the third byte, so ten registers give 23.
int ModbusSerialReplyLength(std::uint8_t function, std::uint8_t third)
{
    if (function & 0x80)
        return 3;
    if (function == 0 || function > 4)
        return 6;
    return 3 + third;
}

// ---- device definition ------------------------------------------------------------------------------------

TModbusConnectData::TModbusConnectData() = default;

TModbusConnectData::~TModbusConnectData()
{
    Close();
}

// Makes the socket or port on first use and opens it if it is not open yet. Failure is not
// returned; callers ask IsOpen afterwards.
void TModbusConnectData::Open()
{
    if (ConnType == ModbusConnTcp) {
        if (!m_tcp) {
            m_tcp = std::make_unique<QTcpSocket>();
            OwnObjects = true;
        }
        if (m_tcp->state() == QAbstractSocket::ConnectedState)
            return;
        // Drops what is left of a broken or half-made connection, since connectToHost needs an
        // unconnected socket.
        m_tcp->abort();
        m_tcp->connectToHost(AnsiToQ(Host), quint16(TcpPort));
        // At least 1 ms, because Qt takes -1 as waiting without limit.
        m_tcp->waitForConnected(std::max(ConnectTimeout, 1));
        return;
    }
    if (!m_serial) {
        m_serial = std::make_unique<SerialPort>();
        OwnObjects = true;
    }
    if (m_serial->IsOpen())
        return;
    SerialSettings s;
    s.baudRate = SerialBaudRateOfIndex(BaudIndex);
    // A baud index without a rate falls back to 9600.
    if (s.baudRate == 0)
        s.baudRate = 9600;
    // Index 0 stands for 4 data bits and index 4 for 8; larger values are held at 8.
    s.dataBits = std::min(4 + int(DataBitsIndex), 8);
    // The indexes are cast straight to the enums, so values outside the known range are replaced
    // first: no parity, one stop bit, no flow control.
    s.parity = ParityIndex <= 4 ? SerialParity(ParityIndex) : SerialParity::None;
    s.stopBits = StopBitsIndex <= 2 ? SerialStopBits(StopBitsIndex) : SerialStopBits::One;
    s.flow = FlowIndex <= 2 ? SerialFlow(FlowIndex) : SerialFlow::None;
    m_serial->ApplySettings(s);
    m_serial->OpenCom(ComNumber);
}

void TModbusConnectData::Close()
{
    if (m_tcp) {
        // abort() closes at once and discards unsent data, so closing does not wait for a dead
        // peer.
        m_tcp->abort();
        m_tcp.reset();
    }
    if (m_serial) {
        m_serial->Close();
        m_serial.reset();
    }
    OwnObjects = false;
}

bool TModbusConnectData::serialOpen() const
{
    return m_serial && m_serial->IsOpen();
}

bool TModbusConnectData::IsOpen() const
{
    if (ConnType == ModbusConnTcp)
        return m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState;
    return serialOpen();
}

AnsiString TModbusConnectData::Describe() const
{
    if (ConnType == ModbusConnTcp)
        return Host + ":" + std::to_string(TcpPort);
    return "COM" + std::to_string(ComNumber);
}

int TModbusConnectData::SendTcp(const QByteArray& frame)
{
    // The length field sits in bytes 4 and 5, so a shorter frame cannot be measured.
    if (!IsOpen() || m_tcp == nullptr || frame.size() < 6)
        return -1;
    // The field counts the bytes after the first six: a value of 6 means 12 bytes are written. The
    // frame's own size is the upper limit.
    const qsizetype n = std::min<qsizetype>(be16(frame, 4) + 6, frame.size());
    if (m_tcp->write(frame.constData(), n) != n)
        return -1;
    // waitForBytesWritten also returns false when nothing is left to write, so an empty send queue
    // counts as success too.
    return m_tcp->waitForBytesWritten(std::max(ConnectTimeout, 1000)) || m_tcp->bytesToWrite() == 0 ? 0 : -1;
}

int TModbusConnectData::SendRtu(const QByteArray& frame)
{
    if (!serialOpen())
        return -1;
    m_serial->PurgeIn(); // a late reply to an earlier request must not be taken for this one's
    return m_serial->Write(frame.constData(), int(frame.size())) == int(frame.size()) ? 0 : -1;
}

int TModbusConnectData::SendAscii(const QByteArray& frame)
{
    if (!serialOpen() || frame.size() < 2)
        return -1;
    // Requests for both serial modes arrive with a two-byte CRC. ASCII uses an LRC instead, so the
    // CRC is cut off before encoding.
    const QByteArray line = ModbusAsciiEncode(frame.left(frame.size() - 2));
    m_serial->PurgeIn();
    return m_serial->Write(line.constData(), int(line.size())) == int(line.size()) ? 0 : -1;
}

int TModbusConnectData::ReceiveTcp(QByteArray& frame, int timeoutMs, std::uint16_t tid)
{
    if (!IsOpen())
        return -1;
    const Steady::time_point start = Steady::now();
    // One time limit covers the whole reply, including foreign frames that are skipped on the way.
    const int limit = std::max(timeoutMs, 1);
    QByteArray buffer;
    for (;;) {
        // Whole frames at the front of the buffer.
        while (buffer.size() >= 7) {
            const int length = be16(buffer, 4);
            if (length < 2 || length > kModbusMaxTcpFrame - 6)
                return -1; // not a Modbus frame: the stream cannot be resynchronised
            // The frame is not complete yet; its start stays in the buffer until more bytes have
            // been read.
            if (buffer.size() < 6 + length)
                break;
            const QByteArray one = buffer.left(6 + length);
            buffer.remove(0, 6 + length);
            // Low byte first, as BuildTcpRequest writes it. A frame with another number, such as a
            // late reply to an earlier request, has already been taken out of the buffer and is
            // dropped.
            const std::uint16_t got = std::uint16_t(std::uint8_t(one[0]) | (std::uint8_t(one[1]) << 8));
            if (got == tid) {
                frame = one;
                return int(one.size());
            }
        }
        const std::uint32_t spent = elapsedMs(start);
        if (spent >= std::uint32_t(limit))
            return -1;
        // Bytes that have already arrived are read without waiting, since waitForReadyRead waits
        // for new ones. Otherwise only the rest of the time limit is spent.
        if (m_tcp->bytesAvailable() == 0 && !m_tcp->waitForReadyRead(int(std::uint32_t(limit) - spent)))
            return -1;
        // Limits what is buffered, so a peer that keeps sending cannot make the buffer grow
        // without end.
        const qint64 room = kModbusTcpBuffer - buffer.size();
        if (room <= 0)
            return -1;
        buffer.append(m_tcp->read(room));
    }
}

// Polls the input queue once per millisecond until enough bytes are there. The queue is looked at
// before the time, so a limit of 0 or less still succeeds when the bytes are waiting. A negative
// count from the port ends the wait as a failure.
bool TModbusConnectData::waitSerial(int count, int timeoutMs)
{
    const Steady::time_point start = Steady::now();
    for (;;) {
        const int have = m_serial->InQueCount();
        if (have < 0)
            return false;
        if (have >= count)
            return true;
        if (timeoutMs < 0 || elapsedMs(start) >= std::uint32_t(timeoutMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int TModbusConnectData::ReceiveRtu(QByteArray& frame, int timeoutMs)
{
    frame.clear();
    if (!serialOpen())
        return -1;
    m_serial->SetTimeouts(std::uint32_t(std::max(timeoutMs, 0)), m_serial->WriteTimeout());
    // Unit, function and the byte after them are enough to work out how long the reply is.
    if (!waitSerial(3, timeoutMs))
        return -1;
    char head[3];
    if (m_serial->Read(head, 3) != 3)
        return -1;
    frame.append(head, 3);
    // Takes off the 3 bytes already read and adds the 2 of the CRC. Ten registers give 23 - 3 + 2
    // = 22 more bytes, an exception just 2.
    const int rest = ModbusSerialReplyLength(std::uint8_t(head[1]), std::uint8_t(head[2])) - 3 + 2;
    // The time limit starts afresh for the rest, so a slow reply may take about twice the given
    // time.
    if (!waitSerial(rest, timeoutMs))
        return -1;
    QByteArray tail(rest, '\0');
    if (m_serial->Read(tail.data(), rest) != rest)
        return -1;
    frame.append(tail);
    // The CRC covers everything before its own two bytes, which arrive low byte first.
    const std::uint16_t crc = ModbusCrc16(frame.left(frame.size() - 2));
    const std::uint16_t got =
        std::uint16_t(std::uint8_t(frame[frame.size() - 2]) | (std::uint8_t(frame[frame.size() - 1]) << 8));
    // With the check switched off, a reply with a wrong CRC is accepted; its length must still
    // fit.
    if (ChecksumCheck && crc != got)
        return -1;
    return int(frame.size());
}

int TModbusConnectData::ReceiveAscii(QByteArray& frame, int timeoutMs)
{
    frame.clear();
    if (!serialOpen())
        return -1;
    QByteArray line;
    const Steady::time_point start = Steady::now();
    // Reads byte by byte, because the length of an ASCII reply is known only once its CR LF
    // arrives.
    while (!line.endsWith("\r\n")) {
        char c;
        if (m_serial->Read(&c, 1) == 1) {
            if (line.isEmpty() && c != ':')
                continue; // noise before the start of the frame
            line.append(c);
            // Stops a line that goes on without a line end.
            if (line.size() > kModbusMaxAsciiLine)
                return -1;
            continue;
        }
        if (timeoutMs < 0 || elapsedMs(start) >= std::uint32_t(timeoutMs))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QByteArray bytes;
    if (!ModbusAsciiDecode(line, bytes) || bytes.size() < 3)
        return -1;
    // The extra byte is the LRC. Anything decoded beyond it is cut off before the sum is taken.
    const int length = ModbusSerialReplyLength(std::uint8_t(bytes[1]), std::uint8_t(bytes[2])) + 1;
    if (bytes.size() < length)
        return -1;
    bytes.truncate(length);
    // The LRC is part of the sum, so an intact frame gives 0.
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum = std::uint8_t(sum + std::uint8_t(c));
    if (ChecksumCheck && sum != 0)
        return -1;
    frame = bytes;
    return int(frame.size());
}

void TModbusConnectData::Assign(const TModbusConnectData& o)
{
    // Copies the settings but not the socket, the port or OwnObjects. The target keeps its own
    // connection, and a fresh copy starts closed.
    DeviceName = o.DeviceName;
    ConnType = o.ConnType;
    Host = o.Host;
    TcpPort = o.TcpPort;
    ComNumber = o.ComNumber;
    BaudIndex = o.BaudIndex;
    DataBitsIndex = o.DataBitsIndex;
    StopBitsIndex = o.StopBitsIndex;
    ParityIndex = o.ParityIndex;
    FlowIndex = o.FlowIndex;
    ConnectTimeout = o.ConnectTimeout;
    ChecksumCheck = o.ChecksumCheck;
}

void TModbusConnectData::SaveTo(TWriter& w) const
{
    // LoadFrom reads the fields back in this same order, so a change here needs the same change
    // there.
    w.WriteString(DeviceName);
    w.WriteInteger(std::int32_t(ConnType));
    w.WriteString(Host);
    w.WriteInteger(std::int32_t(TcpPort));
    w.WriteInteger(std::int32_t(ComNumber));
    w.WriteInteger(std::int32_t(BaudIndex));
    w.WriteInteger(std::int32_t(DataBitsIndex));
    w.WriteInteger(std::int32_t(StopBitsIndex));
    w.WriteInteger(std::int32_t(ParityIndex));
    w.WriteInteger(std::int32_t(FlowIndex));
    w.WriteInteger(std::int32_t(ConnectTimeout));
    // Marks that the checksum flag follows. LoadFrom reads the flag only after a 1; with any other
    // number it reads no flag and switches the check on.
    w.WriteInteger(std::int32_t(1));
    w.WriteBoolean(ChecksumCheck);
}

void TModbusConnectData::LoadFrom(TReader& r)
{
    // The connection and its line as stored, or the list is refused: a run would talk another way.
    DeviceName = r.ReadString();
    ConnType =
        std::uint8_t(ReadChoice(r, int(ModbusConnTypeNames().size()), UnknownChoice::Refuse, "Modbus"));
    Host = r.ReadString();
    TcpPort = r.ReadInteger();
    ComNumber = r.ReadInteger();
    BaudIndex = std::uint8_t(ReadChoice(r, int(kSerialBaudRates.size()), UnknownChoice::Refuse, "Baud"));
    DataBitsIndex = std::uint8_t(ReadChoice(r, 5, UnknownChoice::Refuse, "Data bits"));
    StopBitsIndex = std::uint8_t(ReadChoice(r, 3, UnknownChoice::Refuse, "Stop bits"));
    ParityIndex = std::uint8_t(ReadChoice(r, 5, UnknownChoice::Refuse, "Parity"));
    FlowIndex = std::uint8_t(ReadChoice(r, 3, UnknownChoice::Refuse, "Flow control"));
    ConnectTimeout = r.ReadInteger();
    ChecksumCheck = r.ReadInteger() == 1 ? r.ReadBoolean() : true;
}

// ---- request ----------------------------------------------------------------------------------------------

std::uint16_t NextModbusEngineTid()
{
    int cur = g_tid.load();
    int next;
    // Runs from 1 to 30000 and then starts at 1 again, so 0 is not handed out. If another thread
    // was faster, the exchange reloads the current number and the next one is worked out anew, so
    // two threads do not take the same step.
    do {
        next = cur + 1 > 30000 ? 1 : cur + 1;
    } while (!g_tid.compare_exchange_weak(cur, next));
    return std::uint16_t(next);
}

void ResetModbusEngineTid(std::uint16_t value)
{
    // The next request gets the number after this one.
    g_tid.store(value);
}

TModbusRequest::TModbusRequest() : Device(std::make_unique<TModbusConnectData>()) {}

TModbusRequest::~TModbusRequest() = default;

std::unique_ptr<TModbusRequest> TModbusRequest::Clone() const
{
    // A preset stays a preset in the copy, so later calls that ask IsPreset() decide the same way.
    std::unique_ptr<TModbusRequest> c =
        IsPreset() ? std::make_unique<TPreset>() : std::make_unique<TModbusRequest>();
    c->AssignPreset(*this);
    // AssignPreset passes the device on only from a request that is no preset, so it is copied
    // here for both. A missing device is missing in the copy too.
    if (Device)
        c->Device->Assign(*Device);
    else
        c->Device.reset();
    c->Description = Description;
    c->Reserved = Reserved;
    c->Results = Results;
    c->WriteText = WriteText;
    c->Cancel = Cancel;
    return c;
}

int TModbusRequest::RegisterCount() const
{
    // 32-bit types take two registers per value: 5 floats need 10. A negative count is treated as
    // 0.
    const bool wide = VarType == MbUInt32 || VarType == MbInt32 || VarType == MbFloat;
    const int n = std::max(ValueCount, 0) * (wide ? 2 : 1);
    // What one frame can carry.
    switch (FunctionCode()) {
    case 1:
    case 2:
        return std::min(n, 2000);
    case 3:
    case 4:
        return std::min(n, 125);
    case 15:
        return std::min(n, 1968);
    case 16:
        return std::min(n, 123);
    default:
        return n;
    }
}

AnsiString TModbusRequest::ValueEntry(int n) const
{
    // WriteText goes before DefaultWrite. For "10;20;30", entry 1 is 20, and entry 3 is 0 because
    // the list has ended.
    const AnsiString text = WriteText.empty() ? DefaultWrite : WriteText;
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        pos = text.find(';', pos);
        if (pos == AnsiString::npos)
            return "0";
        ++pos;
    }
    const std::size_t end = text.find(';', pos);
    return text.substr(pos, end == AnsiString::npos ? AnsiString::npos : end - pos);
}

std::uint16_t TModbusRequest::GetWriteWord(int position) const
{
    const AnsiString text = WriteText.empty() ? DefaultWrite : WriteText;
    const bool wide = VarType == MbUInt32 || VarType == MbInt32 || VarType == MbFloat;
    Extended value = 0;
    // A text without a semicolon serves every position, so function 16 writes the same value to
    // all its registers.
    if (text.find(';') == AnsiString::npos) {
        value = ParseNumber(text);
    } else if (FunctionCode() == 15) {
        // Gathers the first 16 entries into a bit mask, the first entry in bit 0: "1;0;1" gives 5.
        std::uint32_t mask = 0;
        for (int i = 0; i < 16; ++i)
            if (ParseNumber(ValueEntry(i)) != 0)
                mask |= 1u << i;
        value = mask;
    } else if (FunctionCode() == 16) {
        // Two neighbouring registers share one 32-bit entry: positions 2 and 3 both take entry 1.
        value = ParseNumber(ValueEntry(wide ? position / 2 : position));
    } else {
        value = ParseNumber(text);
    }
    switch (VarType) {
    case MbInt16:
        // Limited to the signed range first, then sent as two's complement: -1 becomes 0xFFFF and
        // 40000 becomes 32767.
        return std::uint16_t(clampRound(value, -32768, 32767) & 0xFFFF);
    case MbUInt32:
    case MbInt32:
    case MbFloat: {
        std::uint32_t bits;
        if (VarType == MbUInt32)
            bits = std::uint32_t(clampRound(value, 0, 4294967295.0L));
        else if (VarType == MbInt32)
            bits = std::uint32_t(clampRound(value, -2147483648.0L, 2147483647.0L));
        else
            bits = floatBits(float(value));
        // The high half normally goes to the even position, and WordSwap turns that round. The
        // value 65538 (0x00010002) is sent as 1, 2 or, swapped, as 2, 1.
        const bool high = (position % 2 == 0) != WordSwap;
        return high ? std::uint16_t(bits >> 16) : std::uint16_t(bits & 0xFFFF);
    }
    default:
        return std::uint16_t(clampRound(value, 0, 65535));
    }
}

QByteArray TModbusRequest::BuildPdu() const
{
    const int fn = FunctionCode();
    QByteArray p;
    p.append(char(fn));
    std::int32_t addr = StartAddress;
    // With one-based numbering address 1 is sent as 0. Address 0 stays 0 instead of wrapping to
    // 65535.
    if (OneBased && addr > 0)
        --addr;
    putBe16(p, std::uint16_t(addr & 0xFFFF));
    const int count = RegisterCount();
    // ByteSwap applies to register contents only, turning 0x1234 into 0x3412. Address, count and
    // coil data keep the order Modbus prescribes.
    auto word = [&](std::uint16_t w) {
        if (ByteSwap)
            w = std::uint16_t((w << 8) | (w >> 8));
        putBe16(p, w);
    };
    switch (fn) {
    case 1:
    case 2:
    case 3:
    case 4:
        putBe16(p, std::uint16_t(count));
        break;
    case 5:
        putBe16(p, GetWriteWord(0) != 0 ? 0xFF00 : 0x0000);
        break;
    case 6:
        word(GetWriteWord(0));
        break;
    case 15: {
        putBe16(p, std::uint16_t(count));
        const int bytes = (count + 7) / 8;
        p.append(char(bytes));
        // The mask holds 16 coils; a request for more sends the others as off.
        const std::uint16_t mask = GetWriteWord(0);
        for (int b = 0; b < bytes; ++b) {
            std::uint8_t v = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int i = b * 8 + bit;
                if (i < count && i < 16 && (mask >> i) & 1)
                    v |= std::uint8_t(1u << bit);
            }
            p.append(char(v));
        }
        break;
    }
    case 16:
        putBe16(p, std::uint16_t(count));
        // RegisterCount allows at most 123 registers here, so the 246 bytes fit into this one-byte
        // field.
        p.append(char(count * 2));
        for (int i = 0; i < count; ++i)
            word(GetWriteWord(i));
        break;
    default:
        break;
    }
    return p;
}

QByteArray TModbusRequest::BuildTcpRequest(std::uint16_t& tid) const
{
    // The number goes back to the caller, because ReceiveTcp needs it to recognise the reply.
    tid = NextModbusEngineTid();
    const QByteArray pdu = BuildPdu();
    QByteArray f;
    // The number goes low byte first, unlike the other fields. A server returns these two bytes
    // unchanged, so only ReceiveTcp has to use the same order.
    f.append(char(tid & 0xFF));
    f.append(char(tid >> 8));
    putBe16(f, 0);
    // Counts the unit number and the PDU: a read request with its 5-byte PDU gives 6.
    putBe16(f, std::uint16_t(1 + pdu.size()));
    f.append(char(UnitId & 0xFF));
    f.append(pdu);
    return f;
}

QByteArray TModbusRequest::BuildSerialRequest() const
{
    QByteArray f;
    f.append(char(UnitId & 0xFF));
    f.append(BuildPdu());
    // The CRC covers unit and PDU and is sent low byte first. SendAscii removes it again.
    const std::uint16_t crc = ModbusCrc16(f);
    f.append(char(crc & 0xFF));
    f.append(char(crc >> 8));
    return f;
}

// Returns 0 after storing the results, 256 plus the code for an exception reply, and -1 for a
// reply that does not fit the request.
int TModbusRequest::ApplyReplyPdu(const QByteArray& pdu)
{
    if (pdu.isEmpty())
        return -1;
    const int fn = std::uint8_t(pdu[0]);
    if (fn & 0x80)
        return pdu.size() >= 2 ? 256 + std::uint8_t(pdu[1]) : -1;
    if (fn != FunctionCode())
        return -1;
    const int count = RegisterCount();
    std::vector<std::int32_t> r;
    switch (fn) {
    case 1:
    case 2: {
        if (pdu.size() < 2)
            return -1;
        const int bc = std::uint8_t(pdu[1]);
        // The byte count must cover the requested items and the PDU must really hold that many
        // bytes. Both are tested before anything is read out; surplus bytes are ignored.
        if (bc < (count + 7) / 8 || pdu.size() < 2 + bc)
            return -1;
        for (int i = 0; i < count; ++i)
            r.push_back((std::uint8_t(pdu[2 + i / 8]) >> (i % 8)) & 1);
        break;
    }
    case 3:
    case 4: {
        if (pdu.size() < 2)
            return -1;
        const int bc = std::uint8_t(pdu[1]);
        if (bc < 2 * count || pdu.size() < 2 + bc)
            return -1;
        for (int i = 0; i < count; ++i)
            r.push_back(be16(pdu, 2 + 2 * i));
        break;
    }
    case 5:
    case 6:
    case 15:
    case 16:
        if (pdu.size() < 5)
            return -1;
        // On is echoed as 0xFF00, so the lowest bit of its high byte gives 1, and off gives 0.
        if (fn == 5)
            r.push_back(std::uint8_t(pdu[3]) & 1);
        else if (fn == 6)
            r.push_back(be16(pdu, 3));
        else
            r.push_back(std::uint8_t(pdu[4]));
        break;
    default:
        return -1;
    }
    // Results change only here, so a refused reply leaves the earlier ones as they were.
    Results = std::move(r);
    return 0;
}

int TModbusRequest::Send()
{
    if (!Device || !Device->IsOpen())
        return -1;
    switch (Device->ConnType) {
    case ModbusConnTcp:
        // Keeps the transaction number in the object; Receive must follow on the same object to
        // find its reply.
        return Device->SendTcp(BuildTcpRequest(m_tid));
    case ModbusConnRtu:
        return Device->SendRtu(BuildSerialRequest());
    case ModbusConnAscii:
        return Device->SendAscii(BuildSerialRequest());
    default:
        return 0;
    }
}

int TModbusRequest::Receive()
{
    // Gives -2 without an open connection and -1 without a usable reply; otherwise the status of
    // ApplyReplyPdu, where a positive number is an exception.
    if (!Device || !Device->IsOpen())
        return -2;
    // A broadcast has no reply.
    if (Device->ConnType != ModbusConnTcp && (UnitId & 0xFF) == 0)
        return -1;
    QByteArray frame;
    switch (Device->ConnType) {
    case ModbusConnTcp:
        if (Device->ReceiveTcp(frame, ResponseTimeout, m_tid) < 0)
            return -1;
        // Skips the 7 bytes before the PDU: transaction, protocol and length with two bytes each,
        // then the unit.
        return ApplyReplyPdu(frame.mid(7));
    case ModbusConnRtu:
        if (Device->ReceiveRtu(frame, ResponseTimeout) < 0)
            return -1;
        // Removes the unit in front and the two CRC bytes behind. ASCII has a one-byte LRC, so it
        // takes off only 2 in all.
        return ApplyReplyPdu(frame.mid(1, frame.size() - 3));
    case ModbusConnAscii:
        if (Device->ReceiveAscii(frame, ResponseTimeout) < 0)
            return -1;
        return ApplyReplyPdu(frame.mid(1, frame.size() - 2));
    default:
        return -1;
    }
}

AnsiString TModbusRequest::ResultText() const
{
    AnsiString text = "SUCCESS!";
    std::vector<std::uint32_t> e(Results.begin(), Results.end());
    for (auto& v : e)
        v &= 0xFFFF;
    // Undoes the swapped byte order of registers that were read. Coil values are only tested for
    // zero further down, so the swap does not affect them.
    if (IsRead() && ByteSwap)
        for (auto& v : e)
            v = ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
    const int fn = FunctionCode();
    const bool wide = VarType == MbUInt32 || VarType == MbInt32 || VarType == MbFloat;

    // The type is a parameter because a lone register of a 32-bit value is shown as a 16-bit type,
    // not as VarType.
    auto format = [&](std::uint32_t raw, int type) -> AnsiString {
        const bool w = type == MbUInt32 || type == MbInt32 || type == MbFloat;
        switch (OutFormat) {
        case MbHex:
            return hexText(raw, w ? 8 : 4);
        case MbBin:
            return IntToBinText(raw, w ? 32 : 16);
        case MbBool:
            return raw != 0 ? "True" : "False";
        case MbFloatText:
            switch (type) {
            case MbInt16:
                return generalText(std::int16_t(raw));
            case MbInt32:
                return generalText(std::int32_t(raw));
            case MbFloat:
                return generalText(bitsFloat(raw));
            default:
                return generalText(raw);
            }
        default:
            switch (type) {
            case MbInt16:
                return std::to_string(std::int16_t(raw));
            case MbInt32:
                return std::to_string(std::int32_t(raw));
            default:
                return std::to_string(raw);
            }
        }
    };

    if (fn == 1 || fn == 2) {
        if (e.empty())
            return text;
        // Coils are shown as one number, the first in bit 0: on, off, on gives 5. Only the first
        // 32 fit.
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < e.size() && i < 32; ++i)
            if (e[i])
                mask |= 1u << i;
        return format(mask, VarType);
    }
    if (fn == 15 || fn == 16) {
        if (e.empty())
            return text;
        return std::to_string(Results[0]) + (fn == 15 ? " coil(s) written." : " register(s) written.");
    }
    // Functions 3 to 6: one text per value. The echo of a single write carries one 16-bit value, so a 32-bit
    // type shows it as its 16-bit counterpart.
    std::vector<AnsiString> parts;
    std::size_t i = 0;
    const int values = (fn == 5 || fn == 6) ? 1 : std::max(ValueCount, 0);
    for (int v = 0; v < values && i < e.size(); ++v) {
        if (wide && i + 1 < e.size()) {
            // Registers 1 and 2 make 65538 with the high word first, and 131073 with WordSwap.
            const std::uint32_t a = e[i], b = e[i + 1];
            const std::uint32_t raw = WordSwap ? (b << 16) | a : (a << 16) | b;
            parts.push_back(format(raw, VarType));
            i += 2;
        } else {
            // Also reached for reads: 63 floats need 126 registers, but a frame carries 125, so
            // the last value has one register left.
            const int type = wide ? (VarType == MbInt32 ? int(MbInt16) : int(MbUInt16)) : int(VarType);
            parts.push_back(format(e[i], type));
            ++i;
        }
    }
    if (parts.empty())
        return text;
    AnsiString joined;
    for (std::size_t k = 0; k < parts.size(); ++k)
        joined += (k ? ";" : "") + parts[k];
    return joined;
}

AnsiString TModbusRequest::Execute()
{
    const bool de = german();
    AnsiString text = "OK";
    // The pause is part of Execute, so a worker still holds the lock of its port meanwhile and the
    // next request to that device waits as well. Cancelling ends it within about a millisecond.
    auto pause = [this] {
        const Steady::time_point start = Steady::now();
        while (PauseAfter > 0 && elapsedMs(start) < std::uint32_t(PauseAfter) && !(Cancel && Cancel->load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    if (!Device) {
        pause();
        return de ? "Error: Kein Ger\xE4t." : "Error: No Device";
    }
    const AnsiString who = Device->DeviceName + " (" + Device->Describe() + ")";
    if (!Device->IsOpen())
        Device->Open();
    // Open reports nothing, so the state decides. This way out skips the pause.
    if (!Device->IsOpen()) {
        Device->Close();
        return (de ? "Error: Keine Verbindung! " : "Error: No Connection! ") + who;
    }
    // Unit 0 on a serial line addresses all devices and none answers, so a successful send is
    // already the result.
    const bool broadcast = Device->ConnType != ModbusConnTcp && (UnitId & 0xFF) == 0;
    if (Send() != 0) {
        text = (de ? "Error: Abfrage fehlgeschlagen! " : "Error: Request failed! ") + who;
    } else if (broadcast) {
        text = ResultText();
    } else {
        const int r = Receive();
        if (r == 0)
            text = ResultText();
        else if (r > 0)
            text = "Modbus Error: " + ModbusExceptionText(r - 256);
        else
            text = (de ? "Error: Keine Antwort " : "Error: No Response ") + who;
    }
    // Also frees a connection that broke on the way, on the thread that made it.
    Device->Close();
    pause();
    return text;
}

void TModbusRequest::AssignPreset(const TModbusRequest& s)
{
    // Takes over the request's settings only. Description, results, write text and the cancel flag
    // stay as they are in the target.
    RequestName = s.RequestName;
    FunctionIndex = s.FunctionIndex;
    StartAddress = s.StartAddress;
    VarType = s.VarType;
    ValueCount = s.ValueCount;
    ResponseTimeout = s.ResponseTimeout;
    OutFormat = s.OutFormat;
    UnitId = s.UnitId;
    OneBased = s.OneBased;
    WordSwap = s.WordSwap;
    ByteSwap = s.ByteSwap;
    PauseAfter = s.PauseAfter;
    DefaultWrite = s.DefaultWrite;
    // A preset's device is not taken over, so applying a preset keeps the connection the request
    // already has.
    if (!s.IsPreset() && s.Device) {
        if (!Device)
            Device = std::make_unique<TModbusConnectData>();
        Device->Assign(*s.Device);
    }
}

void TModbusRequest::SaveTo(TWriter& w) const
{
    // Without a device, default settings are written in its place, so the layout stays the same
    // and LoadFrom can read a device in every case.
    TModbusConnectData empty;
    (Device ? *Device : empty).SaveTo(w);
    w.WriteString(RequestName);
    w.WriteString(Description);
    w.WriteInteger(std::int32_t(FunctionIndex));
    w.WriteInteger(std::int32_t(StartAddress));
    w.WriteInteger(std::int32_t(VarType));
    w.WriteInteger(std::int32_t(ValueCount));
    w.WriteInteger(std::int32_t(ResponseTimeout));
    w.WriteInteger(std::int32_t(OutFormat));
    w.WriteBoolean(OneBased);
    w.WriteInteger(std::int32_t(UnitId));
    w.WriteBoolean(WordSwap);
    w.WriteBoolean(ByteSwap);
    w.WriteInteger(std::int32_t(PauseAfter));
    w.WriteString(DefaultWrite);
    w.WriteInteger(std::int32_t(Reserved));
}

void TModbusRequest::LoadFrom(TReader& r)
{
    if (!Device)
        Device = std::make_unique<TModbusConnectData>();
    Device->LoadFrom(r);
    RequestName = r.ReadString();
    Description = r.ReadString();
    // The function (bit 7 a flag of its own), the type and the format as stored, or the list is refused: a
    // run would ask for or show something else.
    FunctionIndex = std::uint8_t(ReadChoice(r, 0, 255, UnknownChoice::Refuse, "Modbus Function"));
    // Only the lower 7 bits choose the function: a stored 0x82 passes as index 2 and keeps its
    // flag.
    StoredChoice(FunctionIndex & 0x7F, 0, int(ModbusFunctionNames().size()) - 1, UnknownChoice::Refuse,
                 "Modbus Function");
    StartAddress = r.ReadInteger();
    VarType =
        std::uint8_t(ReadChoice(r, int(ModbusVarTypeNames().size()), UnknownChoice::Refuse, "Var Type"));
    // Stored without a range check; RegisterCount later treats a negative count as 0 and limits it
    // to what the function's frame can carry.
    ValueCount = r.ReadInteger();
    ResponseTimeout = r.ReadInteger();
    OutFormat = std::uint8_t(
        ReadChoice(r, int(ModbusOutFormatNames().size()), UnknownChoice::Refuse, "Response Format"));
    OneBased = r.ReadBoolean();
    UnitId = r.ReadInteger();
    WordSwap = r.ReadBoolean();
    ByteSwap = r.ReadBoolean();
    PauseAfter = r.ReadInteger();
    DefaultWrite = r.ReadString();
    Reserved = r.ReadInteger();
}

// ---- worker -----------------------------------------------------------------------------------------------

std::shared_ptr<ModbusCall> StartModbusThread(const TModbusRequest& request, ModbusCompletion completion)
{
    auto call = std::make_shared<ModbusCall>();
    // The worker gets its own copy, so the caller may change or delete the request while it runs.
    // The copy has its own device and opens its own connection.
    std::shared_ptr<TModbusRequest> copy(request.Clone());
    // Ties the copy to this call's flag, so cancelling the call also cuts short the pause in
    // Execute.
    copy->Cancel = call->m_cancel;
    // Without a device there is nothing to share, so a private lock is enough.
    std::shared_ptr<std::mutex> flightLock =
        copy->Device ? flightLockFor(*copy->Device) : std::make_shared<std::mutex>();
    // Counted before the thread starts, so ModbusWorkersRunning includes it as soon as this
    // function returns.
    ++g_workers;
    std::thread([call, copy, flightLock, completion = std::move(completion)]() mutable {
        AnsiString result;
        {
            // Waits until the device is free. The cancel flag is read only after that, so a
            // request cancelled in the queue does not open a connection.
            std::lock_guard<std::mutex> flight(*flightLock);
            result = call->Cancelled() ? AnsiString() : copy->Execute();
        }
        // The completion therefore sees the copy with an empty write text.
        copy->WriteText.clear();
        // Set before the completion is queued, so a finished call may still have its completion
        // ahead of it.
        call->m_finished.store(true);
        --g_workers;
        // The completion runs on the main thread and only while the owner has not cancelled (it checks the
        // flag there, where the owner cancels).
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [call, copy, result, completion]() {
                    if (!call->Cancelled() && completion)
                        completion(result, *copy);
                },
                Qt::QueuedConnection);
    }).detach();
    return call;
}

int ModbusWorkersRunning()
{
    // 0 means that the exchanges have ended; completions may still be waiting in the main thread's
    // event queue.
    return g_workers.load();
}

} // namespace mx
