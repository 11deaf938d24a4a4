/*
 * Tests a panel window's web link against three peers: a scripted server that plays the protocol
 * line by line, a Python listener running under another user id, and the companion with HTTP
 * requests and a headless browser. The fixture supplies a window with one switch, S1, and the turn
 * on the fixed link port. Each test has its peer ready before SetPublishMode(2) starts the link,
 * then waits on the window's state or the peer's end before it checks results. The client number
 * and the keep-alive counter carry state from one connection to the next.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "core/folders.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/recording_host.h"
#include "panel/register_switches.h"
#include "panel/switch_element.h"
#include "panel/web_link.h"
#include "panel/web_protocol.h"
#include "platform/socket_owner.h"
#include "weblink/web_peers.h"

using namespace mx;
using namespace mx::test;

namespace {

// Resets the global settings and run flags before building the window, since a client number or
// run state left by another test would change what the link sends and what the waits see.
class WebLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(turn.Taken()) << turn.Why().toStdString();
        ASSERT_TRUE(dir.isValid());
        RegisterPanelClasses();
        RegisterSwitchClasses();
        SetLanguageIndex(0);
        Panel() = PanelSettings{};
        SetRuntimeMode(false);
        SetRunActive(false);
        f = std::make_unique<TFrontplatte>();
        f->SetHost(&host);
        f->SetTitle("Anlage");
        f->WebRefreshSeconds = 0;
        s1 = static_cast<TSchalter*>(f->RootDesign()->AddElement("TSchalter"));
        s1->ElementName = "S1";
        s1->setGeometry(10, 10, 40, 40);
    }
    void TearDown() override { f.reset(); }

    // Members are destroyed in reverse order, so the turn, being first, keeps the port claimed
    // until the others are gone.
    LinkPortTurn turn;
    QTemporaryDir dir;
    RecordingHost host;
    std::unique_ptr<TFrontplatte> f;
    TSchalter* s1 = nullptr;
};

// The whole protocol against a scripted server: registration (a client number that is no number is ignored,
// the old number is offered again on reconnection), pages with and without head, a panel beyond the tabs,
// actions with their refresh, the keep-alive rule and "ShutDown!".
TEST_F(WebLinkTest, ProtocolAgainstScriptedServer)
{
    const QString folder = dir.path();
    QStringList page1, page2, details;
    QString caption, oldNumber1, oldNumber2;
    // Set after caption and oldNumber1 are written and read before the test body looks at them,
    // which makes those plain strings ready to read. The second number and the pages are read only
    // after server.Wait.
    std::atomic<bool> firstGone{false};
    ScriptServer server([&](ScriptServer& s) {
        auto c = s.Accept(kPeerWaitMs);
        ASSERT_TRUE(c);
        c->WriteLine("Name?");
        c->WriteLine(folder);
        caption = c->ReadLine(kPeerWaitMs);
        oldNumber1 = c->ReadLine(kPeerWaitMs);
        c->WriteLine("x"); // no number: ignored
        c->WriteLine("Name?");
        c->WriteLine(folder);
        // The repeated greeting makes the panel send caption and old number again. Both have to be
        // read off here, or the next ReadLine would get the caption in place of the "0".
        c->ReadLine(kPeerWaitMs);
        c->ReadLine(kPeerWaitMs);
        c->WriteLine("7");
        c->WriteLine("FPL=9");
        c->WriteLine("");
        EXPECT_EQ(c->ReadLine(kPeerWaitMs), "0"); // no such panel: an empty page
        c->WriteLine("wrong");             // counter 1 -> 0
        c->WriteLine("FPL=0");
        // The line after "FPL=" chooses the page: empty asks for the whole panel, an element's
        // name such as "MainModul.S1" for that element's details.
        c->WriteLine("");
        page1 = ReadPage(*c);
        c->WriteLine("wrong"); // at 0: the link goes
        EXPECT_EQ(c->ReadLine(kPeerWaitMs), "");
        EXPECT_FALSE(c->Connected());
        firstGone = true;

        c = s.Accept(kPeerWaitMs);
        ASSERT_TRUE(c);
        c->WriteLine("Name?");
        c->WriteLine(folder);
        c->ReadLine(kPeerWaitMs);
        oldNumber2 = c->ReadLine(kPeerWaitMs);
        c->WriteLine("7");
        c->WriteLine("Action!");
        // %2E is an escaped dot, so the panel has to decode the name to MainModul.S1 before it can
        // find the switch.
        c->WriteLine("ClientNo=7&FPLNo=0&Control=MainModul%2ES1&Action=2");
        c->WriteLine("2");
        c->WriteLine("FPL=0");
        c->WriteLine("");
        page2 = ReadPage(*c);
        c->WriteLine(kWebKeepAlive);
        c->WriteLine("FPL=0");
        c->WriteLine("MainModul.S1");
        details = ReadPage(*c);
        c->WriteLine(kWebKeepAlive);
        c->WriteLine("ShutDown!");
        EXPECT_EQ(c->ReadLine(kPeerWaitMs), "");
        EXPECT_FALSE(c->Connected());
    });

    // Starting at 1 needs just two wrong lines to reach the limit: the first takes the counter to
    // 0 and the page is still served, the second ends the link.
    f->KeepAliveCounter = 1;
    f->SetPublishMode(2);
    ASSERT_TRUE(WaitUntil([&] { return firstGone.load(); }, kPeerWaitMs));
    EXPECT_EQ(caption, "Anlage");
    EXPECT_EQ(oldNumber1, "0");
    EXPECT_EQ(Panel().WebClientNo, 7);
    EXPECT_TRUE(QFile::exists(folder + "/TempFiles/7.JPG"));
    EXPECT_EQ(f->KeepAliveCounter, 0);
    // The script can see the closed connection before the window counts the link as down, so the
    // tick has to wait for this.
    ASSERT_TRUE(WaitUntil([&] { return !f->WebConnected(); }, kPeerWaitMs));
    f->WebTimerTick(false);
    EXPECT_FALSE(f->WebConnected()); // no reconnection while the counter is 0

    // Raising the counter is what lets the following tick connect again; the script is waiting in
    // its second Accept for it.
    f->SetRunMode(false); // the counter is 25 again
    f->WebTimerTick(false);
    ASSERT_TRUE(server.Wait(kPeerWaitMs));
    EXPECT_EQ(oldNumber2, "7");
    EXPECT_TRUE(s1->GetEingeschaltet()); // the action toggled the switch
    // The checks below index up to page1[8], so fewer than nine lines must stop the test here.
    ASSERT_GE(page1.size(), 9);
    EXPECT_EQ(page1[0], "<head>");
    EXPECT_EQ(page1[1], "<meta http-equiv=\"cache-control\" content=\"no-cache\">"); // refresh 0: none
    EXPECT_EQ(page1[8], "<body onload=\"doScroll()\" onunload=\"detectScrollbar()\">");
    EXPECT_TRUE(page1.contains("<TITLE>Anlage</TITLE>"));
    ASSERT_GE(page2.size(), 2);
    // The refresh line takes the place the cache-control line had on the first page: after an
    // action the page reloads in 5 seconds even though WebRefreshSeconds is 0.
    EXPECT_EQ(page2[1], "<meta http-equiv=\"refresh\" content=\"5\">"); // after an action
    ASSERT_FALSE(details.isEmpty());
    EXPECT_EQ(details[0], "<BASEFONT SIZE=\"2\">"); // details pages have no head
    // The kWebKeepAlive lines have lifted the counter from the 25 it had at reconnection.
    EXPECT_EQ(f->KeepAliveCounter, 10000);
    EXPECT_TRUE(WaitUntil([&] { return !f->WebConnected(); }, kPeerWaitMs));
    EXPECT_TRUE(QFile::exists(folder + "/TempFiles/MainModul.S1.JPG"));
}

// A folder that is no directory of ours is refused: nothing is written, the link goes and stays down.
TEST_F(WebLinkTest, ForeignFolderIsRefused)
{
    // The start value differs from the expected empty answer, so a script that stopped before its
    // ReadLine cannot pass as a refusal.
    QString answer = "unexpected";
    ScriptServer server([&](ScriptServer& s) {
        auto c = s.Accept(kPeerWaitMs);
        ASSERT_TRUE(c);
        c->WriteLine("Name?");
        c->WriteLine("/proc");
        answer = c->ReadLine(kPeerWaitMs);
    });
    f->SetPublishMode(2);
    ASSERT_TRUE(server.Wait(kPeerWaitMs));
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(WaitUntil([&] { return !f->WebConnected(); }, kPeerWaitMs));
    EXPECT_EQ(f->KeepAliveCounter, 0);
}

// Another user listening on the port never hears from the panel.
TEST_F(WebLinkTest, ListenerOfAnotherUserIsRefused)
{
    // Only root can switch the listener to another user id, so other users skip the test.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    QProcess listener;
    listener.setProcessChannelMode(QProcess::MergedChannels);
    // The listener greets the first connection like a server, then collects what arrives until the
    // peer closes or 3 seconds pass in silence, and prints it. The accept stands outside the try:
    // if nobody connects within 60 seconds the script ends without a GOT line, so "GOT b''" shows
    // both that the panel connected and that it sent nothing. The port 31234 in the script has to
    // equal kWebLinkPort, or the wait below fails.
    listener.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                               "import socket,sys\n"
                               "s=socket.socket();s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
                               "s.bind(('127.0.0.1',31234));s.listen(5);s.settimeout(60)\n"
                               "c,_=s.accept();c.sendall(b'Name?\\r\\n/tmp\\r\\n');c.settimeout(3)\n"
                               "d=b''\n"
                               "try:\n"
                               "  while True:\n"
                               "    x=c.recv(100)\n"
                               "    if not x: break\n"
                               "    d+=x\n"
                               "except Exception: pass\n"
                               "print('GOT',repr(d));sys.stdout.flush()\n"});
    ASSERT_TRUE(listener.waitForStarted(kPeerWaitMs));
    ASSERT_TRUE(WaitUntil([] { return LoopbackListening(kWebLinkPort); }, kPeerWaitMs));
    // Confirms that the port's owner is seen as the other user; otherwise the refusal below would
    // prove nothing about ownership.
    EXPECT_EQ(SocketOwner(kWebLinkPort, 0), 65534);
    f->SetPublishMode(2);
    ASSERT_TRUE(WaitUntil([&] { return listener.state() == QProcess::NotRunning; }, kPeerWaitMs));
    const QString out = QString::fromUtf8(listener.readAll());
    EXPECT_TRUE(out.contains("GOT b''")) << out.toStdString();
    // The link's worker closes the socket (which ends the listener) before it counts itself done.
    EXPECT_TRUE(WaitUntil([&] { return !f->WebConnected(); }, kPeerWaitMs));
    EXPECT_EQ(Panel().WebClientNo, 0);
}

// The companion serves the pages to browsers and passes their clicks on; a headless browser clicks the
// switch's picture. When the companion vanishes the link goes.
TEST_F(WebLinkTest, CompanionAndBrowser)
{
    Companion companion(dir.path());
    ASSERT_TRUE(companion.Started()) << companion.Error().toStdString();
    f->SetPublishMode(2);
    // The addresses below name ClientNo=1, so they have to wait for the companion to assign that
    // number.
    ASSERT_TRUE(WaitUntil([&] { return Panel().WebClientNo == 1; }, kPeerWaitMs));
    const HttpReply index = HttpGet(companion.HttpPort(), "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_TRUE(index.body.contains("Anlage"));

    const HttpReply page = HttpGet(companion.HttpPort(), "/Front?ClientNo=1&FPLNo=0");
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<TITLE>Anlage</TITLE>"));
    EXPECT_TRUE(page.body.contains("Action=2"));
    const HttpReply picture = HttpGet(companion.HttpPort(), "/TempFiles/MainModul.S1.JPG");
    EXPECT_EQ(picture.status, 200);
    EXPECT_TRUE(picture.body.startsWith("\xFF\xD8"));
    // The escaped slash would lead to a file beside TempFiles, which the companion must not serve.
    EXPECT_EQ(HttpGet(companion.HttpPort(), "/TempFiles/..%2Fmxwebserver.pid").status, 404);
    EXPECT_EQ(f->KeepAliveCounter, 10000);

    const HttpReply action =
        HttpGet(companion.HttpPort(), "/Details?ClientNo=1&FPLNo=0&Control=MainModul.S1&Action=2");
    EXPECT_EQ(action.status, 303);
    // The 303 only sends the browser on to another address; the switch may change later than the
    // reply, so its state is waited for.
    ASSERT_TRUE(WaitUntil([&] { return s1->GetEingeschaltet(); }, kPeerWaitMs));

    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) {
        // Records the failure without leaving the test, so the check on the vanished companion
        // below still runs.
        ADD_FAILURE() << "chromium is not installed (scripts/setup.sh installs it)";
    } else {
        // The request above left the switch on, so the browser's click has to turn it off, and
        // that is what the condition waits for.
        EXPECT_TRUE(ClickInBrowser(chromium, companion.HttpPort(), dir.path(), "/Front?ClientNo=1&FPLNo=0",
                                   "Action=2", [&] { return !s1->GetEingeschaltet(); }))
            << "the click did not arrive";
    }

    // Here the peer goes without the "ShutDown!" line of the scripted test, so the panel has to
    // notice the loss by itself.
    companion.Kill();
    EXPECT_TRUE(WaitUntil([&] { return !f->WebConnected(); }, kPeerWaitMs));
}

} // namespace
