// The keys typed into the main window are the circuit sheet's: after the program starts, after a run (started
// and stopped with the keys, the buttons or from the panel), after a macro's sheet was opened or closed,
// after the sheets were switched (also during a run) and after a new project, Page Down scrolls the sheet and
// Up and Down leave the run's speed as it was. During a run the main window, clicked by the user, has the
// keys itself: Up and Down never reach the speed box there either. The editor started in German, its keys
// typed into the window that has the focus.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/editor_session.h"
#include "core/macro.h"
#include "core/run_state.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

class MainWindowKeys : public GermanEditorSession {
protected:
    MainWindowKeys()
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosenFile; };
    }
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel(QRect(0, 0, 400, 300));
        ASSERT_NE(panel, nullptr);
        speedBox = form->findChild<QComboBox*>(QStringLiteral("cbSpeed"));
        ASSERT_NE(speedBox, nullptr);
    }
    void TearDown() override
    {
        if (RunActive())
            form->StopRunFromKey();
        GermanEditorSession::TearDown();
    }

    QToolButton* columnButton(const char* name) const
    {
        return qobject_cast<QToolButton*>(form->Control(QLatin1String(name)));
    }
    // The main window made the active one, as a click on its title bar does.
    void activateMain()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return QApplication::activeWindow() == form.get() &&
                       QGuiApplication::focusWindow() == form->windowHandle();
            },
            kLimitMs));
    }
    // A key typed into the window that has the focus.
    static void type(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(QGuiApplication::focusWindow(), k, mods);
        QApplication::processEvents();
    }
    void startWithF9()
    {
        activateMain();
        type(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
    }
    void stopWithEscape()
    {
        activateMain();
        type(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
    }
    // Up or Down, whichever would change the speed in the speed box, typed into the main window leaves the
    // speed as it was.
    void expectUpAndDownLeaveTheSpeed()
    {
        const int speed = speedBox->currentIndex();
        type(speed == 0 ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(speedBox->currentIndex(), speed) << "Up and Down reached the speed box";
    }

    QString chosenFile;
    TFrontplatte* panel = nullptr;
    QComboBox* speedBox = nullptr;
};

} // namespace

TEST_F(MainWindowKeys, TheSheetHasTheKeysOfTheMainWindow)
{
    TMakro* macro = nullptr;
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the program started", [] {}},
        {"a run started with F9 and stopped with Esc",
         [this] {
             startWithF9();
             stopWithEscape();
         }},
        {"a run started and stopped with the buttons",
         [this] {
             QToolButton* start = columnButton("SB_Start");
             QToolButton* stop = columnButton("SB_Stop");
             ASSERT_TRUE(start && stop);
             // The click arms the button; the next move over it starts.
             QTest::mouseClick(start, Qt::LeftButton);
             QTest::mouseMove(start, start->rect().center() + QPoint(2, 2));
             QApplication::processEvents();
             ASSERT_TRUE(RunActive());
             QTest::mouseClick(stop, Qt::LeftButton);
             ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
         }},
        {"a run stopped with Esc in the panel",
         [this] {
             startWithF9();
             panel->activateWindow();
             ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == panel; }, kLimitMs));
             type(Qt::Key_Escape);
             ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
         }},
        {"a macro's sheet opened with \"Makro bearbeiten\"",
         [this, &macro] {
             macro = importGateMacro(chosenFile, QPoint(1000, 1000));
             ASSERT_NE(macro, nullptr);
             form->Action(QStringLiteral("Bearbeiten2"))->trigger();
             ASSERT_EQ(view().Sheet(), macro->InnerSheet());
         }},
        {"the main sheet again with Ctrl+Tab",
         [this] {
             activateMain();
             type(Qt::Key_Tab, Qt::ControlModifier);
             ASSERT_EQ(view().Sheet(), form->MainSheet());
         }},
        {"the macro's sheet again with Ctrl+Tab during a run",
         [this, &macro] {
             startWithF9();
             activateMain();
             type(Qt::Key_Tab, Qt::ControlModifier);
             ASSERT_EQ(view().Sheet(), macro->InnerSheet());
             stopWithEscape();
         }},
        {"the macro's sheet closed with Ctrl+F4",
         [this] {
             activateMain();
             type(Qt::Key_F4, Qt::ControlModifier);
             ASSERT_EQ(view().Sheet(), form->MainSheet());
         }},
        {"a new project",
         [this] {
             messages.answer(IDNO);
             activateMain();
             type(Qt::Key_N, Qt::ControlModifier);
             ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        if (HasFatalFailure())
            return;
        activateMain();
        EXPECT_EQ(form->focusWidget(), &view())
            << "the keys are the "
            << (form->focusWidget() ? form->focusWidget()->metaObject()->className() : "window's own");
        QScrollBar* bar = view().verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the sheet does not scroll";
        bar->setValue(0);
        type(Qt::Key_PageDown);
        EXPECT_GT(bar->value(), 0) << "Page Down did not scroll the sheet";
        expectUpAndDownLeaveTheSpeed();
    }
}

// The main window clicked during a run (started in it or in the panel): Up and Down leave the speed.
TEST_F(MainWindowKeys, DuringARunUpAndDownInTheMainWindowLeaveTheSpeed)
{
    const struct {
        const char* what;
        std::function<void()> start;
    } starts[] = {
        {"F9 in the main window", [this] { startWithF9(); }},
        {"F9 in the panel",
         [this] {
             panel->activateWindow();
             ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == panel; }, kLimitMs));
             type(Qt::Key_F9);
             ASSERT_TRUE(RunActive());
         }},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.what);
        s.start();
        if (HasFatalFailure())
            return;
        activateMain();
        expectUpAndDownLeaveTheSpeed();
        stopWithEscape();
    }
}
