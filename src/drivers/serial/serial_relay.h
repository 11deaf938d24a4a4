#pragma once
// Up to 60 cascaded serial relay cards with eight relays each (the Conrad protocol) on a shared COM port. Every
// frame is four bytes, command, card address, data and their XOR, sent at 19200 baud:
//   01 01 00 00        initialise (once at every run start)
//   03 addr data chk   set the relays of card addr (at the first step of every run, then when its byte
//                      differs from what the card got; a frame that did not reach the port goes out again)

#include <string>

#include "io/output_record.h"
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
    void SimStart() override;
    void MachEsJetzt() override;
    int Address = 1;
    SentRecord<std::uint8_t> Sent; // the relay byte as the card took it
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
