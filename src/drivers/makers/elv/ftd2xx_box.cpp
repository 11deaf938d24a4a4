/*
 * Carries the user's choice of a box from the dialog to an open handle, with the description and
 * entry prefix supplied by virtual methods. ApplyConfig copies the chosen list position into
 * BaseAddress, and OpenDevice opens the device of that number. OpenDevice does not load the
 * library itself, so CheckDriver has to come first.
 */
#include "drivers/makers/elv/ftd2xx_box.h"

#include "core/property_page.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFtd2xxBox)

bool TFtd2xxBox::CheckDriver()
{
    LoadFtd2xx();
    if (Ftd2xxLoaded())
        return true;
    ShowDriverMissing(Name);
    return false;
}

void TFtd2xxBox::getKonfigData()
{
    inherited::getKonfigData();
    CheckDriver(); // the message only; the dialog opens all the same
    if (ChoiceList.empty())
        ChoiceList = D2xxChoiceList(Ftd2xxLoaded() ? &Ftd2xx() : nullptr, BoxDescription(), EntryPrefix());
    // With three entries, 0 to 2, a stored 3 falls back to 0, no device.
    if (BaseEdit < 0 || BaseEdit >= int(ChoiceList.size()))
        BaseEdit = 0;
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Gerät"), BaseEdit, ChoiceList, 130);
}

void TFtd2xxBox::ApplyConfig()
{
    BaseAddress = BaseEdit;
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

void TFtd2xxBox::OpenDevice()
{
    // The old handle is dropped here without being closed, so CloseDevice must precede a second
    // open.
    Handle = nullptr;
    Opened = false;
    if (BaseAddress != 0 && Ftd2xxLoaded())
        Opened = Ftd2xx().OpenNthByDescription(BoxDescription(), BaseAddress, Handle);
}

void TFtd2xxBox::CloseDevice()
{
    // Opened is cleared below, so a repeated call closes nothing twice.
    if (Opened && Ftd2xxLoaded())
        Ftd2xx().CloseDevice(Handle);
    Opened = false;
    Handle = nullptr;
}

void TFtd2xxBox::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TFtd2xxBox::LoadConnection(IniFile& file, const QString& section)
{
    // A missing key reads as 0000, which selects no device.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

} // namespace mx
