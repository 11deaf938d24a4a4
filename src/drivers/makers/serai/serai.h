#pragma once
// The SERAI A/D converters on a COM port's modem lines: DTR clocks, RTS carries bits to the converter, CTS
// brings the result bits back, DSR (6-10 only) says the converter is ready. The register variants reach the
// lines through the UART's registers by port I/O (two receive-buffer reads after every control write are the
// timing); the API variants through the shared serial port object.
//
//   1-8   8 bits, one channel
//   6-10  10 bits, six channels, pipelined: a transfer's result belongs to the channel addressed before it
//   8-12  12 bits, eight channels, a control byte 0x8E + 16 s(n) before each conversion

#include <cstdint>

#include "drivers/cards/ports/uart_lines.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The control byte of SERAI 8-12 channel n (0..7; others as channel 7's s = 0).
std::uint8_t Serai812Control(int channel);
// The pin a SERAI 6-10 transfer for counter c stores into (the channel addressed before c).
int Serai610Pin(int counter);

// ---- register variants ----

class TSerai18AInPort : public TAInPort, public UartLines {
    MX_CLASS(TSerai18AInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
};

class TSerai610AInPort : public TAInPort, public UartLines {
    MX_CLASS(TSerai610AInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::uint8_t Counter = 0;
    std::uint32_t LastTick = 0;
};

class TSerai812AInPort : public TAInPort, public UartLines {
    MX_CLASS(TSerai812AInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::uint8_t Counter = 0;

private:
    std::uint8_t transfer(std::uint8_t out) const;
};

// The three register devices differ only in names and their port.
#define MX_SERAI_REGISTER_DEVICE(Class)                                                                       \
    class Class : public TTVicInterface {                                                                      \
        MX_CLASS(Class, TTVicInterface)                                                                        \
    public:                                                                                                    \
        void Create() override;                                                                                \
        void getKonfigData() override;                                                                         \
        void ApplyConfig() override;                                                                           \
        void UpdatePorts() override;                                                                           \
        std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 6}; }              \
        AnsiString Praefix() const override;                                                                   \
        AnsiString BiboName() const override;                                                                  \
        AnsiString Beschriftung() const override;                                                              \
    };
MX_SERAI_REGISTER_DEVICE(TSerai18)
MX_SERAI_REGISTER_DEVICE(TSerai610)
MX_SERAI_REGISTER_DEVICE(TSerai812)
#undef MX_SERAI_REGISTER_DEVICE

// ---- API variants ----

class TSerai18_APIAInPort : public TSerialPort {
    MX_CLASS(TSerai18_APIAInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
};

class TSerai610_APIAInPort : public TSerialPort {
    MX_CLASS(TSerai610_APIAInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override; // recognises 10 or 12 bits
    std::uint8_t Counter = 0;
    std::uint32_t LastTick = 0;
    std::uint8_t Bits = 10;

private:
    int transfer(int channel);
    bool check();
    void setRawMax(std::uint16_t max);
};

class TSerai812_APIAInPort : public TSerialPort {
    MX_CLASS(TSerai812_APIAInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::uint8_t Counter = 0;
};

#define MX_SERAI_API_DEVICE(Class)                                                                            \
    class Class : public TSerialInterface {                                                                    \
        MX_CLASS(Class, TSerialInterface)                                                                      \
    public:                                                                                                    \
        void Create() override;                                                                                \
        void writeToStream(TWriter& writer) override;                                                          \
        void readFromStream(TReader& reader) override;                                                         \
        AnsiString Praefix() const override;                                                                   \
        AnsiString BiboName() const override;                                                                  \
        AnsiString Beschriftung() const override;                                                              \
    };
MX_SERAI_API_DEVICE(TSerai18_API)
MX_SERAI_API_DEVICE(TSerai610_API)
MX_SERAI_API_DEVICE(TSerai812_API)
#undef MX_SERAI_API_DEVICE

void RegisterSeraiDevices();

} // namespace mx
