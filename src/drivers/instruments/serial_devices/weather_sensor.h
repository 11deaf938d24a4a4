#pragma once
// The ELV weather-sensor radio receiver on a COM port. One device stands for one sensor (type and address);
// its pins follow the sensor type. The receiver's telegrams (STX, address, D1 … D5, ETX) are assembled one
// byte per device and step into an assembler kept per COM port, so devices reading the same receiver share
// its byte stream and receivers on different ports never mix.

#include <cstdint>

#include "io/serial/serial_interface.h"

namespace mx {

class TSpinProp;

// The telegram assembler of one COM port.
struct WeatherAssembler {
    int position = 1;          // 1 … 8
    std::uint8_t buffer[9] = {}; // positions 1 … 8
    bool complete = false;

    // One byte of the stream (STX restarts, ETX at position 8 completes).
    void Feed(std::uint8_t b);
    std::uint8_t Address() const { return buffer[2]; }
    std::uint8_t D(int n) const { return buffer[2 + n]; }
};
// The assembler of a COM number (lives for the whole program).
WeatherAssembler& WeatherAssemblerOfPort(int comNumber);

// The 13 sensor types: name in the UI language and base address (127 for the remote control).
int WeatherTypeCount();
AnsiString WeatherTypeName(int index);
int WeatherTypeBase(int index);
// The type whose addresses hold the address (127 → 0); -1 for none.
int WeatherTypeOfAddress(int address);

class TWettersensorInPort : public TSerialPort {
    MX_CLASS(TWettersensorInPort, TSerialPort)
public:
    TWettersensorInPort() = default;
    void Create() override;
    void MachEsJetzt() override;

    int Address() const { return m_address; }
    // Stores the address and builds the pins of its kind; nothing when it is the current one.
    void BuildPins(int address);
    // One byte of the port into its COM port's assembler.
    void ReadFrame();
    // The pins from a complete telegram for this port's address.
    void ApplyTelegram(const WeatherAssembler& telegram);

private:
    void buildPinsOf(int address);
    int m_address = -1;
};

class TWettersensor : public TSerialInterface {
    MX_CLASS(TWettersensor, TSerialInterface)
public:
    TWettersensor() = default;
    void Create() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "W-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "W"; }
    void ConfigurePort() override;

    TWettersensorInPort& SensorPort() const { return static_cast<TWettersensorInPort&>(*Ports.at(0)); }
    // The dialog's selections.
    int TypeIndex = 1;
    int AddressInType = 0;

private:
    void applySelection();
    TComboProp* m_typeRow = nullptr;
    TSpinProp* m_addressRow = nullptr;
};

} // namespace mx
