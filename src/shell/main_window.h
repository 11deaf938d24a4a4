#pragma once
// The main window: the sheet area with its tab bar, the library area on the left, the menus, tool bar and
// button column with the file, edit, view and run commands, the keys, the recent files, the editor settings,
// start-up (creation, first showing with the command line or "comp.mod") and the closing order.
//
// The window's code is split by concern: main_window.cpp (creation, files, sheets, closing), main_menus.cpp
// (menus, buttons, commands, keys) and main_language.cpp (captions of the languages).

#include <functional>
#include <memory>
#include <vector>

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "core/project_file.h"
#include "core/run_control.h"
#include "core/settings.h"
#include "core/sheet.h"
#include "panel/front_host.h"
#include "platform/smtp_client.h"
#include "shell/paint_cap.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QProgressDialog;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace mx {

class IniFile;
class TBauteil;
class TBauteilPin;
class TCompileCommand;
class TProgramCompilerServices;
class TLibraryBrowser;
class TLibraryPanel;
class TMakro;
class TPlatine;
class TSheetTabs;
class TSheetView;
class TShellTools;
// ---- front panel ----
class TDesign;
class TFP_Element;
class TFrontplatte;
// ---- end front panel ----

// The editor's executable is "marlivox40" (or "marlivox40.exe"), compared in lower case; any other name is a
// compiled stand-alone program.
bool IsEditorExecutableName(const QString& fileName);

// The command line: the parameters joined with single blanks up to the first empty one; " /RUN" found in the
// upper-cased text asks for a run and is cut out.
struct CommandLine {
    bool present = false; // at least one parameter
    QString file;
    bool run = false;
};
CommandLine ParseCommandLine(const QStringList& parameters);

// Registers the core classes and every component family.
void RegisterComponentClasses();

enum class FileDialogKind {
    OpenProject,
    SaveProject,
    SaveMacro,
    ImportMacro,
    SaveLibrary,
    OpenLibrary,
    SaveSettings, // the panel's "*.EST"
    OpenSettings,
    OpenExample,
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenProject;
    QString caption;
    QString folder;
    QString filter;        // Qt filter list, ";;"-separated
    int filterIndex = 0;   // 0-based
    QString defaultSuffix; // added when the chosen name has none
};

struct MainWindowOptions {
    // Timers of the run control; the window makes precise Qt timers when these are null. Not owned.
    IRunTimer* displayTimer = nullptr;
    IRunTimer* simTimer = nullptr;
    // Shows a file dialog and answers the chosen path, or an empty text for Cancel (tests answer directly).
    std::function<QString(const FileDialogRequest&)> fileDialog;
    // Pops up the component context menu (tests look at it instead); default QMenu::popup.
    std::function<void(QMenu& menu, const QPoint& globalPos)> popupMenu;
};

class TForm1 : public QMainWindow, private ISheetHost, private IFrontHost {
    Q_OBJECT
public:
    // FormCreate: settings, class registry, main sheet, library area, sheet tabs, registries, speed mode,
    // the recent files and the captions of the language.
    explicit TForm1(MainWindowOptions options = {}, QWidget* parent = nullptr);
    // FormDestroy: libraries bound at run time are unloaded.
    ~TForm1() override;

    // First showing: folders and editor settings, then either "comp.mod" and an immediate run (runtime mode)
    // or the library, the compile command and the command line.
    void FormShow(const QStringList& parameters);

    TProject& Project() { return m_project; }
    TRunControl& RunControl() { return *m_run; }
    TPlatine* MainSheet() const { return m_project.MainSheet(); }
    TPlatine* CurrentSheet() const { return m_currentSheet; }
    TSheetView* SheetView() const { return m_sheetView; }
    TLibraryPanel* LibraryPanel() const;
    TLibraryBrowser* LibraryBrowser() const { return m_browser; }
    TSheetTabs* SheetTabs() const { return m_tabs; }
    QString MacroFolder() const { return m_macroFolder; }
    QString StatusText() const;
    bool CloseTimerActive() const { return m_closeTimer.isActive(); }
    // The close timer's tick: it stops and closes the window again; the run has stopped, so a changed project
    // asks now.
    void CloseTimerTimer();
    bool EditingEnabled() const { return m_editingEnabled; }
    const TEditorSettings& EditorSettings() const { return m_settings; }

    // ---- files ----
    // An edit reported since the project was made, opened or saved (asks before it is replaced).
    bool ProjectModified() const { return m_modified; }
    void SetProjectModified(bool modified) { m_modified = modified; }
    // Nothing changed asks nothing; otherwise false only for Cancel, or when the user chose to save and the
    // save did not happen. An edit made in a modal dialog that has just closed counts, even before its queued
    // check ran, and so does any change that no edit reported (a table column dragged or a recorder's time
    // base chosen during a run): what the project would store is compared with what it stored when it was
    // last made, read or saved.
    bool AskSaveChanges();
    void NewProject();
    // Shows read errors; answers whether the project was opened.
    bool OpenProject(const QString& path);
    // The whole project, whatever the path's ending and whichever tab is shown ("Speichern", "Speichern
    // unter", "Ja" to the save question); shows write errors and answers whether the file was written. The
    // project's own file that another program wrote since this one read or saved it is written over only
    // after the user's "Ja".
    bool SaveProject(const QString& path);
    // "Als Makro speichern" once the file is chosen: the sheet shown and its design as a macro file; the
    // project keeps its file. Shows write errors and answers whether the file was written; asks as
    // SaveProject before it writes over the project's own file.
    bool SaveMacro(const QString& path);
    bool ImportMacroFile(const QString& path, TPlatine* target);

    // Menu commands.
    void DateiNeuBtnClick();
    void ffnen2Click();
    bool Speichern1Click();
    bool Speichernals1Click();
    void MakroSpeichern1Click();
    void Makroimportieren1Click();
    void SaveBibo1Click();
    void LoadBibo1Click();

    // ---- recent files ([History] D1..D4) ----
    const QStringList& History() const { return m_history; }
    // Only ".prj" paths, never in runtime mode; a path already listed keeps its place.
    void AddToHistory(const QString& path);
    void ShowHistory();
    void HistoryClick(int tag);

    // ---- edit commands on the current sheet ----
    void Ausschneiden1Click();
    void Kopieren1Click();
    void Einfgen1Click();
    void Duplizieren1Click();
    // Only while the main window is the active window.
    void Lschen1Click();
    void Allesauswhlen1Click();
    void Nachvornesetzen1Click();
    void Nachhintensetzen1Click();
    void EigenschaftenClick();
    void TauschenClick();
    void Bearbeiten2Click();
    void Aufrumen1Click();
    void SB_TextClick();
    QByteArray ClipboardStream() const { return m_clipboard; }

    // ---- view ----
    void tb_ZoomPlusClick();
    void tb_ZoomMinusClick();
    void tb_ZoomAllClick();
    void tb_ZoomObjectsClick();
    void tb_ZoomMarkedClick();
    void SB_RasterClick();
    bool GridOn() const { return m_grid; }
    void HinweistexteClick();
    bool ToolTipsOn() const { return m_toolTips; }
    void HintBtnClick();
    bool ComponentHintsOn() const { return m_componentHints; }
    void SB_Hilo1Click();
    void SB_StatusClick();
    // The mouse-mode buttons: tag 1 standard, 2 zoom, 3 wiring; applied to every open sheet.
    void SpeedBtnClick(int tag);
    // The sheet's mode changed: presses the matching button and applies the mode to every open sheet.
    void ShowMouseMode(int mode);
    // Tool buttons follow the selection and the clipboard stream.
    void UpdateEditButtons();
    // The sheet's hint text (empty: hide the box).
    void ShowHint(const QString& text);
    QLabel* HintBox() const { return m_hintBox; }
    // During a run: the mouse over the sheet at a view point picks the pin of the wire there; every display
    // tick shows its value in the hint box.
    void UpdateHoverPin(const QPoint& viewPoint);
    TBauteilPin* HoverPin() const { return m_hoverPin; }
    void ShowHoverPin();

    // ---- menus ----
    // Enables the items of a menu as it opens.
    void PrepareFileMenu();
    void PrepareEditMenu();
    void PrepareFrontMenu();
    void PrepareOptionsMenu();
    void PrepareWindowMenu();
    // Enables the context menu's items for the selection and pops it up.
    void ShowComponentMenu(const QPoint& globalPos);
    QMenu* ComponentMenu() const { return m_componentMenu; }
    // A menu item, tool button action or menu found by its form name ("Kopieren1", "ToolButton7", ...).
    QAction* Action(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    // A control of the window (not of the front-panel window it owns) by its form name ("HintBtn", ...).
    QWidget* Control(const QString& name) const;

    // ---- keys ----
    // The main window previews the keys: answers whether the key was used.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormKeyUp();
    bool KeyHeld() const { return m_keyHeld; }

    // ---- configuration ----
    // "&Hardware...": the connections of every hardware component; during a run inside the configuration
    // frame (devices released, components reset afterwards).
    void Hardwareverbindungen1Click();
    // The front panel's hardware hook: always inside the configuration frame.
    void HardwareHook();
    // "&Compilieren...".
    void CompilierenClick();
    TCompileCommand& CompileCommand() { return *m_compile; }

    // The captions, hints and filters of the language; once, at creation.
    void TranslateMainWindow();

    // ---- run ----
    void StartRunFromKey() { m_run->StartRunFromKey(); }
    void StopRunFromKey() { m_run->StopRunFromKey(); }
    void SetEditingEnabled(bool enabled);
    void SetSpeedBox(bool fast);

    QAction* ActionNew() const { return m_actNew; }
    QAction* ActionOpen() const { return m_actOpen; }
    QAction* ActionSave() const { return m_actSave; }
    QAction* ActionStart() const { return m_actStart; }
    QAction* ActionStop() const { return m_actStop; }
    QComboBox* SpeedBox() const { return m_speedBox; }

signals:
    // The window accepted its close: the program ends.
    void closed();
    // The main sheet was replaced by a read (the sheet view follows).
    void mainSheetChanged(mx::TPlatine* sheet);

protected:
    // FormCloseQuery.
    void closeEvent(QCloseEvent* event) override;
    // The start button starts at the first mouse move after its click; the wheel over the sheet and the
    // library; key releases of every child; tool tips while they are off; modal dialogs shown and hidden.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // ISheetHost: every sheet of the project reports here.
    void SheetModeChanged(TPlatine& sheet, int mode) override;
    void SheetSelectionChanged(TPlatine& sheet) override;
    void SheetModified(TPlatine& sheet) override;
    void SheetProgress(int position, const QString& caption) override;
    void SheetLevelsRedrawn(TPlatine& sheet) override;
    void SheetStatesRedrawn(TPlatine& sheet) override;

    void buildMenus();
    void buildComponentMenu();
    void buildToolBar();
    void buildButtonColumn();
    void buildCentral();
    void buildLibrary(QWidget* parent);
    void buildTabs();
    // Edits made inside modal dialogs: a dialog may change the project on any path (a sub-dialog that
    // applies before Cancel, the device list, a print preview), so the window compares what the project
    // file stores before the first modal dialog opens with what it stores after the last one closed (queued,
    // after the caller applied the result), and marks the project modified when they differ.
    // The bytes the project file would store, less the header and the panel window's place, active tab and
    // state; taken without touching what the screen shows (on screen, elements first take the colours painting
    // takes from the panel).
    QByteArray storedContent();
    // Before a save to `path`: false when it is the project's own file, another program wrote it since this
    // one read or saved it, and the user answered "Nein" to writing over it.
    bool mayWriteOver(const QString& path);
    // After a save: a macro file's folder is the macro browser's.
    void macroFileSaved(const QString& path);
    // The project went to its file `path` (it was `before`): its run states go with it, and it is in store.
    void projectSaved(const QString& before, const QString& path);
    bool watchesModalEdits() const;
    void modalDialogShown(QObject* dialog);
    void modalDialogGone(QObject* dialog);
    // Compares with the snapshot once no modal dialog is open (`evenWhileOpen`: at once, keeping the
    // snapshot for the dialogs still open).
    void checkModalEdits(bool evenWhileOpen);
    // The project as made, read or saved now: no edit so far, and what it stores is the new reference.
    void projectInStore();
    void installSheetHooks(TPlatine& sheet);
    void installMacroHooks(TMakro* macro);
    void componentDeleted(TPlatine* sheet, TBauteil* obj);
    void showSheet(TPlatine* sheet);
    void sheetSwitched(int index);
    void refreshView();
    void setStatus(const QString& text);
    void placeHoverPinBox();
    // The hint box's text and size: a line wider than the window goes on in more lines (HintLines).
    void setHintBoxText(const QString& text);
    QString fileDialog(const FileDialogRequest& request);
    void showError(const QString& text, const QString& caption = QString());
    void saveCompModBack();
    void seedLibraries();
    void loadEditorSettings();
    // In the editor the front panel shows above the circuit (a compiled program shows it with its run).
    void showFrontPanel();
    void saveEditorSettings();
    // OPTIONS FPGrid, FPGridVisible, FPGridColor onto the front-panel window.
    void applyPanelGrid();
    void loadHistory();
    void forEachSheet(const std::function<void(TPlatine&)>& fn);
    void pasteLibraryBlock(const QByteArray& stream, bool fromLibrary);
    bool editKeysAllowed() const;
    QAction* addMenuAction(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut = {},
                           bool keyHandled = false);
    QAction* addToolAction(const char* name, const char* hint, const char* icon);
    void markUnbuilt(QAction* action);
    bool isUnbuilt(QAction* action) const;

    MainWindowOptions m_options;
    // After the project went: what its e-mail components handed over and the program's end did not wait for.
    MailsGivenUpAtEnd m_mailsGivenUp;
    TProject m_project;
    std::unique_ptr<IRunTimer> m_ownDisplayTimer;
    std::unique_ptr<IRunTimer> m_ownSimTimer;
    std::unique_ptr<TRunControl> m_run;
    TRunPaintCap m_paintCap; // windows paint at a few tens of Hz while a run is on
    std::unique_ptr<TProgramCompilerServices> m_compilerServices;
    std::unique_ptr<TCompileCommand> m_compile;
    QTimer m_closeTimer;
    bool m_closed = false;
    bool m_closeWaits = false; // a close asked for while a device waits, to come once it returned
    bool m_editingEnabled = true;
    // What had the keys when the editing was locked (the sheet view stands for whichever view shows then).
    QPointer<QWidget> m_focusBeforeLock;
    bool m_viewFocusBeforeLock = false;
    bool m_keyHeld = false;
    bool m_modified = false;
    // New, open and a project save start a new generation: a snapshot taken before them compares nothing.
    quint64 m_projectGeneration = 0;
    // The modal dialogs shown now (identity only), and what the project stored when the first one opened.
    std::vector<QObject*> m_modalDialogs;
    bool m_snapshotPending = false;
    bool m_checkQueued = false;
    quint64 m_snapshotGeneration = 0;
    QByteArray m_snapshot;
    // What the project stored when it was last made, read or saved (empty in a compiled program).
    QByteArray m_inStore;
    TBauteilPin* m_hoverPin = nullptr;
    QPoint m_hoverPinAt; // where the pin's hint box goes, right of the pointer
    QProgressDialog* m_progress = nullptr;
    bool m_grid = false;
    bool m_toolTips = true;
    bool m_componentHints = true;
    QByteArray m_clipboard;
    std::vector<std::uint64_t> m_clipboardStates; // the copied components' run-state tickets
    QStringList m_history;
    TEditorSettings m_settings;
    TEditorSettings m_settingsRead; // as the file held them at the first showing

    TPlatine* m_currentSheet = nullptr;
    std::unique_ptr<IniFile> m_editorSettings;
    QString m_macroFolder;
    QString m_libraryFolder;

    QWidget* m_sheetArea = nullptr;
    TSheetView* m_sheetView = nullptr;
    TSheetTabs* m_tabs = nullptr;
    QWidget* m_biboArea = nullptr;
    TLibraryBrowser* m_browser = nullptr;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_buttonColumn = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_frontMenu = nullptr;
    QMenu* m_configMenu = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_componentMenu = nullptr;
    QComboBox* m_speedBox = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_hintBox = nullptr;
    // The text, window size and font the hint box's lines were made for.
    QString m_hintSource;
    QSize m_hintRoom;
    QFont m_hintFont;
    QAction* m_actNew = nullptr;
    QAction* m_actOpen = nullptr;
    QAction* m_actSave = nullptr;
    QAction* m_actSaveAs = nullptr;
    QAction* m_actImportMacro = nullptr;
    QAction* m_actSaveMacro = nullptr;
    QAction* m_actSaveBibo = nullptr;
    QAction* m_actLoadBibo = nullptr;
    QAction* m_actCompile = nullptr;
    QAction* m_compileSeparator = nullptr;
    QAction* m_actHistory[kHistoryCount] = {};
    QAction* m_historySeparator = nullptr;
    QAction* m_actQuit = nullptr;
    QAction* m_actStart = nullptr;
    QAction* m_actStop = nullptr;
    QAction* m_tbCompile = nullptr;
    QAction* m_tbRaster = nullptr;
    std::vector<QAction*> m_unbuilt; // commands whose window is not part of this program yet
    QToolButton* m_startButton = nullptr;
    QToolButton* m_stopButton = nullptr;
    QToolButton* m_modeButtons[3] = {}; // standard, wiring, zoom
    QButtonGroup* m_modeGroup = nullptr;
    QToolButton* m_hiloButton = nullptr;
    QToolButton* m_frontButton = nullptr;
    QToolButton* m_statusButton = nullptr;
    QToolButton* m_hintButton = nullptr;
    QToolButton* m_closeBibo = nullptr;

    // ---- front panel ----
public:
    TFrontplatte* Frontplatte() const { return m_frontplatte.get(); }

private:
    void createFrontPanel();
    void connectFrontPanelCommands();
    void installPanelSheetHooks(TPlatine& sheet);
    // The design of a sheet: the root design for the main sheet, a macro's own design for its inner sheet.
    TDesign* designOfSheet(TPlatine* sheet) const;
    std::vector<TFP_Element*> designElements(TPlatine* sheet) const;
    // Pasted elements go to the top of the stack, so that their ids stay 1..n in stacking order.
    // Elements the last paste added stack above the rest; placed from the library, they also move to free
    // places the panel window shows.
    void bringNewElementsToFront(TPlatine* sheet, const std::vector<TFP_Element*>& before,
                                 bool placeInView = false);
    // IFrontHost (front_host.cpp): what the panel window asks of the main window.
    void PanelStopRequest() override;
    void PanelStartRequest() override;
    void PanelHardwareConfig() override;
    void PanelAppConfig() override;
    void PanelCloseRequest() override;
    void PanelReceiverKeyDown(std::uint16_t key, std::uint8_t shift) override;
    void PanelReceiverKeyUp(std::uint16_t key) override;
    QString PanelProjectFileName() const override;
    TPlatine* PanelMainSheet() const override;
    QString PanelSettingsFileDialog(bool save, const QString& proposed) override;
    // The 10-second timer of the web link: reconnects while the panel's publish mode asks for it.
    QTimer m_webTimer;
    // Declared last: the panel goes first when the window is destroyed, while the components still live.
    std::unique_ptr<TFrontplatte> m_frontplatte;
    // ---- end front panel ----

    // ---- tools (shell_tools.h) ----
public:
    TShellTools& Tools() const { return *m_tools; }
    QString LibraryFolder() const { return m_libraryFolder; }
    // A command of the window whose tool is built: enabled and bound to `fn`.
    void BuildCommand(const char* name, std::function<void()> fn);
    // The file dialog of the window (the test seam included).
    QString ShowFileDialog(const FileDialogRequest& request) { return fileDialog(request); }
    // Pastes a one-object block onto the current sheet as a library entry is placed.
    void PasteNewObject(const QByteArray& block) { pasteLibraryBlock(block, true); }
    // The library maker's create list and button go on the tool bar, hidden like "SaveBibo" and "LoadBibo".
    void AddLibraryTools(QWidget* combo, QWidget* button);
    // Shows or hides the library maker's tools and the two file menu items together.
    void SetLibraryToolsVisible(bool visible);
    bool LibraryToolsVisible() const;
    // "&Hilfethemen..." and F1: the help topic of the one selected component with pins, else the contents.
    void IndexClick();
    // The update notification setting ("UpdateInfo"), written back by the update dialog.
    void SetUpdateInfo(bool on) { m_settings.UpdateInfo = on; }

private:
    // Destroyed before the front panel: the object list's hook lives on the panel.
    std::unique_ptr<TShellTools> m_tools;
    QAction* m_libraryToolActions[2] = {};
};

} // namespace mx
