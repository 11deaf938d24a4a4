/*
 * Keeps one callable slot per BoundLibrary value and, on unloading, walks the slots in enum order
 * and runs those that are filled.
 */
#include "core/library_unload.h"

#include <array>

namespace mx {

namespace {

std::array<std::function<void()>, std::size_t(BoundLibrary::Count)>& unloaders()
{
    static std::array<std::function<void()>, std::size_t(BoundLibrary::Count)> table;
    return table;
}

} // namespace

void SetLibraryUnloader(BoundLibrary library, std::function<void()> unload)
{
    unloaders()[std::size_t(library)] = std::move(unload);
}

void UnloadBoundLibraries()
{
    for (auto& unload : unloaders()) {
        // The slot is emptied before the call, so an unloader that triggers another run is not
        // entered twice.
        std::function<void()> call = std::move(unload);
        unload = nullptr;
        if (call)
            call();
    }
}

} // namespace mx
