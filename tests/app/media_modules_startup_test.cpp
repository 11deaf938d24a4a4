// Qt's media and web modules come with the first element that needs them: the real program, started on a
// project with " /RUN", has them mapped once its run started only when the project holds such an element.

#include <gtest/gtest.h>

#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/gates_project.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/sequential/clocks.h"
#include "instruments/media/browser_control.h"
#include "instruments/media/media_backend.h"
#include "instruments/media/media_player.h"
#include "instruments/media/media_test_files.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// A project with one element of the class on its panel. No control is made while it is written here.
void writeElementProject(const QString& path, const char* className)
{
    PanelProject project; // registers every class, and with them the program's controls
    const MediaBackendFactory player = SetMediaBackendFactory({});
    const BrowserControlFactory browser = SetBrowserControlFactory({});
    SheetBuilder b(project.Sheet());
    TIOBauteil* component = b.Place(className, 0, 0);
    if (component) {
        project.Show(component, QRect(20, 20, 240, 160));
        project.Save(path, QRect(80, 80, 400, 300));
    }
    SetMediaBackendFactory(player);
    SetBrowserControlFactory(browser);
    ASSERT_NE(component, nullptr);
}

// The shared objects a process has mapped, one path per line.
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

} // namespace

TEST(MediaModulesStartup, OnlyAProjectWithAMediaElementMapsItsQtModules)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
        std::vector<const char*> mapped, absent;
    };
    const Case cases[] = {
        {"gates only",
         [](const QString& p) { WriteGatesProject(p); },
         {"libQt6Widgets"},
         {"libQt6Multimedia", "libQt6WebEngine", "libQt6Quick", "libQt6Qml", "libmxplayer.so",
          "libmxbrowser.so"}},
        {"a media player",
         [](const QString& p) { writeElementProject(p, "TBTMediaPlayer"); },
         {"libmxplayer.so", "libQt6Multimedia.so"},
         {"libQt6WebEngine", "libmxbrowser.so"}},
        {"a browser",
         [](const QString& p) { writeElementProject(p, "TBTBrowser"); },
         {"libmxbrowser.so", "libQt6WebEngineCore.so"},
         {"libQt6Multimedia", "libmxplayer.so"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString project = dir.filePath("Project.prj");
        c.write(project);
        ASSERT_TRUE(QFileInfo::exists(project));
        ProgramRun program(dir.path(), "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(program.Start({project, "/RUN"}, 4000));
        // The run's start saves "Backup.prj" into the program folder, after the project was opened.
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(dir.filePath("Backup.prj")) && waited.elapsed() < 30000 &&
               program.Process().state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(QFileInfo::exists(dir.filePath("Backup.prj"))) << program.Output().toStdString();
        const QByteArray maps = mappedFiles(program.Process().processId());
        ASSERT_TRUE(program.Process().waitForFinished(60000)) << program.Output().toStdString();
        EXPECT_EQ(program.Process().exitCode(), 0) << program.Output().toStdString();
        for (const char* name : c.mapped)
            EXPECT_TRUE(maps.contains(name)) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(maps.contains(name)) << name;
    }
}

// A media player playing a sound file on a machine without a sound output (no card, no sound server), started
// again and again by a slow clock: the program runs on until it is asked to end.
TEST(MediaModulesStartup, APlayerWithSoundRunsOnWithoutAnAudioOutput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tone = dir.filePath("tone.wav");
    ASSERT_TRUE(WriteToneWav(tone, 44100, 1500));
    const QString project = dir.filePath("Project.prj");
    {
        PanelProject panel;
        const MediaBackendFactory player = SetMediaBackendFactory({});
        SheetBuilder b(panel.Sheet());
        auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 0));
        ASSERT_NE(clock, nullptr);
        clock->Interval = 4; // a falling edge every 400 ms
        TIOBauteil* media = b.Place("TBTMediaPlayer", 400, 0);
        ASSERT_NE(media, nullptr);
        b.Net(clock, 0, {{media, 0}}, 260); // "|RUN"
        auto* element = dynamic_cast<TMediPlayer*>(panel.Show(media, QRect(20, 20, 240, 160)));
        ASSERT_NE(element, nullptr);
        element->FileName = QToAnsi(tone);
        panel.Save(project, QRect(80, 80, 400, 300));
        SetMediaBackendFactory(player);
    }
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    // Long enough for several starts of the sound, each of which took the program down.
    ASSERT_TRUE(program.Run({project, "/RUN"}, 120000, 5000)) << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0) << program.Output().toStdString();
}
