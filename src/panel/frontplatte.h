#pragma once
// TFrontplatte: the front-panel window. It shows one design at a time (normally the root design, whose
// elements are spread over panels shown as tabs), switches between design mode (status bar with grid and
// alignment tools) and run mode (tool bar with the functions F1 to F8), copies the panel picture to the
// clipboard, forwards keys to the elements' hot keys and carries the panel's parts of the project file.
// It is the program's IFrontPanel and installs itself with SetFrontPanel.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "core/front_services.h"
#include "core/project_file.h"
#include "platform/types.h"

class QMenu;
class QTabBar;
class QToolBar;
class QToolButton;

namespace mx {

class IniFile;
class TDesign;
class TDesignMenu;
class TFP_Element;
class THintBox;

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
    bool CenterOnPage = false;
    bool Background = true;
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
    TDesign* RootDesign() const { return m_root; }
    TDesign* CurrentDesign() const;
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
    // The bounds as files and RestoreBounds keep them: the frame's position, the client area's size.
    QRect Bounds() const;
    void SetBounds(const QRect& bounds);
    // Where a window frame goes to stay on the screen: left and top at least the screen's, then moved back
    // by what lies beyond the right and the bottom edge.
    static QPoint KeepOnScreen(const QRect& frame, const QRect& screen);
    // Moves the window onto the screen it is on (its available area).
    void KeepPanelOnScreen();
    // Sets the title, the caption while the root is shown, the root design's name and the panel title.
    void SetTitle(const AnsiString& title);

    // ---- hooks of the main window
    std::function<void()> OnStopRequest;    // Esc, closing the window during a run
    std::function<void()> OnStartRequest;   // F9
    std::function<void()> OnHardwareConfig; // F6
    std::function<void()> OnAppConfig;      // application configuration button
    std::function<void()> OnCloseRequest;   // closing the window of a compiled program
    // Later parts of the panel: the options dialog, printing, settings files, the web link.
    std::function<void()> OnSetupDialog;
    std::function<void(bool preview)> OnPrint;
    std::function<void()> OnSaveSettingsFile;
    std::function<void()> OnOpenSettingsFile;
    std::function<void()> OnConnectWebServer;
    std::function<void()> OnDisconnectWebServer;
    // Hot-key receiving components of the circuit.
    std::function<void(std::uint16_t key, std::uint8_t shift)> OnReceiverKeyDown;
    std::function<void(std::uint16_t key)> OnReceiverKeyUp;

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
    void FormKeyDown(std::uint16_t key, std::uint8_t shift);
    void FormKeyUp(std::uint16_t key, std::uint8_t shift);
    // Qt key -> virtual-key code through the program's key map (core/keymap.h); 0 for unmapped keys.
    static std::uint16_t VirtualKey(int qtKey);

    // ---- clipboard, hints, messages
    // The client area as the clipboard gets it (tool panel collapsed, parked elements hidden).
    QImage GrabPanel();
    void CopyBtnClick();
    void PrintBtnClick();
    void ShowElementHint(const QString* text);
    // The display changed: a full-screen root design that is not aligned takes the screen's size.
    void DisplayChanged();
    void DisplayChanged(const QSize& screenSize);
    THintBox* HintBox() const { return m_hintBox; }
    // The panel-activation message: bits 0-11 panel number (1-based), bit 12 print.
    void SelectPanelMessage(int lparam);
    QToolButton* Button(const char* name) const;
    QWidget* StatusBar() const { return m_statusBar; }
    QWidget* ToolPanel() const { return m_toolPanel; }
    QWidget* HiddenParkingPanel() const { return m_hidden; }

    // ---- run integration (the main window's run start and stop)
    // After the run timers started: the window is shown.
    void RunStarted();
    // After a stop: shows the given design (the root when none), publishes, comes to the front.
    void RunStopped(TDesign* shown = nullptr);
    void SetPublishMode(int mode) { PublishMode = std::uint8_t(std::clamp(mode, 0, 2)); }

    // ---- files
    // The panel's parts of project, macro and library files: the design block, then the window block;
    // reads are transactions (the old elements go only when the whole file was read).
    PanelFileHooks FileHooks();
    void WriteWindowOptions(IniFile& file);
    void ReadWindowOptions(IniFile& file);
    // A new project: no elements, one panel, the options of a new project.
    void NewProject();

    // ---- IFrontPanel
    void SaveDefaultSettings(const QString& projectPath) override;
    void LoadDefaultSettings(const QString& projectPath) override;
    void ConnectWebServer() override;
    void DisconnectWebServer() override;
    void ClearElements() override;
    void ResetElementsToDefault() override;
    bool RememberLastSetting() const override { return Options.AutoSave; }
    void WriteProjectPart(TWriter& writer) override;
    void ReadProjectPart(TReader& reader, int version) override;

protected:
    bool event(QEvent* e) override; // activation refreshes the transparent elements
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildToolPanel();
    void buildStatusBar();
    void buildPopup();
    void layoutChildren();
    void applyBorderStyle(TFormBorderStyle style);
    void updateTabBarVisibility();
    void toolbarTick();
    void helpBtnClick();
    void setRunModeCore(bool run);
    void beginRead();
    void commitRead();
    void abortRead();
    void writeFileBlocks(TWriter& w, FileKind kind);
    void beginWrite(FileKind kind);
    void endWrite();
    void readFileBlocks(TReader& r, int version);
    void removeElements(const std::vector<TFP_Element*>& elements, bool unbind);

    bool m_runMode = false;
    bool m_runStarting = false;
    bool m_settingTab = false;
    bool m_designAlignClient = true;
    TFormBorderStyle m_borderStyle = TFormBorderStyle::Sizeable;
    TDesign* m_root = nullptr;
    QPointer<TDesign> m_current; // a macro's design may go while it is shown
    QPointer<TDesign> m_shown;
    QPointer<TDesign> m_shownBeforeWrite;
    QPointer<TDesign> m_shownParent;
    QRect m_shownBounds;
    TDesignMenu* m_rootMenu = nullptr;

    QWidget* m_scrollBox = nullptr;
    QWidget* m_toolPanel = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_splitter = nullptr;
    QToolBar* m_toolBar = nullptr;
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
};

// The program's front-panel window (nullptr when there is none).
TFrontplatte* FrontplatteWindow();

// Forms whose left lies beyond the screen's width or whose top beyond its height go to (50, 50), the next
// such one to (70, 70), and so on in steps of 20; the others stay.
std::vector<QPoint> KeepFormsOnScreen(const std::vector<QPoint>& positions, const QSize& screen);
// The same for every shown top-level window of the program, on the primary screen.
void KeepFormsOnScreen();

} // namespace mx
