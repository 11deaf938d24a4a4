#pragma once
// The Vanta9 module: nine digital outputs on a CH341 bridge, driven through the module's own library. The
// output word is written whenever it differs from what the module took (and at the first step of a run),
// mapped onto the bridge's data lines; a write the library refuses goes out again. Every step pauses 1 ms.

#include <cstdint>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

// The bridge's data word for a word of the nine outputs (bit i = OUT i).
std::uint32_t Vanta9DataWord(std::uint16_t outputs);

class TUSBVanta9Port : public TIOPort {
    MX_CLASS(TUSBVanta9Port, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    SentRecord<std::uint16_t> Sent; // the output word as the module took it
};

class TUSBVanta9 : public TIOInterface {
    MX_CLASS(TUSBVanta9, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "USBVanta9-"; }
    AnsiString BiboName() const override { return "Zetrix\rUSB-Vanta9"; }
    AnsiString Beschriftung() const override { return "USB-Vanta9"; }
    TUSBVanta9Port* Port = nullptr;
};

} // namespace mx
