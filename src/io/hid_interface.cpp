/*
 * Ties a device to one attached HID device for the length of a run. The list filled from the
 * backend is searched at run start for the wanted ids, the match is opened, and its handle goes to
 * the ports before they start; the stop runs the other way round. The choice is kept as ids plus a
 * rank among devices with equal ids, and that rank is saved in the base address, so the path is
 * taken from the current list at each start.
 */
#include "io/hid_interface.h"

#include "core/hex_text.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/hid_backend.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(THIDPort)
MX_CLASS_IMPL(THIDInterface)

namespace {

constexpr std::uint16_t kM3890Vendor = 0x0925;
constexpr std::uint16_t kM3890Product = 0x1234;
constexpr int kInputBuffers = 100;

} // namespace

void TDeviceInfo::Assign(const TDeviceInfo& other)
{
    DisplayName = other.DisplayName;
    Path = other.Path;
    VendorId = other.VendorId;
    ProductId = other.ProductId;
}

THIDInterface::~THIDInterface()
{
    // The ports still exist here, since the base class frees them later, so they too are told that
    // the handle is gone.
    CloseDevice();
}

void THIDInterface::Create()
{
    inherited::Create();
    SetDeviceHandle(HidBackend::kInvalid);
    ListDevices(DeviceList, kAnyId, kAnyId);
    // Must follow the inherited Create, which sets 8.
    OutputCount = 0;
    Name = LangText("HID-Schnittstelle", "HID Interface", "Interface HID");
}

void THIDInterface::ListDevices(std::vector<TDeviceInfo>& list, std::uint16_t vendor, std::uint16_t product)
{
    list.clear();
    TDeviceInfo none;
    none.DisplayName = AnsiToQ(LangText("Kein", "None", "Aucun"));
    list.push_back(none);
    const std::vector<HidDeviceEntry> attached = GetHidBackend().List();
    for (std::size_t i = 0; i < attached.size(); ++i) {
        const HidDeviceEntry& e = attached[i];
        TDeviceInfo info;
        info.VendorId = e.vendorId;
        info.ProductId = e.productId;
        info.Path = e.path;
        info.DisplayName = e.description + QStringLiteral(": ") + e.product;
        // The bracketed number is the position in the backend's list, counted from 1 before
        // filtering: the third attached device shows [3] even when it is the single match.
        if (e.vendorId == kM3890Vendor && e.productId == kM3890Product)
            info.DisplayName += QStringLiteral("[%1] = M-3890D USB").arg(i + 1);
        const bool match = (vendor == 0 || vendor == e.vendorId) && (product == 0 || product == e.productId);
        const bool sameMaker = vendor == 0x1B67 && product == 10 && e.productId == 4;
        if (match || sameMaker)
            list.push_back(std::move(info));
    }
}

int THIDInterface::FindDevice(const TDeviceInfo& wanted) const
{
    // Counts matches until the wanted rank is reached: with equal ids at entries 1 and 4,
    // DeviceIndex 2 returns 4. The count is raised before it is compared, so DeviceIndex 0 finds
    // nothing.
    int seen = 0;
    for (std::size_t i = 1; i < DeviceList.size(); ++i)
        if (DeviceList[i].VendorId == wanted.VendorId && DeviceList[i].ProductId == wanted.ProductId &&
            ++seen == wanted.DeviceIndex)
            return int(i);
    return 0;
}

void THIDInterface::OpenDevice(const std::string& path)
{
    // An open device stays open whatever path is passed; to change devices, call CloseDevice
    // first.
    if (m_handle >= 0)
        return;
    HidBackend& hid = GetHidBackend();
    SetDeviceHandle(hid.Open(path, SharedOpen));
    if (m_handle >= 0)
        hid.SetNumInputBuffers(m_handle, kInputBuffers);
}

void THIDInterface::CloseDevice()
{
    if (m_handle < 0)
        return;
    GetHidBackend().Close(m_handle);
    SetDeviceHandle(HidBackend::kInvalid);
}

void THIDInterface::ChooseDevice(int listIndex)
{
    if (listIndex < 0 || listIndex >= int(DeviceList.size()))
        return;
    const TDeviceInfo& chosen = DeviceList[std::size_t(listIndex)];
    Wanted.Assign(chosen);
    // Counts the entries with the same ids up to and including the chosen one, the reverse of
    // FindDevice: equal ids at entries 1 and 3 give rank 2 for entry 3. Entry 0 never enters the
    // loop and keeps rank 0.
    int index = 0;
    for (int i = 1; i <= listIndex; ++i)
        if (DeviceList[std::size_t(i)].VendorId == chosen.VendorId &&
            DeviceList[std::size_t(i)].ProductId == chosen.ProductId)
            ++index;
    Wanted.DeviceIndex = std::uint16_t(index);
}

void THIDInterface::WriteWantedIds(TWriter& w)
{
    // Low byte first: vendor 0x0925 is stored as 25 09.
    const std::uint8_t b[4] = {std::uint8_t(Wanted.VendorId & 0xFF), std::uint8_t(Wanted.VendorId >> 8),
                               std::uint8_t(Wanted.ProductId & 0xFF), std::uint8_t(Wanted.ProductId >> 8)};
    w.Write(b, 4);
}

void THIDInterface::ReadWantedIds(TReader& r)
{
    std::uint8_t b[4] = {};
    r.Read(b, 4);
    Wanted.VendorId = std::uint16_t(b[0] | b[1] << 8);
    Wanted.ProductId = std::uint16_t(b[2] | b[3] << 8);
    // The device record has to be read before this, because the rank comes from the low 16 bits of
    // its base address.
    Wanted.DeviceIndex = static_cast<std::uint16_t>(BaseAddress & 0xFFFF);
}

void THIDInterface::SetDeviceHandle(int handle)
{
    m_handle = handle;
    // A port added after this call does not know the handle until the next open or close.
    for (auto& port : Ports)
        if (auto* hidPort = dynamic_cast<THIDPort*>(port.get()))
            hidPort->SetHandle(handle);
}

void THIDInterface::ScanDevices()
{
    ListDevices(DeviceList, kAnyId, kAnyId);
}

void THIDInterface::SimStart()
{
    // Opened before the inherited start, so the ports start with the handle in place. Without a
    // match the run starts all the same, with the handle still invalid.
    const int index = FindDevice(Wanted);
    if (index > 0 && !DeviceList[std::size_t(index)].Path.empty())
        OpenDevice(DeviceList[std::size_t(index)].Path);
    inherited::SimStart();
}

void THIDInterface::SimStop()
{
    // The ports stop first, while the handle is still open.
    inherited::SimStop();
    CloseDevice();
}

void THIDInterface::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("DeviceIndex"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void THIDInterface::LoadConnection(IniFile& file, const QString& section)
{
    // A file without the key selects rank 1, the first device with the wanted ids.
    const std::uint16_t index =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("DeviceIndex"), QStringLiteral("0001"))));
    BaseAddress = index;
    Wanted.DeviceIndex = index;
}

} // namespace mx
