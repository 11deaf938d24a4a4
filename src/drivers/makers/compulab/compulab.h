#pragma once
// The CompuLAB and SIOS experiment interfaces: single-byte commands at 19200 baud, 8N2, each answered by at
// most one byte. The device keeps a phase naming the input port whose reply is awaited; a step sends only
// when the output queue is empty and takes at most one reply byte, so one request is in flight at a time and
// a step never waits.

#include <cstdint>

#include "io/serial/serial_interface.h"

namespace mx {

// An input port answered by one byte per request.
class ByteRequestPort {
public:
    virtual ~ByteRequestPort() = default;
    bool Outstanding = false;
    // Sends the request unless one is outstanding; it is outstanding afterwards.
    void Request(TCate* port);
    // Reads the reply byte and applies it; the request is no longer outstanding.
    void TakeReply(TCate* port);

protected:
    virtual std::uint8_t RequestByte() const = 0;
    virtual void Apply(std::uint8_t reply) = 0;
};

// ---- CompuLAB ----

class TCompuLabDOutPort : public TSerialDOutPort {
    MX_CLASS(TCompuLabDOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override; // 0x48 and the output byte
};

class TCompuLabDInPort : public TSerialDInPort, public ByteRequestPort {
    MX_CLASS(TCompuLabDInPort, TSerialDInPort)
public:
    void Create() override;

protected:
    std::uint8_t RequestByte() const override { return 0x40; }
    void Apply(std::uint8_t reply) override;
};

class TCompuLabAInPort : public TSerialPort, public ByteRequestPort {
    MX_CLASS(TCompuLabAInPort, TSerialPort)
public:
    void Create() override;
    bool ChannelA = false; // false: the next request is 0x3A for "Analog B"

protected:
    std::uint8_t RequestByte() const override { return ChannelA ? 0x3C : 0x3A; }
    void Apply(std::uint8_t reply) override;
};

class TCompuLab : public TSerialInterface {
    MX_CLASS(TCompuLab, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ClearPins() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "CLAB"; }
    AnsiString BiboName() const override { return "CompuLAB RS232"; }
    AnsiString Beschriftung() const override { return "CompuLAB (RS232)"; }
    int Phase = 1; // 1 digital-input turn, 2 analogue-input turn

private:
    ByteRequestPort& phasePort();
};

// ---- SIOS ----

class TSiosDOutPort : public TSerialDOutPort {
    MX_CLASS(TSiosDOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override; // 0x10 and the output byte
    void ClearPins() override;   // all outputs off at the interface; the pins keep their values
};

class TSiosAOutPort : public TSerialPort {
    MX_CLASS(TSiosAOutPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override; // B and A in turn, B first
    void ClearPins() override;
    bool ToggleA = false;
};

class TSiosDInPort : public TSerialDInPort, public ByteRequestPort {
    MX_CLASS(TSiosDInPort, TSerialDInPort)
public:
    void Create() override;
    void ClearPins() override;

protected:
    std::uint8_t RequestByte() const override { return 0x20; }
    void Apply(std::uint8_t reply) override;
};

class TSiosAInPort : public TSerialPort, public ByteRequestPort {
    MX_CLASS(TSiosAInPort, TSerialPort)
public:
    void Create() override;
    void ClearPins() override;
    int Channel = 0; // 0..3

protected:
    std::uint8_t RequestByte() const override { return std::uint8_t(0x30 + Channel); }
    void Apply(std::uint8_t reply) override;
};

class TSios : public TSerialInterface {
    MX_CLASS(TSios, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ClearPins() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "SIOS"; }
    AnsiString BiboName() const override { return "SIOS"; }
    AnsiString Beschriftung() const override { return "SIOS"; }
    int Phase = 2;          // 2 digital-input turn, 3 analogue-input turn
    bool AnalogTurn = false; // the output port refreshed next: false digital, true analogue

private:
    ByteRequestPort& phasePort();
};

void RegisterCompuLabDevices();

} // namespace mx
