// After a dialog, page or box opened from the front panel closes, however it closes, the panel is the active
// window again and the keys typed next act on it: Delete never reaches the circuit sheet's selection, and Up
// and Down during a run never reach the main window's speed box. Under a real window manager, which gives the
// activation to a window of its own choosing when a dialog goes, and offscreen, where no window is active
// unless the program makes one so.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/window_manager_session.h"
#include "core/sheet.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "platform/text.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// The example's editor under openbox on a private display.
class PanelDialogKeysWindowManager : public WindowManagerTest {
protected:
    bool xdotool(const QStringList& args) const { return session.Tool("xdotool", args).has_value(); }
    QString activeWindow() const
    {
        return session.Tool("xdotool", {"getactivewindow"}).value_or(QString()).trimmed();
    }
    // The one window on the screen titled exactly so; empty when there is none.
    QString windowTitled(const QString& title) const
    {
        const QStringList found = session.VisibleWindows('^' + QRegularExpression::escape(title) + '$');
        return found.size() == 1 ? found.first() : QString();
    }
};

QDateTime ModifiedAt(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

} // namespace

// Demo.prj in the editor, every object of the sheet selected (Ctrl+A in the main window): the lamp's page,
// opened with a double click on the panel, closed with Escape and with the close box (Alt+F4 through the window
// manager). The panel is the active window afterwards, and Delete typed next deletes nothing on the sheet.
TEST_F(PanelDialogKeysWindowManager, ThePanelKeepsTheKeysAfterTheLampsPage)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString project = dir.filePath("prog/Demo.prj");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(SourcePath("examples/Demo.prj")), project));
    QFile::setPermissions(project, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QPoint lampAt;
    int objects = 0;
    {
        PanelProject reader;
        reader.Open(project);
        objects = reader.Sheet().ObjectCount();
        for (TFP_Element* el : reader.Window().RootDesign()->Elements())
            if (AnsiToQ(el->Hint) == QStringLiteral("Plastiklampe"))
                lampAt = el->geometry().center();
    }
    ASSERT_FALSE(lampAt.isNull()) << "Demo.prj has no lamp";

    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    ASSERT_TRUE(program.Start({project}));
    ASSERT_TRUE(WaitFor([&] { return !session.Panel(false).isEmpty() && !session.MainWindow().isEmpty(); },
                        kLimitMs))
        << program.Output().toStdString() << session.Describe();
    // A click on the sheet gives it the keys.
    xdotool({"windowactivate", "--sync", session.MainWindow(), "mousemove", "--window", session.MainWindow(),
             "600", "400", "click", "1", "key", "ctrl+a"});

    const struct {
        const char* what;
        const char* key;
    } ways[] = {{"Escape", "Escape"}, {"the close box", "alt+F4"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const QString title = QStringLiteral("Plastiklampe");
        QString dialog;
        WaitFor(
            [&] {
                if (const QString panel = session.Panel(false); !panel.isEmpty())
                    xdotool({"windowactivate", "--sync", panel, "mousemove", "--window", panel,
                             QString::number(lampAt.x()), QString::number(lampAt.y()), "click", "--repeat", "2",
                             "--delay", "80", "1"});
                return WaitFor([&] { return !(dialog = windowTitled(title)).isEmpty(); }, kRetypeAfterMs);
            },
            kLimitMs);
        ASSERT_FALSE(dialog.isEmpty()) << "no page after a double click\n" << session.Describe();
        xdotool({"windowactivate", "--sync", dialog, "key", way.key});
        ASSERT_TRUE(WaitFor([&] { return windowTitled(title).isEmpty(); }, kLimitMs)) << session.Describe();
        const QString panel = session.Panel(false);
        EXPECT_TRUE(WaitFor([&] { return !panel.isEmpty() && activeWindow() == panel; }, kLimitMs))
            << "active: " << activeWindow().toStdString() << "\n"
            << session.Describe();
        // Typed to whichever window has the keys, as the user's next key is.
        xdotool({"key", "Delete"});
    }

    // Saved with Ctrl+S, the project holds every object it had.
    const QDateTime before = ModifiedAt(project);
    EXPECT_TRUE(session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("ctrl+s"),
                                   [&] { return ModifiedAt(project) != before; }, kEndLimitMs))
        << session.Describe();
    {
        PanelProject reader;
        reader.Open(project);
        EXPECT_EQ(reader.Sheet().ObjectCount(), objects);
    }
    closeWith(program.Process(), [this] { return session.MainWindow(); });
}
