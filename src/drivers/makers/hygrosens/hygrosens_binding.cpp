/*
 * Keeps a table of function pointers for each of three vendor DLLs and finds the slot on which a
 * numbered card answers. Loading fills a binding once and marks it loaded; the card search and the
 * callers' lookups then use that same binding. Unloading empties the table but keeps the binding
 * and its VendorLibrary object, so a later load can fill it again.
 */
#include "drivers/makers/hygrosens/hygrosens_binding.h"

#include <array>

#include "core/library_unload.h"
#include "platform/vendor_library.h"

namespace mx {

namespace {

struct Binding {
    const char* fileName;
    std::int32_t idBase;
    bool freedAtExit;
    BoundLibrary slot;
    VendorLibrary* library = nullptr;
    HygrosensApi api;
    bool loaded = false;
};

std::array<Binding, 3>& bindings()
{
    // The rows must stand in the order of the HygrosensLibrary enum, whose value is the index. The
    // third row is not freed at exit, so its BoundLibrary value is not used.
    static std::array<Binding, 3> all = {{{"USB8IO.DLL", 0x100, true, BoundLibrary::Usb8io},
                                          {"USB32IO.DLL", 0x200, true, BoundLibrary::Usb32io},
                                          {"USB8IOADD.DLL", 0x400, false, BoundLibrary::Count}}};
    return all;
}

Binding& binding(HygrosensLibrary library)
{
    return bindings()[std::size_t(library)];
}

VendorLibrary& libraryOf(Binding& b)
{
    if (!b.library)
        b.library = new VendorLibrary(b.fileName); // lives to the program's end, as the mapping does
    return *b.library;
}

} // namespace

const HygrosensApi& HygrosensEntries(HygrosensLibrary library)
{
    return binding(library).api;
}

bool HygrosensLoaded(HygrosensLibrary library)
{
    return binding(library).loaded;
}

bool LoadHygrosensLibrary(HygrosensLibrary library)
{
    Binding& b = binding(library);
    if (b.loaded)
        return true;
    VendorLibrary& lib = libraryOf(b);
    // A failed load leaves the binding unmarked, so the next call tries again.
    if (!lib.Load())
        return false;
    HygrosensApi& api = b.api;
    api.OpenDevice = lib.Resolve<HygrosensApi::OpenDeviceFn>("OpenDevice");
    api.CloseDevice = lib.Resolve<HygrosensApi::SlotFn>("CloseDevice");
    api.SetDeviceEnabled = lib.Resolve<HygrosensApi::EnableFn>("SetDeviceEnabled");
    api.SetDeviceDisabled = lib.Resolve<HygrosensApi::SlotFn>("SetDeviceDisabled");
    api.GetDeviceError = lib.Resolve<HygrosensApi::ErrorFn>("GetDeviceError");
    if (library == HygrosensLibrary::Usb32io) {
        api.PB_WriteBlockInc = lib.Resolve<HygrosensApi::BlockFn>("PB_WriteBlockInc");
        api.PB_ReadBlockInc = lib.Resolve<HygrosensApi::BlockFn>("PB_ReadBlockInc");
    } else {
        api.PB_ReadByte = lib.Resolve<HygrosensApi::ReadByteFn>("PB_ReadByte");
    }
    if (library == HygrosensLibrary::Usb8ioAdd) {
        api.I2C_ReadBlock = lib.Resolve<HygrosensApi::BlockFn>("I2C_ReadBlock");
        api.I2C_WriteBlock = lib.Resolve<HygrosensApi::BlockFn>("I2C_WriteBlock");
    }
    // Set even when some names did not resolve, so callers test each pointer before use.
    b.loaded = true;
    if (b.freedAtExit)
        SetLibraryUnloader(b.slot, [library] { UnloadHygrosensLibrary(library); });
    return true;
}

std::uint8_t FindHygrosensCard(HygrosensLibrary library, int cardNumber)
{
    Binding& b = binding(library);
    const HygrosensApi& api = b.api;
    // Without GetDeviceError an opened slot could not be told from a failed one, so the search
    // gives up.
    if (!b.loaded || !api.OpenDevice || !api.GetDeviceError)
        return kNoCardSlot;
    // Card 5 of Usb32io, for example, is sought as 0x200 + 5 = 0x205.
    const std::int32_t target = b.idBase + cardNumber;
    for (std::int32_t slot = 0; slot < 32; ++slot) {
        const std::int32_t id = api.OpenDevice(slot, "EZUSB", 0, 0) & 0xFFFF;
        if (api.GetDeviceError(slot) != 0)
            continue; // a slot that did not open stays as the library left it
        // Closing comes before the comparison, so the matching slot is closed too. If two cards
        // share a number, the lowest slot wins.
        if (api.CloseDevice)
            api.CloseDevice(slot);
        if (id == target)
            return std::uint8_t(slot);
    }
    return kNoCardSlot;
}

void UnloadHygrosensLibrary(HygrosensLibrary library)
{
    Binding& b = binding(library);
    if (!b.loaded)
        return;
    // The addresses are invalid once the library is unmapped, so the table is reset to null along
    // with the mark.
    libraryOf(b).Unload();
    b.api = HygrosensApi{};
    b.loaded = false;
}

void ResetHygrosensBindingsForTest()
{
    // A binding without a VendorLibrary object is only reset; libraryOf would create one just to
    // unload it.
    for (Binding& b : bindings()) {
        b.api = HygrosensApi{};
        b.loaded = false;
        if (b.library)
            b.library->Unload();
    }
}

} // namespace mx
