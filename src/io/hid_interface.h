#pragma once
// Devices attached as USB human-interface devices. The device lists the HID devices present (through the
// HID backend, which opens nothing to list them), keeps the user's choice as the n-th attached device with
// the wanted vendor and product id ("DeviceIndex"), opens it at run start and hands the handle to every
// port. Reports are read and written by the derived drivers on that handle.

#include <cstdint>
#include <string>
#include <vector>

#include "io/io_interface.h"

namespace mx {

struct TDeviceInfo {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string Path;
    QString DisplayName;
    std::uint16_t DeviceIndex = 0; // for the wanted device: which match, from 1, to open

    // Copies name, path and ids (not DeviceIndex).
    void Assign(const TDeviceInfo& other);
};

class THIDPort : public TIOPort {
    MX_CLASS(THIDPort, TIOPort)
public:
    THIDPort() = default;
    int Handle() const { return m_handle; }
    virtual void SetHandle(int handle) { m_handle = handle; }

private:
    int m_handle = -1;
};

class THIDInterface : public TIOInterface {
    MX_CLASS(THIDInterface, TIOInterface)
public:
    static constexpr std::uint16_t kAnyId = 0;

    THIDInterface() = default;
    ~THIDInterface() override;
    void Create() override;

    // Refills a list: the "none" entry, then every attached device passing the filters (0: any). A filter of
    // vendor 0x1B67 and product 10 also takes that maker's product 4.
    static void ListDevices(std::vector<TDeviceInfo>& list, std::uint16_t vendor, std::uint16_t product);
    // List index of the DeviceIndex-th entry (from 1, entry 0 skipped) with the wanted ids; 0 for none.
    int FindDevice(const TDeviceInfo& wanted) const;
    // Takes list entry `listIndex` as the wanted device: its ids, path and name, and which match with those
    // ids it is (DeviceIndex; 0 for the "none" entry).
    void ChooseDevice(int listIndex);
    // The wanted device's ids after the device record, 2 raw bytes each (little-endian); DeviceIndex travels
    // in the record's base address.
    void WriteWantedIds(TWriter& writer);
    void ReadWantedIds(TReader& reader);
    void OpenDevice(const std::string& path);
    void CloseDevice();
    void SetDeviceHandle(int handle);
    int Handle() const { return m_handle; }

    void ScanDevices() override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;

    // Drivers that read reports on a thread of their own open the device shared.
    bool SharedOpen = false;
    std::vector<TDeviceInfo> DeviceList; // entry 0 is "none"
    TDeviceInfo Wanted;

private:
    int m_handle = -1;
};

} // namespace mx
