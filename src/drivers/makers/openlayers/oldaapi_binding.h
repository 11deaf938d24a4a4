#pragma once
// Binding of the Open Layers data-acquisition library "Oldaapi32.dll": loaded at the first Open Layers device
// and kept for the program's life. Boards are opened by name; each device allocates one subsystem of its
// board at run start (single values, one per call).

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace mx {

struct OldaApi {
    using Handle = void*;
    using Code = std::int32_t;
    using EnumProc = std::int32_t (*)(const char* name, const char* driver, void* context);
    using EnumBoardsFn = Code (*)(EnumProc, void* context);
    using InitializeFn = Code (*)(const char* name, Handle* device);
    using HandleFn = Code (*)(Handle);
    using GetDassFn = Code (*)(Handle device, std::int32_t type, std::uint32_t element, Handle* subsystem);
    using GetSingleValueFn = Code (*)(Handle, std::int32_t* value, std::uint32_t channel, double gain);
    using PutSingleValueFn = Code (*)(Handle, std::int32_t value, std::uint32_t channel, double gain);
    using SetCodeFn = Code (*)(Handle, std::uint32_t code);
    using GetCodeFn = Code (*)(Handle, std::uint32_t* code);
    using SetRangeFn = Code (*)(Handle, double max, double min);
    using GetRangeFn = Code (*)(Handle, double* max, double* min);
    using SetChannelRangeFn = Code (*)(Handle, std::uint32_t channel, double max, double min);
    using GetChannelRangeFn = Code (*)(Handle, std::uint32_t channel, double* max, double* min);
    using SetDoubleFn = Code (*)(Handle, double value);

    // Null while unbound or when the library lacks the name; a call through a null entry counts as failed.
    EnumBoardsFn EnumBoards = nullptr;
    InitializeFn Initialize = nullptr;
    HandleFn Terminate = nullptr;
    GetDassFn GetDASS = nullptr;
    HandleFn ReleaseDASS = nullptr;
    GetSingleValueFn GetSingleValue = nullptr;
    PutSingleValueFn PutSingleValue = nullptr;
    SetCodeFn SetDataFlow = nullptr;
    HandleFn Config = nullptr;
    void* SetChannelListEntry = nullptr; // resolved, never called
    void* SetChannelListSize = nullptr;
    SetRangeFn SetRange = nullptr;
    GetRangeFn GetRange = nullptr;
    SetChannelRangeFn SetChannelRange = nullptr;
    GetChannelRangeFn GetChannelRange = nullptr;
    SetCodeFn SetChannelType = nullptr;
    GetCodeFn GetChannelType = nullptr;
    GetCodeFn GetEncoding = nullptr;
    GetCodeFn GetResolution = nullptr;
    SetCodeFn SetCTMode = nullptr;
    SetCodeFn SetClockSource = nullptr;
    SetCodeFn SetGateType = nullptr;
    SetCodeFn SetCascadeMode = nullptr;
    SetCodeFn SetPulseType = nullptr;
    SetCodeFn SetMeasureStartEdge = nullptr;
    SetCodeFn SetMeasureStopEdge = nullptr;
    SetDoubleFn SetClockFrequency = nullptr;
    SetDoubleFn SetPulseWidth = nullptr;
    GetCodeFn ReadEvents = nullptr;
    HandleFn Start = nullptr;
    HandleFn Stop = nullptr;
};

const OldaApi& Olda();
bool OldaLoaded();
// True at once when bound; otherwise loads the library and resolves its 31 names (false while it is missing,
// so the next call tries again).
bool LoadOpenLayersLibrary();

// Calls an entry point when the library has it; a missing one counts as failed (-1).
template <class F, class... A> OldaApi::Code OldaCall(F fn, A... args)
{
    return fn ? fn(args...) : -1;
}

// The board list: the translation of "Kein", then the names the library enumerates, in its order.
const std::vector<AnsiString>& OpenLayersBoards();
void BuildOpenLayersBoardList();

// For tests: forgets the binding.
void ResetOpenLayersBindingForTest();

} // namespace mx
