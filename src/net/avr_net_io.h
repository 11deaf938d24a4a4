#pragma once
// "AVR-NET-IO": the Pollin network board (8 digital outputs, 4 digital inputs, 4 analogue inputs) that
// answers one-line text commands over TCP. Every output goes out at its port's first visit of a run and of a
// connection, then on change; an output counts as set once the board answered its command. A raw-TCP
// client device: each visit lets one of its three ports talk to the board (analogue in, digital out, digital
// in, in turn), at most every request delay / 3 ms.
// Commands end with CR LF; an answer is one line read up to LF within the connection's read time-out, so a
// silent board holds the step for that long. A board that is down is tried again at seconds 0 and 30.

#include <memory>

#include <QByteArray>

#include "net/raw_tcp_device.h"

namespace mx {

constexpr std::uint16_t kAvrNetIoPort = 50290;
constexpr int kAvrRetryConnectTimeoutMs = 3000;

// The ports talk through the device's client connection, given to them before each visit.
class TNetAVRPort : public TIOPort {
    MX_CLASS(TNetAVRPort, TIOPort)
public:
    std::shared_ptr<TPureClient> Client;

protected:
    bool connected() const { return Client && Client->Connected(); }
    // Sends one command line (CR LF added); false when it could not be queued on the connection. Answers
    // that came too late for earlier commands are dropped first, so they are never taken for this command's
    // answer.
    bool sendCommand(const AnsiString& command);
    // One answer line without its line end; empty when none came within the read time-out. Throws when the
    // board sends a line beyond kMaxRawLine.
    AnsiString readAnswer();
};

class TNetAVRAINPort : public TNetAVRPort {
    MX_CLASS(TNetAVRAINPort, TNetAVRPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    std::int32_t Vref = 5000; // mV
};

class TNetAVRDOUTPort : public TNetAVRPort {
    MX_CLASS(TNetAVRDOUTPort, TNetAVRPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TNetAVRDINPort : public TNetAVRPort {
    MX_CLASS(TNetAVRDINPort, TNetAVRPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TNetAVRTCP : public TPureTCP {
    MX_CLASS(TNetAVRTCP, TPureTCP)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    AnsiString Praefix() const override { return "AVRNETIO-"; }
    AnsiString BiboName() const override { return "Pollin\rAVR-NET-IO"; }
    AnsiString Beschriftung() const override { return "AVR-NET-IO"; }

    TNetAVRAINPort& AnalogPort() { return static_cast<TNetAVRAINPort&>(*Ports.at(0)); }
    TNetAVRDOUTPort& OutputPort() { return static_cast<TNetAVRDOUTPort&>(*Ports.at(1)); }
    TNetAVRDINPort& InputPort() { return static_cast<TNetAVRDINPort&>(*Ports.at(2)); }

    std::int32_t RequestDelay = 0; // ms
    std::uint32_t VisitStamp = 0;
    std::int32_t VisitIndex = 0;   // 0 analogue, 1 digital out, 2 digital in

private:
    // Connections of the client when this device last talked through it: another count means the board may
    // have lost what it was sent (it dropped the link or restarted).
    int m_seenConnections = -1;
};

} // namespace mx
