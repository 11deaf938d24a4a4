#pragma once
// The maker's CH341-based output modules: a two-channel 12-bit DAC written as one SPI bit stream, and an
// eight-relay board fed bit by bit through a shift register on the bridge's output lines.

#include <array>
#include <cstdint>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

// The bit stream of one 24-bit converter word: 0x00, then per bit (most significant first) the data line
// (0x10 for a 1) without and with the clock line (0x04), then 0x01. 50 bytes.
void BuildDacBitStream(std::uint32_t word, std::vector<std::uint8_t>& out);
// Both channels' raw values (0..4095) as the 100-byte stream the module takes.
std::vector<std::uint8_t> DacBitStream(std::uint16_t a, std::uint16_t b);

// The output-line data words that shift the relay byte v into the board, with the places of the 5 ms pauses
// (a pause comes before the word it is marked on).
struct TreskWord {
    std::uint8_t data;
    bool pauseBefore;
};
std::vector<TreskWord> TreskSequence(std::uint8_t v);

class TZetrix_DAC_Port : public TIOPort {
    MX_CLASS(TZetrix_DAC_Port, TIOPort)
public:
    void Create() override;
    // Both raw words (A high, B low) as the module took them; unknown at run start.
    SentRecord<std::uint32_t> Sent;
};

class TZetrix_DAC : public TIOInterface {
    MX_CLASS(TZetrix_DAC, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "DAC-"; }
    AnsiString BiboName() const override { return "Zetrix\rUSB DAC"; }
    AnsiString Beschriftung() const override { return "DAC"; }
    TZetrix_DAC_Port* Port = nullptr;
};

class TZetrix_Tresk_Port : public TIOPort {
    MX_CLASS(TZetrix_Tresk_Port, TIOPort)
public:
    void Create() override;
};

class TZetrix_Tresk : public TIOInterface {
    MX_CLASS(TZetrix_Tresk, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "Tresk-"; }
    AnsiString BiboName() const override { return "Zetrix\rUSB Tresk"; }
    AnsiString Beschriftung() const override { return "REL"; }
    TZetrix_Tresk_Port* Port = nullptr;
    // The relay byte as the board took it: unknown at run start, so the first step writes the relays.
    SentRecord<std::uint8_t> Sent;
};

} // namespace mx
