#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "core/component.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/web_protocol.h"
#include "platform/socket_owner.h"
#include "weblink/web_peers.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// The program as started: a project that publishes "Jederzeit" starts the companion from the program's
// folder and registers; a browser clicks the switch on the published page, and the LED the switch drives
// shows the new level on the next page.
TEST(ProgramWebLink, PublishedPanelIsOperatedFromTheBrowser)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    LinkPortTurn turn;
    ASSERT_TRUE(turn.Taken()) << turn.Why().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath("Web.prj");
    QString led;
    {
        PanelProject p;
        SheetBuilder b(p.Sheet());
        TIOBauteil* sw = b.Place("TBTSchalter", 0, 200);
        TIOBauteil* lamp = b.Attach("TBTLed", 500, sw, 0);
        p.Show(sw, QRect(20, 20, 0, 0));
        TFP_Element* element = p.Show(lamp, QRect(120, 20, 24, 24));
        led = QString::fromStdString("MainModul." + element->ElementName + ".JPG");
        p.Window().PublishMode = 2;
        p.Window().WebRefreshSeconds = 0;
        p.Save(project, QRect(50, 50, 300, 200));
    }
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    const QString companion = dir.filePath("mxwebserver");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(mx::test::BuildPath("bin/mxwebserver")), companion));
    QFile::setPermissions(companion, QFile::permissions(companion) | QFileDevice::ExeOwner);

    const QString data = dir.filePath("home/.local/share/MxWebServer10/");
    QString failure;
    QByteArray before, after;
    std::thread web([&] {
        failure = [&]() -> QString {
            QString url;
            const bool up = WaitUntil(
                [&] {
                    const QList<QByteArray> lines = ReadFileBytes(data + "mxwebserver.pid").split('\n');
                    url = QString::fromUtf8(lines.value(1));
                    return !url.isEmpty();
                },
                kPeerWaitMs);
            if (!up)
                return "the program did not start the companion";
            const quint16 port = quint16(url.section(':', 2).section('/', 0, 0).toUInt());
            if (!WaitUntil([&] { return HttpGet(port, "/").body.contains("/Front?ClientNo=1"); },
                           kPeerWaitMs))
                return "the program did not register";
            // The run start writes the backup first; a click the program takes after it finds the run going.
            if (!WaitUntil([&] { return QFile::exists(dir.filePath("Backup.prj")); }, kPeerWaitMs))
                return "the run did not start";
            if (HttpGet(port, "/Front?ClientNo=1&FPLNo=0").status != 200)
                return "no page";
            before = ReadFileBytes(data + "TempFiles/" + led);
            // Each page paints the LED anew.
            ClickInBrowser(chromium, port, data, "/Front?ClientNo=1&FPLNo=0", "Action=2", [&] {
                QThread::msleep(300);
                HttpGet(port, "/Front?ClientNo=1&FPLNo=0");
                after = ReadFileBytes(data + "TempFiles/" + led);
                return !after.isEmpty() && after != before;
            });
            return QString();
        }();
        const qint64 pid = ReadFileBytes(data + "mxwebserver.pid").split('\n').value(0).toLongLong();
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM); // the companion says "ShutDown!" to the program and ends
        if (const qint64 own = program.Process().processId(); own > 0)
            ::kill(pid_t(own), SIGTERM);
    });
    EXPECT_TRUE(program.Run({project, "/RUN"}, 270000, 240000)) << program.Output().toStdString();
    web.join();
    // The program started its companion on its own: none may outlive the test and keep the port.
    EXPECT_TRUE(EndProcessesOf(companion));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_FALSE(before.isEmpty());
    EXPECT_FALSE(after.isEmpty());
    EXPECT_NE(before, after) << "the LED did not change";
}

} // namespace
