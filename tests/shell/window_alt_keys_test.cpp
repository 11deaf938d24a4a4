// Keys typed into a tool window of a window with a menu bar (as the front panel is one of the main window):
// an Alt combination acts in the tool window (its own mnemonic) or reaches the tool window's key handling; it
// never opens the other window's menu or runs its Alt shortcut. Ctrl shortcuts of the other window act from
// the tool window as before, and in the main window its menu letters open its menus.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "shell/dialog_activation.h"
#include "support/tab_walk.h"

namespace mx {
namespace {

using test::Activate;

// Takes the focus and keeps the last key (not a modifier) that reached it.
class KeyTaker : public QWidget {
public:
    explicit KeyTaker(QWidget* parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(40, 20);
    }
    QKeyCombination last{};
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() >= Qt::Key_Shift && e->key() <= Qt::Key_Alt)
            return; // the modifiers pressed before the key
        last = e->keyCombination();
        ++keys;
    }
};

// What a key did.
struct Effects {
    int menusShown = 0;   // a menu of the main window's menu bar came up
    int mainAlt = 0;      // the main window's Alt+X
    int mainCtrl = 0;     // the main window's Ctrl+S
    int ownButton = 0;    // the tool window's "&Bearbeiten"
    bool reached = false; // the key came to the tool window's focus widget
    bool operator==(const Effects&) const = default;
};

std::string Text(const Effects& e)
{
    return "menus " + std::to_string(e.menusShown) + ", Alt+X " + std::to_string(e.mainAlt) + ", Ctrl+S " +
           std::to_string(e.mainCtrl) + ", own button " + std::to_string(e.ownButton) + ", reached " +
           (e.reached ? "yes" : "no");
}

class WindowAltKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        WatchProgramWindows();
        for (const char* title : {"&Datei", "&Bearbeiten", "&Fenster"}) {
            QMenu* menu = main.menuBar()->addMenu(QString::fromUtf8(title));
            menu->addAction(QStringLiteral("&Neu"));
            QObject::connect(menu, &QMenu::aboutToShow, [this] { ++effects.menusShown; });
        }
        auto* alt = new QAction(&main);
        alt->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
        main.addAction(alt);
        QObject::connect(alt, &QAction::triggered, [this] { ++effects.mainAlt; });
        auto* save = new QAction(&main);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        main.addAction(save);
        QObject::connect(save, &QAction::triggered, [this] { ++effects.mainCtrl; });
        main.setCentralWidget(mainFocus = new KeyTaker(&main));
        main.resize(400, 300);

        tool = new QWidget(&main, Qt::Tool);
        auto* layout = new QVBoxLayout(tool);
        own = new QPushButton(QStringLiteral("&Bearbeiten"), tool);
        own->setFocusPolicy(Qt::NoFocus);
        QObject::connect(own, &QPushButton::clicked, [this] { ++effects.ownButton; });
        layout->addWidget(own);
        layout->addWidget(toolFocus = new KeyTaker(tool));
        main.show();
        tool->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
        toolFlags = tool->windowFlags();
    }
    void TearDown() override { closePopups(); }

    // Types the key into the window's focus widget; what it did.
    Effects type(QWidget& window, KeyTaker& focus, QKeyCombination key)
    {
        effects = {};
        if (!Activate(window)) {
            ADD_FAILURE() << "the window did not become active";
            return effects;
        }
        focus.setFocus();
        focus.keys = 0;
        QTest::keyClick(&focus, key.key(), key.keyboardModifiers());
        // A mnemonic clicks its button once the button was shown down for a moment.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !own->isDown(); }, 30000));
        QApplication::processEvents();
        effects.reached = focus.keys == 1 && focus.last == key;
        closePopups();
        return effects;
    }
    static void closePopups()
    {
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
            QApplication::activePopupWidget()->close();
            QApplication::processEvents();
        }
    }

    QMainWindow main;
    QWidget* tool = nullptr;
    QPushButton* own = nullptr;
    Qt::WindowFlags toolFlags;
    KeyTaker* mainFocus = nullptr;
    KeyTaker* toolFocus = nullptr;
    Effects effects;
};

TEST_F(WindowAltKeys, AnAltCombinationActsInTheToolWindowItWasTypedIn)
{
    const struct Case {
        const char* what;
        QKeyCombination key;
        Effects expected;
    } cases[] = {
        {"Alt+D, a letter of the main window's menu bar only", Qt::ALT | Qt::Key_D, {.reached = true}},
        {"Alt+F, another one", Qt::ALT | Qt::Key_F, {.reached = true}},
        {"Alt+Shift+D", Qt::ALT | Qt::SHIFT | Qt::Key_D, {.reached = true}},
        {"Alt+B, a letter of the menu bar and of the tool window's own button",
         Qt::ALT | Qt::Key_B,
         {.ownButton = 1}},
        {"Alt+X, the main window's Alt shortcut", Qt::ALT | Qt::Key_X, {.reached = true}},
        {"Alt+Q, a letter nobody has", Qt::ALT | Qt::Key_Q, {.reached = true}},
        {"Ctrl+S, the main window's Ctrl shortcut, acts as before", Qt::CTRL | Qt::Key_S, {.mainCtrl = 1}},
        {"D without Alt", QKeyCombination(Qt::Key_D), {.reached = true}},
    };
    for (int round = 1; round <= 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            const Effects got = type(*tool, *toolFocus, c.key);
            EXPECT_EQ(got, c.expected) << Text(got);
            EXPECT_EQ(tool->windowFlags(), toolFlags) << "the tool window's type came not back";
        }
}

// In the main window its menu letters and its Alt shortcut act, also after keys typed into the tool window.
TEST_F(WindowAltKeys, TheMainWindowKeepsItsMenuLetters)
{
    type(*tool, *toolFocus, Qt::ALT | Qt::Key_D);
    const struct Case {
        const char* what;
        QKeyCombination key;
        Effects expected;
    } cases[] = {
        {"Alt+D", Qt::ALT | Qt::Key_D, {.menusShown = 1}},
        {"Alt+B", Qt::ALT | Qt::Key_B, {.menusShown = 1}},
        {"Alt+X", Qt::ALT | Qt::Key_X, {.mainAlt = 1}},
        {"Ctrl+S", Qt::CTRL | Qt::Key_S, {.mainCtrl = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Effects got = type(main, *mainFocus, c.key);
        EXPECT_EQ(got, c.expected) << Text(got);
    }
}

} // namespace
} // namespace mx
