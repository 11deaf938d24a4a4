/*
 * Checks the info dialog as about box and as splash picture, the language dialog, and the startup
 * helpers that create them or read the exit delay. The same dialog class serves both uses:
 * MakeSplash turns it into a frameless window cut to its picture. Links go to a replaceable
 * handler, so no browser opens.
 */
#include "shell/info_dlg.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "shell/language_dlg.h"
#include "shell/startup.h"

namespace mx {
namespace {

TEST(InfoDialog, AboutBoxLayoutAndOk)
{
    TInfoDlg dlg;
    EXPECT_FALSE(dlg.IsSplash());
    EXPECT_EQ(dlg.windowTitle(), "Info");
    // The parts are stacked from the address text downwards. If that text ended at 200, the link
    // would start at 210, the button at 244, and the dialog would be 309 high.
    EXPECT_EQ(dlg.WebLabel->y(), dlg.L_Adresse->y() + dlg.L_Adresse->height() + 10);
    EXPECT_EQ(dlg.OKBtn->y(), dlg.WebLabel->y() + 34);
    EXPECT_EQ(dlg.height(), dlg.OKBtn->y() + 65);
    const int centre = dlg.width() / 2;
    // One pixel of tolerance covers the rounding of whole-number centres.
    EXPECT_NEAR(dlg.L_Adresse->geometry().center().x(), centre, 1);
    EXPECT_NEAR(dlg.WebLabel->geometry().center().x(), centre, 1);

    QTimer::singleShot(0, dlg.OKBtn, [&] { dlg.OKBtn->click(); });
    EXPECT_EQ(dlg.exec(), 1);
    QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    EXPECT_EQ(dlg.exec(), 1) << "Escape answers like OK";
}

TEST(InfoDialog, SplashShowsOnlyThePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(260, 140, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath("TITEL.BMP");
    ASSERT_TRUE(image.save(path, "BMP"));

    TInfoDlg dlg;
    // A failed load only answers false; the dialog can still take another picture.
    EXPECT_FALSE(dlg.LoadPicture(dir.filePath("missing.bmp")));
    EXPECT_TRUE(dlg.LoadPicture(path));
    dlg.MakeSplash();
    EXPECT_TRUE(dlg.IsSplash());
    // One more than the picture's height of 140.
    EXPECT_EQ(dlg.height(), 141);
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    // The mask limits the visible window to the picture's rectangle.
    EXPECT_EQ(dlg.mask().boundingRect(), dlg.Titel->geometry());
    dlg.show();
    QImage shot = dlg.Titel->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white)) << "outline";
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::red)) << "picture";
    dlg.close();
}

TEST(InfoDialog, WebLinkOpensTheHomePageOfTheLanguage)
{
    TInfoDlg dlg;
    std::vector<QUrl> opened;
    dlg.OnOpenUrl = [&](const QUrl& url) { opened.push_back(url); };
    dlg.show();
    for (int language : {kGerman, kEnglish, kFrench}) {
        // The language changes while the same dialog stays open, so the page has to be chosen at
        // the click, not when the dialog is built.
        ScopedLanguage lang(language);
        QTest::mouseClick(dlg.WebLabel, Qt::LeftButton);
    }
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], TInfoDlg::HomePage(kGerman));
    EXPECT_EQ(opened[1], TInfoDlg::HomePage(kEnglish));
    // French has no page of its own here and opens the English one.
    EXPECT_EQ(opened[2], opened[1]);
    EXPECT_NE(opened[0], opened[1]);

    // The link is underlined only while the mouse is over it; the events are sent directly so that
    // the real pointer does not matter.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(dlg.WebLabel, &enter);
    EXPECT_TRUE(dlg.WebLabel->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(dlg.WebLabel, &leave);
    EXPECT_FALSE(dlg.WebLabel->font().underline());
}

TEST(LanguageDialog, ListsTheThreeLanguages)
{
    ScopedLanguage lang(kFrench);
    TLanguageDlg dlg;
    ASSERT_EQ(dlg.Sprachen->count(), 3);
    EXPECT_EQ(dlg.Sprachen->itemText(2), "Francaise");
    // The current language is preselected.
    EXPECT_EQ(dlg.SelectedIndex(), 2);
    // An index outside the list falls back to the first entry.
    dlg.SetSelectedIndex(7);
    EXPECT_EQ(dlg.SelectedIndex(), 0);
    // This caption is German even though French is set.
    EXPECT_EQ(dlg.CancelBtn->text(), "&Abbrechen");
}

TEST(Startup, ExitAfterMsReadsTheEnvironment)
{
    qputenv("MX_EXIT_AFTER_MS", "250");
    EXPECT_EQ(ExitAfterMs(), 250);
    // Text that is no number, a negative number and an unset variable all give 0.
    qputenv("MX_EXIT_AFTER_MS", "abc");
    EXPECT_EQ(ExitAfterMs(), 0);
    qputenv("MX_EXIT_AFTER_MS", "-5");
    EXPECT_EQ(ExitAfterMs(), 0);
    // The variable belongs to the whole process, so it must not stay set for later tests.
    qunsetenv("MX_EXIT_AFTER_MS");
    EXPECT_EQ(ExitAfterMs(), 0);
}

TEST(Startup, SplashIsShownFromTheProgramFolder)
{
    auto splash = ShowSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->IsSplash());
    EXPECT_TRUE(splash->isVisible());
    // The caller owns the splash, and it is gone before the about box is made.
    splash.reset();
    auto about = CreateAboutBox();
    EXPECT_FALSE(about->IsSplash());
}

// Without a "TITEL.BMP" the program's own title picture shows; the text names the program and its version.
TEST(InfoDialog, OwnTitlePictureNameAndVersion)
{
    TInfoDlg dlg;
    // An empty path counts as a failed load and leaves the built-in picture in place.
    EXPECT_FALSE(dlg.LoadPicture(QString()));
    const QPixmap picture = dlg.Titel->pixmap();
    ASSERT_FALSE(picture.isNull());
    // Measured independently of the screen's pixel density, since the pixmap itself may hold more
    // pixels.
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(260, 140));
    const QImage image = picture.toImage();
    EXPECT_NE(image.pixelColor(5, 130), image.pixelColor(200, 30)) << "a picture, not a flat area";
    EXPECT_TRUE(dlg.L_Adresse->text().startsWith("Marlivox 4.0\n"));
    EXPECT_TRUE(dlg.L_Adresse->text().contains("46"));
}

} // namespace
} // namespace mx
