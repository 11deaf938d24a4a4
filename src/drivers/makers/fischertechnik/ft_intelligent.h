#pragma once
// fischertechnik Intelligent Interface on a serial line at 9600 baud: four motors (left, right or off), eight
// digital inputs and the analogue inputs EX and EY; the Extension adds four motors and eight inputs on the
// same line. The device paces a request-and-answer exchange (at most one each 20 ms): every request carries
// the motor states and one of two alternating commands, whose answer holds the inputs and one analogue value.
// Answers are read one exchange behind their request; the value goes to EY or EX by the command just sent.
//
// The answers carry no framing. A lost or extra byte would shift every later answer, so a partial answer
// that is still partial more than 100 ms later makes the device drop what is queued and count afresh.

#include <cstdint>
#include <optional>

#include "io/serial/serial_interface.h"

namespace mx {

// The motor outputs M1..M4: the request's command alternates over the device's whole life.
class TFT_IntelligentDOutPort : public TSerialDOutPort {
    MX_CLASS(TFT_IntelligentDOutPort, TSerialDOutPort)
public:
    void Create() override;
    // Toggles the command and writes [command, motor byte].
    void MachEsJetzt() override;
    // Bit i set when pin i is high: bit 0 the first motor's left pin, bit 1 its right pin, …
    std::uint8_t MotorByte() const { return std::uint8_t(ReadWord16() & 0xFF); }
    std::uint8_t Command = 0xC5;

protected:
    void buildPins(int firstMotor, const char* frenchMotor);
    std::uint8_t toggle(std::uint8_t a, std::uint8_t b);
};

// The Extension's motors M5..M8; it sends the whole request for both.
class TFT_IntelligentExtensionDOutPort : public TFT_IntelligentDOutPort {
    MX_CLASS(TFT_IntelligentExtensionDOutPort, TFT_IntelligentDOutPort)
public:
    void Create() override;
    // Toggles the command and writes [command, MainByte, own motor byte].
    void MachEsJetzt() override;
    std::uint8_t MainByte = 0;
};

class TFT_IntelligentDInPort : public TSerialDInPort {
    MX_CLASS(TFT_IntelligentDInPort, TSerialDInPort)
public:
    void Create() override;
    // Sets the eight inputs from one answer byte, all with one time stamp.
    void TakeByte(std::uint8_t bits);
    std::uint16_t Analog = 0; // the analogue value of the last answer

protected:
    void buildPins(int first);
};

class TFT_IntelligentExtensionDInPort : public TFT_IntelligentDInPort {
    MX_CLASS(TFT_IntelligentExtensionDInPort, TFT_IntelligentDInPort)
public:
    void Create() override;
    std::uint8_t FirstByte = 0;
};

class TFT_IntelligentAInPort : public TSerialPort {
    MX_CLASS(TFT_IntelligentAInPort, TSerialPort)
public:
    void Create() override;
    // Stores Value into EY after the commands 0xC5 and 0xCA, into EX after the others.
    void MachEsJetzt() override;
    std::uint16_t Value = 0;
    std::uint8_t Command = 0;
};

class TFT_Intelligent : public TSerialInterface {
    MX_CLASS(TFT_Intelligent, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ConfigurePort() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "FTI"; }
    AnsiString BiboName() const override { return "fischertechnik\rInterface 30402"; }
    AnsiString Beschriftung() const override { return "fischertechnik 30402"; }

    std::uint32_t LastExchange = 0;

    TFT_IntelligentDOutPort& MotorPort() { return static_cast<TFT_IntelligentDOutPort&>(*Ports[0]); }
    TFT_IntelligentDInPort& InputPort() { return static_cast<TFT_IntelligentDInPort&>(*Ports[1]); }
    TFT_IntelligentAInPort& AnalogPort() { return static_cast<TFT_IntelligentAInPort&>(*Ports.back()); }

protected:
    virtual int answerSize() const { return 3; }
    // The queue must hold more than this before an answer is read.
    virtual int readLimit() const { return 2; }
    virtual void sendRequest();
    // Spreads one answer over the input ports; answers the command the analogue value is judged by.
    virtual std::uint8_t takeAnswer(const std::uint8_t* answer);

private:
    // A byte was lost or added: the queue held a partial answer at every exchange for more than 100 ms.
    bool answersOutOfStep(TCate& port, std::uint32_t now);
    std::optional<std::uint32_t> m_partialSince;
};

class TFT_IntelligentExtension : public TFT_Intelligent {
    MX_CLASS(TFT_IntelligentExtension, TFT_Intelligent)
public:
    void Create() override;
    AnsiString Praefix() const override { return "FTIE"; }
    AnsiString BiboName() const override { return "fischertechnik\r30402 + 16554"; }
    AnsiString Beschriftung() const override { return "fischertechnik 30402 + 16554"; }

    TFT_IntelligentExtensionDInPort& ExtensionInputPort()
    {
        return static_cast<TFT_IntelligentExtensionDInPort&>(*Ports[2]);
    }
    TFT_IntelligentExtensionDOutPort& ExtensionMotorPort()
    {
        return static_cast<TFT_IntelligentExtensionDOutPort&>(*Ports[3]);
    }

protected:
    int answerSize() const override { return 4; }
    int readLimit() const override { return 4; }
    void sendRequest() override;
    std::uint8_t takeAnswer(const std::uint8_t* answer) override;
};

// How long a partial answer may stay in the queue before the device resynchronises.
constexpr std::uint32_t kFtResyncMs = 100;

} // namespace mx
