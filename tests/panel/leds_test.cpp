/*
 * Checks the LED elements of the front panel and the circuit components that drive them, from bare
 * elements through painted pixels and stored records up to bound components. The fixture owns one
 * design; tests add elements to it by class name, or make a component and bind it to that design,
 * which gives the component its element. Component tests set a value on a pin bound to an input,
 * run Calculate, and compare the element's state or the component's outputs. Pictures are painted
 * into images and sampled there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "core/colors.h"
#include "core/stream.h"
#include "panel/bt_leds.h"
#include "panel/design.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/test_elements.h"
#include "support/symbol_pixels.h"

using namespace mx;
using namespace mx::test;

namespace {

class LedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelTestClasses();
        // The panel settings are global, so they go back to their defaults here; otherwise a value
        // set by one test would reach the next.
        Panel() = PanelSettings{};
        d.resize(300, 200);
    }

    // The vector owns the component. The returned pointer stays valid when the vector grows,
    // because only the unique_ptr moves. The number is set to 1, the digit the tests expect in
    // LED1 and RGB1.
    template <class C> C* component()
    {
        auto owned = NewObject<C>();
        C* c = owned.get();
        c->SetNumber(1);
        components.push_back(std::move(owned));
        BindFrontElement(d, *c);
        return c;
    }

    // Drives input i of a component from a pin of the test's own.
    void drive(TIOBauteil& c, int i, Extended value)
    {
        // The fixture has three pins shared by its components, so i must be 0 to 2, and driving
        // input 0 of a second component reuses the first one's pin.
        drivers[std::size_t(i)].Value = value;
        c.Inputs[std::size_t(i)]->BindSource(&drivers[std::size_t(i)]);
    }

    // Pixels of the symbol's LED circle (a ring 10 pixels around the point 12 above the body's centre) that
    // match the test.
    static int ringPixels(TIOBauteil& c, const std::function<bool(const QColor&)>& matches)
    {
        QImage img(400, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        // Puts the body's top left corner at (100, 100), so the symbol lands inside the image
        // wherever the component lies.
        const QPoint shift(100 - c.Body.Left, 100 - c.Body.Top);
        {
            QPainter p(&img);
            p.translate(shift);
            c.PaintSymbol(p);
        }
        // The halves are there because the middle of pixel (x, y) is (x + 0.5, y + 0.5), and the
        // distance below is measured between such middles.
        const QPointF centre = QPointF(c.Body.Left + (c.Body.Right - c.Body.Left) / 2 + 0.5,
                                       c.Body.Top + (c.Body.Bottom - c.Body.Top) / 2 - 12 + 0.5) +
                               QPointF(shift);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const double r = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                // The band from 9 to 12 leaves room for the pen's width around the nominal radius
                // 10. It covers about 198 pixels (pi * (144 - 81)), so the symbol test's limit of
                // 60 asks for nearly a third of them.
                n += r >= 9 && r <= 12 && matches(img.pixelColor(x, y)) ? 1 : 0;
            }
        return n;
    }

    TDesign d;
    // Declared after the design, so it is destroyed first: the components go while the design they
    // are bound to still exists.
    std::vector<std::unique_ptr<TBauteil>> components;
    TBauteilPin drivers[3];
};

} // namespace

TEST_F(LedTest, LedColourFollowsModeAndStatus)
{
    TPLED led;
    EXPECT_EQ(led.GetLedColor(), kLedGrey);
    led.SetEingeschaltet(true);
    EXPECT_EQ(led.GetLedColor(), 65280u); // status stays 1: colour 1
    EXPECT_EQ(led.DuoLEDStatus(), 1);

    TDuoLED duo;
    // Red is the low byte of a TColor: 65280 is green, 255 red and 65535 yellow. Status 5 lies
    // outside 0 to 3 and comes last, so the check after the loop sees what it was turned into.
    const struct {
        int status;
        bool lit;
        TColor colour;
    } cases[] = {
        {0, false, kLedGrey}, {1, true, 65280}, {2, true, 255}, {3, true, 65535}, {5, false, kLedGrey}};
    for (const auto& c : cases) {
        duo.SetDuoLEDStatus(c.status);
        EXPECT_EQ(duo.Eingeschaltet(), c.lit) << c.status;
        EXPECT_EQ(duo.GetLedColor(), c.colour) << c.status;
    }
    EXPECT_EQ(duo.DuoLEDStatus(), 0); // 5 became 0

    TRGBLED rgb;
    rgb.SetRGBFarbe(0x123456);
    EXPECT_EQ(rgb.GetLedColor(), 0x123456u); // whether lit or not
    EXPECT_EQ(rgb.Hint, "RGB-LED");
    EXPECT_EQ(duo.Hint, "Duo-LED");
    EXPECT_EQ(led.AspectRatio(), 1.0L);
    led.Style = kLedSquare;
    EXPECT_EQ(led.AspectRatio(), 0.0L);
}

TEST_F(LedTest, PaintedLedShowsItsColourAndGlowTextPaintsNoShape)
{
    auto* led = static_cast<TPLED*>(d.AddElement("TPLed"));
    led->setGeometry(20, 20, 24, 24);
    led->SetBisteTransparent(false);
    // Grabs a new picture on each call, so each check sees the current state; (12, 12) is the
    // middle of the 24 x 24 element.
    const auto centre = [led] { return led->grab().toImage().pixelColor(12, 12); };
    EXPECT_EQ(centre(), WinColor(kLedGrey));
    led->SetEingeschaltet(true);
    EXPECT_EQ(centre(), QColor(0, 255, 0));
    led->Style = kLedGlowText;
    led->update();
    EXPECT_EQ(centre(), WinColor(led->HintergrundFarbe())); // empty text: only the background
}

TEST_F(LedTest, StreamRoundTripAndOlderForms)
{
    auto* led = static_cast<TPLED*>(d.AddElement("TDuoLED"));
    led->Colour[1] = 0x112233;
    led->Style = kLedTriangleLeft;
    led->Text = "Ein";
    led->FontColour = 0x0000FF;
    led->TextFont.setBold(true);
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        TWriter w(b, 4096);
        led->SaveElementData(w);
        w.FlushBuffer();
    }
    auto* copy = static_cast<TPLED*>(d.AddElement("TDuoLED"));
    {
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        TReader r(b, 4096);
        copy->LoadElementData(r, 46);
        // Reading must end exactly at the last byte: a field that only the writer or only the
        // reader knows would show here.
        EXPECT_EQ(r.GetPosition(), bytes.size());
    }
    EXPECT_EQ(copy->Colour[1], 0x112233u);
    EXPECT_EQ(copy->Style, kLedTriangleLeft);
    EXPECT_EQ(copy->Text, "Ein");
    EXPECT_TRUE(copy->TextFont.bold());
    EXPECT_EQ(copy->FontColour, 0x0000FFu);

    // Version 39: base fields up to the run-time flag, then colour 1, a system frame colour, style 2, size
    // 20, colours 2 and 3. The triangle becomes a 10 x 20 square LED; the frame colour stays.
    TPLED old;
    // A colour that differs from the record's, so the last check can tell whether loading replaced
    // it.
    old.SetFrameColor(0x00AA00);
    QByteArray v39;
    {
        QBuffer b(&v39);
        b.open(QIODevice::WriteOnly);
        TWriter w(b, 4096);
        w.WriteInteger(std::int32_t(1));
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t(0)); // panel 0, older form: no sizes
        w.WriteString("LED");
        w.WriteBoolean(false);
        // Low byte first: colour 1 is 0x0000FF00, the frame colour 0x8000000F, style 2 takes one
        // byte, size 20 two bytes, then colours 0x000000FF and 0x0000FFFF, 19 bytes in all. They
        // go out through Write because WriteInteger would put a type byte before each number.
        const std::uint8_t raw[] = {0x00, 0xFF, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x80, 2,   20,
                                    0,    0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
        w.Write(raw, sizeof raw);
        w.FlushBuffer();
    }
    QBuffer b(&v39);
    b.open(QIODevice::ReadOnly);
    TReader r(b, 4096);
    old.LoadElementData(r, 39);
    EXPECT_EQ(old.Style, kLedSquare);
    EXPECT_EQ(old.size(), QSize(10, 20));
    EXPECT_EQ(old.FrameColor(), 0x00AA00u);
}

TEST_F(LedTest, LedComponentWritesOnChangeAndReportsSensors)
{
    auto* c = component<TBTLed>();
    TPLED* led = c->Led();
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->ElementName, "LED1");
    EXPECT_EQ(std::string(led->ClassName()), "TPLED"); // "TPLed" found without regard to case
    drive(*c, 0, 5.0L);
    c->ResetRun();
    c->Calculate();
    EXPECT_TRUE(led->Eingeschaltet());
    led->SetEingeschaltet(false); // the element changed behind the component's back
    c->Calculate();
    EXPECT_FALSE(led->Eingeschaltet()); // an unchanged input writes nothing
    // The component last saw 5 at this input, so it has to see 0 before another 5 counts as a
    // change.
    drive(*c, 0, 0.0L);
    c->Calculate();
    EXPECT_FALSE(led->Eingeschaltet());
    drive(*c, 0, 5.0L);
    c->Calculate();
    EXPECT_TRUE(led->Eingeschaltet());
    c->StopRun();
    EXPECT_FALSE(led->Eingeschaltet()); // off after the run

    c->SetOutputCount(3);
    EXPECT_EQ(c->Outputs[0]->Name, "S");
    EXPECT_EQ(c->Outputs[2]->Name, "L");
    led->SetElementEnabled(true);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once, without an event loop, so the next Calculate already sees the
    // move and the press.
    QCoreApplication::sendEvent(led, &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(led, &press);
    c->Calculate();
    EXPECT_EQ(c->Outputs[0]->Value, 5.0L);
    EXPECT_EQ(c->Outputs[1]->Value, 0.0L);
    EXPECT_EQ(c->Outputs[2]->Value, 5.0L);
    // Another panel is shown: the element is parked and cannot be under the pointer.
    led->SetFrontplattenNR(1);
    // No release or leave event was sent, so the zeros below come from the change of panel alone.
    d.ShowPanel(0);
    ASSERT_TRUE(led->IsParked());
    c->Calculate();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c->Outputs[std::size_t(i)]->Value, 0.0L) << i;
}

TEST_F(LedTest, DuoAndRgbComponents)
{
    auto* duo = component<TBTDuoLED>();
    EXPECT_EQ(duo->Inputs[1]->Name, "L2");
    // Input 0 counts 1 and input 1 counts 2 towards the status: 0 and 5 volts give 2, both at 5
    // give 3.
    const struct {
        Extended a, b;
        int status;
    } duoCases[] = {{5, 5, 3}, {0, 5, 2}, {5, 0, 1}, {0, 0, 0}};
    for (const auto& c : duoCases) {
        drive(*duo, 0, c.a);
        drive(*duo, 1, c.b);
        duo->Calculate();
        EXPECT_EQ(duo->Led()->DuoLEDStatus(), c.status);
    }

    // The expected byte is v * 255 / 5, rounded and held within 0 to 255: 2.5 gives 127.5 and so
    // 128, 0.009 gives 0.459 and so 0, 0.03 gives 1.53 and so 2. NaN must give 0.
    const struct {
        Extended v;
        int byte;
    } bytes[] = {{5, 255},    {2.5L, 128}, {0, 0},
                 {7, 255},    {-1, 0},     {std::numeric_limits<Extended>::quiet_NaN(), 0},
                 {0.009L, 0}, {0.03L, 2}};
    for (const auto& b : bytes)
        EXPECT_EQ(TBTRGB_LED::ColourByte(b.v), b.byte) << double(b.v);

    auto* rgb = component<TBTRGB_LED>();
    EXPECT_EQ(rgb->Designator(), "RGB1");
    drive(*rgb, 0, 5.0L);
    drive(*rgb, 1, 2.5L);
    drive(*rgb, 2, 0.0L);
    rgb->Calculate();
    // Input 0 fills the low byte (red, 0xFF), input 1 the next (green, 0x80) and input 2 the third
    // (blue, 0).
    EXPECT_EQ(rgb->Led()->RGBFarbe(), 0x0080FFu);
    rgb->StopRun();
    EXPECT_EQ(rgb->Led()->RGBFarbe(), 0x0080FFu); // keeps its colour after the run
}

TEST_F(LedTest, SymbolCircleTakesTheOutlineColourAndRedWhenSelected)
{
    for (TIOBauteil* c : std::initializer_list<TIOBauteil*>{component<TBTLed>(), component<TBTDuoLED>(),
                                                             component<TBTRGB_LED>()}) {
        c->SymbolColor = 0x00FF00;
        EXPECT_GT(ringPixels(*c, IsGreenInk), 60) << c->ClassName();
        c->SetSelected(true);
        EXPECT_GT(ringPixels(*c, IsRedInk), 60) << c->ClassName();
        // No green may remain: selection replaces the outline colour on the ring instead of
        // drawing over part of it.
        EXPECT_EQ(ringPixels(*c, IsGreenInk), 0) << c->ClassName();
    }
}
