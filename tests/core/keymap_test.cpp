/*
 * Checks the translation between Qt key codes and 16-bit virtual key codes in both directions, and
 * the packing of Qt modifiers into shift-state bits. One table drives both directions, so a row
 * belongs there only if its mapping is reversible; one-way aliases and unmapped codes are tested
 * apart from it. The last test sends QKeyEvent objects through the translation into a THotkey.
 */
#include "core/keymap.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include "core/hotkey.h"

namespace mx {
namespace {

struct KeyCase {
    int qt;
    Qt::KeyboardModifiers mods;
    std::uint16_t vk;
};

// Qt uses one key code for both digit 0 keys, so the modifier decides: Key_0 becomes 0x30 without
// KeypadModifier and 0x60 with it, and the way back from 0x60 must restore the modifier too.
const KeyCase kTable[] = {
    {Qt::Key_A, Qt::NoModifier, 0x41},
    {Qt::Key_Z, Qt::NoModifier, 0x5A},
    {Qt::Key_0, Qt::NoModifier, 0x30},
    {Qt::Key_9, Qt::NoModifier, 0x39},
    {Qt::Key_Space, Qt::NoModifier, 0x20},
    {Qt::Key_F1, Qt::NoModifier, 0x70},
    {Qt::Key_F12, Qt::NoModifier, 0x7B},
    {Qt::Key_Escape, Qt::NoModifier, 0x1B},
    {Qt::Key_Return, Qt::NoModifier, 0x0D},
    {Qt::Key_Left, Qt::NoModifier, 0x25},
    {Qt::Key_Up, Qt::NoModifier, 0x26},
    {Qt::Key_Right, Qt::NoModifier, 0x27},
    {Qt::Key_Down, Qt::NoModifier, 0x28},
    {Qt::Key_Delete, Qt::NoModifier, 0x2E},
    {Qt::Key_Insert, Qt::NoModifier, 0x2D},
    {Qt::Key_Home, Qt::NoModifier, 0x24},
    {Qt::Key_End, Qt::NoModifier, 0x23},
    {Qt::Key_PageUp, Qt::NoModifier, 0x21},
    {Qt::Key_PageDown, Qt::NoModifier, 0x22},
    {Qt::Key_Tab, Qt::NoModifier, 0x09},
    {Qt::Key_Backspace, Qt::NoModifier, 0x08},
    {Qt::Key_Shift, Qt::NoModifier, 0x10},
    {Qt::Key_Control, Qt::NoModifier, 0x11},
    {Qt::Key_Alt, Qt::NoModifier, 0x12},
    {Qt::Key_0, Qt::KeypadModifier, 0x60},
    {Qt::Key_9, Qt::KeypadModifier, 0x69},
    {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A},
    {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
    {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
    {Qt::Key_Period, Qt::KeypadModifier, 0x6E},
    {Qt::Key_Slash, Qt::KeypadModifier, 0x6F},
};

TEST(Keymap, QtToVirtualKeyAndBack)
{
    for (const KeyCase& c : kTable) {
        EXPECT_EQ(VirtualKeyFromQt(c.qt, c.mods), c.vk) << std::hex << c.qt;
        const QtKeyChord back = QtKeyFromVirtualKey(c.vk);
        EXPECT_EQ(back.key, c.qt) << std::hex << c.vk;
        EXPECT_EQ(back.modifiers, c.mods) << std::hex << c.vk;
    }
}

TEST(Keymap, AliasesAndUnmapped)
{
    // These lead one way only: 0x0D and 0x09 come back as Key_Return and Key_Tab in the table
    // above.
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Enter, Qt::KeypadModifier), 0x0D);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Backtab), 0x09);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Left, Qt::KeypadModifier), 0x25);
    // Control and Shift do not change the key itself.
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier), 0x41);
    // Zero means no mapping. Key_Plus is unmapped only without the keypad modifier; with it the
    // result is 0x6B.
    for (int qt : {int(Qt::Key_Exclam), int(Qt::Key_Plus), int(Qt::Key_F13), int(Qt::Key_unknown), 0,
                   int(Qt::Key_Adiaeresis)})
        EXPECT_EQ(VirtualKeyFromQt(qt), 0) << std::hex << qt;
    EXPECT_EQ(QtKeyFromVirtualKey(0).key, 0);
    EXPECT_EQ(QtKeyFromVirtualKey(0xFF).key, 0);
}

TEST(Keymap, ShiftState)
{
    EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier), 0);
    EXPECT_EQ(ShiftStateFromQt(Qt::ShiftModifier), kShiftBit);
    EXPECT_EQ(ShiftStateFromQt(Qt::AltModifier), kAltBit);
    EXPECT_EQ(ShiftStateFromQt(Qt::ControlModifier), kCtrlBit);
    EXPECT_EQ(ShiftStateFromQt(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier), 7);
    EXPECT_EQ(ShiftStateFromQt(Qt::MetaModifier | Qt::KeypadModifier), 0);
    // The round trip starts from the packed state, because Meta and keypad have no bit and would
    // be lost from the Qt side.
    for (std::uint8_t s = 0; s < 8; ++s)
        EXPECT_EQ(ShiftStateFromQt(QtModifiersFromShiftState(s)), s);
}

TEST(Keymap, EventFeedsAHotkey)
{
    THotkey h;
    h.SetKey('A');
    h.SetShiftState(kCtrlBit);
    int down = 0;
    h.SetOnKeyDown([&](THotkey&) { ++down; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    h.KeyDown(VirtualKeyFromEvent(press), ShiftStateFromQt(press.modifiers()));
    EXPECT_EQ(down, 1);
    // The release no longer carries Ctrl, as when Ctrl is let go first; the key code alone must
    // end the press.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    h.KeyUp(VirtualKeyFromEvent(release));
    EXPECT_FALSE(h.Pressed());
}

} // namespace
} // namespace mx
