/*
 * Binds the D2XX library for the process and uses it to find, open and close one attached device
 * per FTDI box. The device count and the description list are shared by all these boxes, and an
 * empty list tells FindDevice to list again. The configuration page and the run start refresh
 * both; FindDevice then turns the base address into the D2XX index that SimStart opens and SimStop
 * closes. SimStart does not bind the library itself, so CheckD2XX has to come first.
 */
#include "drivers/makers/ftdi/ftdi_device.h"

#include <array>

#include "core/library_unload.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/vendor_library.h"

namespace mx {

MX_CLASS_IMPL(TFTDIPort)
MX_CLASS_IMPL(TFTDIDevice)

namespace {

// The slots in their order; FT_ListDevices and FT_OpenEx fill two each, one per call form.
constexpr std::array<const char*, kD2xxSlotCount> kSlotNames = {
    "FT_ListDevices", "FT_ListDevices", "FT_Open", "FT_OpenEx", "FT_OpenEx", "FT_Close", "FT_Read", "FT_Write",
    "FT_ResetDevice", "FT_SetBaudRate", "FT_SetDivisor", "FT_SetDataCharacteristics", "FT_SetFlowControl",
    "FT_SetDtr", "FT_ClrDtr", "FT_SetRts", "FT_ClrRts", "FT_GetModemStatus", "FT_SetChars", "FT_Purge",
    "FT_SetTimeouts", "FT_GetQueueStatus", "FT_SetBreakOn", "FT_SetBreakOff", "FT_GetStatus",
    "FT_SetEventNotification", "FT_GetDeviceInfo", "FT_SetResetPipeRetryCount", "FT_StopInTask",
    "FT_RestartInTask", "FT_ResetPort", "FT_CyclePort", "FT_CreateDeviceInfoList", "FT_GetDeviceInfoList",
    "FT_GetDeviceInfoDetail", "FT_GetDriverVersion", "FT_GetLibraryVersion", "FT_EE_Read", "FT_EE_Program",
    "FT_ReadEE", "FT_WriteEE", "FT_EraseEE", "FT_EE_UARead", "FT_EE_UAWrite", "FT_EE_UASize",
    "FT_GetLatencyTimer", "FT_SetLatencyTimer", "FT_GetBitMode", "FT_SetBitMode", "FT_SetUSBParameters"};

VendorLibrary& fullLibrary()
{
    static VendorLibrary lib("FTD2XX.DLL");
    return lib;
}

D2xxApi g_full;
std::array<void*, kD2xxSlotCount> g_slots{};
bool g_fullLoaded = false;

// Indexed by the status number, so the order is fixed. Each text brings its own separator from the
// call name.
const char* const kStatusSuffix[] = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

} // namespace

const D2xxApi& D2xx()
{
    return g_full;
}

bool D2XXLoaded()
{
    return g_fullLoaded;
}

bool LoadD2XXLibrary()
{
    if (g_fullLoaded)
        return true;
    VendorLibrary& lib = fullLibrary();
    if (!lib.Load())
        return false;
    for (std::size_t i = 0; i < kSlotNames.size(); ++i)
        g_slots[i] = lib.Symbol(kSlotNames[i]);
    g_full = ResolveD2xx(lib, kD2xxListDevices | kD2xxOpen | kD2xxOpenEx | kD2xxClose | kD2xxRead | kD2xxWrite |
                                  kD2xxResetDevice | kD2xxSetBaudRate | kD2xxSetDataCharacteristics |
                                  kD2xxSetFlowControl | kD2xxPurge | kD2xxSetTimeouts | kD2xxGetQueueStatus |
                                  kD2xxSetBitMode | kD2xxSetChars);
    g_fullLoaded = true;
    SetLibraryUnloader(BoundLibrary::D2XX, [] { UnloadD2XXLibrary(); });
    return true;
}

void UnloadD2XXLibrary()
{
    if (!g_fullLoaded)
        return;
    // The pointers go before the library does: once they are null, a late call answers kFtUnbound
    // instead of jumping into code that is no longer mapped.
    g_full = D2xxApi{};
    g_slots.fill(nullptr);
    g_fullLoaded = false;
    fullLibrary().Unload();
}

int D2xxBoundSlots()
{
    // A name with two call forms fills two slots and counts twice: a library exporting all 48
    // different names gives 50.
    int n = 0;
    for (void* slot : g_slots)
        n += slot != nullptr;
    return n;
}

AnsiString FTStatusMessage(const AnsiString& callName, FtStatus status)
{
    if (status == kFtOk)
        return {};
    // The table covers 0 to 17: status 4 after "Open" gives "Open - General IO error...", while
    // status 20 gives "Open - Status 20...".
    if (status < std::size(kStatusSuffix))
        return callName + kStatusSuffix[status];
    return callName + " - Status " + std::to_string(status) + "...";
}

void FTStatusText(const AnsiString& callName, FtStatus status)
{
    if (status == kFtOk)
        return;
    ShowRunMessage(AnsiToQ(FTStatusMessage(callName, status)), QString(), MB_OK | MB_ICONERROR);
}

std::uint32_t& FtdiDeviceCount()
{
    static std::uint32_t count = 0;
    return count;
}

std::vector<std::string>& FtdiDeviceList()
{
    static std::vector<std::string> list;
    return list;
}

FtStatus GetFTDeviceCount()
{
    if (!D2xx().ListNumberOnly)
        return kFtUnbound; // a library without the name: nothing to ask, nothing to show
    std::uint32_t count = 0;
    const FtStatus status = D2xx().CountDevices(count);
    if (status == kFtOk)
        FtdiDeviceCount() = count;
    FTStatusText("GetFTDeviceCount", status);
    return status;
}

// ---- the device base ----

void TFTDIDevice::Create()
{
    inherited::Create();
    Name = "FTDI";
    BuildFlatPinList();
    OutputCount = 0;
    BaseAddress = 0;
    UpdatePorts();
    DescriptionFilter.clear();
    FtdiDeviceList().clear();
}

bool TFTDIDevice::CheckD2XX()
{
    LoadD2XXLibrary();
    if (D2XXLoaded())
        return true;
    ShowDriverMissing(Name);
    return false;
}

int TFTDIDevice::FindDevice()
{
    std::vector<std::string>& list = FtdiDeviceList();
    if (list.empty() && D2XXLoaded()) {
        GetFTDeviceCount();
        const std::uint32_t count = std::min<std::uint32_t>(FtdiDeviceCount(), 1024);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string text;
            D2xx().ListText(int(i), kFtOpenByDescription, text);
            // Stored even when the call failed and the text is empty, because the position in the
            // list has to stay equal to the D2XX index.
            list.push_back(text);
        }
    }
    // Only entries that pass the filter raise the counter. With the list A, B, A, filter A and
    // base address 2, index 0 makes it 1, index 1 is skipped and index 2 makes it 2, so 2 is
    // returned. Base address 0 never matches, since the first match already counts 1.
    int matches = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if ((DescriptionFilter.empty() || list[i] == DescriptionFilter) && ++matches == BaseAddress)
            return int(i);
    return -1;
}

void TFTDIDevice::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        Dialog->Caption = DescriptionFilter;
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    Choices = {Translate("Kein")};
    if (CheckD2XX()) {
        FtdiDeviceList().clear();
        FindDevice();
        GetFTDeviceCount();
        // Numbers the matches exactly as FindDevice counts them, so the position of an entry in
        // Choices is the base address that selects it, and entry 0, "Kein", selects no device.
        int n = 0;
        for (const std::string& text : FtdiDeviceList())
            if (DescriptionFilter.empty() || text == DescriptionFilter)
                Choices.push_back(DescriptionFilter + " #" + std::to_string(++n));
    }
    // A choice whose device is gone falls back to "Kein": with two matches there are three items,
    // and a BaseEdit of 3 becomes 0.
    if (BaseEdit < 0 || BaseEdit >= int(Choices.size()))
        BaseEdit = 0;
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Gerät"), BaseEdit, Choices, 220);
}

void TFTDIDevice::ApplyConfig()
{
    BaseAddress = BaseEdit;
    // The ports take the device at once, as a read of the connections gives it to them.
    UpdatePorts();
    inherited::ApplyConfig();
}

void TFTDIDevice::SimStart()
{
    GetFTDeviceCount();
    // A different count means devices came or went since the listing, so the list is dropped and
    // FindDevice builds it anew.
    if (FtdiDeviceList().size() != FtdiDeviceCount())
        FtdiDeviceList().clear();
    Handle = nullptr;
    const int index = FindDevice();
    if (index < 0)
        return;
    // Whatever a failed open left in Handle is discarded, so that SimStop closes only a handle
    // that was really opened.
    if (D2xx().OpenIndex(index, Handle) != kFtOk)
        Handle = nullptr;
    inherited::SimStart();
}

void TFTDIDevice::SimStop()
{
    inherited::SimStop();
    if (Handle && D2XXLoaded() && D2xx().Close)
        D2xx().CloseDevice(Handle);
    // Cleared so that a second stop does not close the same handle twice.
    Handle = nullptr;
}

} // namespace mx
