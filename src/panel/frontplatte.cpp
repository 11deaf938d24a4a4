#include "panel/frontplatte.h"

#include <optional>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include "core/colors.h"
#include "core/component.h"
#include "core/folders.h"
#include "core/keymap.h"
#include "core/macro.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/state_sections.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/circuit_windows.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "panel/popup_escape.h"
#include "panel/screen_place.h"
#include "panel/sizer.h"
#include "panel/text_room.h"
#include "panel/user_text.h"
#include "panel/web_link.h"
#include "platform/icons.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

QPointer<TFrontplatte> g_window;

constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkLeft = 0x25;
constexpr std::uint16_t kVkUp = 0x26;
constexpr std::uint16_t kVkRight = 0x27;
constexpr std::uint16_t kVkDown = 0x28;
constexpr std::uint16_t kVkF1 = 0x70;
constexpr std::uint16_t kVkF9 = 0x78;
constexpr int kTitleField = TFrontplatte::kTitleLength + 1;
const QString kSection = QStringLiteral("Marlivox");
const char* const kPrefix = "MainModul";

QString titleFor()
{
    return Lang3Q("Frontplatte", "Front panel", "Panneau de contrôle");
}

// Help documents are opened by the desktop, so only document types are passed on: a project or a settings
// file must not make the program start another program.
bool isDocument(const QString& path)
{
    static const QStringList kinds = {QStringLiteral("pdf"), QStringLiteral("htm"), QStringLiteral("html"),
                                      QStringLiteral("txt"), QStringLiteral("chm"), QStringLiteral("rtf")};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

TFrontplatte* FrontplatteWindow()
{
    return g_window;
}

// ---- creation
// -----------------------------------------------------------------------------------------------

namespace {

// The window's scroll box: no frame, no focus of its own, and the keys stay with the panel's elements and
// hot keys rather than scrolling.
class PanelScrollArea : public QScrollArea {
public:
    explicit PanelScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("ScrollArea"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(false);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
};

} // namespace

TFrontplatte::TFrontplatte(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFrontplatte"));
    // 1. parking panel and grid
    m_hiddenParent = new QWidget(this);
    m_hiddenParent->setObjectName(QStringLiteral("HiddenParentPanel"));
    m_hiddenParent->setGeometry(-100, -100, 100, 100);
    m_hidden = new QWidget(m_hiddenParent);
    m_hidden->setObjectName(QStringLiteral("HiddenPanel"));
    m_hidden->setGeometry(0, 0, 100, 100);
    SetHiddenPanel(m_hidden);
    Panel().GridSize = 16;
    Panel().GridVisible = false;
    Panel().GridColour = 8421504;

    m_scrollArea = new PanelScrollArea(this);
    m_scrollBox = new QWidget();
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox"));
    m_scrollArea->setWidget(m_scrollBox);
    buildToolPanel();
    buildStatusBar();
    buildPopup();

    // 2. texts and options
    Title = QToAnsi(titleFor());
    Options = FrontOptions{};
    {
        const QSignalBlocker block(Button("HintBtn"));
        Button("HintBtn")->setChecked(Options.ShowHint);
    }

    // 4. colour
    Panel().PanelColour = kDefaultPanelColour;
    setAutoFillBackground(true);
    setPalette(QPalette(WinColor(Panel().PanelColour)));

    // 5. the root design
    m_root = new TDesign();
    m_root->setParent(m_scrollBox);
    m_root->MayMoveToPanel = true;
    m_root->OnHint = [this](const QString* text) { ShowElementHint(text); };
    m_rootMenu = InstallDesignContextMenu(*m_root);
    m_rootMenu->Tabs.count = [this] { return TabCount(); };
    m_rootMenu->Tabs.caption = [this](int i) { return TabName(i); };
    m_rootMenu->Tabs.addPanel = [this] { AddPanel(); };
    m_rootMenu->Tabs.moveSelectionToNewPanel = [this] { MoveSelectionToNewPanel(); };
    m_rootMenu->Tabs.moveSelectionToPanel = [this](int i) { MoveSelectionToPanelAndShow(i); };
    m_root->ElementName = Title;
    Panel().PanelTitle = Title;
    m_current = m_root;

    // 6. one panel
    ClearTabs();
    AddTab(AnsiToQ(TDesign::DefaultPanelName(0)));

    // 7. hint box, bounds
    m_hintBox = new THintBox(m_scrollBox);
    SetBounds(QRect(645, 309, 415, 309));
    // On the screen from the start, as a project read keeps it: a new project saved and read again on a small
    // screen stays where it was.
    KeepPanelOnScreen();
    RestoreBounds = Bounds();

    // 8. design mode
    m_runMode = true;
    SetRunMode(false);
    ShowDesign(m_root);

    // 9. published
    g_window = this;
    SetFrontPanel(this);
    Options.ToolbarMode = 0;
    WebServerPath = QToAnsi(ProgramFolder()) + "MxWebServer\\MxWebServer10.exe";

    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, [this] { toolbarTick(); });
    m_timer1.start();
    qApp->installEventFilter(this);
    WatchPopupEscape();

    // A display change on any screen (resolution, a screen plugged in) resizes a full-screen root design.
    auto watch = [this](QScreen* s) {
        connect(s, &QScreen::geometryChanged, this, [this] { DisplayChanged(); });
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
}

TFrontplatte::~TFrontplatte()
{
    m_webLink.reset(); // its workers end before the panel goes
    qApp->removeEventFilter(this);
    m_timer1.stop();
    if (FrontPanel() == this)
        SetFrontPanel(nullptr);
    if (HiddenPanel() == m_hidden)
        SetHiddenPanel(nullptr);
    // Components that outlive the panel must not reach freed elements; the links are dropped without
    // touching components that may be gone already.
    for (TFP_Element* el : m_root->Elements())
        el->OwnerComponent = nullptr;
    delete m_root;
    m_root = nullptr;
}

void TFrontplatte::buildToolPanel()
{
    m_toolPanel = new QWidget(this);
    m_toolPanel->setObjectName(QStringLiteral("NewToolPanel"));
    // The strip is a panel of its own in the system's button face, not the panel colour: its icons and tabs
    // stay readable on a black or white panel.
    m_toolPanel->setPalette(ElementPalette());
    m_toolPanel->setAutoFillBackground(true);
    m_toolPanel->setMouseTracking(true);
    m_toolPanel->installEventFilter(this);
    m_tabs = new QTabBar(m_toolPanel);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) {
        if (!m_settingTab)
            TabControl1Change();
    });
    connect(m_tabs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!Editing())
            return;
        PreparePanelPopup();
        m_fpopup->popup(m_tabs->mapToGlobal(pos));
    });
    m_splitter = new QWidget(m_toolPanel);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setEnabled(false);
    m_toolBar = new QToolBar(m_toolPanel);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setIconSize(QSize(16, 16));
    struct B {
        const char* name;
        const char* icon;
        std::function<void()> action;
    };
    const B buttons[] = {
        {"OpenBtn", "open", [this] { OpenBtnClick(); }},
        {"SaveBtn", "save", [this] { SaveBtnClick(); }},
        {"PrintBtn", "print", [this] { PrintBtnClick(); }},
        {"CopyBtn", "copy", [this] { CopyBtnClick(); }},
        {"InternalBtn", "configure",
         [this] {
             if (m_host)
                 m_host->PanelAppConfig();
         }},
        {"HWBtn", "hardware",
         [this] {
             if (m_host)
                 m_host->PanelHardwareConfig();
         }},
        {"DlgBtn", "panel-configure", [this] { SetupBtnClick(); }},
        {"HintBtn", "hint", nullptr},
        {"HelpBtn", "help", [this] { helpBtnClick(); }},
    };
    for (const B& b : buttons) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setIcon(ProgramIcon(QLatin1String(b.icon)));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        if (b.action) {
            m_toolCommands[b.name] = b.action;
            connect(button, &QToolButton::clicked, this, [this, name = b.name] { toolCommand(name); });
        }
        m_toolActions[b.name] = m_toolBar->addWidget(button);
    }
    QToolButton* hint = Button("HintBtn");
    hint->setCheckable(true);
    // The button shows only in a run and switches the hints for that run alone: the stop gives the project's
    // choice back, so a run stopped leaves nothing to save. Every programmatic setting blocks the signal.
    connect(hint, &QToolButton::toggled, this, [this](bool down) { m_runHints = down; });
    Button("OpenBtn")->setToolTip(
        Lang3Q("Einstellungen laden... (F3)", "Load setting... F3", "Charger réglages... F3"));
    Button("SaveBtn")->setToolTip(
        Lang3Q("Einstellungen speichern... (F2)", "Save setting... F2", "Sauvegarder réglages... F2"));
    Button("PrintBtn")
        ->setToolTip(Lang3Q("Frontplatte drucken... (F5)", "Print front panel... F5",
                            "Imprimer panneau de contrôle... F5"));
    Button("CopyBtn")->setToolTip(Lang3Q("Frontplatte in Zwischenablage kopieren (F4)",
                                         "Copy front panel to clipboard F4",
                                         "Copier panneau de contrôle dans presse-papiers F4"));
    hint->setToolTip(
        Lang3Q("Hinweistexte ein-/ausschalten (F8)", "Hints on/off F8", "Commentaires on/off F8"));
    Button("HelpBtn")->setToolTip(Lang3Q("Hilfedokument anzeigen... (F1)", "Show help document... F1",
                                         "Montrer document d´aide... F1"));
    const QString konfig = TranslateQ("Konfiguration") + QStringLiteral(": ");
    Button("InternalBtn")->setToolTip(konfig + TranslateQ("Anwendung") + QStringLiteral("..."));
    Button("HWBtn")->setToolTip(konfig + TranslateQ("Hardware") + QStringLiteral("... F6"));
    Button("DlgBtn")->setToolTip(konfig + TranslateQ("Frontplatte") + QStringLiteral("... F7"));
}

void TFrontplatte::buildStatusBar()
{
    m_statusBar = new QWidget(this);
    m_statusBar->setObjectName(QStringLiteral("Statusbar"));
    // Button face like the tool strip, whatever the panel colour.
    m_statusBar->setPalette(ElementPalette());
    m_statusBar->setAutoFillBackground(true);
    m_statusBar->setMouseTracking(true);
    m_statusBar->installEventFilter(this);
    int x = 2;
    // A caption, or an icon of the program's set when `text` names one ("icon:move-left"). A caption's width
    // is the least; the button grows to its text.
    auto add = [this, &x](const char* name, const QString& text, const QString& hint, int width) {
        auto* b = new QToolButton(m_statusBar);
        b->setObjectName(QString::fromLatin1(name));
        if (text.startsWith(QLatin1String("icon:"))) {
            b->setIcon(ProgramIcon(text.mid(5)));
            b->setIconSize(QSize(16, 16));
        } else {
            b->setText(text);
            if (!text.isEmpty())
                width = GrownWidth(width, {b});
        }
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setGeometry(x, 1, width, 22);
        x += width + 1;
        return b;
    };
    QToolButton* raster = add("SB_Raster", Lang3Q("Raster", "Grid", "Grille"),
                              Lang3Q("Rasterfang ein/aus", "Capture on/off", "Capture on/off"), 44);
    raster->setCheckable(true);
    raster->setChecked(true);
    connect(raster, &QToolButton::toggled, this, [this](bool on) { SetSnap(on); });
    for (int size : {4, 8, 16, 32}) {
        const QByteArray name = "SB_R" + QByteArray::number(size);
        QToolButton* b = add(name.constData(), QString::number(size),
                             Lang3Q("Raster: ", "Grid: ", "Grille: ") + QString::number(size) +
                                 Lang3Q(" Pixel", " pixels", " pixels"),
                             24);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setChecked(size == 16);
        connect(b, &QToolButton::clicked, this, [this, size] { SetGridSize(size); });
    }
    QToolButton* show = add("SB_ZeichneRaster", QStringLiteral("icon:show-grid"),
                            Lang3Q("Raster einblenden", "Show grid", "Montrer grille"), 22);
    show->setCheckable(true);
    connect(show, &QToolButton::toggled, this, [this](bool on) { SetGridVisible(on); });
    QToolButton* colour =
        add("GridColorBtn", QString(), Lang3Q("Rasterfarbe", "Grid colour", "Couleur grille"), 22);
    // The button shows the grid colour.
    auto swatch = [colour] {
        QPixmap p(14, 14);
        p.fill(WinColor(Panel().GridColour));
        colour->setIcon(QIcon(p));
    };
    swatch();
    connect(colour, &QToolButton::clicked, this, [this, swatch] {
        TColor c = Panel().GridColour;
        const auto& pick = GetPropPageServices().pickColor;
        if (pick && pick(c)) {
            Panel().GridColour = c;
            swatch();
            if (m_current) {
                m_current->update();
                m_current->RefreshTransparentElements();
            }
        }
    });
    x += 6;
    const int g = 0;
    (void)g;
    auto move = [this](int dx, int dy) {
        return [this, dx, dy] { MoveSelectionBy(dx * Panel().GridSize, dy * Panel().GridSize); };
    };
    connect(add("SB_Left", QStringLiteral("icon:move-left"),
                Lang3Q("Nach links verschieben", "Move left", "Déplacer à gauche"), 22),
            &QToolButton::clicked, this, move(-1, 0));
    connect(add("SB_Up", QStringLiteral("icon:move-up"),
                Lang3Q("Nach oben verschieben", "Move up", "Déplacer en haut"), 22),
            &QToolButton::clicked, this, move(0, -1));
    connect(add("SB_Down", QStringLiteral("icon:move-down"),
                Lang3Q("Nach unten verschieben", "Move down", "Déplacer en bas"), 22),
            &QToolButton::clicked, this, move(0, 1));
    connect(add("SB_Right", QStringLiteral("icon:move-right"),
                Lang3Q("Nach rechts verschieben", "Move right", "Déplacer à droite"), 22),
            &QToolButton::clicked, this, move(1, 0));
    x += 6;
    struct A {
        const char* name;
        const char* text;
        int type;
        QString hint;
    };
    const A aligns[] = {
        {"ar_Links_Btn", "icon:align-left", 0, Lang3Q("Links ausrichten", "Adjust left", "Ajuster à gauche")},
        {"ar_Rechts_Btn", "icon:align-right", 1,
         Lang3Q("Rechts ausrichten", "Adjust right", "Ajuster à droite")},
        {"ar_Oben_Btn", "icon:align-top", 2, Lang3Q("Oben ausrichten", "Adjust top", "Ajuster en haut")},
        {"ar_Unten_Btn", "icon:align-bottom", 3,
         Lang3Q("Unten ausrichten", "Adjust bottom", "Ajuster en bas")},
        {"SpeedButton3", "icon:align-center-h", 4,
         Lang3Q("Mittig ausrichten", "Adjust center", "Ajuster au centre")},
        {"SpeedButton4", "icon:align-center-v", 5,
         Lang3Q("Mittig ausrichten", "Adjust center", "Ajuster au centre")},
    };
    for (const A& a : aligns) {
        const int type = a.type;
        connect(add(a.name, QString::fromLatin1(a.text), a.hint, 22), &QToolButton::clicked, this,
                [this, type] { AlignSelection(type); });
    }
}

void TFrontplatte::buildPopup()
{
    m_fpopup = new QMenu(this);
    m_fpopup->setObjectName(QStringLiteral("FPopup"));
    auto add = [this](const char* name, const QString& text, std::function<void()> action) {
        QAction* a = m_fpopup->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(action));
        return a;
    };
    add("Umbenennen", TranslateQ("Eigenschaften") + QStringLiteral("..."), [this] { UmbenennenClick(); });
    m_fpopup->addSeparator()->setObjectName(QStringLiteral("N3"));
    add("Nachlinks1", Lang3Q("Nach links setzen", "Move left", "Déplacer à gauche"),
        [this] { Nachlinks1Click(); });
    add("Nachrechts1", Lang3Q("Nach rechts setzen", "Move right", "Déplacer à droite"),
        [this] { Nachrechts1Click(); });
    m_fpopup->addSeparator()->setObjectName(QStringLiteral("N1"));
    add("NeueFrontplatte1",
        Lang3Q("Neue Frontplatte hinzufügen", "Add new front panel", "Ajouter nouveau panneau de contrôle"),
        [this] { NeueFrontplatte1Click(); });
    m_fpopup->addSeparator()->setObjectName(QStringLiteral("N2"));
    add("Lschen1", Lang3Q("Frontplatte löschen", "Remove front panel", "Enlever panneau decontrôle"),
        [this] { Lschen1Click(); });
    connect(m_fpopup, &QMenu::aboutToShow, this, [this] { PreparePanelPopup(); });
}

void TFrontplatte::PreparePanelPopup()
{
    for (QAction* a : m_fpopup->actions()) {
        if (a->objectName() == QLatin1String("Nachlinks1"))
            a->setEnabled(TabIndex() > 0);
        else if (a->objectName() == QLatin1String("Nachrechts1"))
            a->setEnabled(TabIndex() < TabCount() - 1);
    }
}

QToolButton* TFrontplatte::Button(const char* name) const
{
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

bool TFrontplatte::ButtonShown(const char* name) const
{
    const auto it = m_toolActions.find(name);
    return it != m_toolActions.end() && it->second->isVisible();
}

bool TFrontplatte::Editing() const
{
    return !m_runMode && !IsRuntimeMode();
}

void TFrontplatte::SetTitle(const AnsiString& title)
{
    Title = title;
    if (m_root) {
        m_root->ElementName = title;
        if (m_current == m_root)
            setWindowTitle(AnsiToQ(title));
    }
    Panel().PanelTitle = title;
}

QRect TFrontplatte::Bounds() const
{
    if (requestStands())
        return *m_requestedFrame;
    return geometry().marginsAdded(decoration());
}

bool TFrontplatte::requestStands() const
{
    // A shown window drops the request when the program moves it (geometryChanged); a hidden one gets no
    // move events, so its geometry tells.
    return m_requestedFrame && (isVisible() || geometry() == m_requestedClient);
}

void TFrontplatte::geometryChanged(const QEvent& e)
{
    // The window manager's own placing (spontaneous) leaves the request; the program placing the window
    // otherwise (a move, the user's size in a test, the pending events of a hidden window's moves) ends it.
    if (m_requestedFrame && !m_settingBounds && !e.spontaneous() && geometry() != m_requestedClient)
        m_requestedFrame.reset();
    // The window manager has placed a window it gave back its normal state once the window's own frame is no
    // longer the maximised one (not the frame asked for, which Bounds() gives while it stands): it may move
    // the window first, and tell its normal decoration only with the new size.
    if (m_restoring && e.spontaneous() && !asLargeAsFreeArea(geometry().marginsAdded(decoration()))) {
        m_restoring = false;
        settleLater();
    }
    if (framedOnScreen() && !m_settingBounds)
        noteNormalPlace(Bounds(), false);
}

void TFrontplatte::placeAsRead(const QRect& bounds, Qt::WindowStates state)
{
    // A full-screen run holds the window: the bounds are the place it takes again after the run, and a
    // full-screen run's window is normal after it whatever state was read. Asking the window manager for the
    // normal state and at once for full screen again leaves the window as it was, and the widget at the
    // bounds placed meanwhile, in a corner of the screen.
    if (m_borderStyle == TFormBorderStyle::None) {
        m_normalBounds = bounds;
        return;
    }
    // The bounds are the window's normal place. A maximised window that is to be normal leaves the state
    // first (on X11 as at the end of a full-screen run) and then takes them; one that is to be maximised
    // is placed there and maximised, so that it goes back there when the user restores it.
    const bool maximisedNow = stateOnScreen() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (maximisedNow && !(state & Qt::WindowMaximized)) {
        if (framedOnScreen() && QGuiApplication::platformName() == QLatin1String("xcb"))
            leaveMaximisedMapped();
        else
            askWindowState(Qt::WindowNoState);
    }
    // Placing a maximised window would end its state.
    if (!maximisedNow || !(state & Qt::WindowMaximized))
        SetBounds(bounds);
    m_normalPlace = bounds;
    if (state != (stateOnScreen() & (Qt::WindowMaximized | Qt::WindowMinimized)) &&
        (state != Qt::WindowNoState || !maximisedNow))
        askWindowState(state);
}

void TFrontplatte::askWindowState(Qt::WindowStates state)
{
    // A state asked for while the window manager maps the window may be dropped: it is asked once framed.
    if (isVisible() && m_mapPending) {
        m_stateAfterMap = state;
        return;
    }
    m_stateAfterMap.reset();
    setStateOnScreen(state);
}

void TFrontplatte::noteNormalPlace(const QRect& frame, bool placed)
{
    // A full-screen run's window keeps its normal place in m_normalBounds. The program's own place for the
    // window is its normal one; a frame the window system tells of a maximised or minimised window is none,
    // nor is one as large as the screen's free area, which a window manager may tell before the state.
    if (m_borderStyle == TFormBorderStyle::None)
        return;
    if (!placed &&
        ((stateOnScreen() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) ||
         asLargeAsFreeArea(frame)))
        return;
    m_normalPlace = frame;
}

bool TFrontplatte::asLargeAsFreeArea(const QRect& frame) const
{
    const QScreen* s = screen();
    return s && frame.width() >= s->availableGeometry().width() && frame.height() >= s->availableGeometry().height();
}

bool TFrontplatte::framedOnScreen() const
{
    const QWindow* w = windowHandle();
    return isVisible() && !m_mapPending && !m_leavingMaximised && w && w->isExposed();
}

bool TFrontplatte::OnScreen() const
{
    const QWindow* w = windowHandle();
    return isVisible() && !m_mapPending && w && w->isExposed();
}

const QMargins& TFrontplatte::decoration() const
{
    // While the window is on the screen the window system's frame is the truth (it may change, e.g. when
    // maximised); a hidden window keeps the last decoration it had.
    if (framedOnScreen())
        m_decoration = windowHandle()->frameMargins();
    return m_decoration;
}

QSize TFrontplatte::ClientSizeFor(const QSize& frame, const QMargins& decoration)
{
    return QSize(std::max(0, frame.width() - decoration.left() - decoration.right()),
                 std::max(0, frame.height() - decoration.top() - decoration.bottom()));
}

void TFrontplatte::SetBounds(const QRect& bounds)
{
    noteNormalPlace(bounds, true);
    m_settingBounds = true;
    if (framedOnScreen()) {
        // The client area goes inside the frame the window system reports now (Qt's own idea of the frame
        // may lag behind the window manager).
        m_requestedFrame.reset();
        const QMargins& d = decoration();
        setGeometry(QRect(bounds.topLeft() + QPoint(d.left(), d.top()), ClientSizeFor(bounds.size(), d)));
    } else {
        // Until the window manager frames the window its decoration is unknown (a hidden window's may change
        // when it is shown again): the frame asked for is kept and applied at the window's expose, so that a
        // project read before the first show, or a border changed just now, does not grow the window by its
        // decoration. Meanwhile the last decoration seen is the best guess.
        m_requestedFrame = bounds;
        move(bounds.topLeft());
        resize(ClientSizeFor(bounds.size(), m_decoration));
    }
    m_settingBounds = false;
    m_requestedClient = geometry();
}

void TFrontplatte::KeepPanelOnScreen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const QRect frame = Bounds();
    if (const QRect to = FitOnScreen(frame, area); to != frame)
        SetBounds(to);
    // Design mode and the end of a full-screen run give the window these bounds again, and a maximised
    // window goes back to its normal place.
    if (RestoreBounds.isValid())
        RestoreBounds = FitOnScreen(RestoreBounds, area);
    if (m_normalPlace.isValid())
        m_normalPlace = FitOnScreen(m_normalPlace, area);
}

std::vector<QPoint> KeepFormsOnScreen(const std::vector<QPoint>& positions, const QSize& screen)
{
    std::vector<QPoint> moved = positions;
    int next = 50;
    for (QPoint& p : moved)
        if (p.x() > screen.width() || p.y() > screen.height()) {
            p = QPoint(next, next);
            next += 20;
        }
    return moved;
}

void KeepFormsOnScreen()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    std::vector<QWidget*> forms;
    std::vector<QPoint> positions;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && !w->isHidden() && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip) {
            forms.push_back(w);
            auto* panel = qobject_cast<TFrontplatte*>(w);
            positions.push_back(panel ? panel->Bounds().topLeft() : w->pos());
        }
    const std::vector<QPoint> moved = KeepFormsOnScreen(positions, s->size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (moved[i] == positions[i])
            continue;
        // The panel keeps the frame size it was given, also before the window manager framed it.
        if (auto* panel = qobject_cast<TFrontplatte*>(forms[i]))
            panel->SetBounds(QRect(moved[i], panel->Bounds().size()));
        else
            forms[i]->move(moved[i]);
    }
}

// ---- layout
// -------------------------------------------------------------------------------------------------

void TFrontplatte::layoutChildren()
{
    const int w = width(), h = height();
    const int status =
        m_statusBar->isVisible() || (!isVisible() && !m_statusBar->isHidden()) ? m_statusHeight : 0;
    m_scrollArea->setGeometry(0, 0, w, std::max(0, h - status));
    fitScrollBox(m_scrollArea->size());
    m_statusBar->setGeometry(0, h - m_statusHeight, w, m_statusHeight);
    m_toolPanel->setGeometry(0, 0, w, m_toolPanelHeight);
    m_toolPanel->raise();
    const QSize tb = m_toolBar->sizeHint();
    m_toolBar->setGeometry(std::max(0, w - tb.width()), 0, tb.width(), 25);
    const int splitterWidth = m_splitter->isHidden() ? 0 : 2;
    m_splitter->setGeometry(std::max(0, w - tb.width() - splitterWidth), 0, splitterWidth, 25);
    m_tabs->setGeometry(0, 0, std::max(0, w - tb.width() - splitterWidth), 25);
    if (m_current && m_designAlignClient && m_current->parentWidget() == m_scrollBox)
        m_current->setGeometry(m_scrollBox->rect());
}

void TFrontplatte::fitScrollBox(const QSize& view)
{
    // How far the elements of the shown panel reach (a selected one through its frame); elements of other
    // panels are parked elsewhere.
    QRect reach;
    if (m_current && m_current->parentWidget() == m_scrollBox) {
        reach = m_designAlignClient ? QRect() : m_current->geometry();
        for (TFP_Element* el : m_current->Elements()) {
            QWidget* shown = el->parentWidget() == m_current.data() ? static_cast<QWidget*>(el)
                             : el->parentWidget() && el->parentWidget()->parentWidget() == m_current.data()
                                 ? el->parentWidget()
                                 : nullptr;
            if (shown && !shown->isHidden())
                reach |= shown->geometry().translated(m_current->pos());
        }
    }
    const QSize content(std::max(0, reach.right() + 1), std::max(0, reach.bottom() + 1));
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollArea);
    bool wide = content.width() > view.width();
    bool tall = content.height() > view.height();
    wide = wide || (tall && content.width() > view.width() - bar);
    tall = tall || (wide && content.height() > view.height() - bar);
    const QSize inside(view.width() - (tall ? bar : 0), view.height() - (wide ? bar : 0));
    m_scrollBox->resize(inside.expandedTo(content));
}

void TFrontplatte::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    geometryChanged(*e);
}

void TFrontplatte::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    geometryChanged(*e);
    layoutChildren();
    if (m_current)
        m_current->RefreshPending = true;
}

void TFrontplatte::DisplayChanged()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s)
        DisplayChanged(s->geometry().size());
}

void TFrontplatte::DisplayChanged(const QSize& screenSize)
{
    // The root follows the client area only while it is shown without full screen.
    const bool rootAligned = m_shown == m_root && m_designAlignClient;
    if (Options.FullScreen && !rootAligned)
        m_root->resize(screenSize);
}

bool TFrontplatte::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && m_current)
        m_current->RefreshTransparentElements();
    if (e->type() == QEvent::ToolTip) {
        // Elements without a tool tip of their own pass the request up to here.
        auto* help = static_cast<QHelpEvent*>(e);
        const QString hint = RunHintAt(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), AsTyped(hint, ShownIn::RichText), this);
        return true;
    }
    return QWidget::event(e);
}

QString TFrontplatte::RunHintAt(QPoint pos) const
{
    if (Editing() || !HintsShown())
        return QString();
    for (QWidget* w = childAt(pos); w && w != this; w = w->parentWidget()) {
        auto* el = dynamic_cast<TFP_Element*>(w);
        if (!el || dynamic_cast<TDesign*>(el))
            continue;
        return TDesign::IsDecoration(el) ? QString() : AnsiToQ(el->Hint);
    }
    return QString();
}

void TFrontplatte::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The window manager answers the map with the window's next expose (Qt may still count the window as
    // exposed from before a hide until then).
    if (QWindow* w = windowHandle())
        w->installEventFilter(this);
    m_mapPending = true;
    layoutChildren();
    if (m_current == m_root)
        TabControl1Change();
}

void TFrontplatte::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    m_mapPending = false;
    m_leavingMaximised = false;
    if (m_pendingFlags)
        settleLater();
}

void TFrontplatte::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        m_activationAsked = false;
    // A frame asked for while maximised is the size the window gets back; a full-screen run that lost its
    // state asks for it again. A window the window manager gives back its normal state takes the frame once
    // the window manager has placed it: the decoration it reports until then is the maximised window's.
    if (e->type() == QEvent::WindowStateChange && requestStands() && !fullScreenLost() &&
        (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMaximized) &&
        !(stateOnScreen() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
        framedOnScreen()) {
        constexpr int kPlacedLimitMs = 2000;
        m_restoring = true;
        QTimer::singleShot(kPlacedLimitMs, this, [this] {
            if (m_restoring) {
                m_restoring = false;
                settleLater();
            }
        });
    } else if (e->type() == QEvent::WindowStateChange && (requestStands() || fullScreenLost())) {
        settleLater();
    }
}

void TFrontplatte::settleLater()
{
    // Not from inside the window system's event: the flags may withdraw the window.
    if (m_settleQueued)
        return;
    m_settleQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settleQueued = false;
            settleWindow();
        },
        Qt::QueuedConnection);
}

void TFrontplatte::settleWindow()
{
    const bool framed = framedOnScreen();
    if (isVisible() && !framed)
        return; // the window manager has not answered yet (or the window is minimised): its expose comes
    if (m_pendingFlags) {
        const Qt::WindowFlags flags = *m_pendingFlags;
        m_pendingFlags.reset();
        if (flags != windowFlags()) {
            setFlagsNow(flags);
            return; // settles again at the next expose
        }
    }
    if (!requestStands())
        m_requestedFrame.reset();
    else if (framed && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        SetBounds(*m_requestedFrame);
    // A window manager may drop the state asked for while it maps the window (a full-screen run started
    // with the panel just shown): the run's full screen is asked for again once the window is framed, and so
    // is a state a project read meanwhile gave.
    if (framed && fullScreenLost())
        setStateOnScreen(Qt::WindowMaximized);
    if (framed && m_stateAfterMap) {
        const Qt::WindowStates state = *m_stateAfterMap;
        m_stateAfterMap.reset();
        setStateOnScreen(state);
    }
    if (framed && (stateOnScreen() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        takeWindowGeometry();
}

void TFrontplatte::takeWindowGeometry()
{
    // A window placed while hidden and mapped again by the window manager at the geometry it had before (a
    // maximised window made anew for a run's border) gets no resize from Qt: the widget would keep the normal
    // place's size and lay out and paint its contents there, in a corner of the window. It takes its window's
    // geometry as the window system's resize and move would give it, which leaves its state and its normal
    // place alone.
    QWindow* w = windowHandle();
    if (!w || w->geometry() == geometry())
        return;
    const QScopedValueRollback placing(m_settingBounds, true);
    QResizeEvent resize(w->size(), size());
    QCoreApplication::sendEvent(w, &resize);
    QMoveEvent move(w->position(), geometry().topLeft());
    QCoreApplication::sendEvent(w, &move);
}

void TFrontplatte::leaveMaximisedMapped()
{
    // While mapped the window manager takes the state change as a request and answers it; the window is
    // remapped (new flags) only then. Without an answer it is remapped after a while all the same.
    constexpr int kAnswerLimitMs = 2000;
    m_leavingMaximised = true;
    setStateOnScreen(Qt::WindowNoState);
    QTimer::singleShot(kAnswerLimitMs, this, [this] {
        if (m_leavingMaximised) {
            m_leavingMaximised = false;
            settleLater();
        }
    });
}

bool TFrontplatte::fullScreenLost() const
{
    return m_borderStyle == TFormBorderStyle::None && !m_pendingFlags &&
           !(stateOnScreen() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// ---- panels
// -------------------------------------------------------------------------------------------------

int TFrontplatte::TabCount() const
{
    return m_tabs->count();
}

int TFrontplatte::TabIndex() const
{
    return m_tabs->currentIndex();
}

void TFrontplatte::SetTabIndex(int index)
{
    m_settingTab = true;
    m_tabs->setCurrentIndex(index);
    m_settingTab = false;
}

QString TFrontplatte::TabName(int index) const
{
    return TypedCaption(m_tabs->tabText(index));
}

void TFrontplatte::SetTabName(int index, const QString& name)
{
    if (index >= 0 && index < TabCount())
        m_tabs->setTabText(index, AsTyped(name, ShownIn::Caption));
}

void TFrontplatte::AddTab(const QString& name)
{
    m_settingTab = true;
    m_tabs->addTab(AsTyped(name, ShownIn::Caption));
    m_settingTab = false;
}

void TFrontplatte::ClearTabs()
{
    m_settingTab = true;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(m_tabs->count() - 1);
    m_settingTab = false;
}

void TFrontplatte::updateTabBarVisibility()
{
    m_tabs->setVisible(TabCount() > 1 && m_current == m_root);
}

void TFrontplatte::TabControl1Change()
{
    if (!m_current)
        return;
    m_current->DeselectElement(-1);
    m_current->SetAktiveFrontplatte(TabIndex());
    updateTabBarVisibility();
    layoutChildren(); // the panel shown now sets the scroll range
    m_current->RefreshTransparentElements();
}

void TFrontplatte::CheckeFrontplattenNummern()
{
    for (TFP_Element* el : m_root->Elements()) {
        if (el->FrontplattenNR() < TabCount())
            continue;
        while (TabCount() <= el->FrontplattenNR())
            AddTab(AnsiToQ(TDesign::DefaultPanelName(TabCount())));
        SetTabIndex(TabCount() - 1);
    }
    TabControl1Change();
}

void TFrontplatte::NeueFrontplatte1Click()
{
    AddTab(AnsiToQ(TDesign::DefaultPanelName(TabCount())));
    m_root->MoveSelectionToPanel(TabCount() - 1);
    SetTabIndex(TabCount() - 1);
    TabControl1Change();
    MarkProjectModified();
}

void TFrontplatte::AddPanel()
{
    AddTab(AnsiToQ(TDesign::DefaultPanelName(TabCount())));
    SetTabIndex(TabCount() - 1);
    TabControl1Change();
    MarkProjectModified();
}

void TFrontplatte::MoveSelectionToNewPanel()
{
    m_root->MoveSelectionToPanel(TabCount());
    AddPanel();
}

void TFrontplatte::MoveSelectionToPanelAndShow(int index)
{
    if (index < 0 || index >= TabCount())
        return;
    m_root->MoveSelectionToPanel(index);
    SetTabIndex(index);
    TabControl1Change();
    MarkProjectModified();
}

void TFrontplatte::Nachlinks1Click()
{
    const int i = TabIndex();
    if (i <= 0)
        return;
    const auto& els = m_root->Elements();
    for (auto it = els.rbegin(); it != els.rend(); ++it) {
        TFP_Element* el = *it;
        if (el->FrontplattenNR() == i)
            el->SetFrontplattenNR(i - 1);
        else if (el->FrontplattenNR() == i - 1)
            el->SetFrontplattenNR(i);
    }
    m_settingTab = true;
    m_tabs->moveTab(i, i - 1);
    m_tabs->setCurrentIndex(i - 1);
    m_settingTab = false;
    TabControl1Change();
    MarkProjectModified();
}

void TFrontplatte::Nachrechts1Click()
{
    const int i = TabIndex();
    if (i < 0 || i >= TabCount() - 1)
        return;
    const auto& els = m_root->Elements();
    for (auto it = els.rbegin(); it != els.rend(); ++it) {
        TFP_Element* el = *it;
        if (el->FrontplattenNR() == i)
            el->SetFrontplattenNR(i + 1);
        else if (el->FrontplattenNR() == i + 1)
            el->SetFrontplattenNR(i);
    }
    m_settingTab = true;
    m_tabs->moveTab(i, i + 1);
    m_tabs->setCurrentIndex(i + 1);
    m_settingTab = false;
    TabControl1Change();
    MarkProjectModified();
}

void TFrontplatte::Lschen1Click()
{
    const int i = TabIndex();
    if (i < 0)
        return;
    for (TFP_Element* el : m_root->Elements())
        if (el->FrontplattenNR() == i) {
            ShowMessage(Lang3Q("Es können nur leere Frontplatten gelöscht werden!",
                               "Only empty front panels can be deleted!",
                               "Seuls les panneaux de contrôle vides peuvent être effacés !"),
                        Lang3Q("Frontplatte löschen", "Delete front panel", "Effacer panneau de contrôle"),
                        MB_OK);
            return;
        }
    // Without any panel, new elements would land on panel -1, which no tab shows: the last one stays.
    if (TabCount() <= 1)
        return;
    const bool last = i == TabCount() - 1;
    m_settingTab = true;
    m_tabs->removeTab(i);
    m_settingTab = false;
    for (TFP_Element* el : m_root->Elements())
        if (el->FrontplattenNR() > i)
            el->SetFrontplattenNR(el->FrontplattenNR() - 1);
    SetTabIndex(last ? i - 1 : i);
    TabControl1Change();
    MarkProjectModified();
}

// ---- modes
// --------------------------------------------------------------------------------------------------

TFormBorderStyle TFrontplatte::BorderStyleFor(bool editing, bool runMode, bool toolTitel, bool skalierbar,
                                              bool fullScreen)
{
    if (editing)
        return toolTitel ? TFormBorderStyle::SizeToolWin : TFormBorderStyle::Sizeable;
    if (fullScreen)
        return TFormBorderStyle::None;
    if (toolTitel)
        return skalierbar ? TFormBorderStyle::SizeToolWin : TFormBorderStyle::ToolWindow;
    return runMode && skalierbar ? TFormBorderStyle::Sizeable : TFormBorderStyle::Single;
}

void TFrontplatte::applyBorderStyle(TFormBorderStyle style)
{
    const bool minMax = (Options.Skalierbar && !Options.FullScreen) || Editing();
    // In the editor the panel is a tool window of the main window, kept above it while both are shown (a
    // click into the circuit leaves it in sight); a compiled program's panel is its only window.
    Qt::WindowFlags flags = IsRuntimeMode() ? Qt::Window : Qt::Tool;
    switch (style) {
    case TFormBorderStyle::None:
        flags |= Qt::FramelessWindowHint;
        break;
    case TFormBorderStyle::ToolWindow:
    case TFormBorderStyle::SizeToolWin:
        flags = Qt::Tool;
        break;
    case TFormBorderStyle::Single:
        flags |= Qt::MSWindowsFixedSizeDialogHint;
        break;
    default:
        break;
    }
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minMax)
        flags |= Qt::WindowMinMaxButtonsHint;
    else if (style != TFormBorderStyle::None && (stateOnScreen() & Qt::WindowMaximized))
        flags |= Qt::WindowMaximizeButtonHint; // a window manager keeps no maximised state a window may not have
    m_borderStyle = style;
    // A window whose map the window manager has not answered yet takes its new flags after the answer
    // (a run started right after the panel was shown).
    if (isVisible() && (m_mapPending || m_leavingMaximised)) {
        if (flags == windowFlags())
            m_pendingFlags.reset();
        else
            m_pendingFlags = flags;
        return;
    }
    m_pendingFlags.reset();
    if (flags != windowFlags())
        setFlagsNow(flags);
}

void TFrontplatte::setFlagsNow(Qt::WindowFlags flags)
{
    // The window comes back where the old one stood, frame for frame; the new border's decoration is known
    // once the window manager has framed it again.
    const bool shown = isVisible();
    // The window made anew is mapped as a new window: one that was active, or was asked to become it, is
    // asked again (the window manager hands the activation on when the old one goes).
    const bool stillAsked = m_activationAsked && !otherWindowCameSinceAsked();
    const bool activate = shown && (stillAsked || isActiveWindow());
    // A window manager may keep the maximised state of a window remapped right after it was asked to leave
    // it: a window leaving it is asked for the normal state only while it is unmapped.
    const Qt::WindowStates state = m_remapNormal ? Qt::WindowNoState : windowState();
    m_remapNormal = false;
    // A maximised or minimised window is placed at its normal place and given its state again, so that it
    // still goes back there (its frame now is the screen's, not a place of its own).
    const QRect bounds = (state & (Qt::WindowMaximized | Qt::WindowMinimized)) && m_normalPlace.isValid()
                             ? m_normalPlace
                             : Bounds();
    setWindowFlags(flags);
    SetBounds(bounds);
    // Placing the window drops the widget's maximised state but not its window's: the state asked for is
    // given again, to both, so that the window is mapped in it.
    setStateOnScreen(state);
    if (shown) {
        if (activate)
            ComeToFront();
        else
            show();
        // The window manager drops the state of the old map when it sees that map withdrawn, which may be after
        // the state was written for the new one: it is asked again once the window is framed.
        if (state & Qt::WindowMaximized)
            askWindowState(state);
    }
}

Qt::WindowStates TFrontplatte::stateOnScreen() const
{
    const QWindow* w = windowHandle();
    return windowState() | (w ? w->windowStates() : Qt::WindowStates());
}

void TFrontplatte::setStateOnScreen(Qt::WindowStates state)
{
    setWindowState(state);
    if (QWindow* w = windowHandle(); w && w->windowStates() != state)
        w->setWindowStates(state);
}

void TFrontplatte::ApplyWindowMode()
{
    const bool editing = Editing();
    const TFormBorderStyle style =
        BorderStyleFor(editing, m_runMode, Options.ToolTitel, Options.Skalierbar, Options.FullScreen);
    if ((!Options.FullScreen && m_borderStyle == TFormBorderStyle::None) || editing) {
        // The window may be maximised on the screen while the widget says it is not (placing the window
        // clears only the widget's state): the normal state goes to both, with the new border's window when
        // the border makes the window anew.
        // Back from full screen the window takes its normal place again: the one it had before the run, or
        // with "Letzte Einstellung merken" the one it had when it went full screen.
        // A window the user maximised keeps its state (a panel read maximised, or maximised in a run); it goes
        // back to its normal place when the user restores it.
        const bool fromFullScreen = m_borderStyle == TFormBorderStyle::None;
        const bool maximised =
            fromFullScreen && (stateOnScreen() & (Qt::WindowMaximized | Qt::WindowFullScreen));
        if (maximised && framedOnScreen() && QGuiApplication::platformName() == QLatin1String("xcb"))
            leaveMaximisedMapped();
        m_remapNormal = maximised;
        applyBorderStyle(style);
        if (m_remapNormal) { // no new window: the state goes to this one
            m_remapNormal = false;
            setStateOnScreen(Qt::WindowNoState);
        }
        const bool normal =
            !(stateOnScreen() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        if (fromFullScreen && Options.AutoSave && m_normalBounds.isValid())
            SetBounds(m_normalBounds);
        else if (!Options.AutoSave && RestoreBounds.isValid() && normal)
            SetBounds(RestoreBounds);
        else if (!Options.AutoSave && RestoreBounds.isValid())
            m_normalPlace = RestoreBounds;
    }
    applyBorderStyle(style);
    if (style == TFormBorderStyle::None) {
        if (!(stateOnScreen() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            m_normalBounds = Bounds();
        // A state asked for while the window manager maps the window may be dropped: a window being mapped is
        // maximised once it is framed (settleWindow).
        if (!(isVisible() && m_mapPending))
            setStateOnScreen(Qt::WindowMaximized);
    }

    m_toolBar->setVisible(true);
    // The tool bar shows a button through its action, at its next layout; it lays out nothing when no button
    // is left to show. The widget follows at once, so the button is right in any case.
    auto vis = [this](const char* name, bool v) {
        m_toolActions.at(name)->setVisible(v);
        Button(name)->setVisible(v);
    };
    vis("OpenBtn", Options.OpenBtn && m_runMode);
    vis("SaveBtn", Options.SaveBtn && m_runMode);
    vis("HintBtn", Options.HintBtn && m_runMode);
    {
        // The button shows the hints as they are (F8 toggles the button).
        const QSignalBlocker block(Button("HintBtn"));
        Button("HintBtn")->setChecked(HintsShown());
    }
    vis("DlgBtn", Options.DlgBtn || editing);
    vis("HelpBtn", Options.HelpBtn || editing);
    vis("HWBtn", Options.HWBtn || editing);
    vis("PrintBtn", Options.PrintBtn || editing);
    vis("CopyBtn", Options.CopyBtn || editing);
    vis("InternalBtn", Options.InternalBtn || editing);

    m_statusBar->setVisible(editing);
    SetDesignEditing(editing, *m_root);
    m_root->move(m_root->x(), 0);

    bool anyTool = m_tabs->isVisible() || TabCount() > 1;
    for (const char* name : {"SaveBtn", "OpenBtn", "HelpBtn", "DlgBtn", "PrintBtn", "CopyBtn", "HWBtn"})
        anyTool = anyTool || ButtonShown(name);
    m_splitter->setVisible(m_current == m_root && m_runMode && anyTool);
    layoutChildren();
}

void TFrontplatte::setRunModeCore(bool run)
{
    if (!run)
        m_root->RepaintPending = true;
    m_runMode = run;
    ApplyWindowMode();
    if (m_current)
        m_current->RefreshTransparentElements();
    KeepAliveCounter = 25;
}

void TFrontplatte::SetRunMode(bool run)
{
    // A window the run's circuit opened goes with the run, as Cancel.
    if (!run && m_runMode)
        CloseCircuitWindows();
    // The hints a run switched are that run's.
    if (run != m_runMode)
        m_runHints.reset();
    // Entering a run from design mode: the design-mode bounds are kept and the root's selection goes.
    if (run && !m_runMode) {
        RestoreBounds = storedBounds();
        m_root->DeselectElement(-1);
        m_root->RestackById();
        m_runStarting = true;
    }
    setRunModeCore(run);
}

void TFrontplatte::SetDesignEditing(bool editing, TDesign& design)
{
    for (TFP_Element* el : design.Elements())
        if (auto* nested = dynamic_cast<TDesign*>(el)) {
            // The design shown in the window takes the mouse in either mode.
            nested->SetElementEnabled(!editing || nested == m_shown);
            SetDesignEditing(editing, *nested);
        }
    design.SetisEditing(editing);
}

TDesign* TFrontplatte::CurrentDesign() const
{
    return m_current;
}

QRect TFrontplatte::VisibleDesignArea() const
{
    // Before the window was first shown its children have not been laid out: the window's size tells.
    const int status = m_statusBar->isHidden() ? 0 : m_statusHeight;
    QRect view(0, 0, width(), std::max(0, height() - status));
    if (m_scrollArea->isVisible())
        view = QRect(QPoint(m_scrollArea->horizontalScrollBar()->value(), m_scrollArea->verticalScrollBar()->value()),
                     m_scrollArea->viewport()->size());
    if (!m_toolPanel->isHidden())
        view.setTop(view.top() + m_toolPanelHeight);
    if (m_current && m_current->parentWidget() == m_scrollBox)
        view.translate(-m_current->pos());
    return view;
}

void TFrontplatte::ShowDesign(TDesign* design)
{
    if (!design)
        return;
    if (m_shown && m_shown != design) {
        TDesign* old = m_shown;
        old->DeselectElement(-1);
        old->RestackById();
        old->RenumberElements();
        old->ShowInPlace(m_shownParent ? static_cast<QWidget*>(m_shownParent.data()) : m_scrollBox);
        if (m_shownParent)
            old->SetElementEnabled(!old->isEditing());
        old->show();
    }
    m_shown = design;
    m_shownParent = design->OwnerDesign;
    design->ShowApart(m_scrollBox);
    // A macro's design shown here is edited like the root: it takes the mouse and shows its hints.
    design->SetElementEnabled(true);
    design->OnHint = [this](const QString* text) { ShowElementHint(text); };
    design->show();
    m_designAlignClient = !(Options.FullScreen && design == m_root);
    if (!m_designAlignClient) {
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
        design->setGeometry(0, 0, screen.width(), screen.height() - 2);
    } else {
        design->setGeometry(m_scrollBox->rect());
    }
    design->RestackById();
    m_current = design;
    if (design == m_root) {
        m_root->PropertiesHandler = [this] { SetupBtnClick(); };
        setWindowTitle(AnsiToQ(Title));
    } else {
        // The macro's name as the user typed it ("pH" is not "PH").
        setWindowTitle(AnsiToQ(design->ElementName));
        SetTabIndex(design->FrontplattenNR());
    }
    m_toolPanel->setVisible(design == m_root);
    updateTabBarVisibility();
    TabControl1Change();
    m_hintBox->raise();
    m_toolPanel->raise();
}

// ---- grid and alignment
// -----------------------------------------------------------------------------------------

void TFrontplatte::SetGridSize(int size)
{
    m_snapSize = size;
    if (m_snap)
        Panel().GridSize = size;
    if (m_current) {
        m_current->update();
        m_current->RefreshTransparentElements();
    }
}

void TFrontplatte::SetSnap(bool on)
{
    m_snap = on;
    for (int size : {4, 8, 16, 32})
        Button(("SB_R" + std::to_string(size)).c_str())->setEnabled(on);
    Button("SB_ZeichneRaster")->setEnabled(on);
    Panel().GridSize = on ? m_snapSize : 1;
    if (m_current)
        m_current->update();
}

void TFrontplatte::SetGridVisible(bool on)
{
    Panel().GridVisible = on;
    if (m_current) {
        m_current->update();
        m_current->RefreshTransparentElements();
    }
}

void TFrontplatte::MoveSelectionBy(int dx, int dy)
{
    if (m_current && !m_current->Frames().empty())
        m_current->NudgeSelection(dx, dy);
}

void TFrontplatte::AlignSelection(int type)
{
    if (m_current)
        mx::AlignSelection(*m_current, type);
}

// ---- keys
// ---------------------------------------------------------------------------------------------------

std::uint16_t TFrontplatte::VirtualKey(int k)
{
    return VirtualKeyFromQt(k);
}

bool TFrontplatte::toolBarBlocked()
{
    return QApplication::activeModalWidget() != nullptr || CircuitWindowStands();
}

void TFrontplatte::toolCommand(const char* name)
{
    // However it is asked for (a click, a key, a key the circuit plays), a command acts only while no dialog
    // stands over the panel, its own or another one: the panel then takes no key and no click. So one press
    // opens one dialog, and a key played under a dialog opens none over it.
    if (toolBarBlocked())
        return;
    const auto it = m_toolCommands.find(name);
    if (it != m_toolCommands.end())
        it->second();
}

void TFrontplatte::toolbarKey(std::uint16_t key)
{
    static const char* const kButtons[] = {"HelpBtn", "SaveBtn", "OpenBtn", "CopyBtn",
                                           "PrintBtn", "HWBtn", "DlgBtn", "HintBtn"};
    if (key < kVkF1 || key > kVkF1 + 7)
        return;
    const char* name = kButtons[key - kVkF1];
    if (!ButtonShown(name) || toolBarBlocked())
        return;
    if (key == kVkF1 + 7)
        Button(name)->toggle();
    else
        toolCommand(name);
}

void TFrontplatte::FormKeyDown(std::uint16_t key, std::uint8_t shift, bool played)
{
    if (key == kVkEscape && m_host)
        m_host->PanelStopRequest();
    if (key == kVkF9 && m_host)
        m_host->PanelStartRequest();
    if (m_runMode) {
        // The tool bar's keys: played by the circuit inside a step, they act once the step returned, so that the
        // run steps on while a dialog they open stands. One pressed while a dialog stands, or while the same key
        // waits to act, does nothing. Those that open a window (F2, F3, F5, F6, F7) wait for the run's own loop
        // (WindowAfterStep); F1 (the help document goes to the desktop), F4 (the clipboard) and F8 (the hints)
        // open none of the program's and act as soon as the step returned. A window the circuit opens leaves
        // the stop to the person (see panel/circuit_windows.h): for a while after one closed, a key the circuit
        // plays opens none, also one that waited meanwhile.
        if (key >= kVkF1 && key <= kVkF1 + 7) {
            const unsigned run = RunsStarted();
            if (m_toolKeysRun != run) {
                m_toolKeysRun = run;
                m_toolKeysWaiting = 0;
            }
            const auto bit = std::uint8_t(1u << (key - kVkF1));
            const bool opensWindow = !(key == kVkF1 || key == kVkF1 + 3 || key == kVkF1 + 7);
            const auto rests = [played, opensWindow] { return played && opensWindow && CircuitWindowJustClosed(); };
            if (!(m_toolKeysWaiting & bit) && !toolBarBlocked() && !rests()) {
                m_toolKeysWaiting |= bit;
                auto act = [panel = QPointer<TFrontplatte>(this), key, bit, run, played, rests] {
                    if (!panel || RunsStarted() != run)
                        return;
                    panel->m_toolKeysWaiting &= std::uint8_t(~bit);
                    // A stop asked for in the step that played the key comes first.
                    if (!panel->m_runMode || RunStopAsked() || rests())
                        return;
                    std::optional<ScopedCircuitWindow> circuit;
                    if (played)
                        circuit.emplace();
                    panel->toolbarKey(key);
                };
                if (opensWindow)
                    WindowAfterStep(std::move(act));
                else
                    AfterStep(std::move(act));
            }
        }
        m_root->HotkeyDown(key, shift);
        if (m_host)
            m_host->PanelReceiverKeyDown(key, shift);
        return;
    }
    if (key >= kVkLeft && key <= kVkDown) {
        const int step = (shift & 0x04) ? 1 : Panel().GridSize;
        const int saved = Panel().GridSize;
        if (shift & 0x04)
            Panel().GridSize = 1;
        const int dx = key == kVkLeft ? -step : key == kVkRight ? step : 0;
        const int dy = key == kVkUp ? -step : key == kVkDown ? step : 0;
        MoveSelectionBy(dx, dy);
        Panel().GridSize = saved;
    } else if (key == kVkF1 && !IsRuntimeMode()) {
        // The program's help at its table of contents, from the program folder.
        CallHtmlHelp(ProgramFolder() + QLatin1String(kHelpFileName), kHelpContentsCommand, 0);
    }
}

void TFrontplatte::FormKeyUp(std::uint16_t key, std::uint8_t shift)
{
    if (!m_runMode)
        return;
    m_root->HotkeyUp(key, shift);
    if (m_host)
        m_host->PanelReceiverKeyUp(key);
}

bool TFrontplatte::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::WindowStateChange && watched == windowHandle() && m_leavingMaximised &&
        e->spontaneous() && !(windowHandle()->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        m_leavingMaximised = false;
        settleLater();
        return false;
    }
    if (e->type() == QEvent::Expose && watched == windowHandle()) {
        if (windowHandle()->isExposed() && isVisible()) {
            m_mapPending = false;
            settleLater();
        }
        return false;
    }
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
        // The window previews every key once: at its first receiver (the focus widget, or the window). A key
        // the receiver leaves goes on to its parents as the same event; an action of the key may have moved
        // the focus meanwhile (a dialog it opened gives it back to another window), so the event previewed
        // last is recognised on its way up rather than by the focus.
        auto* w = static_cast<QWidget*>(watched);
        auto* ke = static_cast<QKeyEvent*>(e);
        const PreviewedKey key{ke, e->type(), ke->key(), ke->timestamp(), nullptr};
        if (m_previewed.SameEvent(key) && m_previewed.receiver && w->isAncestorOf(m_previewed.receiver)) {
            if (w->isWindow())
                m_previewed = {}; // the key goes no further
            return false;
        }
        QWidget* focus = QApplication::focusWidget();
        const bool first = w == focus || (w == this && (!focus || focus->window() != this));
        if (first && w->window() == this) {
            m_previewed = key;
            m_previewed.receiver = w;
            const std::uint16_t vk = VirtualKeyFromEvent(*ke);
            const std::uint8_t shift = ShiftStateFromQt(ke->modifiers());
            // Esc that closed an open list or menu was the pop-up's.
            // While a window the circuit opened stands, the panel takes no key but Esc, as under a modal
            // dialog.
            if (vk != 0 && !(vk == kVkEscape && EscapeClosedPopup()) &&
                (vk == kVkEscape || !CircuitWindowStands())) {
                if (e->type() == QEvent::KeyPress) {
                    if (!ke->isAutoRepeat() || m_runMode)
                        FormKeyDown(vk, shift);
                } else if (!ke->isAutoRepeat()) {
                    FormKeyUp(vk, shift);
                }
                // Cursor keys move the selection in design mode; the focus widget must not move on.
                if (!m_runMode && vk >= kVkLeft && vk <= kVkDown)
                    return true;
            }
        }
        return false;
    }
    if (watched == m_toolPanel && (e->type() == QEvent::Enter || e->type() == QEvent::MouseMove)) {
        if (!(Options.ToolbarMode == 2 && (m_runMode || IsRuntimeMode())) && m_toolPanelHeight != 25) {
            m_toolPanelHeight = 25;
            layoutChildren();
        }
    } else if (watched == m_statusBar && e->type() == QEvent::MouseMove && m_statusHeight != 24) {
        m_statusHeight = 24;
        layoutChildren();
    }
    return QWidget::eventFilter(watched, e);
}

void TFrontplatte::toolbarTick()
{
    if (Options.ToolbarMode == 0) {
        m_toolPanelHeight = 25;
        m_statusHeight = 24;
    } else {
        const QPoint p = mapFromGlobal(QCursor::pos());
        const QRect toolArea = m_toolPanel->geometry().adjusted(0, -5, 0, 0);
        if (!toolArea.contains(p))
            m_toolPanelHeight = 2;
        const QRect statusArea(0, height() - 24 - 5, width(), 24 + 5);
        m_statusHeight = statusArea.contains(p) ? 24 : 2;
    }
    layoutChildren();
}

void TFrontplatte::helpBtnClick()
{
    if (!m_runMode) {
        ShowHelpTopic(5000);
        return;
    }
    const QString file = HelpDocument();
    if (!file.isEmpty() && isDocument(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// ---- clipboard, print, hints, messages
// ------------------------------------------------------------------------------

QImage TFrontplatte::GrabPanel()
{
    m_toolPanelHeight = 2;
    layoutChildren();
    m_hiddenParent->hide();
    const QImage img = grab(rect()).toImage();
    m_hiddenParent->show();
    return img;
}

void TFrontplatte::CopyBtnClick()
{
    const QImage img = GrabPanel();
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setImage(img);
    m_root->RefreshTransparentElements();
}

void TFrontplatte::PrintBtnClick()
{
    if (OnPrint)
        OnPrint(true);
}

void TFrontplatte::ShowElementHint(const QString* text)
{
    if (!text || text->isEmpty()) {
        m_hintBox->hide();
        return;
    }
    const QPoint cursor = m_scrollBox->mapFromGlobal(QCursor::pos());
    // The box lies in the scroll box, within the part of it the window shows below the tool strip, its right
    // edge 10 pixels inside; a hint longer than that goes on in more lines.
    constexpr int kRightGap = 10;
    QRect room = VisibleDesignArea();
    if (m_current && m_current->parentWidget() == m_scrollBox)
        room.translate(m_current->pos());
    const int maxWidth = room.width() - kRightGap;
    if (*text != m_hintBox->HintText() || maxWidth != m_hintBox->MaxWidth()) {
        m_hintBox->hide();
        m_hintBox->SetHintText(*text, maxWidth);
        m_hintBox->update();
    }
    m_hintBox->move(HintBoxPlace(cursor, m_hintBox->size(), room, kRightGap));
    m_hintBox->show();
    m_hintBox->raise();
}

void TFrontplatte::SelectPanelMessage(int lparam)
{
    const int panel = (lparam & 0xFFF) - 1;
    if (panel < 0 || panel >= TabCount())
        return; // a panel number no tab has is ignored
    SetTabIndex(panel);
    TabControl1Change();
    if ((lparam & 0x1000) && OnPrint)
        OnPrint(false);
}

void TFrontplatte::closeEvent(QCloseEvent* e)
{
    if (IsRuntimeMode()) {
        if (m_host)
            m_host->PanelCloseRequest();
        e->ignore();
        return;
    }
    if (m_runMode) {
        e->ignore();
        if (m_host)
            m_host->PanelStopRequest();
        return;
    }
    e->accept();
}

// ---- run integration
// ----------------------------------------------------------------------------------------

void TFrontplatte::RunStarted()
{
    // The run's keys are the panel's (its elements, hot keys, F1 to F8), whichever window started it.
    ComeToFront();
}

namespace {

QWidgetList shownDialogs()
{
    QWidgetList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QDialog*>(w))
            shown.push_back(w);
    return shown;
}

} // namespace

bool TFrontplatte::otherWindowCameSinceAsked() const
{
    // A dialog or box shown meanwhile and still standing (one the run shows by itself) may not be the active
    // window yet: the window system answers later, and the user may be typing into it by then.
    const QWidgetList shown = shownDialogs();
    return std::any_of(shown.begin(), shown.end(), [this](const QWidget* w) {
        return std::none_of(m_dialogsWhenAsked.begin(), m_dialogsWhenAsked.end(),
                            [w](const QPointer<QWidget>& d) { return d == w; });
    });
}

QWidget* TFrontplatte::dialogStandingOver() const
{
    // The newest dialog over the panel (its own, or given it as the window it stands over) that the user is
    // in or that has just been shown and is not on the screen yet. One left standing behind while the user
    // works in the panel does not count.
    QWidget* newest = nullptr;
    for (QWidget* w : shownDialogs()) {
        const QWindow* over = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
        const bool fresh = !w->windowHandle() || !w->windowHandle()->isExposed();
        if ((w->parentWidget() == this || (over && over == windowHandle())) &&
            (fresh || w == QApplication::activeWindow()))
            if (!newest || children().indexOf(w) > children().indexOf(newest))
                newest = w;
    }
    return newest;
}

void TFrontplatte::ComeToFront()
{
    show();
    raise();
    // The run's start or stop may have shown its box over the panel a moment before: the box is the
    // window the user sees on top. Activating the panel now would take the keys from it once the window
    // system answers, while the box still stands there.
    if (QWidget* dialog = dialogStandingOver()) {
        dialog->raise();
        dialog->activateWindow();
        m_activationAsked = false;
    } else {
        activateWindow();
        m_activationAsked = !isActiveWindow();
    }
    m_dialogsWhenAsked.clear();
    for (QWidget* w : shownDialogs())
        m_dialogsWhenAsked.push_back(w);
}

void TFrontplatte::RunStopped(TDesign* shown)
{
    ShowDesign(shown ? shown : m_current ? m_current.data() : m_root);
    SetPublishMode(PublishMode);
    ComeToFront();
    // The run-state file holds what the run left; what the stop itself changes afterwards is no edit.
    NoteUneditedSettings();
}

void TFrontplatte::ConnectWebServer()
{
    if (m_runStarting) {
        // The last step of a start that concerns the panel's look: elements got their states.
        m_runStarting = false;
        if (m_current) {
            m_current->RefreshTransparentElements();
            m_current->update();
        }
    }
    connectWebLink();
}

void TFrontplatte::ResetElementsToDefault()
{
    m_root->ResetToDefault();
}

// ---- elements
// -----------------------------------------------------------------------------------------------

void TFrontplatte::removeElements(const std::vector<TFP_Element*>& elements, bool unbind)
{
    for (TFP_Element* el : elements) {
        if (m_root->IndexOfElement(el) < 0)
            continue;
        if (unbind && el->OwnerComponent && el->OwnerComponent->FrontElement == el)
            el->OwnerComponent->SetFrontElement(nullptr);
        el->OwnerComponent = nullptr;
        m_root->RemoveElement(el);
    }
}

void TFrontplatte::ClearElements()
{
    // The components of a cleared sheet are gone already: their links are dropped without touching them.
    const std::vector<TFP_Element*> all = m_root->Elements();
    removeElements(all, false);
}

void TFrontplatte::NewProject()
{
    ClearElements();
    SetTitle(QToAnsi(titleFor()));
    ShowDesign(m_root);
    ClearTabs();
    AddTab(AnsiToQ(TDesign::DefaultPanelName(0)));
    SetTabIndex(0);
    TabControl1Change();
    Options.DlgBtn = Options.OpenBtn = Options.SaveBtn = true;
    Options.HelpBtn = Options.ToolTitel = Options.Skalierbar = false;
    Options.AutoSave = true;
    Options.HelpFile.clear();
    SetRunMode(false);
    Panel().PanelColour = kDefaultPanelColour;
    setPalette(QPalette(WinColor(Panel().PanelColour)));
    m_root->BorderWidth = 0;
    m_root->BevelInner = bvNone;
    m_root->BevelOuter = bvNone;
    m_root->SetHintergrundFarbe(Panel().PanelColour);
    m_root->SetFrameColor(Panel().PanelColour);
    SetPublishMode(0);
    m_root->update();
}

// ---- settings files
// -----------------------------------------------------------------------------------------

void TFrontplatte::WriteWindowOptions(IniFile& f)
{
    const FrontOptions& o = Options;
    f.WriteBool(kSection, QStringLiteral("InternalBtn"), o.InternalBtn);
    f.WriteBool(kSection, QStringLiteral("OpenBtn"), o.OpenBtn);
    f.WriteBool(kSection, QStringLiteral("SaveBtn"), o.SaveBtn);
    f.WriteBool(kSection, QStringLiteral("HelpBtn"), o.HelpBtn);
    f.WriteBool(kSection, QStringLiteral("ToolTitel"), o.ToolTitel);
    f.WriteInteger(kSection, QStringLiteral("ToolbarMode"), o.ToolbarMode);
    f.WriteBool(kSection, QStringLiteral("Skalierbar"), o.Skalierbar);
    f.WriteBool(kSection, QStringLiteral("AutoSave"), o.AutoSave);
    f.WriteString(kSection, QStringLiteral("HelpFile"), AnsiToQ(o.HelpFile));
    f.WriteBool(kSection, QStringLiteral("ShowHint"), HintsShown()); // a settings file holds what is shown
    f.WriteBool(kSection, QStringLiteral("HintBtn"), o.HintBtn);
    f.WriteBool(kSection, QStringLiteral("PrintBtn"), o.PrintBtn);
    f.WriteBool(kSection, QStringLiteral("CopyBtn"), o.CopyBtn);
    f.WriteString(kSection, QStringLiteral("IconFile"), AnsiToQ(o.IconFile));
    f.WriteBool(kSection, QStringLiteral("HWBtn"), o.HWBtn);
    f.WriteInteger(kSection, QStringLiteral("Color"), int(Panel().PanelColour));
    f.WriteBool(kSection, QStringLiteral("FullScreen"), o.FullScreen);
    const int state = storedWindowState();
    f.WriteInteger(kSection, QString::fromLatin1(kWindowStateKey), state);
    // A maximised or minimised window's normal place too: the window goes back there.
    const QRect bounds = storedBounds();
    f.WriteInteger(kSection, QStringLiteral("Left"), bounds.x());
    f.WriteInteger(kSection, QStringLiteral("Top"), bounds.y());
    f.WriteInteger(kSection, QStringLiteral("Width"), bounds.width());
    f.WriteInteger(kSection, QStringLiteral("Height"), bounds.height());
}

int TFrontplatte::storedWindowState() const
{
    if (m_borderStyle == TFormBorderStyle::None)
        return 0;
    return (windowState() & Qt::WindowMinimized) ? 1 : (windowState() & Qt::WindowMaximized) ? 2 : 0;
}

QRect TFrontplatte::storedBounds() const
{
    if (m_borderStyle == TFormBorderStyle::None)
        return m_normalBounds.isValid() ? m_normalBounds : RestoreBounds;
    // A maximised or minimised window keeps the place it goes back to.
    if (storedWindowState() != 0 && m_normalPlace.isValid())
        return m_normalPlace;
    return Bounds();
}

void TFrontplatte::ReadWindowOptions(IniFile& f)
{
    FrontOptions& o = Options;
    o.InternalBtn = f.ReadBool(kSection, QStringLiteral("InternalBtn"), false);
    o.OpenBtn = f.ReadBool(kSection, QStringLiteral("OpenBtn"), false);
    o.SaveBtn = f.ReadBool(kSection, QStringLiteral("SaveBtn"), false);
    o.HelpBtn = f.ReadBool(kSection, QStringLiteral("HelpBtn"), false);
    o.ToolTitel = f.ReadBool(kSection, QStringLiteral("ToolTitel"), false);
    o.ToolbarMode = std::clamp(f.ReadInteger(kSection, QStringLiteral("ToolbarMode"), 1), 0, 2);
    o.Skalierbar = f.ReadBool(kSection, QStringLiteral("Skalierbar"), false);
    o.AutoSave = f.ReadBool(kSection, QStringLiteral("AutoSave"), false);
    o.HelpFile = QToAnsi(f.ReadString(kSection, QStringLiteral("HelpFile")));
    o.ShowHint = f.ReadBool(kSection, QStringLiteral("ShowHint"), false);
    m_runHints.reset();
    o.HintBtn = f.ReadBool(kSection, QStringLiteral("HintBtn"), false);
    o.PrintBtn = f.ReadBool(kSection, QStringLiteral("PrintBtn"), false);
    o.CopyBtn = f.ReadBool(kSection, QStringLiteral("CopyBtn"), false);
    LoadIcon(QToAnsi(f.ReadString(kSection, QStringLiteral("IconFile"))));
    o.HWBtn = f.ReadBool(kSection, QStringLiteral("HWBtn"), false);
    Panel().PanelColour = TColor(f.ReadInteger(kSection, QStringLiteral("Color"), int(kDefaultPanelColour)));
    setPalette(QPalette(WinColor(Panel().PanelColour)));
    {
        const QSignalBlocker block(Button("HintBtn"));
        Button("HintBtn")->setChecked(o.ShowHint);
    }
    // A settings list loads a file during a run: the window keeps its full screen, place, size and state.
    if (!Panel().SetListLoading)
        o.FullScreen = f.ReadBool(kSection, QStringLiteral("FullScreen"), false);
    readWindowPlace(f);
}

void TFrontplatte::readWindowPlace(IniFile& f)
{
    if (Panel().SetListLoading) {
        setRunModeCore(m_runMode);
        return;
    }
    const FrontOptions& o = Options;
    QRect bounds(f.ReadInteger(kSection, QStringLiteral("Left"), 10),
                 f.ReadInteger(kSection, QStringLiteral("Top"), 10),
                 f.ReadInteger(kSection, QStringLiteral("Width"), 600),
                 f.ReadInteger(kSection, QStringLiteral("Height"), 400));
    int state = f.ReadInteger(kSection, QString::fromLatin1(kWindowStateKey), 0);
    // A file a full-screen run wrote holds no state of the window (an older one holds the run's maximised
    // window and no place): a run without full screen opens its window normal, where it is unless the file
    // names a place.
    if (state != 0 && f.ReadBool(kSection, QStringLiteral("FullScreen"), false)) {
        state = 0;
        if (!f.ValueExists(kSection, QStringLiteral("Left")))
            bounds = Bounds();
    }
    if (!o.FullScreen)
        RestoreBounds = bounds;
    // A window shown maximised stays so while it takes its normal place (a run started with the user's
    // maximised panel).
    placeAsRead(bounds, state == 1 ? Qt::WindowMinimized : state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    KeepPanelOnScreen();
    setRunModeCore(m_runMode);
}

std::vector<TFrontplatte::StateElement> TFrontplatte::stateElements()
{
    std::vector<StateElement> elements;
    m_root->ForEachSettingsElement(kPrefix, [&](TFP_Element& el, const AnsiString& prefix) {
        elements.push_back({&el, prefix, el.OwnerComponent ? &el.OwnerComponent->ElementStateNote : nullptr});
    });
    return elements;
}

QString TFrontplatte::presentSection(const StateElement& e)
{
    return AnsiToQ(e.prefix + "." + e.element->ElementName);
}

QString TFrontplatte::elementStateSection(const StateElement& e) const
{
    const TIOBauteil* component = e.element->OwnerComponent;
    if (!component || !component->ListedOn)
        return presentSection(e);
    // The designs on the way are the macros' around the component's sheet, each named as a read names it.
    AnsiString macros;
    for (TPlatine* sheet = component->ListedOn; sheet->OwnerMacro && sheet->Parent; sheet = sheet->Parent)
        macros = "." + sheet->OwnerMacro->DesignCaption(sheet->Parent->StoredNumber(*sheet->OwnerMacro)) + macros;
    const AnsiString title = Title.empty() ? AnsiString() : "." + Title;
    return AnsiToQ(kPrefix + title + macros + "." + component->ListedOn->StoredDesignator(*component));
}

void TFrontplatte::CollectElementStates(std::vector<StateHolder>& out)
{
    for (const StateElement& e : stateElements())
        if (e.note)
            out.push_back({e.note, elementStateSection(e)});
}

QStringList TFrontplatte::elementLines(const StateElement& e)
{
    return e.element->SettingsLines(e.prefix);
}

QStringList TFrontplatte::windowLines()
{
    IniFile own{QString()};
    WriteWindowOptions(own);
    return own.ReadSectionValues(kSection);
}

void TFrontplatte::writeDefaultSettings(IniFile& file)
{
    WriteWindowOptions(file);
    for (const StateElement& e : stateElements()) {
        IniFile own{QString()};
        e.element->SaveSettings(own, e.prefix);
        CopySection(own, presentSection(e), file, elementStateSection(e));
    }
}

void TFrontplatte::SaveDefaultSettings(const QString& projectPath)
{
    const std::unique_ptr<IniFile> file = OpenRunStateFile(projectPath);
    // The elements' states move to where the elements belong now, then are written there.
    std::vector<StateHolder> holders;
    CollectElementStates(holders);
    std::vector<StateSectionNote> none;
    TPlatine* main = m_host ? m_host->PanelMainSheet() : nullptr;
    MoveStateSections(*file, holders, main ? main->DroppedStates : none, StateTarget::Current);
    writeDefaultSettings(*file);
    UpdateRunStateFile(*file); // like the profile functions, a failed write goes unreported
}

void TFrontplatte::LoadDefaultSettings(const QString& projectPath)
{
    const std::unique_ptr<IniFile> state = OpenRunStateFile(projectPath);
    IniFile& file = *state;
    // The window section is applied without leaving run mode (the start already switched to it).
    const bool starting = m_runStarting;
    const QSize userSize = Bounds().size();
    // The options are the project's: a file left by an options dialog whose change was not saved, or by an
    // earlier unsaved project, would switch them (even "Letzte Einstellung merken" itself). It gives the
    // window's place. A file without the window section (the first run, or one saved while the option was
    // off) leaves the window where it is.
    if (file.SectionExists(kSection))
        readWindowPlace(file);
    // In the editor a run keeps the size the user gave the window: the file's may be older (enlarged since
    // the last run) and would cut elements off.
    if (starting && !IsRuntimeMode() && !Options.FullScreen && windowState() == Qt::WindowNoState &&
        Bounds().size() != userSize) {
        SetBounds(QRect(Bounds().topLeft(), userSize));
        RestoreBounds.setSize(userSize);
    }
    m_runStarting = starting;
    // Each element reads its state where the file holds it, whatever its name is now; one the file holds
    // nothing of (placed since) keeps what it shows.
    for (const StateElement& e : stateElements()) {
        IniFile own{QString()};
        CopySection(file, e.note ? e.note->Held : presentSection(e), own, presentSection(e));
        e.element->LoadSettings(own, e.prefix, false);
    }
    NoteRunStateView(file);
}

void TFrontplatte::NoteUneditedSettings()
{
    m_uneditedWindow = windowLines();
    for (const StateElement& e : stateElements())
        unedited(e) = elementLines(e);
}

std::optional<QStringList>& TFrontplatte::unedited(const StateElement& e)
{
    return e.note ? e.note->Unedited : e.element->UneditedSettings;
}

namespace {

// The keys of the window's place hold one value.
QString WindowKeyGroup(const QString& key)
{
    for (const char* place : {TFrontplatte::kWindowStateKey, "Left", "Top", "Width", "Height"})
        if (key == QLatin1String(place))
            return QString::fromLatin1(TFrontplatte::kWindowStateKey);
    return key;
}

} // namespace

void TFrontplatte::SaveDefaultSettingsCopy(IniFile& file)
{
    // The other program starts where the next run here would: of each element the user's edits since the last
    // stop over what the last run left in the project's own file; what that file holds nothing of, as shown.
    const std::unique_ptr<IniFile> own = OpenRunStateFile(ProjectFileName());
    WriteWindowOptions(file);
    for (const StateElement& e : stateElements()) {
        const QString section = elementStateSection(e);
        const QString held = e.note ? e.note->Held : QString();
        if (held.isEmpty() || !own->SectionExists(held) || !unedited(e)) {
            WriteSectionLines(file, section, elementLines(e));
            continue;
        }
        CopySection(*own, held, file, section);
        WriteSectionLines(file, section,
                          EditedLines(elementLines(e), *unedited(e), e.element->SettingsKeyGroup));
    }
}

void TFrontplatte::writeEditedWindow(IniFile& file)
{
    const QStringList window = windowLines();
    // A section without the place would put the window at the defaults.
    if (!m_uneditedWindow || !file.SectionExists(kSection))
        WriteSectionLines(file, kSection, window);
    else
        WriteSectionLines(file, kSection, EditedLines(window, *m_uneditedWindow, WindowKeyGroup));
}

void TFrontplatte::SaveEditedSettings(const QString& projectPath)
{
    // During a run only the stop writes the file; before the first note nothing is known to be edited.
    if (!Options.AutoSave || m_runMode || !m_uneditedWindow)
        return;
    const std::unique_ptr<IniFile> file = OpenRunStateFile(projectPath);
    if (!file->ReadSections().isEmpty()) {
        if (windowLines() != *m_uneditedWindow)
            writeEditedWindow(*file);
        for (const StateElement& e : stateElements()) {
            // Where the file holds the element's state; one the file holds nothing of (placed since) starts
            // with what it shows anyway.
            const QString section = e.note ? e.note->Held : presentSection(e);
            if (!section.isEmpty())
                WriteSectionLines(*file, section,
                                  EditedLines(elementLines(e), unedited(e).value_or(QStringList()),
                                              e.element->SettingsKeyGroup));
        }
        UpdateRunStateFile(*file); // like the profile functions, a failed write goes unreported
    }
    NoteUneditedSettings();
}

// ---- project file: window block
// -----------------------------------------------------------------------------

void TFrontplatte::WriteProjectPart(TWriter& w)
{
    writeWindowBlock(w, true);
}

void TFrontplatte::WriteStoredContent(TWriter& w)
{
    m_root->WritePanelStream(w);
    writeWindowBlock(w, false);
}

void TFrontplatte::writeWindowBlock(TWriter& w, bool placement)
{
    if (placement) {
        const QRect bounds = storedBounds();
        WriteRaw16(w, bounds.x());
        WriteRaw16(w, bounds.y());
        WriteRaw16(w, bounds.width());
        WriteRaw16(w, bounds.height());
    }
    WriteCountedString(w, Title, kTitleField);
    w.WriteInteger(std::int32_t(TabCount()));
    for (int i = 0; i < TabCount(); ++i)
        w.WriteString(QToAnsi(TabName(i)));
    if (placement)
        w.WriteInteger(std::int32_t(TabIndex()));
    const FrontOptions& o = Options;
    for (bool b : {o.DlgBtn, o.OpenBtn, o.SaveBtn, o.HelpBtn, o.ToolTitel, o.Skalierbar, o.AutoSave})
        w.WriteBoolean(b);
    w.WriteString(o.HelpFile);
    for (bool b : {o.ShowHint, o.HintBtn, o.PrintBtn, o.CopyBtn})
        w.WriteBoolean(b);
    w.WriteString(o.IconFile);
    w.WriteBoolean(o.HWBtn);
    WriteRaw32(w, std::int32_t(Panel().PanelColour));
    w.WriteBoolean(o.InternalBtn);
    const PanelPrintOptions& p = Print;
    w.WriteInteger(std::int32_t(p.OffsetX));
    w.WriteInteger(std::int32_t(p.OffsetY));
    w.WriteInteger(std::int32_t(p.PreviewX));
    w.WriteInteger(std::int32_t(p.PreviewY));
    w.WriteInteger(std::int32_t(p.ZoomPosition));
    w.WriteFloat(p.ZoomFactor);
    w.WriteString(p.Headline);
    w.WriteBoolean(p.BlackWhite);
    w.WriteBoolean(p.CenterOnPage);
    w.WriteBoolean(p.Background);
    w.WriteInteger(std::int32_t(p.PrinterIndex));
    w.WriteInteger(std::int32_t(p.Orientation));
    w.WriteInteger(std::int32_t(p.Comments.size()));
    for (const AnsiString& line : p.Comments)
        w.WriteString(line);
    w.WriteInteger(std::int32_t(o.ToolbarMode));
    w.WriteString(WebServerPath);
    w.WriteInteger(std::int32_t(PublishMode));
    w.WriteInteger(std::int32_t(WebRefreshSeconds));
    if (placement)
        w.WriteInteger(std::int32_t(storedWindowState()));
    w.WriteBoolean(o.FullScreen);
}

void TFrontplatte::ReadProjectPart(TReader& r, int version)
{
    // A value this version does not know names the panel it was read for.
    try {
        readProjectPart(r, version);
    } catch (const EStreamError& e) {
        if (e.kind() != EStreamError::InvalidValue)
            throw;
        throw e.ForObject(Title);
    }
}

void TFrontplatte::readProjectPart(TReader& r, int version)
{
    const int left = ReadRaw16(r), top = ReadRaw16(r), width = ReadRaw16(r), height = ReadRaw16(r);
    const QRect bounds(left, top, std::max(0, width), std::max(0, height));
    // An older file keeps the window's state; one without a state field holds a normal window.
    const Qt::WindowStates kept = stateOnScreen() & (Qt::WindowMaximized | Qt::WindowMinimized);
    Qt::WindowStates readState = version < 40 ? kept : Qt::WindowNoState;
    RestoreBounds = bounds;
    SetTitle(ReadCountedString(r, kTitleField));
    ClearTabs();
    FrontOptions& o = Options;
    if (version < 3) {
        AddTab(AnsiToQ(TDesign::DefaultPanelName(0)));
        SetTabIndex(0);
        o.DlgBtn = o.OpenBtn = o.SaveBtn = o.HelpBtn = o.ToolTitel = false;
        o.ToolbarMode = 0;
        o.Skalierbar = o.AutoSave = true;
        o.HelpFile.clear();
        o.ShowHint = true;
        o.HintBtn = o.PrintBtn = o.CopyBtn = false;
        LoadIcon(AnsiString());
        o.HWBtn = false;
        Panel().PanelColour = kDefaultPanelColour;
    } else {
        // Counts are 16-bit values.
        const int tabs = int(std::uint16_t(r.ReadInteger()));
        for (int i = 0; i < tabs; ++i)
            AddTab(AnsiToQ(r.ReadString()));
        // -1 chooses no tab: the first is shown.
        const int active = ReadChoice(r, -1, TabCount() - 1, UnknownChoice::Refuse, "TabIndex");
        SetTabIndex(TabCount() == 0 ? -1 : std::max(active, 0));
        for (bool* b :
             {&o.DlgBtn, &o.OpenBtn, &o.SaveBtn, &o.HelpBtn, &o.ToolTitel, &o.Skalierbar, &o.AutoSave})
            *b = r.ReadBoolean();
        o.HelpFile = r.ReadString();
        for (bool* b : {&o.ShowHint, &o.HintBtn, &o.PrintBtn, &o.CopyBtn})
            *b = r.ReadBoolean();
        {
            const QSignalBlocker block(Button("HintBtn"));
            Button("HintBtn")->setChecked(o.ShowHint);
        }
        LoadIcon(r.ReadString());
        o.HWBtn = r.ReadBoolean();
        Panel().PanelColour = TColor(ReadRaw32(r));
    }
    setPalette(QPalette(WinColor(Panel().PanelColour)));
    if (version < 40) {
        o.InternalBtn = false;
    } else {
        o.InternalBtn = r.ReadBoolean();
        PanelPrintOptions& p = Print;
        p.OffsetX = r.ReadInteger();
        p.OffsetY = r.ReadInteger();
        p.PreviewX = r.ReadInteger();
        p.PreviewY = r.ReadInteger();
        p.ZoomPosition = r.ReadInteger();
        p.ZoomFactor = r.ReadFloat();
        p.Headline = r.ReadString();
        p.BlackWhite = r.ReadBoolean();
        p.CenterOnPage = r.ReadBoolean();
        p.Background = r.ReadBoolean();
        p.PrinterIndex = r.ReadInteger();
        p.Orientation = r.ReadInteger();
        p.Comments.clear();
        const int comments = int(std::uint16_t(r.ReadInteger()));
        for (int i = 0; i < comments; ++i)
            p.Comments.push_back(r.ReadString());
        o.ToolbarMode = ReadChoice(r, 3, UnknownChoice::Refuse, TranslateU("Werkzeugleiste"));
        if (version < 43) {
            WebServerPath = QToAnsi(ProgramFolder()) + "MxWebServer\\MxWebServer10.exe";
            SetPublishMode(0);
            WebRefreshSeconds = 5;
        } else {
            WebServerPath = r.ReadString();
            SetPublishMode(ReadChoice(r, 3, UnknownChoice::Refuse, TranslateU("Veröffentlichen")));
            WebRefreshSeconds = r.ReadInteger();
        }
        if (version < 44) {
            o.FullScreen = false;
        } else {
            const int state = ReadChoice(r, 3, UnknownChoice::Refuse, kWindowStateKey);
            o.FullScreen = r.ReadBoolean();
            readState = state == 1 ? Qt::WindowMinimized : state == 2 ? Qt::WindowMaximized : Qt::WindowNoState;
        }
    }
    placeAsRead(bounds, readState);
    TabControl1Change();
    setRunModeCore(m_runMode);
    ShowDesign(m_current);
}

// ---- project file: both blocks and the read transaction
// -----------------------------------------------------

void TFrontplatte::writeFileBlocks(TWriter& w, FileKind kind)
{
    if (kind == FileKind::Palette)
        return;
    TDesign* design = kind == FileKind::Macro && m_current ? m_current.data() : m_root;
    design->WritePanelStream(w);
    WriteProjectPart(w);
}

void TFrontplatte::beginWrite(FileKind kind)
{
    // A project is written with every design on the design that holds it (a macro's design shown in the
    // window goes back to its place and bounds); element ids follow the stacking order.
    m_shownBeforeWrite = m_current;
    if (kind != FileKind::Macro && kind != FileKind::Palette && m_current != m_root)
        ShowDesign(m_root);
    m_root->RenumberElements();
}

void TFrontplatte::endWrite()
{
    if (m_shownBeforeWrite && m_shownBeforeWrite != m_current)
        ShowDesign(m_shownBeforeWrite);
    m_shownBeforeWrite = nullptr;
}

void TFrontplatte::readFileBlocks(TReader& r, int version)
{
    // Files written without a panel (tools, tests) end after the sheet block: the panel keeps its options.
    if (r.GetPosition() >= r.Stream().size())
        return;
    m_root->ReadPanelStream(r, version);
    m_root->RestackById();
    ReadProjectPart(r, version);
}

void TFrontplatte::beginRead()
{
    m_reading = true;
    m_oldElements = m_root->Elements();
    m_savedWindowBlock.clear();
    {
        QBuffer buffer(&m_savedWindowBlock);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, 4096);
        WriteProjectPart(w);
        w.FlushBuffer();
    }
    DesignFields& s = m_savedDesign;
    s.border = m_root->BorderWidth;
    s.bevelWidth = m_root->BevelWidth;
    s.inner = m_root->BevelInner;
    s.outer = m_root->BevelOuter;
    s.background = m_root->HintergrundFarbe();
    s.frame = m_root->FrameColor();
    s.frameFromPanel = m_root->FrameColourFromPanel;
    s.backgroundFromPanel = m_root->BackgroundFromPanel;
    s.webOrder = m_root->WebOrder;
    s.published = m_root->WebPublished;
    s.titleRow = m_root->WebTitleRow;
    s.header = m_root->HtmlHeader;
    s.footer = m_root->HtmlFooter;
}

void TFrontplatte::commitRead()
{
    // The old sheet's components are still alive here: they are unbound before their elements go.
    removeElements(m_oldElements, true);
    m_oldElements.clear();
    m_reading = false;
    m_root->RestackById();
    CheckeFrontplattenNummern();
    KeepPanelOnScreen();
}

void TFrontplatte::abortRead()
{
    // Everything the failed read created goes; the project's own elements and options come back.
    std::vector<TFP_Element*> created;
    for (TFP_Element* el : m_root->Elements())
        if (std::find(m_oldElements.begin(), m_oldElements.end(), el) == m_oldElements.end())
            created.push_back(el);
    removeElements(created, false);
    const DesignFields& s = m_savedDesign;
    m_root->BorderWidth = s.border;
    m_root->BevelWidth = s.bevelWidth;
    m_root->BevelInner = s.inner;
    m_root->BevelOuter = s.outer;
    m_root->SetHintergrundFarbe(s.background);
    m_root->SetFrameColor(s.frame);
    m_root->FrameColourFromPanel = s.frameFromPanel;
    m_root->BackgroundFromPanel = s.backgroundFromPanel;
    m_root->WebOrder = s.webOrder;
    m_root->WebPublished = s.published;
    m_root->WebTitleRow = s.titleRow;
    m_root->HtmlHeader = s.header;
    m_root->HtmlFooter = s.footer;
    QBuffer buffer(&m_savedWindowBlock);
    buffer.open(QIODevice::ReadOnly);
    try {
        TReader r(buffer, 4096);
        ReadProjectPart(r, kCurrentFileVersion);
    } catch (const std::exception&) {
        // The block was written just before; it cannot fail to read.
    }
    m_oldElements.clear();
    m_reading = false;
    m_root->RestackById();
    CheckeFrontplattenNummern();
}

PanelFileHooks TFrontplatte::FileHooks()
{
    PanelFileHooks hooks;
    QPointer<TFrontplatte> self(this);
    hooks.write = [self](TWriter& w, FileKind kind) {
        if (self)
            self->writeFileBlocks(w, kind);
    };
    hooks.read = [self](TReader& r, int version) {
        if (self)
            self->readFileBlocks(r, version);
    };
    hooks.beginWrite = [self](FileKind kind) {
        if (self)
            self->beginWrite(kind);
    };
    hooks.endWrite = [self] {
        if (self)
            self->endWrite();
    };
    hooks.beginRead = [self] {
        if (self)
            self->beginRead();
    };
    hooks.commitRead = [self] {
        if (self)
            self->commitRead();
    };
    hooks.abortRead = [self] {
        if (self)
            self->abortRead();
    };
    hooks.clear = [self] {
        if (self)
            self->NewProject();
    };
    return hooks;
}

} // namespace mx
