#pragma once
// Vendor and system libraries bound at run time are unloaded once at program end, in a fixed order. The units
// that bind a library install its unloader here; slots without one are skipped.

#include <functional>

namespace mx {

enum class BoundLibrary {
    UniversalLibrary,
    ME4000,
    ME630,
    ME9x,
    GradientFill, // MSIMG32
    IowKit,       // closes its device handle first
    ME1400,
    ME8100,
    Usb8io,  // USB8IO.DLL
    Usb32io, // USB32IO.DLL
    Wasco,
    ETDL,
    PortIo,
    D2XX,
    Count
};

// Installs (or with an empty function removes) the unloader of a library.
void SetLibraryUnloader(BoundLibrary library, std::function<void()> unload);
// Runs every installed unloader in the order above and removes it, so a second call does nothing.
void UnloadBoundLibraries();

} // namespace mx
