#pragma once
// Quancom USBREL8 / USBREL8LC relay modules and USBOPTO8 / USBOPTO8LC opto-input modules through the QLIB
// library. The card number (0..3) is the base address; the module type (0..3) chooses the card type id QLIB
// opens and the direction of the one port's eight pins. In the project stream the type rides in the second
// byte of the base address, so the record has no field of its own.

#include <cstdint>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TQuancom_USBREL8_DOutPort : public TDOutPort {
    MX_CLASS(TQuancom_USBREL8_DOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    // With an open card: every pin to 0 and one more step, so relays go off (an opto module is read once
    // more).
    void ClearPins() override;
    // Types 0..3 rebuild the pins and name the port; any other (a newer version's file) keeps the pins and
    // the port's stored name and makes the step do nothing.
    void SetModuleType(int type);
    // The port's name follows its type; a type this version does not know keeps the stored one.
    bool KeepsStoredName() const override { return true; }

    std::uint32_t Handle = 0;
    int ModuleType = 0;
    SentRecord<std::uint16_t> Sent; // the relay pattern the module took; unknown at run start
};

class TQuancom_USBREL8 : public TIOInterface {
    MX_CLASS(TQuancom_USBREL8, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "QCOM"; }
    AnsiString BiboName() const override { return "Quancom"; }
    AnsiString Beschriftung() const override { return "Quancom"; }

    void SetModuleType(int type);
    TQuancom_USBREL8_DOutPort& Port() const { return static_cast<TQuancom_USBREL8_DOutPort&>(*Ports.at(0)); }
    // True when QLIB is bound; otherwise shows the missing-driver message.
    bool EnsureQLib();

    int ModuleType = 0;
    std::uint32_t Handle = 0;
    int DialogType = 0;
    std::vector<AnsiString> CardList, TypeList;
};

// QLIB's card type id of a module type 0..3, -1 for any other.
int QuancomUsbModuleCardType(int moduleType);

} // namespace mx
