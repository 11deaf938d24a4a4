#pragma once
// The maker's eight-relay USB card on a virtual COM port (9600 8N1). One relay is looked at per step, in turn
// 1..8; when its input differs from what the card last got, one byte goes out: the relay number, plus 0x80 for
// on. Each run starts at relay 1 with nothing known, so its first eight steps send every relay. Every step
// with an open port pauses 10 ms; the card sends no reply.

#include "io/serial/serial_interface.h"

namespace mx {

class TZetrixRelaisOutPort : public TSerialPort {
    MX_CLASS(TZetrixRelaisOutPort, TSerialPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    std::uint8_t NextRelay = 0; // 1..8; 0 counts as 1
};

class TZetrixRelais : public TSerialInterface {
    MX_CLASS(TZetrixRelais, TSerialInterface)
public:
    void Create() override;
    void ConfigurePort() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "UREL1-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};

} // namespace mx
