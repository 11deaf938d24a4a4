#pragma once
// The H-TRONIC USB 8-channel A/D module on its virtual COM port (115200 baud 8N1): the request "s9" is
// answered by a 17-byte block, channel i's top two bits in byte 2i + 1 and its low byte in byte 2i + 2.
// One step sends, later steps collect the block.

#include <cstdint>
#include <string>

#include "io/serial/serial_interface.h"

namespace mx {

constexpr std::size_t kHTronicBlock = 17;

class THTronic_USB_ModulAInPort : public TSerialPort {
    MX_CLASS(THTronic_USB_ModulAInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::string Reply;
    bool Outstanding = false;

private:
    void SendRequest();
    void ReceiveBytes();
};

class THTronic_USB_Modul : public TSerialInterface {
    MX_CLASS(THTronic_USB_Modul, TSerialInterface)
public:
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "HTR"; }
    AnsiString BiboName() const override { return "H-TRONIC USB"; }
    AnsiString Beschriftung() const override { return "H-TRONIC USB"; }
};

void RegisterHTronicDevices();

} // namespace mx
