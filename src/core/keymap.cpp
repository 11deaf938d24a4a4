/*
 * Translates between Qt keys and the virtual-key codes and shift byte that hot keys store. Going
 * in, a key runs through range tests for digits, letters and function keys and then a lookup
 * table; a digit key that arrives as another character is recovered from its scan code. Going out,
 * the same tables are searched by their other column, so where two Qt keys share a code the
 * earlier row decides. The functions keep no state, and key 0 means "no mapping" in both
 * directions.
 */
#include "core/keymap.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "core/hotkey.h"

namespace mx {

namespace {

struct KeyPair {
    int qt;
    std::uint16_t vk;
};

// Keys whose Qt code differs from the virtual-key code. Letters, digits and space coincide.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09}, {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},    {Qt::Key_Control, 0x11}, {Qt::Key_Alt, 0x12},
    {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B},  {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},      {Qt::Key_Home, 0x24},    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},    {Qt::Key_Down, 0x28},    {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},   {Qt::Key_NumLock, 0x90}, {Qt::Key_ScrollLock, 0x91},
};

// Keypad keys as Qt reports them (the key plus Qt::KeypadModifier).
constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

constexpr std::uint16_t kVkNumpad0 = 0x60;
constexpr std::uint16_t kVkF1 = 0x70;

} // namespace

std::uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Tested first because keypad digits carry the same Qt codes as the top row: Key_5 with the
    // keypad flag gives 0x60 + 5 = 0x65, while without it the range test further down returns '5',
    // which is 0x35.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<std::uint16_t>(kVkNumpad0 + (qtKey - Qt::Key_0));
        for (const KeyPair& k : kKeypad)
            if (k.qt == qtKey)
                return k.vk;
        // Keypad Enter, cursor keys etc. fall through to their main-block codes.
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
        qtKey == Qt::Key_Space)
        return static_cast<std::uint16_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<std::uint16_t>(kVkF1 + (qtKey - Qt::Key_F1));
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    return 0;
}

std::uint16_t VirtualKeyFromEvent(const QKeyEvent& event)
{
    const std::uint16_t vk = VirtualKeyFromQt(event.key(), event.modifiers());
    // A keypad key without a code ends here with 0; the scan codes below belong to the top row.
    if (vk != 0 || event.modifiers().testFlag(Qt::KeypadModifier))
        return vk;
    // Shift+1 arrives as '!' (and on AZERTY the plain top row as '&', ...), while the virtual-key code of
    // that key is '1' whatever the layout. X11 and Wayland report evdev key codes + 8: 10..19 = "1".."9",
    // "0".
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) {
        const quint32 scan = event.nativeScanCode();
        // Scan code 12 gives '1' + 2 = '3'. '0' needs its own test, as it follows 9 on the
        // keyboard but precedes 1 in the character set.
        if (scan >= 10 && scan <= 18)
            return static_cast<std::uint16_t>('1' + (scan - 10));
        if (scan == 19)
            return '0';
    }
    return 0;
}

std::uint8_t ShiftStateFromQt(Qt::KeyboardModifiers modifiers)
{
    std::uint8_t s = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        s |= kShiftBit;
    if (modifiers.testFlag(Qt::AltModifier))
        s |= kAltBit;
    if (modifiers.testFlag(Qt::ControlModifier))
        s |= kCtrlBit;
    return s;
}

QtKeyChord QtKeyFromVirtualKey(std::uint16_t vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == ' ')
        return {vk, Qt::NoModifier};
    if (vk >= kVkF1 && vk < kVkF1 + 12)
        return {Qt::Key_F1 + (vk - kVkF1), Qt::NoModifier};
    // The digit key alone would mean the top row. The keypad flag keeps 0x65 apart from '5' and
    // lets VirtualKeyFromQt turn the chord back into 0x65.
    if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9)
        return {Qt::Key_0 + (vk - kVkNumpad0), Qt::KeypadModifier};
    for (const KeyPair& k : kKeypad)
        if (k.vk == vk)
            return {k.qt, Qt::KeypadModifier}; // first match: VK_DECIMAL -> Period
    for (const KeyPair& k : kKeys)
        if (k.vk == vk)
            return {k.qt, Qt::NoModifier}; // first match: Tab, Return
    return {};
}

Qt::KeyboardModifiers QtModifiersFromShiftState(std::uint8_t shift)
{
    Qt::KeyboardModifiers m = Qt::NoModifier;
    if (shift & kShiftBit)
        m |= Qt::ShiftModifier;
    if (shift & kAltBit)
        m |= Qt::AltModifier;
    if (shift & kCtrlBit)
        m |= Qt::ControlModifier;
    return m;
}

} // namespace mx
