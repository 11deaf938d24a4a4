/*
 * Wraps the function pointers of FTDI's D2XX library so that a missing entry yields kFtUnbound
 * instead of a call through null. ResolveD2xx fills a D2xxApi with just the entries its bit mask
 * asks for, and the methods then work on whatever was bound. On top of them sit the device list,
 * opening by description, and one shared binding with a small set of entries, which LoadFtd2xx
 * fills once and Ftd2xx hands out.
 */
#include "drivers/makers/ftdi/d2xx.h"

#include <algorithm>
#include <cstring>

#include "core/translation.h"
#include "platform/vendor_library.h"

namespace mx {

// ---- calls ----

FtStatus D2xxApi::CountDevices(std::uint32_t& count) const
{
    // When unbound, count keeps the caller's value, so callers set it to 0 first.
    if (!ListNumberOnly)
        return kFtUnbound;
    return ListNumberOnly(&count, nullptr, kFtListNumberOnly);
}

FtStatus D2xxApi::ListText(int index, std::uint32_t flags, std::string& text) const
{
    text.clear();
    if (!ListByIndex)
        return kFtUnbound;
    char buffer[kFtListTextSize + 1] = {};
    // In list-by-index mode D2XX takes the index itself in the pointer argument, not the address
    // of a variable.
    const FtStatus status =
        ListByIndex(reinterpret_cast<void*>(std::uintptr_t(index)), buffer, kFtListByIndex | flags);
    buffer[kFtListTextSize] = '\0'; // a library that fills the whole buffer still ends the text here
    // The text stays empty on any failure, since it was cleared at the start.
    if (status == kFtOk)
        text.assign(buffer, ::strnlen(buffer, kFtListTextSize));
    return status;
}

FtStatus D2xxApi::OpenIndex(int index, FtHandle& handle) const
{
    return Open ? Open(index, &handle) : kFtUnbound;
}

FtStatus D2xxApi::OpenBySerial(const std::string& serial, FtHandle& handle) const
{
    if (!OpenEx)
        return kFtUnbound;
    std::string text = serial; // the call takes a writable, zero-ended text
    return OpenEx(text.data(), kFtOpenBySerialNumber, &handle);
}

FtStatus D2xxApi::CloseDevice(FtHandle handle) const
{
    return Close ? Close(handle) : kFtUnbound;
}

// Reports through written, which may be null, how many bytes went out; after any status but kFtOk
// it is 0, even if the library had counted some.
FtStatus D2xxApi::WriteBytes(FtHandle handle, const std::string& bytes, std::uint32_t* written) const
{
    std::uint32_t done = 0;
    FtStatus status = kFtUnbound;
    if (Write) {
        // The library's parameter is not const, so it gets a copy and the caller's bytes stay
        // untouched.
        std::string copy = bytes;
        status = Write(handle, copy.data(), std::uint32_t(copy.size()), &done);
    }
    if (written)
        *written = status == kFtOk ? done : 0;
    return status;
}

FtStatus D2xxApi::ReadBytes(FtHandle handle, std::uint32_t count, std::string& got) const
{
    got.clear();
    if (!Read)
        return kFtUnbound;
    std::string buffer(count, '\0');
    std::uint32_t done = 0;
    const FtStatus status = Read(handle, buffer.data(), count, &done);
    // A successful read may bring fewer bytes than asked for, so callers go by the length of got.
    // The min keeps the copy inside the buffer should the library report more than count.
    if (status == kFtOk)
        got.assign(buffer.data(), std::min(done, count));
    return status;
}

FtStatus D2xxApi::QueueStatus(FtHandle handle, std::uint32_t& count) const
{
    // Zeroed first, so an unbound call reads as an empty queue.
    count = 0;
    return GetQueueStatus ? GetQueueStatus(handle, &count) : kFtUnbound;
}

FtStatus D2xxApi::Reset(FtHandle handle) const
{
    return ResetDevice ? ResetDevice(handle) : kFtUnbound;
}

FtStatus D2xxApi::Baud(FtHandle handle, std::uint32_t baud) const
{
    return SetBaudRate ? SetBaudRate(handle, baud) : kFtUnbound;
}

FtStatus D2xxApi::DataCharacteristics(FtHandle handle, int bits, int stopBits, int parity) const
{
    // The int arguments are narrowed to bytes without a check, so values must lie in 0..255.
    return SetDataCharacteristics ? SetDataCharacteristics(handle, std::uint8_t(bits), std::uint8_t(stopBits),
                                                           std::uint8_t(parity))
                                  : kFtUnbound;
}

FtStatus D2xxApi::FlowControl(FtHandle handle, int flow, int xon, int xoff) const
{
    // The flow code keeps 16 bits because D2XX codes such as 0x0100 for RTS/CTS do not fit into a
    // byte.
    return SetFlowControl ? SetFlowControl(handle, std::uint16_t(flow), std::uint8_t(xon), std::uint8_t(xoff))
                          : kFtUnbound;
}

FtStatus D2xxApi::PurgeQueues(FtHandle handle, std::uint32_t mask) const
{
    return Purge ? Purge(handle, mask) : kFtUnbound;
}

FtStatus D2xxApi::Timeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) const
{
    return SetTimeouts ? SetTimeouts(handle, readMs, writeMs) : kFtUnbound;
}

FtStatus D2xxApi::BitMode(FtHandle handle, int mask, int mode) const
{
    return SetBitMode ? SetBitMode(handle, std::uint8_t(mask), std::uint8_t(mode)) : kFtUnbound;
}

FtStatus D2xxApi::Chars(FtHandle handle, int event, int eventOn, int error, int errorOn) const
{
    return SetChars ? SetChars(handle, std::uint8_t(event), std::uint8_t(eventOn), std::uint8_t(error),
                               std::uint8_t(errorOn))
                    : kFtUnbound;
}

// Answers one text per device, in the library's index order; an empty list when counting fails.
std::vector<std::string> D2xxApi::Descriptions() const
{
    std::vector<std::string> list;
    std::uint32_t count = 0;
    if (CountDevices(count) != kFtOk)
        return list;
    count = std::min<std::uint32_t>(count, 1024); // a library reporting nonsense is listed no further
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        // The status is ignored on purpose of position: a device whose text can't be read stays in
        // the list as an empty entry, so entry i is still device i.
        ListText(int(i), kFtOpenByDescription, text);
        list.push_back(text);
    }
    return list;
}

// k counts from 1 and counts only devices with this description: for the list A, B, B and k = 2 it
// opens index 2. On false the handle is null.
bool D2xxApi::OpenNthByDescription(const std::string& description, int k, FtHandle& handle) const
{
    handle = nullptr;
    std::uint32_t count = 0;
    if (k <= 0 || CountDevices(count) != kFtOk)
        return false;
    count = std::min<std::uint32_t>(count, 1024);
    int matches = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        ListText(int(i), kFtOpenByDescription, text);
        // The counter advances only when the text matches, because || skips its right side for
        // other devices.
        if (text != description || ++matches != k)
            continue;
        // If the k-th match doesn't open, the search ends; no other device is tried in its place.
        if (OpenIndex(int(i), handle) != kFtOk)
            handle = nullptr;
        return handle != nullptr;
    }
    return false;
}

// ---- binding ----

D2xxApi ResolveD2xx(const VendorLibrary& lib, unsigned entries)
{
    D2xxApi api;
    // Entries that were not asked for stay null, and their methods answer kFtUnbound just as for a
    // name the library lacks.
    auto want = [&](unsigned e) { return (entries & e) != 0; };
    if (want(kD2xxListDevices)) {
        // One library function serves both members; they differ in how the first argument is used,
        // as an address for the count or as an index.
        api.ListNumberOnly = lib.Resolve<D2xxApi::ListDevicesFn>("FT_ListDevices");
        api.ListByIndex = lib.Resolve<D2xxApi::ListDevicesFn>("FT_ListDevices");
    }
    if (want(kD2xxOpen))
        api.Open = lib.Resolve<D2xxApi::OpenFn>("FT_Open");
    if (want(kD2xxOpenEx))
        api.OpenEx = lib.Resolve<D2xxApi::OpenExFn>("FT_OpenEx");
    if (want(kD2xxClose))
        api.Close = lib.Resolve<D2xxApi::HandleFn>("FT_Close");
    if (want(kD2xxRead))
        api.Read = lib.Resolve<D2xxApi::TransferFn>("FT_Read");
    if (want(kD2xxWrite))
        api.Write = lib.Resolve<D2xxApi::TransferFn>("FT_Write");
    if (want(kD2xxResetDevice))
        api.ResetDevice = lib.Resolve<D2xxApi::HandleFn>("FT_ResetDevice");
    if (want(kD2xxSetBaudRate))
        api.SetBaudRate = lib.Resolve<D2xxApi::SetBaudRateFn>("FT_SetBaudRate");
    if (want(kD2xxSetDataCharacteristics))
        api.SetDataCharacteristics = lib.Resolve<D2xxApi::SetDataCharacteristicsFn>("FT_SetDataCharacteristics");
    if (want(kD2xxSetFlowControl))
        api.SetFlowControl = lib.Resolve<D2xxApi::SetFlowControlFn>("FT_SetFlowControl");
    if (want(kD2xxPurge))
        api.Purge = lib.Resolve<D2xxApi::MaskFn>("FT_Purge");
    if (want(kD2xxSetTimeouts))
        api.SetTimeouts = lib.Resolve<D2xxApi::SetTimeoutsFn>("FT_SetTimeouts");
    if (want(kD2xxGetQueueStatus))
        api.GetQueueStatus = lib.Resolve<D2xxApi::GetQueueStatusFn>("FT_GetQueueStatus");
    if (want(kD2xxSetBitMode))
        api.SetBitMode = lib.Resolve<D2xxApi::SetBitModeFn>("FT_SetBitMode");
    if (want(kD2xxSetChars))
        api.SetChars = lib.Resolve<D2xxApi::SetCharsFn>("FT_SetChars");
    return api;
}

std::vector<AnsiString> D2xxChoiceList(const D2xxApi* api, const std::string& description,
                                       const AnsiString& entryPrefix)
{
    std::vector<AnsiString> items{Translate("Kein")};
    if (!api)
        return items;
    const std::vector<std::string> list = api->Descriptions();
    // The number shown is the device's place in the whole list, not among the matches: A, B, B
    // with description B gives the entries 2 and 3. Without an api only the first entry, for no
    // device, remains.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == description)
            items.push_back(entryPrefix + std::to_string(i + 1));
    return items;
}

// ---- the small binding ----

namespace {

VendorLibrary& smallLibrary()
{
    static VendorLibrary lib("FTD2XX.dll");
    return lib;
}

D2xxApi g_small;
bool g_smallLoaded = false;

} // namespace

const D2xxApi& Ftd2xx()
{
    return g_small;
}

bool Ftd2xxLoaded()
{
    return g_smallLoaded;
}

// Binds once and answers true from then on; after a failed load the next call tries again.
bool LoadFtd2xx()
{
    if (g_smallLoaded)
        return true;
    VendorLibrary& lib = smallLibrary();
    if (!lib.Load())
        return false;
    // Opening by serial number, reset, flow control, purge, timeouts, bit mode and special
    // characters are not in this mask, so those calls answer kFtUnbound on this binding.
    g_small = ResolveD2xx(lib, kD2xxOpen | kD2xxClose | kD2xxSetBaudRate | kD2xxSetDataCharacteristics |
                                   kD2xxWrite | kD2xxRead | kD2xxGetQueueStatus | kD2xxListDevices);
    g_smallLoaded = true;
    return true;
}

void ResetFtd2xxForTest()
{
    // Pointers are cleared before the library is unloaded, so none is left pointing into it.
    g_small = D2xxApi{};
    g_smallLoaded = false;
    smallLibrary().Unload();
}

} // namespace mx
