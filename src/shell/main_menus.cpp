// The main window's menus, tool bar, button column and context menu, the edit and view commands they call,
// the keys and the mouse wheel, the hint box and the recent files.

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/folders.h"
#include "core/macro.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/manufacturer_links.h"
#include "panel/alt_keys.h"
#include "panel/circuit_windows.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/popup_escape.h"
#include "panel/sizer.h"
#include "panel/text_room.h"
#include "platform/icons.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/info_dlg.h"
#include "shell/library_browser.h"
#include "shell/main_window.h"

#include "shell/com_ports_dlg.h"
#include "shell/sheet_tabs.h"
#include "shell/parts_list_window.h"
#include "shell/sheet_view.h"
#include "shell/shell_tools.h"
#include "shell/startup.h"

namespace mx {

namespace {

// Items whose keys the window's key handler serves (the key-held rule): the menu shows the key but does not
// own it as a short-cut.
constexpr bool kKeyHandled = true;

// The captions and hints are narrow literals with umlauts, so they have to be decoded as UTF-8.
// QLatin1String, used for the object and icon names, would turn each umlaut into two characters.
QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Turns a button id of m_modeGroup into a sheet mode: 2 is zoom, 3 is wire, and 1 falls into the
// default branch like other values. ShowMouseMode holds the reverse table, so an id changed here
// must be changed there and in buildButtonColumn too.
int modeForTag(int tag)
{
    switch (tag) {
    case 2:
        return TPlatine::kModeZoom;
    case 3:
        return TPlatine::kModeWire;
    default:
        return TPlatine::kModeStandard;
    }
}

} // namespace

// Creates the item in the menu, which owns it, and gives it the object name by which Action()
// finds it later. An empty shortcut leaves the caption as it is; otherwise keyHandled decides
// whether the key is only shown or also registered.
QAction* TForm1::addMenuAction(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut,
                               bool keyHandled)
{
    QAction* action = menu->addAction(fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        // Text after a tab stands in the menu's shortcut column, so "Kopieren" with Ctrl+C becomes
        // "Kopieren", a tab and "Ctrl+C". Registered as a real shortcut, the key would be taken by
        // Qt before keyPressEvent, and the held-key rule in FormKeyDown would not apply to it.
        if (keyHandled)
            action->setText(fromUtf8(caption) + QLatin1Char('\t') +
                            shortcut.toString(QKeySequence::NativeText));
        else
            action->setShortcut(shortcut);
    }
    return action;
}

// The hint serves as the action's text and as its tool tip; the bar shows icons only, so the user
// meets it as the tip. The action belongs to the tool bar, a child of the window, and so Action()
// finds it by name as well.
QAction* TForm1::addToolAction(const char* name, const char* hint, const char* icon)
{
    auto* action = new QAction(fromUtf8(hint), m_toolBar);
    action->setObjectName(QLatin1String(name));
    action->setIcon(ProgramIcon(QLatin1String(icon)));
    action->setToolTip(fromUtf8(hint));
    m_toolBar->addAction(action);
    return action;
}

// Disabling alone would not last: the functions that prepare the menus set the enabled state anew
// at each opening. The list lets PrepareFileMenu and PrepareFrontMenu ask isUnbuilt and leave such
// an item off.
void TForm1::markUnbuilt(QAction* action)
{
    action->setEnabled(false);
    m_unbuilt.push_back(action);
}

namespace {

// The window's own objects by name: the front-panel window is its child too and has names of its own
// ("HintBtn", "SB_Raster", ...).
template <class T> T* ownChild(const QObject* form, const QObject* panel, const QString& name)
{
    // Walks from each match up through its parents. Meeting the panel rules the match out;
    // reaching the top without it makes it the window's own, and the first of these is returned.
    // With no panel yet (nullptr) the walk always reaches the top, so the first match counts.
    for (T* found : form->findChildren<T*>(name)) {
        const QObject* o = found;
        while (o && o != panel)
            o = o->parent();
        if (!o)
            return found;
    }
    return nullptr;
}

} // namespace

// Gives nullptr for an unknown name. PrepareEditMenu, ShowComponentMenu and others use the result
// for fixed names without a test, so an object name changed where the action is built must be
// changed at those lookups too.
QAction* TForm1::Action(const QString& name) const
{
    return ownChild<QAction>(this, m_frontplatte.get(), name);
}

QMenu* TForm1::Menu(const QString& name) const
{
    return ownChild<QMenu>(this, m_frontplatte.get(), name);
}

QWidget* TForm1::Control(const QString& name) const
{
    // Looks among widgets only. The name "SB_Stop" belongs to an action and to a button of the
    // column; the type asked for keeps them apart, so this finds the button and Action() the
    // action.
    return ownChild<QWidget>(this, m_frontplatte.get(), name);
}

// ---- menus
// --------------------------------------------------------------------------------------------------------

void TForm1::buildMenus()
{
    // German captions: the form's texts; TranslateMainWindow replaces them for English and French.
    QMenuBar* bar = menuBar();
    // The object names given here are more than labels: the text table names its controls by them,
    // and Action() and Menu() search for them. The odd spellings therefore have to stay the same
    // in all these places.
    bar->setObjectName(QStringLiteral("HauptMenu"));

    m_fileMenu = bar->addMenu(QStringLiteral("&Datei"));
    m_fileMenu->setObjectName(QStringLiteral("Datei1"));
    m_actNew = addMenuAction(m_fileMenu, "DateiNeuBtn", "&Neu", QKeySequence(Qt::CTRL | Qt::Key_N));
    // The handlers capture only the window and read members such as m_tabs, m_run or m_compile
    // when the command is triggered. Those objects need not exist yet while the menus are built,
    // only before the first command.
    connect(m_actNew, &QAction::triggered, this, [this] { DateiNeuBtnClick(); });
    m_actOpen = addMenuAction(m_fileMenu, "ffnen2", "Ö&ffnen...", QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(m_actOpen, &QAction::triggered, this, [this] { ffnen2Click(); });
    m_actSave = addMenuAction(m_fileMenu, "Speichern1", "&Speichern", QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_actSave, &QAction::triggered, this, [this] { Speichern1Click(); });
    m_actSaveAs = addMenuAction(m_fileMenu, "Speichernals1", "Speichern &unter..");
    connect(m_actSaveAs, &QAction::triggered, this, [this] { Speichernals1Click(); });
    m_fileMenu->addSeparator();
    markUnbuilt(addMenuAction(m_fileMenu, "Beispiele1", "&Beispiele...", QKeySequence(Qt::CTRL | Qt::Key_B)));
    m_fileMenu->addSeparator();
    m_actImportMacro = addMenuAction(m_fileMenu, "Makroimportieren1", "&Makro importieren...",
                                     QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(m_actImportMacro, &QAction::triggered, this, [this] { Makroimportieren1Click(); });
    m_actSaveMacro = addMenuAction(m_fileMenu, "MakroSpeichern1", "Als Makro s&peichern...",
                                   QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(m_actSaveMacro, &QAction::triggered, this, [this] { MakroSpeichern1Click(); });
    m_fileMenu->addSeparator();
    markUnbuilt(addMenuAction(m_fileMenu, "Drucken1", "&Drucken...", QKeySequence(Qt::CTRL | Qt::Key_P)));
    // The compile item and its separator show in the editor only (FormShow).
    m_compileSeparator = m_fileMenu->addSeparator();
    m_compileSeparator->setVisible(false);
    m_actCompile = addMenuAction(m_fileMenu, "Compilieren", "&Compilieren...");
    m_actCompile->setVisible(false);
    connect(m_actCompile, &QAction::triggered, this, [this] { CompilierenClick(); });
    m_fileMenu->addSeparator();
    // All slots are made once, empty and hidden; ShowHistory later fills and shows them. Names and
    // tags count from one while the array counts from zero: i = 0 gives "History1" and calls
    // HistoryClick(1), which reads entry 0 again. The index is captured by value because the loop
    // variable is gone when the item is clicked.
    for (int i = 0; i < kHistoryCount; ++i) {
        const QByteArray name = "History" + QByteArray::number(i + 1);
        m_actHistory[i] = addMenuAction(m_fileMenu, name.constData(), "");
        m_actHistory[i]->setVisible(false);
        connect(m_actHistory[i], &QAction::triggered, this, [this, i] { HistoryClick(i + 1); });
    }
    m_historySeparator = m_fileMenu->addSeparator();
    m_historySeparator->setObjectName(QStringLiteral("HistoryTrenner"));
    m_historySeparator->setVisible(false);
    m_actQuit = addMenuAction(m_fileMenu, "Beenden1", "&Beenden");
    // Goes through QWidget::close, so the window gets its close event just as with the title bar's
    // button and can still refuse.
    connect(m_actQuit, &QAction::triggered, this, &QWidget::close);
    // The library-building commands stay hidden with the library-building button.
    m_actSaveBibo = addMenuAction(m_fileMenu, "SaveBibo", "SaveBibo");
    m_actSaveBibo->setVisible(false);
    connect(m_actSaveBibo, &QAction::triggered, this, [this] { SaveBibo1Click(); });
    m_actLoadBibo = addMenuAction(m_fileMenu, "LoadBibo", "LoadBibo");
    m_actLoadBibo->setVisible(false);
    connect(m_actLoadBibo, &QAction::triggered, this, [this] { LoadBibo1Click(); });
    // The item states are worked out just before the menu appears, not at each change in the
    // program. The other menus of the bar that need it do the same with their own Prepare
    // function.
    connect(m_fileMenu, &QMenu::aboutToShow, this, [this] { PrepareFileMenu(); });

    m_editMenu = bar->addMenu(QStringLiteral("&Bearbeiten"));
    m_editMenu->setObjectName(QStringLiteral("Bearbeiten1"));
    // An item with kKeyHandled is greyed for the mouse only; its key takes the way through
    // FormKeyDown and does not look at the item's state. For that reason cut, copy, paste and
    // duplicate test the selection or the clipboard again in their handlers.
    connect(addMenuAction(m_editMenu, "Ausschneiden1", "A&usschneiden", QKeySequence(Qt::CTRL | Qt::Key_X),
                          kKeyHandled),
            &QAction::triggered, this, [this] { Ausschneiden1Click(); });
    connect(
        addMenuAction(m_editMenu, "Kopieren1", "Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C), kKeyHandled),
        &QAction::triggered, this, [this] { Kopieren1Click(); });
    connect(
        addMenuAction(m_editMenu, "Einfgen1", "&Einfügen", QKeySequence(Qt::CTRL | Qt::Key_V), kKeyHandled),
        &QAction::triggered, this, [this] { Einfgen1Click(); });
    connect(addMenuAction(m_editMenu, "Duplizieren1", "&Duplizieren", QKeySequence(Qt::CTRL | Qt::Key_D),
                          kKeyHandled),
            &QAction::triggered, this, [this] { Duplizieren1Click(); });
    connect(addMenuAction(m_editMenu, "Allesauswhlen1", "&Alles auswählen",
                          QKeySequence(Qt::CTRL | Qt::Key_A), kKeyHandled),
            &QAction::triggered, this, [this] { Allesauswhlen1Click(); });
    m_editMenu->addSeparator();
    // The sheet's own commands: their keys typed in the front panel are the panel's (like Del and Ctrl+X).
    QAction* cleanUp =
        addMenuAction(m_editMenu, "Aufrumen1", "Aufräumen", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    KeepShortcutInItsWindow(cleanUp);
    connect(cleanUp, &QAction::triggered, this, [this] { Aufrumen1Click(); });
    connect(addMenuAction(m_editMenu, "Lschen1", "&Löschen", QKeySequence(Qt::Key_Delete), kKeyHandled),
            &QAction::triggered, this, [this] { Lschen1Click(); });
    m_editMenu->addSeparator();
    QAction* toFront = addMenuAction(m_editMenu, "Nachvornesetzen1", "Nach &vorne setzen",
                                     QKeySequence(Qt::SHIFT | Qt::Key_PageUp));
    KeepShortcutInItsWindow(toFront);
    connect(toFront, &QAction::triggered, this, [this] { Nachvornesetzen1Click(); });
    QAction* toBack = addMenuAction(m_editMenu, "Nachhintensetzen1", "Nach &hinten setzen",
                                    QKeySequence(Qt::SHIFT | Qt::Key_PageDown));
    KeepShortcutInItsWindow(toBack);
    connect(toBack, &QAction::triggered, this, [this] { Nachhintensetzen1Click(); });
    connect(m_editMenu, &QMenu::aboutToShow, this, [this] { PrepareEditMenu(); });

    // The front-panel window's commands: its section connects and enables them.
    m_frontMenu = bar->addMenu(QStringLiteral("&Frontplatte"));
    m_frontMenu->setObjectName(QStringLiteral("Frontplatte1"));
    markUnbuilt(addMenuAction(m_frontMenu, "Eigenschaften1", "&Eigenschaften...",
                              QKeySequence(Qt::CTRL | Qt::Key_F)));
    m_frontMenu->addSeparator();
    markUnbuilt(addMenuAction(m_frontMenu, "NeueFrontplatteerzeugen1", "&Hinzufügen",
                              QKeySequence(Qt::CTRL | Qt::Key_O)));
    m_frontMenu->addSeparator();
    markUnbuilt(addMenuAction(m_frontMenu, "Lschen3", "&Löschen"));
    m_frontMenu->addSeparator();
    markUnbuilt(
        addMenuAction(m_frontMenu, "FPAnzeigen", "&Anzeigen", QKeySequence(Qt::Key_F12), kKeyHandled));
    addMenuAction(m_frontMenu, "Drucken2", "&Drucken...");
    markUnbuilt(addMenuAction(m_frontMenu, "Zwischenablage1", "&Kopieren"));
    connect(m_frontMenu, &QMenu::aboutToShow, this, [this] { PrepareFrontMenu(); });

    m_configMenu = bar->addMenu(QStringLiteral("Konfiguration"));
    m_configMenu->setObjectName(QStringLiteral("Konfiguration1"));
    // The object list window is not part of this program yet.
    markUnbuilt(
        addMenuAction(m_configMenu, "Anwendung1", "&Anwendung...", QKeySequence(Qt::CTRL | Qt::Key_I)));
    connect(addMenuAction(m_configMenu, "Hardware2", "&Hardware...", QKeySequence(Qt::CTRL | Qt::Key_H)),
            &QAction::triggered, this, [this] { Hardwareverbindungen1Click(); });
    // Which device file each COM number stands for on this machine.
    connect(addMenuAction(m_configMenu, "ComPorts1", "&COM-Ports..."), &QAction::triggered, this,
            [this] { ShowComPortsDialog(this); });

    m_optionsMenu = bar->addMenu(QStringLiteral("&Optionen"));
    m_optionsMenu->setObjectName(QStringLiteral("Option"));
    QAction* raster = addMenuAction(m_optionsMenu, "Raster", "&Raster", QKeySequence(Qt::CTRL | Qt::Key_G));
    raster->setCheckable(true);
    KeepShortcutInItsWindow(raster);
    connect(raster, &QAction::triggered, this, [this] { SB_RasterClick(); });
    QAction* hints = addMenuAction(m_optionsMenu, "Hinweistexte", "&Hinweistexte");
    hints->setCheckable(true);
    hints->setChecked(true);
    connect(hints, &QAction::triggered, this, [this] { HinweistexteClick(); });
    m_optionsMenu->addSeparator();
    markUnbuilt(addMenuAction(m_optionsMenu, "Stueckliste", "&Stückliste erstellen..."));
    connect(m_optionsMenu, &QMenu::aboutToShow, this, [this] { PrepareOptionsMenu(); });

    m_windowMenu = bar->addMenu(QStringLiteral("&Fenster"));
    m_windowMenu->setObjectName(QStringLiteral("Fenster1"));
    connect(addMenuAction(m_windowMenu, "naechstes1", "&Nächstes", QKeySequence(Qt::CTRL | Qt::Key_Tab),
                          kKeyHandled),
            &QAction::triggered, this, [this] { m_tabs->naechstes1Click(); });
    connect(addMenuAction(m_windowMenu, "Makrofensterschliessen1", "Makro&fenster schliessen",
                          QKeySequence(Qt::CTRL | Qt::Key_F4), kKeyHandled),
            &QAction::triggered, this, [this] { m_tabs->Makrofensterschliessen1Click(); });
    // The front-panel window is one of the program's windows: reachable here as by F12. Its letter is R: F
    // belongs to "Makro&fenster schliessen".
    m_windowMenu->addSeparator();
    connect(addMenuAction(m_windowMenu, "FensterFrontplatte1", "F&rontplatte", QKeySequence(Qt::Key_F12),
                          kKeyHandled),
            &QAction::triggered, this, [this] {
                // Triggers the front menu's item instead of doing the work a second time, so this
                // entry, that item and F12 end in the same action.
                if (QAction* show = Action(QStringLiteral("FPAnzeigen")))
                    show->trigger();
            });
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] { PrepareWindowMenu(); });

    m_helpMenu = bar->addMenu(QStringLiteral("&?"));
    m_helpMenu->setObjectName(QStringLiteral("Hilfe1"));
    connect(addMenuAction(m_helpMenu, "Index", "&Hilfethemen...", QKeySequence(Qt::CTRL | Qt::Key_F1)),
            &QAction::triggered, this, [this] { IndexClick(); });
    markUnbuilt(addMenuAction(m_helpMenu, "UntersttzeHardware1", "Unterstütze Har&dware..."));
    m_helpMenu->addSeparator();
    markUnbuilt(addMenuAction(m_helpMenu, "InternetUpdate1", "Internet &Update..."));
    markUnbuilt(addMenuAction(m_helpMenu, "InternetForum1", "Internet &Forum..."));
    m_helpMenu->addSeparator();
    connect(addMenuAction(m_helpMenu, "Info1", "I&nfo..."), &QAction::triggered, this, [] {
        // exec() blocks until the box is closed; the unique_ptr then destroys it, so a new one is
        // made at each call.
        std::unique_ptr<TInfoDlg> about = CreateAboutBox();
        about->exec();
    });

    // Run commands: F9 starts, Esc stops (window-wide).
    m_actStart = new QAction(QStringLiteral("Start (F9)"), this);
    m_actStart->setIcon(ProgramIcon(QStringLiteral("run")));
    m_actStart->setObjectName(QStringLiteral("actStart"));
    m_actStart->setCheckable(true);
    m_actStart->setShortcut(QKeySequence(Qt::Key_F9));
    // The action is checkable, so by the time this runs the trigger has already turned it on and
    // the group has turned Stop off. StartRunFromKey is called whether or not a run is active.
    connect(m_actStart, &QAction::triggered, this, [this] {
        if (RunActive())
            m_actStart->setChecked(true);
        StartRunFromKey();
    });
    m_actStop = new QAction(QStringLiteral("Stop (ESC)"), this);
    m_actStop->setObjectName(QStringLiteral("SB_Stop"));
    m_actStop->setCheckable(true);
    // Stop is checked before the two actions join the group, so the pair begins in the stopped
    // state.
    m_actStop->setChecked(true);
    m_actStop->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_actStop, &QAction::triggered, this, [this] {
        // Esc that closed an open list or menu (also on the panel, a tool window of this one) only closed it.
        if (EscapeClosedPopup()) {
            // The trigger has already checked Stop and thereby unchecked Start, although nothing
            // was stopped. Both are put back to the real state: with a run active, Start ends up
            // checked and Stop unchecked.
            m_actStart->setChecked(RunActive());
            m_actStop->setChecked(!RunActive());
            return;
        }
        m_run->Stop();
        m_actStop->setChecked(true);
    });
    // An action group is exclusive by default: checking one of the two unchecks the other. Code
    // that sets m_actStart therefore moves Stop as well, and the start button follows through the
    // toggled signal.
    auto* group = new QActionGroup(this);
    group->addAction(m_actStart);
    group->addAction(m_actStop);
    // Neither action is in a menu. A shortcut works only while its action belongs to a widget, so
    // both are added to the window itself; without this F9 would have no widget to act for.
    addAction(m_actStart);
    addAction(m_actStop);
}

void TForm1::buildComponentMenu()
{
    // The items have names of their own ("Kopieren" here, "Kopieren1" in the edit menu), since
    // Action() searches the whole window and returns the first match. They call the same handlers
    // but carry no keys; ShowComponentMenu sets their states before the menu opens.
    m_componentMenu = new QMenu(this);
    m_componentMenu->setObjectName(QStringLiteral("BauteilMenu"));
    QMenu* m = m_componentMenu;
    connect(addMenuAction(m, "Eigenschaften", "Eigenschaften"), &QAction::triggered, this,
            [this] { EigenschaftenClick(); });
    connect(addMenuAction(m, "Hilfe2", "Hilfe"), &QAction::triggered, this, [this] {
        // Without a sheet the cast is given nullptr and yields nullptr, so one test covers a
        // missing sheet, no fitting selection and an object of another type.
        if (auto* comp =
                dynamic_cast<TIOBauteil*>(m_currentSheet ? m_currentSheet->SingleSelected() : nullptr))
            ShowHelpTopic(comp->HelpContext);
    });
    connect(addMenuAction(m, "HerstellerDatenblattVertrieb1", "Weitere Informationen..."),
            &QAction::triggered, this, [this] {
                auto* hw =
                    dynamic_cast<TBTHardware*>(m_currentSheet ? m_currentSheet->SingleSelected() : nullptr);
                if (hw && hw->Device)
                    ShowManufacturerLinks(*hw->Device);
            });
    m->addSeparator();
    connect(addMenuAction(m, "Ausschneiden2", "Ausschneiden"), &QAction::triggered, this,
            [this] { Ausschneiden1Click(); });
    connect(addMenuAction(m, "Kopieren", "Kopieren"), &QAction::triggered, this,
            [this] { Kopieren1Click(); });
    connect(addMenuAction(m, "Einfgen", "Einfügen"), &QAction::triggered, this, [this] { Einfgen1Click(); });
    connect(addMenuAction(m, "Duplizieren", "Duplizieren"), &QAction::triggered, this,
            [this] { Duplizieren1Click(); });
    m->addSeparator();
    connect(addMenuAction(m, "Lschen2", "Löschen"), &QAction::triggered, this, [this] { Lschen1Click(); });
    m->addSeparator();
    connect(addMenuAction(m, "NachVorn", "Nach vorne setzen"), &QAction::triggered, this,
            [this] { Nachvornesetzen1Click(); });
    connect(addMenuAction(m, "NachHinten", "Nach hinten setzen"), &QAction::triggered, this,
            [this] { Nachhintensetzen1Click(); });
    m->addSeparator();
    connect(addMenuAction(m, "Tauschen", "Drehen"), &QAction::triggered, this, [this] { TauschenClick(); });
    connect(addMenuAction(m, "Bearbeiten2", "Makro bearbeiten"), &QAction::triggered, this,
            [this] { Bearbeiten2Click(); });
}

void TForm1::buildToolBar()
{
    // The buttons have actions of their own beside the menu items, though both call the same
    // handlers. Their states are thus kept separately: UpdateEditButtons sets those of the bar,
    // PrepareEditMenu those of the edit menu.
    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setIconSize(QSize(20, 20));
    connect(addToolAction("ToolButton1", "Neu", "new"), &QAction::triggered, this,
            [this] { DateiNeuBtnClick(); });
    connect(addToolAction("ToolButton2", "Öffnen", "open"), &QAction::triggered, this,
            [this] { ffnen2Click(); });
    connect(addToolAction("ToolButton3", "Speichern", "save"), &QAction::triggered, this,
            [this] { Speichern1Click(); });
    markUnbuilt(addToolAction("ToolButton4", "Drucken", "print"));
    m_toolBar->addSeparator();
    connect(addToolAction("ToolButton6", "Ausschneiden", "cut"), &QAction::triggered, this,
            [this] { Ausschneiden1Click(); });
    connect(addToolAction("ToolButton7", "Kopieren", "copy"), &QAction::triggered, this,
            [this] { Kopieren1Click(); });
    connect(addToolAction("ToolButton8", "Einfügen", "paste"), &QAction::triggered, this,
            [this] { Einfgen1Click(); });
    connect(addToolAction("ToolButton12", "Duplizieren", "duplicate"), &QAction::triggered, this,
            [this] { Duplizieren1Click(); });
    connect(addToolAction("ToolButton9", "Löschen", "delete"), &QAction::triggered, this,
            [this] { Lschen1Click(); });
    m_toolBar->addSeparator();
    connect(addToolAction("ToolButton15", "Neuer Text", "text"), &QAction::triggered, this,
            [this] { SB_TextClick(); });
    m_tbRaster = addToolAction("SB_Raster", "Raster", "grid");
    m_tbRaster->setCheckable(true);
    connect(m_tbRaster, &QAction::triggered, this, [this] { SB_RasterClick(); });
    markUnbuilt(addToolAction("ToolButton17", "Stückliste", "partslist"));
    m_toolBar->addSeparator();
    connect(addToolAction("tb_ZoomPlus", "Zoom (plus)", "zoom-in"), &QAction::triggered, this,
            [this] { tb_ZoomPlusClick(); });
    connect(addToolAction("tb_ZoomMinus", "Zoom (minus)", "zoom-out"), &QAction::triggered, this,
            [this] { tb_ZoomMinusClick(); });
    connect(addToolAction("tb_ZoomAll", "Zoom (ganzer Arbeitsbereich)", "zoom-all"), &QAction::triggered,
            this, [this] { tb_ZoomAllClick(); });
    connect(addToolAction("tb_ZoomObjects", "Zoom (alle Objekte)", "zoom-objects"), &QAction::triggered, this,
            [this] { tb_ZoomObjectsClick(); });
    connect(addToolAction("tb_ZoomMarked", "Zoom (alle markierten Objekte)", "zoom-marked"),
            &QAction::triggered, this, [this] { tb_ZoomMarkedClick(); });
    m_toolBar->addSeparator();
    markUnbuilt(addToolAction("tb_Frontplatte", "Konfiguration: Frontplatte...", "panel-configure"));
    markUnbuilt(addToolAction("tb_Config", "Konfiguration: Anwendung...", "configure"));
    connect(addToolAction("tb_ConfigHW", "Konfiguration: Hardware...", "hardware"), &QAction::triggered, this,
            [this] { Hardwareverbindungen1Click(); });
    m_toolBar->addSeparator();
    m_tbCompile = addToolAction("tb_Compile", "Compilieren...", "compile");
    m_tbCompile->setVisible(false);
    connect(m_tbCompile, &QAction::triggered, this, [this] { CompilierenClick(); });

    m_speedBox = new QComboBox(m_toolBar);
    m_speedBox->setObjectName(QStringLiteral("cbSpeed"));
    m_speedBox->setToolTip(QStringLiteral("Speed"));
    m_speedBox->addItems({QStringLiteral("Fast"), QStringLiteral("Slow")});
    // activated comes only from a choice by the user, not when the program sets the index, so
    // setting the box from code does not change the speed. Entry 0, "Fast", passes true and entry
    // 1, "Slow", passes false; the order of the entries must stay as it is.
    connect(m_speedBox, &QComboBox::activated, this, [this](int index) { m_run->SetSpeedMode(index == 0); });
    m_toolBar->addWidget(m_speedBox);

    m_status = new QLabel(QStringLiteral("---"), m_toolBar);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setToolTip(QStringLiteral("Freq."));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setMinimumWidth(90);
    m_status->setStyleSheet(QStringLiteral("QLabel { color: #00ff00; background: black; }"));
    m_toolBar->addWidget(m_status);
}

// Needs m_actStart and m_actStop, which the start and stop buttons are tied to here, so buildMenus
// has to run first.
void TForm1::buildButtonColumn()
{
    m_buttonColumn = new QWidget(this);
    m_buttonColumn->setObjectName(QStringLiteral("Panel7"));
    auto* column = new QVBoxLayout(m_buttonColumn);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    // Makes one button, adds it to the column below the previous ones and returns it for
    // connecting. The order of the calls is therefore the order on the screen.
    auto button = [&](const char* name, const char* icon, const char* hint, bool checkable) {
        auto* b = new QToolButton(m_buttonColumn);
        b->setObjectName(QLatin1String(name));
        b->setIcon(ProgramIcon(QLatin1String(icon)));
        b->setIconSize(QSize(20, 20));
        b->setToolTip(fromUtf8(hint));
        b->setCheckable(checkable);
        b->setFixedSize(28, 28);
        column->addWidget(b);
        return b;
    };
    auto gap = [&] { column->addSpacing(8); };

    m_modeGroup = new QButtonGroup(this);
    m_modeButtons[0] = button("StandardBtn", "pointer", "Standard", true);
    m_modeButtons[1] = button("LineBtn", "wire", "Verbindungen", true);
    m_modeButtons[2] = button("ZoomBtn", "magnifier", "Zoom", true);
    // The array follows the order on the screen, the ids do not: the wire button is element 1 with
    // id 3, the magnifier element 2 with id 2. The ids are what SpeedBtnClick receives as its tag
    // and modeForTag translates.
    m_modeGroup->addButton(m_modeButtons[0], 1);
    m_modeGroup->addButton(m_modeButtons[2], 2);
    m_modeGroup->addButton(m_modeButtons[1], 3);
    m_modeButtons[0]->setChecked(true);
    // idClicked reports clicks by the user only. SpeedBtnClick and ShowMouseMode can therefore
    // check a button from code without being called again by it.
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int tag) { SpeedBtnClick(tag); });
    gap();

    // The start button arms on a click and starts at the next mouse move over it. It is not the start
    // action's button (F9 starts at once), but shows its state: of start and stop exactly one is down.
    m_startButton = button("SB_Start", "run", "Start (F9)", true);
    // Without tracking, a widget gets mouse moves only while a mouse button is held. The start
    // needs moves after the click is over, and these reach m_run through eventFilter.
    m_startButton->setMouseTracking(true);
    m_startButton->installEventFilter(this);
    connect(m_actStart, &QAction::toggled, m_startButton, &QToolButton::setChecked);
    connect(m_startButton, &QToolButton::clicked, this, [this] {
        m_actStart->setChecked(true);
        // A click on a button that is already down lets it up. If the action was checked before,
        // setting it again sends no toggled signal and the button would stay up, so it is pressed
        // down explicitly.
        m_startButton->setChecked(true);
        m_run->StartClick();
    });
    m_stopButton = button("SB_Stop", "stop", "Stop (ESC)", false);
    // setDefaultAction takes icon, tool tip and check state from the action and replaces what the
    // button was given. The icon must therefore be on the action, or the button would lose its
    // picture.
    m_actStop->setIcon(ProgramIcon(QStringLiteral("stop")));
    m_stopButton->setDefaultAction(m_actStop);
    // A window the circuit opens in a run leaves the stop to the user.
    KeepLiveUnderCircuitWindows(*m_stopButton);
    gap();
    m_hiloButton = button("SB_HILO", "hilo", "Leitungszustand anzeigen", true);
    connect(m_hiloButton, &QToolButton::clicked, this, [this] { SB_Hilo1Click(); });
    gap();
    m_frontButton = button("SB_Front", "panel", "Frontplatte anzeigen (F12)", false);
    m_frontButton->setEnabled(false); // the front-panel window's section enables it
    gap();
    m_statusButton = button("SB_Status", "states", "Bauteilzustand anzeigen", true);
    m_hintButton = button("HintBtn", "hint", "Bauteilhinweise anzeigen", true);
    m_hintButton->setChecked(true);
    // At most one of the two is down.
    connect(m_statusButton, &QToolButton::clicked, this, [this] {
        // The clicked button already has its new state here. setChecked on the other sends no
        // clicked signal, so its handler is called by hand. With hints on, a click on the status
        // button first lets the hint button up and switches the hints off, then turns the states
        // on. An exclusive group would not do, since both buttons may be up.
        if (m_statusButton->isChecked() && m_hintButton->isChecked()) {
            m_hintButton->setChecked(false);
            HintBtnClick();
        }
        SB_StatusClick();
    });
    connect(m_hintButton, &QToolButton::clicked, this, [this] {
        if (m_hintButton->isChecked() && m_statusButton->isChecked()) {
            m_statusButton->setChecked(false);
            SB_StatusClick();
        }
        HintBtnClick();
    });
    gap();
    m_closeBibo = button("CloseBibo", "", "Bibliothek ein-/ausblenden", false);
    // The browser turns it to ">>>" and back; 28 x 20 is the least, and it fits the wider of the two.
    m_closeBibo->setText(QStringLiteral(">>>"));
    const int hiddenWidth = GrownWidth(28, {m_closeBibo});
    m_closeBibo->setText(QStringLiteral("<<<"));
    m_closeBibo->setFixedSize(std::max(hiddenWidth, GrownWidth(28, {m_closeBibo})),
                              GrownHeight(20, {m_closeBibo}));
    connect(m_closeBibo, &QToolButton::clicked, this,
            [this] { TLibraryBrowser::CloseBiboClick(m_biboArea, m_closeBibo); });
    // The stretch takes up the spare height, so the buttons stay together at the top of the
    // column.
    column->addStretch(1);
}

// ---- menu preparation
// ----------------------------------------------------------------------------------------------

void TForm1::PrepareFileMenu()
{
    const auto unbuilt = [this](QAction* a) { return isUnbuilt(a); };
    if (QAction* print = Action(QStringLiteral("Drucken1")))
        print->setEnabled(!unbuilt(print) && m_currentSheet && m_currentSheet->ObjectCount() > 0);
    // The recent files as the file holds them: another editor on the program folder may have added some.
    if (!IsRuntimeMode())
        loadHistory();
    // value() gives an empty string beyond the end of the list, so unused slots hide without a
    // range test. An entry has to have at least two characters to be shown; ShowHistory uses the
    // same limit.
    for (int i = 0; i < kHistoryCount; ++i)
        m_actHistory[i]->setVisible(m_history.value(i).size() >= 2);
    m_historySeparator->setVisible(m_actHistory[0]->isVisible());
    // Tab 0 is the main sheet and higher tabs are macro sheets. Saving the project is offered on
    // the main tab only; a missing tab bar or an index of -1 counts as the main tab.
    const bool mainTab = !m_tabs || m_tabs->currentIndex() <= 0;
    m_actSave->setEnabled(mainTab && m_editingEnabled);
    m_actSaveAs->setEnabled(mainTab && m_editingEnabled);
}

// Runs at each opening of the menu and also from UpdateEditButtons. It looks at selection, objects
// and clipboard only; whether the sheet may be edited at all is tested in the commands that change
// it.
void TForm1::PrepareEditMenu()
{
    TPlatine* sheet = m_currentSheet;
    const bool selected = sheet && sheet->AnySelected();
    const bool objects = sheet && sheet->ObjectCount() > 0;
    for (const char* name :
         {"Ausschneiden1", "Duplizieren1", "Kopieren1", "Lschen1", "Nachvornesetzen1", "Nachhintensetzen1"})
        Action(QLatin1String(name))->setEnabled(selected);
    Action(QStringLiteral("Einfgen1"))->setEnabled(!m_clipboard.isEmpty());
    Action(QStringLiteral("Allesauswhlen1"))->setEnabled(objects);
    Action(QStringLiteral("Aufrumen1"))->setEnabled(objects);
}

void TForm1::PrepareFrontMenu()
{
    if (!m_frontplatte)
        return;
    // Adding a design and opening the properties are offered only while the root design is the
    // current one. Removing depends on the number of tabs instead: with one tab left the item is
    // greyed, so the last cannot be deleted from here.
    const bool root = m_frontplatte->CurrentDesign() == m_frontplatte->RootDesign();
    const auto unbuilt = [this](QAction* a) { return isUnbuilt(a); };
    for (const char* name : {"NeueFrontplatteerzeugen1", "Eigenschaften1"})
        if (QAction* a = Action(QString::fromLatin1(name)))
            a->setEnabled(root && !unbuilt(a));
    if (QAction* remove = Action(QStringLiteral("Lschen3")))
        remove->setEnabled(m_frontplatte->TabCount() > 1 && !unbuilt(remove));
}

void TForm1::PrepareOptionsMenu()
{
    Action(QStringLiteral("Raster"))->setChecked(m_grid);
    Action(QStringLiteral("Hinweistexte"))->setChecked(m_toolTips);
}

void TForm1::PrepareWindowMenu()
{
    // Index 0 is the main sheet, which cannot be closed as a macro window. Going to the next tab
    // makes sense from two tabs on.
    const bool macroSheet = m_tabs && m_tabs->currentIndex() > 0;
    Action(QStringLiteral("Makrofensterschliessen1"))->setEnabled(macroSheet);
    Action(QStringLiteral("naechstes1"))->setEnabled(m_tabs && m_tabs->count() > 1);
}

// Has to be called after each change of selection, clipboard, object count or m_editingEnabled,
// because the tool bar has no moment of opening at which it could look for itself. The edit
// commands below call it last, once the sheet has its new state.
void TForm1::UpdateEditButtons()
{
    TPlatine* sheet = m_currentSheet;
    const bool on = m_editingEnabled;
    const bool selected = sheet && sheet->AnySelected();
    for (const char* name : {"ToolButton6", "ToolButton7", "ToolButton9", "ToolButton12", "tb_ZoomMarked"})
        if (QAction* a = Action(QLatin1String(name)))
            a->setEnabled(on && selected);
    if (QAction* paste = Action(QStringLiteral("ToolButton8")))
        paste->setEnabled(on && !m_clipboard.isEmpty());
    if (QAction* objects = Action(QStringLiteral("tb_ZoomObjects")))
        objects->setEnabled(on && sheet && sheet->ObjectCount() > 0);
    // The edit menu's own short-cuts (clean up, to front, to back) follow as well.
    if (m_editMenu)
        PrepareEditMenu();
}

// Sets every state of the context menu from the current sheet and then opens it at the given
// screen position. Without a sheet no menu appears.
void TForm1::ShowComponentMenu(const QPoint& globalPos)
{
    TPlatine* sheet = m_currentSheet;
    if (!sheet)
        return;
    const bool selected = sheet->AnySelected();
    for (const char* name : {"Ausschneiden2", "Duplizieren", "Kopieren", "Lschen2", "NachVorn", "NachHinten"})
        Action(QLatin1String(name))->setEnabled(selected && m_editingEnabled);
    Action(QStringLiteral("Einfgen"))->setEnabled(!m_clipboard.isEmpty() && m_editingEnabled);
    // Properties and opening a macro do not depend on m_editingEnabled, unlike the commands around
    // them; the sheet alone decides whether they are offered.
    Action(QStringLiteral("Eigenschaften"))->setEnabled(sheet->CanEditProperties());
    Action(QStringLiteral("Tauschen"))->setEnabled(sheet->OneComponentSelected() && m_editingEnabled);
    Action(QStringLiteral("Bearbeiten2"))->setEnabled(sheet->OneMacroSelected());

    QAction* help = Action(QStringLiteral("Hilfe2"));
    QAction* more = Action(QStringLiteral("HerstellerDatenblattVertrieb1"));
    auto* single = dynamic_cast<TIOBauteil*>(sheet->SingleSelected());
    // Help is offered for a single selected component that has at least one input or output. For
    // several objects, none, or one without pins, both entries are hidden rather than greyed.
    if (single && single->InputCount + single->OutputCount > 0) {
        QString name = AnsiToQ(single->GetDisplayName());
        // A display name may hold carriage returns, but a menu item has one line, so they become
        // spaces. The caption is put together anew at each opening, because it contains the name
        // and the language of the moment.
        name.replace(QLatin1Char('\r'), QLatin1Char(' '));
        help->setText(Lang3Q("Hilfe zu \u00b4", "Help for \u00b4", "Aide pour \u00b4") + name +
                      QStringLiteral("\u00b4"));
        help->setVisible(!IsRuntimeMode());
        more->setVisible(dynamic_cast<TBTHardware*>(single) != nullptr);
    } else {
        help->setVisible(false);
        more->setVisible(false);
    }
    // If m_options.popupMenu is set, it receives the finished menu and the position in place of
    // the normal call. popup() itself returns at once and does not wait for the choice.
    if (m_options.popupMenu)
        m_options.popupMenu(*m_componentMenu, globalPos);
    else
        m_componentMenu->popup(globalPos);
}

// ---- edit commands
// -------------------------------------------------------------------------------------------------

void TForm1::Kopieren1Click()
{
    TPlatine* sheet = m_currentSheet;
    if (!sheet || !sheet->AnySelected())
        return;
    // CopySelection has to come first: it fills the sheet's own clipboard, which the next two
    // lines fetch into the window. Held in the window, the data can also be pasted into another
    // sheet. Copying changes nothing in the circuit, so m_editingEnabled is not asked.
    sheet->CopySelection();
    m_clipboard = sheet->ClipboardData();
    m_clipboardStates = sheet->ClipboardStates();
    if (m_sheetView)
        m_sheetView->CopyPicture();
    UpdateEditButtons();
}

void TForm1::Ausschneiden1Click()
{
    TPlatine* sheet = m_currentSheet;
    if (!sheet || !sheet->AnySelected() || !m_editingEnabled)
        return;
    // The copy must be taken before the deletion, while the selection still exists. It also
    // fetches the run states that a later paste gives back to the objects.
    Kopieren1Click();
    sheet->DeleteSelected();
    refreshView();
    UpdateEditButtons();
}

void TForm1::Einfgen1Click()
{
    if (!m_sheetView || m_clipboard.isEmpty() || !m_editingEnabled)
        return;
    TPlatine* sheet = m_sheetView->Sheet();
    // Both values describe the sheet before the paste and must be taken ahead of it. With 5
    // objects present firstNew is 5, the index at which the pasted ones begin; the element list
    // lets bringNewElementsToFront tell new front-panel elements from old ones.
    const std::vector<TFP_Element*> before = designElements(sheet);
    const int firstNew = sheet->ObjectCount();
    // The data comes from a copy made by this program itself, so it is read in the current file
    // version.
    m_sheetView->Paste(m_clipboard, kCurrentFileVersion);
    // Objects cut (or copied, then deleted) come back with their run states, and their elements show what
    // they showed.
    for (TIOBauteil* component : sheet->ClaimCopiedStates(firstNew, m_clipboardStates))
        ShowKeptSettings(*component);
    bringNewElementsToFront(sheet, before);
    UpdateEditButtons();
}

void TForm1::Duplizieren1Click()
{
    TPlatine* sheet = m_currentSheet;
    if (!sheet || !sheet->AnySelected() || !m_editingEnabled)
        return;
    // Duplicating is a copy followed by a paste, so it replaces what was in the clipboard before.
    Kopieren1Click();
    Einfgen1Click();
    // The copies show the component states as the rest of the circuit does.
    sheet->SetLiveStates(m_project.MainSheet()->ShowLiveStates);
}

void TForm1::Lschen1Click()
{
    // Del meant for another window (the front panel's) must not delete circuit objects.
    if (!isActiveWindow() || !m_currentSheet || !m_editingEnabled)
        return;
    m_currentSheet->DeleteSelected();
    refreshView();
    UpdateEditButtons();
}

void TForm1::Allesauswhlen1Click()
{
    if (!m_currentSheet)
        return;
    m_currentSheet->SelectAllObjects(true);
    UpdateEditButtons();
}

void TForm1::Nachvornesetzen1Click()
{
    if (m_currentSheet && m_editingEnabled)
        m_currentSheet->BringToFront();
}

void TForm1::Nachhintensetzen1Click()
{
    if (m_currentSheet && m_editingEnabled)
        m_currentSheet->SendToBack();
}

void TForm1::EigenschaftenClick()
{
    if (!m_currentSheet)
        return;
    m_currentSheet->EditSelected();
    refreshView();
}

void TForm1::TauschenClick()
{
    if (m_currentSheet && m_editingEnabled)
        m_currentSheet->MirrorSelected();
}

void TForm1::Bearbeiten2Click()
{
    if (!m_currentSheet)
        return;
    // Opens the first macro found in the selection and ignores further ones. The context menu
    // offers the command only when the sheet reports one selected macro, so the order matters
    // little there.
    for (TBauteil* obj : m_currentSheet->Selection())
        if (auto* macro = dynamic_cast<TMakro*>(obj)) {
            m_tabs->OpenMacroSheet(macro);
            return;
        }
}

void TForm1::Aufrumen1Click()
{
    TPlatine* sheet = m_currentSheet;
    if (!sheet || !m_editingEnabled)
        return;
    // The selection is cleared first because the loop deletes whatever is selected. Objects the
    // user had marked would otherwise go together with the first loose wire.
    sheet->SelectAllObjects(false);
    // Each step removes one loose wire; the bound only guards against a step that never reports the end.
    for (int guard = sheet->ObjectCount() + 1; guard > 0 && sheet->SelectDanglingWire(); --guard)
        sheet->DeleteSelected();
    refreshView();
    UpdateEditButtons();
}

void TForm1::SB_TextClick()
{
    // Text mode has no button in the mode group, and only the shown view gets it; the other sheets
    // keep their mode. ShowMouseMode accordingly ignores it.
    if (m_sheetView && m_editingEnabled)
        m_sheetView->SetMode(TPlatine::kModeText);
}

// ---- view
// ----------------------------------------------------------------------------------------------------------

void TForm1::tb_ZoomPlusClick()
{
    // The tool buttons have no mouse position to zoom at, so the middle of the visible area is
    // used: for a view of 800 x 600 that is the point (400, 300).
    if (TPlatine* s = m_currentSheet)
        s->ZoomIn(QPoint(s->ViewSize.width() / 2, s->ViewSize.height() / 2));
}

void TForm1::tb_ZoomMinusClick()
{
    if (TPlatine* s = m_currentSheet)
        s->ZoomOut(QPoint(s->ViewSize.width() / 2, s->ViewSize.height() / 2));
}

void TForm1::tb_ZoomAllClick()
{
    if (m_currentSheet)
        m_currentSheet->ZoomToSheet();
}

void TForm1::tb_ZoomObjectsClick()
{
    // The flag chooses the objects to fit into the view: false takes all, true in
    // tb_ZoomMarkedClick only the marked ones.
    if (m_currentSheet)
        m_currentSheet->ZoomToObjects(false);
}

void TForm1::tb_ZoomMarkedClick()
{
    if (m_currentSheet)
        m_currentSheet->ZoomToObjects(true);
}

void TForm1::SB_RasterClick()
{
    // The menu item and the tool button each carry a check mark, and a trigger changes only the
    // one that was used. m_grid is therefore the state that counts; it is flipped here and then
    // written to both. setChecked does not trigger them, so this does not call itself.
    m_grid = !m_grid;
    forEachSheet([this](TPlatine& sheet) { sheet.ShowGrid = m_grid; });
    m_tbRaster->setChecked(m_grid);
    Action(QStringLiteral("Raster"))->setChecked(m_grid);
    refreshView();
}

void TForm1::HinweistexteClick()
{
    // Only the flag changes; no widget loses its tip. eventFilter reads the flag whenever a tool
    // tip is about to appear.
    m_toolTips = !m_toolTips;
    Action(QStringLiteral("Hinweistexte"))->setChecked(m_toolTips);
}

void TForm1::HintBtnClick()
{
    // The state is read from the button, so code that sets the button must call this afterwards,
    // as the status button's handler does. Switching off also removes a hint box that is on the
    // screen, through ShowHint with an empty text.
    m_componentHints = m_hintButton->isChecked();
    forEachSheet([this](TPlatine& sheet) { sheet.HintsEnabled = m_componentHints; });
    if (!m_componentHints)
        ShowHint(QString());
}

void TForm1::SB_Hilo1Click()
{
    const bool on = m_hiloButton->isChecked();
    TPlatine* main = m_project.MainSheet();
    // The wish is noted in the main sheet with or without a run, while the wires are recoloured at
    // once only during one.
    main->ShowLevelColors = on;
    if (RunActive())
        main->SetLevelColours(on);
}

void TForm1::SB_StatusClick()
{
    m_project.MainSheet()->SetLiveStates(m_statusButton->isChecked());
}

// Gives all open sheets the same mode. The sheet on display is set through its view, the others
// directly, and PreviousMode is set along with it, so no sheet keeps an older mode there. The
// button is checked as well, for calls that do not come from a click.
void TForm1::SpeedBtnClick(int tag)
{
    const int mode = modeForTag(tag);
    if (m_tabs)
        for (TPlatine* sheet : m_tabs->Sheets()) {
            if (m_sheetView && m_sheetView->Sheet() == sheet)
                m_sheetView->SetMode(mode);
            else
                sheet->SetMode(mode);
            sheet->PreviousMode = mode;
        }
    if (QAbstractButton* b = m_modeGroup->button(tag))
        b->setChecked(true);
    if (m_sheetView)
        m_sheetView->ShowModeCursor();
}

// The opposite way to SpeedBtnClick: a mode already in force is carried over to the buttons and
// the sheets in the background. The sheet on display is left out, and those already in this mode
// are not set again. A mode without a button returns early and changes nothing.
void TForm1::ShowMouseMode(int mode)
{
    int tag = 0;
    switch (mode) {
    case TPlatine::kModeZoom:
        tag = 2;
        break;
    case TPlatine::kModeStandard:
        tag = 1;
        break;
    case TPlatine::kModeWire:
        tag = 3;
        break;
    default:
        return;
    }
    if (QAbstractButton* b = m_modeGroup->button(tag))
        b->setChecked(true);
    if (m_tabs)
        for (TPlatine* sheet : m_tabs->Sheets())
            if (sheet->Mode != mode && !(m_sheetView && m_sheetView->Sheet() == sheet))
                sheet->SetMode(mode);
}

void TForm1::ShowHint(const QString& text)
{
    // An empty text is the call for hiding the box. With component hints switched off any text has
    // the same effect, so callers need not ask first.
    if (text.isEmpty() || !m_componentHints) {
        m_hintBox->hide();
        update();
        return;
    }
    // The box is placed in the window's own coordinates, so the global mouse position is
    // converted. Its size depends on the text, which is why the text is set before the place is
    // worked out.
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    // An info text's lines are separated by carriage returns.
    setHintBoxText(text);
    // The box follows the mouse; moving it repaints what it leaves.
    m_hintBox->move(HintBoxPlace(mouse, m_hintBox->size(), rect(), 10));
    m_hintBox->show();
    m_hintBox->raise();
}

// ---- keys and wheel
// ------------------------------------------------------------------------------------------------

bool TForm1::editKeysAllowed() const
{
    // During a run the circuit is not edited; the run lists refer to its objects.
    return m_editingEnabled && m_currentSheet;
}

// Serves the keys that the menus only display and returns true when a key is used up;
// keyPressEvent then accepts it. Combinations with Ctrl work once per press: m_keyHeld blocks
// everything until FormKeyUp, so a held Ctrl+V pastes once and not at each repeat.
bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!isActiveWindow() || m_keyHeld)
        return false;
    // Keys without Ctrl leave m_keyHeld alone, so a held Del or F9 may repeat. Shift and Alt are
    // not looked at.
    if (!(modifiers & Qt::ControlModifier)) {
        switch (key) {
        case Qt::Key_Escape:
            if (!EscapeClosedPopup())
                StopRunFromKey();
            return true;
        case Qt::Key_Delete:
            // When editing is off the key does nothing but still counts as used, so it is not
            // passed on to the base class. The Ctrl commands below do the same.
            if (editKeysAllowed())
                Lschen1Click();
            return true;
        case Qt::Key_F1:
            IndexClick();
            return true;
        case Qt::Key_F9:
            // No action was triggered here, so nothing has checked the start action yet; it is
            // done by hand. The exclusive group then lets Stop up.
            if (!RunActive())
                m_actStart->setChecked(true);
            StartRunFromKey();
            return true;
        case Qt::Key_F12:
            if (QAction* show = Action(QStringLiteral("FPAnzeigen")); show && show->isEnabled())
                show->trigger();
            return true;
        default:
            return false;
        }
    }
    // Set before the command runs, so further key events are refused while it works. The default
    // branch takes it back for keys that are not served.
    m_keyHeld = true;
    const bool edit = editKeysAllowed();
    switch (key) {
    case Qt::Key_Tab:
        // Changing the tab and closing a macro sheet alter no circuit, so they also work while
        // editing is off.
        m_tabs->naechstes1Click();
        return true;
    case Qt::Key_A:
        if (edit)
            Allesauswhlen1Click();
        return true;
    case Qt::Key_C:
        if (edit)
            Kopieren1Click();
        return true;
    case Qt::Key_D:
        if (edit)
            Duplizieren1Click();
        return true;
    case Qt::Key_V:
        if (edit)
            Einfgen1Click();
        return true;
    case Qt::Key_X:
        if (edit)
            Ausschneiden1Click();
        return true;
    case Qt::Key_F4:
        m_tabs->Makrofensterschliessen1Click();
        return true;
    default:
        // Pressing Ctrl itself arrives here with the Ctrl modifier set. If it left the mark
        // standing, the letter that follows would be refused and none of the combinations would
        // work.
        m_keyHeld = false;
        return false;
    }
}

void TForm1::FormKeyUp()
{
    // Reached from keyReleaseEvent and from eventFilter. The release of any key ends the hold, not
    // only that of the key which began it.
    m_keyHeld = false;
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event)
{
    // On some platforms a held key sends releases between its repeats. They are marked as
    // auto-repeat and must not clear the mark, or the command would run again with each repeat.
    if (!event->isAutoRepeat())
        FormKeyUp();
    QMainWindow::keyReleaseEvent(event);
}

// Sees events of several objects before they do, so each case first tests which object is meant.
// Returning true keeps the event from its receiver; the cases that only observe break out and let
// it go on through the base class.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Spontaneous show events come from the window system, for example when a minimised window
        // is restored, and do not mean a newly opened dialog. Non-modal dialogs count only if the
        // circuit opened them.
        if (auto* dialog = qobject_cast<QDialog*>(watched);
            dialog && !event->spontaneous() && dialog->isWindow() &&
            (dialog->windowModality() != Qt::NonModal || IsCircuitWindow(dialog)))
            modalDialogShown(dialog);
        break;
    case QEvent::Hide:
        // Hidden objects matter only while a dialog is on the list, which spares the call for the
        // many other hide events. The object is handed over as it is, whether or not it was one of
        // the dialogs.
        if (!m_modalDialogs.empty() && !event->spontaneous())
            modalDialogGone(watched);
        break;
    case QEvent::MouseMove:
        if (watched == m_startButton)
            m_run->StartMouseMove();
        // The view is disabled during a run; its moves still come through here.
        else if (m_sheetView && watched == m_sheetView->viewport() && RunActive())
            UpdateHoverPin(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::KeyRelease: {
        // A child that takes the release (an edit box) must still end the held key.
        auto* widget = qobject_cast<QWidget*>(watched);
        // Releases in other windows do not count, and the event still goes on to its receiver. The
        // same release may reach keyReleaseEvent too; clearing the mark twice does no harm.
        if (widget && widget->window() == this && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            FormKeyUp();
        break;
    }
    case QEvent::ToolTip: {
        // The switch covers this window and the parts list window.
        auto* widget = qobject_cast<QWidget*>(watched);
        const QWidget* window = widget ? widget->window() : nullptr;
        // Returning true swallows the request before the widget can show its tip. Tips in windows
        // other than these two are not affected by the switch.
        if (!m_toolTips && window &&
            (window == this || (m_tools && window == &m_tools->PartsListWindow())))
            return true;
        break;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        if (m_sheetView && watched == m_sheetView->viewport()) {
            // The wheel zooms only in the zoom and standard modes.
            const int mode = m_sheetView->Sheet()->Mode;
            // In wire and text mode the event is accepted and stopped here, so the view neither
            // zooms nor scrolls. In the two allowed modes the break lets it through to the view.
            if (mode != TPlatine::kModeZoom && mode != TPlatine::kModeStandard) {
                wheel->accept();
                return true;
            }
            break;
        }
        QScrollArea* box = m_browser ? m_browser->LibraryBox() : nullptr;
        if (box && watched == box->viewport() && delta != 0) {
            // With the middle button held the wheel works the browser's minus and plus commands,
            // turning up for minus and down for plus. Without it the wheel scrolls the box.
            if (wheel->buttons() & Qt::MiddleButton) {
                if (delta > 0)
                    m_browser->SB_BiboMinusClick();
                else
                    m_browser->SB_BiboPlusClick();
            } else {
                QScrollBar* bar = box->verticalScrollBar();
                // One wheel event moves a tenth of the whole range, however large the delta is.
                // With a range of 0 to 500 the step is 50, so turning up at 200 leads to 150. The
                // scroll bar itself keeps the value inside its limits.
                const int step = (bar->maximum() - bar->minimum()) / 10;
                bar->setValue(bar->value() + (delta > 0 ? -step : step));
            }
            wheel->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- recent files
// --------------------------------------------------------------------------------------------------

void TForm1::loadHistory()
{
    // Without a settings file the list in memory stays and is only trimmed and shown again.
    if (m_editorSettings) {
        // The list as the file holds it now: other editors on the program folder add to it too.
        m_editorSettings->Reload();
        m_history = ReadHistory(*m_editorSettings);
    }
    while (m_history.size() > kHistoryCount)
        m_history.removeLast();
    ShowHistory();
}

void TForm1::ShowHistory()
{
    // Writes the list into the fixed slots and, in the editor, back to the settings file.
    // loadHistory ends here, so opening the file menu also passes through the saving below.
    for (int i = 0; i < kHistoryCount; ++i) {
        const QString path = m_history.value(i);
        // The path as stored, in its own case; an '&' in it is a character, not a mnemonic.
        QString shown = path;
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The number gets the mnemonic, so a digit key chooses the entry. For "A&B.prj" in the
        // first slot the text is "&1 A&&B.prj", which the menu shows as "1 A&B.prj" with the 1
        // underlined.
        m_actHistory[i]->setText(QLatin1Char('&') + QString::number(i + 1) + QLatin1Char(' ') + shown);
        m_actHistory[i]->setVisible(path.size() >= 2);
    }
    m_historySeparator->setVisible(m_actHistory[0]->isVisible());
    // In run mode the settings are left untouched. UpdateFile must follow WriteHistory, since it
    // is what brings the new list into the file.
    if (!IsRuntimeMode() && m_editorSettings) {
        WriteHistory(*m_editorSettings, m_history);
        m_editorSettings->UpdateFile();
    }
}

// Takes project files only, whatever the case of the ending, and does nothing in run mode.
void TForm1::AddToHistory(const QString& path)
{
    if (IsRuntimeMode() || !path.toLower().endsWith(QLatin1String(".prj")))
        return;
    // Entries another editor added since stay: the path joins the list the file holds now.
    loadHistory();
    // A path already in the list, compared without regard to case, stays where it is and is not
    // moved to the top.
    for (const QString& entry : m_history)
        if (entry.compare(path, Qt::CaseInsensitive) == 0)
            return;
    // The newest path goes to the front, and with a full list the oldest entry drops off the end.
    // The list must not grow beyond kHistoryCount, the number of menu slots.
    m_history.prepend(path);
    while (m_history.size() > kHistoryCount)
        m_history.removeLast();
    ShowHistory();
}

void TForm1::HistoryClick(int tag)
{
    // The tag counts from one. A tag without an entry yields an empty string, and nothing is
    // opened.
    const QString path = m_history.value(tag - 1);
    if (!path.isEmpty())
        OpenProject(path);
}

// ---- configuration
// -------------------------------------------------------------------------------------------------

void TForm1::Hardwareverbindungen1Click()
{
    TPlatine* main = m_project.MainSheet();
    if (!main)
        return;
    // The dialog call is wrapped once so that both ways below use the same command, with or
    // without the steps a run needs around it.
    const auto command = [this, main] { ShowHardwareConnections(*main, this); };
    // During a run the devices are released around the dialog and the components reset afterwards.
    if (RunActive())
        RunConfigurationCommand(*main, command);
    else
        command();
}

void TForm1::HardwareHook()
{
    // Unlike the menu command this does not ask whether a run is active but always goes through
    // RunConfigurationCommand.
    if (TPlatine* main = m_project.MainSheet())
        RunConfigurationCommand(*main, [this, main] { ShowHardwareConnections(*main, this); });
}

void TForm1::IndexClick()
{
    auto* comp = dynamic_cast<TIOBauteil*>(m_currentSheet ? m_currentSheet->SingleSelected() : nullptr);
    // Chooses the help topic from the single selected component if it has at least one input or
    // output. In all other cases, also without a sheet, it is topic 0. Both F1 through FormKeyDown
    // and the help menu's Ctrl+F1 lead here.
    ShowHelpTopic(comp && comp->InputCount + comp->OutputCount > 0 ? comp->HelpContext : 0);
}

void TForm1::CompilierenClick()
{
    // Menu item and tool button both end here, so this one test keeps compiling to the editor.
    if (!IsRuntimeMode())
        m_compile->Execute();
}

} // namespace mx
