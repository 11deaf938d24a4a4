/*
 * Checks a hot key: which key events fire it, how it is stored in a stream, and how key codes,
 * list positions and names belong together. A key goes down with a shift state and comes up
 * without one; in between a pressed flag keeps repeated events from firing again. List positions
 * run from 0 for no key through digits and letters to the space bar.
 */
#include "core/hotkey.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include "core/stream.h"
#include "core/translation.h"

namespace mx {
namespace {

struct Counter {
    int down = 0;
    int up = 0;
    // The callbacks hold the address of this Counter, so it must not move and has to exist for as
    // long as the hotkey can fire.
    void bind(THotkey& h)
    {
        h.SetOnKeyDown([this](THotkey&) { ++down; });
        h.SetOnKeyUp([this](THotkey&) { ++up; });
    }
};

TEST(Hotkey, NewHotkeyIsEmpty)
{
    THotkey h;
    EXPECT_EQ(h.Key(), 0);
    EXPECT_EQ(h.ShiftState(), 0);
    EXPECT_EQ(h.ListIndex(), 0);
    EXPECT_FALSE(h.Pressed());
}

TEST(Hotkey, CtrlAFiresOnceAndReleasesWithOrWithoutCtrl)
{
    THotkey h;
    Counter c;
    c.bind(h);
    h.SetKey('A');
    h.SetShiftState(kCtrlBit);

    h.KeyDown('A', 0); // A alone
    // The shift state has to match exactly, so an additional Shift fails just as a missing Ctrl
    // does.
    h.KeyDown('A', kCtrlBit | kShiftBit);
    h.KeyDown('B', kCtrlBit);
    EXPECT_EQ(c.down, 0);
    EXPECT_FALSE(h.Pressed());

    h.KeyUp('A'); // not pressed: no release
    EXPECT_EQ(c.up, 0);

    h.KeyDown('A', kCtrlBit);
    h.KeyDown('A', kCtrlBit); // auto-repeat
    EXPECT_EQ(c.down, 1);
    EXPECT_TRUE(h.Pressed());

    h.KeyUp('B');
    EXPECT_EQ(c.up, 0);
    h.KeyUp('A'); // Ctrl already released: the shift state is not compared
    EXPECT_EQ(c.up, 1);
    EXPECT_FALSE(h.Pressed());
    h.KeyUp('A');
    EXPECT_EQ(c.up, 1);

    // The release cleared the pressed flag, so the same keys fire a second time.
    h.KeyDown('A', kCtrlBit);
    EXPECT_EQ(c.down, 2);
}

TEST(Hotkey, KeyZeroNeverFiresAndCallbacksAreOptional)
{
    THotkey h;
    Counter c;
    c.bind(h);
    // A new hotkey has key 0 and shift state 0, so a plain comparison would match this event; key
    // 0 has to be excluded on its own.
    h.KeyDown(0, 0);
    h.KeyUp(0);
    EXPECT_EQ(c.down + c.up, 0);
    EXPECT_FALSE(h.Pressed());

    THotkey bare;
    bare.SetKey(' ');
    // The pressed flag follows the key even when there is no callback to call.
    bare.KeyDown(' ', 0);
    EXPECT_TRUE(bare.Pressed());
    bare.KeyUp(' ');
    EXPECT_FALSE(bare.Pressed());
}

TEST(Hotkey, CallbackGetsTheHotkey)
{
    THotkey h;
    h.SetKey('5');
    h.SetListIndex(3);
    int seen = -1;
    h.SetOnKeyDown([&](THotkey& k) { seen = k.ListIndex(); });
    h.KeyDown('5', 0);
    EXPECT_EQ(seen, 3);
}

TEST(Hotkey, StreamRecord)
{
    THotkey h;
    h.SetKey('Z');
    h.SetShiftState(kShiftBit | kAltBit);
    h.SetListIndex(7);

    QByteArray data;
    {
        // Locals are destroyed in reverse order: the writer ends before the buffer it writes to,
        // and both are gone before data is compared.
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        h.WriteToStream(w);
    }
    // Integer 90 (Int8), Shift true, Ctrl false, Alt true, Integer 7.
    const QByteArray expected("\x02\x5A\x09\x08\x09\x02\x07", 7);
    EXPECT_EQ(data, expected);

    THotkey back;
    back.SetKey('Q');
    // The hotkey is loaded while its old key counts as held. Loading must clear the flag, or the
    // new key would start out pressed and ignore its first press.
    back.KeyDown('Q', 0);
    {
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        back.ReadFromStream(r);
    }
    EXPECT_EQ(back.Key(), 'Z');
    EXPECT_EQ(back.ShiftState(), kShiftBit | kAltBit);
    EXPECT_EQ(back.ListIndex(), 7);
    EXPECT_FALSE(back.Pressed());
}

// A code that no key press gives is refused: taken as no key, the element would lose its hot key in silence.
TEST(Hotkey, StreamKeyOutsideSixteenBitsIsRefused)
{
    QByteArray data;
    {
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        // 65 + 65536 = 65601 has 65 in its low 16 bits, so cut to that size it would pass for a
        // valid 'A'.
        w.WriteInteger(std::int32_t{65 + 65536});
        w.WriteBoolean(false);
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t{0});
    }
    THotkey h;
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    try {
        h.ReadFromStream(r);
        ADD_FAILURE() << "read";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.kind(), EStreamError::InvalidValue);
        EXPECT_STREQ(e.what(), "Ung\xC3\xBCltiger Eigenschaftswert: Hotkey = 65601");
    }
}

TEST(Hotkey, KeyIndexAndCode)
{
    // Index 0 maps to code 0 and back, so the entry for no key takes part in the round trip.
    for (int i = 0; i < kHotkeyNameCount; ++i)
        EXPECT_EQ(KeyIndexOfCode(KeyCodeOfIndex(i)), i) << i;
    EXPECT_EQ(KeyIndexOfCode(32), 37);
    // Letters are offset by 54 and digits by 47: 65 - 54 = 11 and, below, 57 - 47 = 10.
    EXPECT_EQ(KeyIndexOfCode('A'), 11);
    EXPECT_EQ(KeyIndexOfCode('Z'), 36);
    EXPECT_EQ(KeyIndexOfCode('0'), 1);
    EXPECT_EQ(KeyIndexOfCode('9'), 10);
    // These include the neighbours of the valid codes: 31 and 33 around the space, 47 and 58
    // around the digits, 64 and 91 around the letters. The lower-case 97 has no entry either.
    for (int code : {0, 31, 33, 47, 58, 64, 91, 97, 0x70, 0xFFFF, -1})
        EXPECT_EQ(KeyIndexOfCode(code), 0) << code;
    for (int index : {-1, 0, 38, 1000})
        EXPECT_EQ(KeyCodeOfIndex(index), 0) << index;
}

TEST(Hotkey, KeyNames)
{
    // The first name is a translated text, so the table is built before the names are fetched.
    BuildTranslationTable();
    THotkey h;
    const auto& names = HotkeyNames();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kHotkeyNameCount));
    EXPECT_EQ(names[0], Translate("Kein"));
    EXPECT_NE(names[0], "???");
    EXPECT_EQ(names[1], " < 0 >");
    EXPECT_EQ(names[10], " < 9 >");
    EXPECT_EQ(names[11], " < A >");
    EXPECT_EQ(names[36], " < Z >");
    EXPECT_EQ(names[37], "<SPC>");
    for (int i = 1; i < kHotkeyNameCount; ++i) {
        const int code = KeyCodeOfIndex(i);
        // In " < A >" the key's character is at position 3. "<SPC>" has a C there, so the space is
        // left out.
        if (code != ' ') {
            EXPECT_EQ(names[static_cast<std::size_t>(i)][3], static_cast<char>(code)) << i;
        }
    }
}

} // namespace
} // namespace mx
