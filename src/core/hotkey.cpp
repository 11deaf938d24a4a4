/*
 * Maps key codes to positions in a fixed list of key names, turns key events into one press and
 * one release callback, and stores the hot key in a stream. Key code 0 means no hot key and
 * ignores all events. The list index stored beside it is separate from the key's position in the
 * name list.
 */
#include "core/hotkey.h"

#include "core/stream.h"
#include "core/translation.h"

namespace mx {

const std::vector<AnsiString>& HotkeyNames()
{
    static std::vector<AnsiString> names;
    static bool translated = false;
    if (names.empty()) {
        names.reserve(kHotkeyNameCount);
        names.push_back(AnsiString());
        for (char c = '0'; c <= '9'; ++c)
            names.push_back(AnsiString(" < ") + c + " >");
        for (char c = 'A'; c <= 'Z'; ++c)
            names.push_back(AnsiString(" < ") + c + " >");
        names.push_back("<SPC>");
    }
    // A hot key made before the translation table exists must not freeze "???" into the list.
    if (!translated) {
        names[0] = Translate("Kein");
        translated = TranslationTableBuilt();
    }
    return names;
}

int KeyIndexOfCode(int code)
{
    // The positions mirror the order built in HotkeyNames: 0 none, 1 to 10 digits, 11 to 36
    // letters, 37 space. So 'A' (65) gives 11 and '0' (48) gives 1.
    if (code == 32)
        return 37;
    if (code >= 65 && code <= 90)
        return code - 54;
    if (code >= 48 && code <= 57)
        return code - 47;
    return 0;
}

int KeyCodeOfIndex(int index)
{
    if (index == 37)
        return 32;
    if (index >= 11 && index <= 36)
        return index + 54;
    if (index >= 1 && index <= 10)
        return index + 47;
    return 0;
}

THotkey::THotkey()
{
    HotkeyNames();
}

void THotkey::KeyDown(std::uint16_t k, std::uint8_t s)
{
    // The pressed flag swallows auto-repeat while the key is held.
    if (m_key == 0 || m_pressed || k != m_key || s != m_shift)
        return;
    m_pressed = true;
    if (m_onKeyDown)
        m_onKeyDown(*this);
}

void THotkey::KeyUp(std::uint16_t k)
{
    // The shift state is not compared, so letting go of Ctrl before the key still ends the press.
    if (m_key == 0 || !m_pressed || k != m_key)
        return;
    m_pressed = false;
    if (m_onKeyUp)
        m_onKeyUp(*this);
}

void THotkey::WriteToStream(TWriter& w) const
{
    w.WriteInteger(static_cast<std::int32_t>(m_key));
    w.WriteBoolean((m_shift & kShiftBit) != 0);
    w.WriteBoolean((m_shift & kCtrlBit) != 0);
    w.WriteBoolean((m_shift & kAltBit) != 0);
    w.WriteInteger(m_listIndex);
}

void THotkey::ReadFromStream(TReader& r)
{
    // A code that is no 16-bit key cannot come from a key press; it would alias a real key.
    const std::int32_t key = ReadChoice(r, 0, 0xFFFF, UnknownChoice::Refuse, "Hotkey");
    const bool shift = r.ReadBoolean();
    const bool ctrl = r.ReadBoolean();
    const bool alt = r.ReadBoolean();
    // An action the element's list lacks does nothing.
    const std::int32_t index = ReadKeptChoice(r);
    // Assigned only after all reads, so an exception on the way leaves the old hot key intact.
    m_key = static_cast<std::uint16_t>(key);
    m_shift =
        static_cast<std::uint8_t>((shift ? kShiftBit : 0) | (ctrl ? kCtrlBit : 0) | (alt ? kAltBit : 0));
    m_listIndex = index;
    m_pressed = false;
}

} // namespace mx
