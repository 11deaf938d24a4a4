#pragma once
// The ELV USB converters on the interface cards' small D2XX binding: the box is chosen in the dialog among the
// attached devices of the box's description. The choice list is built at the first opening of the dialog of a
// device object and then kept; the device number (its position in that list, 0 = none) is the base address
// and travels as the connection key "Device".

#include <string>
#include <vector>

#include "drivers/makers/ftdi/d2xx.h"
#include "io/io_interface.h"

namespace mx {

class TFtd2xxBox : public TIOInterface {
    MX_CLASS(TFtd2xxBox, TIOInterface)
public:
    void getKonfigData() override;
    void ApplyConfig() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;

    // Binds the small binding; when the library is missing shows the driver message and answers false.
    bool CheckDriver();
    // Opens the selected box (listing afresh); Opened tells whether a handle came back.
    void OpenDevice();
    void CloseDevice();

    FtHandle Handle = nullptr;
    bool Opened = false;
    std::vector<AnsiString> ChoiceList; // empty until the dialog first opens

protected:
    // The box's description ("ELV USB-AD-Wandler") and the prefix of its entries ("ELV-UAD 8 #").
    virtual std::string BoxDescription() const { return {}; }
    virtual AnsiString EntryPrefix() const { return {}; }
};

} // namespace mx
