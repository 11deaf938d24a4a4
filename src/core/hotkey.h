#pragma once
// A key with a shift state bound to an action: front-panel elements carry ten, the hot-key components one.
// Key codes are Windows virtual-key codes (the shell's keymap translates Qt keys); the shift state has
// bit 0 Shift, bit 1 Alt, bit 2 Ctrl.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;

constexpr std::uint8_t kShiftBit = 0x01;
constexpr std::uint8_t kAltBit = 0x02;
constexpr std::uint8_t kCtrlBit = 0x04;

constexpr int kHotkeyNameCount = 38;

class THotkey {
public:
    using Event = std::function<void(THotkey&)>;

    THotkey(); // the first hot key builds the shared key-name list

    // Fires the key-down callback once when k and s match the binding exactly and the key is not held.
    void KeyDown(std::uint16_t k, std::uint8_t s);
    // Fires the key-up callback when k matches a held key; the shift state is not compared on release.
    void KeyUp(std::uint16_t k);

    // Record: Integer key, Boolean Shift, Boolean Ctrl, Boolean Alt, Integer list index.
    void WriteToStream(TWriter& w) const;
    void ReadFromStream(TReader& r);

    bool Pressed() const { return m_pressed; }
    std::uint16_t Key() const { return m_key; }
    void SetKey(std::uint16_t key) { m_key = key; }
    std::uint8_t ShiftState() const { return m_shift; }
    void SetShiftState(std::uint8_t shift) { m_shift = shift; }
    std::int32_t ListIndex() const { return m_listIndex; }
    void SetListIndex(std::int32_t index) { m_listIndex = index; }

    void SetOnKeyDown(Event e) { m_onKeyDown = std::move(e); }
    void SetOnKeyUp(Event e) { m_onKeyUp = std::move(e); }

private:
    bool m_pressed = false;
    Event m_onKeyDown;
    Event m_onKeyUp;
    std::uint16_t m_key = 0;
    std::uint8_t m_shift = 0;
    std::int32_t m_listIndex = 0;
};

// The program-wide key-name list (38 names): "Kein" translated, " < 0 >".." < 9 >", " < A >".." < Z >",
// "<SPC>". Built once, in the language active when first needed.
const std::vector<AnsiString>& HotkeyNames();

// 32 -> 37, 'A'..'Z' -> 11..36, '0'..'9' -> 1..10, anything else -> 0.
int KeyIndexOfCode(int code);
// The inverse: 37 -> 32, 11..36 -> 'A'..'Z', 1..10 -> '0'..'9', anything else -> 0.
int KeyCodeOfIndex(int index);

} // namespace mx
