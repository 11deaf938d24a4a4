#pragma once
// "$TCP": free-form messages over TCP. The text on "Transmit Data" goes out framed by a start and an end byte
// sequence on each falling edge of "Send clock"; a falling "Receive clock" raises "Busy" and arms reception,
// and the next message (delimited, single byte or fixed length) appears on "Receive Data" as "Busy" falls.
// Client or server; servers on one port and clients on one host and port share their socket (raw_tcp.h).
// Base class of the drivers that talk their own protocol over a raw TCP client connection.

#include <memory>
#include <optional>

#include <QByteArray>

#include "core/byteseq.h"
#include "io/io_interface.h"
#include "io/output_record.h"
#include "net/raw_tcp.h"

namespace mx {

class TComboProp;
class TProp;

// Transmit data is cut to this many bytes.
constexpr int kRawMaxTransmitText = 1001;

// The two clocks of this run live in the port; the device resets them at run start.
class TPureTCPPort : public TIOPort {
    MX_CLASS(TPureTCPPort, TIOPort)
public:
    RunEdge SendClock;
    RunEdge ReceiveClock;
};

class TPureTCPOutPort : public TPureTCPPort {
    MX_CLASS(TPureTCPOutPort, TPureTCPPort)
public:
    void Create() override;
};

class TPureTCPInPort : public TPureTCPPort {
    MX_CLASS(TPureTCPInPort, TPureTCPPort)
public:
    void Create() override;
};

class TPureTCP : public TIOInterface {
    MX_CLASS(TPureTCP, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "$TCP"; }
    AnsiString BiboName() const override { return "$TCP"; }
    AnsiString Beschriftung() const override { return "$TCP"; }

    void OptionsChanged();
    void ClientCycle();
    void ServerCycle();

    TPureTCPPort& TransmitPort() { return static_cast<TPureTCPPort&>(*Ports.at(0)); }
    TPureTCPPort& ReceivePort() { return static_cast<TPureTCPPort&>(*Ports.at(1)); }
    std::shared_ptr<TPureServer> Server() const { return m_server.lock(); }
    std::shared_ptr<TPureClient> Client() const { return m_client.lock(); }
    // The receive settings of the parsed delimiter, mode and length.
    RawReceiveSettings ReceiveSettings() const;
    // Start frame, the transmit text (cut to kRawMaxTransmitText bytes) and end frame.
    QByteArray TransmitFrame();

    std::uint8_t Role = 0; // 0 client, 1 server
    AnsiString Host = "127.0.0.1";
    std::uint16_t TcpPort = kRawDefaultPort;
    std::uint8_t ReceiveMode = RawDelimiter;
    std::int32_t FixedLength = 1;
    AnsiString DelimiterText = "13";
    AnsiString StartFrameText;
    AnsiString EndFrameText;
    std::int32_t ResponseTimeout = 1000; // ms; the client connection's read time-out

    ByteSequence StartFrame, EndFrame, Delimiter; // parsed at run start
    // A frame or delimiter text was longer than its buffer at the last run start (the user was told).
    bool FramesCut = false;
    // Transmit texts cut to kRawMaxTransmitText bytes during this run.
    int CutTransmits = 0;
    // A client's message asked for by "Send clock" that has not gone out yet (the link was down): the frame
    // as it was at the edge goes out as soon as the connection is back, whatever the text is by then.
    std::optional<QByteArray> PendingFrame;

    // Dialog state.
    int EditRole = 0;
    int EditReceiveMode = 0;
    int EditFixedLength = 1;
    AnsiString EditPort;
    bool HostRowEnabled = true;
    bool DelimiterRowEnabled = true;
    bool FixedRowEnabled = false;

protected:
    bool settingsLocked() const { return EditRunning || EditCompiled; }
    // Connects the client of host and port when it is not connected (asynchronously) and gives it the
    // receive settings.
    std::shared_ptr<TPureClient> connectClient(int timeoutMs);
    // One connect attempt per retry mark (seconds 0 and 30) while the connection is down.
    void retryOnMark(int timeoutMs);
    // The page of a driver with rows of its own: the device part and its ports, the raw-TCP settings it does not
    // show kept as they are.
    void beginDriverPage();

    std::weak_ptr<TPureServer> m_server;
    std::weak_ptr<TPureClient> m_client;
    int m_lastRetrySecond = -1;

private:
    void parseFrames();
    void giveDialogPorts();
    TComboProp* m_typRow = nullptr;
    TProp* m_hostRow = nullptr;
    TProp* m_delimiterRow = nullptr;
    TProp* m_fixedRow = nullptr;
    TComboProp* m_modeRow = nullptr;
};

// The program-wide gate of raw-TCP server send clocks: true at most once per millisecond.
bool RawSendGateOpen();

} // namespace mx
