// The operating components and the hot-key receiver: what each step puts on the pins for the state of the
// bound element, the thumbwheel's pulse train, the ASCII field's clear input, and keys reaching receivers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "panel/bt_hotkey_receiver.h"
#include "panel/bt_operating.h"
#include "panel/design.h"
#include "panel/hex_input.h"
#include "panel/joystick.h"
#include "panel/keyboard_field.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/poti.h"
#include "panel/slider.h"
#include "panel/test_elements.h"
#include "platform/ini_file.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Fixture for components driven step by step. Each one made here is bound to a panel element in
// the design; a test sets that element, calls Reset and Step on a StepRunner and reads the pins.
// Members are destroyed in reverse order, so the components go first, while the design they are
// bound to still exists.
class OperatingComponentTest : public ::testing::Test {
protected:
    // Registration comes first, as tests create classes by name; the shared panel settings return
    // to their defaults so that no test inherits another's.
    void SetUp() override
    {
        RegisterPanelTestClasses();
        RegisterOperatingClasses();
        Panel() = PanelSettings{};
    }

    // Makes a component numbered 1 together with its element. The plain pointer is taken before
    // the move and stays valid when the vector grows, since only the owning pointers are moved.
    // The number forms names the tests rely on, such as PT1 and the settings section P.HI1.
    template <class C> C* component()
    {
        auto owned = NewObject<C>();
        C* c = owned.get();
        c->SetNumber(1);
        components.push_back(std::move(owned));
        BindFrontElement(d, *c)->SetElementEnabled(true); // taking input as in a run
        return c;
    }

    // Reads count outputs from first on, in pin order. The value components put the highest bit on
    // the lowest pin, so 10 reads true, false, true, false.
    static std::vector<bool> bits(const StepRunner& r, int first, int count)
    {
        std::vector<bool> out;
        for (int i = first; i < first + count; ++i)
            out.push_back(r.OutLogic(i));
        return out;
    }

    TDesign d;
    std::vector<std::unique_ptr<TBauteil>> components;
};

} // namespace

TEST_F(OperatingComponentTest, KnobsAndSlidersPutTheirValueOnThePins)
{
    auto* pt = component<TBTPoti>();
    ASSERT_NE(pt->Poti(), nullptr);
    EXPECT_EQ(pt->Designator(), "PT1");
    StepRunner r(*pt);
    pt->Poti()->SetValue(40);
    r.Reset();
    r.Step();
    EXPECT_EQ(r.Out(0), 40);
    // A value outside the knob's range marks the pin: if it is still there after the step, the
    // step did not write.
    pt->Outputs[0]->Value = -1; // a step without a change leaves the output alone
    r.Step();
    EXPECT_EQ(r.Out(0), -1);
    r.Reset(); // the next run writes it again in its first step
    r.Step();
    EXPECT_EQ(r.Out(0), 40);

    auto* dpt = component<TBTDPoti>();
    ASSERT_NE(dpt->Poti(), nullptr);
    EXPECT_TRUE(dpt->Poti()->IsDigital); // the binding made the element digital
    StepRunner dr(*dpt);
    dpt->Poti()->Position = 128;
    // Position is assigned directly, so the value has to be computed from it here; step 128 of 255
    // over 0..255 gives 128, the highest bit alone.
    dpt->Poti()->ComputeValue();
    dr.Reset();
    dr.Step();
    EXPECT_EQ(bits(dr, 0, 8), (std::vector<bool>{true, false, false, false, false, false, false, false}));
    dpt->Poti()->SetCharacteristic(1); // 255 × (10^(128/255) − 1) / 9 = 61.7: rounded before the bits
    dr.Step();
    // 62 is 00111110; cutting 61.7 down to 61 would give 00111101 and change the last two pins.
    EXPECT_EQ(bits(dr, 0, 8), (std::vector<bool>{false, false, true, true, true, true, true, false}));

    auto* sr = component<TBTSlider>();
    StepRunner sl(*sr);
    // Without whole values, position 80 keeps its half: (80 − 11) / 138 × 255 = 127.5, which
    // binary floating point holds exactly, so no tolerance is needed.
    sr->Slider()->GanzWert = false;
    sr->Slider()->SetStellung(80);
    sl.Reset();
    sl.Step();
    EXPECT_EQ(sl.Out(0), 127.5L);

    auto* dsr = component<TBTDSlider>();
    EXPECT_EQ(dsr->Slider()->MaxWert(), 255);
    StepRunner ds(*dsr);
    dsr->Slider()->SetStellung(103); // round(255 × 92 / 138) = 170
    ds.Reset();
    ds.Step();
    EXPECT_EQ(bits(ds, 0, 8), (std::vector<bool>{true, false, true, false, true, false, true, false}));
}

TEST_F(OperatingComponentTest, HexSelectorGivesFourBitsAndItsText)
{
    auto* hi = component<TBTHexInput>();
    StepRunner r(*hi);
    hi->Hex()->SetStand(10);
    r.Reset();
    r.Step();
    EXPECT_EQ(bits(r, 0, 4), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(r.OutText(4), "A");
    // No Reset before this step: the click changes a running selector and the next step already
    // shows it.
    hi->Hex()->PlusButton->click();
    r.Step();
    EXPECT_EQ(r.OutText(4), "B");
    EXPECT_EQ(bits(r, 0, 4), (std::vector<bool>{true, false, true, true}));

    // Values beyond the range reach the pins unchanged: a preset of 12 in the range 0..9, 40 from a file.
    hi->Hex()->DecimalMode = true;
    hi->Hex()->PresetValue = 12;
    hi->Hex()->ResetToDefault();
    r.Reset();
    r.Step();
    EXPECT_EQ(r.OutText(4), "C");
    EXPECT_EQ(bits(r, 0, 4), (std::vector<bool>{true, true, false, false}));
    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    ini.WriteInteger("P.HI1", "Value", 40);
    hi->Hex()->LoadSettings(ini, "P", false);
    r.Step();
    EXPECT_EQ(r.OutText(4), "28");
    // Only the low four bits fit the pins: 40 is 28 hexadecimal, so they carry the 8 while the
    // text shows both digits.
    EXPECT_EQ(bits(r, 0, 4), (std::vector<bool>{true, false, false, false}));
}

TEST_F(OperatingComponentTest, JoystickWritesEveryStepFromOneReading)
{
    auto* js = component<TBTJoyst>();
    StepRunner r(*js);
    js->Joystick()->SetPosition(QPoint(-30, 70));
    r.Reset();
    r.Step();
    EXPECT_EQ(r.Out(2), -30);
    EXPECT_EQ(r.Out(1), 70);
    EXPECT_FALSE(r.OutLogic(0));
    // Overwritten to tell a fresh write from an old level: the joystick refreshes its pins even
    // when nothing moved, unlike the knob.
    js->Outputs[2]->Value = 5;
    js->Joystick()->KnobHeld = true;
    r.Step();
    EXPECT_EQ(r.Out(2), -30); // written again though unchanged
    EXPECT_TRUE(r.OutLogic(0));
}

TEST_F(OperatingComponentTest, ThumbwheelTurnsEachRollStepIntoATwelveStepPulse)
{
    auto* rdl = component<TBTRaendel>();
    TFPRaendel* wheel = rdl->Wheel();
    StepRunner r(*rdl);
    wheel->RollDown(); // made while stopped: dropped at the run start
    r.Reset();
    EXPECT_TRUE(wheel->RollEvents.empty());
    // Rolls made before the first step wait in the queue and come out one after another, twelve
    // steps each, so the clock rises at steps 0, 12 and 24.
    for (int i = 0; i < 3; ++i)
        wheel->RollUp();
    std::vector<int> rises;
    bool last = false;
    for (int step = 0; step < 50; ++step) {
        r.Step();
        const bool clk = r.OutLogic(0);
        if (clk && !last) {
            rises.push_back(step);
            EXPECT_TRUE(r.OutLogic(1)); // up
        }
        last = clk;
    }
    EXPECT_EQ(rises, (std::vector<int>{0, 12, 24}));
    EXPECT_TRUE(wheel->RollEvents.empty());
    wheel->RollDown();
    // The three pulses took 36 of the 50 steps, so this roll starts at once. After six of its
    // twelve steps the clock is still high, while the low direction pin means down.
    r.Step(6);
    EXPECT_TRUE(r.OutLogic(0));
    EXPECT_FALSE(r.OutLogic(1));
}

TEST_F(OperatingComponentTest, AsciiInputShowsTheLastCharacterAndClearsOnAFallingEdge)
{
    auto* kb = component<TBTTastatur>();
    TTastatur* field = kb->Field();
    StepRunner r(*kb);
    r.Reset();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(field->Memo, &down);
    r.Step();
    EXPECT_EQ(bits(r, 1, 8), (std::vector<bool>{false, true, true, false, false, false, false, true})); // 97
    EXPECT_TRUE(r.OutLogic(0));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(field->Memo, &up);
    r.Step(); // the open /CLR input reads high
    EXPECT_FALSE(r.OutLogic(0));
    EXPECT_EQ(field->Memo->toPlainText(), QStringLiteral("a"));
    // The step before read the open input as high, which makes this low level a falling edge.
    // Clearing empties the text only; the character stays on the pins.
    r.SetLogic(0, false);
    r.Step();
    EXPECT_TRUE(field->Memo->toPlainText().isEmpty());
    EXPECT_EQ(bits(r, 1, 8), (std::vector<bool>{false, true, true, false, false, false, false, true}));
}

TEST_F(OperatingComponentTest, RecordsKeepTheirPinLayout)
{
    for (const char* name : {"TBTPoti", "TBTDPoti", "TBTSlider", "TBTDSlider", "TBTHexInput", "TBTJoyst",
                             "TBTRaendel", "TBTTastatur", "TBTHotkey_Empfangen"}) {
        auto c = CreateStoredObject(name);
        auto* io = dynamic_cast<TIOBauteil*>(c.get());
        ASSERT_NE(io, nullptr) << name;
        EXPECT_NO_THROW(io->CheckStoredPins()) << name;
        // One output too many stands for a record with a different pin layout, which the check
        // turns into an EStreamError.
        io->SetOutputCount(io->OutputCount + 1);
        EXPECT_THROW(io->CheckStoredPins(), EStreamError) << name;
    }
    auto hex = NewObject<TBTHexInput>();
    hex->SetOutputCount(4); // without the text output
    EXPECT_NO_THROW(hex->CheckStoredPins());
}

// ---- hot-key receiver

TEST_F(OperatingComponentTest, HotkeyReceiverFollowsItsExactCombination)
{
    auto a = NewObject<TBTHotkey_Empfangen>();
    auto b = NewObject<TBTHotkey_Empfangen>();
    auto none = NewObject<TBTHotkey_Empfangen>();
    EXPECT_EQ(a->Designator(), "HKR0");
    for (auto* r : {a.get(), b.get()}) {
        r->Hotkey.SetKey('A');
        r->Hotkey.SetShiftState(kCtrlBit);
        r->ResetRun();
    }
    none->ResetRun();
    auto level = [](TBTHotkey_Empfangen& r) { return r.Outputs[0]->Value >= kThreshold; };

    ReceiverKeyDown('A', 0); // A alone
    EXPECT_FALSE(level(*a));
    ReceiverKeyDown('A', kCtrlBit | kShiftBit); // not exactly Ctrl
    EXPECT_FALSE(level(*a));
    ReceiverKeyDown('A', kCtrlBit);
    EXPECT_TRUE(level(*a));
    EXPECT_TRUE(level(*b)); // both receivers of the key switch
    EXPECT_FALSE(level(*none));
    // The release carries no shift state, so letting go of Ctrl before A still ends the level.
    ReceiverKeyUp('A'); // released with or without Ctrl
    EXPECT_FALSE(level(*a));
    EXPECT_FALSE(level(*b));

    a->Outputs[0]->Inverted = true;
    // With the inversion set, ResetRun puts the idle level on the pin, now high, and the key pulls
    // it low.
    a->ResetRun();
    EXPECT_TRUE(level(*a));
    ReceiverKeyDown('A', kCtrlBit);
    EXPECT_FALSE(level(*a));
    ReceiverKeyUp('A');

    // Kept for comparing addresses only; the object behind it no longer exists after the reset.
    TBTHotkey_Empfangen* gone = b.get();
    b.reset(); // deleting a receiver takes it off the list
    for (TBTHotkey_Empfangen* r : HotkeyReceivers())
        EXPECT_NE(r, gone);
    // The remaining receiver still gets the key after the list has shrunk; its output is inverted,
    // so a held key reads low.
    ReceiverKeyDown('A', kCtrlBit);
    EXPECT_TRUE(level(*a) == false);
    ReceiverKeyUp('A');
}

TEST_F(OperatingComponentTest, HotkeyReceiverRecordHoldsItsKey)
{
    auto r = NewObject<TBTHotkey_Empfangen>();
    r->Hotkey.SetKey('Q');
    r->Hotkey.SetShiftState(kAltBit | kShiftBit);
    const QByteArray bytes = RecordBytes(*r);
    auto back = LoadRecordBytes<TBTHotkey_Empfangen>(bytes);
    EXPECT_EQ(back->Hotkey.Key(), 'Q');
    EXPECT_EQ(back->Hotkey.ShiftState(), kAltBit | kShiftBit);
    EXPECT_EQ(RecordBytes(*back), bytes);
    EXPECT_TRUE(back->HasPropertyPage);
}

// ---- symbols

namespace {

// The symbol drawn 1:1 with room around the body; counts the pixels of a colour.
int countColour(TIOBauteil& c, QColor colour)
{
    // The layout sets the body's edges, from which the image size and the shift are taken, so it
    // has to come first.
    c.DoLayout();
    QImage img(c.Body.Right - c.Body.Left + 200, c.Body.Bottom - c.Body.Top + 240, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter p(&img);
        p.translate(-c.Body.Left + 100, -c.Body.Top + 120);
        c.PaintSymbol(p);
    }
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += QColor(img.pixel(x, y)) == colour ? 1 : 0;
    return n;
}

} // namespace

TEST_F(OperatingComponentTest, SymbolsShowTheirPicturesAndTheHexDigitWhileStatesAreShown)
{
    for (const char* name : {"TBTPoti", "TBTDPoti", "TBTSlider", "TBTDSlider", "TBTHexInput", "TBTJoyst",
                             "TBTRaendel", "TBTTastatur", "TBTHotkey_Empfangen"}) {
        auto c = CreateStoredObject(name);
        auto* io = dynamic_cast<TIOBauteil*>(c.get());
        io->SetSelected(true);
        EXPECT_GT(countColour(*io, QColor(255, 0, 0)), 20) << name; // the picture drawn in red while selected
    }
    auto* hi = component<TBTHexInput>();
    const QColor green(0, 255, 0), silver(192, 192, 192);
    EXPECT_EQ(countColour(*hi, green), 0);
    EXPECT_GT(countColour(*hi, silver), 50); // "F" in silver
    hi->Hex()->SetStand(8);
    hi->Hex()->grab(); // painting takes the digit
    EXPECT_EQ(hi->Hex()->DigitChar, '8');
    // RefreshSymbol wants a painter, but nothing is read from this small image; what counts is the
    // digit that the symbol shows afterwards.
    QImage scratch(10, 10, QImage::Format_RGB32);
    QPainter p(&scratch);
    hi->RefreshSymbol(p);
    hi->ShowStates = true;
    EXPECT_GT(countColour(*hi, green), 50); // the shown digit in green
}

TEST_F(OperatingComponentTest, HotkeyReceiverPageBindsItsKeyAndOffersTheOptionsOutsideARun)
{
    auto r = NewObject<TBTHotkey_Empfangen>();
    std::vector<TPropKind> kinds;
    // The services are copied, so only the display of the page is replaced: the callback records
    // the rows, fills in the key as a user would and answers OK without a window.
    PropPageServices services = GetPropPageServices();
    services.showPage = [&kinds](TPropPage& page) {
        for (auto& row : page.RowList)
            kinds.push_back(row->Kind());
        EXPECT_EQ(page.HelpContext, 18865);
        auto* hk = static_cast<THotkeyProp*>(page.RowList[0].get());
        // The row holds a place in the list of keys, not a key code, hence the conversion.
        hk->KeyIndex = KeyIndexOfCode('K');
        hk->Ctrl = true;
        return kPropOk;
    };
    const PropPageServices previous = SetPropPageServices(services);
    EXPECT_EQ(r->EditProperties(), kPropOk);
    // Put back before the remaining checks, because the services are shared; a failed EXPECT does
    // not leave the test, so this line is still reached.
    SetPropPageServices(previous);
    EXPECT_EQ(kinds, (std::vector<TPropKind>{TPropKind::Hotkey, TPropKind::Caption, TPropKind::Edit,
                                             TPropKind::Check}));
    EXPECT_EQ(r->Hotkey.Key(), 'K');
    EXPECT_EQ(r->Hotkey.ShiftState(), kCtrlBit);
}
