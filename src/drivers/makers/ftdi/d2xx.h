#pragma once
// FTDI's D2XX library ("FTD2XX.DLL", a shared object here) as the program calls it. Three bindings share this
// table of entry points, each with its own library handle: the small one of the interface cards (eight names,
// never released), the full one of the FTDI device base (fifty slots, released once at program end) and the
// box maker's "UIO88.DLL", which exports the same calls. A binding fills only the names it binds and the
// library has; every call below checks its pointer and answers kFtUnbound without calling when it is null.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace mx {

class VendorLibrary;

using FtHandle = void*;
using FtStatus = std::uint32_t;

constexpr FtStatus kFtOk = 0;
constexpr FtStatus kFtUnbound = 0xFFFFFFFFu; // the entry point is not bound: nothing was called

// Flags of FT_ListDevices and FT_OpenEx.
constexpr std::uint32_t kFtListNumberOnly = 0x80000000u;
constexpr std::uint32_t kFtListByIndex = 0x40000000u;
constexpr std::uint32_t kFtOpenBySerialNumber = 1;
constexpr std::uint32_t kFtOpenByDescription = 2;
// Masks of FT_Purge.
constexpr std::uint32_t kFtPurgeRx = 1;
constexpr std::uint32_t kFtPurgeTx = 2;
// The text buffer of the listing calls.
constexpr int kFtListTextSize = 64;

struct D2xxApi {
    using ListDevicesFn = FtStatus (*)(void* arg1, void* arg2, std::uint32_t flags);
    using OpenFn = FtStatus (*)(int index, FtHandle* handle);
    using OpenExFn = FtStatus (*)(void* arg, std::uint32_t flags, FtHandle* handle);
    using HandleFn = FtStatus (*)(FtHandle handle);
    using TransferFn = FtStatus (*)(FtHandle handle, void* buffer, std::uint32_t count, std::uint32_t* done);
    using SetBaudRateFn = FtStatus (*)(FtHandle handle, std::uint32_t baud);
    using SetDataCharacteristicsFn = FtStatus (*)(FtHandle handle, std::uint8_t bits, std::uint8_t stopBits,
                                                  std::uint8_t parity);
    using SetFlowControlFn = FtStatus (*)(FtHandle handle, std::uint16_t flow, std::uint8_t xon,
                                          std::uint8_t xoff);
    using MaskFn = FtStatus (*)(FtHandle handle, std::uint32_t mask);
    using SetTimeoutsFn = FtStatus (*)(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs);
    using GetQueueStatusFn = FtStatus (*)(FtHandle handle, std::uint32_t* count);
    using SetBitModeFn = FtStatus (*)(FtHandle handle, std::uint8_t mask, std::uint8_t mode);
    using SetCharsFn = FtStatus (*)(FtHandle handle, std::uint8_t event, std::uint8_t eventOn,
                                    std::uint8_t error, std::uint8_t errorOn);

    // FT_ListDevices is bound twice, once per call form; so is FT_OpenEx in the full binding.
    ListDevicesFn ListNumberOnly = nullptr;
    ListDevicesFn ListByIndex = nullptr;
    OpenFn Open = nullptr;
    OpenExFn OpenEx = nullptr;
    HandleFn Close = nullptr;
    TransferFn Read = nullptr;
    TransferFn Write = nullptr;
    HandleFn ResetDevice = nullptr;
    SetBaudRateFn SetBaudRate = nullptr;
    SetDataCharacteristicsFn SetDataCharacteristics = nullptr;
    SetFlowControlFn SetFlowControl = nullptr;
    MaskFn Purge = nullptr;
    SetTimeoutsFn SetTimeouts = nullptr;
    GetQueueStatusFn GetQueueStatus = nullptr;
    SetBitModeFn SetBitMode = nullptr;
    SetCharsFn SetChars = nullptr;

    // ---- calls (kFtUnbound when the name is not bound) ----
    FtStatus CountDevices(std::uint32_t& count) const;
    // The by-index form with a 64-byte buffer; the text up to its first zero byte (empty on failure).
    FtStatus ListText(int index, std::uint32_t flags, std::string& text) const;
    FtStatus OpenIndex(int index, FtHandle& handle) const;
    FtStatus OpenBySerial(const std::string& serial, FtHandle& handle) const;
    FtStatus CloseDevice(FtHandle handle) const;
    FtStatus WriteBytes(FtHandle handle, const std::string& bytes, std::uint32_t* written = nullptr) const;
    // Up to count bytes into `got` (empty when the call fails).
    FtStatus ReadBytes(FtHandle handle, std::uint32_t count, std::string& got) const;
    FtStatus QueueStatus(FtHandle handle, std::uint32_t& count) const;
    FtStatus Reset(FtHandle handle) const;
    FtStatus Baud(FtHandle handle, std::uint32_t baud) const;
    FtStatus DataCharacteristics(FtHandle handle, int bits, int stopBits, int parity) const;
    FtStatus FlowControl(FtHandle handle, int flow, int xon, int xoff) const;
    FtStatus PurgeQueues(FtHandle handle, std::uint32_t mask) const;
    FtStatus Timeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) const;
    FtStatus BitMode(FtHandle handle, int mask, int mode) const;
    FtStatus Chars(FtHandle handle, int event, int eventOn, int error, int errorOn) const;

    // The descriptions of the attached devices in D2XX index order: the count form, then one by-index call per
    // device. Empty when the count fails.
    std::vector<std::string> Descriptions() const;
    // Opens the k-th attached device (counted from 1) whose description equals `description`, listing afresh;
    // false (handle 0) when k is 0, no such device exists or the open fails.
    bool OpenNthByDescription(const std::string& description, int k, FtHandle& handle) const;
};

// Which names a binding resolves (in addition to the slots it keeps for itself).
enum D2xxEntry : unsigned {
    kD2xxListDevices = 1u << 0, // both forms
    kD2xxOpen = 1u << 1,
    kD2xxOpenEx = 1u << 2,
    kD2xxClose = 1u << 3,
    kD2xxRead = 1u << 4,
    kD2xxWrite = 1u << 5,
    kD2xxResetDevice = 1u << 6,
    kD2xxSetBaudRate = 1u << 7,
    kD2xxSetDataCharacteristics = 1u << 8,
    kD2xxSetFlowControl = 1u << 9,
    kD2xxPurge = 1u << 10,
    kD2xxSetTimeouts = 1u << 11,
    kD2xxGetQueueStatus = 1u << 12,
    kD2xxSetBitMode = 1u << 13,
    kD2xxSetChars = 1u << 14,
};
D2xxApi ResolveD2xx(const VendorLibrary& library, unsigned entries);

// "Kein", then `entryPrefix` + (D2XX index + 1) for every attached device described `description` (only
// "Kein" when the binding is not usable).
std::vector<AnsiString> D2xxChoiceList(const D2xxApi* api, const std::string& description,
                                       const AnsiString& entryPrefix);

// ---- the small binding of the interface cards ----

const D2xxApi& Ftd2xx();
bool Ftd2xxLoaded();
// True at once when bound; otherwise loads the library (false while it is missing, so a later call tries
// again) and resolves FT_Open, FT_Close, FT_SetBaudRate, FT_SetDataCharacteristics, FT_Write, FT_Read,
// FT_GetQueueStatus and FT_ListDevices. Never released.
bool LoadFtd2xx();
void ResetFtd2xxForTest();

} // namespace mx
