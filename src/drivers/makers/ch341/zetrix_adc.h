#pragma once
// The maker's twelve-input ADC module on the CH341's I2C bus, and the same module measuring four PT100
// sensors. Each paced step requests one channel's conversion; the converter answers one request late, so the
// reading that comes back belongs to the channel requested before. Every channel switches its range by
// itself (mode 0 or 8, and for the differential channels a polarity) from the readings it gets.
//
// Per-pin settings, saved with the pin: setting integer 5 (DriverData[4]) disables a channel, setting
// integer 1 (DriverData[0]) is a PT100 sensor's shunt resistance in ohms.

#include <array>
#include <cstdint>
#include <functional>

#include "io/io_interface.h"

namespace mx {

namespace zadc {
constexpr int dataShunt = 0, dataDisabled = 4;
constexpr int kChannels = 12;
} // namespace zadc

// The command byte that requests channel c (0..11) in the given range mode and polarity.
std::uint8_t ZetrixAdcCommand(int channel, std::uint8_t mode, std::uint8_t polarity);
// The temperature (°C) of a PT100 from the readings across sensor (high) and shunt (low); 10000 when it
// cannot be computed.
Extended ZetrixPt100Temperature(std::int32_t high, std::int32_t low, Extended shunt);

// The page of one ADC or PT100 pin: "Kanal deaktivieren" and, for a PT100, the shunt. `interact` shows the
// page (default: the property dialog). Returns the modal result.
int EditZetrixAdcPin(TPin& pin, bool pt100, const std::function<int(TPropPage&)>& interact = {});

class TZetrix_ADC_Port : public TIOPort {
    MX_CLASS(TZetrix_ADC_Port, TIOPort)
public:
    void Create() override;

    std::int64_t Stamp = 0;   // performance count of the last acquisition
    std::int32_t Current = 0; // the channel whose conversion was requested last
    std::int32_t ScanPos = 0; // 0..11
    std::array<std::uint8_t, zadc::kChannels> Mode{};
    std::array<std::uint8_t, 4> Polarity{}; // of the differential channels 8..11
    std::array<std::int32_t, zadc::kChannels> Reading{};

    // False (and nothing done) while fewer than delayMs passed since the last acquisition.
    bool Paced(int delayMs);
    // One scan step: requests the next channel in turn and takes the late reading of the current one.
    // `channelsOnly8` scans the single-ended channels alone and ignores the disabled flags (PT100).
    void Acquire(bool channelsOnly8);
    // The pin of a channel (the PT100 port has only sensor pins: null).
    virtual TPin* ChannelPin(int channel);

protected:
    virtual bool Disabled(int channel) const;

private:
    std::int32_t convert(int channel);
};

class TZetrix_ADC_PT100_Port : public TZetrix_ADC_Port {
    MX_CLASS(TZetrix_ADC_PT100_Port, TZetrix_ADC_Port)
public:
    void Create() override;
    TPin* ChannelPin(int) override { return nullptr; }

protected:
    bool Disabled(int) const override { return false; }
};

class TZetrix_ADC : public TIOInterface {
    MX_CLASS(TZetrix_ADC, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "ADC-"; }
    AnsiString BiboName() const override { return "Zetrix\rUSB ADC"; }
    AnsiString Beschriftung() const override { return "ADC"; }

    TZetrix_ADC_Port* Port = nullptr;
    std::int32_t Reference = 4095; // mV
    std::int32_t RequestDelay = 0; // ms
};

class TZetrix_ADC_PT100 : public TIOInterface {
    MX_CLASS(TZetrix_ADC_PT100, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "ADC-"; }
    AnsiString BiboName() const override { return "Zetrix\rUSB ADC(PT100)"; }
    AnsiString Beschriftung() const override { return "PT100 @ ADC"; }

    TZetrix_ADC_PT100_Port* Port = nullptr;
    std::int32_t Reference = 700; // stored, not used
    std::int32_t RequestDelay = 0;
};

} // namespace mx
