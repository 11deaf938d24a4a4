#include "shell/startup.h"

#include <algorithm>

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QUrl>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QTranslator>

#include "components/comm/dde.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/numtext.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "platform/control_provider.h"
#include "platform/dde_bus.h"
#include "platform/hw_backends.h"
#include "platform/message.h"
#include "panel/frontplatte.h"
#include "panel/screen_place.h"
#include "platform/paths.h"
#include "platform/smtp_client.h"
#include "shell/correction_dlg.h"
#include "shell/dialog_activation.h"
#include "shell/dll_dlg.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/frame_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/i2c_editor_dlg.h"
#include "shell/info_dlg.h"
#include "shell/kelvo12_dlg.h"
#include "shell/lcd_dlg.h"
#include "shell/main_window.h"
#include "shell/memory_dlg.h"
#include "shell/modbus_list_dlg.h"
#include "shell/opc_client_dlg.h"
#include "shell/pin_port_dlg.h"
#include "shell/program_facts_install.h"
#include "shell/property_dlg.h"
#include "shell/select_corvel_dlg.h"
#include "shell/tool_modes.h"

namespace mx {

namespace {

QString ProgramFile(const char* name)
{
    return ResolveCaseInsensitive(ProgramFolder() + QLatin1String(name));
}

void fillBox(QMessageBox& box, const MessageRequest& request)
{
    QString text = request.text;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Messages carry file names, labels and texts the user typed: "<b>" in a name is shown, not obeyed.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowTitle(request.caption.isEmpty() ? QStringLiteral("Marlivox 4.0") : request.caption);
    switch (request.flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
}

int answerOf(QMessageBox::StandardButton button, unsigned flags)
{
    switch (button) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Ok:
        return IDOK;
    default:
        return (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
    }
}

void setButtons(QMessageBox& box, unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    if ((flags & MB_DEFBUTTON2) && box.buttons().size() >= 2)
        box.setDefaultButton((flags & 0xF) == MB_OKCANCEL ? QMessageBox::Cancel : QMessageBox::No);
}

// The boxes of what a run tells (and the questions asked during it). Each stands on its own: its parent is
// the run's window (the panel when it is on the screen, else the main window), never another box, so closing
// one closes no other. The window manager maps a window on top, also the panel when a run start or stop
// maps it again, and the panel is raised and activated at the stop: the boxes standing are raised after it,
// as a window's own dialogs stand over it. Boxes asked for inside the run's work are shown once that returned
// (after the start the panel is on the screen).
class RunBoxes : public QObject {
public:
    using QObject::QObject;

    static RunBoxes& instance()
    {
        static QPointer<RunBoxes> boxes;
        if (!boxes)
            boxes = new RunBoxes(QCoreApplication::instance());
        return *boxes;
    }

    void show(const MessageRequest& request)
    {
        if (StepUnderWay()) {
            AfterStep([request, self = QPointer<RunBoxes>(this)] {
                if (self)
                    self->showNow(request);
            });
            return;
        }
        showNow(request);
    }

    // The program waits for its e-mails before it ends: its windows are gone, a box told meanwhile stands on its
    // own, and the program ends once those boxes were closed.
    void programEnds()
    {
        m_ending = true;
        m_endBoxes.clear();
    }
    bool endBoxesStand() const
    {
        return std::any_of(m_endBoxes.begin(), m_endBoxes.end(),
                           [](const QPointer<QMessageBox>& box) { return box && box->isVisible(); });
    }

    bool owns(const QWidget* widget) const
    {
        return std::any_of(m_boxes.begin(), m_boxes.end(),
                           [widget](const QPointer<QMessageBox>& box) { return box && box == widget; });
    }

    // The window a box is shown over: `window` itself unless it is one of these boxes.
    QWidget* ownerFor(QWidget* window) const
    {
        while (window && owns(window))
            window = window->parentWidget();
        return window;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched == m_window || watched == m_panel) &&
            (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange ||
             event->type() == QEvent::WindowActivate))
            raiseLater();
        return false;
    }

private:
    static QWidget* panelWindow() { return dynamic_cast<QWidget*>(FrontPanel()); }
    static QWidget* runWindow()
    {
        QWidget* panel = panelWindow();
        if (panel && panel->isVisible())
            return panel;
        if (panel && panel->parentWidget())
            return panel->parentWidget()->window();
        return nullptr;
    }

    void showNow(const MessageRequest& request, int waitedMs = 0)
    {
        // On X11 a panel shown by the start but not yet mapped takes the activation it was asked for once it
        // is: a box shown before would lose the keys the user types into it. It waits for the panel, a while.
        constexpr int kPollMs = 20, kPanelWaitMs = 3000;
        // A panel made anew for the run's border is as good as unmapped until the window system answers its
        // map, whose activation Qt asks for at once.
        const QWidget* panel = panelWindow();
        const auto* frontplatte = dynamic_cast<const TFrontplatte*>(panel);
        const bool onScreen = frontplatte ? frontplatte->OnScreen()
                                          : panel && panel->windowHandle() && panel->windowHandle()->isExposed();
        if (panel && panel->isVisible() && !onScreen && waitedMs < kPanelWaitMs &&
            QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTimer::singleShot(kPollMs, this, [this, request, waitedMs] { showNow(request, waitedMs + kPollMs); });
            return;
        }
        QWidget* window = m_ending ? nullptr : runWindow();
        if (!window && !m_ending)
            window = ownerFor(QApplication::activeWindow());
        watch(window);
        auto* box = new QMessageBox(window);
        // Closed, the box gives the keys to the run's window, whichever window the start was typed in (the
        // panel may not be active yet); one that came while the user was in a dialog gives them to the
        // dialog.
        QWidget* active = QApplication::activeWindow();
        if (window && !(qobject_cast<QDialog*>(active) && active->isVisible() && !owns(active)))
            ReturnActivationTo(*box, *window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        fillBox(*box, request);
        setButtons(*box, request.flags);
        if (request.answered) {
            QObject::connect(box, &QDialog::finished, box,
                             [box, flags = request.flags, answered = request.answered] {
                                 answered(answerOf(box->standardButton(box->clickedButton()), flags));
                             });
        }
        std::erase_if(m_boxes, [](const QPointer<QMessageBox>& b) { return !b; });
        placeApart(*box);
        m_boxes.emplace_back(box);
        if (m_ending)
            m_endBoxes.emplace_back(box);
        box->show();
    }

    // Each box is one cause: a new one stands a title bar's height right of and below the newest box standing,
    // never exactly on one, so that none hides another. The first is centred over its window as usual.
    void placeApart(QMessageBox& box) const
    {
        const QMessageBox* newest = nullptr;
        for (const QPointer<QMessageBox>& b : m_boxes)
            if (b && b->isVisible())
                newest = b;
        if (!newest)
            return;
        const int step = std::max(16, box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box));
        const auto taken = [this](QPoint at) {
            return std::any_of(m_boxes.begin(), m_boxes.end(), [at](const QPointer<QMessageBox>& b) {
                return b && b->isVisible() && b->pos() == at;
            });
        };
        box.ensurePolished();
        const QSize size = box.sizeHint();
        const QScreen* screen = newest->screen();
        // Down the screen while there is room, then up from the newest (at the screen's edge).
        for (const int direction : {1, -1}) {
            QPoint at = newest->pos();
            for (int i = 0; i <= int(m_boxes.size()) && taken(at); ++i)
                at += direction * QPoint(step, step);
            const QRect frame = screen ? FitOnScreen(QRect(at, size), screen->availableGeometry()) : QRect(at, size);
            if (!taken(frame.topLeft()) || direction < 0) {
                box.move(frame.topLeft());
                return;
            }
        }
    }

    // The window the boxes stand over, and the panel: a box shown before the panel was on the screen (on the
    // way to a run the launch asked for) stands over it once the run's start maps it.
    void watch(QWidget* window)
    {
        QWidget* panel = panelWindow();
        for (QWidget* old : {m_window.data(), m_panel.data()})
            if (old && old != window && old != panel)
                old->removeEventFilter(this);
        m_window = window;
        m_panel = panel;
        for (QWidget* w : {window, panel})
            if (w)
                w->installEventFilter(this);
    }

    void raiseLater()
    {
        if (m_raiseQueued || m_boxes.empty())
            return;
        m_raiseQueued = true;
        // After the window's own request (its map, its raise) has gone to the window manager.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_raiseQueued = false;
                QWidget* panel = m_panel;
                QWindow* over = panel && panel->isVisible() ? panel->windowHandle() : nullptr;
                for (const QPointer<QMessageBox>& box : m_boxes)
                    if (box && box->isVisible()) {
                        // The window manager keeps a box over the window it belongs to: a box that came before
                        // the panel belongs to the panel once it is shown, so that raising the panel (its
                        // activation, a click) lifts the box with it.
                        if (over && box->windowHandle() && box->windowHandle()->transientParent() != over)
                            box->windowHandle()->setTransientParent(over);
                        box->raise();
                    }
            },
            Qt::QueuedConnection);
    }

    std::vector<QPointer<QMessageBox>> m_boxes;
    std::vector<QPointer<QMessageBox>> m_endBoxes;
    bool m_ending = false;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_panel;
    bool m_raiseQueued = false;
};

int& EndCode()
{
    static int code = 0;
    return code;
}

bool& EndAsked()
{
    static bool asked = false;
    return asked;
}

void EndProgram()
{
    EndAsked() = true;
    QCoreApplication::exit(EndCode());
}

// The main window closed: the program ends once the e-mails the circuit handed over have gone, each bounded by
// its time-out. Meanwhile its windows are gone and a small notice says why it is still there; closing the notice
// ends it at once (what is still under way is given up when the main window goes). A failure told meanwhile
// stands in a box of its own, and the program ends once it was closed.
void ExitWhenMailsAreSent()
{
    if (MailsUnderWay() == 0) {
        EndProgram();
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
    RunBoxes::instance().programEnds();
    auto* notice = new QDialog;
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowTitle(QLatin1String(kProgramTitle));
    auto* layout = new QVBoxLayout(notice);
    layout->addWidget(new QLabel(Lang3Q("Das Programm sendet noch E-Mails und endet danach.",
                                        "The program is still sending e-mail and ends afterwards.",
                                        "Le programme envoie encore des e-mails et se termine ensuite."),
                                 notice));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const auto closed = std::make_shared<QMetaObject::Connection>(
        QObject::connect(notice, &QDialog::finished, [] { EndProgram(); }));
    auto* poll = new QTimer(notice);
    QObject::connect(poll, &QTimer::timeout, notice, [notice, closed] {
        if (MailsUnderWay() > 0)
            return;
        QObject::disconnect(*closed);
        notice->hide();
        if (!RunBoxes::instance().endBoxesStand())
            EndProgram();
    });
    poll->start(50);
    notice->show();
}

int showBox(const MessageRequest& request)
{
    if (request.modeless) {
        // The run goes on while the box stands, and the stop stays within reach; the box goes when closed.
        RunBoxes::instance().show(request);
        return request.answered ? kAnswerLater : IDOK;
    }
    QMessageBox box(RunBoxes::instance().ownerFor(QApplication::activeWindow()));
    fillBox(box, request);
    setButtons(box, request.flags);
    const int result = box.exec();
    return answerOf(static_cast<QMessageBox::StandardButton>(result), request.flags);
}

// The title bar's help button puts Qt into what's-this mode, which Qt announces to every top-level widget,
// hidden ones too: each dialog answering with its topic opened the help, and the mode swallowed the next
// click. The request goes to the window that asked (the modal dialog on top, else the active window) and the
// mode is never entered: no control of ours carries a what's-this text.
class HelpRequestRouter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::EnterWhatsThisMode || watched != QCoreApplication::instance())
            return false;
        QWidget* asking = QApplication::activeModalWidget();
        if (!asking)
            asking = QApplication::activeWindow();
        if (asking) {
            QEvent request(QEvent::EnterWhatsThisMode);
            QCoreApplication::sendEvent(asking, &request);
        }
        return true;
    }
};

void RouteHelpRequests()
{
    static QPointer<HelpRequestRouter> router;
    if (router || !QCoreApplication::instance())
        return;
    router = new HelpRequestRouter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(router);
}

} // namespace

void SetProgramEndCode(int code)
{
    EndCode() = code;
    if (EndAsked())
        QCoreApplication::exit(code);
}

void InitLanguage()
{
    SetLanguageIndex(ReadLanguageIndex());
    BuildTranslationTable();
    InstallQtTranslations(LanguageIndex());
}

namespace {

// Texts that newer Qt versions moved to another context or renamed, with the key they had before. A system
// catalogue made for an older Qt (the French one of Qt 6.4) knows them only under that key: without it the
// file dialog calls every folder "Folder" and the print dialog's duplex choices stay English.
struct OlderKey {
    const char* context;
    const char* source;
    const char* olderContext;
    const char* olderSource;
};
constexpr OlderKey kOlderKeys[] = {
    {"QAbstractFileIconProvider", "Folder", "QFileDialog", "Folder"},
    {"QAbstractFileIconProvider", "File Folder", "QFileDialog", "File Folder"},
    {"QAbstractFileIconProvider", "Drive", "QFileDialog", "Drive"},
    {"QAbstractFileIconProvider", "File", "QFileDialog", "File"},
    {"QAbstractFileIconProvider", "%1 File", "QFileDialog", "%1 File"},
    {"QAbstractFileIconProvider", "Shortcut", "QFileDialog", "Shortcut"},
    {"QAbstractFileIconProvider", "Alias", "QFileDialog", "Alias"},
    {"QAbstractFileIconProvider", "Unknown", "QFileDialog", "Unknown"},
    {"QPrintSettingsOutput", "Double Sided Printing", "QPrintSettingsOutput", "Duplex Printing"},
    {"QPrintSettingsOutput", "Off", "QPrintSettingsOutput", "None"},
    {"QPrintSettingsOutput", "Long side binding", "QPrintSettingsOutput", "Long side"},
    {"QPrintSettingsOutput", "Short side binding", "QPrintSettingsOutput", "Short side"},
};

// The system's Qt catalogue, which answers a text it lacks with its translation under the text's older key.
class QtCatalogue : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (!text.isEmpty() || !context || !source)
            return text;
        for (const OlderKey& k : kOlderKeys)
            if (qstrcmp(context, k.context) == 0 && qstrcmp(source, k.source) == 0)
                return QTranslator::translate(k.olderContext, k.olderSource, nullptr, n);
        return text;
    }
};

} // namespace

bool InstallQtTranslations(int language)
{
    // Qt's own texts (standard buttons, file and print dialogs) come from the system's Qt catalogues.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // Qt's widgets take what they show beyond the catalogue (the file dialog's file types, its sizes and
    // dates) from the default locale: the system's when it speaks the UI language, else that language's.
    const QLocale::Language ui = language == kGerman   ? QLocale::German
                                 : language == kFrench ? QLocale::French
                                                       : QLocale::English;
    QLocale::setDefault(QLocale::system().language() == ui ? QLocale::system() : QLocale(ui));
    const char* code = language == kGerman ? "de" : language == kFrench ? "fr" : nullptr;
    if (!code || !QCoreApplication::instance())
        return false; // English is Qt's own language
    auto translator = std::make_unique<QtCatalogue>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString suffix = QLatin1Char('_') + QLatin1String(code);
    if (!translator->load(QStringLiteral("qtbase") + suffix, folder) &&
        !translator->load(QStringLiteral("qt") + suffix, folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

void DetectRuntimeMode()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    SetRuntimeMode(!IsEditorExecutableName(name));
    if (IsRuntimeMode() && QFileInfo::exists(QStringLiteral("ICON.ICO")))
        QApplication::setWindowIcon(QIcon(QStringLiteral("ICON.ICO")));
}

void InstallMessageBoxes()
{
    SetMessageHandler(showBox);
    InstallRunMessages();
}

void InstallHelpViewer(std::function<bool(const QUrl&)> open)
{
    RouteHelpRequests();
    if (!open)
        open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The desktop's viewers know no context numbers: the file opens at its start page.
    SetHelpViewer([open](const QString& file, int, int) {
        if (!QFileInfo(file).isFile()) {
            ShowMessage(Lang3Q("Die Hilfedatei \"%1\" wurde nicht gefunden.", "The help file \"%1\" was not found.",
                               "Le fichier d´aide \"%1\" est introuvable.")
                            .arg(QFileInfo(file).fileName()),
                        QString(), MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        if (open(QUrl::fromLocalFile(file)))
            return 1;
        ShowMessage(Lang3Q("Die Hilfedatei \"%1\" konnte nicht angezeigt werden.",
                           "The help file \"%1\" could not be shown.",
                           "Le fichier d´aide \"%1\" n´a pas pu être affiché.")
                        .arg(QFileInfo(file).fileName()),
                    QString(), MB_OK | MB_ICONERROR);
        return 0;
    });
}

std::unique_ptr<TInfoDlg> ShowSplash()
{
    if (IsRuntimeMode())
        return nullptr;
    auto splash = std::make_unique<TInfoDlg>();
    splash->LoadPicture(ProgramFile("TITEL.BMP"));
    splash->MakeSplash();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}

std::unique_ptr<TInfoDlg> CreateAboutBox()
{
    auto about = std::make_unique<TInfoDlg>();
    about->LoadPicture(ProgramFile("titel.bmp"));
    return about;
}

// Its timers are precise: a coarse one may end the program up to 5 % early, before what the caller waits for.
int ExitAfterMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("MX_EXIT_AFTER_MS", &ok);
    return ok && ms > 0 ? ms : 0;
}

int RunToolMode(const ToolMain& tool)
{
    // The tool's windows as the editor's: the main window, which installs the watchers, is not made.
    WatchProgramWindows();
    if (const int ms = ExitAfterMs())
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    return tool();
}

int RunProgram(int argc, char** argv)
{
    // The browser element's web engine shares its GL contexts; this must be said before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    KeepCNumericLocale();
    // No display name: Qt would append it to every window title, which already names the program.
    QApplication::setApplicationName(QStringLiteral("marlivox40"));
    // The program ends when the main window closes, not when its last window happens to hide.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallMessageBoxes();
    LinuxPortIo::EnableWhenPermitted();
    InstallHelpViewer();
    InstallLibraryControlProvider();
    RegisterToolModes();
    if (const ToolMain* tool = FindToolMode(QFileInfo(QCoreApplication::applicationFilePath()).fileName()))
        return RunToolMode(*tool);

    DetectRuntimeMode();
    // What the program keeps in the per-user folder for a read-only program folder counts only while it goes
    // with what is installed: a compiled program's copies go with its comp.mod.
    if (IsRuntimeMode())
        SetCopiesBelongTo(QLatin1String(kCompModFileName));
    RetireOutdatedCopies();
    InitLanguage();
    std::unique_ptr<TInfoDlg> splash = ShowSplash();

    // The shared property dialog and the dialogs that components open through hooks.
    TDefault_Dlg propertyDialog;
    InstallPropPageServices(&propertyDialog);
    propertyDialog.OnHelp = [](int topic) { ShowHelpTopic(topic); };
    propertyDialog.RuntimeMode = [] { return IsRuntimeMode(); };
    InstallI2CEditor();
    InstallModbusListEditor();
    InstallOpcClientDialog();
    InstallLcdEditor();
    InstallMemoryEditor();
    InstallProgramFacts();
    InstallCorrectionEditor();
    InstallPinPortDialog(propertyDialog);
    const std::unique_ptr<TPanelDlg> frameDialog = InstallFrameDialog();
    const std::unique_ptr<TSelectCorvelDlg> corvelDialog = InstallCorvelSelectDialog();
    InstallKelvo12Dialogs();
    const std::unique_ptr<Dravo18ConfigFormSlot> dravo18Form = InstallDravo18ConfigForm();
    InstallUserLibraryDialog();
    // The program's DDE service exists from the start, in design mode too.
    StartProgramDdeService();

    auto form = std::make_unique<TForm1>();
    InstallManufacturerDialog(form.get());
    // exit() rather than quit(): quit() would ask every window to close again.
    QObject::connect(form.get(), &TForm1::closed, &app, [] { ExitWhenMailsAreSent(); });
    // A compiled program never shows its main window: its front panel is the program.
    if (!IsRuntimeMode())
        form->show();
    const QStringList parameters = QCoreApplication::arguments().mid(1);
    // The smoke tests' end counts from the start of the run the launch asked for, or from the launch's end when
    // it asked for none: a start that takes long on a machine busy with other work leaves the run its time.
    std::function<void()> armExit;
    if (const int ms = ExitAfterMs()) {
        TForm1* window = form.get();
        armExit = [ms, window, armed = std::make_shared<bool>(false)] {
            if (*armed)
                return;
            *armed = true;
            QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [window] {
                if (RunActive())
                    window->RunControl().RequestStop();
                QCoreApplication::exit(0);
            });
        };
        TRunControl& run = window->RunControl();
        run.OnRunStarted = [started = run.OnRunStarted, armExit] {
            if (started)
                started();
            armExit();
        };
    }
    // FormShow runs inside the message loop: a fast run started from it loops there.
    QTimer::singleShot(0, form.get(), [&] {
        splash.reset();
        form->FormShow(parameters);
        if (armExit)
            armExit();
    });

    const int rc = app.exec();
    form.reset();
    StopDdeService();
    splash.reset();
    FreeTranslationTable();
    return rc;
}

} // namespace mx
