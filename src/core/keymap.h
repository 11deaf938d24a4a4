#pragma once
// The one place where Qt keys and modifiers become Windows virtual-key codes and the shift byte that hot keys
// and key-sending components store (bit 0 Shift, bit 1 Alt, bit 2 Ctrl).

#include <cstdint>

#include <Qt>

class QKeyEvent;

namespace mx {

// Virtual-key code of a Qt key; `modifiers` only matters for Qt::KeypadModifier (numpad digits and operators
// get the VK_NUMPAD codes). 0 for keys without a mapping.
std::uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
std::uint16_t VirtualKeyFromEvent(const QKeyEvent& event);

// Shift byte of Qt modifiers: Shift -> bit 0, Alt -> bit 1, Control -> bit 2; Meta and Keypad are dropped.
std::uint8_t ShiftStateFromQt(Qt::KeyboardModifiers modifiers);

// The reverse, for tests and for sending keys.
struct QtKeyChord {
    int key = 0;                                      // Qt::Key, 0 when the code has no mapping
    Qt::KeyboardModifiers modifiers = Qt::NoModifier; // Qt::KeypadModifier for numpad codes
};
QtKeyChord QtKeyFromVirtualKey(std::uint16_t vk);
Qt::KeyboardModifiers QtModifiersFromShiftState(std::uint8_t shift);

} // namespace mx
