/*
 * Shared steps for devices on the bridge: page rows, taking over the index, opening and closing.
 * OpenCH341Device decides through Inert whether the device takes part in the run, and
 * CloseCH341Device undoes the opening with the same BaseAddress.
 */
#include "drivers/makers/ch341/ch341_device_base.h"

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/ch341/ch341_binding.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"

namespace mx {

bool CheckCH341Driver(bool (*load)(), const AnsiString& caption)
{
    if (load())
        return true;
    ShowDriverMissing(caption);
    return false;
}

void AddCH341DeviceRows(TIOInterface& device, int maxIndex)
{
    std::vector<TIOPort*> ports;
    for (auto& port : device.Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (device.Dialog)
        device.Dialog->AddSpinRow(TranslateU("Gerät"), device.BaseEdit, 0, maxIndex, 60);
}

void ApplyCH341DeviceIndex(TIOInterface& device)
{
    device.BaseAddress = device.BaseEdit;
    device.BuildFlatPinList();
    device.UpdatePorts();
}

bool OpenCH341Device(TIOInterface& device, const AnsiString& caption)
{
    device.Inert = !CheckCH341Driver(LoadCH341Library, caption);
    if (device.Inert)
        return false;
    // A library without this entry point does not stop the run; the open is just left out.
    if (CH341().OpenDevice)
        CH341().OpenDevice(std::uint32_t(device.BaseAddress));
    return true;
}

void CloseCH341Device(TIOInterface& device)
{
    if (!CH341Loaded())
        return;
    // The qualified name calls the base's version directly. A virtual call would re-enter the
    // device's own SimStop, which calls this function, and never end.
    device.TIOInterface::SimStop();
    if (CH341().CloseDevice)
        CH341().CloseDevice(std::uint32_t(device.BaseAddress));
}

} // namespace mx
