/*
 * Paints a small gate symbol into an image and checks the colours of chosen pixels. The SymbolTest
 * fixture builds and lays out the gate, a test changes its state, render() paints it, and at() or
 * around() picks pixels by sheet coordinates for colorIs() or near() to judge. Layout comes before
 * painting, because the sample points are taken from Body and the pin positions. The gradient
 * switch outlives a single test, so the fixture sets it both before and after. Colour conversions
 * are tested without painting, and pin names are drawn at a 1:1 scale.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "core/colors.h"
#include "core/grundbt.h"
#include "core/sheet.h"
#include "platform/rounding.h"

using namespace mx;

namespace {

// A gate with two inputs and one output, the least that shows both sides of a symbol. The pins are
// made in Create, not in the constructor, so an object built directly on the stack needs its own
// Create() call before its pins are used.
class TTestGate : public TGrundBT {
    MX_CLASS(TTestGate, TGrundBT)
public:
    TTestGate() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
        ShortName = "TG";
        SetNumber(1);
    }
};
MX_CLASS_IMPL(TTestGate)

// Sheet view mapping: 254 units to Round(zoom * 16) pixels.
constexpr double kZoom = 20;
// Pixels per sheet unit. For zoom 20 this is 320 / 254, about 1.26; the rounding happens on the
// pixel count before the division.
double scale(double zoom = kZoom)
{
    return double(RoundEven(zoom * 16)) / 254.0;
}

struct Rendered {
    QImage image;
    QTransform toDevice;
    // Of the pixels around the point, the one nearest in colour to what the test expects next: thin
    // antialiased lines do not always cover the exact pixel a sheet point maps to.
    QColor at(int ux, int uy) const { return image.pixelColor(toDevice.map(QPoint(ux, uy))); }
    // Searches the 3x3 pixels around the mapped point and returns the one with the smallest sum of
    // channel differences. This makes a positive check lenient, while a negative one is strict: if
    // the result is not near black, none of the nine pixels is. The colour is unpacked with red in
    // the lowest byte.
    QColor around(int ux, int uy, TColor expected) const
    {
        const QPoint c = toDevice.map(QPoint(ux, uy));
        const QColor e(int(expected & 0xFF), int((expected >> 8) & 0xFF), int((expected >> 16) & 0xFF));
        QColor best = image.pixelColor(c);
        // Larger than any possible difference, 3 * 255 = 765, so the first pixel examined replaces
        // it.
        int bestDist = 1 << 30;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor p = image.pixelColor(c + QPoint(dx, dy));
                const int d = std::abs(p.red() - e.red()) + std::abs(p.green() - e.green()) +
                              std::abs(p.blue() - e.blue());
                if (d < bestDist) {
                    bestDist = d;
                    best = p;
                }
            }
        return best;
    }
};

Rendered render(TGrundBT& c, double zoom = kZoom, QSize size = QSize(520, 400))
{
    Rendered r;
    r.image = QImage(size, QImage::Format_RGB32);
    // A new QImage has undefined content. White also serves as the expected colour wherever
    // nothing may be drawn.
    r.image.fill(Qt::white);
    r.toDevice = QTransform::fromScale(scale(zoom), scale(zoom));
    QPainter p(&r.image);
    p.setTransform(r.toDevice);
    c.PaintSymbol(p);
    return r;
}

// The tolerance holds for each channel by itself, unlike the summed distance in around().
bool near(const QColor& c, TColor expected, int tolerance = 12)
{
    const QColor e = WinColor(expected);
    return std::abs(c.red() - e.red()) <= tolerance && std::abs(c.green() - e.green()) <= tolerance &&
           std::abs(c.blue() - e.blue()) <= tolerance;
}

::testing::AssertionResult colorIs(const QColor& c, TColor expected, int tolerance = 12)
{
    if (near(c, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << c.name().toStdString() << ", expected " << WinColor(expected).name().toStdString();
}

class SymbolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One test switches gradients off; setting them here and in TearDown keeps the result
        // independent of the order of the tests.
        SetGradientsEnabled(true);
        gate = NewObject<TTestGate>();
        gate->X = 100;
        gate->Y = 60;
        // Must follow X and Y, as the tests read Body and the pin positions that result from it.
        gate->DoLayout();
        for (auto* list : {&gate->Inputs, &gate->Outputs})
            for (auto& pin : *list)
                pin->Connected = true;
    }
    void TearDown() override { SetGradientsEnabled(true); }

    int inY(int i) const { return gate->Inputs[i]->Position.y(); }
    int outY() const { return gate->Outputs[0]->Position.y(); }

    std::unique_ptr<TTestGate> gate;
};

} // namespace

TEST(SymbolColors, ScaleColor)
{
    struct Case {
        TColor color;
        double factor;
        TColor expected;
    };
    // In the first case 255 * 0.91 = 232.05 gives E8, and 250 * 0.91 = 227.5 gives 228 = E4, the
    // even neighbour.
    const Case cases[] = {
        {0xFFFAFA, 0.91, 0xE8E4E4},
        {0x808080, 2.0, 0xFFFFFF}, // 256 is capped at 255
        {0x102030, 0.0, 0x000000},
        {0x050301, 0.5, 0x020200}, // 2.5 -> 2, 1.5 -> 2, 0.5 -> 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColor(c.color, c.factor), c.expected) << std::hex << c.color << " * " << c.factor;
}

TEST(SymbolColors, WindowsColourConversion)
{
    EXPECT_EQ(WinColor(0x0000FF), QColor(255, 0, 0));
    // Red is the lowest byte, so 0x123456 means red 56, green 34 and blue 12.
    EXPECT_EQ(WinColor(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(ToWinColor(QColor(0x56, 0x34, 0x12)), 0x123456);
}

TEST_F(SymbolTest, GradientBodyPinLinesAndGreyOutline)
{
    const Rendered r = render(*gate);
    const int midY = gate->Body.Top + 30;
    // Six units inside the edge keeps the sample off the outline.
    const QColor left = r.at(gate->Body.Left + 6, midY);
    const QColor right = r.at(gate->Body.Right - 6, midY);
    EXPECT_TRUE(colorIs(left, 0xFAFAFA, 6));
    EXPECT_TRUE(colorIs(right, 0xE0E0E0, 6));
    // Needed besides the two colour checks: with a tolerance of 6 on both, the difference could
    // shrink from 26 to 14 and still pass them.
    EXPECT_GT(left.red() - right.red(), 15);

    EXPECT_TRUE(colorIs(r.around(gate->Body.Left, midY, kClGray), kClGray, 40)) << "outline";
    EXPECT_TRUE(colorIs(r.around(gate->X - 20, inY(0), kClBlack), kClBlack, 60)) << "input line";
    EXPECT_TRUE(colorIs(r.around(gate->X - 20, inY(1), kClBlack), kClBlack, 60)) << "input line";
    EXPECT_TRUE(colorIs(r.around(gate->Body.Right + 20, outY(), kClBlack), kClBlack, 60)) << "output line";
    EXPECT_TRUE(colorIs(r.at(gate->X - 20, inY(0) + 12), kClWhite, 10)) << "nothing beside the line";
}

TEST_F(SymbolTest, UnconnectedPinIsSilver)
{
    gate->Inputs[0]->Connected = false;
    const Rendered r = render(*gate);
    EXPECT_TRUE(colorIs(r.around(gate->X - 20, inY(0), kClSilver), kClSilver, 25));
    // Rules out black in the whole neighbourhood, so the silver found above is not just the soft
    // edge of a black line.
    EXPECT_FALSE(near(r.around(gate->X - 20, inY(0), kClBlack), kClBlack, 60));
}

TEST_F(SymbolTest, SelectedOutlineIsRed)
{
    gate->SetSelected(true);
    const Rendered r = render(*gate);
    EXPECT_TRUE(colorIs(r.around(gate->Body.Left, gate->Body.Top + 30, kClRed), kClRed, 40));
    EXPECT_TRUE(colorIs(r.around(gate->X - 20, inY(0), kClRed), kClRed, 60)) << "pin line";
}

TEST_F(SymbolTest, GradientsOffFillFlatAndMonochromeIsBlack)
{
    SetGradientsEnabled(false);
    // Monochrome has to win over the selection, which would otherwise turn the outline and the pin
    // lines red. With gradients off, BodyColorLeft fills the body up to the right edge.
    gate->Monochrome = true;
    gate->SetSelected(true);
    gate->BodyColorLeft = 0x40C0F0;
    const Rendered r = render(*gate);
    const int midY = gate->Body.Top + 30;
    EXPECT_TRUE(colorIs(r.at(gate->Body.Left + 6, midY), 0x40C0F0, 2));
    EXPECT_TRUE(colorIs(r.at(gate->Body.Right - 6, midY), 0x40C0F0, 2));
    EXPECT_TRUE(colorIs(r.around(gate->Body.Left, midY, kClBlack), kClBlack, 40)) << "outline";
    EXPECT_TRUE(colorIs(r.around(gate->X - 20, inY(0), kClBlack), kClBlack, 60)) << "pin line";
}

TEST_F(SymbolTest, InversionCircleAtTheBodyEdge)
{
    gate->Inputs[1]->Inverted = true;
    gate->Outputs[0]->Inverted = true;
    const Rendered r = render(*gate);
    // The circle is centred on the body edge and filled, so it must hide the grey outline at its
    // centre. The exact pixel is taken because around() could find white beside a line. The ring
    // lies 10 units from the centre.
    EXPECT_TRUE(colorIs(r.at(gate->Body.Left, inY(1)), kClWhite, 10)) << "white centre";
    EXPECT_TRUE(colorIs(r.around(gate->Body.Left, inY(1) - 10, kClRed), kClRed, 60)) << "red ring";
    EXPECT_TRUE(colorIs(r.around(gate->Body.Right, outY() + 10, kClRed), kClRed, 60)) << "output ring";
    EXPECT_FALSE(near(r.at(gate->Body.Left, inY(0) - 10), kClRed, 60)) << "non-inverted pin";

    gate->SetMirrored(true); // inputs now on the right
    const Rendered m = render(*gate);
    EXPECT_TRUE(colorIs(m.around(gate->Body.Right, inY(1) - 10, kClRed), kClRed, 60));
}

TEST_F(SymbolTest, LiveStatesAndLevelsFollowTheRun)
{
    TPlatine sheet;
    gate->Sheet = &sheet;
    gate->ShowStates = true;
    gate->Outputs[0]->Value = 5.0L;
    TTestGate driver;
    driver.Create();
    driver.Outputs[0]->Value = 0.0L;
    // Input 1 follows the low output of driver. Having one high and one low input shows that the
    // colours come from the values and not from the run alone.
    gate->Inputs[1]->Source = driver.Outputs[0]; // input 0 has no source and reads high

    // The triangle's centre lies 7 units inside its tip direction from the body edge.
    auto stateAt = [&](const Rendered& r, bool input, int y) {
        return input ? r.at(gate->Body.Left - 2, y) : r.at(gate->Body.Right - 2, y);
    };

    Rendered idle = render(*gate);
    EXPECT_TRUE(colorIs(stateAt(idle, true, inY(0)), kClSilver, 20));
    EXPECT_TRUE(colorIs(stateAt(idle, false, outY()), kClSilver, 20)) << "outputs are lit only in a run";

    // Nothing but Running changes between the two pictures, so any new colour is due to the run.
    sheet.Running = true;
    Rendered live = render(*gate);
    EXPECT_TRUE(colorIs(stateAt(live, true, inY(0)), kClLime, 20)) << "unconnected input reads high";
    EXPECT_TRUE(colorIs(stateAt(live, true, inY(1)), kClSilver, 20)) << "low source";
    EXPECT_TRUE(colorIs(stateAt(live, false, outY()), kClLime, 20)) << "high output";

    // Level colours: outputs by their value even without a run; inputs only in a run.
    gate->ShowStates = false;
    // ShowStates is switched off first so that the line colours are tested by themselves. Lines of
    // high pins turn red, low ones stay black.
    gate->ShowLevels = true;
    sheet.Running = false;
    Rendered levels = render(*gate);
    EXPECT_TRUE(colorIs(levels.around(gate->Body.Right + 20, outY(), kClRed), kClRed, 60));
    EXPECT_TRUE(colorIs(levels.around(gate->X - 20, inY(0), kClBlack), kClBlack, 60));
    sheet.Running = true;
    levels = render(*gate);
    EXPECT_TRUE(colorIs(levels.around(gate->X - 20, inY(0), kClRed), kClRed, 60));
    EXPECT_TRUE(colorIs(levels.around(gate->X - 20, inY(1), kClBlack), kClBlack, 60));
}

TEST_F(SymbolTest, DesignatorBelowTheBodyCentre)
{
    auto inkIn = [](const Rendered& r, QRect units) {
        // Counts dark samples on a grid of two units. The body gradient does not go below about
        // 224 in red, so the limit of 200 leaves it out and counts text.
        int ink = 0;
        for (int y = units.top(); y < units.bottom(); y += 2)
            for (int x = units.left(); x < units.right(); x += 2)
                if (r.at(x, y).red() < 200)
                    ++ink;
        return ink;
    };
    const QRect band(gate->Body.Left + 10, gate->Body.Bottom - 28, 80, 24);
    EXPECT_GT(inkIn(render(*gate), band), 5);
    gate->ShortName.clear();
    // Clearing the name must empty the same band, which proves that the ink counted before
    // belonged to the designator.
    EXPECT_EQ(inkIn(render(*gate), band), 0);
}

TEST_F(SymbolTest, ClockWedgeAndVerticalCaption)
{
    QImage image(520, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QTransform t = QTransform::fromScale(scale(), scale());
    {
        QPainter p(&image);
        p.setTransform(t);
        // The marks are painted without the symbol itself, so dark pixels can come from these
        // calls alone.
        gate->PaintClockMark(p, 0);
        DrawVerticalCaption(p, *gate, "Hi", kClBlack);
        DrawVerticalCaption(p, *gate, "a caption far too long for this body", kClBlack);
    }
    EXPECT_TRUE(colorIs(image.pixelColor(t.map(QPoint(gate->Body.Left + 18, inY(0)))), kClBlack, 80))
        << "tip";
    // Starts 30 units inside the body to leave out the clock wedge, whose tip reaches 18.
    auto bodyInk = [&] {
        int ink = 0;
        for (int y = gate->Body.Top; y < gate->Body.Bottom; ++y)
            for (int x = gate->Body.Left + 30; x < gate->Body.Right; ++x)
                if (image.pixelColor(t.map(QPoint(x, y))).red() < 128)
                    ++ink;
        return ink;
    };
    EXPECT_GT(bodyInk(), 0) << "short caption drawn";

    // A caption that cannot fit is not drawn at all.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setTransform(t);
        DrawVerticalCaption(p, *gate, "a caption far too long for this body", kClBlack);
    }
    EXPECT_EQ(bodyInk(), 0);
}

// Pin names in device pixels with a 1:1 mapping, so the marks land on known rows and columns.
class PinNameTest : public SymbolTest {
protected:
    // Paints one name at height 30. With leftSide false the text starts at x; with true it ends
    // there.
    QImage name(const char* text, bool leftSide, int x)
    {
        QImage image(200, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(SymbolFont(26, true));
        p.setPen(QPen(Qt::black, 2));
        gate->PaintPinName(p, text, x, 30, leftSide);
        return image;
    }
    // Counts dark pixels of a row from x0 up to but not including x1; inkInColumn does the same
    // for y.
    static int inkInRow(const QImage& im, int y, int x0, int x1)
    {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += im.pixelColor(x, y).lightness() < 160;
        return n;
    }
    static int inkInColumn(const QImage& im, int x, int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            n += im.pixelColor(x, y).lightness() < 160;
        return n;
    }
};

TEST_F(PinNameTest, ActiveLowNameGetsAnOverbar)
{
    const QImage plain = name("R", false, 20);
    const QImage bar = name("/R", false, 20);
    EXPECT_EQ(inkInRow(plain, 29, 20, 60), 0);
    EXPECT_GE(inkInRow(bar, 29, 24, 32), 6) << "overbar one unit above the text";
    // The "/" itself is not drawn: text starts at the same place as the plain name.
    EXPECT_EQ(inkInColumn(bar, 21, 33, 55), inkInColumn(plain, 21, 33, 55));

    // Left side: the name ends at x.
    const QImage leftBar = name("/R", true, 100);
    // The name ends at x = 100, so its bar is looked for in columns 85 to 98, and nothing may
    // appear from 101 on.
    EXPECT_GE(inkInRow(leftBar, 29, 85, 99), 6);
    EXPECT_EQ(inkInRow(leftBar, 40, 101, 200), 0);
}

TEST_F(PinNameTest, EdgeNameGetsAnArrow)
{
    const QImage plain = name("C", false, 20);
    const QImage edge = name("|C", false, 20);
    // The range covers ten rows, of which eight must be dark: a vertical shaft passes, a slanted
    // stroke would not stay in one column.
    EXPECT_GE(inkInColumn(edge, 24, 38, 48), 8) << "arrow shaft 4 units after the start";
    EXPECT_EQ(inkInColumn(edge, 28, 30, 60), 0) << "gap between arrow and name";
    EXPECT_EQ(inkInColumn(plain, 40, 30, 60), 0);
    // Shifted by 12, the name starts at 32, so column 36 lies inside the letter.
    EXPECT_GT(inkInColumn(edge, 36, 30, 60), 0) << "name shifted right by 12";
}

TEST_F(SymbolTest, RenderForReview)
{
    TPlatine sheet;
    sheet.Running = true;
    gate->Sheet = &sheet;
    gate->Inputs[0]->Name = "/R";
    gate->Inputs[1]->Name = "|C";
    gate->Inputs[1]->Inverted = true;
    gate->Outputs[0]->Value = 5.0L;
    gate->ShowStates = true;
    gate->ShowLevels = true;
    gate->SetSelected(false);
    // At zoom 40 a unit takes 640 / 254, about 2.5 pixels, hence the larger image.
    Rendered r = render(*gate, 40, QSize(800, 620));
    {
        QPainter p(&r.image);
        p.setTransform(r.toDevice);
        // PaintSymbol has already run in render(), so these marks go on top, with the same
        // transform to line up with the pins.
        gate->PaintClockMark(p, 1);
        DrawVerticalCaption(p, *gate, "DEMO", kClBlack);
    }
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../symbol_render.png");
    // Saving is the one thing checked here; the picture is meant to be looked at. The folder above
    // the program's own must be writable.
    ASSERT_TRUE(r.image.save(path)) << path.toStdString();
    std::printf("symbol rendered to %s\n", qPrintable(QDir::cleanPath(path)));
}
