#pragma once
// Binding of the K8055 board's library "K8055D.dll": loaded at the first run start of a K8055 device and kept
// for the program's life (never unloaded). Every argument and result is a 32-bit integer; only OpenDevice
// carries the card address, the other calls reach the board opened last.

#include <cstdint>

namespace mx {

struct K8055Api {
    using OpenDeviceFn = std::int32_t (*)(std::int32_t address);
    using CloseDeviceFn = void (*)();
    using ReadAllAnalogFn = void (*)(std::int32_t* ai1, std::int32_t* ai2);
    using ReadAllDigitalFn = std::int32_t (*)();
    using OutputAllAnalogFn = void (*)(std::int32_t ao1, std::int32_t ao2);
    using WriteAllDigitalFn = void (*)(std::int32_t pattern);
    using ReadCounterFn = std::int32_t (*)(std::int32_t counter);
    using ResetCounterFn = void (*)(std::int32_t counter);
    using SetCounterDebounceTimeFn = void (*)(std::int32_t counter, std::int32_t ms);

    // Null while unbound or when the library lacks the name; callers check before calling.
    OpenDeviceFn OpenDevice = nullptr;
    CloseDeviceFn CloseDevice = nullptr;
    ReadAllAnalogFn ReadAllAnalog = nullptr;
    ReadAllDigitalFn ReadAllDigital = nullptr;
    OutputAllAnalogFn OutputAllAnalog = nullptr;
    WriteAllDigitalFn WriteAllDigital = nullptr;
    ReadCounterFn ReadCounter = nullptr;
    ResetCounterFn ResetCounter = nullptr;
    SetCounterDebounceTimeFn SetCounterDebounceTime = nullptr; // resolved, never called
};

// The program-wide entry points.
const K8055Api& K8055();
bool K8055Loaded();
// True at once when bound; otherwise loads the library and resolves the nine names. False while the library
// is missing, so the next call tries again.
bool LoadK8055Library();

// The pause after every access to the board, in milliseconds.
constexpr std::int32_t kK8055IoPause = 10;

// For tests: forgets the binding (the library itself stays loaded by the loader until its last handle goes).
void ResetK8055BindingForTest();

} // namespace mx
