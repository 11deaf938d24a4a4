#pragma once
// The ELV ADS12 (12 bits, 8 channels) and LTC2400 (24 bits) converters on a COM port's modem lines.
//
// ADS12: break = select (off during a transfer), RTS = clock, DTR = data to the converter, CTS off = a 1
// bit from it. A channel's command byte 0x8E | (c & 1) << 6 | (c & 6) << 3 goes out first; 16 clocks bring
// the result, whose last four bits are 0 on a good reading (any 1 there gives 10000, 10.0 on the pin).
// LTC2400: DTR clocks, CTS on = a 1 bit, an RTS pulse frames each read; the break stays on during a run.

#include <cstdint>
#include <string>

#include "drivers/cards/ports/uart_lines.h"
#include "io/serial/serial_interface.h"

namespace mx {

constexpr int kAds12Overrange = 10000;

std::uint8_t Ads12Command(int channel);
// The 32 bits an LTC2400 read sampled ('1'/'0', first first) as the signed count of full scale 0x0FFFFFFF.
std::int64_t Ltc2400Value(const std::string& bits);

// The four line operations of an ADS12 port.
class Ads12Lines {
public:
    virtual ~Ads12Lines() = default;
    virtual void SetSelect(bool on) = 0;
    virtual void SetClock(bool on) = 0;
    virtual void SetData(bool on) = 0;
    virtual bool DataBit() = 0;
    void SelectChannel(int channel);
    // The 12-bit result, or kAds12Overrange; `port` does the microsecond waits.
    int ReadResult(TIOPort& port);
};

class TADS12AInPort : public TAInPort, public UartLines, public Ads12Lines {
    MX_CLASS(TADS12AInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    int Channel = 0;
    void SetSelect(bool on) override;
    void SetClock(bool on) override;
    void SetData(bool on) override;
    bool DataBit() override;
};

class TADS12 : public TTVicInterface {
    MX_CLASS(TADS12, TTVicInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void UpdatePorts() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 8}; }
    AnsiString Praefix() const override { return "ADS"; }
    AnsiString BiboName() const override { return "ELV - ADS12"; }
    AnsiString Beschriftung() const override { return "ELV - ADS12"; }
};

class TADS12_APIAInPort : public TSerialPort, public Ads12Lines {
    MX_CLASS(TADS12_APIAInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    int Channel = 0;
    void SetSelect(bool on) override;
    void SetClock(bool on) override;
    void SetData(bool on) override;
    bool DataBit() override;
};

class TADS12_API : public TSerialInterface {
    MX_CLASS(TADS12_API, TSerialInterface)
public:
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "ADS"; }
    AnsiString BiboName() const override { return "ELV - ADS12"; }
    AnsiString Beschriftung() const override { return "ELV - ADS12"; }
};

class TLTC2400AInPort : public TSerialPort {
    MX_CLASS(TLTC2400AInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::int64_t ReadRaw();
};

class TLTC2400 : public TSerialInterface {
    MX_CLASS(TLTC2400, TSerialInterface)
public:
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "LTC-"; }
    AnsiString BiboName() const override { return "ELV-24Bit-AD\r(LTC 2400)"; }
    AnsiString Beschriftung() const override { return ""; }
};

} // namespace mx
