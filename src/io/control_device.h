#pragma once
// What the devices on makers' controls (platform/control_provider.h) share: the pins dialog lists their
// ports, their page refuses or opens without a control as each device decides, and control calls that fail
// inside a step end only that port's exchange.

#include <vector>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

// The device's ports, for the pins-and-ports dialog.
std::vector<TIOPort*> DevicePorts(TIOInterface& device);
// Hands them to the pins-and-ports dialog.
void ListDevicePorts(TIOInterface& device);

// The configuration page of a device on a control: without a control the driver message comes first (the
// device name as caption); then the page is refused with "cancel" unless `opensWithout`, else shown as the
// framework does.
int ShowControlDeviceDialog(TIOInterface& device, bool hasControl, bool opensWithout);

// Connection settings of devices chosen by a number: "Name" and "Device" (four hexadecimal digits, "0000"
// when missing); loading hands the number to the ports.
void SaveDeviceNumber(TIOInterface& device, IniFile& file, const QString& section);
void LoadDeviceNumber(TIOInterface& device, IniFile& file, const QString& section);

// Runs a port's exchange with its control; a failed call ends the exchange there and the pins keep what they
// had. Answers false when a call failed.
template <class F> bool ControlExchange(F&& exchange)
{
    try {
        exchange();
        return true;
    } catch (const ControlError&) {
        return false;
    }
}

} // namespace mx
