// The demonstrating example "Demo.prj" of each language in the real main window of that language: opened and
// run for a fixed number of steps, its panel shows lit LEDs and a recorder trace that rises and falls, and it
// runs on until it is stopped.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <set>

#include "app/example_projects.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/bt_graf.h"
#include "instruments/yt_recorder.h"
#include "panel/bt_leds.h"
#include "panel/frontplatte.h"
#include "panel/leds.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/manual_run_timer.h"
#include "support/test_paths.h"

using namespace mx;

namespace {

template <class T> std::vector<T*> AllOf(const TPlatine& sheet)
{
    std::vector<T*> found;
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<T*>(obj.get()))
            found.push_back(c);
    return found;
}

class DemoExample : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(DemoExample, RunsUntilStoppedWithLitLedsAndARecorderTrace)
{
    const ScopedLanguage language(GetParam());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previousDir = QDir::currentPath();
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    SetRuntimeMode(false);
    SetRunActive(false);
    {
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false); // the test drives the steps
        speed.UpdateFile();
    }
    const QString project = dir.filePath("Demo.prj");
    ASSERT_TRUE(QFile::copy(test::ShippedExample("Demo.prj", GetParam()), project));
    FakeClock clock;
    ScopedClock scopedClock(&clock);
    const bool manual = TSampleTimer::SetManualDrive(true);

    test::ManualRunTimer display, sim;
    MainWindowOptions options;
    options.displayTimer = &display;
    options.simTimer = &sim;
    options.fileDialog = [](const FileDialogRequest&) { return QString(); };
    auto form = std::make_unique<TForm1>(options);
    ASSERT_TRUE(form->OpenProject(project));
    TFrontplatte* panel = form->Frontplatte();
    const std::vector<TBTLed*> leds = AllOf<TBTLed>(*form->MainSheet());
    const std::vector<TBTGraf*> recorders = AllOf<TBTGraf>(*form->MainSheet());
    ASSERT_EQ(leds.size(), 5u);
    ASSERT_EQ(recorders.size(), 1u);
    TFPGraf* graf = recorders[0]->Graf();
    ASSERT_NE(graf, nullptr);

    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    // Ten seconds of 50 ms ticks, four steps after each; the recorder samples every 100 ms.
    constexpr int kTicks = 200;
    for (int tick = 1; tick <= kTicks; ++tick) {
        clock.AdvanceMs(50);
        display.Fire();
        for (int step = 0; step < 4; ++step)
            sim.Fire();
        if (tick % 2 == 0)
            graf->Timer.Fire();
    }
    EXPECT_TRUE(RunActive()) << "the example runs until it is stopped";
    EXPECT_TRUE(recorders[0]->Recording);
    EXPECT_GT(graf->Channel(0).Count(), 50u);

    panel->show();
    const QImage picture = panel->GrabPanel();
    int lit = 0;
    for (TBTLed* led : leds) {
        TPLED* element = led->Led();
        ASSERT_NE(element, nullptr);
        if (!element->Eingeschaltet())
            continue;
        ++lit;
        const QPoint centre = element->mapTo(panel, element->rect().center());
        EXPECT_EQ(picture.pixelColor(centre), QColor(0, 255, 0)) << led->Designator();
    }
    EXPECT_GE(lit, 1);
    // The first channel's curve (red) lies on more than one height of the chart: the trace is not flat.
    const QRect chart(graf->Chart->mapTo(panel, QPoint(0, 0)), graf->Chart->size());
    std::set<int> rows;
    for (int y = chart.top(); y <= chart.bottom(); ++y)
        for (int x = chart.left(); x <= chart.right(); ++x)
            if (picture.pixelColor(x, y) == QColor(255, 0, 0))
                rows.insert(y);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(*rows.rbegin() - *rows.begin(), chart.height() / 8);

    form->StopRunFromKey();
    EXPECT_FALSE(RunActive());
    form.reset();
    TSampleTimer::SetManualDrive(manual);
    QDir::setCurrent(previousDir);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoExample, ::testing::ValuesIn(test::kExampleLanguages),
                         [](const auto& info) { return std::string(test::LanguageName(info.param)); });
