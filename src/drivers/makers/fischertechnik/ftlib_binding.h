#pragma once
// Binding of the ROBO Interface's library "FTLib.dll": bound when the first ROBO device is created and kept
// for the program's life. The library runs the USB traffic itself and mirrors the controller in its transfer
// area, a block of memory it keeps up to date from its own thread. Integers are 32 bits; handles, texts and
// the transfer area are pointer-sized.

#include <cstdint>

namespace mx {

using FtHandle = std::uintptr_t;

struct FtLibApi {
    using NoArgFn = std::int32_t (*)();
    using CountFn = std::uint32_t (*)();
    using HandleFn = FtHandle (*)(std::int32_t index);
    using OnHandleFn = std::int32_t (*)(FtHandle handle);
    using StartAreaFn = std::int32_t (*)(FtHandle handle, void* notify);
    using AreaFn = void* (*)(FtHandle handle);
    using DistanceFn = std::int32_t (*)(FtHandle handle, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    using TextFn = const char* (*)(FtHandle handle);

    NoArgFn InitFtLib = nullptr;
    NoArgFn CloseFtLib = nullptr; // resolved, never called
    NoArgFn InitFtUsbDeviceList = nullptr;
    CountFn DeviceCount = nullptr; // "GetAnzFtUsbDevice", or "GetNumFtUsbDevice"
    HandleFn GetFtUsbDeviceHandle = nullptr;
    OnHandleFn OpenFtUsbDevice = nullptr;
    OnHandleFn CloseFtDevice = nullptr;
    StartAreaFn StartFtTransferArea = nullptr;
    OnHandleFn StopFtTransferArea = nullptr;
    AreaFn GetFtTransferAreaAddress = nullptr;
    DistanceFn DistanceSensorMode = nullptr; // "SetDistanceSensorMode", or "SetFtDistanceSensorMode"
    TextFn GetFtShortNameStrg = nullptr;     // resolved, never called
    TextFn GetFtLongNameStrg = nullptr;
};

const FtLibApi& FtLib();
bool FtLibLoaded();
// True at once when bound; otherwise loads the library and resolves its names. False while it is missing.
bool LoadFtLib();

// For tests: forgets the binding.
void ResetFtLibBindingForTest();

} // namespace mx
