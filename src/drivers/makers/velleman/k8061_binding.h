#pragma once
// Binding of the K8061 board's library "K8061.dll". Unlike the other Velleman libraries it is bound at every
// run start and freed at every run stop (by the first K8061 device that stops). Every argument and result is
// a 32-bit integer; every call but the open and close calls carries the card address 0..7.

#include <cstdint>

namespace mx {

struct K8061Api {
    using OpenDeviceFn = std::int32_t (*)();
    using CloseDevicesFn = void (*)();
    using ReadAllAnalogFn = void (*)(std::int32_t card, std::int32_t* values); // 8 entries
    using ReadAllDigitalFn = std::int32_t (*)(std::int32_t card);
    using OutputAllAnalogFn = void (*)(std::int32_t card, std::int32_t* values); // 8 entries
    using OutputAllDigitalFn = void (*)(std::int32_t card, std::int32_t pattern);
    using OutputPWMFn = void (*)(std::int32_t card, std::int32_t value);

    OpenDeviceFn OpenDevice = nullptr;
    CloseDevicesFn CloseDevices = nullptr;
    ReadAllAnalogFn ReadAllAnalog = nullptr;
    ReadAllDigitalFn ReadAllDigital = nullptr;
    OutputAllAnalogFn OutputAllAnalog = nullptr;
    OutputAllDigitalFn OutputAllDigital = nullptr;
    OutputPWMFn OutputPWM = nullptr;
};

const K8061Api& K8061();
bool K8061Loaded();
bool LoadK8061Library();
// Frees the library when bound (its entry points are cleared with it); nothing otherwise.
void UnloadK8061Library();

// The pause after an access to the board, in milliseconds.
constexpr std::int32_t kK8061IoPause = 2;

} // namespace mx
