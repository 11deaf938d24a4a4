// Whatever a user opens during a run, the run steps while it stands: the panel's tool bar and its keys, a
// double click on elements of several kinds, the object list and a page opened from it, the instruments'
// buttons and menus, a settings list's question (chosen with the mouse and with its hot key), a tool-bar key the
// circuit plays into the panel (two in one step: a page, and nothing once the person closed it), the main window's
// speed box and tool-bar menu. Each in "Fast" and in "Slow", and once more in each place where a device lets events through
// inside its step (a read of a PMD-1008 that waits, a DEDITEC block's message passes), where the user's click
// or key then comes, through the program's own timers: the run is started with F9, the thing is opened with the
// user's click or key from inside the run (where the run's own event pass, or the device's step, handles them),
// and the sheet's steps are counted while it stands.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "app/sheet_builder.h"
#include "components/comm/companion.h"
#include "core/library_file.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/deditec/delib_binding.h"
#include "drivers/makers/ul/ul_binding.h"
#include "io/hardware_component.h"
#include "instruments/analyser.h"
#include "instruments/pen_plotter.h"
#include "instruments/scope.h"
#include "instruments/yt_recorder.h"
#include "panel/circuit_windows.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/vendor_library.h"
#include "shell/object_list.h"
#include "shell/property_dlg.h"
#include "shell/startup.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

// Steps the run makes while the thing stands: a run held by it makes none.
constexpr std::int64_t kSteps = 300;
constexpr int kLimitMs = 30000;
// The slowest pace of a person's next key.
constexpr int kPersonsPaceMs = 500;

// The steps of the main sheet since the watch began, read from its step counter, which the rate display sets
// back to 0 every second (the steps between the last look and that reset are not counted).
class StepWatch {
public:
    explicit StepWatch(const TPlatine& sheet) : m_sheet(sheet), m_last(sheet.StepCounter) {}
    std::int64_t Steps()
    {
        const std::int64_t now = m_sheet.StepCounter;
        m_total += now >= m_last ? now - m_last : now;
        m_last = now;
        return m_total;
    }

private:
    const TPlatine& m_sheet;
    std::int64_t m_last;
    std::int64_t m_total = 0;
};

// What stands in front of the user: an open menu or list, a modal dialog, a window the circuit opened, or a
// message box.
QWidget* Standing()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* circuit = StandingCircuitWindow())
        return circuit;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return w;
    return nullptr;
}

// Escape on what stands; a dialog that kept standing is rejected.
void Close(QWidget& standing)
{
    QPointer<QWidget> w(&standing);
    QTest::keyClick(&KeysOf(standing), Qt::Key_Escape);
    if (w && w->isVisible()) {
        if (auto* dialog = qobject_cast<QDialog*>(w.data()))
            dialog->reject();
        else
            w->close();
    }
}

// Watches for the thing a case opens (of the class given), counts the steps from inside its own event loop
// while it stands, and closes it with Escape once enough came or the limit passed.
class StandingWatch {
public:
    StandingWatch(const TPlatine& sheet, const char* className) : m_sheet(sheet), m_className(className)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start(20);
        m_since.start();
    }
    bool Done() const { return m_done; }
    std::int64_t Steps() const { return m_steps; }
    std::string What() const { return m_what; }
    // It still stands (once it was seen).
    bool StillStands() const { return m_shown && m_shown->isVisible(); }

private:
    void poll()
    {
        if (m_done)
            return;
        if (!m_shown) {
            QWidget* w = Standing();
            if (!w || std::string(w->metaObject()->className()) != m_className) {
                if (m_since.hasExpired(kLimitMs)) {
                    m_done = true;
                    m_what = "nothing";
                }
                return;
            }
            m_shown = w;
            m_what = w->metaObject()->className();
            m_watch.emplace(m_sheet);
            m_since.start();
            return;
        }
        m_steps = m_watch->Steps();
        if (m_shown && m_shown->isVisible() && m_steps < kSteps && !m_since.hasExpired(kLimitMs))
            return;
        m_done = true;
        m_poll.stop();
        if (m_shown && m_shown->isVisible())
            Close(*m_shown);
    }

    const TPlatine& m_sheet;
    std::string m_className;
    QTimer m_poll;
    QPointer<QWidget> m_shown;
    std::optional<StepWatch> m_watch;
    QElapsedTimer m_since;
    std::int64_t m_steps = 0;
    std::string m_what;
    bool m_done = false;
};

class OpenedDuringRun;

struct OpenCase {
    const char* name;
    // The class of what stands (a list or menu may stand before it).
    const char* stands;
    // The user's click or key that opens it (during the run).
    std::function<void(OpenedDuringRun&)> open;
    // Nothing comes for a person's pace (0.5 s) once it closed, the run stepping on: a window the circuit's key
    // would open then would take the person's next key.
    bool nothingAfter = false;
};

class OpenedDuringRun : public GermanEditorSession,
                        public ::testing::WithParamInterface<std::tuple<std::size_t, bool, int>> {
public:
    TFrontplatte* panel = nullptr;
    TFP_Element* switchElement = nullptr;
    TFP_Element* knob = nullptr;
    TFP_Element* weekTimer = nullptr;
    TFP_Element* hexInput = nullptr;
    TFPGraf* recorder = nullptr;
    TFP_Scope* scope = nullptr;
    TFP_Analyser* analyser = nullptr;
    TStiftplotter* plotter = nullptr;
    TSetliste* settingsList = nullptr;
    TFP_Element* keySwitch = nullptr;
    TFP_Element* keysSwitch = nullptr;
    TForm1& mainWindow() const { return *form; }
    // Where the user's click or key comes: the run's own event pass, or a device's step.
    enum Where { kEventPass, kDeviceWait, kDeditecPasses };
    Where where() const { return Where(std::get<2>(GetParam())); }

    // A key typed on the panel: it reaches the panel's focus widget.
    void PanelKey(Qt::Key k) { QTest::keyClick(&KeysOf(*panel), k); }
    // A click on the element's middle that is no double click.
    static void SingleClick(QWidget* w)
    {
        QTest::lastMouseTimestamp += 2 * QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The switch clicked on and, once the circuit saw it on, off again.
    // The hand waits outside the run's own event pass (which steps nothing): a later turn clicks it off.
    void OnAndOff(TFP_Element* element)
    {
        SingleClick(element);
        auto steps = std::make_shared<StepWatch>(*form->MainSheet());
        auto* later = new QTimer(form.get());
        QObject::connect(later, &QTimer::timeout, later, [steps, element, later] {
            if (steps->Steps() <= 2)
                return;
            later->stop();
            later->deleteLater();
            SingleClick(element);
        });
        later->start(5);
    }
    // A double click on the element's middle, as the hand makes it.
    static void DoubleClick(QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton, {}, w->rect().center()); }
    static void RightClick(QWidget* w)
    {
        const QPoint at = w->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &menu);
    }
    // A click on the menu entry that reads `text`, in the menu that stands.
    static void ChooseEntry(const QString& text)
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu";
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    QToolButton* recorderButton(int tag) const
    {
        for (QToolButton* b : recorder->ControlBar->Buttons)
            if (b->property("tag").toInt() == tag)
                return b;
        return nullptr;
    }

protected:
    void beforeStart() override
    {
        // The program's own timers and file dialogs, and the speed mode of the case.
        program.options.displayTimer = nullptr;
        program.options.simTimer = nullptr;
        program.options.fileDialog = nullptr;
        IniFile speed(program.dir.filePath("Settings/SPEED.INI"));
        speed.WriteBool("Speed", "Fast", std::get<1>(GetParam()));
        speed.UpdateFile();
        if (where() != kEventPass) {
            SetDriversFolder(QString());
            ASSERT_NO_FATAL_FAILURE(InstallDrivers(program.dir.path()));
            ResetUniversalLibraryForTest();
            ResetDelibBindingForTest();
        }
    }
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel(QRect(0, 0, 1000, 720));
        ASSERT_NE(panel, nullptr);
        TPlatine& sheet = *form->MainSheet();
        // A component with its element at `at` on the panel, both adjustable during a run.
        auto placeComponent = [&](const char* className, QPoint at) {
            auto* c = dynamic_cast<TIOBauteil*>(sheet.Add(CreateStoredObject(className)));
            EXPECT_NE(c, nullptr) << className;
            if (!c)
                return c;
            if (sheet.OnObjectLoaded)
                sheet.OnObjectLoaded(c, kCurrentFileVersion);
            c->AdjustableAtRunTime = true;
            TFP_Element* element = ElementOf(*c);
            EXPECT_NE(element, nullptr) << className;
            if (element) {
                element->SetRunTimeAdjustable(true);
                element->move(at);
            }
            return c;
        };
        auto place = [&](const char* className, QPoint at) {
            TIOBauteil* c = placeComponent(className, at);
            return c ? ElementOf(*c) : nullptr;
        };
        switchElement = place("TBTSchalter", {20, 40});
        knob = place("TBTPoti", {120, 40});
        weekTimer = place("TBTWochenSchaltuhr", {220, 40});
        hexInput = place("TBTHexInput", {420, 40});
        recorder = dynamic_cast<TFPGraf*>(place("TBTGraf", {20, 200}));
        scope = dynamic_cast<TFP_Scope*>(place("TBT_Scope", {360, 200}));
        analyser = dynamic_cast<TFP_Analyser*>(place("TBT_Analyser", {20, 440}));
        plotter = dynamic_cast<TStiftplotter*>(place("TBTStiftplotter", {360, 440}));
        settingsList = dynamic_cast<TSetliste*>(place("TBTSetliste", {700, 40}));
        // A switch whose falling edge makes the circuit play F7 into the panel.
        TIOBauteil* keySwitchComponent = placeComponent("TBTSchalter", {700, 200});
        ASSERT_NE(keySwitchComponent, nullptr);
        keySwitch = ElementOf(*keySwitchComponent);
        keySwitchComponent->X = 100;
        keySwitchComponent->Y = 1200;
        SheetBuilder builder(sheet);
        builder.Relayout(keySwitchComponent);
        auto* sender = dynamic_cast<TBTHotkey_Senden*>(builder.Attach("TBTHotkey_Senden", 400, keySwitchComponent, 0));
        ASSERT_NE(sender, nullptr);
        sender->Hotkey.SetKey(0x76); // F7
        sender->Hotkey.SetShiftState(0);
        // A switch whose falling edge makes the circuit play F7 and F2 in the same step.
        TIOBauteil* keysSwitchComponent = placeComponent("TBTSchalter", {700, 320});
        ASSERT_NE(keysSwitchComponent, nullptr);
        keysSwitch = ElementOf(*keysSwitchComponent);
        keysSwitchComponent->X = 100;
        keysSwitchComponent->Y = 2800;
        builder.Relayout(keysSwitchComponent);
        int keyAt = 2800;
        std::vector<std::pair<TIOBauteil*, int>> senders;
        for (const int key : {0x76, 0x71}) { // F7, F2
            auto* played = dynamic_cast<TBTHotkey_Senden*>(builder.Place("TBTHotkey_Senden", 500, keyAt));
            ASSERT_NE(played, nullptr);
            played->Hotkey.SetKey(std::uint16_t(key));
            played->Hotkey.SetShiftState(0);
            senders.push_back({played, 0});
            keyAt += 400;
        }
        builder.Net(keysSwitchComponent, 0, senders, 350);
        ASSERT_TRUE(recorder && scope && analyser && plotter && settingsList);
        if (where() == kDeviceWait) {
            // A PMD-1008 whose digital reads wait 2 ms each, letting events through, two LEDs on its inputs.
            TBTHardware* device = PlaceHardware(sheet, "TPMD1008", 100, 2000);
            ASSERT_NE(device, nullptr);
            ASSERT_GE(device->OutputCount, 2);
            TIOBauteil* led1 = builder.Place("TBTLed", 1000, 2000);
            TIOBauteil* led2 = builder.Place("TBTLed", 1000, 2400);
            builder.Net(device, 0, {{led1, 0}}, 700);
            builder.Net(device, 1, {{led2, 0}}, 800);
        }
        if (where() == kDeditecPasses) {
            // A DEDITEC block: each of its steps lets events through a thousand times.
            ASSERT_NE(PlaceHardware(sheet, "TDEDITEC_ReadDI", 100, 2000), nullptr);
        }
        FrontOptions& options = panel->Options;
        options.InternalBtn = options.HWBtn = options.PrintBtn = options.DlgBtn = true;
        options.OpenBtn = options.SaveBtn = true;
        // Saved, so that the settings list reads the project's folder; a settings file of another project in
        // it.
        const QString path = program.dir.filePath(QStringLiteral("Laufen.prj"));
        ASSERT_TRUE(form->SaveProject(path));
        IniFile foreign(program.dir.filePath(QStringLiteral("Fremd.EST")));
        foreign.WriteString("Marlivox", "Project", "ANDERES");
        foreign.WriteString("Unbekannt", "Wert", "1");
        ASSERT_TRUE(foreign.UpdateFile());
        settingsList->FillFileList();
        // The list's first hot key, L, chooses its first entry.
        settingsList->Hotkeys[0].SetKey('L');
        settingsList->Hotkeys[0].SetListIndex(1);
    }
    void TearDown() override
    {
        if (RunActive())
            form->StopRunFromKey();
        GermanEditorSession::TearDown();
        if (where() != kEventPass) {
            ResetUniversalLibraryForTest();
            ResetDelibBindingForTest();
            SetDriversFolder(QString());
        }
    }

    // F9, the case's opening once the run steps, the stop button after it closed. How many steps the run
    // made while it stood.
    void runCase(const OpenCase& c)
    {
        TPlatine& sheet = *form->MainSheet();
        std::optional<StandingWatch> watch;
        bool opened = false, closed = false, done = false;
        std::string cameAfter;
        QElapsedTimer sinceClosed;
        // The user's hand, from inside the run: each of its turns is short, so that the run's own loop goes
        // on between them (a menu or a list that stands holds nothing by itself); a dialog's turn lasts until
        // it closed.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!opened) {
                // Inside a device's step where the case asks for it.
                if (!RunActive() || sheet.StepCounter == 0 || StepUnderWay() != (where() != kEventPass))
                    return;
                opened = true;
                watch.emplace(sheet, c.stands);
                c.open(*this);
                return;
            }
            // What stood below it, or came once it closed, closes as well.
            if (watch->Done() && Standing()) {
                if (!watch->StillStands())
                    cameAfter = Standing()->metaObject()->className();
                Close(*Standing());
                return;
            }
            // The turn after it closed, and after what comes once it closed (that waits for the step under way).
            if (!watch->Done() || Standing() || !closed) {
                closed = watch->Done() && !Standing();
                if (closed)
                    sinceClosed.start();
                return;
            }
            if (c.nothingAfter && cameAfter.empty() && !sinceClosed.hasExpired(kPersonsPaceMs))
                return;
            user.stop();
            EXPECT_TRUE(RunActive()) << "the run stopped";
            // Given inside a device's step, the stop comes once the step returned.
            QTest::mouseClick(mainWindow().findChild<QToolButton*>(QStringLiteral("SB_Stop")),
                              Qt::LeftButton);
            done = true;
        });
        user.start(10);
        key(Qt::Key_F9); // "Fast": returns once the run stopped
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 4 * kLimitMs));
        if (!QTest::qWaitFor([] { return !RunActive(); }, kLimitMs)) {
            ADD_FAILURE() << "the stop button did not stop the run";
            mainWindow().RunControl().RequestStop();
        }
        EXPECT_EQ(watch->What(), c.stands);
        EXPECT_GE(watch->Steps(), kSteps) << "steps while " << watch->What() << " stood";
        if (c.nothingAfter) {
            EXPECT_EQ(cameAfter, "") << "what came once it closed";
        }
    }
};

void Click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

const OpenCase kCases[] = {
    // The panel's tool bar and its keys.
    {"PanelOptionsButton", "mx::TDefault_Dlg", [](OpenedDuringRun& t) { Click(t.panel->Button("DlgBtn")); }},
    {"PanelOptionsKeyF7", "mx::TDefault_Dlg", [](OpenedDuringRun& t) { t.PanelKey(Qt::Key_F7); }},
    {"ApplicationButton", "mx::TObjektliste",
     [](OpenedDuringRun& t) { Click(t.panel->Button("InternalBtn")); }},
    {"PageFromTheObjectList", "mx::TDefault_Dlg",
     [](OpenedDuringRun& t) {
         AtNextModalDialog([&t](QWidget& dialog) {
             auto* list = dynamic_cast<TObjektliste*>(&dialog);
             ASSERT_NE(list, nullptr);
             QTreeWidgetItem* node = nullptr;
             std::string offered;
             for (QTreeWidgetItemIterator it(list->VTree); *it; ++it) {
                 offered += " | " + (*it)->text(0).toStdString();
                 if ((*it)->text(0).contains(QStringLiteral("(PT1)")))
                     node = *it;
             }
             if (!node) {
                 QTest::mouseClick(list->Button1, Qt::LeftButton);
                 FAIL() << "the knob is not offered:" << offered;
             }
             const QPoint at = list->VTree->visualItemRect(node).center();
             QTest::mouseClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseClick(list->Button1, Qt::LeftButton);
         });
         Click(t.panel->Button("InternalBtn"));
     }},
    {"HardwareButton", "QDialog", [](OpenedDuringRun& t) { Click(t.panel->Button("HWBtn")); }},
    {"PrintButton", "mx::TPreviewDlg", [](OpenedDuringRun& t) { Click(t.panel->Button("PrintBtn")); }},
    {"SaveSettingsKeyF2", "QFileDialog", [](OpenedDuringRun& t) { t.PanelKey(Qt::Key_F2); }},
    {"LoadSettingsKeyF3", "QFileDialog", [](OpenedDuringRun& t) { t.PanelKey(Qt::Key_F3); }},
    // A double click on elements of several kinds.
    {"SwitchDoubleClick", "mx::TSchalterDlg",
     [](OpenedDuringRun& t) { OpenedDuringRun::DoubleClick(t.switchElement); }},
    {"KnobDoubleClick", "mx::TDefault_Dlg", [](OpenedDuringRun& t) { OpenedDuringRun::DoubleClick(t.knob); }},
    {"WeekTimerDoubleClick", "mx::TWochenUhr_Dlg",
     [](OpenedDuringRun& t) { OpenedDuringRun::DoubleClick(t.weekTimer); }},
    {"HexInputDoubleClick", "mx::TDefault_Dlg",
     [](OpenedDuringRun& t) { OpenedDuringRun::DoubleClick(t.hexInput); }},
    {"ScopeDoubleClick", "mx::TDefault_Dlg",
     [](OpenedDuringRun& t) { OpenedDuringRun::DoubleClick(t.scope); }},
    // The instruments' windows, their buttons and menus.
    {"RecorderSettingsButton", "mx::TDefault_Dlg", [](OpenedDuringRun& t) { Click(t.recorderButton(9)); }},
    {"RecorderPrintButton", "mx::TPreviewDlg", [](OpenedDuringRun& t) { Click(t.recorderButton(6)); }},
    {"RecorderSaveButton", "QFileDialog", [](OpenedDuringRun& t) { Click(t.recorderButton(7)); }},
    {"RecorderMenu", "QMenu", [](OpenedDuringRun& t) { OpenedDuringRun::RightClick(t.recorder); }},
    {"ScopePrintButton", "mx::TPreviewDlg", [](OpenedDuringRun& t) { Click(t.scope->Window->PrintBtn); }},
    {"AnalyserPrintButton", "mx::TPreviewDlg",
     [](OpenedDuringRun& t) { Click(t.analyser->Window->PrintBtn); }},
    {"PlotterMenuSaveAs", "QFileDialog",
     [](OpenedDuringRun& t) {
         OpenedDuringRun::RightClick(t.plotter);
         OpenedDuringRun::ChooseEntry(QStringLiteral("Speichern als..."));
     }},
    {"PlotterMenuPrint", "mx::TPreviewDlg",
     [](OpenedDuringRun& t) {
         OpenedDuringRun::RightClick(t.plotter);
         OpenedDuringRun::ChooseEntry(QStringLiteral("Drucken..."));
     }},
    // A key the circuit plays into the panel inside its step (the switch on and off again: F7).
    {"CircuitKeyF7", "mx::TDefault_Dlg",
     [](OpenedDuringRun& t) { t.OnAndOff(t.keySwitch); }},
    // Two keys played in one step: the F7 page; the F2 that waited opens nothing once the person closed it
    // (never a window over the page, nor one that takes the person's next key).
    {"CircuitKeysF7AndF2", "mx::TDefault_Dlg",
     [](OpenedDuringRun& t) { t.OnAndOff(t.keysSwitch); }, true},
    // A settings file of another project chosen in the settings list: the question whether to load it.
    {"SettingsListQuestion", "QMessageBox",
     [](OpenedDuringRun& t) {
         InstallMessageBoxes(); // the program's own boxes
         QListWidget* list = t.settingsList->List;
         ASSERT_GT(list->count(), 0) << "the settings file is not listed";
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(0)).center());
     }},
    {"SettingsListHotKey", "QMessageBox",
     [](OpenedDuringRun& t) {
         InstallMessageBoxes();
         t.PanelKey(Qt::Key_L);
     }},
    // The main window: its speed box and its tool bar's menu.
    {"SpeedBoxList", "QComboBoxPrivateContainer",
     [](OpenedDuringRun& t) { QTest::mouseClick(t.mainWindow().SpeedBox(), Qt::LeftButton); }},
    {"ToolBarMenu", "QMenu",
     [](OpenedDuringRun& t) {
         auto* bar = t.mainWindow().findChild<QToolBar*>();
         ASSERT_NE(bar, nullptr);
         OpenedDuringRun::RightClick(bar);
     }},
};

TEST_P(OpenedDuringRun, TheRunStepsWhileItStands)
{
    runCase(kCases[std::get<0>(GetParam())]);
}

const char* const kWhereNames[] = {"", "InADeviceWait", "InADeditecStep"};

INSTANTIATE_TEST_SUITE_P(Everything, OpenedDuringRun,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kCases)),
                                            ::testing::Bool(), ::testing::Range(0, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool, int>>& info) {
                             return std::string(kCases[std::get<0>(info.param)].name) +
                                    kWhereNames[std::get<2>(info.param)] +
                                    (std::get<1>(info.param) ? "Fast" : "Slow");
                         });

} // namespace
