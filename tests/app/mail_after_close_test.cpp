// An e-mail the circuit sent reaches its server whatever the user does next. The real program in German under
// openbox, with " /RUN" (or a compiled program): a power-on reset gives the e-mail component its send edge at the
// run's start, and the server answers the greeting only late, as a slow relay or a TLS handshake does. Once
// the server has the greeting (the session is under way) the user, at a person's pace through the X server,
// stops the run with Esc, closes the program with Alt+F4, or stops and replaces the project (Datei → Neu,
// Datei → Öffnen); a compiled program's stop component ends it in the step of the edge. The message arrives
// whole; a close waits for it and shows so in a small notice, then the program ends by itself. A server that
// refuses the recipient (550) is told in a box after the run ended, also while the program waits to end, which
// then ends once the box was closed. An attachment named without a folder is the project's own file with the
// bytes it had at the edge, whatever project is open or whatever the file holds when the server answers.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/run_boxes.h"
#include "app/window_manager_session.h"
#include "support/smtp_peer.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous for a busy machine; each wait ends as soon as its condition holds.
constexpr int kLimitMs = 60000;
// The server answers the greeting and each later command once the user is done (SmtpServer::Answer), however
// long a busy machine took to get there; each at the latest after this many seconds, within the sender's 15 s
// for an answer.
const QStringList kLateServer = {"--mode", "plain", "--answer-when-told", "--answer-after", "12"};
// The notice, and a box without a caption of its own, carry the program's title alone.
const QString kProgramTitle = QStringLiteral("^Marlivox 4\\.0$");

class MailAfterClose : public WindowManagerTest {
public:
    using WindowManagerTest::session;

    // The key typed into the window, made active as a click on it would.
    bool type(const QString& window, const QString& key)
    {
        QThread::msleep(300); // a person's pause before each key
        return !window.isEmpty() && session.Tool("xdotool", {"windowactivate", "--sync", window}).has_value() &&
               session.Tool("xdotool", {"key", key}).has_value();
    }
    // The window titled with the program's title alone (the notice, a box, or the main window without a
    // project), when there is exactly one.
    QString titled() const
    {
        const QStringList found = session.VisibleWindows(kProgramTitle);
        return found.size() == 1 ? found.first() : QString();
    }
    bool stopWithEscape()
    {
        // The run's panel is a window made anew for the run; on a busy machine it may not be on the screen yet
        // when the session has begun.
        QString panel;
        return WaitFor(
                   [&] {
                       panel = session.Panel(true);
                       return !panel.isEmpty();
                   },
                   kLimitMs) &&
               type(panel, QStringLiteral("Escape")) &&
               WaitFor([this] { return !session.Panel(false).isEmpty(); }, kLimitMs);
    }
    // Datei, then the item's letter, in the main window.
    bool fileMenu(const char* letter)
    {
        return type(session.MainWindow(), QStringLiteral("alt+d")) && type(session.MainWindow(), letter);
    }
    // Datei → Öffnen of `otherProject`, typed into the file dialog; true once the main window shows it.
    bool openOtherProject()
    {
        if (!fileMenu("f"))
            return false;
        const auto dialog = [&] {
            const QStringList found = session.VisibleWindows(QStringLiteral("^Öffnen$"));
            return found.size() == 1 ? found.first() : QString();
        };
        if (!WaitFor([&] { return !dialog().isEmpty(); }, kLimitMs))
            return false;
        QThread::msleep(300);
        if (!session.Tool("xdotool", {"type", "--delay", "40", otherProject}).has_value() ||
            !type(dialog(), QStringLiteral("Return")))
            return false;
        const QString opened = QStringLiteral("^Marlivox 4\\.0 - \\[") +
                               QRegularExpression::escape(otherProject.toLower()) + QStringLiteral("\\]$");
        return WaitFor([&] { return !session.VisibleWindows(opened).isEmpty(); }, kLimitMs);
    }

    QString otherProject;
};

struct Way {
    const char* name;
    bool compiled;
    // What the user does once the session is under way; nothing for the compiled program, whose stop component
    // ends it in the step of the edge.
    std::function<bool(MailAfterClose&)> act;
    // The program is to end by itself once the message went.
    bool ends;
};

const Way kWays[] = {
    {"Esc in the panel", false, [](MailAfterClose& t) { return t.stopWithEscape(); }, false},
    {"Alt+F4 in the main window", false,
     [](MailAfterClose& t) { return t.type(t.session.MainWindow(), QStringLiteral("alt+F4")); }, true},
    {"Esc, then Datei → Neu", false,
     [](MailAfterClose& t) {
         return t.stopWithEscape() && t.fileMenu("n") &&
                WaitFor([&] { return !t.titled().isEmpty() && t.session.MainWindow().isEmpty(); }, kLimitMs);
     },
     false},
    {"Esc, then Datei → Öffnen", false,
     [](MailAfterClose& t) { return t.stopWithEscape() && t.openOtherProject(); }, false},
    {"the compiled program's stop component", true, {}, true},
};

// The program started on this display: the editor with the project and " /RUN", or the compiled program.
bool Start(ProgramRun& program, const WindowManagerSession& session, const QString& project, bool compiled)
{
    program.Process().setProcessEnvironment(session.ProgramEnvironment(program.Process().processEnvironment()));
    return program.Start(compiled ? QStringList{} : QStringList{project, "/RUN"});
}

bool Ended(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(50);
}

} // namespace

TEST_F(MailAfterClose, TheMessageArrivesWholeWhateverTheUserDoesNext)
{
    int tryNumber = 0;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        const QString folder = dir.filePath(QStringLiteral("try-%1").arg(++tryNumber));
        const QString out = folder + "/mail";
        ASSERT_TRUE(QDir().mkpath(out));
        const QString attachment = folder + "/Bericht.txt";
        {
            QFile f(attachment);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("Level 97 %\n");
        }
        SmtpServer server(out, kLateServer);
        ASSERT_NE(server.port, 0);
        const QString project = folder + (way.compiled ? "/comp.mod" : "/Anlage.prj");
        WriteMailProject(project, server.port, attachment, way.compiled);
        ASSERT_FALSE(HasFatalFailure());
        otherProject = folder + "/Leer.prj";
        {
            PanelProject empty;
            empty.Save(otherProject, QRect(40, 60, 500, 350));
        }
        ProgramRun program(folder, way.compiled ? "anlage" : "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(Start(program, session, project, way.compiled));

        ASSERT_TRUE(WaitFor([&] { return server.Said("EHLO", 50) > 0 || Ended(program.Process()); }, kLimitMs))
            << "no session began\n" << session.Describe() << program.Output().toStdString();
        if (way.act) {
            ASSERT_TRUE(way.act(*this)) << session.Describe() << program.Output().toStdString();
        }
        // A program that ends shows that it waits, until the message went.
        QString notice;
        if (way.ends) {
            EXPECT_TRUE(WaitFor(
                [&] {
                    notice = titled();
                    return !notice.isEmpty() || Ended(program.Process());
                },
                kLimitMs));
            EXPECT_FALSE(notice.isEmpty()) << "no notice while the program waited for its e-mail";
        }
        EXPECT_TRUE(ReceivedMail(out).isEmpty()) << "the server answered before the user was done";
        server.Answer();
        ASSERT_TRUE(WaitFor([&] { return !ReceivedMail(out).isEmpty(); }, kLimitMs))
            << "the message never arrived\n" << program.Output().toStdString();
        const QJsonObject mail = ReceivedMail(out);
        EXPECT_EQ(mail["mail_from"].toString(), "anlage@example.org");
        EXPECT_EQ(mail["rcpt_tos"].toArray(), QJsonArray{"leitstand@example.org"});
        EXPECT_EQ(mail["body"].toString().toStdString(), "Der Behälter ist voll.\r\n.Punkt am Zeilenanfang\r\n");
        EXPECT_EQ(mail["attachments"].toObject()["Bericht.txt"].toString(), "Level 97 %\n");

        if (way.ends) {
            EXPECT_TRUE(WaitFor([&] { return Ended(program.Process()); }, kLimitMs))
                << "the program did not end once the message went\n" << session.Describe();
            EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.Process().exitCode(), 0);
        } else {
            EXPECT_EQ(program.Process().state(), QProcess::Running);
            closeWith(program.Process(), [this] {
                const QString main = session.MainWindow();
                return main.isEmpty() ? titled() : main;
            });
        }
        if (!Ended(program.Process())) {
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
    }
}

// The attachment is named "data.txt", without a folder, and lies beside the project. The run's edge hands the
// message over; while the slow server holds the session, the user stops the run and opens a project in another
// folder (one holding a data.txt of its own, one holding none), or the file is rewritten. The message carries
// the project's own data.txt with the bytes it had at the edge.
TEST_F(MailAfterClose, TheAttachmentIsTheProjectsOwnFileAsItWasAtTheEdge)
{
    const QByteArray original = QByteArrayLiteral("Pegel 97 %\r\n\xC4nderung \x00\xFF\n");
    struct Case {
        const char* name;
        const char* otherData; // the other project's own data.txt; nullptr: it has none
        bool rewrite;          // the project's data.txt rewritten after the edge instead
    } cases[] = {
        {"Datei → Öffnen of a project whose folder holds a data.txt", "Daten des anderen Projekts\n", false},
        {"Datei → Öffnen of a project whose folder holds none", nullptr, false},
        {"data.txt rewritten while the server is slow", nullptr, true},
    };
    int tryNumber = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString folder = dir.filePath(QStringLiteral("own-%1").arg(++tryNumber));
        const QString out = folder + "/mail";
        const QString other = folder + "/Andere";
        ASSERT_TRUE(QDir().mkpath(out) && QDir().mkpath(other));
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
        };
        ASSERT_TRUE(write(folder + "/data.txt", original));
        if (k.otherData) {
            ASSERT_TRUE(write(other + "/data.txt", k.otherData));
        }
        // The server answers once the user is done, however long a busy machine takes for the open.
        SmtpServer server(out, kLateServer);
        ASSERT_NE(server.port, 0);
        const QString project = folder + "/Anlage.prj";
        WriteMailProject(project, server.port, QStringLiteral("data.txt"), false);
        ASSERT_FALSE(HasFatalFailure());
        otherProject = other + "/Anderes.prj";
        {
            PanelProject empty;
            empty.Save(otherProject, QRect(40, 60, 500, 350));
        }
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(Start(program, session, project, false));
        ASSERT_TRUE(WaitFor([&] { return server.Said("EHLO", 50) > 0; }, kLimitMs))
            << "no session began\n" << session.Describe() << program.Output().toStdString();
        if (k.rewrite) {
            ASSERT_TRUE(write(folder + "/data.txt", "neu geschrieben\n"));
        } else {
            ASSERT_TRUE(stopWithEscape() && openOtherProject()) << session.Describe() << program.Output().toStdString();
        }
        EXPECT_TRUE(ReceivedMail(out).isEmpty()) << "the server answered before the user was done";
        server.Answer();
        ASSERT_TRUE(WaitFor([&] { return !ReceivedMail(out).isEmpty(); }, kLimitMs))
            << "the message never arrived\n" << program.Output().toStdString();
        const QJsonObject attachments = ReceivedMail(out)["attachments"].toObject();
        EXPECT_EQ(attachments.keys(), QStringList{"data.txt"});
        EXPECT_EQ(attachments["data.txt"].toString(), QString::fromLatin1(original));
        closeWith(program.Process(), [this] { return session.MainWindow(); });
        if (!Ended(program.Process())) {
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
    }
}

// The server refuses the recipient once it answered: Esc within 0.5 s of the edge ends the run first, and the
// failure stands in a box over the panel after the run; a close waits for the answer, the box stands while the
// program waits to end, and the program ends once the box is closed.
TEST_F(MailAfterClose, ARefusalAfterTheRunIsToldInABox)
{
    const auto stacking = [this] {
        const QString list = session.Tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).value_or(QString());
        QStringList ids;
        for (const QRegularExpressionMatch& m : QRegularExpression("0x[0-9a-f]+").globalMatch(list))
            ids << m.captured(0).toLower();
        return ids;
    };
    const auto hex = [](const QString& decimal) { return QStringLiteral("0x%1").arg(decimal.toULongLong(), 0, 16); };
    int tryNumber = 0;
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "Alt+F4 in the main window" : "Esc in the panel");
        const QString folder = dir.filePath(QStringLiteral("refused-%1").arg(++tryNumber));
        const QString out = folder + "/mail";
        ASSERT_TRUE(QDir().mkpath(out));
        SmtpServer server(out, kLateServer + QStringList{"--refuse-recipient"});
        ASSERT_NE(server.port, 0);
        const QString project = folder + "/Anlage.prj";
        WriteMailProject(project, server.port, folder + "/Bericht.txt", false);
        ASSERT_FALSE(HasFatalFailure());
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(Start(program, session, project, false));
        ASSERT_TRUE(WaitFor([&] { return server.Said("EHLO", 50) > 0; }, kLimitMs))
            << session.Describe() << program.Output().toStdString();

        QString notice;
        if (close) {
            ASSERT_TRUE(type(session.MainWindow(), QStringLiteral("alt+F4")));
            EXPECT_TRUE(WaitFor(
                [&] {
                    notice = titled();
                    return !notice.isEmpty();
                },
                kLimitMs))
                << session.Describe();
        } else {
            ASSERT_TRUE(stopWithEscape()) << session.Describe();
        }
        EXPECT_EQ(server.Said("REFUSED"), 0) << "the server answered before the user was done";
        server.Answer();
        ASSERT_TRUE(WaitFor([&] { return server.Said("REFUSED", 50) > 0; }, kLimitMs));
        // The box: the one window with the program's title that is not the notice (which goes once the answer
        // came).
        QString box;
        ASSERT_TRUE(WaitFor(
            [&] {
                box = titled();
                return !box.isEmpty() && box != notice;
            },
            kLimitMs))
            << "no box told the failure\n" << session.Describe() << program.Output().toStdString();
        EXPECT_TRUE(ReceivedMail(out).isEmpty());
        if (close) {
            // The program waits for the box to be read.
            QThread::msleep(1500);
            EXPECT_EQ(program.Process().state(), QProcess::Running);
            EXPECT_EQ(titled(), box);
            ASSERT_TRUE(type(box, QStringLiteral("Return")));
            EXPECT_TRUE(WaitFor([&] { return Ended(program.Process()); }, kLimitMs))
                << "the program did not end once the box was closed\n" << session.Describe();
            EXPECT_EQ(program.Process().exitCode(), 0);
        } else {
            const QString panel = session.Panel(false);
            EXPECT_TRUE(WaitFor(
                [&] {
                    const QStringList ids = stacking();
                    return ids.indexOf(hex(box)) > ids.indexOf(hex(panel)) && ids.indexOf(hex(panel)) >= 0;
                },
                10000))
                << "the box is not over the panel\n" << session.Describe();
            ASSERT_TRUE(type(box, QStringLiteral("Return")));
            closeWith(program.Process(), [this] { return session.MainWindow(); });
        }
        if (!Ended(program.Process())) {
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
    }
}

// An update started right after the run (? → Internet Update, search, start, OK) closes the program as Alt+F4
// does: the message the run handed over still reaches its server (which answers late, within the sender's
// time-out), and the program ends once it went, with the update's exit code, the downloaded program started.
TEST_F(MailAfterClose, AnUpdateStartedAfterTheRunWaitsForTheMessage)
{
    const QString folder = dir.filePath(QStringLiteral("update"));
    const QString out = folder + "/mail";
    const QString served = folder + "/server";
    const QString started = folder + "/update-started";
    ASSERT_TRUE(QDir().mkpath(out) && QDir().mkpath(served + "/UPDATE") && QDir().mkpath(folder + "/Settings"));
    {
        QFile update(served + "/UPDATE/Marlivox40-Full(Update).exe");
        ASSERT_TRUE(update.open(QIODevice::WriteOnly));
        update.write("#!/bin/sh\necho started > '" + QFile::encodeName(started) + "'\n");
    }
    QProcess ftp;
    ftp.setWorkingDirectory(served);
    ftp.start(QStringLiteral("/usr/bin/python3"),
              {QString::fromUtf8(SourcePath("tests/shell/ftp_update_server.py")), "--root", served, "--user",
               "Software-Update", "--password", "KLORIN73"});
    ASSERT_TRUE(ftp.waitForStarted(10000) &&
                WaitFor([&] { return ftp.canReadLine() || ftp.waitForReadyRead(100); }, kLimitMs))
        << "the FTP server did not start (python3-pyftpdlib missing? run scripts/setup.sh)";
    const int ftpPort = ftp.readLine().trimmed().toInt();
    ASSERT_GT(ftpPort, 0);
    {
        QFile ini(folder + "/Settings/Internet.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Update]\r\nHost=127.0.0.1\r\nPort=" + QByteArray::number(ftpPort) + "\r\n");
    }
    // Late: the update is asked for while the session waits.
    SmtpServer server(out, kLateServer);
    ASSERT_NE(server.port, 0);
    const QString project = folder + "/Anlage.prj";
    WriteMailProject(project, server.port, folder + "/Bericht.txt", false);
    ASSERT_FALSE(HasFatalFailure());
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    ASSERT_TRUE(Start(program, session, project, false));
    ASSERT_TRUE(WaitFor([&] { return server.Said("EHLO", 50) > 0; }, kLimitMs))
        << session.Describe() << program.Output().toStdString();

    ASSERT_TRUE(stopWithEscape()) << session.Describe();
    // The help menu is the last one: Alt, Left, Down opens it; "u" is Internet Update.
    for (const char* key : {"alt", "Left", "Down", "u"})
        ASSERT_TRUE(type(session.MainWindow(), key));
    const auto named = [this](const char* pattern) {
        const QStringList found = session.VisibleWindows(QString::fromUtf8(pattern));
        return found.size() == 1 ? found.first() : QString();
    };
    ASSERT_TRUE(WaitFor([&] { return !named("^Internet Update$").isEmpty(); }, kLimitMs)) << session.Describe();
    ASSERT_TRUE(type(named("^Internet Update$"), QStringLiteral("alt+s")));
    // "Update starten" once the search found the file; then the question whether to end and start the update.
    ASSERT_TRUE(session.PressUntil([&] { return named("^Internet Update$"); }, QStringLiteral("alt+u"),
                                   [&] { return !named("^Update$").isEmpty(); }, kLimitMs))
        << session.Describe();
    ASSERT_TRUE(type(named("^Update$"), QStringLiteral("Return")));

    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(started); }, kLimitMs)) << "the update was not started";
    server.Answer();
    ASSERT_TRUE(WaitFor([&] { return !ReceivedMail(out).isEmpty() || Ended(program.Process()); }, kLimitMs));
    EXPECT_FALSE(ReceivedMail(out).isEmpty()) << "the program ended before its message went\n"
                                              << program.Output().toStdString();
    EXPECT_TRUE(WaitFor([&] { return Ended(program.Process()); }, kLimitMs))
        << "the program did not end once the message went\n" << session.Describe();
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process().exitCode(), 18);
    if (!Ended(program.Process())) {
        program.Process().kill();
        program.Process().waitForFinished(5000);
    }
    ftp.kill();
    ftp.waitForFinished(5000);
}
