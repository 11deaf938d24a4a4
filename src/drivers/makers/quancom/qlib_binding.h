#pragma once
// Binding of the Quancom card library "QLIB32.dll", shared by every Quancom device: bound when the first
// Quancom device is created and kept for the program's life (no unload). Arguments and results are 32-bit
// integers except the 64-bit pattern of WriteDO64 and the 64-bit result of ReadDI64.

#include <cstdint>
#include <string>

namespace mx {

struct QlibApi {
    using U32 = std::uint32_t;
    using OpenCardFn = U32 (*)(U32 cardType, U32 cardNo);
    using CloseCardFn = U32 (*)(U32 handle);
    using WriteDOFn = U32 (*)(U32 handle, U32 channel, U32 value, U32 mode);
    using WriteDO64Fn = U32 (*)(U32 handle, U32 channel, std::uint64_t value, U32 mode);
    using ReadDIFn = U32 (*)(U32 handle, U32 channel, U32 mode);
    using ReadDI64Fn = std::uint64_t (*)(U32 handle, U32 channel, U32 mode);
    using WriteDAFn = U32 (*)(U32 handle, U32 channel, U32 value, U32 mode);
    using LatchDAFn = U32 (*)(U32 handle);
    using ReadADFn = std::int32_t (*)(U32 handle, U32 channel, U32 mode);
    using ErrorStringFn = void* (*)();
    using SpecialFn = std::int32_t (*)(U32 handle, U32 job, U32 param1, U32 param2);

    // Null while unbound or when the library lacks the name; callers check before calling.
    OpenCardFn OpenCard = nullptr;
    CloseCardFn CloseCard = nullptr;
    WriteDOFn WriteDO1 = nullptr;
    WriteDOFn WriteDO8 = nullptr;
    WriteDOFn WriteDO16 = nullptr;
    WriteDOFn WriteDO32 = nullptr;
    WriteDO64Fn WriteDO64 = nullptr;
    ReadDIFn ReadDI1 = nullptr;
    ReadDIFn ReadDI8 = nullptr;
    ReadDIFn ReadDI16 = nullptr;
    ReadDIFn ReadDI32 = nullptr;
    ReadDI64Fn ReadDI64 = nullptr;
    WriteDAFn WriteDA = nullptr;
    LatchDAFn LatchDA = nullptr;
    ReadADFn ReadAD = nullptr;
    ErrorStringFn GetLastErrorStringEx = nullptr; // resolved, never called: results are taken as they come
    SpecialFn Special = nullptr;
};

const QlibApi& Qlib();
bool QlibLoaded();
// True at once when bound; otherwise loads the library and resolves the seventeen names. False while the
// library is missing, so a later call tries again.
bool LoadQLib();

// QLIB's card-type name by id (0 PAR8DA … 113 PCIEXPPROTO1); any other id is "RESERVED".
std::string QuancomCardName(int id);

// The pause after every access to a card, in milliseconds.
constexpr double kQlibPause = 10;

// For tests: forgets the binding.
void ResetQLibBindingForTest();

} // namespace mx
