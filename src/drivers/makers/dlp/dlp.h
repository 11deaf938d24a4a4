#pragma once
// DLP-IO8 (eight channels: analogue, digital in/out or 1-Wire temperature; 115200 8N1) and DLP-IOR4 (four
// relays; 9600 8N1) take one-character commands. Each step serves one channel in rotation; an input channel
// sends its request in one step and takes the answer in a later one. A DLP-IO8 channel's settings live in
// its pin: setting byte 3 the mode, the output flag the direction, setting integers 2..4 sensor, unit and
// "disabled"; the output state the box got is the pin's sent state, unknown at every run start.

#include <cstdint>
#include <functional>

#include "io/serial/serial_interface.h"

namespace mx {

class TPropPage;

enum class DlpMode : std::uint8_t { Analog = 0, Digital = 1, Temperature = 2 };
enum class DlpSensor { DS1820 = 0, DS18S20 = 1, DS18B20 = 2 };
enum class DlpUnit { Celsius = 0, Fahrenheit = 1, Kelvin = 2 };

// Command characters of channel n = 0..7.
char DlpHighCommand(int n);
char DlpLowCommand(int n);
char DlpReadCommand(DlpMode mode, int n);
// Conversions of an answer.
Extended DlpAnalogValue(std::uint8_t high, std::uint8_t low);
Extended DlpTemperature(std::uint8_t low, std::uint8_t high, int sensor, int unit);

// The channel settings kept in a pin.
DlpMode DlpChannelMode(const TPin& pin);
void SetDlpChannelMode(TPin& pin, DlpMode mode);
int& DlpSensorSetting(TPin& pin);
int& DlpUnitSetting(TPin& pin);
int& DlpDisabledSetting(TPin& pin);

// The channel page of a pin; `interact` stands in for the modal run in tests. Returns the modal result.
int EditDlpChannel(TPin& pin, const std::function<int(TPropPage&)>& interact = {});

class TDLP_IO8Port : public TSerialPort {
    MX_CLASS(TDLP_IO8Port, TSerialPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    std::uint8_t Channel = 0;
    // A request is out: the channel waits for its answer however late it comes, so that no answer is ever
    // taken for another channel's (the answers carry no channel).
    bool Waiting = false;

private:
    void receive(TPin& pin);
    void next() { Channel = std::uint8_t((Channel + 1) % 8); }
};

class TDLP_IOR4Port : public TSerialPort {
    MX_CLASS(TDLP_IOR4Port, TSerialPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    std::uint8_t Relay = 0;
};

class TDLP_IO8 : public TSerialInterface {
    MX_CLASS(TDLP_IO8, TSerialInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "DLPIO8-"; }
    AnsiString BiboName() const override { return "DLP-IO8"; }
    AnsiString Beschriftung() const override { return "DLP-IO8"; }
};

class TDLP_IOR4 : public TSerialInterface {
    MX_CLASS(TDLP_IOR4, TSerialInterface)
public:
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "IOR4-"; }
    AnsiString BiboName() const override { return "DLP-IOR4"; }
    AnsiString Beschriftung() const override { return "DLP-IOR4"; }
};

void RegisterDlpDevices();

} // namespace mx
