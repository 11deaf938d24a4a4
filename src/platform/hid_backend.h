#pragma once
// USB human-interface devices. Reports cross this seam as Windows hands them over: every report starts with
// its report number (0 for devices without numbered reports). Listing reads ids and names from sysfs and
// opens nothing; reads never wait, so a silent device cannot stall the caller.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <QString>

namespace mx {

struct HidDeviceEntry {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string path;     // device node, opened at run start
    QString description;  // what the system calls the device
    QString product;      // the device's product string
};

class HidBackend {
public:
    static constexpr int kInvalid = -1;
    virtual ~HidBackend() = default;
    // Attached devices in enumeration order.
    virtual std::vector<HidDeviceEntry> List() = 0;
    // A handle, or kInvalid. Shared opens let a reader thread of the driver use the handle as well.
    virtual int Open(const std::string& path, bool shared) = 0;
    virtual void Close(int handle) = 0;
    // Input reports the driver may hold queued for the handle.
    virtual void SetNumInputBuffers(int handle, int count) = 0;
    // A feature report; byte 0 is the report number.
    virtual bool SetFeature(int handle, const std::string& report) = 0;
    // An output report; byte 0 is the report number.
    virtual bool Write(int handle, const std::string& report) = 0;
    // The input reports queued now, whole reports only and at most maxBytes, each with its report number
    // in front; empty when none is waiting or the handle is invalid.
    virtual std::string ReadQueued(int handle, std::size_t maxBytes) = 0;
    // Drops the queued input reports.
    virtual void FlushQueue(int handle) = 0;
};

HidBackend& GetHidBackend();
// Installs a backend (nullptr restores hidraw) and returns the previous one.
HidBackend* SetHidBackend(HidBackend* backend);

// Linux hidraw: /sys/class/hidraw/hidrawN gives the ids (HID_ID) and the product (HID_NAME); the node
// /dev/hidrawN is opened non-blocking. Devices whose report descriptor declares no report ids get the
// report number 0 put in front of each report read.
class HidrawBackend : public HidBackend {
public:
    std::vector<HidDeviceEntry> List() override;
    int Open(const std::string& path, bool shared) override;
    void Close(int handle) override;
    void SetNumInputBuffers(int, int) override {} // the hidraw queue has a fixed length
    bool SetFeature(int handle, const std::string& report) override;
    bool Write(int handle, const std::string& report) override;
    std::string ReadQueued(int handle, std::size_t maxBytes) override;
    void FlushQueue(int handle) override;

    QString classFolder = QStringLiteral("/sys/class/hidraw");
    QString deviceFolder = QStringLiteral("/dev");

private:
    std::map<int, bool> m_numbered; // handle → the device numbers its reports
};

// Lists the given devices; each opened path replays the reports queued for it.
class FakeHid : public HidBackend {
public:
    struct Device {
        HidDeviceEntry entry;
        std::deque<std::string> input; // reports with their report number, read in order
        std::vector<std::string> features, writes;
        bool failWrites = false;
        int opens = 0;
        int numInputBuffers = 0;
        int flushes = 0;
    };

    std::vector<HidDeviceEntry> List() override;
    int Open(const std::string& path, bool shared) override;
    void Close(int handle) override;
    void SetNumInputBuffers(int handle, int count) override;
    bool SetFeature(int handle, const std::string& report) override;
    bool Write(int handle, const std::string& report) override;
    std::string ReadQueued(int handle, std::size_t maxBytes) override;
    void FlushQueue(int handle) override;

    Device& Add(std::uint16_t vendor, std::uint16_t product, const std::string& path, const QString& name);
    Device* Find(const std::string& path);
    // The path of an open handle; empty when it is not open.
    std::string PathOf(int handle) const;
    int OpenCount() const { return int(m_open.size()); }

    std::vector<Device> devices;

private:
    Device* deviceOf(int handle);
    std::map<int, std::string> m_open;
    int m_next = 3;
};

class ScopedHid {
public:
    explicit ScopedHid(HidBackend* backend) : m_previous(SetHidBackend(backend)) {}
    ~ScopedHid() { SetHidBackend(m_previous); }
    ScopedHid(const ScopedHid&) = delete;
    ScopedHid& operator=(const ScopedHid&) = delete;

private:
    HidBackend* m_previous;
};

// True when a HID report descriptor declares report ids (a Report ID item, 0x85).
bool DescriptorHasReportIds(const std::string& descriptor);

} // namespace mx
