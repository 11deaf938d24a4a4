#pragma once
// Laboratory power supplies driven by text commands on a COM port: the MOTECH LPS-300 series (two outputs,
// tracking, digital output, beeper, read-back of voltages and status word) and the Voltcraft DIGI 35 CPU
// (voltage, current limit, keyboard lock). A command goes out only when its pin differs from what last reached
// the supply; the first step of every run sends all of them with the circuit's values, and a command whose
// write did not reach the port (closed, timed out) is sent again at the next step.

#include <cstdint>
#include <string>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The LPS-300's number text: shortest decimal with "." (as 15 significant digits), never in exponent form.
AnsiString SupplyNumberText(Extended value);
// The DIGI 35's number text: round(value x 10), halves to even, at least three digits.
AnsiString Digi35NumberText(Extended value);

class TMotech_LPS305ControlPort : public TSerialPort {
    MX_CLASS(TMotech_LPS305ControlPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    // Runs the commands of every pin that differs from what the supply got; stops at a write that did not
    // reach the port, which the next step makes again.
    void SendChanges();

    SentRecord<Extended> V1, V2, I1, I2;
    SentRecord<int> Output, Tracking, Digital, Beeper, Compensation;

private:
    bool send(const std::string& command, int waitMs);
};

class TMotech_LPS305StatusPort : public TSerialPort {
    MX_CLASS(TMotech_LPS305StatusPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    // Uses one complete answer line.
    void TakeLine(const AnsiString& line);

    std::string LineBuffer;
    int QueryState = 0; // 0 V1, 1 V2, 2 status word
    bool AnswerExpected = false;
};

class TMotech_LPS305 : public TSerialInterface {
    MX_CLASS(TMotech_LPS305, TSerialInterface)
public:
    void Create() override;
    // Every run starts with the control port's turn, so its first step sends the circuit's values.
    void SimStart() override;
    // Control and status port take turns, one per step; a port still waiting keeps its turn.
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "LPS"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
    void ConfigurePort() override;
    int Turn = 0;
};

class TVoltcraft_Digi35CPUStatusPort : public TSerialPort {
    MX_CLASS(TVoltcraft_Digi35CPUStatusPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    void SimStop() override;
    void SendChanges();

    SentRecord<Extended> Voltage, Current;
    SentRecord<int> Keyboard;
};

class TVoltcraft_Digi35CPU : public TSerialInterface {
    MX_CLASS(TVoltcraft_Digi35CPU, TSerialInterface)
public:
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "PS"; }
    AnsiString BiboName() const override { return "Voltcraft\rDIGI 35 CPU"; }
    AnsiString Beschriftung() const override { return "DIGI 35"; }
    void ConfigurePort() override;
};

// The port's shared COM port is set and open.
inline bool SupplyPortOpen(const TSerialPort& port)
{
    return port.comm && port.comm->Port() != 0 && port.comm->IsOpen();
}

// Waits until the port's output queue is empty and the last bytes went out (bounded).
void DrainOutput(TCate& port);

// Writes the device part and the COM number as one raw byte; reads them back (shared by the text-command
// devices and the IBP).
void WriteDeviceWithComByte(TSerialInterface& device, TWriter& writer);
void ReadDeviceWithComByte(TSerialInterface& device, TReader& reader);
// Puts a line on the device's shared port: closed first, then the settings (a refusing port stays closed).
void SetSupplyLine(TSerialInterface& device, TBaudRate baud, bool multimeter, bool dozavIzi);

} // namespace mx
