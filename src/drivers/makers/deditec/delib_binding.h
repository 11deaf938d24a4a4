#pragma once
// Binding of the DEDITEC module library "delib.dll": bound when the first DEDITEC block is created and kept
// for the program's life. All 37 names are resolved; only those with a typed pointer below are called.
// Arguments and results are 32-bit integers, the analogue volt and milliampere values 32-bit floats.

#include <cstdint>

namespace mx {

struct DelibApi {
    using U32 = std::uint32_t;
    using OpenModuleFn = U32 (*)(U32 moduleId, U32 deviceNumber);
    using CloseModuleFn = U32 (*)(U32 handle);
    using GetLastErrorFn = U32 (*)();
    using ReadFn = U32 (*)(U32 handle, U32 channel);
    using WriteFn = void (*)(U32 handle, U32 channel, U32 value);
    using WriteFloatFn = void (*)(U32 handle, U32 channel, float value);
    using ReadFloatFn = float (*)(U32 handle, U32 channel);
    using SpecialCommandFn = U32 (*)(U32 handle, U32 command, U32 param1, U32 param2, U32 param3);
    using GetCounterFn = U32 (*)(U32 handle, U32 channel, U32 mode);

    OpenModuleFn OpenModule = nullptr;
    CloseModuleFn CloseModule = nullptr;
    GetLastErrorFn GetLastError = nullptr;
    ReadFn DIGet1 = nullptr, DIGet8 = nullptr, DIGet16 = nullptr, DIGet32 = nullptr, DOReadback32 = nullptr;
    WriteFn DOSet1 = nullptr, DOSet8 = nullptr, DOSet16 = nullptr, DOSet32 = nullptr;
    ReadFn ADGet = nullptr;
    ReadFloatFn ADGetVolt = nullptr, ADGetmA = nullptr;
    WriteFn ADSetMode = nullptr;
    WriteFn DASet = nullptr, DASetMode = nullptr;
    WriteFloatFn DASetVolt = nullptr, DASetmA = nullptr;
    SpecialCommandFn SpecialCommand = nullptr;
    GetCounterFn DIGetCounter = nullptr;
    // Every resolved name in the library's order, called or not.
    void* Slots[37] = {};
};

const DelibApi& Delib();
bool DelibLoaded();
// True at once when bound; otherwise loads the library and resolves its names. False while it is missing.
bool LoadDelib();
// True when the library refused the last call (a write that did not reach the module).
bool DelibRefused();

void ResetDelibBindingForTest();

} // namespace mx
