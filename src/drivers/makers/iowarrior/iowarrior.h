#pragma once
// CodeMercs IO-Warrior chips through the maker's library: every step the write ports go out as one report
// and the chip's pin states come back as one report (read without blocking). The chip number (0 = none,
// n = the n-th chip) is the device's base address; the report layout follows the chip's product id.

#include <cstdint>
#include <vector>

#include "drivers/makers/iowarrior/iowkit_binding.h"
#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

// Eight pins "Port <c> Bit <n>" labelled "W<c>.<n>" (write ports, outputs) or "R<c>.<n>" (read ports).
class TWarriorDIOPort : public TIOPort {
    MX_CLASS(TWarriorDIOPort, TIOPort)
public:
    void Setup(char letter, bool input);
};

class TWarrior : public TIOInterface {
    MX_CLASS(TWarrior, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "IOW-"; }
    AnsiString BiboName() const override { return "CodeMercs\rIO-Warrior 24/40"; }
    AnsiString Beschriftung() const override { return BiboName(); }

    IowKitApi::Handle ChipHandle = nullptr;
    std::uint16_t ProductId = 0;
    SentRecord<std::int64_t> Sent; // the output report the chip took; unknown at run start
    bool FirstStep = true;         // the first step of a run does not read

protected:
    // Ports W<first>..W<last> then R<first>..R<last>.
    void addPorts(char first, char last);
    TIOPort& writePort(int n);
    TIOPort& readPort(int n);
    // Sends data bytes (report id 0 first), then reads the same length without blocking into the read ports.
    void exchange(const std::vector<std::uint8_t>& data, bool compare, bool read);
    bool checkDriver();

private:
    std::vector<AnsiString> m_devices; // built at the first dialog of this object
};

class TWarrior56 : public TWarrior {
    MX_CLASS(TWarrior56, TWarrior)
public:
    void Create() override;
    void MachEsJetzt() override;
    AnsiString BiboName() const override { return "CodeMercs\rIO-Warrior 56"; }
};

} // namespace mx
