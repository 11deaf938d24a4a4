/*
 * Steps shared by devices that work through a maker's control: handing over their ports, opening
 * the configuration page, and keeping the device number in the INI file. The number lives in
 * BaseAddress, so after loading it UpdatePorts must run for the ports to follow.
 */
#include "io/control_device.h"

#include "core/property_page.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

std::vector<TIOPort*> DevicePorts(TIOInterface& device)
{
    std::vector<TIOPort*> ports;
    for (auto& port : device.Ports)
        ports.push_back(port.get());
    return ports;
}

void ListDevicePorts(TIOInterface& device)
{
    SetPortliste(DevicePorts(device));
}

int ShowControlDeviceDialog(TIOInterface& device, bool hasControl, bool opensWithout)
{
    if (!hasControl) {
        ShowDriverMissing(device.Name);
        if (!opensWithout)
            return kPropCancel;
    }
    // The qualified call runs the base class's page even where the device overrides
    // ShowConfigDialog, so an override can call this helper without recursing.
    return device.TIOInterface::ShowConfigDialog();
}

void SaveDeviceNumber(TIOInterface& device, IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(device.Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(device.BaseAddress))));
}

void LoadDeviceNumber(TIOInterface& device, IniFile& file, const QString& section)
{
    device.BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    device.UpdatePorts();
}

} // namespace mx
