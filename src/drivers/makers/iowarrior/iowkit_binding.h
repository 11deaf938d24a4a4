#pragma once
// Binding of the IO-Warrior library "iowkit.dll": loaded when the first IO-Warrior device is created, which
// also opens the chips once (IowKitOpenDevice, its handle kept); at program end the kept handle is closed and
// the library freed. Each device then takes one opened chip by number.

#include <cstdint>

namespace mx {

struct IowKitApi {
    using Handle = void*;
    using OpenDeviceFn = Handle (*)();
    using CloseDeviceFn = void (*)(Handle);
    using TransferFn = std::uint32_t (*)(Handle, std::uint32_t pipe, char* report, std::uint32_t length);
    using GetNumDevsFn = std::uint32_t (*)();
    using GetDeviceHandleFn = Handle (*)(std::uint32_t number);
    using GetProductIdFn = std::uint32_t (*)(Handle);
    using SetTimeoutFn = std::int32_t (*)(Handle, std::uint32_t ms);

    // Null while unbound or when the library lacks the name; a call through a null entry counts as failed.
    OpenDeviceFn OpenDevice = nullptr;
    CloseDeviceFn CloseDevice = nullptr;
    TransferFn Write = nullptr;
    void* Read = nullptr; // resolved, never called: reads never block a step
    TransferFn ReadNonBlocking = nullptr;
    void* ReadImmediate = nullptr;
    GetNumDevsFn GetNumDevs = nullptr;
    GetDeviceHandleFn GetDeviceHandle = nullptr;
    void* SetLegacyOpenMode = nullptr;
    GetProductIdFn GetProductId = nullptr;
    void* GetRevision = nullptr;
    void* GetThreadHandle = nullptr;
    void* GetSerialNumber = nullptr;
    SetTimeoutFn SetTimeout = nullptr;
    void* SetWriteTimeout = nullptr;
    void* CancelIo = nullptr;
    void* Version = nullptr;
};

const IowKitApi& IowKit();
bool IowKitLoaded();
// True at once when bound; otherwise loads the library, resolves its 17 names and opens the chips (false while
// the library is missing, so the next call tries again).
bool LoadIowKit();
// Closes the kept handle, then frees the library.
void UnloadIowKit();

// For tests: unloads and removes the unloader.
void ResetIowKitBindingForTest();

} // namespace mx
