#pragma once
// Up to 60 cascaded serial relay cards with eight relays each (the Conrad protocol) on a shared COM port. Every
// frame is four bytes, command, card address, data and their XOR, sent at 19200 baud:
//   01 01 00 00        initialise (once at every run start)
//   03 addr data chk   set the relays of card addr (only when its byte changed; the byte is kept across runs)

#include <string>

#include "io/serial/serial_interface.h"

namespace mx {

constexpr int kMaxRelayCards = 60;

// The frame of a command, card address and data byte.
std::string RelayCardFrame(std::uint8_t command, std::uint8_t address, std::uint8_t data);

class TSerRelaisOutPort : public TSerialPort {
    MX_CLASS(TSerRelaisOutPort, TSerialPort)
public:
    void Create() override;
    void SetAddress(int address);
    void MachEsJetzt() override;
    int Address = 1;
    std::uint8_t LastByte = 0;
};

class TSerRelais : public TSerialInterface {
    MX_CLASS(TSerRelais, TSerialInterface)
public:
    void Create() override;
    // 1..60 cards (others are clamped); rebuilds the ports.
    void SetCardCount(int n);
    int CardCount() const { return int(Ports.size()); }
    void ConfigurePort() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "SREL"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
    int DialogCards = 1;
};

} // namespace mx
