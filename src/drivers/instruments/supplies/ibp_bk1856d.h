#pragma once
// Two measuring instruments on a shared COM port: the IBP device, which answers "hdm" with up to 40 values
// separated by "/", and the BK Precision 1856D frequency counter, remote-controlled by the circuit (function,
// gate time, hold) and read as a value with its unit.

#include <memory>
#include <string>

#include "io/serial/serial_interface.h"

class QTimer;

namespace mx {

constexpr int kIbpMaxChannels = 40;

class TIBPAInPort : public TSerialPort {
    MX_CLASS(TIBPAInPort, TSerialPort)
public:
    TIBPAInPort();
    ~TIBPAInPort() override;
    void Create() override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;

    void SetChannelCount(int n);
    void SendRequest();
    void ReceiveLine();
    void ParseLine(const std::string& text);
    // Every second during a run: five seconds without a complete reply restart the measurement.
    void WatchdogTick();

    int Misses = 0;
    std::string Received;
    bool AwaitingReply = false;
    bool WatchdogActive() const;

private:
    std::unique_ptr<QTimer> m_timer;
};

class TIBP : public TSerialInterface {
    MX_CLASS(TIBP, TSerialInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "IBP-"; }
    AnsiString BiboName() const override { return "IBP"; }
    AnsiString Beschriftung() const override { return "IBP"; }
    void ConfigurePort() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void getKonfigData() override;
    void ApplyConfig() override;
    TIBPAInPort& ChannelPort() const { return static_cast<TIBPAInPort&>(*Ports.at(0)); }
    int DialogChannels = 2;
};

// The value of a BK 1856D reading: the number of its data part scaled by its unit part.
Extended Bk1856dValue(const AnsiString& data, const AnsiString& unit);

class TControlPort : public TSerialPort {
    MX_CLASS(TControlPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;

private:
    // True once the command (with its CR) went to the port; then waits 100 ms.
    bool send(const std::string& text);
};

// The longest reading line kept while waiting for its CR (a reading is 14 characters).
constexpr std::size_t kBk1856dLineBound = 256;

class TDataPort : public TSerialPort {
    MX_CLASS(TDataPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    std::string Received;
};

class TBK1856D : public TSerialInterface {
    MX_CLASS(TBK1856D, TSerialInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "BKP-"; }
    AnsiString BiboName() const override { return "BK PRECISION\r1856D"; }
    AnsiString Beschriftung() const override { return "BKP 1856D"; }
    void ConfigurePort() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
};

} // namespace mx
