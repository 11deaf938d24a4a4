/*
 * Builds the lists the Meilhaus dialogs share and passes a device's ports to the panel as plain
 * pointers, while the device keeps owning them.
 */
#include "drivers/makers/meilhaus/me_common.h"

#include "core/translation.h"
#include "io/pin_edit.h"

namespace mx {

std::vector<AnsiString> MeBoardList()
{
    std::vector<AnsiString> items;
    // Board 0 is shown as #1.
    for (int n = 1; n <= 32; ++n)
        items.push_back(Translate("Karte") + " #" + std::to_string(n));
    return items;
}

std::vector<AnsiString> MeDirectionList()
{
    return {Translate("Eingang"), Translate("Ausgang")};
}

void MeShowPorts(TIOInterface& device)
{
    std::vector<TIOPort*> ports;
    for (auto& port : device.Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
}

} // namespace mx
