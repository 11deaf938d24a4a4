/*
 * Asks for a target folder and a program name, compiles the open project into them and shows the
 * compiler's log while it grows. The command object fills the dialog, hands its two texts to the
 * project compiler and passes each log line back to the dialog's list, repainting in between
 * without taking user input. The services object supplies what comes from hardware components and
 * the front panel: device connections and classes, the files the panel refers to and its saved
 * state. The result is started only on request, and only when the compiler answered a path.
 */
#include "shell/compile_dlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/folders.h"
#include "instruments/table.h"
#include "instruments/yt_recorder.h"
#include "io/hardware_component.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/web_protocol.h"
#include "platform/text.h"
#include "core/project_file.h"
#include "core/translation.h"
#include "platform/message.h"

namespace mx {

TCompiler::TCompiler(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Compiler"));
    setWindowTitle(QStringLiteral("Compiler"));
    setProperty("helpContext", kHelpContext);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowContextHelpButtonHint) &
                   ~Qt::WindowMaximizeButtonHint);

    Label5 =
        new QLabel(QString::fromUtf8("Der Compiler macht aus Ihrem Projekt ein eigenständiges Programm, das "
                                     "auch ohne Marlivox lauffähig ist..."),
                   this);
    Label5->setWordWrap(true);
    Label1 = new QLabel(
        QStringLiteral("Das Projekt wird in diesen Ordner compiliert. Der Ordner wird ggf. anglegt."), this);
    Label1->setWordWrap(true);
    CompilePath = new QLineEdit(this);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("..."));
    Label2 = new QLabel(QString::fromUtf8("Name der ausführbaren Datei: (ohne Endung)"), this);
    FileEdit = new QLineEdit(this);
    Label4 = new QLabel(QStringLiteral("Status:"), this);
    StatusLines = new QListWidget(this);
    StatusLines->setMinimumHeight(160);
    CompileBtn = new QPushButton(QStringLiteral("&Compilieren"), this);
    CompileBtn->setDefault(true);
    StartBtn = new QPushButton(QStringLiteral("Compilieren + &Starten"), this);
    CancelBtn = new QPushButton(QStringLiteral("&Schliessen"), this);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(CompilePath, 1);
    pathRow->addWidget(SpeedButton1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CompileBtn);
    buttons->addWidget(StartBtn);
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label5);
    layout->addWidget(Label1);
    layout->addLayout(pathRow);
    layout->addWidget(Label2);
    layout->addWidget(FileEdit);
    layout->addWidget(Label4);
    layout->addWidget(StatusLines, 1);
    layout->addLayout(buttons);
    resize(480, 420);

    // Runs once all widgets exist, since it replaces their German texts. Nothing calls it again,
    // so a later language change does not reach a dialog already built.
    translate();

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(CompileBtn, &QPushButton::clicked, this, [this] {
        if (OnCompile)
            OnCompile(false);
    });
    connect(StartBtn, &QPushButton::clicked, this, [this] {
        if (OnCompile)
            OnCompile(true);
    });
    // Ends with 2, whereas Esc still goes through QDialog's reject() and answers 0.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

// The window title and the "Status:" label read the same in each language and are not touched. The
// English compile button takes O as its shortcut because C belongs to "Close" there.
void TCompiler::translate()
{
    switch (LanguageIndex()) {
    case kEnglish:
        Label5->setText(
            QStringLiteral("The compiler creates an executable file from your project, that can be run "
                           "without having Marlivox installed."));
        Label1->setText(QStringLiteral(
            "The project is compiled to this directory. The directory will be created, if necessary."));
        Label2->setText(QStringLiteral("Name of executable file. (without extension)"));
        CancelBtn->setText(QStringLiteral("&Close"));
        CompileBtn->setText(QStringLiteral("C&ompile"));
        StartBtn->setText(QStringLiteral("Compile + &Run"));
        break;
    case kFrench:
        Label5->setText(
            QString::fromUtf8("Le compilateur créé un fichier exécutable à partir de votre projet, "
                              "lequel pourra être lancé sans avoir besoin de disposer de Marlivox."));
        Label1->setText(QString::fromUtf8(
            "Le projet est compilé dans ce répertoire. Le répertoire sera créé, si nécessaire."));
        Label2->setText(QString::fromUtf8("Nom du fichier exécutable. (sans extension)"));
        CancelBtn->setText(QStringLiteral("&Fermer"));
        CompileBtn->setText(QStringLiteral("C&ompiler"));
        StartBtn->setText(QString::fromUtf8("Compiler + &Exécuter"));
        break;
    default:
        break; // the form's own German texts
    }
}

void TCompiler::showEvent(QShowEvent* event)
{
    // The same dialog object is shown again and again, so the log of the previous showing has to
    // go first.
    StatusLines->clear();
    QDialog::showEvent(event);
}

void TCompiler::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowHelpTopic(kHelpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCompiler::SpeedButton1Click()
{
    const QString start = CompilePath->text();
    // ProjectName must be set by now, which TCompileCommand::Fill() does. A cancelled choice comes
    // back empty and leaves the path in the edit as it was.
    const QString chosen =
        BrowseFolder ? BrowseFolder(start) : QFileDialog::getExistingDirectory(this, windowTitle(), start);
    if (chosen.isEmpty())
        return;
    CompilePath->setText(CompileFolderFromBrowse(chosen, ProjectName));
}

// The index decides between adding and completing: with 3 lines in the list, index 3 (or higher)
// appends a fourth, index 2 rewrites the last one, and a negative index changes no text.
void TCompiler::SetStatusLine(int index, const QString& text)
{
    if (index >= StatusLines->count())
        StatusLines->addItem(text);
    else if (index >= 0)
        StatusLines->item(index)->setText(text);
    StatusLines->scrollToBottom();
}

// ---- the program's services
// ----------------------------------------------------------------------------------------------

void TProgramCompilerServices::SaveConnection(TIOBauteil& component, IniFile& file, const QString& section)
{
    // Nothing is written for a component that is not hardware or has no device; DeviceClass()
    // answers null in the same two cases.
    if (auto* hw = dynamic_cast<TBTHardware*>(&component); hw && hw->Device)
        hw->Device->SaveConnection(file, section);
}

const TClassInfo* TProgramCompilerServices::DeviceClass(TIOBauteil& component)
{
    auto* hw = dynamic_cast<TBTHardware*>(&component);
    return hw && hw->Device ? &hw->Device->ClassInfo() : nullptr;
}

// Walks the elements in the design's order and puts a nested design's files at the place where
// that design stands. A recorder or table contributes nothing for a name left empty, and a file
// used by two elements appears twice, as duplicates are not removed.
QStringList PanelElementFiles(const TDesign& design)
{
    // Each file where its element finds it.
    QStringList files;
    for (TFP_Element* element : design.Elements()) {
        if (auto* nested = dynamic_cast<TDesign*>(element))
            files << PanelElementFiles(*nested);
        else if (auto* logo = dynamic_cast<TLogo*>(element))
            files << logo->PictureFile();
        else if (auto* graf = dynamic_cast<TFPGraf*>(element); graf && !graf->ImportFile.empty())
            files << graf->ImportPath();
        else if (auto* table = dynamic_cast<TTabelle*>(element)) {
            // The exports to the word processor and the spreadsheet start from these templates.
            for (const AnsiString* name : {&table->WordTemplate, &table->ExcelTemplate})
                if (!name->empty())
                    files << TTabelle::TemplateFile(*name);
        }
    }
    return files;
}

QStringList TProgramCompilerServices::PanelFiles()
{
    // No panel window and a panel without a root design both give an empty list.
    return m_panel && m_panel->RootDesign() ? PanelElementFiles(*m_panel->RootDesign()) : QStringList();
}

QStringList TProgramCompilerServices::PanelExtraFiles()
{
    if (!m_panel)
        return {};
    // The companion web server goes along, so that the compiled program can publish its panel.
    return {m_panel->HelpDocument(), TFrontplatte::OptionFile(m_panel->Options.IconFile),
            ProgramFolder() + QLatin1String(kWebCompanionProgram)};
}

// Writes the panel's settings only when the panel is set to remember them. They are saved from
// within run mode, so the panel is switched there for the moment of saving and is out of run mode
// afterwards.
void TProgramCompilerServices::SavePanelState(IniFile& file)
{
    if (!m_panel || !m_panel->RememberLastSetting())
        return;
    // Noted before the switch to run mode, so that the user finds the same design on the screen
    // after compiling, whatever the switches do to the view.
    TDesign* shown = m_panel->CurrentDesign();
    m_panel->SetRunMode(true);
    m_panel->SaveDefaultSettingsCopy(file);
    m_panel->SetRunMode(false);
    if (shown)
        m_panel->ShowDesign(shown);
}

// ---- the command
// -----------------------------------------------------------------------------------------------

TCompileCommand::TCompileCommand(TProject& project, ICompilerServices& services, QWidget* parent)
    : m_project(project), m_compiler(project, &services),
      m_dialog(std::make_unique<TCompiler>(parent))
{
    // The program is launched directly with an empty argument list, so a path with spaces needs no
    // quoting, and it goes on running when this process ends.
    StartProgram = [](const QString& program, const QString& folder) {
        return QProcess::startDetached(program, {}, folder);
    };
    // This and the following callbacks capture the command's address, which is why the class can
    // be neither copied nor assigned.
    m_dialog->OnCompile = [this](bool start) { CompileFromDialog(start); };
    m_compiler.OnLogLine = [this](int index, const QString& line) {
        m_dialog->SetStatusLine(index, line);
        // Compile() runs in the GUI thread, so without this the new line would not be painted
        // until the end. User input is held back, since a click on a compile button would
        // otherwise start a second compilation inside the first.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The member is looked up at each call, so OnStatus may be set or replaced after construction.
    m_compiler.OnStatus = [this](const QString& text) {
        if (OnStatus)
            OnStatus(text);
    };
}

// Deletes the dialog, which is also a Qt child of the parent widget given to the constructor. The
// command must therefore be destroyed before that parent, or the dialog would be deleted twice.
TCompileCommand::~TCompileCommand() = default;

void TCompileCommand::Fill()
{
    const QString path = m_project.FileName();
    // Only the last extension is dropped: "pump.v2.prj" gives "pump.v2". A project that was never
    // saved gives an empty name.
    m_dialog->ProjectName = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
    // Must come before the default compile folder is worked out, which takes the project folder.
    // The setting stays in force after the dialog closes.
    if (ProjectFolder().isEmpty())
        SetProjectFolder(ProgramFolder());
    m_dialog->CompilePath->setText(DefaultCompileFolder(path, ProjectFolder()));
    m_dialog->FileEdit->setText(DefaultExecutableName(path));
}

int TCompileCommand::Execute()
{
    // Refills both edits on each call, so changes made in an earlier showing are lost and the open
    // project decides.
    Fill();
    if (ShowModal)
        return ShowModal(*m_dialog);
    return m_dialog->exec();
}

QString TCompileCommand::CompileFromDialog(bool start)
{
    m_dialog->StatusLines->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString program = m_compiler.Compile(m_dialog->CompilePath->text(), m_dialog->FileEdit->text());
    // Restored before the message below can appear, so that the message box does not show the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (program.isEmpty() || !start)
        return program;
    // A file without execute permission, a missing start function and a failed start all end in
    // the same message. The checks run from left to right, so StartProgram is called only for an
    // executable file.
    if (!QFileInfo(program).isExecutable() || !StartProgram ||
        !StartProgram(program, QFileInfo(program).absolutePath()))
        ShowMessage(Lang3Q("Das compilierte Programm konnte nicht gestartet werden.",
                           "The compiled program could not be started.",
                           "Le programme compilé n'a pas pu être lancé."),
                    QStringLiteral("Compiler"), MB_OK | MB_ICONERROR);
    // The path is answered even when the start failed, because the compilation itself succeeded.
    return program;
}

} // namespace mx
