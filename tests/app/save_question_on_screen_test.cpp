// The save question of the real program in German under openbox, at a person's pace: a project whose Modbus RTU
// "Read Coils" asks a slave that never answers (a pty behind COM 3), started with " /RUN", Esc in the running
// panel, then Alt+F4 in the main window: the program ends without asking. After a real edit (Strg+A, Strg+D and
// the copies dropped with a click) Alt+F4 asks "Möchten Sie die aktuelle Schaltung speichern?": Abbrechen keeps
// the program, Ja saves the edit and ends it. Hints switched with F8 in a run, by the circuit or the person,
// ask nothing either.

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/comm/companion.h"
#include "components/sequential/clocks.h"
#include "core/sheet.h"
#include "io/hardware_component.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"

using namespace mx;
using namespace mx::test;

namespace {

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

    // The program started with the project and " /RUN"; what the person does in the run (`inRun`), then Esc
    // typed into its running panel until the run stopped.
    void runAndStop(ProgramRun& program, const QString& project = {}, const std::function<void()>& inRun = {})
    {
        program.Process().setProcessEnvironment(
            session.ProgramEnvironment(program.Process().processEnvironment()));
        ASSERT_TRUE(program.Start({project.isEmpty() ? path : project, "/RUN"}));
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty(); }, kProgramStartLimitMs))
            << session.Describe() << program.Output().toStdString();
        PersonsPause();
        if (inRun) {
            inRun();
            PersonsPause();
        }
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
    // Alt+F4 in the main window ends the program without the question, and the project keeps its bytes.
    void closeAskingNothing(ProgramRun& program, const QString& project, const QByteArray& saved, const char* asked)
    {
        closeMainWindow(program);
        EXPECT_TRUE(question().isEmpty()) << asked;
        if (!question().isEmpty())
            keys(question(), {"key", "Escape"});
        if (!ended(program, kEndLimitMs)) {
            ADD_FAILURE() << "the program did not end after Alt+F4\n" << session.Describe();
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ReadFileBytes(project), saved) << "the project file was written";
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
        closeAskingNothing(program, path, saved, "a run alone asked to save");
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

// F8 switches the hints for the run it is pressed in, whoever presses it: the circuit ("Hotkey senden") at a
// 1 kHz clock or once at the power-on reset's edge, the person on the running panel. The stop gives the
// project's hints back: Alt+F4 asks nothing and the file keeps its bytes.
TEST_F(SaveQuestionOnTheScreen, HintsSwitchedInARunAreThatRunsAlone)
{
    constexpr std::uint16_t kVkF8 = 0x77;
    const struct {
        const char* what;
        const char* source; // what plays F8 at its falling edges; none: the person alone
        int personsF8;
    } rows[] = {
        {"the circuit's F8 at 1 kHz and the person's", "TBTHiTakt", 1},
        {"the circuit's F8 once", "TBTPowerOnReset", 0},
        {"the person's F8", nullptr, 1},
        {"the person's F8 three times", nullptr, 3},
    };
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString hints = folder + "Hinweise.prj";
        {
            PanelProject project;
            FrontOptions& options = project.Window().Options;
            options.HintBtn = true; // the hint button (F8) in a run
            options.ShowHint = true;
            SheetBuilder build(project.Sheet());
            build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
            if (row.source) {
                TIOBauteil* source = build.Place(row.source, 100, 1200);
                ASSERT_NE(source, nullptr);
                if (auto* clock = dynamic_cast<TBTHiTakt*>(source))
                    clock->Frequency = 1000;
                auto* sender =
                    dynamic_cast<TBTHotkey_Senden*>(build.Attach("TBTHotkey_Senden", 800, source, 0));
                ASSERT_NE(sender, nullptr);
                sender->Hotkey.SetKey(kVkF8);
                sender->Hotkey.SetShiftState(0);
            }
            project.ShowInRow(20, 40, 80);
            project.Save(hints, QRect(40, 60, 500, 350));
        }
        const QByteArray saved = ReadFileBytes(hints);
        ASSERT_NO_FATAL_FAILURE(runAndStop(program, hints, [&] {
            for (int i = 0; i < row.personsF8; ++i) {
                keys(session.Panel(true), {"key", "F8"});
                PersonsPause();
            }
        }));
        closeAskingNothing(program, hints, saved, "the hints switched in the run asked to save");
    }
}
