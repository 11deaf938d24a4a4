#pragma once
// AK ModulBus modules on a shared COM port: the AD210 (two 10-bit inputs and a PWM output, polled in a
// cycle of PWM byte, ":" and ";"), the WR64 relay module and the relay interface (eight outputs, a frame on
// each change) and the RD30 (30 inputs that report their changes by themselves). Each record is the device
// part, the COM number as one raw byte, then the module's own integers.

#include <cstdint>
#include <string>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

class TAD210AInPort : public TSerialPort {
    MX_CLASS(TAD210AInPort, TSerialPort)
public:
    void Create() override;
};

class TAD210DigitalPort : public TSerialPort {
    MX_CLASS(TAD210DigitalPort, TSerialPort)
public:
    void Create() override;
};

class TWR64DigitalPort : public TSerialPort {
    MX_CLASS(TWR64DigitalPort, TSerialPort)
public:
    void Create() override;
};

class TRD30DigitalPort : public TSerialPort {
    MX_CLASS(TRD30DigitalPort, TSerialPort)
public:
    void Create() override;
};

class TRelIntDigitalPort : public TSerialPort {
    MX_CLASS(TRelIntDigitalPort, TSerialPort)
public:
    void Create() override;
};

// The PWM byte of a pin value: clamped to 0..255, rounded.
std::uint8_t Ad210PwmByte(Extended value);

class TAD210 : public TSerialInterface {
    MX_CLASS(TAD210, TSerialInterface)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "AD210-"; }
    AnsiString BiboName() const override { return "AD210"; }
    AnsiString Beschriftung() const override { return "AD210"; }

    std::string Reply;
    std::uint8_t State = 64; // '@' PWM, ':' ADC 1, ';' ADC 2
    // A request is out: the answer is awaited however late it comes, so that no answer is ever taken for the
    // next request's (the answers carry no channel).
    bool Waiting = false;
    std::int32_t RequestDelay = 0;
    std::uint32_t LastCommandTick = 0;

private:
    void sendCommand(TCate& port, std::uint32_t now);
    void receive(TCate& port);
};

// The WR64 and the relay interface send their frame with the output byte at the first step of a run and whenever
// that byte changed; a frame that did not leave (port closed, write timed out) goes again at the next step.
class TWR64 : public TSerialInterface {
    MX_CLASS(TWR64, TSerialInterface)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "WR64-"; }
    AnsiString BiboName() const override { return "WR64"; }
    AnsiString Beschriftung() const override { return "WR64"; }
    std::int32_t DeviceNumber = 1;
    std::int32_t Group = 1;
    SentRecord<std::uint8_t> Sent; // the output byte the module took
};

class TRelInt : public TSerialInterface {
    MX_CLASS(TRelInt, TSerialInterface)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "RelInt-"; }
    AnsiString BiboName() const override { return "Rel. Interface"; }
    AnsiString Beschriftung() const override { return "Rel. Interface"; }
    std::int32_t DeviceNumber = 1;
    SentRecord<std::uint8_t> Sent; // the output byte the module took
};

class TRD30 : public TSerialInterface {
    MX_CLASS(TRD30, TSerialInterface)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "RD30-"; }
    AnsiString BiboName() const override { return "RD30"; }
    AnsiString Beschriftung() const override { return "RD30"; }
    // Applies one change report; bytes naming no input 1..30, or with neither state bit, change nothing.
    void ApplyReport(std::uint8_t report);
};

void RegisterAkModulBusDevices();

} // namespace mx
