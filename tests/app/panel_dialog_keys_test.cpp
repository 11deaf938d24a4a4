// After a dialog, page or box opened from the front panel closes, however it closes, the panel is the active
// window again and the keys typed next act on it: Delete never reaches the circuit sheet's selection, and Up
// and Down during a run never reach the main window's speed box. So it is after a box the run shows by itself
// and after an instrument window taken out of its element is put back. (Under a real window manager, which
// gives the activation to a window of its own choosing when a dialog goes: SwitchDialogWindows and
// DialogsOnScreen.)

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include "app/editor_session.h"
#include "components/files/recorder.h"
#include "core/sheet.h"
#include "instruments/analyser.h"
#include "instruments/instrument_window.h"
#include "instruments/scope.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/frame_dlg.h"
#include "shell/object_list.h"
#include "shell/parts_list_window.h"
#include "shell/pin_port_dlg.h"
#include "shell/property_dlg.h"
#include "shell/startup.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

enum class Way { Ok, Abbrechen, Schliessen, Ja, Nein, Escape, CloseBox, Enter, AltO };

const char* WayName(Way way)
{
    switch (way) {
    case Way::Ok: return "OK";
    case Way::Abbrechen: return "Abbrechen";
    case Way::Schliessen: return "Schliessen";
    case Way::Ja: return "Ja";
    case Way::Nein: return "Nein";
    case Way::Escape: return "Escape";
    case Way::CloseBox: return "the close box";
    case Way::Enter: return "Enter";
    case Way::AltO: return "Alt+O";
    }
    return "";
}

const std::vector<Way> kPageWays{Way::Ok, Way::Abbrechen, Way::Escape, Way::CloseBox, Way::Enter, Way::AltO};
// Pages that open with the focus on a colour's button, which Enter presses.
const std::vector<Way> kColourPageWays{Way::Ok, Way::Abbrechen, Way::Escape, Way::CloseBox, Way::AltO};
// Buttons captioned "OK" without an accelerator.
const std::vector<Way> kPlainOkWays{Way::Ok, Way::Abbrechen, Way::Escape, Way::CloseBox, Way::Enter};
const std::vector<Way> kBoxWays{Way::Ok, Way::Escape, Way::CloseBox, Way::Enter};
const std::vector<Way> kQuestionWays{Way::Ja, Way::Nein, Way::Escape, Way::CloseBox, Way::Enter};
const std::vector<Way> kFileWays{Way::Abbrechen, Way::Escape, Way::CloseBox};
const std::vector<Way> kListWays{Way::Schliessen, Way::Escape, Way::CloseBox};
// A dialog that opens with the focus in its list, whose first row Enter acts on.
const std::vector<Way> kListDialogWays{Way::Ok, Way::Abbrechen, Way::Escape, Way::CloseBox};

// The visible button whose caption, without its accelerator mark, is one of `captions`.
QAbstractButton* ButtonNamed(QWidget& dialog, const QStringList& captions)
{
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        if (captions.contains(text) && b->isVisibleTo(&dialog))
            return b;
    }
    return nullptr;
}

// The widget a key typed into the dialog reaches: its focus widget, else the dialog.
QWidget& KeysOf(QWidget& dialog)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == &dialog ? *focus : dialog;
}

// The dialog left the way given, as a user does it; false when it is still open after the limit.
bool Leave(QWidget& dialog, Way way)
{
    const QPointer<QWidget> shown(&dialog);
    switch (way) {
    case Way::Ok:
    case Way::Abbrechen:
    case Way::Schliessen:
    case Way::Ja:
    case Way::Nein: {
        // A file dialog says "Öffnen" or "Speichern" for OK.
        const QStringList captions = way == Way::Ok ? QStringList{"OK", "Öffnen", "Speichern"}
                                                    : QStringList{QString::fromUtf8(WayName(way))};
        QAbstractButton* button = ButtonNamed(dialog, captions);
        if (!button) {
            ADD_FAILURE() << dialog.metaObject()->className() << " shows no " << WayName(way);
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case Way::Escape:
        QTest::keyClick(&KeysOf(dialog), Qt::Key_Escape);
        break;
    case Way::Enter: {
        // Enter on a button presses that button (a focused button is the default while it has the focus):
        // one that opens another dialog leaves nothing.
        auto* button = qobject_cast<QPushButton*>(&KeysOf(dialog));
        if (button && !QStringList{"OK", "Ja", "Nein", "Abbrechen"}.contains(button->text().remove(QLatin1Char('&')))) {
            ADD_FAILURE() << dialog.metaObject()->className() << " opens with the focus on "
                          << button->text().toStdString();
            return false;
        }
        QTest::keyClick(&KeysOf(dialog), Qt::Key_Return);
        break;
    }
    case Way::AltO:
        QTest::keyClick(&KeysOf(dialog), Qt::Key_O, Qt::AltModifier);
        break;
    case Way::CloseBox: {
        // What the window system sends when the title bar's close button is pressed.
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog.windowHandle(), &close);
        break;
    }
    }
    return QTest::qWaitFor([shown] { return !shown || !shown->isVisible(); }, kLimitMs);
}

// One way to a dialog from the panel: `open` opens it as the user does and arranges for it to be left the way
// given.
struct Path {
    const char* what;
    std::vector<Way> ways;
    std::function<void(Way)> open;
};

class PanelDialogKeys : public GermanEditorSession {
protected:
    // What the program's start-up installs for these dialogs: the pins dialog, the frame dialog, the real
    // message boxes and file dialogs.
    void beforeStart() override
    {
        localeBefore = QLocale();
        InstallQtTranslations(kGerman);
        InstallPinPortDialog(propertyDialog);
        frameDialog = InstallFrameDialog();
        captured = SetMessageHandler({});
        InstallMessageBoxes();
        program.options.fileDialog = nullptr;
    }
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel(QRect(0, 0, 760, 560));
        ASSERT_NE(panel, nullptr);
        const struct {
            const char* className;
            QPoint at;
            TFP_Element** element;
        } placed[] = {
            {"TBTLampe", {16, 48}, &lamp},          {"TBTLampe", {64, 48}, &otherLamp},
            {"TBTSchalter", {112, 48}, &switcher},  {"TBTHexInput", {176, 48}, &hex},
            {"TBTWochenSchaltuhr", {256, 48}, &weekTimer}, {"TBTSetliste", {560, 48}, &settingsList},
            {"TBTGraf", {16, 208}, &recorder},      {"TBT_Scope", {240, 208}, &scope},
            {"TBT_Analyser", {400, 208}, &analyser}, {"TBTStiftplotter", {480, 320}, &plotter},
        };
        int x = 1000;
        for (const auto& p : placed) {
            auto* component = placeFromLibrary<TIOBauteil>(p.className, QPoint(x, 1000));
            ASSERT_NE(component, nullptr) << p.className;
            *p.element = ElementOf(*component);
            ASSERT_NE(*p.element, nullptr) << p.className;
            (*p.element)->move(p.at);
            x += 600;
        }
        // A device placed from the library asks for its settings at once: this one is laid on the sheet.
        std::unique_ptr<TBauteil> stored = CreateStoredObject("TK8000");
        device = dynamic_cast<TIOBauteil*>(stored.get());
        ASSERT_NE(device, nullptr);
        device->X = 1000;
        device->Y = 2500;
        form->MainSheet()->Add(std::move(stored));
        gate = placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(2000, 2500));
        ASSERT_NE(gate, nullptr);
        // A second panel: the tabs show.
        panel->AddTab(QStringLiteral("Frontplatte 2"));
        panel->SetTabIndex(0);
        panel->TabControl1Change();
        speedBox = form->findChild<QComboBox*>(QStringLiteral("cbSpeed"));
        ASSERT_NE(speedBox, nullptr);
    }
    void TearDown() override
    {
        if (RunActive())
            form->StopRunFromKey();
        GermanEditorSession::TearDown();
        frameDialog.reset();
        SetMessageHandler(captured);
        InstallQtTranslations(kEnglish);
        QLocale::setDefault(localeBefore);
    }

    TDesign* root() const { return panel->RootDesign(); }

    // Runs `act` on the next dialog that becomes the active window, modal or not (a modal one from inside its
    // own loop); the window active now does not count, so an outer dialog waits for the one it opens.
    void atNextDialog(std::function<void(QWidget&)> act)
    {
        ++pending;
        const QPointer<QWidget> before = QApplication::activeWindow();
        auto* poll = new QTimer(qApp);
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, before, since, act] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeWindow());
            if (!dialog || dialog == before || !dialog->isVisible()) {
                if (since->elapsed() > kLimitMs) {
                    ADD_FAILURE() << "no dialog came";
                    poll->deleteLater();
                    --pending;
                }
                return;
            }
            poll->deleteLater();
            const QPointer<QDialog> shown(dialog);
            act(*dialog);
            if (shown && shown->isVisible()) {
                ADD_FAILURE() << shown->metaObject()->className() << " did not close";
                shown->reject();
            }
            --pending;
        });
        poll->start(20);
    }
    void leaveNext(Way way)
    {
        atNextDialog([way](QWidget& dialog) { EXPECT_TRUE(Leave(dialog, way)) << dialog.metaObject()->className(); });
    }

    // The element chosen alone on the panel being edited, and its frame double-clicked.
    void doubleClickFrame(TFP_Element* element)
    {
        root()->DeselectElement(-1);
        root()->SelectElement(root()->IndexOfElement(element));
        TSizer* frame = root()->FrameOf(element);
        ASSERT_NE(frame, nullptr);
        QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
    }
    void doubleClick(QWidget* widget) { QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(4, 4)); }
    // The item of the context menu the widget opens at `at` (what a right click or the menu key gives it).
    void chooseFromContextMenu(QWidget* widget, QPoint at, const QString& item)
    {
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &context);
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                    kLimitMs));
        for (QAction* a : menu->actions())
            if (a->text() == item) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no menu item " << item.toStdString();
        menu->close();
    }
    void clickButton(const char* name)
    {
        QToolButton* button = panel->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The object list from the panel's tool bar; `inside` acts in it before it is closed with "Schliessen".
    void objectList(const std::function<void(TObjektliste&)>& inside)
    {
        atNextDialog([inside](QWidget& shown) {
            auto* list = dynamic_cast<TObjektliste*>(&shown);
            ASSERT_NE(list, nullptr) << shown.metaObject()->className();
            inside(*list);
            EXPECT_TRUE(QTest::qWaitFor([list] { return QApplication::activeWindow() == list; }, kLimitMs))
                << "the object list lost the keys";
            EXPECT_TRUE(Leave(*list, Way::Schliessen));
        });
        clickButton("InternalBtn");
    }
    // A double click on the component's entry in the object list.
    static void openEntry(TObjektliste& list, TIOBauteil* component)
    {
        const QList<QTreeWidgetItem*> found = list.VTree->findItems(
            AnsiToQ(component->Designator()), Qt::MatchContains | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        const QPoint at = list.VTree->visualItemRect(found.front()).center();
        QTest::mouseClick(list.VTree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.VTree->viewport(), Qt::LeftButton, {}, at);
    }
    void writeSettingsFile(const QByteArray& bytes)
    {
        QFile file(program.dir.filePath(QStringLiteral("Fremd.EST")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A click on the settings list's only entry.
    void clickSettingsEntry()
    {
        auto* list = dynamic_cast<TSetliste*>(settingsList);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->List->count(), 1);
        QTest::mouseClick(list->List->viewport(), Qt::LeftButton, {},
                          list->List->visualItemRect(list->List->item(0)).center());
    }

    // Every path, left in each of its ways, with the gate chosen on the sheet and the window the paths open
    // from active (the panel unless named): afterwards that window is active again, and a key typed next acts
    // on it.
    void walk(const std::vector<Path>& paths, QWidget* from = nullptr)
    {
        if (!from)
            from = panel;
        for (const Path& path : paths)
            for (Way way : path.ways) {
                SCOPED_TRACE(std::string(path.what) + ", left with " + WayName(way));
                if (!RunActive()) {
                    const TRect b = gate->GetBounds();
                    click(QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
                    ASSERT_EQ(form->MainSheet()->SingleSelected(), gate);
                }
                from->activateWindow();
                ASSERT_TRUE(QTest::qWaitFor([from] { return QApplication::activeWindow() == from; }, kLimitMs));
                const int speed = speedBox->currentIndex();
                const int objects = form->MainSheet()->ObjectCount();
                path.open(way);
                ASSERT_TRUE(QTest::qWaitFor([this] { return pending == 0; }, 2 * kLimitMs));
                expectKeysReach(from, speed, objects);
            }
    }
    // The window is the active one, and a key typed next acts on it: during a run Up and Down leave the speed
    // box at `speed`; otherwise Delete leaves the sheet's `objects`.
    void expectKeysReach(QWidget* window, int speed, int objects)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [window] {
                return QApplication::activeWindow() == window &&
                       QGuiApplication::focusWindow() == window->windowHandle();
            },
            kLimitMs))
            << "the active window is "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                             : "none");
        if (RunActive()) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Up);
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Down);
            EXPECT_EQ(speedBox->currentIndex(), speed) << "Up and Down reached the speed box";
        } else {
            ASSERT_EQ(form->MainSheet()->SingleSelected(), gate) << "the sheet's choice went";
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Delete);
            EXPECT_EQ(form->MainSheet()->ObjectCount(), objects) << "Delete reached the sheet";
        }
    }

    QLocale localeBefore;
    std::unique_ptr<TPanelDlg> frameDialog;
    MessageHandler captured;
    TFrontplatte* panel = nullptr;
    TFP_Element *lamp = nullptr, *otherLamp = nullptr, *switcher = nullptr, *hex = nullptr, *weekTimer = nullptr,
                *settingsList = nullptr, *recorder = nullptr, *scope = nullptr, *analyser = nullptr,
                *plotter = nullptr;
    TIOBauteil* device = nullptr;
    TIOBauteil* gate = nullptr;
    QComboBox* speedBox = nullptr;
    int pending = 0;
};

} // namespace

// The panel being edited: element pages and dialogs opened with a double click, the element and tab context
// menus, the tool bar's panel options, hardware connections and object list, and the dialogs reached through
// them (a component's page, a device's pins). Delete typed after each deletes nothing on the sheet.
TEST_F(PanelDialogKeys, EveryDialogOfThePanelBeingEditedGivesItTheKeysBack)
{
    const auto page = [this](TFP_Element** element) {
        return [this, element](Way way) {
            leaveNext(way);
            doubleClickFrame(*element);
        };
    };
    const QString properties = QStringLiteral("Eigenschaften...");
    const std::vector<Path> paths{
        {"the lamp's page", kPageWays, page(&lamp)},
        {"the switch's dialog", kPageWays, page(&switcher)},
        {"the hex selector's page", kColourPageWays, page(&hex)},
        {"the week timer's editor", kPageWays, page(&weekTimer)},
        {"the settings list's page", kColourPageWays, page(&settingsList)},
        {"the Y(t) recorder's page", kPageWays, page(&recorder)},
        {"the oscilloscope's page", kPageWays, page(&scope)},
        {"the logic analyser's page", kPageWays, page(&analyser)},
        {"the pen plotter's page", kPageWays, page(&plotter)},
        {"the panel options from the tool bar", kPageWays,
         [this](Way way) {
             leaveNext(way);
             clickButton("DlgBtn");
         }},
        {"the panel options from the tabs' menu", kPageWays,
         [this, properties](Way way) {
             leaveNext(way);
             QTabBar* tabs = panel->findChild<QTabBar*>(QStringLiteral("TabControl1"));
             ASSERT_NE(tabs, nullptr);
             chooseFromContextMenu(tabs, tabs->tabRect(0).center(), properties);
         }},
        {"the box of the tabs' menu that refuses to delete a panel with elements", kBoxWays,
         [this](Way way) {
             leaveNext(way);
             QTabBar* tabs = panel->findChild<QTabBar*>(QStringLiteral("TabControl1"));
             ASSERT_NE(tabs, nullptr);
             chooseFromContextMenu(tabs, tabs->tabRect(0).center(), QStringLiteral("Frontplatte löschen"));
         }},
        {"the lamp's page from the element menu", kPageWays,
         [this, properties](Way way) {
             leaveNext(way);
             root()->DeselectElement(-1);
             root()->SelectElement(root()->IndexOfElement(lamp));
             chooseFromContextMenu(root(), lamp->geometry().center(), properties);
         }},
        {"the question after the page of two lamps", kQuestionWays,
         [this, properties](Way way) {
             atNextDialog([this, way](QWidget& shown) {
                 leaveNext(way);
                 EXPECT_TRUE(Leave(shown, Way::Ok));
             });
             root()->DeselectElement(-1);
             root()->SelectElement(root()->IndexOfElement(lamp));
             root()->SelectElement(root()->IndexOfElement(otherLamp));
             chooseFromContextMenu(root(), lamp->geometry().center(), properties);
         }},
        {"the frame and background from the element menu", kPageWays,
         [this](Way way) {
             leaveNext(way);
             root()->DeselectElement(-1);
             root()->SelectElement(root()->IndexOfElement(lamp));
             chooseFromContextMenu(root(), lamp->geometry().center(), QStringLiteral("Rahmen && Hintergrund..."));
         }},
        {"the hardware connections from the tool bar", kListDialogWays,
         [this](Way way) {
             leaveNext(way);
             clickButton("HWBtn");
         }},
        {"the object list from the tool bar", kListWays,
         [this](Way way) {
             leaveNext(way);
             clickButton("InternalBtn");
         }},
        {"a lamp's page from the object list", kPageWays,
         [this](Way way) {
             objectList([this, way](TObjektliste& list) {
                 leaveNext(way);
                 openEntry(list, dynamic_cast<TIOBauteil*>(form->MainSheet()->Object(0)));
             });
         }},
        {"the pins dialog from a device's page from the object list", kPageWays,
         [this](Way way) {
             objectList([this, way](TObjektliste& list) {
                 atNextDialog([this, way](QWidget& shown) {
                     auto* page = dynamic_cast<TDefault_Dlg*>(&shown);
                     ASSERT_NE(page, nullptr) << shown.metaObject()->className();
                     leaveNext(way);
                     QTest::mouseClick(page->PinBtn, Qt::LeftButton);
                     EXPECT_TRUE(QTest::qWaitFor([page] { return QApplication::activeWindow() == page; }, kLimitMs))
                         << "the device's page lost the keys";
                     EXPECT_TRUE(Leave(*page, Way::Abbrechen));
                 });
                 openEntry(list, device);
             });
         }},
    };
    walk(paths);
}

// During a run: pages and dialogs of elements adjustable at run time, the recorder's and the oscilloscope's
// buttons, the panel's keys F2, F3, F6 and F7, and the settings list's boxes. Up and Down typed after each
// leave the main window's speed box as it was.
TEST_F(PanelDialogKeys, EveryDialogOfTheRunningPanelGivesItTheKeysBack)
{
    hex->SetRunTimeAdjustable(true);
    weekTimer->SetRunTimeAdjustable(true);
    panel->Options.HWBtn = true;
    writeSettingsFile("[Marlivox]\r\nColor=255\r\n");
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    ASSERT_FALSE(panel->Editing());
    const auto key = [this](Qt::Key k) {
        return [this, k](Way way) {
            leaveNext(way);
            QTest::keyClick(panel->windowHandle(), k);
        };
    };
    const std::vector<Path> paths{
        {"the hex selector's page", kColourPageWays,
         [this](Way way) {
             leaveNext(way);
             doubleClick(hex);
         }},
        {"the week timer's editor", kPageWays,
         [this](Way way) {
             leaveNext(way);
             doubleClick(weekTimer);
         }},
        {"the Y(t) recorder's page from its button", kPageWays,
         [this](Way way) {
             leaveNext(way);
             QTest::mouseClick(dynamic_cast<TFPGraf*>(recorder)->ControlBar->SB_YRange, Qt::LeftButton);
         }},
        {"the Y(t) recorder's file dialog from its button", kFileWays,
         [this](Way way) {
             leaveNext(way);
             QTest::mouseClick(dynamic_cast<TFPGraf*>(recorder)->ControlBar->SB_Save, Qt::LeftButton);
         }},
        {"the oscilloscope's trigger page", kPageWays,
         [this](Way way) {
             leaveNext(way);
             auto* window = dynamic_cast<TFP_Scope*>(scope)->Window.data();
             ASSERT_NE(window, nullptr);
             QTest::mouseClick(window->SchwelleBtn, Qt::LeftButton);
         }},
        {"the panel options with F7", kPageWays, key(Qt::Key_F7)},
        {"the hardware connections with F6", kListDialogWays, key(Qt::Key_F6)},
        {"the settings file to save with F2", kFileWays, key(Qt::Key_F2)},
        {"the settings file to load with F3", kFileWays, key(Qt::Key_F3)},
        {"the settings list's box about a file without settings", kBoxWays,
         [this](Way way) {
             leaveNext(way);
             clickSettingsEntry();
         }},
    };
    walk(paths);

    // A file of another project: the question, and after Ja the note to check the settings.
    ASSERT_TRUE(panel->SaveSettingsFile(program.dir.filePath(QStringLiteral("Fremd.EST"))));
    {
        QFile file(program.dir.filePath(QStringLiteral("Fremd.EST")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("[MainModul.Frontplatte.Fremd]\r\nValue=1\r\n");
    }
    walk({{"the settings list's question about a file of another project", kQuestionWays, [this](Way way) {
               atNextDialog([this, way](QWidget& question) {
                   if (way == Way::Ja || way == Way::Enter)
                       leaveNext(Way::Enter);
                   EXPECT_TRUE(Leave(question, way));
               });
               clickSettingsEntry();
           }}});
}

// Other windows the main window leaves the activation to: the parts list window (its file dialogs) and an
// oscilloscope window taken out of its element during a run (its trigger page), a tool window as the panel is.
TEST_F(PanelDialogKeys, TheOtherWindowsGetTheKeysBackAsWell)
{
    form->Action(QStringLiteral("Stueckliste"))->trigger();
    TSList* partsList = form->findChild<TSList*>();
    ASSERT_NE(partsList, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(partsList));
    const auto button = [partsList](const char* name) {
        return [partsList, name] { return partsList->findChild<QToolButton*>(QString::fromLatin1(name)); };
    };
    for (const auto& b : {button("SB_Load"), button("SB_Save")})
        ASSERT_NE(b(), nullptr);
    walk({{"the parts list's file to open", kFileWays,
           [this, button](Way way) {
               leaveNext(way);
               QTest::mouseClick(button("SB_Load")(), Qt::LeftButton);
           }},
          {"the parts list's file to save", kFileWays,
           [this, button](Way way) {
               leaveNext(way);
               QTest::mouseClick(button("SB_Save")(), Qt::LeftButton);
           }}},
         partsList);
    partsList->close();

    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    TOscillograph* window = dynamic_cast<TFP_Scope*>(scope)->Window.data();
    ASSERT_NE(window, nullptr);
    // A double click on its tool strip takes it out of the element.
    QTest::mouseDClick(window, Qt::LeftButton, {}, window->Panel2->geometry().center());
    ASSERT_TRUE(window->Floating());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    walk({{"the floating oscilloscope's trigger page", kPageWays,
           [this, window](Way way) {
               leaveNext(way);
               QTest::mouseClick(window->SchwelleBtn, Qt::LeftButton);
           }}},
         window);
}

// A box the run shows by itself (a recorder that cannot make its file at the run's start), the run started
// with F9 in the main window or in the panel, the box closed in each way: the panel, the run's window, has
// the keys afterwards, not the window the start was typed in.
TEST_F(PanelDialogKeys, ARunsOwnBoxGivesThePanelTheKeys)
{
    ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("Data/Fehler.TXT")));
    auto* recorder = addToSheet<TBTMesswertRecorder>("TBTMesswertRecorder", QPoint(3000, 2500));
    ASSERT_NE(recorder, nullptr);
    recorder->FilePrefix = "Fehler";
    const auto startIn = [this](QWidget* window) {
        return [this, window](Way way) {
            if (RunActive())
                form->StopRunFromKey();
            // By way of the main window: offscreen, the panel's window made anew by the stop keeps the focus
            // without being the active window, and asking for it again changes nothing.
            for (QWidget* w : {static_cast<QWidget*>(form.get()), window}) {
                w->activateWindow();
                ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, kLimitMs));
            }
            QTest::keyClick(window->windowHandle(), Qt::Key_F9);
            ASSERT_TRUE(RunActive());
            QMessageBox* box = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&box] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if ((box = qobject_cast<QMessageBox*>(w)) && box->isVisible() &&
                            box->text().contains(
                                QStringLiteral("Die Messwert-Datei kann nicht angelegt werden:")))
                            return true;
                    return false;
                },
                kLimitMs))
                << "no box";
            // The user goes to the box, as a click on it does.
            box->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, kLimitMs));
            EXPECT_TRUE(Leave(*box, way));
        };
    };
    walk({{"the box of a run started with F9 in the main window", kBoxWays, startIn(form.get())},
          {"the box of a run started with F9 in the panel", kBoxWays, startIn(panel)}});
}

// An oscilloscope or logic analyser window taken out of its element during a run and put back, with its close
// box or a double click on its tool strip, while it has the keys: the panel it went back into has them.
TEST_F(PanelDialogKeys, AnInstrumentWindowPutBackGivesThePanelTheKeys)
{
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    const struct {
        const char* what;
        std::function<TInstrumentWindow*()> window;
    } instruments[] = {
        {"the oscilloscope", [this] { return dynamic_cast<TFP_Scope*>(scope)->Window.data(); }},
        {"the logic analyser", [this] { return dynamic_cast<TFP_Analyser*>(analyser)->Window.data(); }},
    };
    const struct {
        const char* what;
        std::function<void(TInstrumentWindow&)> putBack;
    } ways[] = {
        {"its close box",
         [](TInstrumentWindow& w) {
             QCloseEvent close;
             QCoreApplication::sendEvent(w.windowHandle(), &close);
         }},
        {"a double click on its tool strip",
         [](TInstrumentWindow& w) {
             QTest::mouseDClick(&w, Qt::LeftButton, {}, w.Panel2->geometry().center());
         }},
    };
    for (const auto& instrument : instruments)
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(instrument.what) + " put back with " + way.what);
            TInstrumentWindow* window = instrument.window();
            ASSERT_NE(window, nullptr);
            QTest::mouseDClick(window, Qt::LeftButton, {}, window->Panel2->geometry().center());
            ASSERT_TRUE(window->Floating());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            window->activateWindow();
            ASSERT_TRUE(
                QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, kLimitMs));
            const int speed = speedBox->currentIndex();
            way.putBack(*window);
            ASSERT_FALSE(window->Floating());
            expectKeysReach(panel, speed, 0);
        }
}
