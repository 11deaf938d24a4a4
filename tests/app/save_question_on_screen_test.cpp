// The save question of the real program in German under openbox, at a person's pace: a project whose Modbus RTU
// "Read Coils" asks a slave that never answers (a pty behind COM 3), started with " /RUN", Esc in the running
// panel, then Alt+F4 in the main window: the program ends without asking. After a real edit (Strg+A, Strg+D and
// the copies dropped with a click) Alt+F4 asks "Möchten Sie die aktuelle Schaltung speichern?": Abbrechen keeps
// the program, Ja saves the edit and ends it.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "core/sheet.h"
#include "io/hardware_component.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kPanelLimitMs = 30000;
constexpr int kStopLimitMs = 20000;
constexpr int kComNumber = 3;

// The pause a person leaves between two keys.
void PersonsPause()
{
    QThread::msleep(400);
}

class SaveQuestionOnTheScreen : public WindowManagerTest {
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pty.ok());
        folder = dir.filePath("prog") + "/";
        QDir().mkpath(folder + "Settings");
        IniFile ports(folder + "Settings/ComPorts.ini");
        ports.WriteString("Ports", QStringLiteral("COM%1").arg(kComNumber), pty.path());
        ASSERT_TRUE(ports.UpdateFile());
        path = folder + "Anlage.prj";
        PanelProject project;
        SheetBuilder build(project.Sheet());
        build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
        auto* modbus = dynamic_cast<TBTHardware*>(project.Sheet().Add(CreateStoredObject("TModbusRTU_ReadCoils")));
        ASSERT_NE(modbus, nullptr);
        auto* serial = dynamic_cast<TSerialInterface*>(modbus->Device.get());
        ASSERT_NE(serial, nullptr);
        serial->SelectComPort(kComNumber);
        serial->UpdatePorts();
        modbus->MoveBy(2000, 6000);
        build.Relayout(modbus);
        project.ShowInRow(20, 40, 80);
        project.Save(path, QRect(40, 60, 500, 350));
    }

    // The program started with the project and " /RUN"; Esc typed into its running panel until the run stopped.
    void runAndStop(ProgramRun& program)
    {
        program.Process().setProcessEnvironment(
            session.ProgramEnvironment(program.Process().processEnvironment()));
        ASSERT_TRUE(program.Start({path, "/RUN"}));
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty(); }, kPanelLimitMs))
            << session.Describe() << program.Output().toStdString();
        PersonsPause();
        ASSERT_TRUE(session.PressUntil([this] { return session.Panel(true); }, QStringLiteral("Escape"),
                                       [this] { return !session.Panel(false).isEmpty(); }, kStopLimitMs))
            << session.Describe();
        PersonsPause();
    }
    // The save question's box ("Marlivox"); empty while none is on the screen.
    QString question() const
    {
        const QStringList found = session.VisibleWindows(QStringLiteral("^Marlivox$"));
        return found.size() == 1 ? found.first() : QString();
    }
    static bool ended(ProgramRun& program, int waitMs)
    {
        return program.Process().state() == QProcess::NotRunning || program.Process().waitForFinished(waitMs);
    }
    // Alt+F4 in the main window until the program ended or the question came.
    void closeMainWindow(ProgramRun& program)
    {
        session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("alt+F4"),
                           [&] { return !question().isEmpty() || ended(program, 100); }, kEndLimitMs);
    }
    void keys(const QString& window, const QStringList& args) const
    {
        session.Tool("xdotool", QStringList{"windowactivate", "--sync", window} + args);
    }

    Pty pty;
    QString folder, path;
};

} // namespace

TEST_F(SaveQuestionOnTheScreen, ARunAloneAsksNothingAnEditAsks)
{
    const QByteArray saved = ReadFileBytes(path);
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(runAndStop(program));
        closeMainWindow(program);
        EXPECT_TRUE(question().isEmpty()) << "a run alone asked to save";
        if (!question().isEmpty())
            keys(question(), {"key", "Escape"});
        if (!ended(program, kEndLimitMs)) {
            ADD_FAILURE() << "the program did not end after Alt+F4\n" << session.Describe();
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ReadFileBytes(path), saved) << "the project file was written";
    }

    // A real edit after the run: every object selected, duplicated, and the copies dropped on the sheet.
    ASSERT_NO_FATAL_FAILURE(runAndStop(program));
    const QString main = session.MainWindow();
    ASSERT_FALSE(main.isEmpty()) << session.Describe();
    keys(main, {"key", "ctrl+a"});
    PersonsPause();
    keys(main, {"key", "ctrl+d"});
    PersonsPause();
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)"))
            .match(session.Tool("xdotool", {"getwindowgeometry", "--shell", main}).value_or(QString()));
    ASSERT_TRUE(size.hasMatch());
    keys(main, {"mousemove", "--window", main, QString::number(size.captured(1).toInt() * 2 / 3),
                QString::number(size.captured(2).toInt() / 2), "click", "1"});
    PersonsPause();
    closeMainWindow(program);
    ASSERT_FALSE(question().isEmpty()) << "the edit did not ask\n" << session.Describe();
    PersonsPause();
    // Abbrechen: the program stays, with its project as edited.
    keys(question(), {"key", "Escape"});
    EXPECT_TRUE(WaitFor([this] { return question().isEmpty(); }, kEndLimitMs)) << session.Describe();
    EXPECT_FALSE(ended(program, 1000)) << "Abbrechen ended the program";
    PersonsPause();
    // Ja: the edit is saved and the program ends.
    closeMainWindow(program);
    ASSERT_FALSE(question().isEmpty()) << "the edit did not ask again\n" << session.Describe();
    PersonsPause();
    keys(question(), {"key", "Return"});
    EXPECT_TRUE(ended(program, kEndLimitMs)) << session.Describe();
    EXPECT_NE(ReadFileBytes(path), saved) << "Ja saved nothing";
}
