#pragma once
// Bindings of the Hygrosens USB card libraries, one per card family: "USB8IO.DLL" (relay card REL8HC-IN8),
// "USB32IO.DLL" (IN32-OUT32) and "USB8IOADD.DLL" (OUT8-IN8-AD4-DA). Each is loaded on first use and shares
// one table of entry points (every argument 32 bits, C calling convention); a name the library lacks stays
// null and is never called. The first two are freed at program end, the third stays loaded.
//
// A library addresses cards by slot (0..31); OpenDevice answers the card's id in its low 16 bits: 0x100 +
// card number for USB8IO cards, 0x200 + n for USB32IO, 0x400 + n for USB8IOADD.

#include <cstdint>

namespace mx {

struct HygrosensApi {
    using OpenDeviceFn = std::int32_t (*)(std::int32_t slot, const char* driver, std::int32_t, std::int32_t);
    using SlotFn = void (*)(std::int32_t slot);
    using ErrorFn = std::int32_t (*)(std::int32_t slot);
    using EnableFn = void (*)(std::int32_t slot, std::int32_t enable);
    using ReadByteFn = std::int32_t (*)(std::int32_t slot, std::int32_t outputs);
    using BlockFn = void (*)(std::int32_t slot, std::int32_t address, std::uint8_t* buffer, std::int32_t count);

    OpenDeviceFn OpenDevice = nullptr;
    SlotFn CloseDevice = nullptr;
    EnableFn SetDeviceEnabled = nullptr;
    SlotFn SetDeviceDisabled = nullptr; // resolved, never called
    ReadByteFn PB_ReadByte = nullptr;
    BlockFn PB_WriteBlockInc = nullptr;
    BlockFn PB_ReadBlockInc = nullptr;
    ErrorFn GetDeviceError = nullptr;
    BlockFn I2C_ReadBlock = nullptr;
    BlockFn I2C_WriteBlock = nullptr;
};

enum class HygrosensLibrary { Usb8io, Usb32io, Usb8ioAdd };

constexpr std::uint8_t kNoCardSlot = 255;

// The library's entry points (all null until it is loaded).
const HygrosensApi& HygrosensEntries(HygrosensLibrary library);
bool HygrosensLoaded(HygrosensLibrary library);
// True at once when loaded; otherwise loads the library from the drivers folder and resolves its names.
bool LoadHygrosensLibrary(HygrosensLibrary library);
// The slot under which card n answers, kNoCardSlot when none does or the library is not loaded. Slots that
// opened without error are closed again.
std::uint8_t FindHygrosensCard(HygrosensLibrary library, int cardNumber);
// Frees the library when it is loaded.
void UnloadHygrosensLibrary(HygrosensLibrary library);

// The family operations under their usual names.
inline bool LoadUsb8ioDll() { return LoadHygrosensLibrary(HygrosensLibrary::Usb8io); }
inline bool LoadUsb32ioDll() { return LoadHygrosensLibrary(HygrosensLibrary::Usb32io); }
inline bool LoadUsb8ioaddDll() { return LoadHygrosensLibrary(HygrosensLibrary::Usb8ioAdd); }
inline std::uint8_t FindUsb8ioCard(int n) { return FindHygrosensCard(HygrosensLibrary::Usb8io, n); }
inline std::uint8_t FindUsb32ioCard(int n) { return FindHygrosensCard(HygrosensLibrary::Usb32io, n); }
inline std::uint8_t FindUsb8ioaddCard(int n) { return FindHygrosensCard(HygrosensLibrary::Usb8ioAdd, n); }
inline void UnloadUsb8ioDll() { UnloadHygrosensLibrary(HygrosensLibrary::Usb8io); }
inline void UnloadUsb32ioDll() { UnloadHygrosensLibrary(HygrosensLibrary::Usb32io); }

// For tests: forgets every binding.
void ResetHygrosensBindingsForTest();

} // namespace mx
