#pragma once
// Instruments on a COM port that deliver their readings on one input port, read in every step of a run:
// the AN-80 anemometer, the IR-365 RF thermometer, the P500 thermometer (polled once a second) and the
// MXG-9810A frequency counter.

#include <cstdint>
#include <memory>

#include "io/serial/serial_interface.h"

namespace mx {

class TWindowTimer;

// A device on one COM port whose record is the device part and the COM number as one byte.
class TSinglePortInstrument : public TSerialInterface {
    MX_CLASS(TSinglePortInstrument, TSerialInterface)
public:
    TSinglePortInstrument() = default;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
};

// ---- AN-80 ----

struct An80Reading {
    int code = 0; // positions 4 and 5
    double value = 0;
};
// A 16-character frame; false when the value field is not a decimal integer.
bool DecodeAn80Frame(const AnsiString& frame, An80Reading& reading);

class TAN80Port : public TSerialPort {
    MX_CLASS(TAN80Port, TSerialPort)
public:
    TAN80Port() = default;
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;

private:
    AnsiString m_frame;
};

class TAN80 : public TSinglePortInstrument {
    MX_CLASS(TAN80, TSinglePortInstrument)
public:
    TAN80() = default;
    void Create() override;
    AnsiString Praefix() const override { return "AN80-"; }
    AnsiString BiboName() const override { return "Voltcraft AN-80\rAnemometer"; }
    AnsiString Beschriftung() const override { return "Voltcraft AN-80"; }
    void ConfigurePort() override;
};

// ---- IR-365 RF ----

struct Ir365Reading {
    double temperature = 0;
    bool fahrenheit = false; // N10 bit 2
    int mode = 0;
};
// 14 nibbles, one a character.
Ir365Reading DecodeIr365Nibbles(const AnsiString& nibbles);

class TIR365RFPort : public TSerialPort {
    MX_CLASS(TIR365RFPort, TSerialPort)
public:
    TIR365RFPort() = default;
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;

private:
    AnsiString m_nibbles;
};

class TIR365RF : public TSinglePortInstrument {
    MX_CLASS(TIR365RF, TSinglePortInstrument)
public:
    TIR365RF() = default;
    void Create() override;
    AnsiString Praefix() const override { return "IR365-"; }
    AnsiString BiboName() const override { return "Voltcraft IR-365 RF\rThermometer"; }
    AnsiString Beschriftung() const override { return "IR-365 RF"; }
    void ConfigurePort() override;
};

// ---- P500 ----

// The longest line kept while waiting for its LF.
constexpr std::size_t kP500LineBound = 256;

class TP500InPort : public TSerialPort {
    MX_CLASS(TP500InPort, TSerialPort)
public:
    TP500InPort();
    ~TP500InPort() override;
    void Create() override;
    void MachEsJetzt() override;
    TWindowTimer& Timer() { return *m_timer; }
    void ClearLine() { m_line.clear(); }

private:
    AnsiString m_line;
    std::unique_ptr<TWindowTimer> m_timer;
};

class TP500 : public TSinglePortInstrument {
    MX_CLASS(TP500, TSinglePortInstrument)
public:
    TP500() = default;
    void Create() override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "TMP-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "TMP"; }
    void ConfigurePort() override;
};

// ---- MXG-9810A ----

class TVoltcraft_MXG9810AStatusPort : public TSerialPort {
    MX_CLASS(TVoltcraft_MXG9810AStatusPort, TSerialPort)
public:
    TVoltcraft_MXG9810AStatusPort() = default;
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;

private:
    void useLine(const AnsiString& line);
    AnsiString m_line;
    std::uint32_t m_lastRead = 0;
    bool m_outstanding = false;
};

class TVoltcraft_MXG9810A : public TSinglePortInstrument {
    MX_CLASS(TVoltcraft_MXG9810A, TSinglePortInstrument)
public:
    TVoltcraft_MXG9810A() = default;
    void Create() override;
    AnsiString Praefix() const override { return "MXG"; }
    AnsiString BiboName() const override { return "Voltcraft\rMXG-9810A"; }
    AnsiString Beschriftung() const override { return "MXG-9810A"; }
    void ConfigurePort() override;
};

} // namespace mx
