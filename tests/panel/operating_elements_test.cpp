// The operated elements: knob, slider, hex selector, joystick, thumbwheel and ASCII field, driven by offscreen
// mouse, wheel and key events, hot keys and web actions, with their records and published maps.

#include <gtest/gtest.h>

#include <cmath>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/bt_operating.h"
#include "panel/design.h"
#include "panel/element_records.h"
#include "panel/hex_input.h"
#include "panel/joystick.h"
#include "panel/keyboard_field.h"
#include "panel/panel_globals.h"
#include "panel/poti.h"
#include "panel/slider.h"
#include "panel/page_driver.h"
#include "panel/test_elements.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "core/property_page.h"

using namespace mx;
using namespace mx::test;

namespace {

// Sends one mouse event straight to the widget. sendEvent returns after the handler has run, so a
// test can check the element on the next line. As Qt reports it, a move names no button of its own
// but lists the held one, and a release lists none; a drag handler that looks at the held buttons
// depends on this.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The global position is derived from the local one, so a handler gets the same drag whichever
    // of the two it reads.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void press(QWidget* w, QPoint pos) { mouse(w, QEvent::MouseButtonPress, pos); }
void move(QWidget* w, QPoint pos) { mouse(w, QEvent::MouseMove, pos); }
void release(QWidget* w, QPoint pos) { mouse(w, QEvent::MouseButtonRelease, pos); }

// Sends a separate event for each notch, as a real wheel does, instead of one large delta; the
// elements are tested per event. Qt counts 120 units to a notch, so −5 becomes five events of
// −120.
void wheel(QWidget* w, int notches, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent e(QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    }
}

// With releaseToo false the key stays down afterwards, which the tests of a held key need. The
// text is what a typed character is taken from; a key without text, such as Shift, types nothing.
void key(QWidget* w, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString(),
         bool releaseToo = true)
{
    QKeyEvent down(QEvent::KeyPress, qtKey, mods, text);
    QCoreApplication::sendEvent(w, &down);
    if (releaseToo) {
        QKeyEvent up(QEvent::KeyRelease, qtKey, mods, text);
        QCoreApplication::sendEvent(w, &up);
    }
}

// Fixture for elements that stand in a design and are driven directly, without components or
// steps. Time comes from a fake clock that moves only when a test advances it, so delays are exact
// and cost no waiting.
class OperatingElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelTestClasses();
        RegisterOperatingClasses();
        Panel() = PanelSettings{};
        d.resize(600, 400);
        // A start other than 0 keeps a stored action time apart from WebActionTime 0, the value
        // the joystick has once its return is done.
        clock.tick = 1000;
        previousClock = SetClock(&clock);
    }
    // The clock in use is a member of this fixture and dies with it, so the former one must be
    // back before the members are destroyed.
    void TearDown() override { SetClock(previousClock); }

    // An element as in a run: taking input.
    template <class E> E* add(const char* name)
    {
        // The design creates the element from its registered class name and keeps it; the cast
        // below yields null if the name and the requested type do not match.
        TFP_Element* e = d.AddElement(name);
        e->SetElementEnabled(true);
        return dynamic_cast<E*>(e);
    }

    // The element's record read into a new element of the class: the refusal's message, or "read".
    std::string refused(TFP_Element& from, const char* cls)
    {
        // The target is a new element each time, so a record that was refused halfway leaves
        // nothing behind for the next call. Only EStreamError counts as a refusal; another
        // exception would fail the test.
        TFP_Element* to = add<TFP_Element>(cls);
        try {
            LoadElementBytes(*to, SaveElementBytes(from));
        } catch (const EStreamError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    }

    // Presses a hot key bound to the action index (key F1..F10 by slot) and releases it.
    static void hotkey(TFP_Element& e, int slot, int action, bool releaseToo = true)
    {
        // The slot picks both the binding and its key: 0x70 is the code of F1, so slot 2 listens
        // to F3. Tests use a different slot for each action, which keeps earlier bindings from
        // firing as well. The action is an index into the element's own list, so the same number
        // means different things on different elements.
        THotkey& hk = e.Hotkeys[std::size_t(slot)];
        hk.SetKey(std::uint16_t(0x70 + slot));
        hk.SetListIndex(action);
        e.HotkeyDown(hk.Key(), 0);
        if (releaseToo)
            e.HotkeyUp(hk.Key(), 0);
    }

    TDesign d;
    FakeClock clock;
    Clock* previousClock = nullptr;
};

} // namespace

// ---- rotary knob

TEST_F(OperatingElementTest, KnobValueCurvesRunFromEndToEnd)
{
    auto* k = add<TPoti>("TPoti");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->Resolution, 200);
    // The middle step tells the curves apart: with 100 of 200 steps the exponent is one half, so
    // curve 1 gives 100 × (√10 − 1) / 9 = 24.03 and curve 2 its mirror image, 75.97. At both ends
    // all three agree.
    const struct {
        int characteristic;
        int step;
        double value;
    } cases[] = {{0, 100, 50.0},  {1, 100, 100 * (std::sqrt(10.0) - 1) / 9}, {2, 100, 100 - 100 * (std::sqrt(10.0) - 1) / 9},
                 {0, 0, 0},       {1, 0, 0},     {2, 0, 0},
                 {0, 200, 100},   {1, 200, 100}, {2, 200, 100}};
    for (const auto& c : cases) {
        k->SetCharacteristic(c.characteristic);
        k->Position = std::int16_t(c.step);
        // Position is a plain field, so assigning it leaves the old value in place until this
        // call.
        k->ComputeValue();
        EXPECT_NEAR(k->GetValue(), c.value, 1e-9) << c.characteristic << " " << c.step;
    }
    k->SetCharacteristic(1);
    k->Position = 100;
    k->ComputeValue();
    // The same figure once more as a plain number, so that a slip in the formula of the table
    // above would not go unnoticed.
    EXPECT_NEAR(k->GetValue(), 24.0, 0.05);
}

TEST_F(OperatingElementTest, KnobSetValueSearchesFromTheCurrentStepInBothDirections)
{
    auto* k = add<TPoti>("TPoti");
    // A step is worth 0.5, so 33.3 lies between step 66 (33.0) and step 67 (33.5). The result is
    // the step below the value, not the nearer one.
    k->SetValue(33.3);
    EXPECT_EQ(k->Position, 66);
    EXPECT_DOUBLE_EQ(k->Value, 33.0);
    k->SetValue(1000); // limited to the range
    EXPECT_EQ(k->Position, 200);
    // The range goes from 0..100 to 0..50, then 100..50, then 100..0. Starting with 100 as the
    // lower end would make it equal to the upper one and be refused.
    k->SetToValue(50); // the setters refuse an end equal to the other one
    k->SetFromValue(100);
    k->SetToValue(0);
    k->Position = 0;
    k->ComputeValue();
    // On a falling range step 134 is worth 100 − 67 = 33.0, again the next value below 33.3,
    // although the search now sees values shrink as steps grow.
    k->SetValue(33.3);
    EXPECT_EQ(k->Position, 134);
    EXPECT_DOUBLE_EQ(k->Value, 33.0);

    // A range of only 0.0000001 is too narrow to search: by proportion the value would be step 160
    // of 200, but the knob stays at step 0.
    auto* narrow = add<TPoti>("TPoti");
    narrow->SetFromValue(5);
    narrow->SetToValue(5.0000001);
    narrow->SetValue(5.00000008);
    EXPECT_EQ(narrow->Position, 0);

    narrow->SetResolution(5);
    EXPECT_EQ(narrow->Resolution, 10);
    narrow->SetResolution(2000);
    EXPECT_EQ(narrow->Resolution, 1000);
}

TEST_F(OperatingElementTest, KnobFollowsDragsWheelKeysHotKeysAndWebActions)
{
    auto* k = add<TPoti>("TPoti");
    // Dragging is relative: only the distance from the press counts, not where on the knob it
    // began.
    press(k, QPoint(5, 20));
    move(k, QPoint(105, 20)); // one step per pixel to the right
    release(k, QPoint(105, 20));
    EXPECT_EQ(k->Position, 100);
    EXPECT_DOUBLE_EQ(k->Value, 50.0);
    press(k, QPoint(20, 40));
    // Both directions add up in one drag. 30 pixels up raise the knob from 100 to 130, then 520
    // pixels to the left would take it far below zero, and it stops at 0.
    move(k, QPoint(20, 10)); // up raises
    move(k, QPoint(-500, 10));
    release(k, QPoint(-500, 10));
    EXPECT_EQ(k->Position, 0);

    wheel(k, 3);
    EXPECT_EQ(k->Position, 3);
    // Five notches down from step 3 end at 0: the wheel stops at the end of the range and does not
    // wrap as the hex selector does.
    wheel(k, -5);
    EXPECT_EQ(k->Position, 0);
    key(k, Qt::Key_End);
    EXPECT_EQ(k->Position, 200);
    key(k, Qt::Key_PageDown);
    EXPECT_EQ(k->Position, 199);
    key(k, Qt::Key_Home);
    EXPECT_EQ(k->Position, 0);

    auto* dk = add<TDPoti>("TDPoti");
    // With 255 steps over 0..255 each step is worth 1, so position and value are the same number
    // here.
    EXPECT_EQ(dk->Resolution, 255);
    EXPECT_EQ(dk->ToValue, 255);
    // Half of 255 is 127.5, which this action cuts to 127; web action 105 below asks for the same
    // half and lands on 128.
    hotkey(*dk, 0, 3); // "= CTR"
    EXPECT_EQ(dk->Position, 127);
    hotkey(*dk, 1, 2); // "= MAX"
    EXPECT_EQ(dk->Position, 255);
    dk->PresetValue = 10;
    hotkey(*dk, 2, 4); // "= RST"
    EXPECT_EQ(dk->Position, 10);
    hotkey(*dk, 3, 6); // "= DEC"
    EXPECT_EQ(dk->Position, 9);
    // Codes 100 to 110 stand for 0 to 100 percent in tens, so 105 is one half of the travel.
    dk->WebAction(105);
    EXPECT_EQ(dk->Position, 128); // 127.5 to even
    EXPECT_EQ(dk->GetValue(), 128);
    // Codes on both sides of 100..110 must leave the knob alone, including 99 and 111 right beside
    // the range.
    for (int code : {0, 1, 99, 111, 200}) {
        dk->WebAction(std::uint8_t(code));
        EXPECT_EQ(dk->Position, 128) << code;
    }
    dk->WebAction(110);
    EXPECT_EQ(dk->Position, 255);
}

TEST_F(OperatingElementTest, KnobCentreDetentSnapsAndSwallowsFifteenDragEvents)
{
    auto* k = add<TPoti>("TPoti");
    k->CentreDetent = true;
    k->Position = 90;
    press(k, QPoint(0, 0));
    move(k, QPoint(20, 0)); // 90 -> 110 crosses the middle
    EXPECT_EQ(k->Position, 100);
    // After the snap these events, at x = 25 to 95, are taken without moving the knob, which gives
    // the user the feel of a notch.
    for (int i = 1; i <= 15; ++i) {
        move(k, QPoint(20 + 5 * i, 0));
        EXPECT_EQ(k->Position, 100) << i;
    }
    // The swallowed events still move the starting point of the drag, so only the way from 95 to
    // 100 counts. Without that the knob would jump by the whole distance since the snap.
    move(k, QPoint(100, 0)); // 5 pixels beyond the last swallowed event
    EXPECT_EQ(k->Position, 105);
    release(k, QPoint(100, 0));

    // Starting exactly in the middle must not count as crossing it, or the knob could not be
    // dragged away from its centre.
    k->Position = 100;
    press(k, QPoint(0, 0));
    move(k, QPoint(5, 0)); // leaving the middle does not snap
    EXPECT_EQ(k->Position, 105);
    release(k, QPoint(5, 0));
}

TEST_F(OperatingElementTest, KnobPointerAndScaleGeometry)
{
    auto* k = add<TPoti>("TPoti");
    k->resize(100, 100);
    const int f = k->FrameWidth();
    // The middle step points just left of straight up: 1.6 rad, not pi/2.
    k->Position = 100;
    const QPoint top = k->DotCentre();
    // Screen y grows downwards, hence the negative angle for a pointer that looks up. At 1.6 rad x
    // falls about half a pixel short of 50 and rounds to 49; with pi/2 it would be 50.
    EXPECT_EQ(top, QPoint(int(std::lround(std::cos(-1.6) * (100 - f) / 5 + 50)),
                          int(std::lround(std::sin(-1.6) * (100 - f) / 5 + 50))));
    EXPECT_LT(top.x(), 50);
    k->Position = 0;
    // The picture is taken after the step is set, so the dot is looked up where this position
    // draws it.
    const QImage img = k->grab().toImage();
    const QPoint dot = k->DotCentre();
    EXPECT_EQ(QColor(img.pixel(dot)), QColor(192, 192, 192)); // the pointer's colour
    EXPECT_LT(dot.x(), 50);
    EXPECT_GT(dot.y(), 50); // step 0 lies at the lower left
}

TEST_F(OperatingElementTest, KnobRecordLayoutRoundTripAndOldVersion)
{
    auto* k = add<TPoti>("TPoti");
    k->SetToValue(10);
    k->PresetValue = 2.5;
    k->KnobStyle = 3;
    k->CentreDetent = true;
    k->resize(60, 60);
    const QByteArray own = OwnRecordPart(*k);
    // The size is checked with ASSERT because the fixed offsets below would otherwise read past
    // the end of a short record.
    ASSERT_GE(own.size(), 31);
    EXPECT_EQ(own.left(4), QByteArray::fromHex("C0C0C000"));
    double to = 0;
    // Copied byte by byte, since the number sits at an offset in a byte array and a cast pointer
    // need not be aligned for a double.
    std::memcpy(&to, own.constData() + 12, 8);
    EXPECT_EQ(to, 10.0);
    EXPECT_EQ(own.mid(20, 3), QByteArray::fromHex("C80000")); // 200 steps, linear
    const QByteArray bytes = SaveElementBytes(*k);
    auto* back = add<TPoti>("TPoti");
    LoadElementBytes(*back, bytes);
    // Writing the loaded element again and comparing all bytes covers fields that are not checked
    // by name.
    EXPECT_EQ(SaveElementBytes(*back), bytes);
    EXPECT_EQ(back->Position, 50); // loaded at its preset 2.5 of 0..10
    EXPECT_EQ(back->size(), QSize(60, 60));

    // Version 2: only the first six fields follow the base part.
    QByteArray old = OldBaseRecord("Knob", 2);
    // The 31 bytes carry the upper end of 10 but not the knob style, so the old record yields
    // style 0 and not the 3 set on the source element.
    old += own.left(31);
    auto* v2 = add<TPoti>("TPoti");
    LoadElementBytes(*v2, old, 2);
    EXPECT_EQ(v2->size(), QSize(40, 40));
    EXPECT_EQ(v2->KnobStyle, 0);
    EXPECT_DOUBLE_EQ(v2->ToValue, 10.0);
}

// ---- slider

TEST_F(OperatingElementTest, SliderGeometryAndValuesFollowTheThumb)
{
    auto* s = add<TSlider>("TSlider");
    EXPECT_EQ(s->size(), QSize(32, 160));
    EXPECT_EQ(QRect(QPoint(s->TrackLeft, s->TrackTop), QPoint(s->TrackRight, s->TrackBottom)),
              QRect(QPoint(14, 5), QPoint(17, 154)));
    // The thumb travels from 11 to 149, which is 138 pixels; most numbers in the slider tests come
    // from this span.
    EXPECT_EQ(s->TrackStart, 11);
    EXPECT_EQ(s->TrackEnd, 149);
    EXPECT_EQ(s->GetStellung(), 11);
    EXPECT_EQ(s->GetWert(), 0);

    // Positions count from the bottom, mouse coordinates from the top: position 11 on a slider 160
    // high lies at y = 149.
    press(s, QPoint(16, 160 - 11)); // on the thumb
    move(s, QPoint(16, 80));
    release(s, QPoint(16, 80));
    EXPECT_EQ(s->GetStellung(), 80);
    // Position 80 is exactly the middle of the travel, (80 − 11) / 138 = 0.5, so the value is half
    // of 255.
    EXPECT_EQ(s->GetWert(), 128); // 127.5 to even
    s->GanzWert = false;
    EXPECT_DOUBLE_EQ(double(s->GetWert()), 127.5);
    s->GanzWert = true;
    s->Characteristic = 1;
    // The curve starts from the exact half: 255 × 0.24025 = 61.3 gives 61. Starting from the
    // already rounded 128 would give 61.7 and thus 62.
    EXPECT_EQ(s->GetWert(), 61);
    s->Characteristic = 0;

    // Codes 100 to 120 stand for 0 to 100 percent in steps of 5, so 110 is the middle, 11 + 69 =
    // 80.
    s->WebAction(110);
    EXPECT_EQ(s->GetStellung(), 80);
    s->WebAction(99); // not on the page
    s->WebAction(121);
    EXPECT_EQ(s->GetStellung(), 80);
    s->WebAction(120);
    EXPECT_EQ(s->GetStellung(), 149);

    // Turning the slider swaps its sides; the value has to survive although the thumb is placed
    // anew on the other axis.
    s->SetWert(128);
    s->SetSenkrecht(false);
    EXPECT_EQ(s->size(), QSize(160, 32));
    EXPECT_EQ(s->GetWert(), 128);
}

TEST_F(OperatingElementTest, SliderPressBesideTheThumbCatchesItWithinFourPixels)
{
    auto* s = add<TSlider>("TSlider");
    // A press off the thumb does not make it jump. The mouse must first come within 4 pixels of
    // it, here from 31 down to 15 with the thumb at 11, and only later moves carry it along.
    press(s, QPoint(16, 160 - 31)); // 20 pixels above the thumb
    move(s, QPoint(16, 160 - 25));
    EXPECT_EQ(s->GetStellung(), 11);
    move(s, QPoint(16, 160 - 15)); // within 4 pixels: caught, not yet moved
    EXPECT_EQ(s->GetStellung(), 11);
    move(s, QPoint(16, 160 - 60));
    // A dragged thumb rests at the pixel of its whole value, not simply under the mouse, so the
    // expected place goes through the value and back.
    EXPECT_EQ(s->GetStellung(), s->ValueToPixel(s->PixelToValue(60)));
    release(s, QPoint(16, 100));
}

TEST_F(OperatingElementTest, SliderWheelStepsAValueOrAPixel)
{
    auto* shortOne = add<TSlider>("TSlider"); // 138 pixels for 256 values: a pixel per notch
    wheel(shortOne, 1);
    EXPECT_EQ(shortOne->GetStellung(), 12);
    // One pixel is worth 255 / 138 = 1.85, rounded to 2. A step of one value would be only about
    // half a pixel, too little to move the thumb.
    EXPECT_EQ(shortOne->GetWert(), 2);
    auto* tall = add<TSlider>("TSlider");
    tall->resize(32, 400); // 378 pixels: a value per notch
    wheel(tall, 1);
    EXPECT_EQ(tall->GetWert(), 1);
    key(tall, Qt::Key_End);
    EXPECT_EQ(tall->GetWert(), 255);
    wheel(tall, -1);
    EXPECT_EQ(tall->GetWert(), 254);
}

TEST_F(OperatingElementTest, SliderCentreDetentAndEmptyRange)
{
    auto* s = add<TSlider>("TSlider");
    s->CentreDetent = true;
    press(s, QPoint(16, 160 - 11));
    // The middle of 11..149 is 80, and the jump from 11 to 120 passes over it.
    move(s, QPoint(16, 160 - 120)); // across the middle (80)
    EXPECT_EQ(s->GetStellung(), 80);
    // Ten further events are swallowed at the centre, where the knob swallows fifteen; the
    // eleventh moves the thumb.
    for (int i = 0; i < 10; ++i)
        move(s, QPoint(16, 160 - 130));
    EXPECT_EQ(s->GetStellung(), 80);
    move(s, QPoint(16, 160 - 130));
    // Released from the centre, the slider goes to where the mouse is, at 130. The knob in its own
    // test moves on only by the pixels dragged since the last swallowed event.
    EXPECT_EQ(s->GetStellung(), s->ValueToPixel(s->PixelToValue(130)));
    release(s, QPoint(16, 30));

    auto* flat = add<TSlider>("TSlider");
    // Equal ends leave no span to divide by. The value is then the common end, and dragging keeps
    // the thumb at the start of its track.
    flat->SetMinWert(7);
    flat->SetMaxWert(7);
    EXPECT_EQ(flat->GetWert(), 7);
    press(flat, QPoint(16, 149));
    move(flat, QPoint(16, 40));
    release(flat, QPoint(16, 40));
    EXPECT_EQ(flat->GetWert(), 7);
    EXPECT_EQ(flat->GetStellung(), flat->TrackStart);
}

// ---- hex selector

TEST_F(OperatingElementTest, HexSelectorStepsAndWraps)
{
    auto* h = add<THexInput>("THexInput");
    // The wrap depends on the mode: 15 goes to 0 in hexadecimal, 9 goes to 0 in decimal, and the
    // same holds backwards. The last two cases make sure that steps inside the range stay plain.
    const struct {
        bool decimal;
        int start;
        bool up;
        int result;
    } cases[] = {{false, 15, true, 0}, {false, 0, false, 15}, {true, 9, true, 0}, {true, 0, false, 9},
                 {false, 7, true, 8},  {true, 4, false, 3}};
    for (const auto& c : cases) {
        h->DecimalMode = c.decimal;
        h->SetStand(c.start);
        (c.up ? h->PlusButton : h->MinusButton)->click();
        EXPECT_EQ(h->Stand(), c.result) << c.decimal << " " << c.start;
    }
    h->DecimalMode = false;
    h->SetStand(10);
    wheel(h, 1);
    EXPECT_EQ(h->Stand(), 11);
    key(h, Qt::Key_End);
    EXPECT_EQ(h->Stand(), 15);
    key(h, Qt::Key_Home);
    EXPECT_EQ(h->Stand(), 0);
    // Action 5 steps down, so from 0 it wraps to 15 like the minus button.
    h->WebAction(5);
    EXPECT_EQ(h->Stand(), 15);
    hotkey(*h, 0, 5); // "= DEC"
    EXPECT_EQ(h->Stand(), 14);

    // Values beyond the range are kept as they come: a preset of 12 in the range 0..9 shows "C".
    h->DecimalMode = true;
    h->PresetValue = 12;
    h->ResetToDefault();
    EXPECT_EQ(h->Stand(), 12);
    // The digit is chosen while painting, so the element has to be drawn before DigitChar can be
    // checked.
    h->grab();
    EXPECT_EQ(h->DigitChar, 'C');
    h->DecimalMode = false;
    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    // A settings value beyond F is kept and saved again; the digit shown stays the last one.
    ini.WriteInteger("P.HI1", "Value", 40);
    // The element's name completes the section, P.HI1; it must be set before loading, or the entry
    // would not be found.
    h->ElementName = "HI1";
    h->LoadSettings(ini, "P", false);
    EXPECT_EQ(h->Stand(), 40);
    h->grab();
    EXPECT_EQ(h->DigitChar, 'C');
    // Overwritten first, so that the 40 read below can only come from SaveSettings and not from
    // the earlier entry.
    ini.WriteInteger("P.HI1", "Value", 0);
    h->SaveSettings(ini, "P");
    EXPECT_EQ(ini.ReadInteger("P.HI1", "Value", 0), 40);
    ini.WriteInteger("P.HI1", "Value", 7);
    h->LoadSettings(ini, "P", false);
    EXPECT_EQ(h->Stand(), 7);
    // A preset different from the current 7 shows which of the two a missing entry leaves: the
    // selector keeps 7 and does not fall back to 3.
    h->PresetValue = 3;
    EXPECT_TRUE(h->LoadSettings(ini, "Q", false)); // missing: the input stays as it is
    EXPECT_EQ(h->Stand(), 7);
}

// ---- joystick

TEST_F(OperatingElementTest, JoystickMapsPixelsAndPercentWithACentreSnap)
{
    auto* j = add<TFPJoystick>("TFPJoystick");
    EXPECT_EQ(j->FrameWidth(), 8);
    EXPECT_EQ(j->XMin, 18);
    EXPECT_EQ(j->XMax, 78);
    EXPECT_EQ(j->YMin, 18);
    EXPECT_EQ(j->YMax, 78);
    EXPECT_EQ(j->CentrePixel(), QPoint(48, 48));
    EXPECT_EQ(j->GetPosition(), QPoint(0, 0));

    press(j, QPoint(48, 48)); // on the knob
    EXPECT_TRUE(j->KnobHeld);
    // The target lies beyond the travel of 18..78 on both axes, so each is limited by itself to
    // 100 percent; up counts as positive y.
    move(j, QPoint(95, 0));
    EXPECT_EQ(j->GetPosition(), QPoint(100, 100));
    move(j, QPoint(50, 96 - 70)); // x within 4 pixels of the centre line
    // x is 2 pixels off the centre and snaps to 0, while y stays free: (48 − 26) / 30 = 73.3
    // percent, rounded to 73.
    EXPECT_EQ(j->GetPosition(), QPoint(0, 73));
    release(j, QPoint(50, 26));
    EXPECT_FALSE(j->KnobHeld);
    EXPECT_EQ(j->GetPosition(), QPoint(0, 73));

    j->AutoReturn = true;
    j->Preset = QPoint(-50, 20);
    // The knob no longer stands in the centre, so the press goes to where its widget is now; a
    // press elsewhere would not be on the knob.
    press(j, j->Knob->geometry().center());
    move(j, QPoint(10, 10));
    release(j, QPoint(10, 10));
    EXPECT_EQ(j->GetPosition(), QPoint(-50, 20));

    // The wheel moves the knob by one pixel a notch, vertically by itself and horizontally with
    // Shift, so the result is checked in pixels rather than percent.
    wheel(j, 2);
    EXPECT_EQ(j->GetKnobPixel(), j->PercentToPixel(QPoint(-50, 20)) + QPoint(0, 2));
    wheel(j, 1, Qt::ShiftModifier);
    EXPECT_EQ(j->GetKnobPixel(), j->PercentToPixel(QPoint(-50, 20)) + QPoint(1, 2));
    key(j, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(j->GetKnobPixel().x(), 78);
}

TEST_F(OperatingElementTest, JoystickWebActionsReturnToThePreset250msLater)
{
    auto* j = add<TFPJoystick>("TFPJoystick");
    // The actions number a grid of five by five fields row by row from the top left: 100 is the
    // top left corner, 112 the centre and 124 the bottom right.
    j->WebAction(112);
    EXPECT_EQ(j->GetPosition(), QPoint(0, 0));
    j->AutoReturn = true;
    j->WebAction(100);
    EXPECT_EQ(j->GetPosition(), QPoint(-100, 100));
    // Exactly 250 ms is not late enough; the return needs one millisecond more.
    clock.AdvanceMs(250);
    EXPECT_EQ(j->GetPosition(), QPoint(-100, 100));
    clock.AdvanceMs(1);
    EXPECT_EQ(j->GetPosition(), QPoint(-100, 100)); // the read that returns it still answers the web position
    // Reading the position is what carries out the return, so the number of reads matters here:
    // this second one is the first to see the preset, and the stored time is cleared by then.
    EXPECT_EQ(j->GetPosition(), QPoint(0, 0));
    EXPECT_EQ(j->WebActionTime, 0u);
    j->WebAction(130); // not on the page
    EXPECT_EQ(j->GetPosition(), QPoint(0, 0));

    // A direction hot key held acts like a spring-loaded stick.
    THotkey& hk = j->Hotkeys[0];
    hk.SetKey('N');
    hk.SetListIndex(3); // "= N"
    // Only the release brings the stick back, with no delay as after a web action, because
    // AutoReturn is still on from above.
    j->HotkeyDown('N', 0);
    EXPECT_EQ(j->GetPosition(), QPoint(0, 100));
    j->HotkeyUp('N', 0);
    EXPECT_EQ(j->GetPosition(), QPoint(0, 0));
}

// ---- thumbwheel

TEST_F(OperatingElementTest, ThumbwheelQueuesRollStepsAndTurnsItsKnurl)
{
    auto* t = add<TFPRaendel>("TFPRaendel");
    EXPECT_EQ(t->size(), QSize(16, 32));
    std::vector<int> offsets;
    for (int i = 0; i < 3; ++i) {
        wheel(t, 1);
        // On an upright wheel each roll up lowers the offset by one; a horizontal wheel counts the
        // other way.
        offsets.push_back(t->KnurlOffset);
    }
    EXPECT_EQ(offsets, (std::vector<int>{4, 3, 2}));
    ASSERT_EQ(t->RollEvents.size(), 3u);
    for (const TWheelEvent& e : t->RollEvents)
        EXPECT_TRUE(e.Up);
    // Cleared between the kinds of input, since nothing takes events off the queue without a
    // running component and the counts would add up.
    t->RollEvents.clear();

    press(t, QPoint(8, 20));
    move(t, QPoint(8, 10));
    move(t, QPoint(8, -30)); // a fast drag: one step per event, not per pixel
    release(t, QPoint(8, -30));
    EXPECT_EQ(t->RollEvents.size(), 2u);
    t->RollEvents.clear();

    // One key, one web action and one hot key, mixed in direction, so that the order in the queue
    // is checked along with the number.
    key(t, Qt::Key_PageDown);
    t->WebAction(4);
    hotkey(*t, 0, 2); // "= DEC"
    ASSERT_EQ(t->RollEvents.size(), 3u);
    EXPECT_FALSE(t->RollEvents[0].Up);
    EXPECT_TRUE(t->RollEvents[1].Up);
    EXPECT_FALSE(t->RollEvents[2].Up);
}

// ---- ASCII field

TEST_F(OperatingElementTest, KeyboardFieldRemembersTheLastCharacterAndTheHeldKey)
{
    auto* k = add<TTastatur>("TTastatur");
    EXPECT_EQ(k->size(), QSize(128, 32));
    // Keys go to the text area inside the field, which has the input; the press is sent alone so
    // that the held state can be seen.
    key(k->Memo, Qt::Key_A, Qt::NoModifier, "a", false);
    EXPECT_EQ(k->LastChar, 97);
    EXPECT_TRUE(k->KeyHeld);
    // The last argument marks the release as auto-repeat, which the system sends while the key is
    // still down.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);
    QCoreApplication::sendEvent(k->Memo, &repeatUp);
    EXPECT_TRUE(k->KeyHeld); // auto-repeat keeps it held
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(k->Memo, &up);
    EXPECT_FALSE(k->KeyHeld);

    key(k->Memo, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(k->LastChar, 13);
    EXPECT_EQ(k->Memo->blockCount(), 2);
    // Shift brings no text, so it neither replaces the last character nor counts as a held key,
    // although no release was sent.
    key(k->Memo, Qt::Key_Shift, Qt::ShiftModifier, QString(), false);
    EXPECT_EQ(k->LastChar, 13);
    EXPECT_FALSE(k->KeyHeld);
    EXPECT_EQ(k->Memo->toPlainText(), QStringLiteral("a\n"));

    // Slot 4 is the highest valid index of the five hot keys. Clearing empties the text but keeps
    // the last character, here 13.
    hotkey(*k, 4, 1); // "= CLR" on the fifth and last hot key
    EXPECT_TRUE(k->Memo->toPlainText().isEmpty());
    EXPECT_EQ(k->LastChar, 13);
    EXPECT_EQ(k->Hotkeys.size(), 5u);
}

TEST_F(OperatingElementTest, KeyboardFieldKeepsItsTextColourForASystemColourRecord)
{
    auto* k = add<TTastatur>("TTastatur");
    // The colour really shown is noted before saving, because the record holds only a reference to
    // a system colour and no red, green and blue values.
    const QColor shown = k->Memo->palette().color(QPalette::Text);
    QByteArray bytes = SaveElementBytes(*k); // font colour still the system's window text
    auto* back = add<TTastatur>("TTastatur");
    LoadElementBytes(*back, bytes);
    EXPECT_EQ(back->Memo->palette().color(QPalette::Text), shown);
    // System colours have the top bit set, as in 0x80000008, and are therefore negative in this
    // signed type.
    EXPECT_LT(back->FontColour(), 0);
    // Its page left with OK and no colour chosen keeps the system colour (0x80000008): the record as read.
    {
        // Each page driver has its own block, so it is gone before the next one is set up.
        PageDriver ok([](TPropPage&) {});
        EXPECT_EQ(back->EditElementProperties(), kPropOk);
    }
    EXPECT_EQ(back->FontColour(), TColor(0x80000008));
    EXPECT_EQ(SaveElementBytes(*back), bytes);
    // A colour chosen on the page is stored.
    {
        PageDriver red(
            [](TPropPage& page) { PageDriver::row<TColorProp>(page, TPropKind::Color)->Color = 0x0000FF; });
        EXPECT_EQ(back->EditElementProperties(), kPropOk);
    }
    EXPECT_EQ(back->FontColour(), TColor(0x0000FF));
    // The lowest byte of the colour is red, so 0x0000FF has to show as QColor(255, 0, 0).
    k->SetFontColour(0x0000FF);
    bytes = SaveElementBytes(*k);
    LoadElementBytes(*back, bytes);
    EXPECT_EQ(back->Memo->palette().color(QPalette::Text), QColor(255, 0, 0));
}

// ---- all of them

TEST_F(OperatingElementTest, RecordsReadBackAsWritten)
{
    for (const char* name :
         {"TPoti", "TDPoti", "TSlider", "TDSlider", "THexInput", "TFPJoystick", "TFPRaendel", "TTastatur"}) {
        TFP_Element* e = d.AddElement(name);
        e->Hint = "Changed";
        e->resize(e->width() + 8, e->height() + 16);
        // The setter is used for the slider because it also swaps width and height; the other
        // elements get plain fields changed, away from their defaults, so that a field lost in the
        // record would show.
        if (auto* s = dynamic_cast<TSlider*>(e))
            s->SetSenkrecht(false);
        if (auto* j = dynamic_cast<TFPJoystick*>(e))
            j->Preset = QPoint(30, -40);
        if (auto* t = dynamic_cast<TFPRaendel*>(e))
            t->Waagerecht = true;
        if (auto* h = dynamic_cast<THexInput*>(e))
            h->DecimalMode = true;
        const QByteArray bytes = SaveElementBytes(*e);
        TFP_Element* back = d.AddElement(name);
        LoadElementBytes(*back, bytes);
        EXPECT_EQ(SaveElementBytes(*back), bytes) << name;
        EXPECT_EQ(back->size(), e->size()) << name;
    }
}

TEST_F(OperatingElementTest, SettingsComeBack)
{
    // The folder is declared before the file object and so outlives it.
    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    auto* k = add<TPoti>("TPoti");
    auto* s = add<TSlider>("TSlider");
    auto* j = add<TFPJoystick>("TFPJoystick");
    auto* t = add<TTastatur>("TTastatur");
    k->ElementName = "PT1";
    s->ElementName = "SR1";
    j->ElementName = "JST1";
    t->ElementName = "KB1";
    k->SetValue(42);
    // The slider keeps a pixel, not a value: 102 becomes position 66, and reading 66 back gives
    // 101.6, rounded to 102.
    s->SetWert(102);
    j->SetPosition(QPoint(-20, 60));
    t->LastChar = 65;
    for (TFP_Element* e : std::initializer_list<TFP_Element*>{k, s, j, t})
        e->SaveSettings(ini, "Main");
    EXPECT_EQ(ini.ReadInteger("Main.JST1", "ValueY", 0), 60);
    // All four are moved away from the saved values, so that the checks at the end cannot pass on
    // leftovers.
    k->ResetToDefault();
    s->ResetToDefault();
    j->ResetToDefault();
    t->LastChar = 0;
    for (TFP_Element* e : std::initializer_list<TFP_Element*>{k, s, j, t}) {
        // Both forms of the call are run on each element; the values are checked only after the
        // second, with false.
        EXPECT_TRUE(e->LoadSettings(ini, "Main", true)) << e->ClassName();
        e->LoadSettings(ini, "Main", false);
    }
    EXPECT_EQ(k->GetValue(), 42);
    EXPECT_EQ(s->GetWert(), 102);
    EXPECT_EQ(j->GetPosition(), QPoint(-20, 60));
    EXPECT_EQ(t->LastChar, 65);
    // With true a missing section is reported as false; with false the hex selector returns true
    // for one and stays as it is.
    EXPECT_FALSE(k->LoadSettings(ini, "Other", true));
}

TEST_F(OperatingElementTest, WebPagesOfferTheirImageMaps)
{
    QTemporaryDir dir;
    // The slash at the end belongs to the setting, as file names are put directly behind it.
    Panel().WebServerFolder = dir.path() + QLatin1Char('/');
    auto areasOf = [](const QStringList& lines) {
        QStringList areas;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("<area")))
                areas << l;
        return areas;
    };
    auto* k = add<TPoti>("TPoti");
    k->QualifiedName = "MainModul.PT1";
    k->resize(50, 50);
    QStringList lines;
    k->WriteHtmlBody(lines);
    // Checked with ASSERT, since the fixed indexes below would fail hard on a shorter list.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("<img src=\"\\TempFiles\\MainModul.PT1.jpg\" border=\"0\" "
                                       "alt=\"Potentiometer\" usemap=\"#MainModul.PT1\">"));
    EXPECT_EQ(lines[1], QStringLiteral("<map name=\"MainModul.PT1\">"));
    EXPECT_EQ(lines.last(), QStringLiteral("</map>"));
    QStringList areas = areasOf(lines);
    // One area for each of the knob's web actions, 100 to 110. Each is a polygon starting in the
    // middle of the 50 pixel image, like a slice of a cake.
    ASSERT_EQ(areas.size(), 11);
    EXPECT_TRUE(areas[0].startsWith(QStringLiteral("<area shape=\"poly\" coords=\"25,25,10,50,0,35\" ")));
    EXPECT_TRUE(areas[0].contains(QStringLiteral("Action=100")));
    EXPECT_TRUE(areas[10].contains(QStringLiteral("coords=\"25,25,50,35,40,50\"")));
    EXPECT_TRUE(areas[10].contains(QStringLiteral("title=\"100%\"")));

    auto* s = add<TSlider>("TSlider");
    s->QualifiedName = "MainModul.SR1";
    lines.clear();
    s->WriteHtmlBody(lines);
    areas = areasOf(lines);
    ASSERT_EQ(areas.size(), 21);
    // Bands of span/21 from the low end; names in steps of 5 %.
    EXPECT_TRUE(areas[0].startsWith(QStringLiteral("<area shape=\"rect\" coords=\"0,149,32,142\" ")));
    EXPECT_TRUE(areas[1].contains(QStringLiteral("title=\"5%\"")));
    // A band is 138 / 21 = 6.57 pixels high. The first runs from 149 up to 142, the last from 11 +
    // 6.57 = 17.57, rounded to 18, to 11.
    EXPECT_TRUE(areas[20].contains(QStringLiteral("coords=\"0,18,32,11\"")));

    auto* j = add<TFPJoystick>("TFPJoystick");
    j->QualifiedName = "MainModul.JST1";
    lines.clear();
    j->WriteHtmlBody(lines);
    areas = areasOf(lines);
    ASSERT_EQ(areas.size(), 25);
    EXPECT_TRUE(areas[0].contains(QStringLiteral("coords=\"0,0,19,19\"")));
    // A field is 96 / 5 = 19.2 pixels wide, so the last one starts at 76.8, rounded to 77;
    // rounding each edge from the exact width leaves no gap that grows across the image.
    EXPECT_TRUE(areas[24].contains(QStringLiteral("coords=\"77,77,96,96\"")));
    EXPECT_TRUE(areas[24].contains(QStringLiteral("Action=124")));

    auto* h = add<THexInput>("THexInput");
    h->QualifiedName = "MainModul.HI1";
    lines.clear();
    h->WriteHtmlBody(lines);
    areas = areasOf(lines);
    ASSERT_EQ(areas.size(), 3);
    EXPECT_TRUE(areas[0].contains(QStringLiteral("Action=4")));
    EXPECT_TRUE(areas[1].contains(QStringLiteral("Action=5")));
    // The digit itself is an area too, with action 0, beside the two that step up and down.
    EXPECT_TRUE(areas[2].contains(QStringLiteral("Action=0")));
    EXPECT_TRUE(areas[2].contains(QStringLiteral("coords=\"0,0,27,41\"")));

    auto* t = add<TFPRaendel>("TFPRaendel");
    t->QualifiedName = "MainModul.RDL1";
    t->Waagerecht = true;
    t->resize(32, 16);
    lines.clear();
    t->WriteHtmlBody(lines);
    areas = areasOf(lines);
    ASSERT_EQ(areas.size(), 2);
    // On a horizontal wheel the right half rolls up, so the split runs along x at 16 of 32.
    EXPECT_TRUE(areas[0].contains(QStringLiteral("coords=\"16,0,32,16\"")));
    EXPECT_TRUE(areas[0].contains(QStringLiteral("title=\"UP\"")));

    lines.clear();
    k->WriteHtmlDetails(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("<meta http-equiv=\"refresh\" content=\"3\">")));
    EXPECT_TRUE(QFile::exists(dir.filePath("TempFiles/MainModul.PT1.JPG")));
}

// ---- properties dialogs


TEST_F(OperatingElementTest, SliderDialogTakesWholeNumbersAndLimitsThePreset)
{
    MessageCapture messages;
    auto* s = add<TSlider>("TSlider");
    // In editing mode the slider goes to its preset once the page is left with OK, which the value
    // check below relies on.
    s->userEdit = true;
    {
        // The callback plays the user: it gets the open page, types into the rows and returns. An
        // ASSERT in it leaves only the callback, not the test.
        PageDriver driver([](TPropPage& page) {
            auto* range = PageDriver::row<TRangeProp>(page, TPropKind::Range);
            ASSERT_NE(range, nullptr);
            range->Text1 = "10";
            range->Text2 = "200";
            PageDriver::row<TEditProp>(page, TPropKind::Edit)->Text = "300";
        });
        EXPECT_EQ(s->EditElementProperties(), kPropOk);
    }
    EXPECT_EQ(s->MinWert(), 10);
    EXPECT_EQ(s->MaxWert(), 200);
    // 300 is limited by the new upper end of 200, not by the old 255, so the range has to be
    // applied before the preset.
    EXPECT_EQ(s->PresetValue, 200);
    EXPECT_EQ(s->GetWert(), 200); // reset to the preset while edited by the user
    EXPECT_TRUE(messages.empty());
    {
        PageDriver driver([](TPropPage& page) {
            // A comma number is refused, as the slider takes whole numbers only; the preset of 20
            // typed with it is dropped too, though it would fit.
            PageDriver::row<TRangeProp>(page, TPropKind::Range)->Text1 = "1,5";
            PageDriver::row<TEditProp>(page, TPropKind::Edit)->Text = "20";
        });
        s->EditElementProperties();
    }
    EXPECT_EQ(messages.lastText(), QStringLiteral("'1,5' is not a valid integer value"));
    EXPECT_EQ(s->MinWert(), 10);
    EXPECT_EQ(s->PresetValue, 200); // nothing after the refused text was applied
}

TEST_F(OperatingElementTest, KnobDialogReadsItsTextsAndDigitalKnobsHideTheRange)
{
    auto* k = add<TPoti>("TPoti");
    {
        PageDriver driver([](TPropPage& page) {
            auto* range = PageDriver::row<TRangeProp>(page, TPropKind::Range);
            ASSERT_NE(range, nullptr);
            range->Text1 = "-5";
            // The knob, unlike the slider, takes fractions, and the comma is read as the decimal
            // sign.
            range->Text2 = "5,5";
            PageDriver::row<TEditProp>(page, TPropKind::Edit)->Text = "1";
            EXPECT_EQ(page.HelpContext, 18150);
        });
        k->EditElementProperties();
    }
    EXPECT_DOUBLE_EQ(k->FromValue, -5);
    EXPECT_DOUBLE_EQ(k->ToValue, 5.5);
    EXPECT_DOUBLE_EQ(k->PresetValue, 1);
    press(k, QPoint(5, 5)); // the first press after the dialog turns the knob
    EXPECT_TRUE(k->Dragging);
    release(k, QPoint(5, 5));

    auto* dk = add<TDPoti>("TDPoti");
    PageDriver driver([](TPropPage& page) {
        // The row is looked up by its kind, so null means that the page has no range at all.
        EXPECT_EQ(PageDriver::row<TRangeProp>(page, TPropKind::Range), nullptr);
        EXPECT_EQ(page.HelpContext, 18110);
    });
    dk->EditElementProperties();
    EXPECT_DOUBLE_EQ(dk->ToValue, 255);
}

// Abbrechen after typed texts leaves the knob as it was: its numbers with every digit and, while the panel is
// edited, its place (the next run may start from it).
TEST_F(OperatingElementTest, KnobDialogLeftWithAbbrechenKeepsEverything)
{
    auto* k = add<TPoti>("TPoti");
    // A third has no exact decimal text. Had the page written its shown text back, digits would be
    // lost, and the exact comparisons below would notice.
    k->FromValue = 1.0 / 3;
    k->ToValue = 100;
    k->PresetValue = 2.0 / 3;
    k->userEdit = true;
    // Set after the range, and to a value other than the preset, so that a reset to the preset
    // would change the position.
    k->SetValue(40);
    const int position = k->Position;
    // The driver's second argument is the way the page is left; the texts are typed first, so
    // there is something to discard.
    PageDriver driver(
        [](TPropPage& page) {
            auto* range = PageDriver::row<TRangeProp>(page, TPropKind::Range);
            ASSERT_NE(range, nullptr);
            range->Text1 = "-5";
            range->Text2 = "5,5";
            PageDriver::row<TEditProp>(page, TPropKind::Edit)->Text = "1";
        },
        kPropCancel);
    EXPECT_EQ(k->EditElementProperties(), kPropCancel);
    EXPECT_EQ(k->FromValue, 1.0 / 3);
    EXPECT_EQ(k->ToValue, 100);
    EXPECT_EQ(k->PresetValue, 2.0 / 3);
    EXPECT_EQ(k->Position, position);
}

TEST_F(OperatingElementTest, PaintedSliderHexSelectorAndThumbwheel)
{
    auto* s = add<TSlider>("TSlider");
    QImage img = s->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(15, 40)), QColor(192, 192, 192)); // the groove, not focused
    EXPECT_EQ(QColor(img.pixel(s->TrackLeft, 40)), QColor(0, 0, 0)); // its sunken left edge
    const QRect thumb = s->Thumb->geometry();
    EXPECT_GT(QColor(img.pixel(thumb.center().x(), thumb.top() + 3)).red(), 200); // the thumb, lit at its top

    auto* h = add<THexInput>("THexInput");
    h->SetStand(8);
    img = h->grab().toImage();
    int green = 0;
    // Only rows above the plus button are counted, so that nothing drawn on the buttons can pass
    // for the digit.
    for (int y = 0; y < h->PlusButton->y(); ++y)
        for (int x = 0; x < img.width(); ++x)
            green += QColor(img.pixel(x, y)) == QColor(0, 255, 0) ? 1 : 0;
    EXPECT_GT(green, 10); // a green digit on black
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(0, 0, 0));

    auto* t = add<TFPRaendel>("TFPRaendel");
    img = t->grab().toImage();
    const int f = t->FrameWidth();
    // Knurl lines shift with the offset, so the row to test is found from the frame and the
    // current offset instead of a fixed number.
    EXPECT_EQ(QColor(img.pixel(8, f + t->KnurlOffset)), QColor(128, 128, 128)); // a knurl line
    EXPECT_NE(QColor(img.pixel(8, f + t->KnurlOffset + 2)), QColor(128, 128, 128)); // the lit cylinder between
}

TEST_F(OperatingElementTest, DamagedScaleSettingsInARecordAreRefused)
{
    // The language has to be set before the table is built, because the refusals name the fields
    // in the language of the page.
    ScopedLanguage de(kGerman);
    BuildTranslationTable();
    // The page's spin rows take 1..100; 0 would divide by zero when the scale is drawn.
    auto* k = add<TPoti>("TPoti");
    // The field is assigned directly, past any limit of the page, to get a damaged record. Each
    // field is put right before the next one is spoiled, so a message can only name the one under
    // test.
    k->ScaleDivisions = 0;
    EXPECT_EQ(refused(*k, "TPoti"), "Ung\xC3\xBCltiger Eigenschaftswert: Teilungen = 0");
    k->ScaleDivisions = 10;
    k->ScaleSpacing = -3;
    EXPECT_EQ(refused(*k, "TPoti"), "Ung\xC3\xBCltiger Eigenschaftswert: Abstand = -3");
    k->ScaleSpacing = 1;
    k->ScaleStart = 101;
    EXPECT_EQ(refused(*k, "TPoti"), "Ung\xC3\xBCltiger Eigenschaftswert: Start = 101");
    auto* s = add<TSlider>("TSlider");
    s->ScaleDivisions = 0;
    EXPECT_EQ(refused(*s, "TSlider"), "Ung\xC3\xBCltiger Eigenschaftswert: Teilungen = 0");
    // The edges of the range are read.
    k->ScaleStart = 100;
    // 1 and 100 themselves are allowed, which pins down both limits together with the refused 0
    // and 101.
    s->ScaleDivisions = 1;
    EXPECT_EQ(refused(*k, "TPoti"), "read");
    EXPECT_EQ(refused(*s, "TSlider"), "read");
    // The knob's steps: 10 to 1000 (its setter's limits) are read as stored, others refused, not limited.
    for (const auto& [steps, told] :
         {std::pair{5, std::string("Ung\xC3\xBCltiger Eigenschaftswert: Aufl\xC3\xB6sung = 5")},
          std::pair{1001, std::string("Ung\xC3\xBCltiger Eigenschaftswert: Aufl\xC3\xB6sung = 1001")},
          std::pair{10, std::string("read")}, std::pair{1000, std::string("read")}}) {
        // SetResolution would raise 5 to 10 before the record is written, so the field is set
        // directly to store the wrong number.
        k->Resolution = std::int16_t(steps);
        EXPECT_EQ(refused(*k, "TPoti"), told);
    }
}

// A knob or a characteristic beyond its list is refused, naming its row: no other one is drawn in its place.
TEST_F(OperatingElementTest, StylesBeyondTheirListsInARecordAreRefused)
{
    ScopedLanguage de(kGerman);
    // The message names the field as the page does.
    BuildTranslationTable();
    auto* k = add<TPoti>("TPoti");
    k->KnobStyle = 10;
    EXPECT_EQ(refused(*k, "TPoti"), "Ung\xC3\xBCltiger Eigenschaftswert: Knopf = 10");
    // Put back to a valid style first; otherwise the next record would carry two wrong fields and
    // the message could name either.
    k->KnobStyle = 0;
    k->ScaleCharacteristic = 4;
    EXPECT_EQ(refused(*k, "TPoti"), "Ung\xC3\xBCltiger Eigenschaftswert: Charakteristik = 4");
    auto* s = add<TSlider>("TSlider");
    s->ScaleCharacteristic = 9;
    EXPECT_EQ(refused(*s, "TSlider"), "Ung\xC3\xBCltiger Eigenschaftswert: Charakteristik = 9");
}

TEST_F(OperatingElementTest, ThumbwheelDialogTurnsTheWheel)
{
    auto* t = add<TFPRaendel>("TFPRaendel");
    {
        PageDriver driver([](TPropPage& page) {
            EXPECT_EQ(page.HelpContext, 18135);
            PageDriver::row<TCheckProp>(page, TPropKind::Check)->Checked = true; // "Waagerecht"
        });
        t->EditElementProperties();
    }
    EXPECT_TRUE(t->Waagerecht);
    // The check box turns the wheel and swaps its sides, while setting the field directly leaves
    // the size alone.
    EXPECT_EQ(t->size(), QSize(32, 16));
    press(t, QPoint(5, 5)); // the first press after the dialog rolls the wheel
    EXPECT_TRUE(t->Dragging);
    release(t, QPoint(5, 5));
    wheel(t, 1); // a horizontal wheel turns its knurl forward when rolled up
    // The press and release above had no move between them, so the knurl has turned by this one
    // notch only.
    EXPECT_EQ(t->KnurlOffset, 1);
}
