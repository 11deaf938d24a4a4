/*
 * Checks marks that are drawn over a canvas for a while and then removed: a line, a cross through
 * the whole canvas and a selection frame. They are XORed onto the image, so drawing the same mark
 * twice restores the background, and a tool has to remember whether and where it has drawn. The
 * tests paint on a patterned image and count the pixels that differ from an untouched copy; 0
 * means no trace is left.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "core/drawing_tools.h"

using namespace mx;

namespace {

// A back buffer with a pattern, so that XOR marks on it are not trivially the same as a plain fill.
QImage patterned(int w = 200, int h = 160)
{
    // The factors make the channels change at different rates and & 0xFF wraps them into a byte: x
    // = 40 gives red 280 & 255 = 24.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 13) & 0xFF, ((x + y) * 5) & 0xFF));
    return img;
}

// The top byte is masked out, so only the colour counts. The loops run over the size of a, and b
// must be at least as large.
int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace

TEST(Templine, ShowTwiceDrawsOnceHideTwiceErasesOnce)
{
    const QImage original = patterned();
    // QImage copies share their pixels until one is written to, so the first stroke on img
    // separates the two and original stays as it was.
    QImage img = original;
    TTempline line(&img);
    line.PenWidth = 5;
    line.StartPoint = QPoint(20, 30);
    line.EndPoint = QPoint(150, 30);
    line.Show();
    const QImage once = img;
    EXPECT_GT(differingPixels(once, original), 0);
    EXPECT_TRUE(line.Drawn());
    // A second XOR pass would erase the line, so Show must do nothing while it is drawn.
    line.Show();
    EXPECT_EQ(differingPixels(img, once), 0);

    // The owner hides, moves and shows again; hiding erases what was drawn, not the new points.
    line.Hide();
    EXPECT_EQ(differingPixels(img, original), 0);
    line.EndPoint = QPoint(20, 140);
    line.Show();
    line.EndPoint = QPoint(190, 150);
    line.Hide();
    // Likewise a second Hide must not XOR again, or the line would reappear.
    line.Hide();
    EXPECT_EQ(differingPixels(img, original), 0);
    EXPECT_FALSE(line.Drawn());
}

TEST(FadenKreuz, CrossesTheCanvasAndMovesWithoutTrace)
{
    const QImage original = patterned();
    QImage img = original;
    TFadenKreuz cross(&img);
    cross.NewPoint = QPoint(50, 40);
    cross.Show();
    cross.Show();
    // Every pixel of row 40 and column 50 is inverted except the crossing, which is drawn twice.
    EXPECT_NE(img.pixel(0, 40), original.pixel(0, 40));
    EXPECT_NE(img.pixel(199, 40), original.pixel(199, 40));
    EXPECT_NE(img.pixel(50, 159), original.pixel(50, 159));
    EXPECT_EQ(img.pixel(10, 10), original.pixel(10, 10));
    // The row has 200 pixels and the column 160. The crossing is in both counts and, inverted
    // twice, looks unchanged, which leaves 358.
    EXPECT_EQ(differingPixels(img, original), 200 + 160 - 2);

    cross.Move(QPoint(120, 100));
    EXPECT_EQ(cross.DrawnPoint(), QPoint(120, 100));
    // The new row 100 and column 120 do not touch this pixel, so only erasing the old cross can
    // have restored it.
    EXPECT_EQ(img.pixel(0, 40), original.pixel(0, 40));
    cross.Hide();
    cross.Hide();
    EXPECT_EQ(differingPixels(img, original), 0);
}

TEST(FadenKreuz, LogicalUnitsThroughTheMapping)
{
    const QImage original = patterned();
    QImage img = original;
    // At scale 0.5 the canvas measures 400 by 320 logical units. Lines of only 200 by 160 units
    // would end at device (100, 80), short of the edge pixels checked below.
    TFadenKreuz cross(&img, QTransform::fromScale(0.5, 0.5));
    cross.Move(QPoint(100, 100));                           // device (50, 50)
    EXPECT_NE(img.pixel(199, 50), original.pixel(199, 50)); // reaches the right edge of the canvas
    EXPECT_NE(img.pixel(50, 159), original.pixel(50, 159));
    cross.Hide();
    EXPECT_EQ(differingPixels(img, original), 0);
}

TEST(Selector, EndRightAfterBeginTouchesNothing)
{
    const QImage original = patterned();
    QImage img = original;
    TSelector sel(&img);
    int draws = 0;
    sel.OnDrawn = [&](const QRect&) { ++draws; };
    sel.BeginFrame(QPoint(40, 40));
    EXPECT_TRUE(sel.Active());
    // Nothing is drawn before the first MoveFrame, so EndFrame must not erase here: its XOR would
    // leave a frame behind.
    sel.EndFrame();
    EXPECT_FALSE(sel.Active());
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(differingPixels(img, original), 0);
}

TEST(Selector, FrameFollowsAndLeavesNoTrace)
{
    const QImage original = patterned();
    QImage img = original;
    TSelector sel(&img);
    sel.BeginFrame(QPoint(40, 40));
    sel.MoveFrame(QPoint(100, 90));
    EXPECT_GT(differingPixels(img, original), 0);
    // The outline runs one unit outside the frame.
    EXPECT_EQ(img.pixel(70, 41), original.pixel(70, 41));
    EXPECT_EQ(sel.NormalizedFrame(), QRect(QPoint(40, 40), QPoint(100, 90)));
    sel.MoveFrame(QPoint(10, 150)); // drags past the start: erased and redrawn
    sel.MoveFrame(QPoint(180, 20));
    sel.EndFrame();
    EXPECT_EQ(differingPixels(img, original), 0);
    sel.EndFrame();
    EXPECT_EQ(differingPixels(img, original), 0);
}

TEST(Selector, SquareAndCentreModes)
{
    QImage img = patterned();
    TSelector sel(&img);
    struct Case {
        const char* name;
        bool square, centre;
        QPoint point;
        QRect expected;
    };
    // Frames start at (100, 100). Square mode uses the larger signed offset for both axes: the
    // point (130, 180) is 30 and 80 away, so both sides become 80. From the centre the offset
    // counts in both directions: 30 and 20 give 70 to 130 across and 80 to 120 down.
    const Case cases[] = {
        // Up and to the left: the larger signed offset (-30 over -60) gives sides of 30.
        {"square up-left", true, false, {40, 70}, QRect(QPoint(70, 70), QPoint(100, 100))},
        {"square down-right", true, false, {130, 180}, QRect(QPoint(100, 100), QPoint(180, 180))},
        {"square wide", true, false, {180, 130}, QRect(QPoint(100, 100), QPoint(180, 180))},
        {"from centre", false, true, {130, 120}, QRect(QPoint(70, 80), QPoint(130, 120))},
        {"plain", false, false, {60, 120}, QRect(QPoint(60, 100), QPoint(100, 120))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sel.BeginFrame(QPoint(100, 100));
        // The selector is reused, so both modes are set for each case; a flag left over from the
        // previous one would shape this frame too.
        sel.Square = c.square;
        sel.FromCentre = c.centre;
        sel.MoveFrame(c.point);
        const QRect r = sel.NormalizedFrame();
        EXPECT_EQ(r, c.expected);
        if (c.square) {
            EXPECT_EQ(r.right() - r.left(), r.bottom() - r.top());
        }
        sel.EndFrame();
    }
}

TEST(Selector, MoveWhileInactiveDoesNothing)
{
    const QImage original = patterned();
    QImage img = original;
    TSelector sel(&img);
    sel.MoveFrame(QPoint(50, 50));
    EXPECT_FALSE(sel.Drawn());
    EXPECT_EQ(differingPixels(img, original), 0);
}
