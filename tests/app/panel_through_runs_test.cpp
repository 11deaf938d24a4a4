// The real program's front-panel window under a window manager (openbox on a private Xvfb display), in
// German. At every start and stop of a run the panel is normal at the place the project stores, maximised, or
// in a full-screen run as large as the screen, whatever state the user gave it before; and it paints all of
// its window: a window that stood over it and went leaves nothing of itself behind. The German and the French
// example ("Demo.prj") are run from the command line with "/RUN", stopped with Esc, maximised and given their
// place back with the panel's maximise button and started again with F9, round after round; with "Vollbild"
// too. The editor shows its panel at every start: without a project the first time (no "Settings/EXPVOX.INI")
// and after the program wrote its settings, at the place a new panel has; with a project at the place it
// stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/window_manager_session.h"
#include "core/translation.h"
#include "panel/frontplatte.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous limits for a busy machine; every wait ends as soon as its condition holds.
constexpr int kStepLimitMs = 90000;
constexpr int kPaintLimitMs = 30000;
// The screen of the display; a maximised panel's frame and a full-screen panel's window fill it (openbox
// keeps no room of its own).
const QRect kScreen(0, 0, 1280, 1024);
// The frame size the examples store for their panel.
const QSize kStoredSize(500, 440);
// A new panel's frame until a project gives it one.
const QRect kFirstPlace(645, 309, 415, 309);

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + ',' + std::to_string(r.y()) + ' ' + std::to_string(r.width()) + 'x' +
           std::to_string(r.height());
}

enum class Shape { AtItsPlace, Maximised, FullScreen };

const char* Name(Shape shape)
{
    return shape == Shape::AtItsPlace  ? "at its place"
           : shape == Shape::Maximised ? "maximised"
                                       : "full screen";
}

// What the user does, and the panel after it.
struct Step {
    const char* action; // "/RUN" (the program started so), "Escape", "F9", "maximise" (the panel's button)
    bool running;
    Shape shape;
};

// A run started with the program, stopped, the panel maximised and run again, round after round, then given
// its place back: every start and stop with the panel at its place and maximised by the user before.
const std::vector<Step> kWindowed = {
    {"/RUN", true, Shape::AtItsPlace},     {"Escape", false, Shape::AtItsPlace},
    {"maximise", false, Shape::Maximised}, {"F9", true, Shape::Maximised},
    {"Escape", false, Shape::Maximised},   {"F9", true, Shape::Maximised},
    {"Escape", false, Shape::Maximised},   {"F9", true, Shape::Maximised},
    {"Escape", false, Shape::Maximised},   {"maximise", false, Shape::AtItsPlace},
    {"F9", true, Shape::AtItsPlace},       {"Escape", false, Shape::AtItsPlace},
};
// "Vollbild": every run fills the screen, and every stop gives the panel its place back, also when the user
// had maximised it before the run.
const std::vector<Step> kFullScreen = {
    {"/RUN", true, Shape::FullScreen},     {"Escape", false, Shape::AtItsPlace},
    {"maximise", false, Shape::Maximised}, {"F9", true, Shape::FullScreen},
    {"Escape", false, Shape::AtItsPlace},  {"F9", true, Shape::FullScreen},
    {"Escape", false, Shape::AtItsPlace},  {"maximise", false, Shape::Maximised},
    {"F9", true, Shape::FullScreen},       {"Escape", false, Shape::AtItsPlace},
};

struct Walk {
    const char* name;
    const char* example; // below the source tree
    int language;        // the example's
    const char* title;   // its panel's
    bool fullScreen;
};

const Walk kWalks[] = {
    {"German", "examples/Demo.prj", kGerman, "Frontplatte", false},
    {"French", "examples/Exemples/Demo.prj", kFrench, "Panneau de contrôle", false},
    {"GermanFullScreen", "examples/Demo.prj", kGerman, "Frontplatte", true},
    {"FrenchFullScreen", "examples/Exemples/Demo.prj", kFrench, "Panneau de contrôle", true},
};

void PrintTo(const Walk& walk, std::ostream* os)
{
    *os << walk.name;
}

class PanelThroughRuns : public WindowManagerTest, public ::testing::WithParamInterface<Walk> {
protected:
    QString panel(bool running) const { return session.Panel(running, QString::fromUtf8(GetParam().title)); }

    bool shaped(const QString& window, Shape shape, const QRect& stored, std::string& seen) const
    {
        const std::optional<OnScreen> s = session.Seen(window);
        if (!s)
            return false;
        seen = "frame " + Text(s->frame) + ", client " + Text(s->client) + ", " + s->state.toStdString();
        switch (shape) {
        case Shape::AtItsPlace:
            return s->frame == stored && !s->Maximised();
        case Shape::Maximised:
            // Its title bar stays.
            return s->Maximised() && s->frame == kScreen && s->client.height() < kScreen.height();
        case Shape::FullScreen:
            return s->client == kScreen;
        }
        return false;
    }

    // Another window stands over the panel and goes: the panel paints its whole window again, none of it is
    // left showing what stood there.
    bool paintsItsWindow(const QString& window, int& leftOver) const
    {
        const std::optional<OnScreen> s = session.Seen(window);
        if (!s || !session.CoverAndUncover(s->client))
            return false;
        return WaitFor(
            [&] {
                const QImage image = session.Grab(window);
                if (image.isNull())
                    return false;
                leftOver = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        leftOver += image.pixel(x, y) == WindowManagerSession::kCoverColour;
                return leftOver == 0;
            },
            kPaintLimitMs);
    }
};

} // namespace

TEST_P(PanelThroughRuns, EveryStartAndStopShowsThePanelWholeAtItsPlaceOrMaximised)
{
    const Walk& walk = GetParam();
    QDir().mkpath(dir.filePath("prog"));
    const QString path = dir.filePath("prog/Demo.prj");
    QRect stored;
    {
        PanelProject project(walk.language);
        project.Open(QString::fromUtf8(SourcePath(walk.example)));
        stored = project.Window().Bounds();
        // "Vollbild" ticked on the panel's page and the project saved.
        project.Window().Options.FullScreen = walk.fullScreen;
        project.Save(path, stored);
    }
    ASSERT_EQ(stored.size(), kStoredSize);
    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    QProcessEnvironment env = session.ProgramEnvironment(program.Process().processEnvironment());
    env.insert("LANG", "de_DE.UTF-8");
    program.Process().setProcessEnvironment(env);

    const std::vector<Step>& steps = walk.fullScreen ? kFullScreen : kWindowed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(std::to_string(i + 1) + ". " + step.action + ": " +
                     (step.running ? "running, " : "designing, ") + Name(step.shape));
        const std::string action = step.action;
        if (action == "/RUN") {
            ASSERT_TRUE(program.Start({path, "/RUN"}));
        } else if (action == "maximise") {
            // openbox's title bar: its buttons are 12 px wide and 4 px apart, the maximise button left of the
            // close button.
            const QString before = panel(false);
            const std::optional<QPoint> close = session.CloseBox(before);
            ASSERT_TRUE(close.has_value()) << session.Describe();
            ASSERT_TRUE(session.ClickAt(*close - QPoint(16, 0)));
        } else {
            // The key typed into the panel as it stands, until the run started or stopped.
            ASSERT_TRUE(session.PressUntil([&] { return panel(!step.running); },
                                           QString::fromLatin1(step.action),
                                           [&] { return !panel(step.running).isEmpty(); }, kStepLimitMs))
                << session.Describe();
        }
        QString window;
        std::string seen = "no panel";
        EXPECT_TRUE(WaitFor(
            [&] {
                window = panel(step.running);
                return !window.isEmpty() && shaped(window, step.shape, stored, seen);
            },
            kStepLimitMs))
            << seen << " (stored: " << Text(stored) << ")\n"
            << session.Describe() << program.Output().toStdString();
        ASSERT_FALSE(window.isEmpty());
        int leftOver = -1;
        EXPECT_TRUE(paintsItsWindow(window, leftOver))
            << leftOver << " pixels of the window were not painted again (" << seen << ")";
    }
    closeWith(program.Process(), [this] { return session.MainWindow(); });
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Examples, PanelThroughRuns, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) {
                             return std::string(info.param.name);
                         });

namespace {

class PanelAtEditorStart : public WindowManagerTest {};

} // namespace

// The editor started three times in a fresh program folder: without a project and without its settings file,
// without a project after the first close wrote the settings file, and with the German example named. Each
// time the panel shows beside the main window, in design mode, at a new panel's place or at the project's.
TEST_F(PanelAtEditorStart, ThePanelShowsAtEveryStart)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString demo = dir.filePath("prog/Demo.prj");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(SourcePath("examples/Demo.prj")), demo));
    QFile::setPermissions(demo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QRect stored;
    {
        PanelProject project;
        project.Open(demo);
        stored = project.Window().Bounds();
    }
    ASSERT_EQ(stored.size(), kStoredSize);
    const QString settings = dir.filePath("prog/Settings/EXPVOX.INI");
    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    QProcessEnvironment env = session.ProgramEnvironment(program.Process().processEnvironment());
    env.insert("LANG", "de_DE.UTF-8");
    program.Process().setProcessEnvironment(env);

    struct Start {
        const char* name;
        QStringList args;
        bool settingsBefore;
        QRect place;
    };
    const Start starts[] = {
        {"without a project, the first time", {}, false, kFirstPlace},
        {"without a project, after the program wrote its settings", {}, true, kFirstPlace},
        {"with the German example", {demo}, true, stored},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        EXPECT_EQ(QFile::exists(settings), start.settingsBefore);
        ASSERT_TRUE(program.Start(start.args));
        // The main window is captioned with the program's title, and the project's name when there is one.
        const auto main = [&] {
            if (!start.args.isEmpty())
                return session.MainWindow();
            const QStringList found = session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$"));
            return found.size() == 1 ? found.first() : QString();
        };
        std::string seen = "no panel";
        EXPECT_TRUE(WaitFor(
            [&] {
                const QString window = session.Panel(false);
                const std::optional<OnScreen> s = window.isEmpty() ? std::nullopt : session.Seen(window);
                if (s)
                    seen = Text(s->frame) + " " + s->state.toStdString();
                return s && s->frame == start.place && !s->Maximised() && !main().isEmpty();
            },
            kStepLimitMs))
            << seen << "\n"
            << session.Describe() << program.Output().toStdString();
        closeWith(program.Process(), main);
        EXPECT_EQ(program.Process().exitCode(), 0) << program.Output().toStdString();
    }
}
