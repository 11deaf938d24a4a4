// The program's icon set: every drawing is valid and draws something at the sizes and scales it is used at.

#include <gtest/gtest.h>

#include <QImage>

#include "platform/icons.h"

using namespace mx;

namespace {

// Counts every pixel that is not fully transparent, so the soft edges of a drawing count too.
int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++n;
    return n;
}

} // namespace

TEST(ProgramIcons, EveryDrawingRendersAtEachSizeAndScale)
{
    const QStringList names = ProgramIconNames();
    EXPECT_GE(names.size(), 50);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = ProgramIcon(name);
        ASSERT_FALSE(icon.isNull());
        // The size is in logical pixels: 20 x 20 at scale 2 must give a 40 x 40 pixmap. More than
        // 10 visible pixels rules out a drawing that is valid but empty.
        for (qreal scale : {1.0, 2.0}) {
            const QPixmap pixmap = icon.pixmap(QSize(20, 20), scale);
            EXPECT_EQ(pixmap.size(), QSize(20, 20) * scale);
            EXPECT_GT(opaquePixels(pixmap.toImage()), 10);
        }
    }
    EXPECT_TRUE(ProgramIcon(QStringLiteral("no-such-icon")).isNull());
}

TEST(ProgramIcons, TitlePictureFillsItsSize)
{
    // 260 x 140 at scale 2 is 520 x 280. All 145600 pixels must be visible, so the picture leaves
    // no transparent border.
    const QImage picture = ProgramTitlePicture(QSize(260, 140), 2).toImage();
    ASSERT_EQ(picture.size(), QSize(520, 280));
    EXPECT_EQ(opaquePixels(picture), 520 * 280);
}
