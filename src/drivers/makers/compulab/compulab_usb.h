#pragma once
// The USB model of the CompuLAB interface: 8 digital outputs, 8 digital inputs and 3 analogue inputs; either
// half of the digital inputs can be measured as analogue instead. Each step exchanges the outputs and all
// inputs with one control call (code 8); code 4 chooses what the next exchanges measure. The box is reached
// through the CompuLAB USB bus seam (platform/usb_transports.h).

#include <array>
#include <cstdint>
#include <memory>

#include "io/io_interface.h"

namespace mx {

class CompuLabUsbLink;

class TCompulabUSBAnalogInPort : public TAInPort {
    MX_CLASS(TCompulabUSBAnalogInPort, TAInPort)
public:
    void Create() override;
};

// The four analogue values of an exchange reply (r0..r7), each high part × 4 + its two low bits: the low
// bits of m0 and m2 in bits 0-1 of r4 and r7, those of m1 and m3 in bits 4-5.
std::array<int, 4> CompuLabAnalogValues(const std::uint8_t* reply);

class TCompulab_USB : public TIOInterface {
    MX_CLASS(TCompulab_USB, TIOInterface)
public:
    ~TCompulab_USB() override;
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "CLAB"; }
    AnsiString BiboName() const override { return "CompuLAB USB"; }
    AnsiString Beschriftung() const override { return "CompuLAB USB"; }

    static constexpr std::uint8_t kModeAnalog = 0x80; // inputs A-C
    static constexpr std::uint8_t kModeLow = 0x00;    // inputs 0-3 as analogue
    static constexpr std::uint8_t kModeHigh = 0x40;   // inputs 4-7 as analogue

    bool LowAnalog = false, HighAnalog = false;
    std::uint8_t RequestMode = kModeAnalog;
    int DeviceEdit = 0, LowEdit = 0, HighEdit = 0;

private:
    bool sendMode(std::uint8_t mode);
    // Notes a failure once per run, in the log only: the run goes on without the box.
    void reportFailure();
    std::unique_ptr<CompuLabUsbLink> m_link;
    bool m_reported = false;
};

} // namespace mx
