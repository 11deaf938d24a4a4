#pragma once
// Binding of the WASCO PCI card library "Wasco.dll": loaded at the first dialog or run start of a WASCO
// device, freed when the main window closes. Boards are numbered from 1 in the order the library reports
// them; each board opened once keeps its 16-bit handle in a program-wide table for the process's life.

#include <cstdint>

namespace mx {

struct WascoApi {
    using GetBoardInfoFn = std::int32_t (*)(std::uint16_t board, void* info);
    using OpenBoardFn = std::int32_t (*)(std::uint16_t* handle, void* info);
    using InportBFn = std::uint8_t (*)(std::uint16_t handle, std::uint32_t offset);
    using InportWFn = std::uint16_t (*)(std::uint16_t handle, std::uint32_t offset);
    using InportDFn = std::uint32_t (*)(std::uint16_t handle, std::uint32_t offset);
    using OutportBFn = void (*)(std::uint16_t handle, std::uint32_t offset, std::uint8_t value);
    using OutportWFn = void (*)(std::uint16_t handle, std::uint32_t offset, std::uint16_t value);
    using OutportDFn = void (*)(std::uint16_t handle, std::uint32_t offset, std::uint32_t value);

    // Null while unbound or when the library lacks the name; a call through a null entry counts as failed.
    GetBoardInfoFn GetBoardInfo = nullptr;
    OpenBoardFn OpenBoard = nullptr;
    void* ReadAnalogInp = nullptr; // the analogue entries are resolved, never called
    void* SetChannelProperties = nullptr;
    void* WriteAnalogOut = nullptr;
    void* WriteAnalogOutEx = nullptr;
    InportBFn InportB = nullptr;
    InportWFn InportW = nullptr;
    InportDFn InportD = nullptr;
    OutportBFn OutportB = nullptr;
    OutportWFn OutportW = nullptr;
    OutportDFn OutportD = nullptr;
};

// The size of the board record the library fills; its name is the zero-terminated text at its start.
constexpr int kWascoBoardInfoSize = 336;
// Boards 0..kWascoBoards-1 have a handle slot; 0 means none.
constexpr int kWascoBoards = 256;

const WascoApi& Wasco();
bool WascoLoaded();
// True at once when bound; otherwise loads the library and resolves its twelve names (false while it is
// missing, so the next call tries again).
bool LoadWascoLibrary();
void UnloadWascoLibrary();

// wasco_getBoardInfo for board n; true when the library knows it (0 returned). name gets the board's name.
bool WascoBoardInfo(int board, unsigned char (&info)[kWascoBoardInfoSize]);
// The handle slot of a board (a dummy slot outside the table, always 0).
std::uint16_t& WascoHandle(int board);

// For tests: unloads, forgets the handles and removes the unloader.
void ResetWascoBindingForTest();

} // namespace mx
