// A library entry taken onto the circuit sheet as a person does it: the real program in German under openbox,
// the mouse moved by xdotool at a person's pace. Pressed on an entry and dragged, the part lands where the
// button is released on the sheet and the pointer no longer carries it; pressed and released on the entry
// (a click), it follows the pointer until a click on the sheet drops it. The right button takes it away, and
// so do Delete and a release off the sheet (back over the library, outside the window, on a sheet tab);
// Escape on the way changes nothing. Every way an entry is pressed: the library with its symbols and as names
// only, the quick search's list, a hardware component (its page opens at once), the macro browser, and a
// macro's own sheet. What lands where is read from the project saved with Ctrl+S after each round.
// A run started or stopped while the button is held ends what the press holds as well: on the sheet as
// the run starts, on the panel as the person lets go after the run stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "app/manual_program.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "core/macro.h"
#include "core/segment.h"
#include "core/translation.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/main_window.h"
#include "shell/sheet_tabs.h"
#include "shell/sheet_view.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 60000;
// A person's pause between two acts, and between the moves of a drag (about half a second for a drag).
constexpr int kPauseMs = 300;
constexpr int kStepMs = 50;
constexpr int kSteps = 10;
// The main window (not maximised) and the panel window beside it, on the 1280 x 1024 screen: there is
// screen outside both.
const QRect kMainWindow(0, 0, 1000, 760);
const QRect kPanelWindow(1040, 40, 220, 200);
// The part's centre lies within a grid step of the pointer (the move snaps to it); one more for a layout
// that differs by a pixel or two from the one worked out here.
constexpr int kNearUnits = 40;

// Where the person presses, in the main window's client coordinates: the editor laid out in this process at
// the client size the main window has on the screen, in the states the rounds bring it to.
struct Places {
    QPoint led;         // "LED" in "Anzeigen"
    QPoint ledTextOnly; // the same with names only
    QPoint hardware;    // the first entry of "Andere Hersteller"
    QPoint macro;       // the macro in the macro browser
    QPoint searchLed;   // "LED" among the quick search's results for "LED"
    QPoint textOnly, previous, next, search, searchShown, category;
    QPoint mainTab;
    QPoint macroTab;     // right of the main tab: the macro's once its sheet is open
    QRect view;          // the sheet view's viewport
    QPoint libraryBlank; // over the library panel, below the entries
};

QPoint CentreOf(const QWidget& w, const QWidget& form)
{
    return w.mapTo(&form, w.rect().center());
}

QPoint EntryPoint(const TLibraryPanel& panel, int i, const QWidget& form)
{
    if (i < 0 || i >= panel.Library().Count())
        return {};
    return panel.mapTo(&form,
                       panel.ToDevice().map(QPoint(TLibraryPanel::kNameLeft + 30, panel.NameLine(i) - 40)));
}

int EntryOf(const TLibraryPanel& panel, const char* className)
{
    for (int i = 0; i < panel.Library().Count(); ++i)
        if (panel.Library().Entry(i)->ClassName() == className)
            return i;
    return -1;
}

// The editor laid out in this process at the main window's client size, in the states the rounds bring it to;
// it stays as the reader of what the program saves.
Places LayOut(TForm1& form, QSize client)
{
    Places at;
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.FormShow({});
    // Not maximised (as the settings have it), at the size on the screen.
    form.setWindowState(Qt::WindowNoState);
    form.resize(client);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), client);
    TLibraryBrowser& browser = *form.LibraryBrowser();
    TLibraryPanel& panel = *form.LibraryPanel();
    at.led = EntryPoint(panel, EntryOf(panel, "TBTLed"), form);
    at.libraryBlank =
        CentreOf(*browser.LibraryBox(), form) + QPoint(0, browser.LibraryBox()->height() / 2 - 10);
    at.textOnly = CentreOf(*browser.TextOnlyButton(), form);
    at.previous = CentreOf(*browser.PreviousButton(), form);
    at.next = CentreOf(*browser.NextButton(), form);
    at.search = CentreOf(*browser.SearchButton(), form);
    at.category = CentreOf(*browser.CategoryButton(), form);
    const QRect tab = form.SheetTabs()->tabRect(0);
    at.mainTab = form.SheetTabs()->mapTo(&form, tab.center());
    at.macroTab = form.SheetTabs()->mapTo(&form, QPoint(tab.right() + 20, tab.center().y()));
    QWidget* viewport = form.SheetView()->viewport();
    at.view = QRect(viewport->mapTo(&form, QPoint(0, 0)), viewport->size());

    browser.TextOnlyButton()->setChecked(true);
    QCoreApplication::processEvents();
    at.ledTextOnly = EntryPoint(panel, EntryOf(panel, "TBTLed"), form);
    browser.TextOnlyButton()->setChecked(false);

    browser.SearchBtnClick();
    browser.SearchEdit()->setText(QStringLiteral("LED"));
    QCoreApplication::processEvents();
    const QList<QListWidgetItem*> found =
        browser.SearchResults()->findItems(QStringLiteral("LED"), Qt::MatchExactly);
    if (!found.isEmpty())
        at.searchLed = browser.SearchResults()->viewport()->mapTo(
            &form, browser.SearchResults()->visualItemRect(found.first()).center());
    at.searchShown = CentreOf(*browser.SearchButton(), form); // the button moved up with the list below
    browser.SearchBtnClick();

    browser.SB_BiboMinusClick();
    QCoreApplication::processEvents();
    at.hardware = EntryPoint(panel, 0, form);
    browser.SB_BiboPlusClick();

    browser.MakroClick();
    QCoreApplication::processEvents();
    at.macro = EntryPoint(panel, 0, form);
    return at;
}

// A placed part: on the main sheet or on the macro's, its class and where its centre should be.
struct Placed {
    bool inMacro;
    std::string className;
    QPoint at; // sheet units
};

QDateTime ModifiedAt(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

class LibraryDragOnScreen : public WindowManagerTest {
protected:
    void TearDown() override
    {
        form.reset();
        program.reset();
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        WindowManagerTest::TearDown();
    }

    QPoint screen(QPoint client) const { return origin + client; }
    bool xdotool(const QStringList& args) const { return session.Tool("xdotool", args).has_value(); }
    void pause() const { QThread::msleep(kPauseMs); }
    QPoint pointer() const
    {
        const QString said = session.Tool("xdotool", {"getmouselocation", "--shell"}).value_or(QString());
        const auto x = QRegularExpression(QStringLiteral("X=(-?\\d+)")).match(said);
        const auto y = QRegularExpression(QStringLiteral("Y=(-?\\d+)")).match(said);
        return x.hasMatch() && y.hasMatch() ? QPoint(x.captured(1).toInt(), y.captured(1).toInt())
                                            : QPoint(-1, -1);
    }
    void moveTo(QPoint onScreen) const
    {
        xdotool({"mousemove", QString::number(onScreen.x()), QString::number(onScreen.y())});
    }
    // The mouse moved in steps from where it is to the point, as a hand moves it.
    void glide(QPoint to) const
    {
        const QPoint from = pointer();
        for (int i = 1; i <= kSteps; ++i) {
            moveTo(from + (to - from) * i / kSteps);
            QThread::msleep(kStepMs);
        }
    }
    void button(const char* act, int b) const { xdotool({act, QString::number(b)}); }
    // A click with the left button at the client point (a button, a tab), after the person's pause.
    void clickAt(QPoint client) const
    {
        moveTo(screen(client));
        pause();
        button("click", 1);
    }
    // A key typed into whichever window has the keys, after the person's pause.
    void key(const char* name) const
    {
        pause();
        xdotool({"key", name});
    }
    // Pressed (held, or a click) on the entry at the client point; the program puts the pointer into the
    // sheet view at once, the part under it. Answers whether it did.
    bool pick(QPoint entry, bool hold)
    {
        moveTo(screen(entry));
        pause();
        button(hold ? "mousedown" : "click", 1);
        return waitForPick(screen(entry));
    }
    // The pointer put into the view's centre (the first time: away from where it was).
    bool waitForPick(QPoint from)
    {
        if (!viewCentre) {
            QPoint now;
            if (!WaitFor([&] { return (now = pointer()) != from && now != QPoint(-1, -1); }, kLimitMs))
                return false;
            viewCentre = now;
            // The view where it was worked out here (else the places pressed are not the entries meant).
            const QPoint off = *viewCentre - screen(places.view.center());
            EXPECT_LE(off.manhattanLength(), 4)
                << "the pointer went to " << viewCentre->x() << "," << viewCentre->y()
                << ", the view's centre is " << off.x() << "," << off.y() << " from where it was worked out";
            return true;
        }
        return WaitFor([&] { return pointer() == *viewCentre; }, kLimitMs);
    }
    // The sheet point under a point of the screen (the view's place taken from where the pick put the
    // pointer).
    QPoint sheetAt(QPoint onScreen) const
    {
        const QPoint viewTopLeft = *viewCentre - places.view.translated(-places.view.topLeft()).center();
        TPlatine sheet; // a sheet as shown at first: zoom 5, not scrolled
        return sheet.ToSheet(onScreen - viewTopLeft);
    }
    // A point of the sheet view on the screen, `right` and `down` from its centre.
    QPoint inView(int right, int down) const { return *viewCentre + QPoint(right, down); }

    // Saved with Ctrl+S in the main window, the parts of the project (main sheet, then the macro's sheet).
    std::vector<Placed> saved()
    {
        const QDateTime before = ModifiedAt(project);
        EXPECT_TRUE(session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("ctrl+s"),
                                       [&] { return ModifiedAt(project) != before; }, kLimitMs))
            << session.Describe();
        std::vector<Placed> parts;
        form->SetProjectModified(false); // nothing of the reader's own to keep
        EXPECT_TRUE(form->OpenProject(project));
        auto collect = [&parts](const TPlatine& sheet, bool inMacro) {
            for (const auto& obj : sheet.Objects()) {
                if (dynamic_cast<const TSegment*>(obj.get()))
                    continue;
                const TRect b = obj->GetBounds();
                parts.push_back(
                    {inMacro, obj->ClassName(), QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2)});
            }
        };
        collect(*form->MainSheet(), false);
        if (TMakro* macro = FindFirst<TMakro>(*form->MainSheet()))
            collect(*macro->InnerSheet(), true);
        // The gate the macro's file brings is none of the parts placed here.
        std::erase_if(parts, [](const Placed& p) { return p.inMacro && p.className == "TBTAnd"; });
        return parts;
    }
    void expectSaved(std::vector<Placed> expected)
    {
        // The main sheet's parts in the order they came, then the macro's.
        std::stable_partition(expected.begin(), expected.end(), [](const Placed& p) { return !p.inMacro; });
        const std::vector<Placed> parts = saved();
        std::string seen;
        for (const Placed& p : parts)
            seen += (p.inMacro ? " macro:" : " ") + p.className + "@" + std::to_string(p.at.x()) + "," +
                    std::to_string(p.at.y());
        ASSERT_EQ(parts.size(), expected.size()) << "the project holds" << seen;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].inMacro, expected[i].inMacro) << i << seen;
            EXPECT_EQ(parts[i].className, expected[i].className) << i << seen;
            EXPECT_LE(std::abs(parts[i].at.x() - expected[i].at.x()), kNearUnits) << i << seen;
            EXPECT_LE(std::abs(parts[i].at.y() - expected[i].at.y()), kNearUnits) << i << seen;
        }
    }
    // The program's dialogs on the screen.
    QStringList dialogs() const
    {
        QStringList found;
        for (const QString& w : session.VisibleWindows(QStringLiteral(".")))
            if (session.Tool("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"})
                    .value_or(QString())
                    .contains("_NET_WM_WINDOW_TYPE_DIALOG"))
                found << w;
        return found;
    }

    // A placed part expected where the point of the screen lies on the sheet.
    void placed(bool inMacro, const char* className, QPoint onScreen)
    {
        expected.push_back({inMacro, className, sheetAt(onScreen)});
    }
    // Pressed on the entry, dragged to the point and released there.
    void dragTo(QPoint entry, const std::function<QPoint()>& to)
    {
        ASSERT_TRUE(pick(entry, true)) << "the press picked nothing\n" << session.Describe();
        glide(to());
        pause();
        button("mouseup", 1);
    }
    // Moved on afterwards: a part still carried would follow.
    void moveOn()
    {
        pause();
        glide(inView(-250, -150));
    }
    struct Round {
        const char* what;
        std::function<void()> act;
    };
    // The rounds one after the other, the project saved and read after each; then the program closed.
    void play(const std::vector<Round>& rounds)
    {
        for (const Round& round : rounds) {
            SCOPED_TRACE(round.what);
            round.act();
            if (HasFatalFailure())
                break;
            expectSaved(expected);
            if (HasFatalFailure())
                break;
        }
        closeWith(program->Process(), [this] { return session.MainWindow(); });
    }

    // The program started in German on an empty project (with a macro in its folder), its main window at
    // its stored place, and the editor laid out here as it is there.
    void startProgram()
    {
        const QString folder = dir.filePath(QStringLiteral("prog"));
        QDir().mkpath(folder + QStringLiteral("/Settings"));
        {
            IniFile settings(folder + QStringLiteral("/Settings/EXPVOX.INI"));
            settings.WriteBool("HAUPTFENSTER", "MAX", false);
            settings.WriteInteger("HAUPTFENSTER", "X", kMainWindow.x());
            settings.WriteInteger("HAUPTFENSTER", "Y", kMainWindow.y());
            settings.WriteInteger("HAUPTFENSTER", "W", kMainWindow.width());
            settings.WriteInteger("HAUPTFENSTER", "H", kMainWindow.height());
            settings.UpdateFile();
        }
        // A macro of one AND gate in the program folder (the macro browser's at first), and an empty project.
        const QString macroFile = folder + QStringLiteral("/Gatter.mak");
        {
            PanelProject macro;
            SheetBuilder(macro.Sheet()).Place("TBTAnd", 1000, 1000);
            macro.Project().SaveMacro(macroFile, macro.Sheet());
        }
        project = folder + QStringLiteral("/Teile.prj");
        {
            PanelProject empty;
            if (furnish)
                furnish(empty);
            empty.Save(project, kPanelWindow);
        }

        program = std::make_unique<ProgramRun>(folder, "marlivox40");
        ASSERT_TRUE(program->Copied());
        program->Process().setProcessEnvironment(
            session.ProgramEnvironment(program->Process().processEnvironment()));
        ASSERT_TRUE(program->Start({project}));
        ASSERT_TRUE(WaitFor([&] { return !session.MainWindow().isEmpty(); }, kLimitMs))
            << program->Output().toStdString() << session.Describe();
        main = session.MainWindow();
        // Once the window manager has framed it, the window stands at its stored place: its frame's corner at
        // the stored corner, the client area inside the frame.
        std::optional<QPoint> at;
        ASSERT_TRUE(WaitFor(
            [&] {
                const QString extents =
                    session.Tool("xprop", {"-id", main, "_NET_FRAME_EXTENTS"}).value_or(QString());
                const auto m =
                    QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*\\d+,\\s*(\\d+),")).match(extents);
                at = session.ClientOrigin(main);
                return m.hasMatch() && at &&
                       *at == kMainWindow.topLeft() + QPoint(m.captured(1).toInt(), m.captured(2).toInt());
            },
            kLimitMs))
            << session.Describe();
        origin = *at;
        clientSize = session.ClientGeometry(main).size();
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        // The macro browser shows the program folder's macros at first.
        ASSERT_TRUE(QFile::copy(macroFile, local.dir.filePath(QStringLiteral("Gatter.mak"))));
        form = std::make_unique<TForm1>(local.options);
        places = LayOut(*form, clientSize);
        for (QPoint p : {places.led, places.ledTextOnly, places.hardware, places.macro, places.searchLed})
            ASSERT_FALSE(p.isNull()) << "an entry was not found in the library laid out here";
        xdotool({"windowactivate", "--sync", main});
    }

    // What the project holds besides nothing (its panel elements).
    std::function<void(PanelProject&)> furnish;
    std::unique_ptr<ProgramRun> program;
    QString main;
    std::vector<Placed> expected;
    QString project;
    // The editor in this process: where things are, and the reader of the saved project.
    ManualProgram local;
    ScopedLanguage german{kGerman};
    std::unique_ptr<TForm1> form;
    Places places;
    QPoint origin; // the main window's client area on the screen
    QSize clientSize;
    std::optional<QPoint> viewCentre;
};

} // namespace

TEST_F(LibraryDragOnScreen, ThePartLandsWhereTheButtonIsReleased)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());

    play({
        {"LED dragged onto the sheet",
         [&] {
             dragTo(places.led, [&] { return inView(-200, -120); });
             placed(false, "TBTLed", inView(-200, -120));
             moveOn();
         }},
        {"LED dragged again: a second part",
         [&] {
             dragTo(places.led, [&] { return inView(180, 100); });
             placed(false, "TBTLed", inView(180, 100));
             moveOn();
         }},
        {"LED clicked, then a click on the sheet",
         [&] {
             ASSERT_TRUE(pick(places.led, false));
             glide(inView(60, 200));
             pause();
             button("click", 1);
             placed(false, "TBTLed", inView(60, 200));
             moveOn();
         }},
        {"LED dragged, the right button pressed on the way, released",
         [&] {
             ASSERT_TRUE(pick(places.led, true));
             glide(inView(100, -200));
             pause();
             button("click", 3);
             pause();
             glide(inView(150, -220));
             button("mouseup", 1);
         }},
        {"LED clicked, then the right button on the sheet",
         [&] {
             ASSERT_TRUE(pick(places.led, false));
             glide(inView(-100, 220));
             pause();
             button("click", 3);
         }},
        {"LED clicked, then Delete while it is on the pointer",
         [&] {
             ASSERT_TRUE(pick(places.led, false));
             glide(inView(-120, 180));
             key("Delete");
         }},
        {"LED dragged onto the sheet and back over the library, released",
         [&] {
             dragTo(places.led, [&] {
                 glide(inView(-150, 50));
                 return screen(places.libraryBlank);
             });
         }},
        {"LED dragged outside the window, released",
         [&] {
             dragTo(places.led,
                    [&] { return screen(QPoint(clientSize.width() + 100, clientSize.height() - 100)); });
         }},
        {"LED dragged onto the sheet tab, released",
         [&] { dragTo(places.led, [&] { return screen(places.mainTab); }); }},
        {"LED dragged, Escape on the way, released on the sheet",
         [&] {
             ASSERT_TRUE(pick(places.led, true));
             glide(inView(250, -60));
             key("Escape");
             pause();
             glide(inView(260, -40));
             button("mouseup", 1);
             placed(false, "TBTLed", inView(260, -40));
             moveOn();
         }},
        {"LED with names only, dragged onto the sheet",
         [&] {
             clickAt(places.textOnly);
             dragTo(places.ledTextOnly, [&] { return inView(-60, -200); });
             placed(false, "TBTLed", inView(-60, -200));
             moveOn();
             clickAt(places.textOnly);
         }},
        {"LED from the quick search (a double click), then a click on the sheet",
         [&] {
             clickAt(places.search);
             pause();
             xdotool({"type", "--delay", "250", "LED"});
             pause();
             moveTo(screen(places.searchLed));
             pause();
             xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
             ASSERT_TRUE(waitForPick(screen(places.searchLed)));
             glide(inView(-250, 120));
             pause();
             button("click", 1);
             placed(false, "TBTLed", inView(-250, 120));
             moveOn();
             clickAt(places.searchShown);
         }},
        {"a hardware component dragged onto the sheet; its page opens at once",
         [&] {
             clickAt(places.previous);
             dragTo(places.hardware, [&] { return inView(250, 200); });
             placed(false, "TBTHardware", inView(250, 200));
             ASSERT_TRUE(WaitFor([&] { return !dialogs().isEmpty(); }, kLimitMs)) << "no page\n"
                                                                                  << session.Describe();
             // The page (after a box about the maker's driver, if it has one) is left with Escape.
             ASSERT_TRUE(WaitFor(
                 [&] {
                     const QStringList open = dialogs();
                     if (open.isEmpty())
                         return true;
                     pause();
                     session.Tool("xdotool", {"windowactivate", "--sync", open.first(), "key", "Escape"});
                     return false;
                 },
                 kLimitMs))
                 << session.Describe();
             moveOn();
             clickAt(places.next);
         }},
        {"a macro from the macro browser dragged onto the sheet",
         [&] {
             clickAt(places.category);
             key("Up"); // "Makros", the last item
             key("Return");
             pause();
             dragTo(places.macro, [&] { return inView(-200, 50); });
             placed(false, "TMakro", inView(-200, 50));
             moveOn();
         }},
        {"LED dragged onto the macro's sheet",
         [&] {
             // "Makro bearbeiten", the last item of the macro's menu.
             moveTo(inView(-200, 50));
             pause();
             button("click", 3);
             key("Up");
             key("Return");
             clickAt(places.next); // back to "Anzeigen"
             dragTo(places.led, [&] { return inView(120, 150); });
             placed(true, "TBTLed", inView(120, 150));
             moveOn();
         }},
        {"LED dragged from the macro's sheet onto the main sheet's tab",
         [&] { dragTo(places.led, [&] { return screen(places.mainTab); }); }},
        {"LED dragged from the main sheet onto the macro's tab",
         [&] {
             clickAt(places.mainTab);
             pause();
             dragTo(places.led, [&] { return screen(places.macroTab); });
         }},
        {"LED dragged onto the main sheet after all that",
         [&] {
             dragTo(places.led, [&] { return inView(300, 220); });
             placed(false, "TBTLed", inView(300, 220));
             moveOn();
         }},
    });
}

// A run started with F9 while the mouse holds something on the sheet: the view takes no mouse during the run,
// so the release never reaches it. What the press held ends as the run starts: a part dragged lands where it
// is, a part still on the pointer (clicked or dragged from the library) is taken away. After the run the
// pointer carries nothing, and a click on the sheet adds nothing.
TEST_F(LibraryDragOnScreen, ARunStartedDuringAPressEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const auto running = [this] { return session.Panel(true); };
    // F9 typed into the main window while the button is held; released during the run; Escape stops the run
    // and the pointer moves on over the sheet, then clicks there.
    auto runWhileHeld = [&](bool released) {
        key("F9");
        ASSERT_TRUE(WaitFor([&] { return !running().isEmpty(); }, kLimitMs)) << session.Describe();
        pause();
        if (released)
            button("mouseup", 1);
        ASSERT_TRUE(session.PressUntil(running, QStringLiteral("Escape"), [&] { return running().isEmpty(); },
                                       kLimitMs))
            << session.Describe();
        xdotool({"windowactivate", "--sync", main});
        pause();
        glide(inView(-250, -150));
        pause();
        glide(inView(-230, 160));
        pause();
        button("click", 1);
    };

    play({
        {"an LED dragged onto the sheet, a part to press on",
         [&] {
             dragTo(places.led, [&] { return inView(-150, -100); });
             placed(false, "TBTLed", inView(-150, -100));
             moveOn();
         }},
        {"the LED on the sheet pressed and dragged",
         [&] {
             moveTo(inView(-150, -100));
             pause();
             button("mousedown", 1);
             pause();
             glide(inView(100, 50));
             pause();
             runWhileHeld(true);
             expected.back().at = sheetAt(inView(100, 50));
         }},
        {"LED clicked in the library, on the pointer",
         [&] {
             ASSERT_TRUE(pick(places.led, false));
             glide(inView(200, -150));
             pause();
             runWhileHeld(false);
         }},
        {"LED pressed in the library and dragged onto the sheet",
         [&] {
             ASSERT_TRUE(pick(places.led, true));
             glide(inView(-100, 180));
             runWhileHeld(true);
         }},
        {"LED dragged onto the sheet after all that",
         [&] {
             dragTo(places.led, [&] { return inView(250, 200); });
             placed(false, "TBTLed", inView(250, 200));
             moveOn();
         }},
    });
}

// A knob on the panel held in a run while Escape stops it: the panel goes back to design, where its elements
// take no input, but the release of the press the knob took still reaches it. The knob lets go and puts the
// pointer back where the turn began, as it does after every turn.
TEST_F(LibraryDragOnScreen, AKnobHeldWhenTheRunStopsLetsGoOnRelease)
{
    const QRect knobPlace(40, 40, 0, 0);
    QSize knobSize;
    furnish = [&](PanelProject& p) {
        TFP_Element* knob = p.Show(SheetBuilder(p.Sheet()).Place("TBTPoti", 200, 200), knobPlace);
        ASSERT_NE(knob, nullptr);
        knobSize = knob->size();
    };
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const auto running = [this] { return session.Panel(true); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(session.PressUntil([this] { return main; }, QStringLiteral("F9"),
                                       [&] { return !running().isEmpty(); }, kLimitMs))
            << session.Describe();
        const QString panel = running();
        std::optional<QPoint> client;
        ASSERT_TRUE(WaitFor([&] { return (client = session.ClientOrigin(panel)).has_value(); }, kLimitMs));
        const QPoint pressed = *client + knobPlace.topLeft() + QPoint(knobSize.width() / 2, knobSize.height() / 2);
        moveTo(pressed);
        pause();
        button("mousedown", 1);
        pause();
        glide(pressed + QPoint(10, -40));
        ASSERT_TRUE(session.PressUntil([panel] { return panel; }, QStringLiteral("Escape"),
                                       [&] { return running().isEmpty(); }, kLimitMs))
            << session.Describe();
        pause();
        button("mouseup", 1);
        EXPECT_TRUE(WaitFor([&] { return pointer() == pressed; }, kLimitMs))
            << "the pointer stays at " << pointer().x() << "," << pointer().y() << ", the turn began at "
            << pressed.x() << "," << pressed.y();
        xdotool({"windowactivate", "--sync", main});
    }
    closeWith(program->Process(), [this] { return session.MainWindow(); });
}
