#pragma once
// TFrontplatte: the front-panel window. It shows one design at a time (normally the root design, whose
// elements are spread over panels shown as tabs), switches between design mode (status bar with grid and
// alignment tools) and run mode (tool bar with the functions F1 to F8), copies the panel picture to the
// clipboard, forwards keys to the elements' hot keys and carries the panel's parts of the project file.
// It is the program's IFrontPanel and installs itself with SetFrontPanel.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "core/front_services.h"
#include "core/project_file.h"
#include "panel/front_host.h"
#include "platform/types.h"

class QAction;
class QMenu;
class QScrollArea;
class QTabBar;
class QToolBar;
class QToolButton;

namespace mx {

class IFrontHost;
class IniFile;
class TDesign;
class TDesignMenu;
class TFP_Element;
class TIOBauteil;
class THintBox;
class TWebLink;

// The window options; the names are the keys of the settings files.
struct FrontOptions {
    bool OpenBtn = true;
    bool SaveBtn = true;
    bool DlgBtn = true;
    bool HelpBtn = false;
    bool HintBtn = false;
    bool PrintBtn = true;
    bool CopyBtn = true;
    bool HWBtn = false;
    bool InternalBtn = false;
    bool ToolTitel = false;
    bool Skalierbar = false;
    bool AutoSave = false; // "Remember last setting"
    bool ShowHint = true;
    bool FullScreen = false;
    int ToolbarMode = 0; // 0 open, 1 auto-hide, 2 closed
    AnsiString HelpFile;
    AnsiString IconFile;
};

// Print options of the panel (kept and stored here; printing itself is elsewhere).
struct PanelPrintOptions {
    int OffsetX = 0;
    int OffsetY = 0;
    int PreviewX = 0;
    int PreviewY = 0;
    int ZoomPosition = 100;
    Extended ZoomFactor = 1;
    AnsiString Headline;
    bool BlackWhite = false;
    bool CenterOnPage = true;
    bool Background = false;
    int PrinterIndex = -1;
    int Orientation = 0;
    std::vector<AnsiString> Comments;
};

enum class TFormBorderStyle { None, Single, Sizeable, ToolWindow, SizeToolWin };

class TFrontplatte : public QWidget, public IFrontPanel {
    Q_OBJECT
public:
    // FormCreate: the window, its root design with one panel, design mode.
    explicit TFrontplatte(QWidget* parent = nullptr);
    ~TFrontplatte() override;

    // ---- state
    bool RunMode() const { return m_runMode; }
    // Design mode in the editor: neither run mode nor a compiled program.
    bool Editing() const;
    AnsiString Title;
    // The longest title the project holds; the run-state sections are named after the title, so a longer
    // one typed would find no state after the project was opened again.
    static constexpr int kTitleLength = 50;
    TDesign* RootDesign() const { return m_root; }
    TDesign* CurrentDesign() const;
    // The part of the shown design the window shows (design coordinates), below the tool panel.
    QRect VisibleDesignArea() const;
    // The scroll range follows the elements of the shown panel (after elements were placed or moved).
    void RefreshScrollRange() { layoutChildren(); }
    FrontOptions Options;
    PanelPrintOptions Print;
    QRect RestoreBounds;
    std::uint8_t PublishMode = 0;
    int KeepAliveCounter = 0;
    AnsiString WebServerPath;
    int WebRefreshSeconds = 5;
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    static TFormBorderStyle BorderStyleFor(bool editing, bool runMode, bool toolTitel, bool skalierbar,
                                           bool fullScreen);
    // The bounds as files and RestoreBounds keep them: the frame's position and the frame's size, so that
    // a window saved and opened again keeps its place and size. Bounds set while the window is not framed
    // on the screen (not shown yet, hidden, or its map not yet answered by the window manager) are kept as
    // asked and given to the frame once the window manager has framed it and its decoration is known.
    QRect Bounds() const;
    void SetBounds(const QRect& bounds);
    // The client-area size of a frame of the given size and decoration margins (never negative).
    static QSize ClientSizeFor(const QSize& frame, const QMargins& decoration);
    // Keeps the window on the screen it is on (its available area, FitOnScreen), and the bounds it is given
    // back in design mode too.
    void KeepPanelOnScreen();
    // Sets the title, the caption while the root is shown, the root design's name and the panel title.
    void SetTitle(const AnsiString& title);

    // ---- the main window
    // Installed once by the main window; until then the host's operations are skipped.
    void SetHost(IFrontHost* host) { m_host = host; }
    IFrontHost* Host() const { return m_host; }
    // Panel printing (preview or straight to the printer); the program installs it (InstallPanelPrinting).
    std::function<void(bool preview)> OnPrint;

    // ---- panels (tabs)
    QTabBar* TabControl1() const { return m_tabs; }
    int TabCount() const;
    int TabIndex() const;
    void SetTabIndex(int index); // without the change handler
    QString TabName(int index) const;
    void SetTabName(int index, const QString& name);
    void AddTab(const QString& name);
    void ClearTabs();
    void TabControl1Change();
    void CheckeFrontplattenNummern();
    void NeueFrontplatte1Click();
    void Nachlinks1Click();
    void Nachrechts1Click();
    void Lschen1Click();
    void UmbenennenClick() { SetupBtnClick(); }
    void SetupBtnClick();
    QMenu* PanelPopup() const { return m_fpopup; }
    void PreparePanelPopup();
    // The design menu's panel items.
    void AddPanel();
    void MoveSelectionToNewPanel();
    void MoveSelectionToPanelAndShow(int index);

    // ---- modes and designs
    void SetRunMode(bool run) override;
    void ApplyWindowMode();
    void SetDesignEditing(bool editing, TDesign& design);
    void ShowDesign(TDesign* design);

    // ---- grid and alignment (status bar)
    void SetGridSize(int size);
    void SetSnap(bool on);
    void SetGridVisible(bool on);
    // SB_Left, SB_Up, SB_Down, SB_Right: one grid step (or `step` pixels).
    void MoveSelectionBy(int dx, int dy);
    void AlignSelection(int type);

    // ---- keys (Windows virtual-key codes, shift byte: bit 0 Shift, bit 1 Alt, bit 2 Ctrl)
    // `played`: the circuit plays the key (a hot-key sender), nobody typed it.
    void FormKeyDown(std::uint16_t key, std::uint8_t shift, bool played = false);
    void FormKeyUp(std::uint16_t key, std::uint8_t shift);
    // Qt key -> virtual-key code through the program's key map (core/keymap.h); 0 for unmapped keys.
    static std::uint16_t VirtualKey(int qtKey);

    // ---- clipboard, hints, messages
    // The client area as the clipboard gets it (tool panel collapsed, parked elements hidden).
    QImage GrabPanel();
    void CopyBtnClick();
    void PrintBtnClick();
    void ShowElementHint(const QString* text);
    // The hint shown during a run for the point (window coordinates): the Hint of the element there, empty
    // while designing, with the hints off, or over a decoration.
    QString RunHintAt(QPoint pos) const;
    // Whether the hints are shown: the run's own choice (F8, the hint button) while it lasts, else ShowHint.
    bool HintsShown() const { return m_runHints.value_or(Options.ShowHint); }
    // The display changed: a full-screen root design that is not aligned takes the screen's size.
    void DisplayChanged();
    void DisplayChanged(const QSize& screenSize);
    THintBox* HintBox() const { return m_hintBox; }
    // The panel-activation message: bits 0-11 panel number (1-based), bit 12 print.
    void SelectPanelMessage(int lparam);
    QToolButton* Button(const char* name) const;
    // Whether the tool bar shows the button: it shows a button through the action it holds the button in, and
    // a key of the tool bar acts only while its button shows.
    bool ButtonShown(const char* name) const;
    QWidget* StatusBar() const { return m_statusBar; }
    QWidget* ToolPanel() const { return m_toolPanel; }
    QWidget* HiddenParkingPanel() const { return m_hidden; }

    // ---- run integration (the main window's run start and stop)
    // After the run timers started: the window is shown and made the active one.
    void RunStarted();
    // After a stop: shows the given design (the root when none), publishes, comes to the front.
    void RunStopped(TDesign* shown = nullptr);
    // Shows the window above the others and makes it the active one, also when it is made anew before the
    // window system has answered. A dialog standing over the window (a box the run's start or stop showed)
    // keeps the keys: it is the window the user sees on top and types into.
    void ComeToFront();
    // The window is shown and the window system has answered its last map (a window made anew, for the run's
    // border, is not on the screen until then, however exposed Qt still counts its window).
    bool OnScreen() const;

    // ---- web link (web_link_window.cpp)
    // Stores the mode and connects (2; 1 only in run mode) or disconnects (0; 1 in design mode).
    void SetPublishMode(int mode);
    // The page lines of panel n (0-based), or of one element's details page.
    void BuildWebPage(int n, const AnsiString& elementName, QStringList& lines);
    void WritePageHeader(int n, QStringList& lines);
    // The head lines of a panel page; `refreshSoon` is the link's flag after an action (consumed here).
    void WritePageHead(QStringList& lines, bool& refreshSoon) const;
    // The line read after each page: the keep-alive string restores the counter, anything else costs one
    // unit, and at 0 the link goes.
    void CheckKeepAlive(const QString& line);
    // The main window's 10-second timer: reconnects while the publish mode asks for it and the counter lasts.
    void WebTimerTick(bool runActive);
    bool WebConnected() const;
    // Registration, on the main thread: the folder the server names is taken only when it is a real
    // directory of our own user (its "TempFiles" is made when missing); then the client number it assigned.
    bool AcceptWebServerFolder(const QString& folder);
    int WebClientNumber() const;
    void WebRegistered(int number);
    // A server whose folder is refused: the link goes and stays down until the next change of mode.
    void RefuseWebServer();
    // A web action, the query already decoded.
    void ApplyWebAction(const QString& query, std::uint8_t code);
    // The connection to the companion web server (nullptr before the first connect).
    TWebLink* WebLink() const { return m_webLink.get(); }

    // ---- files
    // The panel's parts of project, macro and library files: the design block, then the window block;
    // reads are transactions (the old elements go only when the whole file was read).
    PanelFileHooks FileHooks();
    // What the project file stores of the panel, without the window's bounds, active tab and state (they
    // change without asking to save); written without putting the designs in place, so the screen stays.
    void WriteStoredContent(TWriter& writer);
    void WriteWindowOptions(IniFile& file);
    void ReadWindowOptions(IniFile& file);
    // ---- settings files (settings_files.cpp)
    // F2: asks for a file name and writes the settings file.
    void SaveBtnClick();
    // F3: asks for a settings file and loads it.
    void OpenBtnClick();
    // Writes a settings file: every section the file had goes, then "Project", the window options and the
    // element sections. False (with a message) when it cannot be written.
    bool SaveSettingsFile(const QString& fileName);
    // The window section's key of the window state (0 normal, 1 minimised, 2 maximised), which also names the
    // project block's field when a value beyond them is refused.
    static constexpr const char* kWindowStateKey = "Window state";
    // Loads a settings file with its checks and messages; true when something was loaded. With `refusal`
    // (a web request) no box is shown: a file that is invalid or does not fit the project is not loaded and
    // the reason goes to `refusal`. During a run the question about a file that does not fit stands without
    // holding the run (false is returned meanwhile): Yes loads the file while the run it was asked in is on.
    bool LoadSettingsFile(const QString& fileName, QString* refusal = nullptr);
    // The window section of the run-state file only (after the options dialog): what changed since the note.
    void SaveDefaultOptions(const QString& projectPath);
    // Into the run-state file of another program (a compiled one, which reads the project as it is stored):
    // the window options and every element's section, as the next run here would start it, under the name a
    // read of the project gives it.
    void SaveDefaultSettingsCopy(IniFile& file);
    // What the panel holds now (window and element sections of the run-state file) counts as unedited: the
    // project was made, read or saved, or a run stopped. What differs from it at the next run start or save
    // is the user's (SaveEditedSettings).
    void NoteUneditedSettings();
    // IconFile := the name; the window icon from the file (OptionFile), the program's icon when it cannot be
    // loaded.
    void LoadIcon(const AnsiString& fileName);
    // The file of that name (its file part) in the program folder, or empty when there is none.
    static QString ProgramFolderCopy(const AnsiString& fileName);
    // The file the icon or help document name of the options stands for: the program folder's copy first,
    // else the name as stored (empty without a name). The compiler copies what this finds.
    static QString OptionFile(const AnsiString& fileName);
    QString HelpDocument() const { return OptionFile(Options.HelpFile); }
    // The project file as the host names it (empty for an unsaved project).
    QString ProjectFileName() const;
    // A new project: no elements, one panel, the options of a new project.
    void NewProject();

    // ---- IFrontPanel
    void SaveDefaultSettings(const QString& projectPath) override;
    void LoadDefaultSettings(const QString& projectPath) override;
    // With "Remember last setting" on and outside a run: what differs from what was noted as unedited is
    // written into an existing run-state file (a file not written yet holds nothing that could come back over
    // an edit): the window section whole, of an element the keys the user changed (with the keys that hold
    // one value with them, `TFP_Element::SettingsKeyGroup`), so the last run's other values stay.
    void SaveEditedSettings(const QString& projectPath) override;
    void CollectElementStates(std::vector<StateHolder>& out) override;
    void ConnectWebServer() override;
    void DisconnectWebServer() override;
    void ClearElements() override;
    void ResetElementsToDefault() override;
    bool RememberLastSetting() const override { return Options.AutoSave; }
    void WriteProjectPart(TWriter& writer) override;
    void ReadProjectPart(TReader& reader, int version) override;
    QString PanelName(int index) const override { return index >= 0 && index < TabCount() ? TabName(index) : QString(); }

protected:
    bool event(QEvent* e) override; // activation refreshes the transparent elements
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:

    void readProjectPart(TReader& reader, int version);
    // A checked settings file's window options and element sections; after the warning about a file that
    // does not fit, the notice to check and save it again.
    void applySettingsFile(IniFile& file, bool afterWarning);
    // The window's place, size and state from the window section (not during a settings list's load), then
    // run mode applied again.
    void readWindowPlace(IniFile& file);
    // The window's state (0 normal, 1 minimised, 2 maximised) and bounds as the files keep them. A
    // full-screen run's maximised window is the run's, not a state of the window: the files keep the normal
    // state and the place the window takes again when the run ends.
    int storedWindowState() const;
    QRect storedBounds() const;
    void buildToolPanel();
    void buildStatusBar();
    void buildPopup();
    void layoutChildren();
    // The scroll box holds the window's client area, or as much as the shown design's elements reach.
    void fitScrollBox(const QSize& view);
    void applyBorderStyle(TFormBorderStyle style);
    // New flags make the window system withdraw the window and map it again.
    void setFlagsNow(Qt::WindowFlags flags);
    // The window state as the widget or its window has it (placing a window clears only the widget's
    // maximised state), and a state given to both.
    Qt::WindowStates stateOnScreen() const;
    void setStateOnScreen(Qt::WindowStates state);
    // After the window manager answered a map (or the window was hidden): flags that waited for it, then
    // the frame bounds asked for before the decoration was known.
    void settleWindow();
    // The widget takes the geometry its window has on the screen.
    void takeWindowGeometry();
    void settleLater();
    // Shown, and the window manager has answered the map.
    bool framedOnScreen() const;
    const QMargins& decoration() const;
    // The frame asked for still applies: the program has not placed the window otherwise since.
    bool requestStands() const;
    bool fullScreenLost() const;
    void geometryChanged(const QEvent& e);
    void updateTabBarVisibility();
    void toolbarTick();
    void helpBtnClick();
    // F1 to F8 in run mode: the tool bar's actions.
    void toolbarKey(std::uint16_t key);
    // A tool-bar button's command (by button name), as a click gives it.
    void toolCommand(const char* name);
    // A dialog stands over the panel, or a window the circuit opened stands: the tool bar takes no command.
    static bool toolBarBlocked();
    void connectWebLink();
    void setRunModeCore(bool run);
    void beginRead();
    void commitRead();
    void abortRead();
    void writeFileBlocks(TWriter& w, FileKind kind);
    void writeWindowBlock(TWriter& w, bool placement);
    void beginWrite(FileKind kind);
    void endWrite();
    void readFileBlocks(TReader& r, int version);
    void removeElements(const std::vector<TFP_Element*>& elements, bool unbind);
    // The elements with run-state sections, in the order written: the element, the prefix its own code names
    // its section with, and the note of its component that says where the file holds its state (none for an
    // element without a component: its section keeps its present name).
    struct StateElement {
        TFP_Element* element;
        AnsiString prefix;
        StateSectionNote* note;
    };
    std::vector<StateElement> stateElements();
    // The section the element's own code reads and writes (its present name).
    static QString presentSection(const StateElement& e);
    // Where the file keeps an element's state: the name a save and a new read give it ("MainModul", the
    // title, the macro designs on the way, the component's designator); an element without a component
    // keeps its present name.
    QString elementStateSection(const StateElement& e) const;
    // The "key=value" lines an element writes into its section now.
    static QStringList elementLines(const StateElement& e);
    // The lines noted unedited: kept in its component's note, which a cut and paste takes along.
    static std::optional<QStringList>& unedited(const StateElement& e);
    // The window options and every element's section under the name a read gives it.
    void writeDefaultSettings(IniFile& file);
    // The window section's lines as written now.
    QStringList windowLines();
    // The window section between runs: into a file that has it, only the lines changed since the note (the
    // window's place as one), so that the place the last run left stays until the user moves the window.
    void writeEditedWindow(IniFile& file);

    bool m_runMode = false;
    bool m_runStarting = false;
    // The hints as F8 or the hint button switched them in this run; the project keeps ShowHint, and the stop
    // drops the run's choice.
    std::optional<bool> m_runHints;
    // The window section noted as unedited; nothing noted before the first note (a compiled program's first
    // run starts from its run-state file as it is).
    std::optional<QStringList> m_uneditedWindow;
    bool m_settingTab = false;
    bool m_designAlignClient = true;
    TFormBorderStyle m_borderStyle = TFormBorderStyle::Sizeable;
    // The frame the window had when it went full screen: its normal place, which it takes again on leaving.
    QRect m_normalBounds;
    // The frame the window has in the normal state: where a maximised or minimised window goes back to, which
    // the files keep with its state.
    QRect m_normalPlace;
    void noteNormalPlace(const QRect& frame, bool placed);
    // The frame is as large as the free area of the window's screen: a maximised window's.
    bool asLargeAsFreeArea(const QRect& frame) const;
    // A project's window block: its bounds as the normal place, in the state it was saved in.
    void placeAsRead(const QRect& bounds, Qt::WindowStates state);
    // The state for the widget and its window, or once the window manager has framed a window it maps.
    void askWindowState(Qt::WindowStates state);
    std::optional<Qt::WindowStates> m_stateAfterMap;
    // Shown and not yet exposed: the window manager has not finished taking the window. Withdrawing it
    // then (new flags hide and show it) can leave it unmapped for good, so new flags wait.
    bool m_mapPending = false;
    bool m_remapNormal = false; // the border change about to make the window anew maps it in the normal state
    // A maximised window asked to leave the state while mapped: its new flags wait for the window manager's
    // answer (an X window manager may keep the state of a window remapped before it answered).
    bool m_leavingMaximised = false;
    // The window manager gave the window its normal state back and has not placed it yet.
    bool m_restoring = false;
    // The window was asked to become the active one and has not been yet: a window made anew meanwhile (the
    // run's border) is asked again, unless a dialog shown since stands (a box the run shows, which the user
    // may be typing into).
    bool m_activationAsked = false;
    QList<QPointer<QWidget>> m_dialogsWhenAsked;
    bool otherWindowCameSinceAsked() const;
    QWidget* dialogStandingOver() const;
    void leaveMaximisedMapped();
    std::optional<Qt::WindowFlags> m_pendingFlags;
    // The frame's decoration (what the frame adds around the client area) as last measured on the screen.
    mutable QMargins m_decoration;
    // Frame bounds asked for while the window was not framed on the screen, applied at its next expose.
    std::optional<QRect> m_requestedFrame;
    QRect m_requestedClient; // the client geometry SetBounds gave the window for it
    bool m_settingBounds = false;
    bool m_settleQueued = false;
    TDesign* m_root = nullptr;
    QPointer<TDesign> m_current; // a macro's design may go while it is shown
    QPointer<TDesign> m_shown;
    QPointer<TDesign> m_shownBeforeWrite;
    QPointer<TDesign> m_shownParent;
    TDesignMenu* m_rootMenu = nullptr;

    QScrollArea* m_scrollArea = nullptr; // scroll bars when the shown design's elements reach past the window
    QWidget* m_scrollBox = nullptr;
    QWidget* m_toolPanel = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_splitter = nullptr;
    QToolBar* m_toolBar = nullptr;
    std::map<std::string, QAction*> m_toolActions; // the tool bar's action of each button, by button name
    std::map<std::string, std::function<void()>> m_toolCommands; // what a click on each button does
    // The tool-bar keys (bit n: F1 + n) that wait to act after the step, in the run counted.
    std::uint8_t m_toolKeysWaiting = 0;
    unsigned m_toolKeysRun = 0;
    QWidget* m_statusBar = nullptr;
    QWidget* m_hiddenParent = nullptr;
    QWidget* m_hidden = nullptr;
    QMenu* m_fpopup = nullptr;
    THintBox* m_hintBox = nullptr;
    QTimer m_timer1;
    int m_toolPanelHeight = 25;
    int m_statusHeight = 24;
    int m_snapSize = 16; // the size button that is down
    bool m_snap = true;

    // Read transaction.
    std::vector<TFP_Element*> m_oldElements;
    QByteArray m_savedWindowBlock;
    struct DesignFields {
        int border = 0, bevelWidth = 1, inner = 0, outer = 0;
        TColor background = 0, frame = 0;
        bool frameFromPanel = true, backgroundFromPanel = true;
        int webOrder = 0;
        bool published = true, titleRow = true;
        std::vector<AnsiString> header, footer;
    } m_savedDesign;
    bool m_reading = false;

    IFrontHost* m_host = nullptr;
    // The key event previewed last and its first receiver: the event passed on to the receiver's parents is
    // not previewed again.
    struct PreviewedKey {
        const QEvent* event = nullptr;
        int type = 0;
        int key = 0;
        quint64 timestamp = 0;
        QPointer<QWidget> receiver;
        bool SameEvent(const PreviewedKey& o) const
        {
            return event && event == o.event && type == o.type && key == o.key && timestamp == o.timestamp;
        }
    } m_previewed;
    QString m_lastSettingsFile; // the open dialog's file name: the save dialog proposes it
    std::unique_ptr<TWebLink> m_webLink;
    QElapsedTimer m_companionStarted;
};

// The program's front-panel window (nullptr when there is none).
TFrontplatte* FrontplatteWindow();

// Forms whose left lies beyond the screen's width or whose top beyond its height go to (50, 50), the next
// such one to (70, 70), and so on in steps of 20; the others stay.
std::vector<QPoint> KeepFormsOnScreen(const std::vector<QPoint>& positions, const QSize& screen);
// The same for every shown top-level window of the program, on the primary screen.
void KeepFormsOnScreen();

} // namespace mx
