#pragma once
// Kolter's mini USB modules behind a virtual COM port, driven synchronously over the control lines of the
// shared port object (never a data byte): the break is the clock (one pulse per bit), DTR carries a bit out
// and strobes the inputs, RTS frames an output transfer, CTS carries a bit in. A transfer moves count + 1
// bits, least significant first. The device serves one port per step, in turns, starting with its second
// port after the run start; output ports send only changes, and the first value of every run.

#include <cstdint>

#include "io/serial/serial_interface.h"

namespace mx {

class TKolterUSBPort : public TSerialPort {
    MX_CLASS(TKolterUSBPort, TSerialPort)
public:
    void Create() override;

    virtual void ShiftOut(std::uint16_t value, std::uint8_t count);
    virtual std::uint16_t ShiftIn(std::uint8_t count);
    virtual void DataHigh();
    virtual void DataLow();
    virtual void ClockPulse();

protected:
    bool portOpen() const { return comm && comm->IsOpen(); }
};

class TKolterUSBInterface : public TSerialInterface {
    MX_CLASS(TKolterUSBInterface, TSerialInterface)
public:
    int Index = 0; // the port served in the last step

    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    // 256000 baud, 7 data bits, no parity, 1 stop bit.
    void ConfigurePort() override;
    virtual void ResetModule();
};

// An output port that remembers the last value sent; -1 after each run start, so the first value is sent.
class TKolterUSBOutPort : public TKolterUSBPort {
    MX_CLASS(TKolterUSBOutPort, TKolterUSBPort)
public:
    void Create() override;
    void SimStart() override;
    std::int32_t LastValue = -1;

protected:
    // Sends value (count + 1 bits) when it differs from the last value sent.
    void sendChange(std::uint16_t value, std::uint8_t count);
};

// ---- counter

class TMini_CounterInPort : public TKolterUSBPort {
    MX_CLASS(TMini_CounterInPort, TKolterUSBPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    std::uint32_t ReadCount();
};

class TMini_CounterOutPort : public TKolterUSBPort {
    MX_CLASS(TMini_CounterOutPort, TKolterUSBPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    bool LastLevel = false;
};

class TMini_Counter : public TKolterUSBInterface {
    MX_CLASS(TMini_Counter, TKolterUSBInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "CNT"; }
    AnsiString BiboName() const override { return "Kolter mini\rUSB-Counter "; }
    AnsiString Beschriftung() const override { return "CNT"; }
};

// ---- D/A converter

class TMini_DACOutPort : public TKolterUSBOutPort {
    MX_CLASS(TMini_DACOutPort, TKolterUSBOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TMini_DAC : public TKolterUSBInterface {
    MX_CLASS(TMini_DAC, TKolterUSBInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "DAC"; }
    AnsiString BiboName() const override { return "Kolter mini\rVModul-D/A-USB"; }
    AnsiString Beschriftung() const override { return "DAC"; }
};

// ---- two relays, two opto inputs

class TMini_IOOutPort : public TKolterUSBOutPort {
    MX_CLASS(TMini_IOOutPort, TKolterUSBOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TMini_IOInPort : public TKolterUSBPort {
    MX_CLASS(TMini_IOInPort, TKolterUSBPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TMini_IO : public TKolterUSBInterface {
    MX_CLASS(TMini_IO, TKolterUSBInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "I/O"; }
    AnsiString BiboName() const override { return "Kolter mini\rVModul-I/O-USB"; }
    AnsiString Beschriftung() const override { return "I/O"; }
};

// ---- 16 TTL lines each way

class TMini_ProtoOutPort : public TKolterUSBOutPort {
    MX_CLASS(TMini_ProtoOutPort, TKolterUSBOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TMini_ProtoInPort : public TKolterUSBPort {
    MX_CLASS(TMini_ProtoInPort, TKolterUSBPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TMini_Proto : public TKolterUSBInterface {
    MX_CLASS(TMini_Proto, TKolterUSBInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "I/O"; }
    AnsiString BiboName() const override { return "Kolter mini\rVModul-Proto-USB"; }
    AnsiString Beschriftung() const override { return "USB-PROTO"; }
};

// ---- four opto outputs, four opto inputs

class TOpto4OutOutPort : public TKolterUSBOutPort {
    MX_CLASS(TOpto4OutOutPort, TKolterUSBOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TOpto4Out : public TKolterUSBInterface {
    MX_CLASS(TOpto4Out, TKolterUSBInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "OUT"; }
    AnsiString BiboName() const override { return "Kolter mini\rUSB OPTO-4 OUT"; }
    AnsiString Beschriftung() const override { return "OPTO-4"; }
};

class TOpto4InInPort : public TKolterUSBPort {
    MX_CLASS(TOpto4InInPort, TKolterUSBPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TOpto4In : public TKolterUSBInterface {
    MX_CLASS(TOpto4In, TKolterUSBInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "INP"; }
    AnsiString BiboName() const override { return "Kolter mini\rUSB OPTO-4 INP"; }
    AnsiString Beschriftung() const override { return "OPTO-4"; }
};

} // namespace mx
