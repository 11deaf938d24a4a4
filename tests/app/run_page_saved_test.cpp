// A page changed during a run, and the project saved afterwards, opens again. The real program in German under
// openbox, driven with xdotool at a person's pace: a random generator set to "Digital" with the range 0 to 1
// (one output, "B0", wired to an LED) and "Zur Laufzeit einstellbar", the project started with " /RUN"; the
// panel's "Konfiguration: Anwendung" button, a double click on the generator in the list, its range's maximum
// typed as 100, OK, the list closed, Esc in the panel, Ctrl+S, Alt+F4. The run kept the output; the project
// starts again with it and the range typed, the LED still on "B0".

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/scope_places.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/control/generators.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "panel/frontplatte.h"
#include "platform/clock.h"
#include "shell/object_list.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 60000;

class RunPageSavedOnScreen : public WindowManagerTest {
protected:
    // The key typed into the window, made active as a click on it would.
    bool type(const QString& window, const QString& key)
    {
        QThread::msleep(300); // a person's pause before each key
        return !window.isEmpty() && session.Tool("xdotool", {"windowactivate", "--sync", window}).has_value() &&
               session.Tool("xdotool", {"key", key}).has_value();
    }
    // The one window titled so, or nothing.
    QString named(const QString& pattern) const
    {
        const QStringList found = session.VisibleWindows(pattern);
        return found.size() == 1 ? found.first() : QString();
    }
    // A double click (or a click) as the user's: the window manager activates the window clicked.
    void click(const QString& window, QPoint at, int clicks = 1) const
    {
        QThread::msleep(400); // a person's pause before the click
        session.Tool("xdotool", {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()),
                                 "click", "--repeat", QString::number(clicks), "--delay", "80", "1"});
    }
    // The main window with the project open: its title names the project.
    QString mainWithProject(const QString& project) const
    {
        return named(QStringLiteral("^Marlivox 4\\.0 - \\[") + QRegularExpression::escape(project.toLower()) +
                     QStringLiteral("\\]$"));
    }
};

// The generator, digital over 0 to 1, adjustable at run time, its one output driving an LED.
void WriteProject(const QString& path)
{
    PanelProject project;
    SheetBuilder build(project.Sheet());
    auto* random = dynamic_cast<TBTRandom*>(build.Place("TBTRandom", 2000, 2000));
    ASSERT_NE(random, nullptr);
    random->Digital = true;
    random->RangeMin = 0;
    random->RangeMax = 1;
    random->AdjustableAtRunTime = true;
    random->SetOutputCount(1);
    random->NameOutputs();
    build.Relayout(random);
    build.Attach("TBTLed", 4000, random, 0);
    project.ShowInRow(20, 40, 80);
    project.Window().Options.InternalBtn = true;
    project.Save(path, QRect(40, 60, 500, 350));
}

// Where the user clicks during the run: the panel's "Konfiguration: Anwendung" button, and the list's first
// entry; taken from the project's panel and list laid out here at the sizes they have on the screen.
QPoint GearOf(const QString& project, QSize panelClient)
{
    PanelProject reader;
    reader.Open(project);
    TFrontplatte& window = reader.Window();
    window.SetRunMode(true);
    window.resize(panelClient);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint at = CentreIn(*window.Button("InternalBtn"), window);
    window.hide();
    return at;
}

QPoint FirstEntryOf(const QString& project, QSize listClient)
{
    PanelProject reader;
    reader.Open(project);
    SetRunActive(true);
    TObjektliste list;
    list.SetSheet(&reader.Sheet());
    SetRunActive(false);
    list.resize(listClient);
    list.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.VTree->topLevelItemCount(), 1);
    const QRect row = list.VTree->visualItemRect(list.VTree->topLevelItem(0));
    return list.VTree->viewport()->mapTo(&list, row.center());
}

} // namespace

TEST_F(RunPageSavedOnScreen, ARangeChangedDuringARunIsSavedAndOpensAgain)
{
    const QString folder = dir.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString project = folder + "/Zufall.prj";
    WriteProject(project);
    ASSERT_FALSE(HasFatalFailure());
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(session.ProgramEnvironment(program.Process().processEnvironment()));
    ASSERT_TRUE(program.Start({project, "/RUN"}));
    ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty(); }, kLimitMs))
        << "the run did not start\n" << session.Describe() << program.Output().toStdString();

    // "Konfiguration: Anwendung" on the panel: the list offers the generator alone; a double click on it.
    const QString panel = session.Panel(true);
    click(panel, GearOf(project, session.ClientSize(panel)));
    ASSERT_TRUE(WaitFor([&] { return !named(QStringLiteral("^Konfiguration$")).isEmpty(); }, kLimitMs))
        << session.Describe();
    const QString list = named(QStringLiteral("^Konfiguration$"));
    const QString pageTitle = QStringLiteral("^Random Zufallswert$");
    click(list, FirstEntryOf(project, session.ClientSize(list)), 2);
    ASSERT_TRUE(WaitFor([&] { return !named(pageTitle).isEmpty(); }, kLimitMs)) << "no page\n" << session.Describe();
    // During the run the page offers the range alone: "Bereich [min]" has the keys, Tab goes to "[max]".
    const QString page = named(pageTitle);
    for (const char* key : {"Tab", "ctrl+a", "1", "0", "0", "Return"})
        ASSERT_TRUE(type(page, QString::fromLatin1(key)));
    ASSERT_TRUE(WaitFor([&] { return named(pageTitle).isEmpty(); }, kLimitMs)) << session.Describe();
    ASSERT_TRUE(type(list, QStringLiteral("Escape")));
    ASSERT_TRUE(WaitFor([&] { return named(QStringLiteral("^Konfiguration$")).isEmpty(); }, kLimitMs))
        << session.Describe();

    // The run stopped, the project saved and the program closed.
    ASSERT_TRUE(type(session.Panel(true), QStringLiteral("Escape")));
    ASSERT_TRUE(WaitFor([&] { return !session.Panel(false).isEmpty(); }, kLimitMs)) << session.Describe();
    const QDateTime before = QFileInfo(project).lastModified();
    ASSERT_TRUE(session.PressUntil([&] { return mainWithProject(project); }, QStringLiteral("ctrl+s"),
                                   [&] { return QFileInfo(project).lastModified() != before; }, kLimitMs))
        << session.Describe();
    closeWith(program.Process(), [&] { return mainWithProject(project); });

    // The program opens it again: its window names the project, and no box stands beside it.
    ASSERT_TRUE(program.Start({project}));
    EXPECT_TRUE(WaitFor([&] { return !mainWithProject(project).isEmpty(); }, kLimitMs))
        << "the saved project did not open\n" << session.Describe() << program.Output().toStdString();
    EXPECT_TRUE(session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$")).isEmpty())
        << "a box stands beside the project\n" << session.Describe();
    if (HasFailure()) {
        program.Process().kill();
        program.Process().waitForFinished(5000);
    } else {
        closeWith(program.Process(), [&] { return mainWithProject(project); });
    }

    // The file holds the range typed on the page and the output the run kept, with its wire to the LED.
    PanelProject read;
    ASSERT_NO_THROW(read.Open(project));
    const auto* random = FindFirst<TBTRandom>(read.Sheet());
    ASSERT_NE(random, nullptr);
    EXPECT_TRUE(random->Digital);
    EXPECT_EQ(random->RangeMin, 0);
    EXPECT_EQ(random->RangeMax, 100);
    ASSERT_EQ(random->OutputCount, 1);
    EXPECT_EQ(random->Outputs[0]->Name, "B0");
    FakeClock clock;
    ScopedClock scoped(&clock);
    read.Sheet().PrepareSimulation();
    bool ledOnB0 = false;
    for (const auto& obj : read.Sheet().Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == std::string("TBTLed"))
            ledOnB0 = c->Inputs[0]->Source == random->Outputs[0];
    EXPECT_TRUE(ledOnB0) << "the LED no longer reads B0";
}
