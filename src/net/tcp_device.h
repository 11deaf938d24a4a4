#pragma once
// "Marlivox TCP": one channel of the TCP link between program instances, as client (connects to a host) or
// server (listens). A channel carries one analogue value or 16 digital bits each way, plus "Transmit Enable"
// and "Connected". Servers on one port and clients on one host and port share their socket (tcp_link.h).

#include <memory>

#include "io/io_interface.h"
#include "io/output_record.h"
#include "net/tcp_link.h"

namespace mx {

class TComboProp;
class TProp;

enum TcpRole : std::uint8_t { TcpClientRole = 0, TcpServerRole = 1 };
enum TcpSignal : std::uint8_t { TcpAnalog = 0, TcpDigital = 1 };

// Device outputs: what the circuit sends. Named "Tranmit" (stored in projects so).
class TTCPOutPort : public TIOPort {
    MX_CLASS(TTCPOutPort, TIOPort)
public:
    void Create() override;
    void BuildPins(int signalType);
    // The value that last went out to the peer; unknown at run start and whenever a peer (re)connects.
    SentRecord<Extended> Transmitted;
};

// Device inputs: what the peer sent, and "Connected".
class TTCPInPort : public TIOPort {
    MX_CLASS(TTCPInPort, TIOPort)
public:
    void Create() override;
    void BuildPins(int signalType);
};

class TTCP : public TIOInterface {
    MX_CLASS(TTCP, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "TCP"; }
    AnsiString BiboName() const override { return "Marlivox TCP"; }
    AnsiString Beschriftung() const override { return "TCP"; }

    void SetSignalType(int type);
    void OptionsChanged();
    void ClientCycle();
    void ServerCycle();

    TTCPOutPort& TransmitPort() { return static_cast<TTCPOutPort&>(*Ports.at(0)); }
    TTCPInPort& ReceivePort() { return static_cast<TTCPInPort&>(*Ports.at(1)); }
    // The value the transmit side sends now: the analogue pin, or the digital word + 0.1.
    Extended TransmitValue();
    std::shared_ptr<TMxServer> Server() const { return m_server.lock(); }
    std::shared_ptr<TMxClient> Client() const { return m_client.lock(); }

    std::uint8_t Role = TcpClientRole;
    AnsiString Host = "127.0.0.1";
    std::uint16_t TcpPort = kLinkDefaultPort;
    std::uint8_t Channel = 0;
    std::uint8_t SignalType = TcpAnalog;
    // The next client step sends its value and a request (set at run start and at each reconnect).
    bool RequestFlag = false;
    // Seconds of the wall clock at the last reconnect attempt.
    std::uint16_t LastReconnectSecond = 0;

    // Dialog state.
    int EditRole = 0;
    int EditChannel = 0;
    int EditSignal = 0;
    AnsiString EditPort;
    bool HostRowEnabled = true; // the Host row is editable (client role only)

private:
    bool settingsLocked() const { return EditRunning || EditCompiled; }
    void connectClient();
    void waitAfterSend();
    void showReceived(double value);
    void giveDialogPorts();
    // Pins that do not fit the signal type (a damaged record) are rebuilt.
    void repairPins();

    std::weak_ptr<TMxServer> m_server;
    std::weak_ptr<TMxClient> m_client;
    // Connections of the client, or accepted by the server, when this device last looked.
    int m_seenConnections = -1;
    TComboProp* m_typRow = nullptr;
    TComboProp* m_signalRow = nullptr;
    TProp* m_hostRow = nullptr;
};

} // namespace mx
