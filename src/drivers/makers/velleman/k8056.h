#pragma once
// Velleman K8056: eight relays on a serial line at 2400 baud. Several cards share one line, each answering to
// its own card address 1..255; a five-byte frame sets all relays of one card at once. The card never answers.

#include <cstdint>
#include <string>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The frame that sets the relays of card `address` to `status` (bit 7 = relay 1 … bit 0 = relay 8): 0x0D,
// address, 'B', status and a checksum that makes the five bytes add up to 0 modulo 256.
std::string K8056Frame(std::uint8_t address, std::uint8_t status);
// The relay status of a pin pattern (bit i = relay i + 1): the low byte in reverse bit order.
std::uint8_t K8056Status(std::uint16_t pattern);

class TK8056OutPort : public TSerialPort {
    MX_CLASS(TK8056OutPort, TSerialPort)
public:
    void Create() override;
    // Sends the relay status at the first step of a run and when it differs from the one the card took, then
    // pauses 400 ms; a line that is not open gets nothing, and a frame that did not leave costs no pause.
    void MachEsJetzt() override;
    void SimStart() override;
    std::uint8_t CardAddress = 1;
    SentRecord<std::uint8_t> Sent; // the status the card took; unknown at run start
};

class TK8056 : public TSerialInterface {
    MX_CLASS(TK8056, TSerialInterface)
public:
    void Create() override;
    void ConfigurePort() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "VREL"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "Velleman K8056"; }

    int KartenAdresse() const { return m_address; }
    // Stores the address limited to 1..255 and hands it to the port.
    void SetKartenAdresse(int address);
    int DialogAddress = 1;

private:
    int m_address = 1;
};

} // namespace mx
