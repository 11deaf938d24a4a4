#include "shell/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/library_unload.h"
#include "core/macro.h"
#include "core/registry.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/tcp_registries.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/library_panel.h"
#include "shell/run_timers.h"

#include "components/counters/register_counters.h"
#include "components/logic/register_logic.h"
#include "components/sequential/register_sequential.h"
#include "components/system/register_system.h"
#include "io/hardware_component.h"
#include "io/register_io.h"
#include "panel/panel_binding.h"
#include "shell/hardware_dlg.h"
#include "shell/i2c_editor_dlg.h"
#include "shell/sheet_view.h"

namespace mx {

namespace {

constexpr int kCloseDelayMs = 1000;
constexpr const char* kEditorExecutable = "marlivox40";

QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString projectFilter()
{
    return Lang3Q("Projekt (*.prj)", "Project (*.prj)", "Projet (*.prj)") + QLatin1String(";;") +
           Lang3Q("Makro (*.mak)", "Macro (*.mak)", "Macro (*.mak)");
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
    return name == QLatin1String(kEditorExecutable) || name == QLatin1String(kEditorExecutable) + ".exe";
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
    const qsizetype at = joined.toUpper().indexOf(QLatin1String(" /RUN"));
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
    RegisterIoClasses();
    RegisterPanelClasses();
}

// ---- creation ----

TForm1::TForm1(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("Form1"));
    if (!TranslationTableBuilt())
        BuildTranslationTable();

    // Settings files stay open until the window closes.
    m_hardwareLinks = OpenProgramIni(QStringLiteral("Settings\\HardwareLinks.ini"));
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
    m_run->OnError = [this](const QString& text) { showError(text); };
    m_run->OnShowStartPressed = [this] { m_actStart->setChecked(true); };
    m_run->OnShowStopPressed = [this] { m_actStop->setChecked(true); };
    m_run->OnRunStarted = [this] {
        m_actStart->setChecked(true);
        if (m_sheetView)
            refreshView();
    };
    m_run->OnRunStopped = [this] {
        m_actStop->setChecked(true);
        if (m_sheetView)
            refreshView();
    };

    m_project.OnCaptionChanged = [this](const QString& caption) { setWindowTitle(caption); };
    m_project.OnSheetCreated = [this](TPlatine& sheet) { installSheetHooks(sheet); };
    m_project.OnMainSheetReplaced = [this](TPlatine*, TPlatine* now) {
        showSheet(now);
        emit mainSheetChanged(now);
    };
    m_project.Panel = FrontPanelFileHooks();
    installSheetHooks(*m_project.MainSheet());
    m_currentSheet = m_project.MainSheet();

    buildMenus();
    buildToolBar();
    buildCentral();
    showSheet(m_currentSheet);

    m_libraryFolder = ProgramFolder() + QLatin1String("EXP_BIBO/");
    m_project.SetProjectFileName(QString());
    SetRunActive(false);
    SetCompModMode(false);
    SetProjectFolder(ProgramFolder());
    ReadPerfFrequency();
    CreateTcpRegistries();

    m_closeTimer.setInterval(kCloseDelayMs);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { CloseTimerTimer(); });

    SetApplicationCloseHandler([this] { close(); });

    m_run->LoadSpeedMode();
    SetSpeedBox(m_run->FastMode());
    setStatus(QStringLiteral("---"));
    resize(900, 640);
}

TForm1::~TForm1()
{
    SetApplicationCloseHandler(nullptr);
    if (RunActive())
        m_run->Stop();
    delete m_sheetView;
    m_sheetView = nullptr;
    m_run.reset();
    FreeTcpRegistries();
    UnloadBoundLibraries();
}

void TForm1::buildMenus()
{
    // The whole menu bar is built here; later commands join their menus in this one place.
    m_fileMenu = menuBar()->addMenu(Lang3Q("&Datei", "&File", "&Fichier"));
    m_actNew = m_fileMenu->addAction(Lang3Q("&Neu", "&New", "&Nouveau"));
    m_actNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_actNew, &QAction::triggered, this, [this] { DateiNeuBtnClick(); });
    m_actOpen = m_fileMenu->addAction(Lang3Q("Ö&ffnen...", "&Open...", "&Ouvrir..."));
    m_actOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(m_actOpen, &QAction::triggered, this, [this] { ffnen2Click(); });
    m_actSave = m_fileMenu->addAction(Lang3Q("&Speichern", "&Save", "&Enregistrer"));
    m_actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_actSave, &QAction::triggered, this, [this] { Speichern1Click(); });
    m_actSaveAs = m_fileMenu->addAction(Lang3Q("Speichern &unter..", "Save &as..", "Enregistrer &sous.."));
    connect(m_actSaveAs, &QAction::triggered, this, [this] { Speichernals1Click(); });
    m_fileMenu->addSeparator();
    m_actImportMacro =
        m_fileMenu->addAction(Lang3Q("&Makro importieren...", "&Import macro...", "&Importer une macro..."));
    m_actImportMacro->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    connect(m_actImportMacro, &QAction::triggered, this, [this] { Makroimportieren1Click(); });
    m_actSaveMacro = m_fileMenu->addAction(
        Lang3Q("Als Makro s&peichern...", "Save as &macro...", "Enregistrer comme &macro..."));
    m_actSaveMacro->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(m_actSaveMacro, &QAction::triggered, this, [this] { MakroSpeichern1Click(); });
    m_fileMenu->addSeparator();
    m_actQuit = m_fileMenu->addAction(Lang3Q("&Beenden", "E&xit", "&Quitter"));
    connect(m_actQuit, &QAction::triggered, this, &QWidget::close);
    // The library-building commands stay hidden with the library-building button.
    m_actSaveBibo = m_fileMenu->addAction(QStringLiteral("SaveBibo"));
    m_actSaveBibo->setVisible(false);
    connect(m_actSaveBibo, &QAction::triggered, this, [this] { SaveBibo1Click(); });
    m_actLoadBibo = m_fileMenu->addAction(QStringLiteral("LoadBibo"));
    m_actLoadBibo->setVisible(false);
    connect(m_actLoadBibo, &QAction::triggered, this, [this] { LoadBibo1Click(); });

    m_configMenu = menuBar()->addMenu(Lang3Q("Konfiguration", "Configuration", "Configuration"));
    QAction* hardware = m_configMenu->addAction(Lang3Q("&Hardware...", "&Hardware...", "&Matériel..."));
    hardware->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(hardware, &QAction::triggered, this, [this] {
        if (m_project.MainSheet())
            ShowHardwareConnections(*m_project.MainSheet(), this);
    });

    // Run commands: F9 starts, Esc stops (window-wide, also while the panel has the focus later).
    m_actStart = new QAction(QStringLiteral("Start (F9)"), this);
    m_actStart->setCheckable(true);
    m_actStart->setShortcut(QKeySequence(Qt::Key_F9));
    connect(m_actStart, &QAction::triggered, this, [this] {
        if (RunActive())
            m_actStart->setChecked(true);
        StartRunFromKey();
    });
    m_actStop = new QAction(QStringLiteral("Stop (ESC)"), this);
    m_actStop->setCheckable(true);
    m_actStop->setChecked(true);
    m_actStop->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_actStop, &QAction::triggered, this, [this] {
        m_run->Stop();
        m_actStop->setChecked(true);
    });
    auto* group = new QActionGroup(this);
    group->addAction(m_actStart);
    group->addAction(m_actStop);
    addAction(m_actStart);
    addAction(m_actStop);
}

void TForm1::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->addAction(m_actNew);
    m_toolBar->addAction(m_actOpen);
    m_toolBar->addAction(m_actSave);
    m_toolBar->addSeparator();

    // The start button arms on a click and starts at the next mouse move over it.
    m_startButton = new QToolButton(m_toolBar);
    m_startButton->setObjectName(QStringLiteral("SB_Start"));
    m_startButton->setText(QStringLiteral("Start"));
    m_startButton->setToolTip(QStringLiteral("Start (F9)"));
    m_startButton->setMouseTracking(true);
    m_startButton->installEventFilter(this);
    connect(m_startButton, &QToolButton::clicked, this, [this] { m_run->StartClick(); });
    m_toolBar->addWidget(m_startButton);
    auto* stopButton = new QToolButton(m_toolBar);
    stopButton->setObjectName(QStringLiteral("SB_Stop"));
    stopButton->setDefaultAction(m_actStop);
    m_toolBar->addWidget(stopButton);
    m_toolBar->addSeparator();

    m_speedBox = new QComboBox(m_toolBar);
    m_speedBox->setObjectName(QStringLiteral("cbSpeed"));
    m_speedBox->setToolTip(QStringLiteral("Speed"));
    m_speedBox->addItems({QStringLiteral("Fast"), QStringLiteral("Slow")});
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

void TForm1::buildCentral()
{
    auto* splitter = new QSplitter(this);
    m_libraryBox = new QScrollArea(splitter);
    m_libraryBox->setObjectName(QStringLiteral("SB_Bibliothek"));
    m_libraryBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_libraryBox->setWidgetResizable(true);
    m_libraryBox->setMinimumWidth(100);
    m_library = new TLibraryPanel();
    m_libraryBox->setWidget(m_library);
    connect(m_library, &TLibraryPanel::componentPicked, this, [this](const QByteArray& stream) {
        if (auto* view = qobject_cast<TSheetView*>(m_sheetView)) {
            view->Sheet()->PlacingFromLibrary = true;
            view->Paste(stream, kCurrentFileVersion, true);
        }
    });
    connect(m_library, &TLibraryPanel::macroPicked, this, [this](TMakro* macro) {
        if (macro && !macro->FileName.empty())
            ImportMacroFile(AnsiToQ(macro->FileName), m_currentSheet);
    });

    m_sheetArea = new QWidget(splitter);
    m_sheetArea->setObjectName(QStringLiteral("Panel4"));
    auto* layout = new QVBoxLayout(m_sheetArea);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(m_libraryBox);
    splitter->addWidget(m_sheetArea);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({140, 760});
    setCentralWidget(splitter);
}

void TForm1::installSheetHooks(TPlatine& sheet)
{
    sheet.OnProcessEvents = [] { QCoreApplication::processEvents(); };
    // Copying properties to several hardware components: each receiver lets go of its device first, so that
    // the record it reads creates a new one.
    sheet.OnFreeDevice = [](TIOBauteil* c) {
        if (auto* hw = dynamic_cast<TBTHardware*>(c))
            hw->Device.reset();
    };
    sheet.OnObjectLoaded = [this, &sheet](TBauteil* obj, int) {
        // A macro pin placed or read on a macro's sheet renames the macro's pins.
        if (dynamic_cast<TBTPin*>(obj) && sheet.OwnerMacro && !m_project.Loading())
            renameMacroPins(sheet.OwnerMacro);
    };
}

void TForm1::showSheet(TPlatine* sheet)
{
    if (m_currentSheet && m_currentSheet != sheet)
        m_currentSheet->Visible = false;
    const bool same = m_sheetView && m_currentSheet == sheet;
    m_currentSheet = sheet;
    if (same)
        return;
    // The view lets go of its sheet's hooks when it goes, so it must go while that sheet still lives.
    delete m_sheetView;
    m_sheetView = nullptr;
    if (!sheet)
        return;
    m_sheetView = new TSheetView(sheet, m_sheetArea);
    m_sheetView->setObjectName(QStringLiteral("PlatineScrollbox"));
    m_sheetArea->layout()->addWidget(m_sheetView);
    m_sheetView->setEnabled(m_editingEnabled);
    sheet->Visible = true;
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
    m_editingEnabled = enabled;
    for (QAction* action : menuBar()->actions())
        action->setEnabled(enabled);
    for (QAction* action : {m_actNew, m_actOpen, m_actSave, m_actSaveAs, m_actImportMacro, m_actSaveMacro})
        action->setEnabled(enabled);
    m_libraryBox->setEnabled(enabled);
    m_library->update();
    // No editing of the sheets during a run.
    if (m_sheetView)
        m_sheetView->setEnabled(enabled);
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
                      request.kind == FileDialogKind::SaveLibrary;
    QFileDialog dialog(this, request.caption, request.folder, request.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    const QStringList filters = request.filter.split(QStringLiteral(";;"));
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters.at(request.filterIndex));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// ---- first showing ----

void TForm1::FormShow(const QStringList& parameters)
{
    // Macro folder: the program folder's "Makros/TTL" when it exists, then the settings' choice.
    m_macroFolder = ProgramFolder();
    const QString ttl = ResolveCaseInsensitive(ProgramFolder() + QLatin1String("MAKROS/TTL"));
    if (QFileInfo(ttl).isDir())
        m_macroFolder = withSlash(ttl);
    if (m_editorSettings) {
        m_macroFolder = m_editorSettings->ReadString(QStringLiteral("DIRECTORIES"), QStringLiteral("MACROS"),
                                                     m_macroFolder);
        SetProjectFolder(m_editorSettings->ReadString(QStringLiteral("DIRECTORIES"),
                                                      QStringLiteral("PROJECTS"), ProgramFolder()));
    }

    if (IsRuntimeMode()) {
        const QString compMod = ProgramPath(QLatin1String(kCompModFileName));
        bool opened = false;
        if (QFileInfo::exists(compMod)) {
            ScopedCompModMode compModMode;
            const QString error = attempt([&] { m_project.OpenProject(compMod); });
            opened = error.isEmpty();
            if (!opened)
                showError(error);
        }
        if (!opened) {
            close();
            return;
        }
        setWindowState(Qt::WindowNoState);
        move(-4000, y());
        m_run->StartRunFromKey();
        return;
    }

    const CommandLine line = ParseCommandLine(parameters);
    if (line.present && !line.file.isEmpty())
        OpenProject(line.file);
    if (line.run)
        m_run->StartRunFromKey();
}

// ---- files ----

bool TForm1::AskSaveChanges()
{
    TPlatine* main = m_project.MainSheet();
    if (!main || main->ObjectCount() == 0 || IsRuntimeMode())
        return true;
    const int answer = ShowMessage(Lang3Q("Möchten Sie die aktuelle Schaltung speichern?", "Save changes?",
                                          "Sauvegarder modifications ?"),
                                   QStringLiteral("Marlivox"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES)
        // A cancelled save dialog or a failed save keeps the work: the command that asked is cancelled.
        return Speichern1Click();
    return true;
}

void TForm1::NewProject()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showSheet(m_project.MainSheet());
    m_project.NewProject();
    if (m_sheetView)
        refreshView();
    QApplication::restoreOverrideCursor();
}

bool TForm1::OpenProject(const QString& path)
{
    if (!AskSaveChanges())
        return false;
    QString caption;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_project.OpenProject(path);
    } catch (const EFileFormatError& e) {
        error = EFileFormatError::Text();
        caption = EFileFormatError::Caption();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        showError(error, caption);
        return false;
    }
    return true;
}

bool TForm1::SaveProject(const QString& path)
{
    const QString error = attempt([&] { m_project.SaveProject(path, m_currentSheet); });
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    if (IsMacroFileName(path))
        m_macroFolder = withSlash(QFileInfo(path).absolutePath());
    return true;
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
    request.filter = projectFilter();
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
    request.caption = Lang3Q("Speichern unter", "Save as", "Enregistrer sous");
    request.folder = ProjectFolder();
    request.filter = projectFilter();
    request.filterIndex = 0;
    request.defaultSuffix = QStringLiteral("prj");
    const QString path = fileDialog(request);
    if (path.isEmpty() || !SaveProject(path))
        return false;
    SetProjectFolder(QFileInfo(path).absolutePath());
    IFrontPanel* panel = FrontPanel();
    if (panel && panel->RememberLastSetting())
        panel->SaveDefaultSettings(path);
    m_run->SaveComponentStates();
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
        AnsiToQ(sheet->SheetPath) + QLatin1Char(')');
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
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveMacro;
    request.caption = QStringLiteral("Makro speichern");
    request.folder = m_macroFolder;
    request.filter = QStringLiteral("Makro (*.mak)");
    request.defaultSuffix = QStringLiteral("mak");
    const QString path = fileDialog(request);
    if (!path.isEmpty())
        SaveProject(path);
}

void TForm1::Makroimportieren1Click()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::ImportMacro;
    request.caption = Lang3Q("Makro importieren", "Import macro", "Importer une macro");
    request.folder = m_macroFolder;
    request.filter = projectFilter();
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
    request.filter = QStringLiteral("*.bib");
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
    request.filter = QStringLiteral("*.bib");
    request.defaultSuffix = QStringLiteral("bib");
    const QString path = fileDialog(request);
    if (path.isEmpty() || !AskSaveChanges())
        return;
    const QString error = attempt([&] { m_project.OpenLibrary(path); });
    if (!error.isEmpty())
        showError(error);
}

void TForm1::renameMacroPins(TMakro* macro)
{
    int pins = 0;
    for (const auto& obj : macro->InnerSheet()->Objects())
        if (dynamic_cast<TBTPin*>(obj.get()))
            ++pins;
    macro->SetMacroPinCount(pins);
    for (const auto& obj : macro->InnerSheet()->Objects())
        if (auto* pin = dynamic_cast<TBTPin*>(obj.get()))
            macro->SetMacroPinName(pin->Number, pin->Name);
}

bool TForm1::ImportMacroFile(const QString& path, TPlatine* target)
{
    if (!target)
        return false;
    std::unique_ptr<TBauteil> created;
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
        installSheetHooks(*inner);
        inner->ReadSheet(file, reader, version);
        inner->SelectAll(false);
        renameMacroPins(macro.get());
        created = std::move(macro);
    });
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    target->SelectAll(false);
    TBauteil* added = target->Add(std::move(created));
    if (auto* macro = dynamic_cast<TMakro*>(added)) {
        macro->InnerSheet()->Parent = target;
        target->UpdateSheetPath();
    }
    added->SetSelected(true);
    if (m_sheetView)
        refreshView();
    return true;
}

// ---- closing ----

void TForm1::CloseTimerTimer()
{
    m_closeTimer.stop();
    // The second pass proceeds without asking: the run was stopped a second ago.
    m_closePass = true;
    close();
    m_closePass = false;
}

void TForm1::saveCompModBack()
{
    IFrontPanel* panel = FrontPanel();
    if (!IsRuntimeMode() || !panel || !panel->RememberLastSetting())
        return;
    // The panel shows its designs as in the editor while runtime mode is off.
    SetRuntimeMode(false);
    const QString error = attempt([&] {
        ScopedCompModMode compModMode;
        WriteProjectFile(WritableProgramPath(QLatin1String(kCompModFileName)), *m_project.MainSheet(),
                         FileKind::Project, m_project.Panel);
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
    if (IFrontPanel* panel = FrontPanel())
        panel->DisconnectWebServer();
    if (!(m_closePass || RunActive() || AskSaveChanges())) {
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
    saveCompModBack();
    SetCompModMode(false);
    m_closed = true;
    event->accept();
    emit closed();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_startButton && event->type() == QEvent::MouseMove)
        m_run->StartMouseMove();
    return QMainWindow::eventFilter(watched, event);
}

} // namespace mx
