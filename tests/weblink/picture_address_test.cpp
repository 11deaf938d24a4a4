/*
 * Publishes a panel with a switch, an LED and a nested design through the companion, then loads
 * the pictures its pages name. PictureSources takes the addresses out of a page's HTML,
 * BrowserTarget turns each into the request a browser would send, and HttpGet fetches it. The
 * panel has to be registered before pages are requested, because the requests name client number
 * 1.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "core/folders.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/recording_host.h"
#include "panel/register_switches.h"
#include "panel/web_protocol.h"
#include "platform/socket_owner.h"
#include "weblink/web_peers.h"

using namespace mx;
using namespace mx::test;

namespace {

// The address a browser asks for when a page names `source`: backslashes become slashes, blanks are escaped.
QByteArray BrowserTarget(QString source)
{
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl(source).toEncoded();
}

// Returns the addresses in page order, duplicates included. The pattern takes SRC or src with a
// non-empty value in double quotes, so src="/TempFiles/1.JPG" gives /TempFiles/1.JPG; an unquoted
// value is passed over.
QStringList PictureSources(const QByteArray& page)
{
    QStringList sources;
    static const QRegularExpression src(QStringLiteral("(?:SRC|src)=\"([^\"]+)\""));
    for (auto it = src.globalMatch(QString::fromUtf8(page)); it.hasNext();)
        sources << it.next().captured(1);
    return sources;
}

// Every picture a published page names loads through the companion, by the address the page gives: the panel
// page ("\TempFiles\....jpg", the switch's "/TempFiles/....jpg"), a nested design's element (its name has a
// blank for the colon), the details page and the companion's own index (the program's icon). The programs
// write the pictures ".JPG".
TEST(WebPictureAddress, EveryPictureOfThePagesLoads)
{
    LinkPortTurn turn;
    ASSERT_TRUE(turn.Taken()) << turn.Why().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RegisterPanelClasses();
    RegisterSwitchClasses();
    SetLanguageIndex(0);
    // The settings outlive a test. A client number 1 left by an earlier one would end the
    // registration wait below before this window has registered.
    Panel() = PanelSettings{};
    SetRuntimeMode(false);
    SetRunActive(false);
    RecordingHost host;
    auto window = std::make_unique<TFrontplatte>();
    window->SetHost(&host);
    window->SetTitle("Anlage");
    window->WebRefreshSeconds = 0;
    TDesign* root = window->RootDesign();
    TFP_Element* sw = root->AddElement("TSchalter");
    sw->ElementName = "S1";
    sw->setGeometry(10, 10, 40, 40);
    TFP_Element* led = root->AddElement("TPLED");
    led->ElementName = "LED1";
    led->setGeometry(60, 10, 24, 24);
    auto* macro = static_cast<TDesign*>(root->AddElement("TDesign"));
    // In the picture's address the colon becomes a blank beside the one already there, hence the
    // two blanks in "Makro 1  M1" below; BrowserTarget sends them as %20%20.
    macro->ElementName = "Makro 1: M1";
    macro->setGeometry(100, 10, 80, 60);
    TFP_Element* inner = macro->AddElement("TPLED");
    inner->ElementName = "LED2";
    inner->setGeometry(8, 8, 24, 24);

    Companion companion(dir.path());
    ASSERT_TRUE(companion.Started()) << companion.Error().toStdString();
    window->SetPublishMode(2);
    ASSERT_TRUE(WaitUntil([&] { return Panel().WebClientNo == 1; }, kPeerWaitMs));

    const HttpReply page = HttpGet(companion.HttpPort(), "/Front?ClientNo=1&FPLNo=0");
    ASSERT_EQ(page.status, 200);
    const HttpReply details =
        HttpGet(companion.HttpPort(), "/Details?ClientNo=1&FPLNo=0&Control=MainModul.LED1&Action=1");
    ASSERT_EQ(details.status, 200);
    const HttpReply index = HttpGet(companion.HttpPort(), "/");
    ASSERT_EQ(index.status, 200);

    const QStringList onPage = PictureSources(page.body);
    EXPECT_TRUE(onPage.contains("\\TempFiles\\MainModul.LED1.jpg")) << page.body.toStdString();
    EXPECT_TRUE(onPage.contains("/TempFiles/MainModul.S1.jpg")) << page.body.toStdString();
    EXPECT_TRUE(onPage.contains("\\TempFiles\\MainModul.Makro 1  M1.LED2.jpg")) << page.body.toStdString();
    const QStringList onDetails = PictureSources(details.body);
    EXPECT_TRUE(onDetails.contains("/TempFiles/MainModul.LED1.jpg")) << details.body.toStdString();
    const QStringList onIndex = PictureSources(index.body);
    EXPECT_TRUE(onIndex.contains("/TempFiles/1.JPG")) << index.body.toStdString();

    // The contains checks above also guard this loop: with three empty lists it would run no
    // request and pass.
    for (const QString& source : onPage + onDetails + onIndex) {
        const HttpReply picture = HttpGet(companion.HttpPort(), BrowserTarget(source));
        EXPECT_EQ(picture.status, 200) << source.toStdString();
        // FF D8 are the first two bytes of a JPEG file, so a reply of status 200 with some other
        // body fails here.
        EXPECT_TRUE(picture.body.startsWith("\xFF\xD8")) << source.toStdString();
    }
    // Still only files of "TempFiles".
    EXPECT_EQ(HttpGet(companion.HttpPort(), "/TempFiles/MXWEBSERVER.PID").status, 404);
    // %2F is an escaped slash: once decoded, the path steps out of TempFiles to its parent folder,
    // and the answer has to be 404.
    EXPECT_EQ(HttpGet(companion.HttpPort(), "/TempFiles/..%2FMxWebServer.pid").status, 404);

    window->SetPublishMode(0);
    // The window goes while the companion and the host it points to still exist; left to the end
    // of the scope, it would outlive the companion, which is declared after it.
    window.reset();
}

} // namespace
