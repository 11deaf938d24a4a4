// Windows the program places where it last left them, in the program as it starts in German on a screen that
// does not hold that place (a larger screen, or one beside it, that is gone): the main window placed from
// "Settings\EXPVOX.INI", and the oscilloscope's and the logic analyser's windows taken out of their elements
// with a double click on their tool strip in a run of a project that stored them there. Each opens with
// its frame on the screen, its title bar and top-left corner included, and no larger than the screen.

#include <gtest/gtest.h>

#include <string>

#include <QScreen>
#include <QtTest/QTest>

#include "app/editor_session.h"
#include "instruments/instrument_window.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

struct StoredPlace {
    const char* name;
    QRect bounds; // as stored: left, top, width, height
};

const StoredPlace kPlaces[] = {
    {"RightOfAndBelowTheScreen", QRect(1500, 1200, 500, 300)},
    {"LeftOfAndAboveTheScreen", QRect(-900, -700, 500, 300)},
    {"LargerThanTheScreen", QRect(20, 30, 1900, 1300)},
};

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           ", " + std::to_string(r.y());
}

class WindowsLeftBeyondTheScreen : public GermanEditorSession, public ::testing::WithParamInterface<StoredPlace> {
protected:
    void beforeStart() override
    {
        // The main window as a session on the other screen left it: not maximised, at the place.
        IniFile settings(program.dir.filePath(QStringLiteral("Settings/EXPVOX.INI")));
        const QRect& b = GetParam().bounds;
        settings.WriteBool("HAUPTFENSTER", "MAX", false);
        settings.WriteInteger("HAUPTFENSTER", "X", b.x());
        settings.WriteInteger("HAUPTFENSTER", "Y", b.y());
        settings.WriteInteger("HAUPTFENSTER", "W", b.width());
        settings.WriteInteger("HAUPTFENSTER", "H", b.height());
        settings.UpdateFile();
        program.options.fileDialog = [this](const FileDialogRequest&) { return project; };
    }

    void expectOnTheScreen(const QWidget& window, const std::string& what)
    {
        const QRect area = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << what << " at " << Text(frame) << " on the screen " << Text(area);
    }

    QString project;
};

TEST_P(WindowsLeftBeyondTheScreen, OpenOnTheScreen)
{
    QApplication::processEvents();
    expectOnTheScreen(*form, "the main window");

    // An oscilloscope and a logic analyser whose windows floated at the place when the project was saved.
    const char* const classes[] = {"TBT_Scope", "TBT_Analyser"};
    int row = 0;
    for (const char* className : classes) {
        auto* component = placeFromLibrary<TIOBauteil>(className, QPoint(1000, 1000 + 1000 * row++));
        ASSERT_NE(component, nullptr) << className;
        auto* window = ElementOf(*component)->findChild<TInstrumentWindow*>();
        ASSERT_NE(window, nullptr) << className;
        window->SetFloatBounds(GetParam().bounds);
    }
    project = program.dir.filePath(QStringLiteral("Instrumente.prj"));
    ASSERT_TRUE(form->SaveProject(project));
    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(project));

    std::vector<TInstrumentWindow*> windows;
    for (const auto& obj : form->MainSheet()->Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && ElementOf(*c))
            if (auto* w = ElementOf(*c)->findChild<TInstrumentWindow*>())
                windows.push_back(w);
    ASSERT_EQ(windows.size(), std::size(classes));
    // In a run the tool strip takes the mouse.
    run();
    for (TInstrumentWindow* w : windows) {
        const std::string what = w->metaObject()->className();
        ASSERT_EQ(w->FloatBounds(), GetParam().bounds) << what << ": the project did not keep the place";
        ASSERT_TRUE(w->Docked()) << what;
        // A double click on the tool strip where it holds no control.
        QWidget* strip = w->Panel2;
        QPoint free(strip->width() / 2, strip->height() - 3);
        while (free.y() > 0 && strip->childAt(free))
            free.ry() -= 4;
        ASSERT_EQ(strip->childAt(free), nullptr) << what << ": no free place on the tool strip";
        QTest::mouseDClick(strip, Qt::LeftButton, {}, free);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->Floating() && w->isVisible(); }, kLimitMs)) << what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << what;
        expectOnTheScreen(*w, what + " taken out of its element");
        w->close(); // back into its element
        EXPECT_TRUE(w->Docked()) << what;
    }
    stop();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, WindowsLeftBeyondTheScreen, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<StoredPlace>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
