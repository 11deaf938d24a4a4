#pragma once
// Binding of the K8000 cards' library "K8D.dll", shared by both K8000 device classes: bound at the first run
// start of either and kept for the program's life. Every argument and result is a 32-bit integer; the library
// reaches the card through the printer port's registers itself, so the device only asks for port access.

#include <cstdint>

namespace mx {

struct K8DApi {
    using VoidFn = void (*)();
    using ReadChannelFn = std::int32_t (*)(std::int32_t channel);
    using OutputChannelFn = void (*)(std::int32_t channel, std::int32_t value);
    using SelectFn = void (*)(std::int32_t value);

    // Null while unbound or when the library lacks the name; callers check before calling.
    ReadChannelFn ReadADchannel = nullptr;
    OutputChannelFn OutputDACchannel = nullptr;
    OutputChannelFn OutputDAchannel = nullptr;
    ReadChannelFn ReadIOchip = nullptr;
    OutputChannelFn IOoutput = nullptr;
    VoidFn ConfigAllIOasOutput = nullptr;
    VoidFn Start_K8000 = nullptr;
    VoidFn Stop_K8000 = nullptr;
    SelectFn SelectI2CprinterPort = nullptr;
    SelectFn SetI2CprinterPortAddress = nullptr;
    SelectFn ClearIOchannel = nullptr; // resolved, never called
    SelectFn SetIOchannel = nullptr;   // resolved, never called
};

const K8DApi& K8D();
bool K8DLoaded();
// True at once when bound; otherwise loads the library and resolves the twelve names. False while the library
// is missing, so the next call tries again.
bool LoadK8DLibrary();

// For tests: forgets the binding.
void ResetK8DBindingForTest();

} // namespace mx
