/*
 * Checks the gradient button, the 3-D lamp and the voltage-driven plastic lamp by driving the
 * widgets directly, without showing them. Results are observed through getters and by sampling
 * pixels of rendered images. TColor values carry red in the lowest byte, so 0x0000FF is red, while
 * sampled pixels are QRgb with red in the highest colour byte. The plastic lamp tests also stream
 * an element out and back in, and they start from freshly reset panel settings because those are
 * shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include "core/stream.h"
#include "panel/gradient_button.h"
#include "panel/lamp3d.h"
#include "panel/panel_globals.h"
#include "panel/plastic_lamp.h"

using namespace mx;

namespace {

// Drops the alpha byte, which qRgb sets to 0xFF; an expected value made with qRgb therefore needs
// the same mask.
QRgb px(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

// Both events are delivered synchronously, so handlers have finished when this returns. The
// release names the left button as its cause but reports no button as still held.
void click(QWidget& w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &release);
}

} // namespace

// ---- gradient button

TEST(GradBtnTest, SetPressedExchangesColoursOnEveryChangeWithoutSwap)
{
    TGradBtn b;
    b.SwapColors = false;
    b.SetBeginColor(0x0000FF);
    b.SetEndColor(0x00FF00);
    // Only a change of the pressed state exchanges the colours: the second SetPressed(true) leaves
    // them alone, and SetPressed(false) brings the first order back.
    b.SetPressed(true);
    EXPECT_EQ(b.BeginColor(), 0x00FF00);
    EXPECT_TRUE(b.ButtonUp()); // equals the pressed value
    b.SetPressed(true);
    EXPECT_EQ(b.BeginColor(), 0x00FF00);
    b.SetPressed(false);
    EXPECT_EQ(b.BeginColor(), 0x0000FF);
    EXPECT_FALSE(b.ButtonUp());
}

TEST(GradBtnTest, FrameSizeLimitDependsOnSize)
{
    TGradBtn b;
    b.resize(75, 25);
    // The accepted frame depends on the size at the moment of the call: 10 ends as 1 at height 25
    // and is taken at height 40, so resizing comes first.
    b.SetBtnFrameSize(10);
    EXPECT_EQ(b.BtnFrameSize(), 1);
    b.resize(75, 40);
    b.SetBtnFrameSize(10);
    EXPECT_EQ(b.BtnFrameSize(), 10);
}

TEST(GradBtnTest, CleanCaptionDropsAcceleratorMarks)
{
    EXPECT_EQ(TGradBtn::CleanCaption(QStringLiteral("&Ok")), QStringLiteral("Ok"));
    EXPECT_EQ(TGradBtn::CleanCaption(QStringLiteral("A&&B")), QStringLiteral("A&B"));
    // A trailing mark has no character to act on and stays in the text.
    EXPECT_EQ(TGradBtn::CleanCaption(QStringLiteral("End&")), QStringLiteral("End&"));
}

TEST(GradBtnTest, EveryGradientStyleRunsFromBeginToEnd)
{
    struct Case {
        TGradientStyle style;
        QPoint begin, end;
    };
    // 100 × 40, frame 1: sample inside the frame.
    const Case cases[] = {
        {gsHorizontal, {1, 20}, {98, 20}}, {gsVertical, {50, 1}, {50, 38}},
        {gsVertCenter, {50, 1}, {50, 20}}, {gsHorizCenter, {1, 20}, {50, 20}},
        {gsElliptic, {1, 1}, {50, 20}},    {gsRectangle, {1, 1}, {50, 20}},
    };
    for (const Case& c : cases) {
        TGradBtn b;
        b.resize(100, 40);
        // The empty caption keeps text away from the sampled pixels. With black to white, one
        // channel is enough: the begin must stay in the lowest quarter (below 64) and the end near
        // the top.
        b.SetCaption(QString());
        b.SetBeginColor(0x000000);
        b.SetEndColor(0xFFFFFF);
        b.SetGradientStyle(c.style);
        const QImage img = b.RenderImage();
        EXPECT_LT(qRed(px(img, c.begin.x(), c.begin.y())), 64) << int(c.style);
        EXPECT_GT(qRed(px(img, c.end.x(), c.end.y())), 190) << int(c.style);
    }
}

TEST(GradBtnTest, CentreStylesOnTinyButtonsDrawNothingAndDoNotFail)
{
    for (QSize s : {QSize(10, 1), QSize(1, 10), QSize(1, 1)}) {
        TGradBtn b;
        b.resize(s);
        // The gradient is chosen to run along the side that is 1 pixel long, where half the extent
        // is 1 / 2 = 0 in integers. 1 x 1 takes the vertical style.
        b.SetGradientStyle(s.height() < 2 ? gsVertCenter : gsHorizCenter);
        EXPECT_FALSE(b.RenderImage().isNull());
    }
}

TEST(GradBtnTest, OwnerDrivenButtonIgnoresItsOwnClicks)
{
    TGradBtn b;
    b.BisteKnopf = true;
    b.SetBeginColor(1);
    b.SetEndColor(2);
    QSignalSpy clicks(&b, &TGradBtn::clicked);
    QSignalSpy presses(&b, &TGradBtn::mousePressed);
    // With BisteKnopf set, the press is still reported through mousePressed, but no click follows
    // and the colours keep their order.
    click(b, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(presses.count(), 1);
    EXPECT_EQ(b.BeginColor(), 1);
    EXPECT_TRUE(b.ButtonUp());

    TGradBtn own;
    QSignalSpy ownClicks(&own, &TGradBtn::clicked);
    const TColor begin = own.BeginColor();
    click(own, QPoint(5, 5));
    EXPECT_EQ(ownClicks.count(), 1);
    EXPECT_EQ(own.BeginColor(), begin); // swapped on press, back on release
}

// ---- 3-D lamp

TEST(LampTest, ObliqueAngleFitsTheBoundingBoxAndRefusesOtherSizes)
{
    TIAgaloLED lamp;
    // Angles are in tenths of a degree, so 450 is 45°. At such an angle the size comes from the
    // turned outline, and AlignTo cannot impose 50 x 20.
    lamp.SetAngle(450);
    EXPECT_EQ(lamp.ComputedSize(), QSize(30, 30));
    EXPECT_EQ(lamp.size(), QSize(30, 30));
    lamp.AlignTo(QRect(0, 0, 50, 20));
    EXPECT_EQ(lamp.size(), QSize(30, 30));
    // The mask is the rotated outer rectangle: the corners are outside, the centre inside.
    EXPECT_FALSE(lamp.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(lamp.mask().contains(QPoint(15, 15)));
}

TEST(LampTest, RightAngleSwapsTheLensOnAlignment)
{
    TIAgaloLED lamp;
    lamp.SetAngle(900);
    lamp.AlignTo(QRect(0, 0, 40, 20));
    // The lens is the lamp less 4 in each direction, with the axes exchanged by the quarter turn:
    // 20 - 4 = 16 wide and 40 - 4 = 36 high.
    EXPECT_EQ(lamp.LedWidth(), 16);
    EXPECT_EQ(lamp.LedHeight(), 36);
    EXPECT_EQ(lamp.size(), QSize(40, 20));
    lamp.AlignTo(QRect(0, 0, 3, 3)); // smaller than 2m
    // 3 - 4 would be negative; the lens stops at 0.
    EXPECT_EQ(lamp.LedWidth(), 0);
    EXPECT_EQ(lamp.LedHeight(), 0);
}

TEST(LampTest, SettersRefuseOutOfRangeValuesAndNormaliseTheAngle)
{
    TIAgaloLED lamp;
    // 11 and 0 are both refused rather than clamped, so the depth remains 5.
    lamp.SetLedPlasticDepth(11);
    lamp.SetLedPlasticDepth(0);
    EXPECT_EQ(lamp.LedPlasticDepth(), 5);
    lamp.SetGap(-1);
    EXPECT_EQ(lamp.Gap(), 0);
    // Whole turns are taken off until the angle lies above -1800 and at most 1800: 2700 - 3600 =
    // -900, and -1800 + 3600 = 1800.
    lamp.SetAngle(2700);
    EXPECT_EQ(lamp.Angle(), -900);
    lamp.SetAngle(-1800);
    EXPECT_EQ(lamp.Angle(), 1800);
}

TEST(LampTest, OffImageHasHalfTheColourAndRingsAreShaded)
{
    TIAgaloLED lamp;
    lamp.AlignTo(QRect(0, 0, 60, 40));
    lamp.SetLedPlasticColor(0x0000FF);
    const QImage& on = lamp.OnImage();
    const QImage& off = lamp.OffImage();
    ASSERT_EQ(on.size(), QSize(60, 40));
    double sumOn = 0, sumOff = 0;
    // The sampled area keeps 10 pixels from every edge, so the border rings do not enter the sums.
    // Green must be 0 because the plastic is pure red.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 50; ++x) {
            sumOn += qRed(on.pixel(x, y));
            sumOff += qRed(off.pixel(x, y));
            EXPECT_EQ(qGreen(on.pixel(x, y)), 0);
        }
    EXPECT_NEAR(sumOff / sumOn, 127.0 / 255, 0.03);
    // Sunken outer ring (default): top edge dark, bottom edge light.
    EXPECT_EQ(px(on, 30, 0), qRgb(0x60, 0x60, 0x60) & 0xFFFFFF);
    EXPECT_EQ(px(on, 30, 39), qRgb(0xA0, 0xA0, 0xA0) & 0xFFFFFF);
    lamp.SetOuterBorderStyle(iablsUp);
    // The image is requested again after the style change; the raised ring has its light shade at
    // the top, where the sunken one was dark.
    EXPECT_EQ(px(lamp.OnImage(), 30, 0), qRgb(0xA0, 0xA0, 0xA0) & 0xFFFFFF);
}

TEST(LampTest, EveryShapeBuildsAnOutlineAndMask)
{
    // Round shapes are covered too: every class must yield a polygon of at least 3 points whose
    // mask holds the centre of the 40 x 30 lamp.
    for (int c = ialcRect; c <= ialcTrapezium; ++c) {
        TIAgaloLED lamp;
        lamp.SetLedClass(TIALedClass(c));
        lamp.SetGap(1);
        lamp.SetInnerBorderStyle(iablsUp);
        lamp.SetInnerBorderDepth(1);
        lamp.AlignTo(QRect(0, 0, 40, 30));
        EXPECT_GE(lamp.OuterOutline().size(), 3) << c;
        EXPECT_TRUE(lamp.mask().contains(QPoint(20, 15))) << c;
    }
}

// ---- plastic lamp

TEST(PlasticLampColourTest, ColourFollowsTheVoltage)
{
    struct Case {
        TColor base;
        Extended nominal, u;
        TColor expected;
    };
    // Below nominal the channels scale: 9 / 12 gives 255 * 0.75 = 191 = 0xBF. At 3 / 12 a floor of
    // 0.3 holds: 255 * 0.3 = 76 = 0x4C. Above nominal the colour whitens: at 1.5 times, 0x40 and
    // 0x80 rise by 64, at twice by 127, while pure red stays unchanged.
    const Case cases[] = {
        {0x0000FF, 12, 12, 0x0000FF}, {0x0000FF, 12, 9, 0x0000BF},  {0x0000FF, 12, 3, 0x00004C},
        {0x0000FF, 12, 18, 0x0000FF}, {0x408080, 12, 18, 0x80C0C0}, {0x408080, 12, 24, 0xBFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPLampe::LampColour(c.base, c.u, c.nominal), c.expected) << double(c.u);
}

class PlasticLampTest : public ::testing::Test {
protected:
    // Panel() returns shared state by reference, so settings left by one test would otherwise
    // reach the next.
    void SetUp() override { Panel() = PanelSettings{}; }
};

TEST_F(PlasticLampTest, InputIsClampedAndLightsTheLamp)
{
    TPLampe lamp;
    lamp.SetNennSpannung(12);
    lamp.SetIstSpannung(-12); // magnitude
    EXPECT_EQ(lamp.Lampe->LedPlasticColor(), 0x0000FF);
    lamp.SetIstSpannung(100);
    EXPECT_EQ(lamp.IstSpannung(), 24);
    // Zero volts still shows the 30 % colour, and Eingeschaltet stays true.
    lamp.SetIstSpannung(0);
    EXPECT_EQ(lamp.Lampe->LedPlasticColor(), 0x00004C);
    EXPECT_TRUE(lamp.Eingeschaltet());
    // NaN compares false with every limit, so plain range checks would let it through; it has to
    // end as 0.
    lamp.SetIstSpannung(std::nan(""));
    EXPECT_EQ(lamp.IstSpannung(), 0);
}

TEST_F(PlasticLampTest, NominalVoltageZeroOrNegativeIsGuarded)
{
    // A nominal value of 0 or less cannot serve as a divisor. A voltage of 3 then shows the full
    // base colour and 0 the dimmest one.
    for (Extended nominal : {Extended(0), Extended(-5)}) {
        TPLampe lamp;
        lamp.SetNennSpannung(nominal);
        lamp.SetIstSpannung(3);
        EXPECT_EQ(lamp.Lampe->LedPlasticColor(), 0x0000FF);
        lamp.SetIstSpannung(0);
        EXPECT_EQ(lamp.Lampe->LedPlasticColor(), 0x00004C);
    }
}

namespace {

// The writer buffers its output, so it is destroyed in its own scope before the bytes are taken
// from buf.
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

} // namespace

TEST_F(PlasticLampTest, RecordHasFixedTailAndRoundTrips)
{
    TPLampe a;
    a.resize(40, 30);
    a.Grundfarbe = 0x00FF00;
    a.Lampe->SetLedClass(ialcRound);
    a.Lampe->SetOuterBorderDepth(3);
    a.SetNennSpannung(12);
    const QByteArray bytes = saved(a);
    // Integer 40, Integer 30, raw colour, raw class, Integer angle, Integer depth, raw style, Float 12.
    const QByteArray tail = bytes.right(25);
    // Tag 02 precedes a one-byte integer: 02 28 is 40 and 02 1e is 30. Raw values carry no tag,
    // the colour's lowest byte coming first.
    EXPECT_EQ(tail.left(14).toHex(), QByteArray("0228021e00ff0000010200020301"));
    // Tag 05 precedes a 10-byte extended number, lowest byte first: 12 = 1.5 * 2^3, so the
    // mantissa starts with c0 and the exponent is 16383 + 3 = 0x4002.
    EXPECT_EQ(tail.mid(14).toHex(), QByteArray("0500000000000000c00240"));
    TPLampe b;
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    TReader r(in, kFileBufferSize);
    b.LoadElementData(r, 46);
    EXPECT_EQ(b.size(), QSize(40, 30));
    EXPECT_EQ(b.Grundfarbe, 0x00FF00);
    EXPECT_EQ(b.Lampe->LedClass(), ialcRound);
    EXPECT_EQ(b.NennSpannung(), 12);
    EXPECT_EQ(b.Lampe->LedPlasticColor(), 0x00FF00);
    // Saving the loaded lamp must give identical bytes, which also covers fields not compared
    // singly above.
    EXPECT_EQ(saved(b), bytes);
}

TEST_F(PlasticLampTest, Version2RecordKeepsTheDefaultNominalVoltage)
{
    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(0)); // base part before version 3: ElementId, transparency
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t(20));
        w.WriteInteger(std::int32_t(24));
        const char raw[] = {'\x00', '\x80', '\x00', '\x00', '\x02'}; // colour 0x008000, rhomb
        w.Write(raw, 5);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(1));
        // The record ends here without a nominal voltage; version 2 passed to the load below keeps
        // the reader from asking for one.
        w.Write("\x01", 1); // sunken
    }
    TPLampe lamp;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TReader r(in, kFileBufferSize);
    lamp.LoadElementData(r, 2);
    EXPECT_EQ(lamp.NennSpannung(), 5);
    EXPECT_EQ(lamp.Grundfarbe, 0x008000);
    EXPECT_EQ(lamp.Lampe->LedClass(), ialcRomb);
    EXPECT_EQ(lamp.Lampe->LedPlasticColor(), 0x0000FF); // creation colour until the first voltage
    EXPECT_EQ(lamp.size(), QSize(20, 24));
}

TEST_F(PlasticLampTest, ClosingThePropertiesShowsTheBaseColourAgain)
{
    TPLampe lamp;
    lamp.SetNennSpannung(12);
    // 3 of 12 dims the lamp first, so that the return to the base colour is visible even though
    // the dialog was cancelled.
    lamp.SetIstSpannung(3);
    ASSERT_EQ(lamp.Lampe->LedPlasticColor(), 0x00004C);
    EXPECT_NE(lamp.EditElementProperties(), 1); // no dialog service: cancelled
    EXPECT_EQ(lamp.NennSpannung(), 12);
    EXPECT_EQ(lamp.Lampe->LedPlasticColor(), 0x0000FF);
}

TEST(GradBtnTest, KeyboardClicksExchangeTheColoursOnceEach)
{
    TGradBtn b;
    b.SetBeginColor(1);
    b.SetEndColor(2);
    QSignalSpy clicks(&b, &TGradBtn::clicked);
    // A key press alone completes a click, with no release needed. Unlike a mouse click, it leaves
    // the colours exchanged, so two presses restore them.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.BeginColor(), 2);
    QCoreApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.BeginColor(), 1);
    EXPECT_EQ(clicks.count(), 2);
}
