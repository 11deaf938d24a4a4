#pragma once
// Meilhaus ME-4600 measurement card through "ME4000.dll": up to 32 analogue inputs with a range, polarity
// and input mode per channel (kept in the pin's setting fields, so they travel with the pin), four analogue
// outputs of -10..10 V and four 8-bit digital ports whose direction is chosen per port. The board number is
// the device's base address.

#include <array>
#include <cstdint>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

// Per-pin settings of an analogue input.
namespace me4600 {
constexpr int kModeByte = 0;      // DriverFlags: 0 single-ended, 1 differential
constexpr int kPolarityByte = 1;  // DriverFlags: 0 unipolar, 1 bipolar
constexpr int kRangeInt = 0;      // DriverData: 0 = 2.5 V, 1 = 10 V
constexpr int kRangeCodeInt = 1;  // DriverData: library range code as a file holds it (see TME4600AInPort)
constexpr int kModeCodeInt = 2;   // DriverData: library input-mode code as a file holds it
// The library's range code for a polarity and range (0 when either is outside 0/1).
std::int32_t RangeCode(int polarity, int range);
// The library's input-mode code (0 when outside 0/1).
std::int32_t ModeCode(int mode);
// "2.5 Volt, unipolar, single-ended" and so on: what the pins panel shows for an analogue input.
AnsiString ChannelText(const TPin& pin);
} // namespace me4600

class TME4600AInPort : public TAInPort {
    MX_CLASS(TME4600AInPort, TAInPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    // Adds channels at the end or removes them from the end until there are n (1..32).
    void SetChannelCount(int n);

private:
    // The library's codes of a channel. Each run start works them out from the channel's choices and keeps
    // them here, not in the pin: a run changes nothing the project stores. A choice outside 0/1 keeps the
    // code of the last run, at first the code the pin was read with.
    struct Codes {
        std::int32_t range = 0, mode = 0;
    };
    static Codes storedCodes(const TPin& pin);
    std::vector<Codes> m_codes;
};

class TME4600AOutPort : public TAOutPort {
    MX_CLASS(TME4600AOutPort, TAOutPort)
public:
    void Create() override;
    // Each channel's value the card took is its pin's sent record (unknown at run start).
    void MachEsJetzt() override;
};

class TME4600DPort : public TIOPort {
    MX_CLASS(TME4600DPort, TIOPort)
public:
    void Create() override;
    // Builds the eight pins of port 'A'..'D'; the port starts as input.
    void Setup(char letter);
    // 0 input, 1 output: renames the port and turns its pins.
    void SetDirection(int direction);
    void SimStart() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;

    char Letter = 'A';
    int Direction = 0;
    int LibraryPort = 0;
    SentRecord<std::uint8_t> Sent; // the output byte the card took; unknown at run start
};

class TME4600 : public TIOInterface {
    MX_CLASS(TME4600, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void SimStart() override;
    AnsiString Praefix() const override { return "ME4600-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-4600"; }
    AnsiString Beschriftung() const override { return "ME-4600"; }

    TME4600AInPort& Inputs() { return static_cast<TME4600AInPort&>(*Ports[0]); }
    TME4600DPort& Digital(int i) { return static_cast<TME4600DPort&>(*Ports[std::size_t(2 + i)]); }
    void SetChannelCount(int n);

    // Dialog working values.
    int ChannelEdit = 4;
    std::array<int, 4> DirectionEdit{};

private:
    void applyLive();
    class TSpinProp* m_channelRow = nullptr;
    std::array<class TComboProp*, 4> m_directionRows{};
};

// The per-channel page of an analogue input (range, polarity, input mode); `interact` shows it (default:
// the shared dialog). Returns the modal result.
int EditME4600Channel(TPin& pin, const std::function<int(class TPropPage&)>& interact = {});

} // namespace mx
