/*
 * Exercises the panel switch from its pictures through to the circuit components that read it.
 * Input arrives as synthetic mouse, key, wheel, hotkey and web events and changes one on/off
 * state, which the four representations (built-in pictures, button, user pictures, lamp) paint and
 * the components turn into output values. Further tests fix the byte layout of the stored record,
 * the settings file entries and the behaviour of the property dialog. Time comes from a fake
 * clock, so the release of a web press can be stepped exactly. Reading the state can itself end a
 * web press, so the order and number of reads matter in those tests.
 */
#include <gtest/gtest.h>

#include <iostream>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "core/core_classes.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "panel/bt_switches.h"
#include "panel/design.h"
#include "panel/gradient_button.h"
#include "panel/lamp3d.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/plastic_lamp.h"
#include "panel/register_switches.h"
#include "panel/switch_dlg.h"
#include "panel/switch_element.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "support/modal_dialog.h"
#include "support/step_runner.h"

using namespace mx;

namespace {

// Alpha is masked out so that samples compare directly with 0xRRGGBB constants.
QRgb px(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

// Only a press reports the button as held; a release reports none, as Qt does for real input.
void mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF at(5, 5);
    QMouseEvent e(type, at, w.mapToGlobal(at), button,
                  type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void key(QWidget& w, QEvent::Type type, int k)
{
    QKeyEvent e(type, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// dy is in eighths of a degree, so 120 is one notch of a common wheel, positive away from the
// user. The pixel delta stays empty.
void wheel(QWidget& w, int dy)
{
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

// The writer must be gone before the bytes are taken, since it may still hold the end of the
// record in its buffer.
QByteArray saved(TFP_Element& e)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        e.SaveElementData(w);
    }
    return buf.data();
}

// The bytes are taken by value because QBuffer needs a modifiable array. The version decides which
// fields the element expects, so an old record must be loaded with its own number.
void load(TFP_Element& e, QByteArray bytes, int version = 46)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TReader r(in, kFileBufferSize);
    e.LoadElementData(r, version);
}

QImage solid(QSize s, QColor c)
{
    QImage img(s, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

class SwitchTest : public ::testing::Test {
protected:
    // Classes are registered before any element is created by name, and the shared panel settings
    // go back to their defaults, so the tests do not depend on their order.
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterPanelClasses();
        RegisterSwitchClasses();
        Panel() = PanelSettings{};
    }
    // The clock is declared before the scope object that points to it: members are destroyed in
    // reverse order, so the pointer never outlives its target.
    FakeClock clock;
    ScopedClock scoped{&clock};
};

} // namespace

// ---- pictures

TEST_F(SwitchTest, DefaultsAndPictureSizes)
{
    TSchalter s;
    EXPECT_EQ(s.Typ(), Kippschalter2);
    EXPECT_EQ(s.size(), QSize(33, 46));
    EXPECT_FALSE(s.GetEingeschaltet());
    EXPECT_EQ(s.Hotkeys.size(), 10u);
    EXPECT_EQ(s.HotkeyNames.size(), 5u);
    EXPECT_EQ(SwitchPictureNumber(rot, Wippe4, true), 12400 + 17);
    EXPECT_EQ(SwitchPictureSize(schwarz, Wippe4, false), QSize(65, 104));
    // The picture size depends on the colour as well as the type: yellow is 66 wide where black is
    // 65. A size looked up for one colour cannot be reused for another.
    EXPECT_EQ(SwitchPictureSize(gelb, Wippe4, false), QSize(66, 104));
    // A colour number outside the five known ones gives a null image instead of failing.
    EXPECT_TRUE(BuiltinSwitchPicture(7, 0, true).isNull());
    // Walks through all colour and type pairs, so the size table and the ON pictures cannot drift
    // apart.
    for (int f = 0; f < 5; ++f)
        for (int t = 0; t < kSchalterTypCount; ++t)
            EXPECT_EQ(BuiltinSwitchPicture(f, t, true).size(), SwitchPictureSize(f, t, true));
}

TEST_F(SwitchTest, RotationMovesPixelsAsSeen)
{
    QImage img = solid(QSize(3, 2), Qt::black);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    const QImage left = RotateBitmap90(img); // (x, y) -> (y, w - 1 - x)
    EXPECT_EQ(left.size(), QSize(2, 3));
    EXPECT_EQ(px(left, 0, 2), 0xFF0000u);
    // The opposite turn maps (x, y) to (h - 1 - y, x), so (0, 0) in the 3 x 2 image lands on (1,
    // 0). The half turn sends it to the far corner, (2, 1).
    const QImage right = RotateBitmap270(img);
    EXPECT_EQ(px(right, 1, 0), 0xFF0000u);
    EXPECT_EQ(px(RotateBitmap180(img), 2, 1), 0xFF0000u);
}

TEST_F(SwitchTest, TurnedPicturesSetTheElementSize)
{
    TSchalter s;
    // Drehung is a plain field that takes effect when SetTyp loads the pictures, so it is set
    // first.
    s.Drehung = 1;
    s.SetTyp(Wippschalter);
    EXPECT_EQ(s.BildEin.Image.size(), QSize(34, 25));
    // The element is the turned picture plus a 3 pixel frame on each side: 34 + 6 = 40 and 25 + 6
    // = 31.
    EXPECT_EQ(s.size(), QSize(40, 31));
    s.Drehung = 0;
    s.SetTyp(Wippe2);
    s.resize(200, 300);
    s.SetFarbe(rot);
    EXPECT_EQ(s.size(), QSize(200, 300)); // resizable types keep their size
    s.SetTyp(Drehschalter);
    // Choosing a type of fixed size gives up the 200 x 300 kept so far.
    EXPECT_EQ(s.size(), QSize(46, 46));
}

// ---- painting

TEST_F(SwitchTest, EveryRepresentationPaintsItsState)
{
    // 0: built-in pictures, drawn unscaled inside the frame.
    TSchalter s;
    s.SetTyp(Druckschalter); // opaque
    QImage off = s.grab().toImage();
    // The frame shifts the picture by 3 pixels, so picture pixel (10, 15) is found at (13, 18) of
    // the element.
    EXPECT_EQ(px(off, 3 + 10, 3 + 15), px(s.BildAus.Image, 10, 15));
    s.SetEingeschaltet(true);
    QImage on = s.grab().toImage();
    EXPECT_EQ(px(on, 3 + 10, 3 + 15), px(s.BildEin.Image, 10, 15));
    EXPECT_NE(off, on);

    // 1: the gradient button fills the client area and exchanges its colours with the state.
    TSchalter b;
    b.Darstellung = 1;
    // The caption is removed so that no text can cover the sampled pixel.
    b.Knopf->SetCaption(QString());
    b.Knopf->SetBeginColor(0x0000FF);
    b.Knopf->SetEndColor(0xFF0000);
    // Darstellung is a plain field; ApplyDarstellung makes the chosen child widget or picture take
    // effect.
    b.ApplyDarstellung();
    b.resize(80, 40);
    QImage img = b.grab().toImage();
    EXPECT_GT(qRed(img.pixel(5, 20)), 200); // red at the start (0x0000FF is red)
    EXPECT_LT(qBlue(img.pixel(5, 20)), 50);
    b.SetEingeschaltet(true);
    img = b.grab().toImage();
    // Begin and end have changed places, so the left edge now shows 0xFF0000, which is blue in
    // TColor order.
    EXPECT_GT(qBlue(img.pixel(5, 20)), 200);
    EXPECT_LT(qRed(img.pixel(5, 20)), 50);

    // 2: user pictures stretched into the client area.
    TSchalter u;
    u.Darstellung = 2;
    // Small single-colour pictures make the centre sample independent of how the stretching
    // interpolates; with two different colours it also shows which picture was drawn.
    u.BildEin.Image = solid(QSize(4, 4), QColor(0, 255, 0));
    u.BildAus.Image = solid(QSize(4, 4), QColor(0, 0, 255));
    u.SetBisteTransparent(false); // opaque user pictures (the default type's pictures were transparent)
    u.ApplyDarstellung();
    u.resize(50, 50);
    EXPECT_EQ(px(u.grab().toImage(), 25, 25), 0x0000FFu);
    u.SetEingeschaltet(true);
    EXPECT_EQ(px(u.grab().toImage(), 25, 25), 0x00FF00u);

    // 3: the plastic lamp, lit while ON.
    TSchalter l;
    l.Darstellung = 3;
    l.ApplyDarstellung();
    l.resize(60, 40);
    const int dim = qRed(l.grab().toImage().pixel(30, 20));
    l.SetEingeschaltet(true);
    EXPECT_TRUE(l.Lampe->LedOn());
    EXPECT_EQ(l.Lampe->OuterBorderStyle(), iablsDown);
    // The lit lamp is compared with its own dim value rather than a fixed shade, and needs a clear
    // margin of 50.
    EXPECT_GT(qRed(l.grab().toImage().pixel(30, 20)), dim + 50);
}

// ---- operation

TEST_F(SwitchTest, MouseTogglesASwitchAndHoldsAPushButton)
{
    TSchalter s;
    // A switch acts on the press alone: the release changes nothing, a right press is ignored, and
    // the next left press turns it off again.
    mouse(s, QEvent::MouseButtonPress);
    EXPECT_TRUE(s.GetEingeschaltet());
    mouse(s, QEvent::MouseButtonRelease);
    EXPECT_TRUE(s.GetEingeschaltet());
    mouse(s, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_TRUE(s.GetEingeschaltet());
    mouse(s, QEvent::MouseButtonPress);
    EXPECT_FALSE(s.GetEingeschaltet());

    TSchalter t;
    // Becoming a push button also changes the picture type and shortens the list of hotkey actions
    // from 5 entries to 2.
    t.SetTaster(true);
    EXPECT_EQ(t.Typ(), Druckschalter);
    EXPECT_EQ(t.HotkeyNames.size(), 2u);
    mouse(t, QEvent::MouseButtonPress);
    EXPECT_TRUE(t.GetEingeschaltet());
    mouse(t, QEvent::MouseButtonRelease);
    EXPECT_FALSE(t.GetEingeschaltet());

    // The button representation passes its presses to the switch.
    t.Darstellung = 1;
    t.ApplyDarstellung();
    // The events go to the child button, not to the switch, and the switch still follows press and
    // release as a push button.
    mouse(*t.Knopf, QEvent::MouseButtonPress);
    EXPECT_TRUE(t.GetEingeschaltet());
    mouse(*t.Knopf, QEvent::MouseButtonRelease);
    EXPECT_FALSE(t.GetEingeschaltet());
}

TEST_F(SwitchTest, KeysAndWheel)
{
    TSchalter s;
    // Space toggles, whereas Page Down and End set a fixed state, so a repeated Page Down stays
    // OFF. The wheel also sets: down is OFF, up is ON.
    key(s, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(s.GetEingeschaltet());
    key(s, QEvent::KeyPress, Qt::Key_PageDown);
    EXPECT_FALSE(s.GetEingeschaltet());
    key(s, QEvent::KeyPress, Qt::Key_PageDown);
    EXPECT_FALSE(s.GetEingeschaltet());
    key(s, QEvent::KeyPress, Qt::Key_End);
    EXPECT_TRUE(s.GetEingeschaltet());
    wheel(s, -120);
    EXPECT_FALSE(s.GetEingeschaltet());
    wheel(s, 120);
    EXPECT_TRUE(s.GetEingeschaltet());

    TSchalter t;
    t.SetTaster(true);
    // The wheel has no release that could end a press, and a push button ignores it. A key holds
    // the button ON only until its release.
    wheel(t, 120);
    EXPECT_FALSE(t.GetEingeschaltet());
    key(t, QEvent::KeyPress, Qt::Key_Home);
    EXPECT_TRUE(t.GetEingeschaltet());
    key(t, QEvent::KeyRelease, Qt::Key_Home);
    EXPECT_FALSE(t.GetEingeschaltet());
}

TEST_F(SwitchTest, HotKeyActions)
{
    TSchalter s;
    // The default is ON so that the reset at the end shows a change; with an OFF default it could
    // not be told from the OFF state before it.
    s.StandardZustand = true;
    const std::uint16_t keys[5] = {0, 'A', 'B', 'C', 'D'};
    // Slot and list index run together from 1 to 4, giving toggle, on, off and reset. Entry 0 of
    // keys is only a filler.
    for (int i = 1; i <= 4; ++i) {
        s.Hotkeys[i].SetKey(keys[i]);
        s.Hotkeys[i].SetListIndex(i);
    }
    // Down and up are sent as a pair, which also checks that letting go of the key does not undo
    // the action of a switch.
    auto tap = [&s](std::uint16_t k) {
        s.HotkeyDown(k, 0);
        s.HotkeyUp(k, 0);
    };
    tap('A');
    EXPECT_TRUE(s.GetEingeschaltet()); // = TOG
    tap('A');
    EXPECT_FALSE(s.GetEingeschaltet());
    tap('B');
    EXPECT_TRUE(s.GetEingeschaltet()); // = ON
    tap('C');
    EXPECT_FALSE(s.GetEingeschaltet()); // = OFF
    tap('D');
    EXPECT_TRUE(s.GetEingeschaltet()); // = RST

    TSchalter t;
    t.SetTaster(true);
    t.Hotkeys[0].SetKey('P');
    // For a push button, list index 1 means hold: ON from key down to key up.
    t.Hotkeys[0].SetListIndex(1);
    t.HotkeyDown('P', 0);
    EXPECT_TRUE(t.GetEingeschaltet()); // = PSH
    t.HotkeyUp('P', 0);
    EXPECT_FALSE(t.GetEingeschaltet());
}

TEST_F(SwitchTest, WebPressOfAPushButtonIsReleasedAfter250ms)
{
    TSchalter t;
    t.SetTaster(true);
    // The press is released by time, not by an event. At 300 ms the limit of 250 is passed, yet
    // the read that notices it still answers ON; only the following one is OFF. GetEingeschaltet
    // is therefore not a pure query here.
    t.WebAction(2);
    clock.AdvanceMs(100);
    EXPECT_TRUE(t.GetEingeschaltet());
    clock.AdvanceMs(200);
    EXPECT_TRUE(t.GetEingeschaltet()); // the releasing read still answers ON
    EXPECT_FALSE(t.GetEingeschaltet());

    TSchalter s;
    // On a switch, the same action 2 toggles and stays, with no timed release.
    s.WebAction(2);
    EXPECT_TRUE(s.GetEingeschaltet());
    s.WebAction(2);
    EXPECT_FALSE(s.GetEingeschaltet());
}

TEST_F(SwitchTest, LateWebPressStillReachesTheCircuitOnce)
{
    // Painting after 250 ms releases the button on the panel, but the circuit still sees one ON read.
    TSchalter t;
    t.SetTaster(true);
    t.WebAction(2);
    clock.AdvanceMs(1000);
    // ShownState gives the panel's view and may already be OFF. It must not use up the one ON read
    // owed to the circuit, otherwise a short web press could vanish between two slow steps.
    EXPECT_FALSE(t.ShownState());
    EXPECT_TRUE(t.GetEingeschaltet());
    EXPECT_FALSE(t.GetEingeschaltet());
}

TEST_F(SwitchTest, WebPressReachesTheOutputAsOneStepThroughTheComponent)
{
    TDesign d;
    TPlatine sheet;
    auto* c = sheet.AddNew<TBTTaster>();
    auto* el = dynamic_cast<TSchalter*>(BindFrontElement(d, *c));
    ASSERT_NE(el, nullptr);
    // The push-button mode comes from the component: TBTTaster sets it on the element when the two
    // are bound.
    EXPECT_TRUE(el->Taster()); // binding set-up
    test::StepRunner run(*c);
    run.Reset();
    EXPECT_FALSE(run.OutLogic(0));
    el->WebAction(2);
    clock.AdvanceMs(400); // slower than the release time
    // The first step comes 150 ms after the release time and still delivers ON; the second
    // delivers OFF, so the press is exactly one step long.
    run.Step();
    EXPECT_TRUE(run.OutLogic(0));
    run.Step();
    EXPECT_FALSE(run.OutLogic(0));

    // Fast steps: ON while within 250 ms and for one step more.
    el->WebAction(2);
    int onSteps = 0;
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMs(100);
        run.Step();
        onSteps += run.OutLogic(0) ? 1 : 0;
    }
    EXPECT_EQ(onSteps, 3); // 100, 200 and the releasing read at 300
}

TEST_F(SwitchTest, WebPageLinksThePictureWithAction2)
{
    TDesign d;
    TPlatine sheet;
    auto* c = sheet.AddNew<TBTSchalter>();
    auto* el = dynamic_cast<TSchalter*>(BindFrontElement(d, *c));
    ASSERT_NE(el, nullptr);
    // The name is set by hand because no panel supplies it in this test.
    el->QualifiedName = "MainModul.Panel.S1";
    QStringList lines;
    el->WriteHtmlBody(lines);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("/TempFiles/"))) << lines[0].toStdString();
    // 2 is the action number that WebAction takes as a press, so the link and the handler must
    // agree on it.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Action=2"))) << lines[0].toStdString();
}

TEST_F(SwitchTest, SettingsCarryTheStateOfASwitchOnly)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("a.set")));
    TSchalter s;
    s.ElementName = "S1";
    // Without a stored entry a switch reports failure, which is checked before anything has been
    // saved.
    EXPECT_FALSE(s.LoadSettings(ini, "MainModul.P", true));
    s.SetEingeschaltet(true);
    s.SaveSettings(ini, "MainModul.P");
    EXPECT_EQ(ini.ReadString(QStringLiteral("MainModul.P.S1"), QStringLiteral("Status")),
              QStringLiteral("1"));
    TSchalter back;
    // The section is the given path plus the element name, so a second switch finds the value only
    // because it carries the same name.
    back.ElementName = "S1";
    EXPECT_TRUE(back.LoadSettings(ini, "MainModul.P", true));
    EXPECT_TRUE(back.LoadSettings(ini, "MainModul.P", false));
    EXPECT_TRUE(back.GetEingeschaltet());

    TSchalter t;
    t.SetTaster(true);
    t.ElementName = "T1";
    t.SaveSettings(ini, "MainModul.P");
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("MainModul.P.T1"), QStringLiteral("Status")));
    // A push button writes no status, and its load still succeeds with no entry present, where the
    // switch above returned false.
    EXPECT_TRUE(t.LoadSettings(ini, "MainModul.P", true));
}

// ---- project stream

TEST_F(SwitchTest, RecordTailHasFixedLayoutAndRoundTrips)
{
    TSchalter s;
    s.SetFarbe(gruen);
    s.SetTyp(Wippe1);
    s.StandardZustand = true;
    s.Knopf->SetCaption(QStringLiteral("Go"));
    s.Knopf->SetFontColor(0x000080);
    QFont f = s.Knopf->font();
    f.setFamily(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(true);
    s.Knopf->setFont(f);
    // The two sizes cover both integer widths: 100 fits a signed byte and is stored as 02 64,
    // while 150 exceeds 127 and becomes 03 96 00.
    s.resize(100, 150);
    // Here the value only has to be stored; applying it is left to the load, whose effect on the
    // two child widgets is checked below.
    s.Darstellung = 3;
    s.Lampe->SetLedPlasticColor(0x00FF00);
    s.Lampe->SetLedClass(ialcRound);
    s.Lampe->SetAngle(900);
    const QByteArray bytes = saved(s);
    // Items 1..15: raw colour 1, raw type 5, true, false (not the button), "Go", C0C0C0, 808080, horizontal,
    // raised, 100, 150, "Arial" in 32 bytes, -11, bold, 000080, Darstellung 3, Drehung 0; then the lamp.
    QByteArray expected = QByteArray::fromHex("0105"
                                              "09"
                                              "08"
                                              "0602476f"
                                              "c0c0c000"
                                              "80808000"
                                              "00"
                                              "01"
                                              "0264"
                                              "039600");
    // The name field is always 32 bytes: a length byte, the characters, then zeros. A longer or
    // shorter family name does not move the fields after it.
    QByteArray font(32, '\0');
    font[0] = 5;
    font.replace(1, 5, "Arial");
    expected += font;
    // The height is a 16-bit value, lowest byte first: 0x10000 - 11 = 0xFFF5, stored as f5 ff. The
    // lamp angle 900 is 0x0384 and needs the two-byte integer tag 03.
    expected += QByteArray::fromHex("f5ff"
                                    "01"
                                    "80000000"
                                    "0300"
                                    "00"
                                    "00ff0000"
                                    "01"
                                    "038403"
                                    "0202");
    // right() returns the whole array when asked for too much, so the length is checked first. The
    // base class part in front is not compared here.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(bytes.right(expected.size()).toHex(), expected.toHex());

    TSchalter back;
    load(back, bytes);
    EXPECT_EQ(back.Farbe(), gruen);
    EXPECT_EQ(back.Typ(), Wippe1);
    EXPECT_TRUE(back.StandardZustand);
    EXPECT_TRUE(back.GetEingeschaltet());
    EXPECT_EQ(back.Darstellung, 3);
    // isHidden is asked instead of isVisible, because a child of a parent that was never shown is
    // not visible in either case.
    EXPECT_FALSE(back.Lampe->isHidden());
    EXPECT_TRUE(back.Knopf->isHidden());
    EXPECT_EQ(back.Lampe->Angle(), 900);
    EXPECT_EQ(back.Knopf->Caption(), QStringLiteral("Go"));
    EXPECT_EQ(saved(back), bytes);
}

TEST_F(SwitchTest, ButtonColoursAreStoredAsWhileOff)
{
    TSchalter s;
    s.Darstellung = 1;
    s.ApplyDarstellung();
    s.Knopf->SetBeginColor(0x111111);
    s.Knopf->SetEndColor(0x222222);
    s.SetEingeschaltet(true);
    // The live button does hold exchanged colours while ON; saving has to put them back into the
    // OFF order, so both states give the same record.
    EXPECT_EQ(s.Knopf->BeginColor(), 0x222222);
    const QByteArray on = saved(s);
    s.SetEingeschaltet(false);
    EXPECT_EQ(saved(s), on);
    s.StandardZustand = true;
    // With an ON default the loaded switch starts ON and its button already exchanged. Switching
    // it off must uncover the stored begin colour.
    TSchalter back;
    load(back, saved(s));
    EXPECT_TRUE(back.GetEingeschaltet());
    back.SetEingeschaltet(false);
    EXPECT_EQ(back.Knopf->BeginColor(), 0x111111);
}

// A run switching the element leaves what it stores as it was, in every representation and from either
// default state: only the shown button's colours change places, and it stores them as while OFF.
TEST_F(SwitchTest, ARunSwitchingItLeavesTheStoredRecord)
{
    for (const int darstellung : {0, 1, 3})
        for (const bool standard : {false, true}) {
            SCOPED_TRACE(testing::Message() << "Darstellung " << darstellung << ", default " << standard);
            TSchalter s;
            s.Darstellung = darstellung;
            s.ApplyDarstellung();
            s.Knopf->SetBeginColor(0x111111);
            s.Knopf->SetEndColor(0x222222);
            s.StandardZustand = standard;
            // A loaded element starts in its default state, so SetEingeschaltet(!standard) is a
            // real change in both cases and the button's colours really change places.
            TSchalter opened;
            load(opened, saved(s));
            const QByteArray stored = saved(opened);
            opened.SetEingeschaltet(!standard);
            EXPECT_EQ(saved(opened), stored);
            // Saved after the run and opened again: the same record, also once switched back.
            TSchalter back;
            load(back, saved(opened));
            EXPECT_EQ(saved(back), stored);
            // Away from the default and back makes two exchanges, which must cancel out.
            back.SetEingeschaltet(!standard);
            back.SetEingeschaltet(standard);
            EXPECT_EQ(saved(back), stored);
        }
}

TEST_F(SwitchTest, UserPicturesTravelAsBmpImages)
{
    TSchalter s;
    s.Darstellung = 2;
    // The two pictures differ in size and colour, so mixing up their order in the record would
    // show.
    s.BildEin.Image = solid(QSize(7, 5), QColor(10, 200, 30));
    s.BildAus.Image = solid(QSize(3, 9), QColor(200, 10, 30));
    s.ApplyDarstellung();
    QByteArray bytes = saved(s);
    bytes += "TRAILER";
    TSchalter back;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    {
        // The trailer is read through the same reader as the record. The reader fetches ahead into
        // its buffer, so the position of the underlying device would say nothing about where the
        // record ended.
        TReader r(in, kFileBufferSize);
        back.LoadElementData(r, 46);
        char tail[7];
        r.Read(tail, 7);
        EXPECT_EQ(QByteArray(tail, 7), QByteArray("TRAILER")); // the reader stays in step
    }
    EXPECT_EQ(back.BildEin.Image.size(), QSize(7, 5));
    EXPECT_EQ(px(back.BildAus.Image, 1, 1), qRgb(200, 10, 30) & 0xFFFFFF);
}

TEST_F(SwitchTest, DamagedPictureBlockGivesALoadError)
{
    TSchalter s;
    s.Darstellung = 2;
    s.BildEin.Image = solid(QSize(7, 5), Qt::red);
    s.BildAus.Image = solid(QSize(7, 5), Qt::blue);
    const QByteArray good = saved(s);
    // The first BM signature marks the start of the first picture. indexOf gives -1 when there is
    // none, and the assertion stops the test before the offsets below are used.
    const int start = int(good.indexOf("BM"));
    ASSERT_GT(start, 0);

    QByteArray hugeSize = good;
    // Bytes 2 to 5 of a BMP hold the file size, lowest byte first, so setting the last one to 0x7F
    // claims about 2 GB.
    hugeSize[start + 5] = char(0x7F); // declares far more bytes than follow
    QByteArray badMagic = good;
    badMagic[start] = 'X';
    // 30 bytes cover the 14-byte file header and only 16 bytes of the info header, so the data
    // ends inside the headers.
    QByteArray truncated = good.left(start + 30);
    QByteArray garbage = good;
    for (int i = start + 14; i < start + 40; ++i)
        garbage[i] = char(0xEE); // the info header no BMP reader accepts
    for (const QByteArray& bytes : {hugeSize, badMagic, truncated, garbage}) {
        // Each damaged record gets a fresh element, so a partly completed load cannot influence
        // the next case.
        TSchalter back;
        EXPECT_THROW(load(back, bytes), EStreamError);
    }
}

TEST_F(SwitchTest, Version1ReadsOnlyColourTypeAndDefault)
{
    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(0)); // the base part of version 1: ElementId, transparency
        w.WriteBoolean(false);
        WriteRaw8(w, rot);
        // The colour and type are single raw bytes without a tag, followed by the default state;
        // nothing about the button is in this version.
        WriteRaw8(w, Drehschalter);
        w.WriteBoolean(true);
    }
    TSchalter back;
    load(back, bytes, 1);
    EXPECT_EQ(back.Farbe(), rot);
    EXPECT_EQ(back.Typ(), Drehschalter);
    EXPECT_TRUE(back.GetEingeschaltet());
    // The record holds no caption, so the one set at creation must survive the load.
    EXPECT_EQ(back.Knopf->Caption(), QStringLiteral("Click"));
}

// ---- dialog

class SwitchDialogTest : public SwitchTest {};

// A user at the switch dialog once it is shown modally.
void AtSwitchDialog(std::function<void(TSchalterDlg&)> act)
{
    // The callback runs later, when the dialog appears, so act is captured by value; a reference
    // to the parameter would be dead by then. The assertion leaves only this callback, not the
    // test.
    test::AtNextModalDialog([act](QWidget& shown) {
        auto* dlg = qobject_cast<TSchalterDlg*>(&shown);
        ASSERT_NE(dlg, nullptr) << "another dialog than the switch dialog";
        act(*dlg);
    });
}

// The stored caption font height of a "Schaltfläche" switch: the 2 bytes 10 from the end of its record.
QByteArray StoredFontHeight(const QByteArray& record)
{
    // Behind the height come bold (1 byte), colour (4), Darstellung (2) and Drehung (1): 8 bytes,
    // plus the height's own 2. A record with lamp data behind these fields would need another
    // offset.
    return record.mid(record.size() - 10, 2).toHex();
}

TEST_F(SwitchDialogTest, ReloadedButtonKeepsItsCaptionFontThroughTheDialog)
{
    // A "Schaltfläche" switch with a 12 px caption, saved and read back, on a panel being edited (the switch
    // itself takes no input there).
    TDesign design;
    auto* s = static_cast<TSchalter*>(design.AddElement("TSchalter"));
    {
        TSchalter made;
        made.Darstellung = 1;
        made.ApplyDarstellung();
        made.Knopf->SetCaption(QStringLiteral("Start"));
        QFont f = made.Knopf->font();
        f.setPixelSize(12);
        made.Knopf->setFont(f);
        load(*s, saved(made));
    }
    // -12 as a 16-bit value is 0xFFF4, stored as f4 ff; the minus sign marks a height in pixels.
    ASSERT_EQ(StoredFontHeight(saved(*s)), "f4ff");
    const QString family = s->Knopf->font().family();
    QString otherFamily;
    for (const QString& f : QFontDatabase::families())
        if (f != family && otherFamily.isEmpty())
            otherFamily = f;
    ASSERT_FALSE(otherFamily.isEmpty()) << "a second font family is needed";

    auto pick14 = [](TSchalterDlg& dlg) { dlg.cbFontSize->setCurrentIndex(dlg.cbFontSize->findText("14")); };
    // The cases run in order on one element. The second changes the family, so the later ones
    // expect the other family even when they are cancelled.
    const struct {
        const char* what;
        std::function<void(TSchalterDlg&)> act;
        const char* height; // the stored font height afterwards
        bool otherFamily;
        bool recordKept;
    } cases[] = {
        {"OK without a change", [](TSchalterDlg& dlg) { QTest::mouseClick(dlg.Button1, Qt::LeftButton); },
         "f4ff", false, true},
        {"another family, Return",
         [&](TSchalterDlg& dlg) {
             dlg.cbFontName->setCurrentIndex(dlg.cbFontName->findText(otherFamily));
             // Choosing another family must not lose the selected size.
             EXPECT_EQ(dlg.cbFontSize->currentText(), QStringLiteral("9"));
             QTest::keyClick(&dlg, Qt::Key_Return);
         },
         "f4ff", true, false},
        {"14 pt, Escape",
         [&](TSchalterDlg& dlg) {
             pick14(dlg);
             QTest::keyClick(&dlg, Qt::Key_Escape);
         },
         "f4ff", true, true},
        {"14 pt, Abbrechen",
         [&](TSchalterDlg& dlg) {
             pick14(dlg);
             QTest::mouseClick(dlg.Button2, Qt::LeftButton);
         },
         "f4ff", true, true},
        // 14 pt at 96 pixels per inch are 19 px.
        {"14 pt, OK",
         [&](TSchalterDlg& dlg) {
             // 14 * 96 / 72 = 18.67 rounds to 19, and 0x10000 - 19 = 0xFFED gives the expected ed
             // ff.
             pick14(dlg);
             QTest::mouseClick(dlg.Button1, Qt::LeftButton);
         },
         "edff", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = saved(*s);
        QString shownSize;
        // The action is registered before the dialog is opened, because EditElementProperties does
        // not return until it closes. The shown size is copied out here, while the dialog still
        // exists.
        AtSwitchDialog([&](TSchalterDlg& dlg) {
            shownSize = dlg.cbFontSize->currentText();
            c.act(dlg);
        });
        s->EditElementProperties();
        // 12 px are 9 pt.
        EXPECT_EQ(shownSize, QStringLiteral("9"));
        const QByteArray after = saved(*s);
        EXPECT_EQ(StoredFontHeight(after), c.height);
        EXPECT_EQ(s->Knopf->font().family(), c.otherFamily ? otherFamily : family);
        EXPECT_EQ(s->Knopf->Caption(), QStringLiteral("Start"));
        // The full record is compared as well, since a cancelled dialog or a plain OK could alter
        // a field that the checks above do not look at.
        if (c.recordKept) {
            EXPECT_EQ(after.toHex(), before.toHex());
        }
    }
}

// A family typed into the font box in other letters' case is the family chosen, however OK is given.
TEST_F(SwitchDialogTest, ATypedFontFamilyIsTakenHoweverOkIsGiven)
{
    TDesign design;
    auto* s = static_cast<TSchalter*>(design.AddElement("TSchalter"));
    s->Darstellung = 1;
    s->ApplyDarstellung();
    const QString family = s->Knopf->font().family();
    QString otherFamily;
    // The family must differ from the current one in more than case and must contain a capital
    // letter; otherwise typing it in lower case would not test the matching.
    for (const QString& f : QFontDatabase::families())
        if (f.compare(family, Qt::CaseInsensitive) != 0 && f.toLower() != f && otherFamily.isEmpty())
            otherFamily = f;
    ASSERT_FALSE(otherFamily.isEmpty()) << "a second font family is needed";

    enum class Leave { AltO, Enter, ClickOk, TabThenOk };
    const std::pair<const char*, Leave> ways[] = {
        {"Alt+O", Leave::AltO}, {"Enter", Leave::Enter}, {"click on OK", Leave::ClickOk}, {"Tab, then OK", Leave::TabThenOk}};
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        // The original family is restored for each way, so a result cannot be left over from the
        // previous one.
        s->Knopf->setFont(QFont(family));
        bool closed = false;
        // leave comes from a structured binding, which a default capture cannot take before C++20;
        // the explicit copy avoids that.
        AtSwitchDialog([&, leave = leave](TSchalterDlg& dlg) {
            dlg.activateWindow();
            // Key events reach the edit box as they would for a user only while the window is
            // active.
            if (!QTest::qWaitForWindowActive(&dlg))
                ADD_FAILURE() << "the dialog does not take the keys";
            QLineEdit* box = dlg.cbFontName->lineEdit();
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box, Qt::LeftButton);
            // Selecting everything makes the typed text replace the old family instead of being
            // added to it.
            box->selectAll();
            QTest::keyClicks(box, otherFamily.toLower());
            QWidget* keys = &test::KeysOf(dlg);
            switch (leave) {
            case Leave::AltO: QTest::keyClick(keys, Qt::Key_O, Qt::AltModifier); break;
            case Leave::Enter: QTest::keyClick(keys, Qt::Key_Return); break;
            // Tab first takes the focus out of the font box, then the case goes on to the click on
            // OK.
            case Leave::TabThenOk: QTest::keyClick(keys, Qt::Key_Tab); [[fallthrough]];
            case Leave::ClickOk: QTest::mouseClick(dlg.Button1, Qt::LeftButton); break;
            }
            // A button's mnemonic clicks it a moment later.
            closed = QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, 10000);
            // If OK did not close the dialog, the cancel button does, so that the modal call
            // returns and the test fails instead of hanging. closed stays false and is reported
            // below.
            if (!closed)
                QTest::mouseClick(dlg.Button2, Qt::LeftButton);
        });
        EXPECT_EQ(s->EditElementProperties(), 1);
        EXPECT_TRUE(closed);
        // The text was typed in lower case, so equality here means that the listed spelling was
        // taken over.
        EXPECT_EQ(s->Knopf->font().family(), otherFamily);
    }
}

TEST_F(SwitchDialogTest, NewSwitchListsItsCaptionSize)
{
    TDesign design;
    auto* s = static_cast<TSchalter*>(design.AddElement("TSchalter"));
    const QByteArray before = saved(*s);
    int sizes = 0;
    QString shown;
    AtSwitchDialog([&](TSchalterDlg& dlg) {
        // The values are copied while the dialog is open and judged after it has closed. An OK
        // without changes must then leave the record of a new switch as it was.
        sizes = dlg.cbFontSize->count();
        shown = dlg.cbFontSize->currentText();
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(s->EditElementProperties(), 1);
    EXPECT_GT(sizes, 0);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(saved(*s).toHex(), before.toHex());
}

TEST_F(SwitchDialogTest, RepresentationChoosesTheGroupAndTheTimer)
{
    TSchalterDlg dlg;
    const struct {
        int index;
        bool timer;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {0, true}};
    for (const auto& c : cases) {
        dlg.TypCombo->setCurrentIndex(c.index);
        // Index 1 stands between entries that use the timer, so the loop covers both stopping and
        // restarting it. The dialog is not shown, which is why the group boxes are asked for
        // isHidden.
        dlg.SwitchRepresentation();
        EXPECT_EQ(!dlg.GB_Bitmap->isHidden(), c.index == 0);
        EXPECT_EQ(!dlg.GB_Button->isHidden(), c.index == 1);
        EXPECT_EQ(!dlg.GB_Btmap3->isHidden(), c.index == 2);
        EXPECT_EQ(!dlg.GB_Plastik->isHidden(), c.index == 3);
        EXPECT_EQ(dlg.VorschauTimer->isActive(), c.timer);
    }
}

TEST_F(SwitchDialogTest, OrientationWrapsAndLargeTypesPreviewAtHalfSize)
{
    TSchalterDlg dlg;
    // One step back from 0 wraps to 3, and four steps forward come round to 3 again.
    dlg.Turn(-1);
    EXPECT_EQ(dlg.Orientation, 3);
    for (int i = 0; i < 4; ++i)
        dlg.Turn(1);
    EXPECT_EQ(dlg.Orientation, 3);
    dlg.Orientation = 0;
    dlg.Typ->setCurrentIndex(Wippe1);
    dlg.RefreshBuiltinPreview();
    EXPECT_EQ(dlg.Image1->size(), QSize(50, 72));
    // The tick is called directly, so the blink phase is tested without waiting for the timer.
    dlg.PreviewTick();
    EXPECT_TRUE(dlg.BlinkPhase);
}

TEST_F(SwitchDialogTest, TurningUserPicturesTurnsOnlyLoadedOnes)
{
    TSchalterDlg dlg;
    dlg.OnPicture.Image = solid(QSize(4, 2), Qt::red);
    dlg.TurnUserPictures(1);
    EXPECT_EQ(dlg.OnPicture.Image.size(), QSize(2, 4));
    // With no OFF picture loaded, turning must leave it empty and not produce an image from
    // nothing.
    EXPECT_TRUE(dlg.OffPicture.Empty());
}

TEST_F(SwitchDialogTest, OkAppliesTheLampAndCancelChangesNothing)
{
    TSchalter s;
    s.userEdit = true;
    // The runner replaces the modal call: it edits the controls and returns the result, 1 for OK
    // and 2 for cancel. Setting one returns the runner that was active before, which is kept for
    // restoring.
    auto previous = TSchalter::SetDialogRunner([](TSchalterDlg& dlg) {
        dlg.TypCombo->setCurrentIndex(3);
        dlg.cbWinkel->setCurrentIndex(3);
        dlg.CB_Form->setCurrentIndex(5);
        dlg.RB_DefOn->setChecked(true);
        dlg.HintEdit->setText(QStringLiteral("Licht"));
        return 1;
    });
    EXPECT_EQ(s.EditElementProperties(), 1);
    EXPECT_EQ(s.Darstellung, 3);
    // List positions are translated: entry 3 of the angle list is 270°, held as 2700 - 3600 =
    // -900, and entry 5 of the form list is ialcRomb.
    EXPECT_EQ(s.Lampe->Angle(), -900);
    EXPECT_EQ(s.Lampe->LedClass(), ialcRomb);
    EXPECT_TRUE(s.StandardZustand);
    // OK applies the new default to the present state too, not just to the next load.
    EXPECT_TRUE(s.GetEingeschaltet());
    EXPECT_EQ(s.Hint, "Licht");
    EXPECT_FALSE(s.Lampe->isHidden());

    // Reopened, the dialog shows 270° again; Cancel leaves everything as it was.
    int shownAngle = -1;
    TSchalter::SetDialogRunner([&](TSchalterDlg& dlg) {
        shownAngle = dlg.cbWinkel->currentIndex();
        dlg.TypCombo->setCurrentIndex(0);
        return 2;
    });
    EXPECT_EQ(s.EditElementProperties(), 2);
    EXPECT_EQ(shownAngle, 3);
    EXPECT_EQ(s.Darstellung, 3);
    // The runner belongs to the class, not to one switch, and the lambda above refers to a local
    // variable, so it must be replaced before the test ends.
    TSchalter::SetDialogRunner(previous);
}

TEST_F(SwitchDialogTest, PushButtonDialogStoresOffAsDefault)
{
    TSchalter t;
    t.SetTaster(true);
    bool defaultsEnabled = true;
    auto previous = TSchalter::SetDialogRunner([&](TSchalterDlg& dlg) {
        defaultsEnabled = dlg.DefaultBox->isEnabled();
        // The default is set to ON although its box is disabled; a push button must still store
        // OFF when the dialog is accepted.
        dlg.RB_DefOn->setChecked(true);
        return 1;
    });
    t.EditElementProperties();
    TSchalter::SetDialogRunner(previous);
    EXPECT_FALSE(defaultsEnabled);
    EXPECT_FALSE(t.StandardZustand);
}

TEST_F(SwitchDialogTest, DialogShowsOffscreen)
{
    TSchalter s;
    TSchalterDlg dlg;
    // FillFrom copies the element into the controls, and show() does not block, so the window can
    // be examined right here.
    dlg.FillFrom(s);
    dlg.show();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Schalter"));
    EXPECT_FALSE(dlg.grab().isNull());
    dlg.reject();
}

// ---- components

TEST_F(SwitchTest, LogicSwitchWritesOnlyOnChange)
{
    TDesign d;
    TPlatine sheet;
    auto* c = sheet.AddNew<TBTSchalter>();
    auto* el = dynamic_cast<TSchalter*>(BindFrontElement(d, *c));
    ASSERT_NE(el, nullptr);
    EXPECT_FALSE(el->Taster());
    test::StepRunner run(*c);
    run.Reset();
    c->Outputs[0]->Value = 99; // a write would overwrite this marker
    // Three steps without a change must not write the output; the marker 99 disappears only after
    // the state changes.
    run.Step(3);
    EXPECT_EQ(c->Outputs[0]->Value, 99);
    el->SetEingeschaltet(true);
    run.Step();
    EXPECT_TRUE(run.OutLogic(0));
}

TEST_F(SwitchTest, AnalogSelectorAndDistributor)
{
    TDesign d;
    TPlatine sheet;
    auto* sel = sheet.AddNew<TBTAnalogSchalter>();
    auto* selEl = dynamic_cast<TSchalter*>(BindFrontElement(d, *sel));
    ASSERT_NE(selEl, nullptr);
    test::StepRunner a(*sel);
    // While OFF the selector passes input 0, while ON input 1. The plain Step that follows keeps
    // the input values set here.
    a.StepWith({1.5, -3.2});
    EXPECT_EQ(a.Out(0), Extended(1.5));
    selEl->SetEingeschaltet(true);
    a.Step();
    EXPECT_EQ(a.Out(0), Extended(-3.2));
    // An open input counts as 0, even though -3.2 was applied to it before.
    a.Open(1);
    a.Step();
    EXPECT_EQ(a.Out(0), 0);

    auto* dist = sheet.AddNew<TBTAnalogTaster2>();
    auto* distEl = dynamic_cast<TSchalter*>(BindFrontElement(d, *dist));
    ASSERT_NE(distEl, nullptr);
    EXPECT_TRUE(distEl->Taster());
    test::StepRunner b(*dist);
    // The distributor sends its input to output 1 while OFF and to output 0 while ON; the output
    // not chosen gives 0 instead of its last value.
    b.StepWith({7});
    EXPECT_EQ(b.Out(0), 0);
    EXPECT_EQ(b.Out(1), 7);
    distEl->SetEingeschaltet(true);
    b.Step();
    EXPECT_EQ(b.Out(0), 7);
    EXPECT_EQ(b.Out(1), 0);
}

TEST_F(SwitchTest, LampComponentDrivesTheBrightness)
{
    TDesign d;
    TPlatine sheet;
    auto* c = sheet.AddNew<TBTLampe>();
    auto* el = dynamic_cast<TPLampe*>(BindFrontElement(d, *c));
    ASSERT_NE(el, nullptr);
    el->SetNennSpannung(12);
    test::StepRunner run(*c);
    // Brightness follows the magnitude, so -12 at nominal 12 is full colour. With 9 the red
    // channel becomes 255 * 0.75 = 191 = 0xBF.
    run.StepWith({-12});
    EXPECT_EQ(el->Lampe->LedPlasticColor(), 0x0000FF);
    run.StepWith({9});
    EXPECT_EQ(el->Lampe->LedPlasticColor(), 0x0000BF);
}

TEST_F(SwitchTest, ComponentNamesAndPins)
{
    TPlatine sheet;
    struct Case {
        TIOBauteil* c;
        int in, out;
        const char* prefix;
    };
    const Case cases[] = {
        {sheet.AddNew<TBTSchalter>(), 0, 1, "S"},         {sheet.AddNew<TBTTaster>(), 0, 1, "T"},
        {sheet.AddNew<TBTAnalogSchalter>(), 2, 1, "SB"},  {sheet.AddNew<TBTAnalogTaster>(), 2, 1, "TB"},
        {sheet.AddNew<TBTAnalogSchalter2>(), 1, 2, "SA"}, {sheet.AddNew<TBTAnalogTaster2>(), 1, 2, "TA"},
        {sheet.AddNew<TBTLampe>(), 1, 0, "LA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.c->InputCount, c.in) << c.prefix;
        EXPECT_EQ(c.c->OutputCount, c.out) << c.prefix;
        EXPECT_EQ(c.c->ShortName, c.prefix);
        // The picture content is not checked; the painter only gives each symbol a surface to draw
        // on.
        QImage img(400, 300, QImage::Format_RGB32);
        QPainter p(&img);
        static_cast<TGrundBT*>(c.c)->PaintSymbol(p); // no element bound: still draws
    }
    // The indices refer to the table above: 4 is the one-input distributor and 2 the two-input
    // selector. Output 0 is named A1 and input 1 is named E1, so the number in a name is not the
    // array index in both directions.
    EXPECT_EQ(cases[4].c->Outputs[0]->Name, "A1");
    EXPECT_EQ(cases[2].c->Inputs[1]->Name, "E1");
}
