#include "shell/main_window.h"

#include <optional>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include "core/compiler.h"
#include "core/core_classes.h"
#include "core/file_filter.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/library_categories.h"
#include "core/library_unload.h"
#include "core/macro.h"
#include "core/project_tables.h"
#include "core/registry.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/state_sections.h"
#include "core/stream.h"
#include "core/tcp_registries.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/installed_copies.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/main_language.h"
#include "shell/run_timers.h"
#include "shell/shell_tools.h"

#include "components/analog/register_analog.h"
#include "components/control/register_control.h"
#include "components/counters/register_counters.h"
#include "components/comm/companion.h"
#include "components/comm/register_comm.h"
#include "components/files/register_files.h"
#include "components/logic/register_logic.h"
#include "components/memory/register_memory.h"
#include "components/sequential/register_sequential.h"
#include "components/system/register_system.h"
#include "components/text/register_text.h"
#include "instruments/media/register_media.h"
#include "instruments/panel_print.h"
#include "instruments/register_instruments.h"
#include "io/hardware_component.h"
#include "io/hardware_connections.h"
#include "io/manufacturer_links.h"
#include "io/register_io.h"
#include "io/serial/serial_interface.h"
#include "drivers/instruments/meters/dmm_interface.h"
#include "drivers/instruments/serial_devices/register_serial_instruments.h"
#include "drivers/makers/velleman/register_velleman.h"
#include "drivers/makers/quancom/register_quancom.h"
#include "drivers/makers/deditec/register_deditec.h"
#include "drivers/makers/wasco/register_wasco.h"
#include "drivers/makers/iowarrior/register_iowarrior.h"
#include "drivers/makers/openlayers/register_openlayers.h"
#include "drivers/makers/elv/register_elv.h"
#include "drivers/makers/labjack/register_labjack.h"
#include "drivers/makers/voltcraft/register_voltcraft.h"
#include "drivers/makers/bmc/register_bmc.h"
#include "drivers/makers/phidgets/register_phidgets.h"
#include "drivers/makers/toradex/register_toradex.h"
#include "drivers/makers/ch341/register_ch341.h"
#include "drivers/makers/meilhaus/register_meilhaus.h"
#include "drivers/makers/compulab/compulab.h"
#include "drivers/makers/elv_serial/m232.h"
#include "drivers/makers/htronic/htronic_usb.h"
#include "drivers/makers/serai/serai.h"
#include "drivers/makers/conrad/conrad8.h"
#include "drivers/makers/fischertechnik/register_fischertechnik.h"
#include "drivers/makers/ravar/usb_io24.h"
#include "drivers/makers/ak_modulbus/ak_modulbus.h"
#include "drivers/makers/chromoflex/chromoflex.h"
#include "drivers/makers/dlp/dlp.h"
#include "drivers/makers/easybus/easybus.h"
#include "drivers/makers/tctec/register_tctec.h"
#include "drivers/makers/ul/register_ul.h"
#include "drivers/cards/lcd/register_lcd.h"
#include "drivers/cards/ports/register_ports.h"
#include "drivers/cards/kolter/register_kolter.h"
#include "drivers/cards/lpt_boards/lpt_boards.h"
#include "drivers/cards/elv_isa/elv_isa.h"
#include "drivers/makers/hygrosens/hygrosens.h"
#include "drivers/serial/register_serial_drivers.h"
#include "net/corvel/register_corvel.h"
#include "drivers/instruments/supplies/register_supplies.h"
#include "drivers/input/register_input.h"
#include "net/modbus/register_modbus.h"
#include "net/snmp/register_snmp.h"
#include "net/opc/register_opc.h"
#include "net/register_net.h"
#include "panel/panel_binding.h"
#include "panel/bt_displays.h"
#include "panel/bt_hotkey_receiver.h"
#include "panel/bt_operating.h"
#include "panel/bt_inputs.h"
#include "panel/register_switches.h"
// ---- front panel ----
#include "panel/design.h"
#include "panel/element_placement.h"
#include "panel/frontplatte.h"
#include "panel/macro_design.h"
#include "panel/sizer.h"
#include "panel/panel_globals.h"
#include "panel/popup_escape.h"
#include "panel/screen_place.h"
#include "panel/user_text.h"
#include "panel/view_keys.h"
// ---- end front panel ----
#include "shell/dialog_activation.h"
#include "shell/hardware_dlg.h"
#include "shell/i2c_editor_dlg.h"
#include "shell/sheet_tabs.h"
#include "shell/sheet_view.h"

namespace mx {

namespace {

constexpr int kCloseDelayMs = 1000;

QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Runs a file operation with the hourglass and gives the error text of whatever it threw.
template <class F> QString attempt(F&& work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        work();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    return error;
}

} // namespace

bool IsEditorExecutableName(const QString& fileName)
{
    const QString name = fileName.toLower();
    return name == QLatin1String(kEditorExecutableName) ||
           name == QLatin1String(kEditorExecutableName) + ".exe";
}

CommandLine ParseCommandLine(const QStringList& parameters)
{
    CommandLine line;
    if (parameters.isEmpty())
        return line;
    line.present = true;
    QStringList parts;
    for (const QString& p : parameters) {
        if (p.isEmpty())
            break;
        parts << p;
    }
    QString joined = parts.join(QLatin1Char(' '));
    // The code page's upper case keeps every character in its place, so the position found is the joined
    // text's own ("ß" would become "SS" in Unicode's).
    const qsizetype at = CodePageUpper(joined).indexOf(QLatin1String(" /RUN"));
    if (at >= 0) {
        line.run = true;
        joined.remove(at, 5);
    }
    line.file = joined;
    return line;
}

void RegisterComponentClasses()
{
    RegisterCoreClasses();
    RegisterLogicComponents();
    RegisterSequentialComponents();
    RegisterCounterComponents();
    RegisterSystemComponents();
    RegisterAnalogComponents();
    RegisterControlComponents();
    RegisterTextComponents();
    RegisterMemoryComponents();
    RegisterFileComponents();
    RegisterCommComponents();
    RegisterIoClasses();
    RegisterNetClasses();
    RegisterModbusDevices();
    RegisterCorvelDevices();
    RegisterSnmpDevices();
    RegisterOpcDevices();
    RegisterVellemanDevices();
    RegisterQuancomDevices();
    RegisterDeditecDevices();
    RegisterElvDevices();
    RegisterTctecDevices();
    RegisterLabJackDevices();
    RegisterCH341Devices();
    RegisterUniversalLibraryDevices();
    RegisterMeilhausDevices();
    RegisterCompuLabDevices();
    RegisterElvSerialDevices();
    RegisterHTronicDevices();
    RegisterSeraiDevices();
    RegisterConradDevices();
    RegisterFischertechnikDevices();
    RegisterRavarDevices();
    RegisterVoltcraftDevices();
    RegisterBmcDevices();
    RegisterAkModulBusDevices();
    RegisterDlpDevices();
    RegisterChromoFlexDevices();
    RegisterEasyBusDevices();
    RegisterWascoDevices();
    RegisterIoWarriorDevices();
    RegisterOpenLayersDevices();
    RegisterToradexDevices();
    RegisterPhidgetsDevices();
    RegisterPortDevices();
    RegisterKolterDevices();
    RegisterLptBoards();
    RegisterElvIsaCards();
    RegisterHygrosensDevices();
    RegisterLcdDevices();
    RegisterSerialDevices();
    RegisterGenericSerialDevices();
    RegisterMeterDevices();
    RegisterSupplyDevices();
    RegisterInputDevices();
    RegisterSerialInstrumentDevices();
    RegisterPanelClasses();
    RegisterSwitchClasses();
    RegisterDisplayClasses();
    RegisterOperatingClasses();
    RegisterInputClasses();
    RegisterInstrumentClasses();
    RegisterMediaClasses();
}

// ---- creation ----

TForm1::TForm1(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("Form1"));
    ClearSharedComPorts();
    if (!TranslationTableBuilt())
        BuildTranslationTable();

    // Settings files stay open until the window closes.
    OpenHardwareLinksFile();
    m_editorSettings = OpenProgramIni(QStringLiteral("Settings\\EXPVOX.INI"));

    RegisterComponentClasses();

    IRunTimer* display = m_options.displayTimer;
    IRunTimer* sim = m_options.simTimer;
    if (!display) {
        m_ownDisplayTimer = std::make_unique<TQtRunTimer>(kDisplayTimerMs);
        display = m_ownDisplayTimer.get();
    }
    if (!sim) {
        m_ownSimTimer = std::make_unique<TQtRunTimer>(kSimTimerMs);
        sim = m_ownSimTimer.get();
    }
    m_run = std::make_unique<TRunControl>(m_project, *display, *sim);
    m_run->ProcessEvents = [] { QCoreApplication::processEvents(); };
    m_run->IsClosing = [this] { return m_closeTimer.isActive(); };
    m_run->OnStatusText = [this](const QString& text) { setStatus(text); };
    m_run->SetEditingEnabled = [this](bool enabled) { SetEditingEnabled(enabled); };
    // A compiled program takes its connections from "Settings\HARDWARE.INI" at every start.
    m_run->ReadHardwareIni = [this] {
        if (TPlatine* main = m_project.MainSheet())
            LoadCompiledConnections(*main, CompiledConnectionFile());
    };
    m_run->OnShowStartPressed = [this] { m_actStart->setChecked(true); };
    m_run->OnShowStopPressed = [this] { m_actStop->setChecked(true); };
    m_run->OnRunStarted = [this] {
        m_paintCap.SetActive(true);
        m_actStart->setChecked(true);
        if (m_sheetView) {
            m_sheetView->ShowModeCursor();
            refreshView();
        }
    };
    m_run->OnDisplayTick = [this] { ShowHoverPin(); };
    m_run->OnRunStopped = [this] {
        m_paintCap.SetActive(false);
        m_hoverPin = nullptr;
        m_hintBox->hide();
        // The wires lose their level colours; the button keeps the view for the next run.
        if (TPlatine* main = m_project.MainSheet(); main && main->ShowLevelColors) {
            main->SetLevelColours(false);
            main->ShowLevelColors = true;
        }
        m_actStop->setChecked(true);
        if (m_sheetView) {
            m_sheetView->ShowModeCursor();
            refreshView();
        }
    };

    m_project.OnCaptionChanged = [this](const QString& caption) { setWindowTitle(caption); };
    m_project.OnSheetCreated = [this](TPlatine& sheet) { installSheetHooks(sheet); };
    m_project.OnMainSheetReplaced = [this](TPlatine* old, TPlatine* now) {
        // The line-state and component-state views are the window's buttons: a project read keeps them.
        if (old) {
            now->ShowLevelColors = old->ShowLevelColors;
            now->ShowLiveStates = old->ShowLiveStates;
        }
        showSheet(now);
        if (m_tabs)
            m_tabs->SetMainSheet(now);
        emit mainSheetChanged(now);
    };
    m_project.OnAddRecentFile = [this](const QString& path) { AddToHistory(path); };
    m_project.Panel = FrontPanelFileHooks();
    createFrontPanel(); // front panel
    installSheetHooks(*m_project.MainSheet());
    m_currentSheet = m_project.MainSheet();

    buildMenus();
    buildComponentMenu();
    buildToolBar();
    buildButtonColumn();
    buildCentral();
    buildTabs();
    connectFrontPanelCommands(); // front panel
    showSheet(m_currentSheet);

    seedLibraries();
    m_browser->SetLibraryFolder(m_libraryFolder);

    m_compilerServices = std::make_unique<TProgramCompilerServices>(m_frontplatte.get());
    m_compile = std::make_unique<TCompileCommand>(m_project, *m_compilerServices, this);
    m_compile->OnStatus = [this](const QString& text) { setStatus(text); };
    m_tools = std::make_unique<TShellTools>(*this);

    m_project.SetProjectFileName(QString());
    // The editor starts with a new project: the run state an unsaved project of an earlier session left is
    // no one's.
    if (!IsRuntimeMode())
        RemoveRunStateFile(QString());
    SetRunActive(false);
    SetCompModMode(false);
    SetProjectFolder(ProgramFolder());
    ReadPerfFrequency();
    CreateTcpRegistries();

    m_closeTimer.setInterval(kCloseDelayMs);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { CloseTimerTimer(); });

    SetApplicationCloseHandler([this] { close(); });
    // Key releases of every child and the tool-tip switch need the application's events.
    qApp->installEventFilter(this);
    WatchProgramWindows();

    m_run->LoadSpeedMode();
    SetSpeedBox(m_run->FastMode());
    setStatus(QStringLiteral("---"));
    loadHistory();
    TranslateMainWindow();
    UpdateEditButtons();
    resize(900, 640);
    projectInStore();
}

TForm1::~TForm1()
{
    // The windows that go with this one must not reach it through the filter while its members go.
    qApp->removeEventFilter(this);
    SetApplicationCloseHandler(nullptr);
    // The panel's edit hook reaches into this window; a panel that outlives it must not call it.
    GetPanelHooks().setProjectModified = nullptr;
    if (RunActive())
        m_run->Stop();
    delete m_sheetView;
    m_sheetView = nullptr;
    // The tab bar refers to the sheets: it goes before them.
    delete m_tabs;
    m_tabs = nullptr;
    m_compile.reset();
    m_run.reset();
    FreeTcpRegistries();
    ClearSharedComPorts();
    UnloadBoundLibraries();
    SetHardwareLinksFile(nullptr);
}

void TForm1::buildCentral()
{
    auto* splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    buildLibrary(splitter);

    m_sheetArea = new QWidget(splitter);
    m_sheetArea->setObjectName(QStringLiteral("Panel4"));
    auto* layout = new QVBoxLayout(m_sheetArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter->addWidget(m_biboArea);
    splitter->addWidget(m_sheetArea);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({140, 760});

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_buttonColumn);
    row->addWidget(splitter, 1);
    setCentralWidget(central);

    // The hint box floats over the window (WM_USER + 15).
    m_hintBox = new QLabel(this);
    m_hintBox->setObjectName(QStringLiteral("HintBox"));
    m_hintBox->setStyleSheet(QStringLiteral(
        "QLabel { background: #ffffe1; color: black; border: 1px solid black; padding: 2px; }"));
    m_hintBox->setTextFormat(Qt::PlainText);
    // The mouse passes through the box to the sheet below, which keeps following it (the box stands beside
    // the mouse and would otherwise catch it on its way off an object).
    m_hintBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hintBox->hide();
}

void TForm1::buildLibrary(QWidget* parent)
{
    m_biboArea = new QWidget(parent);
    m_biboArea->setObjectName(QStringLiteral("P_Bibo"));
    m_biboArea->setMinimumWidth(100);
    auto* layout = new QVBoxLayout(m_biboArea);
    layout->setContentsMargins(0, 0, 0, 0);

    LibraryBrowserHooks hooks;
    hooks.rootSheet = [this] { return m_project.MainSheet(); };
    // The front panel hides and restores its designs around the build; nothing to do without one.
    hooks.beginMacroBuild = [] {};
    hooks.endMacroBuild = [] {};
    hooks.macro.prepareSheet = [this](TPlatine& sheet) {
        installSheetHooks(sheet);
        // The browser reads circuits only: a macro's panel components bind to an empty design of its own.
        if (sheet.OwnerMacro && !sheet.OwnerMacro->Design && m_frontplatte)
            AttachNewMacroDesign(*sheet.OwnerMacro, *m_frontplatte->CurrentDesign(),
                                 m_frontplatte->RootDesign()->AktiveFrontplatte());
    };
    hooks.macro.macroImported = [](TMakro* macro) {
        if (TDesign* design = DesignOf(*macro)) {
            if (design->OwnerDesign)
                design->OwnerDesign->DeselectByElement(design);
            design->SetisVisible(false);
        }
    };
    hooks.macro.componentDeleted = [this](TBauteil* obj) {
        componentDeleted(nullptr, obj);
        if (auto* component = dynamic_cast<TIOBauteil*>(obj))
            RemoveComponentElement(*component);
    };
    m_browser = new TLibraryBrowser(m_biboArea, hooks);
    m_browser->setObjectName(QStringLiteral("LibraryBrowser"));
    layout->addWidget(m_browser);
    // The splitter may narrow the area to 100 pixels, but not below what the category button needs for its
    // longest caption.
    m_biboArea->setMinimumWidth(std::max(100, m_browser->minimumSizeHint().width()));

    connect(m_browser, &TLibraryBrowser::componentPicked, this,
            [this](const QByteArray& stream) { pasteLibraryBlock(stream, true); });
    // A quick-search component is a new one: no library placing (its page is not opened at once).
    connect(m_browser, &TLibraryBrowser::searchComponentPicked, this,
            [this](const QByteArray& stream) { pasteLibraryBlock(stream, false); });
    connect(m_browser, &TLibraryBrowser::macroPicked, this, [this](TMakro* macro) {
        if (macro && !macro->FileName.empty())
            ImportMacroFile(AnsiToQ(macro->FileName), m_currentSheet);
    });
    connect(m_browser, &TLibraryBrowser::macroFolderChanged, this,
            [this](const QString& folder) { m_macroFolder = folder; });
}

void TForm1::pasteLibraryBlock(const QByteArray& stream, bool fromLibrary)
{
    if (!m_sheetView || !m_editingEnabled)
        return;
    if (fromLibrary)
        m_sheetView->Sheet()->PlacingFromLibrary = true;
    const std::vector<TFP_Element*> before = designElements(m_sheetView->Sheet());
    m_sheetView->Paste(stream, kCurrentFileVersion, fromLibrary);
    bringNewElementsToFront(m_sheetView->Sheet(), before, fromLibrary);
    UpdateEditButtons();
}

void TForm1::seedLibraries()
{
    // The library folder in the writable place gets the seed libraries it lacks and, in the categories it
    // has, the seed classes added since (a fresh build: all of them). Libraries shipped in a program folder
    // that cannot be written are used as they are.
    const QString own = ResolveCaseInsensitive(ProgramFolder() + QLatin1String("EXP_BIBO"));
    // A compiled program has no library: nothing is written beside it.
    if (IsRuntimeMode()) {
        m_libraryFolder = withSlash(own);
        return;
    }
    const QString seed = withSlash(WritableProgramPath(QStringLiteral("EXP_BIBO")));
    const QStringList bibs =
        QDir(own).entryList({QStringLiteral("*.bib"), QStringLiteral("*.BIB")}, QDir::Files);
    if (QFileInfo(own).isDir() && !bibs.isEmpty() && QDir::cleanPath(own) != QDir::cleanPath(seed)) {
        m_libraryFolder = withSlash(own);
        return;
    }
    try {
        WriteMissingLibraries(seed);
        m_libraryFolder = seed;
    } catch (const std::exception& e) {
        qWarning("Seed libraries not written: %s", e.what());
        m_libraryFolder = withSlash(own);
    }
}

void TForm1::buildTabs()
{
    SheetTabHooks hooks;
    hooks.showSheet = [this](TPlatine* sheet) { showSheet(sheet); };
    hooks.runActive = [] { return RunActive(); };
    // The scroll position of a sheet is its view offset, which the sheet view shows.
    hooks.scrollPosition = [this] { return m_currentSheet ? m_currentSheet->ViewOffset : QPoint(); };
    hooks.setScrollPosition = [this](QPoint p) {
        if (m_currentSheet)
            m_currentSheet->SetViewOffset(p);
    };
    // Designs travel through the bar as IFrontElement pointers.
    auto design = [](IFrontElement* d) { return dynamic_cast<TDesign*>(d); };
    hooks.showDesign = [this, design](IFrontElement* d, bool) {
        TDesign* shown = design(d);
        if (!m_frontplatte || !shown)
            return;
        // A design shown in the window leaves the selection frame it may sit in on its containing design.
        if (shown->OwnerDesign)
            shown->OwnerDesign->DeselectByElement(shown);
        m_frontplatte->ShowDesign(shown);
    };
    hooks.setDesignEditing = [this, design](IFrontElement* d, bool editing) {
        if (m_frontplatte && design(d))
            m_frontplatte->SetDesignEditing(editing, *design(d));
    };
    hooks.nameDesign = [design](IFrontElement* d, const QString& name) {
        if (design(d))
            design(d)->ElementName = QToAnsi(name);
    };
    hooks.designHoldsElements = [design](IFrontElement* d) { return design(d) && !design(d)->ContainsOnlyDesigns(); };
    hooks.setDesignVisible = [design](IFrontElement* d, bool visible) {
        if (design(d))
            design(d)->SetisVisible(visible);
    };
    m_tabs = new TSheetTabs(m_project.MainSheet(), m_sheetArea, hooks);
    if (m_frontplatte)
        m_tabs->SetRootDesign(m_frontplatte->RootDesign());
    m_tabs->setObjectName(QStringLiteral("TabSet"));
    m_sheetArea->layout()->addWidget(m_tabs);
    connect(m_tabs, &TSheetTabs::sheetSwitched, this, [this](int index, TPlatine*) { sheetSwitched(index); });
}

void TForm1::sheetSwitched(int index)
{
    // The tab bar shows the sheet through showSheet; the save commands belong to the main tab.
    if (m_tabs && m_tabs->CurrentSheet())
        showSheet(m_tabs->CurrentSheet());
    const bool main = index <= 0;
    if (QAction* save = Action(QStringLiteral("ToolButton3")))
        save->setEnabled(main && m_editingEnabled);
    UpdateEditButtons();
}

void TForm1::forEachSheet(const std::function<void(TPlatine&)>& fn)
{
    std::function<void(TPlatine&)> visit = [&](TPlatine& sheet) {
        fn(sheet);
        for (const auto& obj : sheet.Objects())
            if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
                visit(*macro->InnerSheet());
    };
    if (TPlatine* main = m_project.MainSheet())
        visit(*main);
}

void TForm1::installSheetHooks(TPlatine& sheet)
{
    sheet.Host = this;
    sheet.OnProcessEvents = [] { QCoreApplication::processEvents(); };
    sheet.ShowGrid = m_grid;
    sheet.HintsEnabled = m_componentHints;
    // Copying properties to several hardware components: each receiver lets go of its device first, so that
    // the record it reads creates a new one.
    sheet.OnFreeDevice = [](TIOBauteil* c) {
        if (auto* hw = dynamic_cast<TBTHardware*>(c))
            hw->Device.reset();
    };
    sheet.OnObjectLoaded = [this, &sheet](TBauteil* obj, int) {
        if (auto* macro = dynamic_cast<TMakro*>(obj))
            installMacroHooks(macro);
        // A macro pin placed or read on a macro's sheet renames the macro's pins.
        if (dynamic_cast<TBTPin*>(obj) && sheet.OwnerMacro && !m_project.Loading())
            sheet.OwnerMacro->RefreshMacroPins();
    };
    sheet.OnComponentDeleted = [this, &sheet](TBauteil* obj) { componentDeleted(&sheet, obj); };
    installPanelSheetHooks(sheet); // front panel
}

// ---- the pin hint of a run ----

void TForm1::UpdateHoverPin(const QPoint& viewPoint)
{
    m_hoverPin = nullptr;
    if (!RunActive() || !m_sheetView || !m_currentSheet)
        return;
    m_hoverPin = m_currentSheet->PinAt(viewPoint);
    if (m_hoverPin) {
        m_hoverPinAt = m_sheetView->viewport()->mapTo(this, viewPoint + QPoint(22, -6));
        placeHoverPinBox();
    }
}

void TForm1::placeHoverPinBox()
{
    // Right of the pointer, and inside the window for a pin near its edge: a text pin's value is read whole.
    m_hintBox->move(FitOnScreen(QRect(m_hoverPinAt, m_hintBox->size()), rect()).topLeft());
}

void TForm1::setHintBoxText(const QString& text)
{
    // Asked on every display tick of a run: a value, a window and a font as they were keep their lines.
    if (text == m_hintSource && size() == m_hintRoom && m_hintBox->font() == m_hintFont)
        return;
    m_hintSource = text;
    m_hintRoom = size();
    m_hintFont = m_hintBox->font();
    // The box's border and padding: what its size takes beyond its text's.
    const QFontMetrics fm(m_hintBox->font());
    const QSize border = m_hintBox->sizeHint() - fm.size(0, m_hintBox->text());
    // HintBoxPlace keeps the box's right edge 10 pixels inside the window; the box is no taller than the window
    // (a text pin's value may be megabytes long).
    const int rows = std::max(1, (height() - border.height()) / std::max(1, fm.lineSpacing()));
    const QString shown =
        HintLines(text, m_hintBox->font(), width() - 10 - border.width(), rows).join(QLatin1Char('\n'));
    if (m_hintBox->text() == shown)
        return;
    m_hintBox->setText(shown);
    m_hintBox->adjustSize();
}

void TForm1::ShowHoverPin()
{
    if (!m_hoverPin) {
        m_hintBox->hide();
        return;
    }
    setHintBoxText(TRunControl::PinHintText(*m_hoverPin));
    placeHoverPinBox();
    m_hintBox->show();
    m_hintBox->raise();
}

// ---- the sheets' host ----

void TForm1::SheetModeChanged(TPlatine& sheet, int mode)
{
    if (&sheet == m_currentSheet && m_modeGroup)
        ShowMouseMode(mode);
}

void TForm1::SheetSelectionChanged(TPlatine& sheet)
{
    if (&sheet == m_currentSheet && m_buttonColumn)
        UpdateEditButtons();
}

void TForm1::SheetModified(TPlatine&)
{
    // Reading a project builds the sheets through the same edits: only the user's changes count. What the
    // code behind a modal dialog applies counts by what the project stores around the dialog (an OK that
    // changed nothing is no edit), so its own marks wait for that comparison, unless the project was stored
    // or replaced since the dialog opened.
    const bool comparisonDecides = m_snapshotPending && m_snapshotGeneration == m_projectGeneration;
    if (!m_project.Loading() && !comparisonDecides)
        m_modified = true;
}

// ---- edits inside modal dialogs ----

QByteArray TForm1::storedContent()
{
    QByteArray bytes;
    TPlatine* main = m_project.MainSheet();
    if (!main)
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // What a run left on the devices' pins is no edit: a run alone never asks, wherever it was stopped.
    const ScopedComparisonWrite comparison;
    try {
        // A memory stream: the sheet block leaves out the print settings, which follow here for every sheet.
        TWriter writer(buffer, kFileBufferSize);
        main->WriteSheet(buffer, writer, false);
        forEachSheet([&writer](TPlatine& sheet) { sheet.WritePrintSettings(writer); });
        if (m_frontplatte)
            m_frontplatte->WriteStoredContent(writer);
        writer.FlushBuffer();
    } catch (const std::exception&) {
        // A project that cannot be written now compares by what it wrote up to the failure.
    }
    return bytes;
}

bool TForm1::watchesModalEdits() const
{
    // A compiled program never asks to save; a read builds the project and ends in a new generation.
    return !m_closed && !IsRuntimeMode() && !m_project.Loading() && m_project.MainSheet();
}

void TForm1::modalDialogShown(QObject* dialog)
{
    if (std::find(m_modalDialogs.begin(), m_modalDialogs.end(), dialog) != m_modalDialogs.end())
        return;
    m_modalDialogs.push_back(dialog);
    // A dialog destroyed while shown may no longer be a dialog when it hides.
    connect(dialog, &QObject::destroyed, this, &TForm1::modalDialogGone, Qt::UniqueConnection);
    if (m_modalDialogs.size() == 1 && !m_snapshotPending && watchesModalEdits()) {
        m_snapshot = storedContent();
        m_snapshotGeneration = m_projectGeneration;
        m_snapshotPending = true;
    }
}

void TForm1::modalDialogGone(QObject* dialog)
{
    const auto it = std::find(m_modalDialogs.begin(), m_modalDialogs.end(), dialog);
    if (it == m_modalDialogs.end())
        return;
    m_modalDialogs.erase(it);
    if (!m_modalDialogs.empty() || !m_snapshotPending || m_checkQueued)
        return;
    // After the code that ran the dialog has applied its result.
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            checkModalEdits(false);
        },
        Qt::QueuedConnection);
}

void TForm1::checkModalEdits(bool evenWhileOpen)
{
    const bool open = !m_modalDialogs.empty();
    if (!m_snapshotPending || (open && !evenWhileOpen))
        return;
    const bool current = m_snapshotGeneration == m_projectGeneration && watchesModalEdits();
    const bool changed = current && storedContent() != m_snapshot;
    if (!open || !current) {
        m_snapshotPending = false;
        m_snapshot.clear();
    }
    if (changed) {
        m_modified = true;
        m_project.MainSheet()->SetModified();
    }
}

void TForm1::projectInStore()
{
    m_modified = false;
    ++m_projectGeneration;
    // The run-state file goes with the project as stored: each state under the name the project gives it.
    if (TPlatine* main = m_project.MainSheet())
        NoteStoredStateSections(*main, m_project.FileName());
    // What the panel holds now is the project's: an edit from here on is what a run starts with. A compiled
    // program's first run starts from its run-state file as it is.
    if (m_frontplatte && !IsRuntimeMode())
        m_frontplatte->NoteUneditedSettings();
    // A compiled program never asks.
    m_inStore = watchesModalEdits() ? storedContent() : QByteArray();
}

void TForm1::SheetProgress(int position, const QString& caption)
{
    if (position == -1) {
        if (m_progress)
            m_progress->hide();
        return;
    }
    if (position == -2) {
        // A macro's sheet read inside a shown read names itself; on its own it shows nothing.
        if (m_progress && m_progress->isVisible() && !caption.isEmpty())
            m_progress->setLabelText(caption);
        return;
    }
    if (!isVisible())
        return;
    if (!m_progress) {
        m_progress = new QProgressDialog(this);
        m_progress->setObjectName(QStringLiteral("ProgressWindow"));
        // The caption names the macro read, as the user named it.
        auto* label = new QLabel(m_progress);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::Alignment(m_progress->style()->styleHint(
            QStyle::SH_ProgressDialog_TextLabelAlignment, nullptr, m_progress)));
        m_progress->setLabel(label);
        m_progress->setCancelButton(nullptr);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setRange(0, 100);
    }
    if (!caption.isEmpty())
        m_progress->setLabelText(caption);
    if (position >= 0)
        m_progress->setValue(position);
    m_progress->show();
}

void TForm1::SheetLevelsRedrawn(TPlatine& sheet)
{
    if (&sheet == m_currentSheet && m_sheetView)
        m_sheetView->viewport()->update();
}

void TForm1::SheetStatesRedrawn(TPlatine& sheet)
{
    SheetLevelsRedrawn(sheet);
}

void TForm1::installMacroHooks(TMakro* macro)
{
    macro->OnOpen = [this](TMakro* m) {
        if (m_tabs)
            m_tabs->OpenMacroSheet(m);
    };
    macro->OnNameChanged = [this](TMakro* m) {
        if (m_tabs)
            m_tabs->MacroRenamed(m);
    };
    // The inner sheet was read before the macro's own hooks could be set: its objects get them now.
    TPlatine* inner = macro->InnerSheet();
    installSheetHooks(*inner);
    for (const auto& obj : inner->Objects())
        if (auto* nested = dynamic_cast<TMakro*>(obj.get()))
            installMacroHooks(nested);
}

void TForm1::componentDeleted(TPlatine* sheet, TBauteil* obj)
{
    // The hint may be the deleted object's: it goes with it, as the mouse has not moved to another yet.
    ShowHint(QString());
    if (auto* macro = dynamic_cast<TMakro*>(obj)) {
        // The tabs of its sheet (and of the sheets inside it) close before the sheet goes.
        if (m_tabs)
            m_tabs->MacroRemoved(macro);
        return;
    }
    if (dynamic_cast<TBTPin*>(obj) && sheet && sheet->OwnerMacro) {
        // The sheet still holds the deleted pin: count one fewer, name the others.
        TMakro* macro = sheet->OwnerMacro;
        int pins = 0;
        for (const auto& o : sheet->Objects())
            if (dynamic_cast<TBTPin*>(o.get()) && o.get() != obj)
                ++pins;
        macro->SetMacroPinCount(pins);
        for (const auto& o : sheet->Objects())
            if (auto* pin = dynamic_cast<TBTPin*>(o.get()); pin && pin != obj)
                macro->SetMacroPinName(pin->Number, pin->Name);
    }
}

void TForm1::showSheet(TPlatine* sheet)
{
    m_hoverPin = nullptr;
    if (m_currentSheet && m_currentSheet != sheet)
        m_currentSheet->Visible = false;
    const bool same = m_sheetView && m_sheetView->Sheet() == sheet;
    m_currentSheet = sheet;
    if (same)
        return;
    // The keys typed into the main window are the sheet's: a new view takes them from the one it replaces,
    // and the first one has them from the start (else the window's first control, the speed box, has them).
    const bool viewHadFocus = !focusWidget() || focusWidget() == m_sheetView;
    // The hint belongs to an object of the sheet that goes out of sight.
    ShowHint(QString());
    // The view lets go of its sheet's hooks when it goes, so it must go while that sheet still lives.
    delete m_sheetView;
    m_sheetView = nullptr;
    if (!sheet)
        return;
    m_sheetView = new TSheetView(sheet, m_sheetArea);
    m_sheetView->setObjectName(QStringLiteral("PlatineScrollbox"));
    static_cast<QVBoxLayout*>(m_sheetArea->layout())->insertWidget(0, m_sheetView, 1);
    m_sheetView->setEnabled(m_editingEnabled);
    m_sheetView->viewport()->installEventFilter(this);
    connect(m_sheetView, &TSheetView::selectionChanged, this, [this] { UpdateEditButtons(); });
    connect(m_sheetView, &TSheetView::modeChanged, this, [this](int mode) { ShowMouseMode(mode); });
    connect(m_sheetView, &TSheetView::hint, this, [this](const QString& text) { ShowHint(text); });
    connect(m_sheetView, &TSheetView::contextMenuRequested, this,
            [this](const QPoint& at) { ShowComponentMenu(at); });
    sheet->Visible = true;
    if (viewHadFocus) {
        m_sheetView->show(); // the layout would show it later, too late for the focus
        m_sheetView->setFocus();
    }
    if (m_buttonColumn)
        UpdateEditButtons();
}

void TForm1::refreshView()
{
    if (auto* view = qobject_cast<TSheetView*>(m_sheetView)) {
        view->RefreshView();
        return;
    }
    if (m_sheetView)
        m_sheetView->update();
}

void TForm1::setStatus(const QString& text)
{
    m_status->setText(text);
    m_status->repaint();
}

QString TForm1::StatusText() const
{
    return m_status->text();
}

void TForm1::SetSpeedBox(bool fast)
{
    m_speedBox->setCurrentIndex(fast ? 0 : 1);
}

void TForm1::SetEditingEnabled(bool enabled)
{
    // A widget disabled while it has the keys hands them to the next one, and a window activated without a
    // focus widget gives them to its first: the speed box, where Up and Down would change the run's speed.
    // During the lock the window itself has the keys (its own keys, Esc and F9, stay); after it the widget
    // that had them gets them back, unless the user gave them to another meanwhile.
    QWidget* focus = focusWidget();
    m_editingEnabled = enabled;
    for (QAction* action : menuBar()->actions())
        action->setEnabled(enabled);
    for (QAction* action : {m_actNew, m_actOpen, m_actSave, m_actSaveAs, m_actImportMacro, m_actSaveMacro})
        action->setEnabled(enabled);
    // The tool bar's commands; the speed box stays: the speed may change during a run.
    for (QAction* action : m_toolBar->actions()) {
        if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
            continue;
        const bool unbuilt = isUnbuilt(action);
        action->setEnabled(enabled && !unbuilt);
    }
    for (QToolButton* button : m_modeButtons)
        button->setEnabled(enabled);
    // The library maker's tools place components as the library does.
    for (QAction* action : m_libraryToolActions)
        if (auto* tool = qobject_cast<QWidgetAction*>(action); tool && tool->defaultWidget())
            tool->defaultWidget()->setEnabled(enabled);
    m_browser->setEnabled(enabled);
    if (LibraryPanel())
        LibraryPanel()->update();
    // No editing of the sheets during a run.
    if (m_sheetView)
        m_sheetView->setEnabled(enabled);
    if (!enabled && (!focus || focusWidget() != focus)) {
        if (focus != this) {
            m_focusBeforeLock = focus;
            m_viewFocusBeforeLock = focus && focus == m_sheetView;
        }
        setFocus();
        return;
    }
    if (!enabled)
        return;
    sheetSwitched(m_tabs ? m_tabs->currentIndex() : 0);
    if (!focusWidget() || focusWidget() == this) {
        QWidget* back = m_viewFocusBeforeLock ? m_sheetView : m_focusBeforeLock.data();
        if (back && back->isEnabled())
            back->setFocus();
    }
    m_focusBeforeLock = nullptr;
    m_viewFocusBeforeLock = false;
}

void TForm1::BuildCommand(const char* name, std::function<void()> fn)
{
    QAction* a = Action(QString::fromLatin1(name));
    if (!a)
        return;
    m_unbuilt.erase(std::remove(m_unbuilt.begin(), m_unbuilt.end(), a), m_unbuilt.end());
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, std::move(fn));
}

void TForm1::AddLibraryTools(QWidget* combo, QWidget* button)
{
    m_libraryToolActions[0] = m_toolBar->addWidget(combo);
    m_libraryToolActions[1] = m_toolBar->addWidget(button);
    SetLibraryToolsVisible(false);
}

void TForm1::SetLibraryToolsVisible(bool visible)
{
    for (QAction* a : m_libraryToolActions)
        if (a)
            a->setVisible(visible);
    m_actSaveBibo->setVisible(visible);
    m_actLoadBibo->setVisible(visible);
}

bool TForm1::LibraryToolsVisible() const
{
    return m_libraryToolActions[1] && m_libraryToolActions[1]->isVisible();
}

bool TForm1::isUnbuilt(QAction* action) const
{
    return std::find(m_unbuilt.begin(), m_unbuilt.end(), action) != m_unbuilt.end();
}

TLibraryPanel* TForm1::LibraryPanel() const
{
    return m_browser ? m_browser->LibraryPanel() : nullptr;
}

void TForm1::showError(const QString& text, const QString& caption)
{
    ShowMessage(text, caption.isEmpty() ? QLatin1String(kProgramTitle) : caption, MB_OK | MB_ICONERROR);
}

QString TForm1::fileDialog(const FileDialogRequest& request)
{
    if (m_options.fileDialog)
        return m_options.fileDialog(request);
    const bool save = request.kind == FileDialogKind::SaveProject ||
                      request.kind == FileDialogKind::SaveMacro ||
                      request.kind == FileDialogKind::SaveLibrary ||
                      request.kind == FileDialogKind::SaveSettings;
    QFileDialog dialog(this, request.caption, request.folder, request.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    const QStringList filters = request.filter.split(QStringLiteral(";;"));
    if (request.filterIndex >= 0 && request.filterIndex < filters.size()) {
        dialog.selectNameFilter(filters.at(request.filterIndex));
        // Choosing a filter puts its extension into the name field; the name given stays as given.
        if (!request.folder.isEmpty() && !QFileInfo(request.folder).isDir())
            dialog.selectFile(QFileInfo(request.folder).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// ---- first showing ----

void TForm1::FormShow(const QStringList& parameters)
{
    // Macro folder: the program folder's "Makros/TTL" when it exists, then the settings' choice.
    m_settings = TEditorSettings::Defaults(geometry());
    if (m_editorSettings) {
        m_settings.Load(*m_editorSettings, geometry());
        m_settingsRead = m_settings;
        m_macroFolder = m_settings.MacroFolder;
        SetProjectFolder(m_settings.ProjectFolder);
    } else {
        m_macroFolder = m_settings.MacroFolder;
        SetProjectFolder(ProgramFolder());
    }

    if (IsRuntimeMode()) {
        const QString compMod = ProgramPath(QLatin1String(kCompModFileName));
        bool opened = false;
        if (QFileInfo::exists(compMod)) {
            QString error;
            {
                // What the read tells stands without holding the run that follows it; a read that failed ends
                // the program, after its box.
                ScopedRunOnItsWay toTheRun;
                ScopedCompModMode compModMode;
                // Its project lives in its folder, also when comp.mod is read back from the per-user folder:
                // the files beside it are found from there (the project and current folder), and its run state
                // is named after the installed comp.mod and goes with it.
                error = attempt([&] { m_project.OpenProject(ProgramFolder() + QLatin1String(kCompModFileName)); });
            }
            opened = error.isEmpty();
            if (!opened)
                showError(error);
        }
        if (!opened) {
            close();
            return;
        }
        // A compiled program shows only its front panel: the main window holding the circuit stays hidden
        // (moved off screen, a window manager would keep a strip of it in sight).
        hide();
        m_run->StartRunFromKey();
        return;
    }

    m_actCompile->setVisible(true);
    m_compileSeparator->setVisible(true);
    m_tbCompile->setVisible(true);
    // A run is asked for the project named with it: when that did not open, nothing starts.
    const CommandLine line = ParseCommandLine(parameters);
    bool opened = false;
    {
        // Launched to run, the program waits for nobody on its way there: what reading the libraries and the
        // project tells stands without holding the start.
        std::optional<ScopedRunOnItsWay> toTheRun;
        if (line.run)
            toTheRun.emplace();
        loadEditorSettings();

        m_browser->SetMacroFolder(m_macroFolder);
        m_browser->BuildSearchIndex();
        m_browser->SelectLibraryCategory();

        opened = line.present && !line.file.isEmpty() && OpenProject(line.file);
    }
    // The panel shows at every start, with the project named or without one.
    showFrontPanel();
    if (TDesign* design = m_frontplatte ? m_frontplatte->CurrentDesign() : nullptr)
        design->RefreshTransparentElements();
    // The update offer is for a user at the editor: it would hold a run the launch asked for.
    if (m_settings.UpdateInfo && !line.run)
        m_tools->CheckForUpdate();
    if (line.run && opened)
        m_run->StartRunFromKey();
}

void TForm1::showFrontPanel()
{
    if (IsRuntimeMode() || !m_frontplatte || !isVisible() || m_project.Loading())
        return;
    m_frontplatte->show();
    m_frontplatte->raise();
}

void TForm1::loadEditorSettings()
{
    m_grid = m_settings.Raster;
    forEachSheet([this](TPlatine& sheet) { sheet.ShowGrid = m_grid; });
    m_tbRaster->setChecked(m_grid);
    if (m_grid)
        refreshView();
    m_browser->CB_NurTextClick(m_settings.TextOnly);
    m_browser->TextOnlyButton()->setChecked(m_settings.TextOnly);
    m_hintButton->setChecked(m_settings.ComponentHint);
    HintBtnClick();
    m_toolTips = m_settings.Hint;
    applyPanelGrid();
    if (m_settings.MainMax) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        // A place left on a screen that is gone, or a size a larger screen had, still gives a window on the
        // screen.
        if (m_settings.MainGeometry.isValid())
            PlaceOnScreen(*this, m_settings.MainGeometry);
    }
}

void TForm1::applyPanelGrid()
{
    Panel().GridColour = TColor(m_settings.FPGridColor);
    if (!m_frontplatte)
        return;
    TFrontplatte& panel = *m_frontplatte;
    panel.Button("SB_ZeichneRaster")->setChecked(m_settings.FPGridVisible);
    panel.SetGridVisible(m_settings.FPGridVisible);
    const int grid = std::max(1, m_settings.FPGrid);
    const bool standard = TEditorSettings::FPGridButton(grid) >= 0;
    // The buttons show the setting without acting on it: a grid of another size keeps its size with the
    // snap button up and no size button down.
    for (int size : {4, 8, 16, 32}) {
        QToolButton* b = panel.Button(("SB_R" + std::to_string(size)).c_str());
        const QSignalBlocker quiet(b);
        b->setAutoExclusive(false);
        b->setChecked(size == grid);
        b->setAutoExclusive(true);
    }
    panel.SetGridSize(grid);
    Panel().GridSize = grid;
    QToolButton* snap = panel.Button("SB_Raster");
    const QSignalBlocker quiet(snap);
    snap->setChecked(standard);
}

void TForm1::saveEditorSettings()
{
    if (IsRuntimeMode() || !m_editorSettings)
        return;
    m_settings.Raster = m_grid;
    m_settings.TextOnly = m_browser->TextOnly();
    m_settings.Hint = m_toolTips;
    m_settings.ComponentHint = m_componentHints;
    m_settings.MainMax = isMaximized();
    m_settings.MainGeometry = isMaximized() ? normalGeometry() : geometry();
    m_settings.MacroFolder = m_macroFolder;
    m_settings.ProjectFolder = ProjectFolder();
    m_settings.FPGridColor = int(Panel().GridColour);
    m_settings.FPGridVisible = Panel().GridVisible;
    m_settings.FPGrid = Panel().GridSize;
    if (m_frontplatte) {
        m_settings.FPMax = m_frontplatte->isMaximized();
        m_settings.FPGeometry = m_frontplatte->isMaximized() ? m_frontplatte->normalGeometry()
                                                             : m_frontplatte->geometry();
    }
    // Other editors on the program folder write the file too: what they chose since (their recent files, an
    // option this one left alone) stays.
    m_editorSettings->Reload();
    m_settings.SaveChanges(*m_editorSettings, m_settingsRead);
    m_editorSettings->UpdateFile();
}

// ---- files ----

bool TForm1::AskSaveChanges()
{
    checkModalEdits(true);
    TPlatine* main = m_project.MainSheet();
    if (!main || IsRuntimeMode())
        return true;
    // What the project stores decides, not the marks: a change no edit reported (a control used during a run)
    // asks, and an edit that left the project as stored (a move out and back, an order that stayed) asks nothing.
    // A sheet emptied is left without a question.
    const bool changed = storedContent() != m_inStore;
    if (!changed)
        m_modified = false;
    if (changed && main->ObjectCount() != 0) {
        const int answer = ShowMessage(Lang3Q("Möchten Sie die aktuelle Schaltung speichern?", "Save changes?",
                                              "Sauvegarder modifications ?"),
                                       QStringLiteral("Marlivox"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return false;
        if (answer == IDYES)
            // A cancelled save dialog or a failed save keeps the work: the command that asked is cancelled.
            return Speichern1Click();
    }
    // The edits are thrown away: the run states a run since moved to new names, or kept aside for objects
    // deleted since, go back to the names of the saved project, which the next open reads them by.
    if (!m_project.FileName().isEmpty())
        if (const QString error = MoveProjectStateSections(*main, m_project.FileName(), StateTarget::Saved);
            !error.isEmpty())
            showError(error);
    return true;
}

void TForm1::NewProject()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The macro tabs close before their sheets go.
    if (m_tabs)
        m_tabs->SetMainSheet(m_project.MainSheet());
    showSheet(m_project.MainSheet());
    m_project.NewProject();
    // What an earlier unsaved project's runs left belongs to no project now.
    RemoveRunStateFile(QString());
    // The last project's COM ports and their line settings went with its devices.
    ClearSharedComPorts();
    projectInStore();
    ShowHint(QString()); // the hint of a component that is gone
    if (m_sheetView)
        refreshView();
    // The selection went with the objects.
    UpdateEditButtons();
    QApplication::restoreOverrideCursor();
}

bool TForm1::OpenProject(const QString& path)
{
    if (!AskSaveChanges())
        return false;
    QString caption;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // The project read starts with empty program-wide tables (COM ports, ...); the last project's come
        // back when it fails.
        ProjectTablesAside tables;
        try {
            m_project.OpenProject(path);
            tables.Keep();
        } catch (const EFileFormatError& e) {
            error = EFileFormatError::Text();
            caption = EFileFormatError::Caption();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        // The reader's message says what failed; the file it failed on is named too.
        const QString file = OnDiskPath(path);
        if (!error.contains(file))
            error += QStringLiteral("\n\n") + file;
        showError(error, caption);
        return false;
    }
    projectInStore();
    ShowHint(QString());
    showFrontPanel();
    KeepFormsOnScreen();
    return true;
}

bool TForm1::SaveProject(const QString& path)
{
    if (!mayWriteOver(path))
        return false;
    const QString before = m_project.FileName();
    const QString error = attempt([&] { m_project.SaveProject(path); });
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    macroFileSaved(path);
    projectSaved(before, path);
    return true;
}

bool TForm1::SaveMacro(const QString& path)
{
    const QString before = m_project.FileName();
    TPlatine& main = *m_project.MainSheet();
    TPlatine& sheet = m_currentSheet ? *m_currentSheet : main;
    if (!mayWriteOver(path))
        return false;
    const QString error = attempt([&] { m_project.SaveMacro(path, sheet); });
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    macroFileSaved(path);
    // A macro written out of a project leaves the project as it was; written from the main tab over the
    // project's own file, it is the project as stored.
    if (path == before && &sheet == &main)
        projectSaved(before, path);
    return true;
}

bool TForm1::mayWriteOver(const QString& path)
{
    const QString own = m_project.FileName();
    if (own.isEmpty() || QFileInfo(path) != QFileInfo(own) || !m_project.ChangedSinceNoted(own))
        return true;
    // Written over in silence, what the other program (a second editor on the project, a copy) put there
    // would be lost; "Nein" keeps it, and the work here stays unsaved ("Speichern unter" can take it).
    const QString file = FileNameForMessage(OnDiskPath(own));
    return ShowMessage(Lang3Q("Die Datei %1 wurde von einem anderen Programm geändert, seit sie zuletzt geöffnet "
                              "oder gespeichert wurde.\rSoll sie überschrieben werden?",
                              "The file %1 was changed by another program since it was last opened or saved.\r"
                              "Do you want to overwrite it?",
                              "Le fichier %1 a été modifié par un autre programme depuis sa dernière ouverture ou "
                              "son dernier enregistrement.\rVoulez-vous l'écraser ?")
                           .arg(file),
                       QStringLiteral("Marlivox"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void TForm1::macroFileSaved(const QString& path)
{
    if (!IsMacroFileName(path))
        return;
    // The macro browser shows the macro's folder, the new macro in it.
    m_macroFolder = withSlash(QFileInfo(path).absolutePath());
    if (m_browser) {
        m_browser->SetMacroFolder(m_macroFolder);
        m_browser->MakroClick();
    }
}

void TForm1::projectSaved(const QString& before, const QString& path)
{
    TPlatine& main = *m_project.MainSheet();
    // Saved under another name, the project keeps its run state: the copy takes the file as the last stop
    // left it (the states of objects placed since too); the file it leaves stays with the project it leaves,
    // each state under the name that project gives it. Then the run states move to the names the saved
    // project gives (a delete renumbered, a name changed), those of objects deleted since go, and the
    // run-state file gets what the user set on the panel since the last stop: the next start, also a fresh
    // one on this file, begins with it.
    QStringList stateErrors;
    const QString copyError = CopyRunStateFile(before, path);
    if (!before.isEmpty() && RunStateFileName(before) != RunStateFileName(path))
        if (const QString error = MoveProjectStateSections(main, before, StateTarget::Saved, StateNoting::Unnoted);
            !error.isEmpty())
            stateErrors << error;
    if (!copyError.isEmpty())
        stateErrors << copyError;
    else if (const QString error = MoveProjectStateSections(main, path, StateTarget::Saving); !error.isEmpty())
        stateErrors << error;
    if (!stateErrors.isEmpty())
        showError(stateErrors.join(QStringLiteral("\n\n")));
    if (m_frontplatte)
        m_frontplatte->SaveEditedSettings(path);
    projectInStore();
}

void TForm1::DateiNeuBtnClick()
{
    if (AskSaveChanges())
        NewProject();
}

void TForm1::ffnen2Click()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenProject;
    request.caption = Lang3Q("Öffnen", "Open", "Ouvrir");
    request.folder = ProjectFolder();
    request.filter = MainOpenDialogFilter();
    request.filterIndex = 0;
    request.defaultSuffix = QStringLiteral("prj");
    const QString path = fileDialog(request);
    if (!path.isEmpty())
        OpenProject(path);
}

bool TForm1::Speichern1Click()
{
    if (m_project.FileName().isEmpty())
        return Speichernals1Click();
    return SaveProject(m_project.FileName());
}

bool TForm1::Speichernals1Click()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveProject;
    request.caption = MainSaveDialogTitle();
    request.folder = ProjectFolder();
    request.filter = MainSaveDialogFilter();
    request.filterIndex = 0;
    request.defaultSuffix = QStringLiteral("prj");
    const QString path = fileDialog(request);
    if (path.isEmpty() || !SaveProject(path))
        return false;
    // The run states went along with the save; the components and the panel hold none to write (a stop
    // cleared the components).
    SetProjectFolder(QFileInfo(path).absolutePath());
    return true;
}

void TForm1::MakroSpeichern1Click()
{
    TPlatine* sheet = m_currentSheet;
    bool hasPins = false;
    for (const auto& obj : sheet->Objects())
        if (dynamic_cast<TBTPin*>(obj.get()))
            hasPins = true;
    const QString caption =
        Lang3Q("Als Makro speichern (", "Save as macro (", "Sauvegarder comme une macro (") +
        (m_tabs ? m_tabs->Caption(m_tabs->currentIndex()) : AnsiToQ(sheet->SheetPath)) + QLatin1Char(')');
    if (!hasPins) {
        ShowMessage(Lang3Q("Diese Schaltung hat keine Pins für Makros definiert.\r"
                           "Wechseln Sie evt. in das Innenleben eines Makros\r"
                           "um dieses zu ändern und zu speichern.",
                           "Missing macro pins!\rActivate a macro circuit or add macro pins\r"
                           "before saving as macro.",
                           "Aucune broche macro n´est présente !\r"
                           "Activez un circuit macro ou ajoutez des broches macro\r"
                           "avant de sauvegarder comme une macro."),
                    caption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A macro has one design: its elements must not lie on several panels.
    if (m_frontplatte && m_frontplatte->CurrentDesign() == m_frontplatte->RootDesign() &&
        m_frontplatte->TabCount() >= 2) {
        ShowMessage(Lang3Q("Diese Schaltung verwendet mehr als eine Frontplatte.\r"
                           "Dies ist für Makros nicht erlaubt. Setzen Sie alle Bedienungs-\r"
                           "elemente des Makros nur auf eine Frontplatte.",
                           "This circuit contains more than one front panel.\r"
                           "Move all macro controls to a single front panel\r"
                           "before saving as macro.",
                           "Ce circuit dispose de plusieurs panneaux de contrôle.\r"
                           "Déplacez toutes les commandes de macro sur un seul panneau de contrôle\r"
                           "avant de sauvegarder comme une macro."),
                    caption, MB_OK | MB_ICONINFORMATION);
        return;
    }
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveMacro;
    request.caption = MainSaveMacroTitle();
    request.folder = m_macroFolder;
    request.filter = MainSaveMacroFilter();
    request.defaultSuffix = QStringLiteral("mak");
    const QString path = fileDialog(request);
    if (!path.isEmpty())
        SaveMacro(path);
}

void TForm1::Makroimportieren1Click()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::ImportMacro;
    request.caption = Lang3Q("Makro importieren", "Import macro", "Importer une macro");
    request.folder = m_macroFolder;
    request.filter = MainOpenDialogFilter();
    request.filterIndex = 1;
    request.defaultSuffix = QStringLiteral("mak");
    const QString path = fileDialog(request);
    if (!path.isEmpty())
        ImportMacroFile(path, m_currentSheet);
}

void TForm1::SaveBibo1Click()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveLibrary;
    request.caption = QStringLiteral("SaveBibo");
    request.folder = m_libraryFolder;
    request.filter = QtFileFilter(QStringLiteral("*.bib"));
    request.defaultSuffix = QStringLiteral("bib");
    const QString path = fileDialog(request);
    if (path.isEmpty())
        return;
    const QString error = attempt([&] { m_project.SaveLibrary(path); });
    if (!error.isEmpty())
        showError(error);
}

void TForm1::LoadBibo1Click()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenLibrary;
    request.caption = QStringLiteral("LoadBibo");
    request.folder = m_libraryFolder;
    request.filter = QtFileFilter(QStringLiteral("*.bib"));
    request.defaultSuffix = QStringLiteral("bib");
    const QString path = fileDialog(request);
    if (path.isEmpty() || !AskSaveChanges())
        return;
    QString error;
    {
        ProjectTablesAside tables;
        error = attempt([&] {
            m_project.OpenLibrary(path);
            tables.Keep();
        });
    }
    if (!error.isEmpty())
        showError(error);
    else
        projectInStore();
}

bool TForm1::ImportMacroFile(const QString& path, TPlatine* target)
{
    if (!target)
        return false;
    std::unique_ptr<TMakro> created;
    // A file that fails to read leaves the project's tables as they were; a good one joins them.
    auto tables = std::make_unique<ProjectTablesAside>();
    const QString error = attempt([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EFileError("Datei " + QDir::toNativeSeparators(path).toStdString() +
                             " kann nicht geöffnet werden. " + file.errorString().toStdString());
        TReader reader(file, kFileBufferSize);
        const int version = ReadFileHeader(reader);
        auto macro = NewObject<TMakro>();
        macro->Name = QToAnsi(QFileInfo(path).completeBaseName()).substr(0, 10);
        TPlatine* inner = macro->InnerSheet();
        inner->Parent = target;
        inner->OwnerMacro = macro.get();
        MacroDesignContext context;
        context.containing = designOfSheet(target);
        context.activePanel = m_frontplatte ? m_frontplatte->RootDesign()->AktiveFrontplatte() : 0;
        context.prepareSheet = [this](TPlatine& sheet) { installSheetHooks(sheet); };
        context.panelBlockOptional = true;
        if (context.containing) {
            // The file's sheet block, then its design block; the panel window's block after them is not
            // the macro's.
            ReadMacroContents(*macro, reader, version, context);
        } else {
            installSheetHooks(*inner);
            macro->ReadInnerSheet(reader, version);
        }
        created = std::move(macro);
    });
    if (!error.isEmpty()) {
        tables.reset();
        showError(error);
        return false;
    }
    tables->Join();
    tables.reset();
    TBauteil* added = target->Add(std::move(created));
    auto* macro = static_cast<TMakro*>(added);
    macro->InnerSheet()->Parent = target;
    target->UpdateSheetPath();
    installMacroHooks(macro);
    // The new macro alone is selected; in the editor it is cut and pasted back, so that it follows the
    // mouse until it is dropped.
    target->SelectAllObjects(false);
    target->SelectObject(added, true);
    m_modified = true;
    if (target == m_currentSheet && m_sheetView && m_editingEnabled) {
        Ausschneiden1Click();
        Einfgen1Click();
    } else if (m_sheetView) {
        refreshView();
    }
    if (m_frontplatte)
        m_frontplatte->RootDesign()->RefreshTransparentElements();
    return true;
}

// ---- closing ----

void TForm1::CloseTimerTimer()
{
    m_closeTimer.stop();
    close();
}

void TForm1::saveCompModBack()
{
    IFrontPanel* panel = FrontPanel();
    if (!IsRuntimeMode() || !panel || !panel->RememberLastSetting())
        return;
    // The panel shows its designs as in the editor while runtime mode is off.
    SetRuntimeMode(false);
    // A read-only program folder keeps it in the per-user folder, made when first needed.
    const QString target = WritableProgramPath(QLatin1String(kCompModFileName));
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString error = attempt([&] {
        ScopedCompModMode compModMode;
        WriteProjectFile(target, *m_project.MainSheet(), FileKind::Project, m_project.Panel);
    });
    SetRuntimeMode(true);
    if (!error.isEmpty())
        qWarning("comp.mod not written back: %s", qPrintable(error));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // Asked for while a device waits inside the run's start, a step or the stop: the window closes once that
    // returned, as it would have been asked then (closing from inside would free what the wait runs on). The
    // stop is asked at once, as Esc asks it: a wait in the start or a step ends now instead of running out its
    // time-out (the stop's own waits are its work).
    if (StepUnderWay()) {
        event->ignore();
        if (!m_closeWaits) {
            m_run->RequestStop();
            m_closeWaits = true;
            AfterStep([form = QPointer<TForm1>(this)] {
                if (!form)
                    return;
                form->m_closeWaits = false;
                form->close();
            });
        }
        return;
    }
    if (IFrontPanel* panel = FrontPanel())
        panel->DisconnectWebServer();
    // Closing during a run stops it first and asks in the pass a second later: what the run changed counts.
    if (!(RunActive() || AskSaveChanges())) {
        event->ignore();
        return;
    }
    if (RunActive()) {
        // The close may come from inside a step (a compiled program's stop component): the stop waits for the
        // step, the window closes a second later.
        m_run->RequestStop();
        m_closeTimer.start();
        event->ignore();
        return;
    }
    SetRunActive(false);
    m_run->Stop(); // only the 1 ms timer is left to stop
    if (IsRuntimeMode() && !InstalledAsAtStart()) {
        // Compiled anew into its folder while it ran: the new compilation's comp.mod and connections stay, and
        // what this one kept per user goes with it.
        RetireCopiesOfReplacedInstallation();
    } else {
        saveCompModBack();
        // A compiled program keeps the connections chosen in it for the next start.
        if (IsRuntimeMode() && m_project.MainSheet()
            && !SaveCompiledConnections(*m_project.MainSheet(), CompiledConnectionWriteFile()))
            qWarning("Settings/HARDWARE.INI not written");
    }
    SetCompModMode(false);
    saveEditorSettings();
    m_closed = true;
    event->accept();
    emit closed();
}

// ---- front panel ----
// The front-panel window: created with the main window, bound to every sheet, the file blocks and the run.

void TForm1::createFrontPanel()
{
    // Owned by the main window, as its other windows are: it stays above it and goes with it.
    m_frontplatte = std::make_unique<TFrontplatte>(this);
    TFrontplatte* panel = m_frontplatte.get();
    panel->SetHost(this);
    InstallPanelPrinting(*panel);
    m_project.Panel = panel->FileHooks();
    m_webTimer.setInterval(10000);
    connect(&m_webTimer, &QTimer::timeout, this, [this] {
        if (m_frontplatte)
            m_frontplatte->WebTimerTick(RunActive());
    });
    m_webTimer.start();
    // Hot-key senders of the circuit play their key into this panel.
    SetPanelKeyHook([guard = QPointer<TFrontplatte>(panel)](bool down, std::uint16_t key, std::uint8_t shift) {
        if (!guard)
            return;
        if (down)
            guard->FormKeyDown(key, shift, true);
        else
            guard->FormKeyUp(key, shift);
    });

    PanelHooks& hooks = GetPanelHooks();
    hooks.setProjectModified = [this] {
        if (m_project.MainSheet())
            m_project.MainSheet()->SetModified();
    };

    // The panel's part of a start comes after the run timers started, its part of a stop after the
    // elements were reset.
    auto started = m_run->OnRunStarted;
    m_run->OnRunStarted = [this, started] {
        if (started)
            started();
        if (m_frontplatte)
            m_frontplatte->RunStarted();
    };
    auto stopped = m_run->OnRunStopped;
    m_run->OnRunStopped = [this, stopped] {
        if (m_frontplatte)
            m_frontplatte->RunStopped();
        if (stopped)
            stopped();
    };
}

void TForm1::connectFrontPanelCommands()
{
    // The commands of the front-panel menu that the window offers; the rest stay disabled.
    auto built = [this](const char* name, std::function<void()> fn) {
        QAction* a = Action(QString::fromLatin1(name));
        if (!a)
            return;
        m_unbuilt.erase(std::remove(m_unbuilt.begin(), m_unbuilt.end(), a), m_unbuilt.end());
        a->setEnabled(true);
        a->setToolTip(QString());
        connect(a, &QAction::triggered, this, std::move(fn));
    };
    auto show = [this] {
        if (!m_frontplatte)
            return;
        m_frontplatte->show();
        m_frontplatte->raise();
        m_frontplatte->activateWindow();
    };
    built("FPAnzeigen", show);
    built("NeueFrontplatteerzeugen1", [this, show] {
        if (!m_frontplatte)
            return;
        m_frontplatte->NeueFrontplatte1Click();
        show();
    });
    built("Lschen3", [this] {
        if (m_frontplatte)
            m_frontplatte->Lschen1Click();
    });
    built("Drucken2", [this] {
        if (m_frontplatte)
            m_frontplatte->PrintBtnClick();
    });
    built("Zwischenablage1", [this] {
        if (m_frontplatte)
            m_frontplatte->CopyBtnClick();
    });
    for (const char* name : {"Eigenschaften1", "tb_Frontplatte"})
        built(name, [this] {
            if (m_frontplatte)
                m_frontplatte->SetupBtnClick();
        });
    if (m_frontButton) {
        m_frontButton->setEnabled(true);
        connect(m_frontButton, &QToolButton::clicked, this, show);
    }
}

void TForm1::installPanelSheetHooks(TPlatine& sheet)
{
    PanelSheetBinding binding;
    binding.designOf = [this](TPlatine* s) { return designOfSheet(s); };
    binding.prepareMacroSheet = [this](TPlatine& inner) { installSheetHooks(inner); };
    binding.activePanel = [this] {
        return m_frontplatte ? m_frontplatte->RootDesign()->AktiveFrontplatte() : 0;
    };
    binding.elementsChanged = [this, s = &sheet] {
        if (m_frontplatte)
            m_frontplatte->CheckeFrontplattenNummern();
        if (m_tabs)
            m_tabs->RefreshMacroDesigns(s);
    };
    InstallPanelHooks(sheet, std::move(binding));
    // Element IDs stay 1..n, so elements added later stack above the rest after saving and loading.
    auto deleted = sheet.OnComponentDeleted;
    sheet.OnComponentDeleted = [this, deleted](TBauteil* obj) {
        if (deleted)
            deleted(obj);
        if (m_frontplatte)
            m_frontplatte->RootDesign()->RenumberElements();
    };
    sheet.OnSelectElement = [](TBauteil* obj, bool selected) {
        if (auto* component = dynamic_cast<TIOBauteil*>(obj))
            MirrorElementSelection(*component, selected);
    };
}

TDesign* TForm1::designOfSheet(TPlatine* sheet) const
{
    if (!m_frontplatte)
        return nullptr;
    if (sheet && sheet->OwnerMacro)
        return DesignOf(*sheet->OwnerMacro);
    return m_frontplatte->RootDesign();
}

std::vector<TFP_Element*> TForm1::designElements(TPlatine* sheet) const
{
    TDesign* design = designOfSheet(sheet);
    return design ? design->Elements() : std::vector<TFP_Element*>{};
}

void TForm1::bringNewElementsToFront(TPlatine* sheet, const std::vector<TFP_Element*>& before,
                                     bool placeInView)
{
    TDesign* design = designOfSheet(sheet);
    if (!design)
        return;
    std::vector<TFP_Element*> added;
    for (TFP_Element* el : design->Elements())
        if (std::find(before.begin(), before.end(), el) == before.end())
            added.push_back(el);
    design->BringElementsToFront(added);
    if (placeInView && !added.empty() && m_frontplatte) {
        const bool shown = design == m_frontplatte->CurrentDesign();
        PlaceNewElements(*design, added, shown ? m_frontplatte->VisibleDesignArea() : design->rect());
        m_frontplatte->RefreshScrollRange();
    }
}
// ---- end front panel ----

} // namespace mx
