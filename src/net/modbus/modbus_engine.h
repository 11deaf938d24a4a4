#pragma once
// A self-contained Modbus master: one request at a time over Modbus TCP (MBAP), RTU (CRC-16) or ASCII (LRC),
// the reply turned into a result text. A device definition (TModbusConnectData) says how to reach a slave; a
// request (TModbusRequest) says what to ask and owns a copy of its device definition. A request runs either
// on the calling thread (Execute) or on a worker of its own (StartModbusThread) whose completion runs on the
// main thread. Workers take turns per COM port and per TCP host and port; others run at the same time.
//
// Departures from the plain protocol that peers rely on: the MBAP transaction id is written low byte first.
// Replies are checked before they are used: TCP replies are reassembled by their MBAP length and those with
// another transaction id are skipped; the byte count of a read reply must cover the values asked for.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>

#include "platform/types.h"

class QTcpSocket;

namespace mx {

class SerialPort;
class TWriter;
class TReader;

// The largest Modbus TCP frame (MBAP 7 + PDU 253) and serial RTU frame.
constexpr int kModbusMaxTcpFrame = 260;
constexpr int kModbusMaxRtuFrame = 256;
// Bytes held while reassembling TCP replies; more means the peer is not speaking Modbus.
constexpr int kModbusTcpBuffer = 4 * kModbusMaxTcpFrame;
// The longest ASCII line (":" + 2 * 256 hexadecimal digits + CR LF).
constexpr int kModbusMaxAsciiLine = 1 + 2 * kModbusMaxRtuFrame + 2;

enum ModbusConnType : std::uint8_t { ModbusConnTcp = 0, ModbusConnRtu = 1, ModbusConnAscii = 2 };
enum ModbusVarType : std::uint8_t { MbUInt16 = 0, MbInt16 = 1, MbUInt32 = 2, MbInt32 = 3, MbFloat = 4 };
enum ModbusOutFormat : std::uint8_t { MbDec = 0, MbHex = 1, MbBin = 2, MbBool = 3, MbFloatText = 4 };

// ---- checksums and texts ----------------------------------------------------------------------------------

std::uint16_t ModbusCrc16Update(std::uint8_t byte, std::uint16_t crc);
std::uint16_t ModbusCrc16(const QByteArray& bytes);
// The LRC of Modbus ASCII: the two's complement of the 8-bit sum.
std::uint8_t ModbusLrc(const QByteArray& bytes);
// Exception text in English when the language index is not 0, else German.
AnsiString ModbusExceptionText(int code);
// Function index 0..7 to 1, 2, 3, 4, 5, 6, 15, 16 (bit 7 of the index ignored); 0 otherwise.
int ModbusFunctionCode(int index);
// "TCP", "RTU", "ASCII"; function names "READ COILS (01)" …; variable types; output formats.
const std::vector<AnsiString>& ModbusConnTypeNames();
const std::vector<AnsiString>& ModbusFunctionNames();
const std::vector<AnsiString>& ModbusVarTypeNames();
const std::vector<AnsiString>& ModbusOutFormatNames();

// Splits a Modbus ASCII line (":" hex… CR LF, with or without the CR LF) into bytes; false on a missing ":"
// or bad digits.
bool ModbusAsciiDecode(const QByteArray& line, QByteArray& bytes);
// ":" + upper-case hexadecimal of the bytes + LRC + CR LF.
QByteArray ModbusAsciiEncode(const QByteArray& bytes);

// Length of a serial reply (address and function included, checksum excluded) from its first three bytes:
// exception 3; function 0 or above 4: 6; else 3 + byte count.
int ModbusSerialReplyLength(std::uint8_t function, std::uint8_t third);

// ---- device definition ------------------------------------------------------------------------------------

class TModbusConnectData {
public:
    TModbusConnectData();
    ~TModbusConnectData();
    TModbusConnectData(const TModbusConnectData&) = delete;
    TModbusConnectData& operator=(const TModbusConnectData&) = delete;

    bool OwnObjects = false;
    AnsiString DeviceName = "Modbus Device";
    std::uint8_t ConnType = ModbusConnTcp;
    AnsiString Host = "127.0.0.1";
    std::int32_t TcpPort = 502;
    std::int32_t ComNumber = 0;
    std::uint8_t BaudIndex = 6;     // 9600
    std::uint8_t DataBitsIndex = 4; // 8 bits
    std::uint8_t StopBitsIndex = 0;
    std::uint8_t ParityIndex = 0;
    std::uint8_t FlowIndex = 0;
    std::int32_t ConnectTimeout = 5000;
    bool ChecksumCheck = true;

    // Opens the TCP connection or the serial port; failures are swallowed (test IsOpen).
    void Open();
    void Close();
    bool IsOpen() const;
    AnsiString Describe() const;

    // 0, or -1 when the write fails.
    int SendTcp(const QByteArray& frame);
    int SendRtu(const QByteArray& frame);
    // ":" + hex of all but the two CRC bytes + LRC + CR LF.
    int SendAscii(const QByteArray& frame);
    // The MBAP frame whose transaction id is tid (frames of other ids are skipped); its length, or -1 on
    // time-out, a broken frame or a read failure.
    int ReceiveTcp(QByteArray& frame, int timeoutMs, std::uint16_t tid);
    // The reply frame with its CRC (checked unless the check is off); its length or -1.
    int ReceiveRtu(QByteArray& frame, int timeoutMs);
    // The decoded reply with its LRC byte (checked unless the check is off); its length or -1.
    int ReceiveAscii(QByteArray& frame, int timeoutMs);

    void Assign(const TModbusConnectData& other);
    void SaveTo(TWriter& writer) const;
    void LoadFrom(TReader& reader);

private:
    bool serialOpen() const;
    // Waits until `count` bytes are queued or timeoutMs passed (negative: no wait); false on time-out.
    bool waitSerial(int count, int timeoutMs);
    std::unique_ptr<QTcpSocket> m_tcp;
    std::unique_ptr<SerialPort> m_serial;
};

// ---- request ----------------------------------------------------------------------------------------------

class TModbusRequest {
public:
    TModbusRequest();
    virtual ~TModbusRequest();
    TModbusRequest(const TModbusRequest&) = delete;
    TModbusRequest& operator=(const TModbusRequest&) = delete;
    // A copy of every field and of the device definition (without its connection).
    std::unique_ptr<TModbusRequest> Clone() const;
    virtual bool IsPreset() const { return false; }

    std::unique_ptr<TModbusConnectData> Device;
    AnsiString RequestName = "Modbus Request";
    AnsiString Description;
    std::uint8_t FunctionIndex = 0;
    std::int32_t StartAddress = 1;
    bool OneBased = true;
    std::uint8_t VarType = MbUInt16;
    std::int32_t ValueCount = 1;
    std::int32_t ResponseTimeout = 3000;
    std::uint8_t OutFormat = MbDec;
    std::int32_t Reserved = 0;
    std::int32_t UnitId = 1;
    bool WordSwap = false;
    bool ByteSwap = false;
    std::int32_t PauseAfter = 0;
    AnsiString DefaultWrite = "0";
    std::vector<std::int32_t> Results;
    AnsiString WriteText;

    int FunctionCode() const { return ModbusFunctionCode(FunctionIndex); }
    bool IsRead() const { return (FunctionIndex & 0x7F) <= 3; }
    // Values doubled for the 32-bit types; bounded to what one frame can carry for the function.
    int RegisterCount() const;
    AnsiString ValueEntry(int n) const;
    std::uint16_t GetWriteWord(int position) const;

    // Function code, wire address, data (no unit id, no checksum).
    QByteArray BuildPdu() const;
    // MBAP frame with the next engine-wide transaction id (returned in tid).
    QByteArray BuildTcpRequest(std::uint16_t& tid) const;
    // Unit id, PDU, CRC-16 low byte first.
    QByteArray BuildSerialRequest() const;
    // Applies a reply PDU (function byte first, no checksum): 0 good (results filled), 256 + code for an
    // exception, -1 for a reply that does not fit the request (results kept).
    int ApplyReplyPdu(const QByteArray& pdu);

    int Send();
    // 0, 256 + exception code, -1 no valid reply, -2 not open.
    int Receive();
    AnsiString ResultText() const;
    // Runs the request on the calling thread; the result text.
    AnsiString Execute();

    void AssignPreset(const TModbusRequest& source);
    void SaveTo(TWriter& writer) const;
    void LoadFrom(TReader& reader);

    // The cancellation flag a worker watches during the pause after the request.
    std::shared_ptr<std::atomic<bool>> Cancel;

private:
    std::uint16_t m_tid = 0;
};

class TPreset : public TModbusRequest {
public:
    bool IsPreset() const override { return true; }
};

// The engine's TCP transaction counter (1..30000, then 1 again).
std::uint16_t NextModbusEngineTid();
void ResetModbusEngineTid(std::uint16_t value = 0);

// ---- worker -----------------------------------------------------------------------------------------------

// The shared state of one request on its worker. The owner keeps it and cancels it when it stops or dies; a
// cancelled call never runs its completion.
class ModbusCall {
public:
    void Cancel() { m_cancel->store(true); }
    bool Cancelled() const { return m_cancel->load(); }
    bool Finished() const { return m_finished.load(); }

private:
    friend std::shared_ptr<ModbusCall>
    StartModbusThread(const TModbusRequest&, std::function<void(const AnsiString&, TModbusRequest&)>);
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_finished{false};
};

// Runs a copy of the request on a worker thread (one at a time per COM port or TCP endpoint); the completion
// gets the result text and the executed copy (its results) on the main thread, unless cancelled first.
using ModbusCompletion = std::function<void(const AnsiString& result, TModbusRequest& done)>;
std::shared_ptr<ModbusCall> StartModbusThread(const TModbusRequest& request, ModbusCompletion completion);
// Workers started and not yet finished (for orderly shutdown and tests).
int ModbusWorkersRunning();

} // namespace mx
