// Compiled programs as their users meet them: compiled through the editor's compile command, one plays back
// the recording the editor made and keeps no library beside itself; the front panel shows, and answers the
// keys of, only the tool-bar buttons its author's options allow, in the editor and in the compiled program.
// The sample file a user picks stays picked after save and reopen. A compiled program reads the copies it
// carries, not its author's originals.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "app/program_folders.h"
#include "app/program_runner.h"
#include "app/sampler_project.h"
#include "components/comm/user_dll.h"
#include "components/files/audio.h"
#include "components/files/file_components.h"
#include "components/files/sampler.h"
#include "components/memory/memory.h"
#include "core/compiler.h"
#include "core/folders.h"
#include "drivers/makers/easybus/easybus.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "instruments/bt_graf.h"
#include "instruments/bt_projector.h"
#include "instruments/chart_dialogs.h"
#include "instruments/media/media_player.h"
#include "instruments/projector.h"
#include "instruments/table.h"
#include "instruments/yt_recorder.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/slider.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/library_browser.h"
#include "shell/main_window.h"
#include "shell/property_dlg.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

QString LogText(TForm1& form)
{
    return form.CompileCommand().Compiler().Log.join('\n');
}

void UseTemporaryFolder(ProgramRun& program, const QString& folder)
{
    // A program ended from outside leaves its working files here, not in the machine's temporary folder.
    QProcessEnvironment env = program.Process().processEnvironment();
    env.insert("TMPDIR", folder);
    program.Process().setProcessEnvironment(env);
}

} // namespace

// Recorded once in the editor (the default sample file, and a name from a Windows machine), the playing
// project is compiled: the sample file goes along byte for byte, the compiled program plays it back, and
// neither its folder nor its per-user folder gets a library.
TEST(CompiledProgram, PlaysBackTheRecordingTheEditorMadeAndKeepsNoLibrary)
{
    struct Case {
        const char* sample;
        const char* file; // where the editor keeps the recording, in its Data folder
        float a, b;
    };
    const Case cases[] = {
        {"", "SAMPLE.SMP", 3, 7},
        {"C:\\Daten\\s2.smp", "s2.smp", 5, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("proj"));
        QDir().mkpath(dir.filePath("tmp"));

        // The real editor records into its Data folder.
        ProgramRun editor(dir.path(), "marlivox40");
        ASSERT_TRUE(editor.Copied());
        UseTemporaryFolder(editor, dir.filePath("tmp"));
        const QString recording = dir.filePath("proj/Aufnahme.prj");
        WriteSamplerProject(recording, {false, k.sample, k.a, k.b, "Aufnahme"});
        ASSERT_TRUE(RunUntilCounted(editor, {recording, "/RUN"}, dir.filePath("Data/Aufnahme.TXT"), 18))
            << editor.Output().toStdString();
        const QByteArray recorded = ReadFileBytes(dir.filePath(QStringLiteral("Data/") + k.file));
        ASSERT_FALSE(recorded.isEmpty());
        ASSERT_EQ(recorded, SampleFrame(k.a, k.b).repeated(recorded.size() / 8));

        // The same editor (its program folder) opens the playing project from its command line and compiles
        // it.
        const QString playing = dir.filePath("proj/Wiedergabe.prj");
        WriteSamplerProject(playing, {true, k.sample, 100, 200, "Wiedergabe"});
        QString program, log;
        {
            const QString previous = QDir::currentPath();
            SetRuntimeMode(false);
            SetProgramFolder(dir.path() + "/");
            SetUserDataFolder(dir.filePath("user/"));
            MessageCapture messages;
            auto form = std::make_unique<TForm1>();
            form->FormShow({playing});
            ASSERT_EQ(form->Project().FileName(), playing);
            program = CompileThroughTheCommand(*form);
            log = LogText(*form);
            EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
            form.reset();
            QDir::setCurrent(previous);
            SetProgramFolder(QString());
            SetUserDataFolder(QString());
            SetProjectFolder(QString());
        }
        ASSERT_EQ(program, dir.filePath("proj/compilation_wiedergabe/wiedergabe"));
        const QString folder = QFileInfo(program).absolutePath() + "/";
        EXPECT_TRUE(log.contains(QString::fromLatin1(k.file).toLower() + " ... OK")) << log.toStdString();
        EXPECT_FALSE(log.contains("FEHLER")) << log.toStdString();
        EXPECT_EQ(ReadFileBytes(folder + k.file), recorded);

        // The compiled program plays the recording back over constants that differ from it; its stop
        // component ends it.
        ProgramRun compiled(QFileInfo(program).absolutePath(), "wiedergabe", ProgramRun::Binary::Existing);
        ASSERT_TRUE(compiled.Copied());
        UseTemporaryFolder(compiled, dir.filePath("tmp"));
        ASSERT_TRUE(compiled.Run({}, 90000)) << compiled.Output().toStdString();
        EXPECT_EQ(compiled.Process().exitCode(), 0);
        const auto lines = RecordedLines(folder + "Data/Wiedergabe.TXT");
        ASSERT_FALSE(lines.empty()) << compiled.Output().toStdString();
        for (const auto& line : lines) {
            ASSERT_EQ(line.size(), 3u);
            EXPECT_EQ(line[0], k.a) << "count " << line[2];
            EXPECT_EQ(line[1], k.b) << "count " << line[2];
        }
        EXPECT_FALSE(QFileInfo::exists(folder + "EXP_BIBO"));
        EXPECT_FALSE(QFileInfo::exists(folder + "home/.local/share/marlivox40/programs" +
                                       QFileInfo(folder).canonicalFilePath() + "/EXP_BIBO"));
        // The editor has its library.
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("EXP_BIBO/LibrarySeeds.ini")));
    }
}

namespace {

// The German editor with its file dialogs answered by the test and the dialogs a key opens counted.
class CompiledPanel : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest& request) {
            fileDialogs.push_back(request.kind);
            return answer;
        };
        // While it runs, each modal dialog that comes up is noted and closed with its "Abbrechen".
        QObject::connect(&dialogWatch, &QTimer::timeout, [this] {
            // A dialog answered is hidden: one that shows is a new showing (the options page is one dialog).
            QPointer<QWidget> dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            dialogs << (dynamic_cast<THardware_Dlg*>(dialog.data())  ? "hardware dialog"
                        : dynamic_cast<TDefault_Dlg*>(dialog.data()) ? "options page"
                        : dynamic_cast<TPreviewDlg*>(dialog.data())  ? "print preview"
                                                                     : dialog->metaObject()->className());
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text().remove('&') == QLatin1String("Abbrechen")) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            ADD_FAILURE() << "no Abbrechen in " << dialogs.last().toStdString();
            if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                d->reject();
        });
        dialogWatch.setInterval(10);
    }

    TFrontplatte* panel() const { return form->Frontplatte(); }

    // A component from the library, placed to the right of the one placed before.
    TIOBauteil* placeNext(const char* className)
    {
        auto* c = placeFromLibrary<TIOBauteil>(className, QPoint(nextX, 600));
        nextX += 600;
        EXPECT_NE(c, nullptr) << className;
        return c;
    }

    // The tool-bar buttons the user sees (some of each on the screen), in tool-bar order.
    QString shownButtons() const
    {
        QStringList shown;
        for (const char* name : {"OpenBtn", "SaveBtn", "PrintBtn", "CopyBtn", "InternalBtn", "HWBtn",
                                 "DlgBtn", "HintBtn", "HelpBtn"})
            if (panel()->Button(name)->isVisible() && !panel()->Button(name)->visibleRegion().isEmpty())
                shown << QString::fromLatin1(name);
        return shown.join(' ');
    }

    // The buttons shown once the tool bar has settled.
    void expectShown(const char* buttons)
    {
        QApplication::processEvents(); // the tool bar lays itself out again
        // A busy machine lays it out late; the check below says what was shown.
        (void)QTest::qWaitFor([&] { return shownButtons() == QLatin1String(buttons); }, 10000);
        EXPECT_EQ(shownButtons().toStdString(), buttons);
    }

    // A real key press on the panel window: it goes to the window's focus widget.
    void press(Qt::Key key)
    {
        QTest::keyClick(panel()->windowHandle(), key);
        QApplication::processEvents();
    }
    // A click on an element: the focus goes to a widget inside the panel window (not the window itself), so a
    // key the focus widget leaves travels up to the window.
    void clickAnElement()
    {
        TFP_Element* element = panel()->RootDesign()->Element(0);
        ASSERT_NE(element, nullptr);
        panel()->activateWindow(); // as the click does on a desktop
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel()));
        QTest::mouseClick(element, Qt::LeftButton, {}, element->rect().center());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus != panel() && panel()->isAncestorOf(focus));
    }

    // What each run-mode key of the tool bar did, as "F6:hardware dialog F7:options page ...", one entry per
    // key that did something. During a run an element was clicked before each key.
    QString keysActing()
    {
        struct Key {
            Qt::Key key;
            const char* name;
        };
        const Key keys[] = {{Qt::Key_F2, "F2"}, {Qt::Key_F3, "F3"}, {Qt::Key_F4, "F4"}, {Qt::Key_F5, "F5"},
                            {Qt::Key_F6, "F6"}, {Qt::Key_F7, "F7"}, {Qt::Key_F8, "F8"}};
        QStringList acted;
        for (const Key& k : keys) {
            if (panel()->RunMode())
                clickAnElement();
            fileDialogs.clear();
            QGuiApplication::clipboard()->clear();
            const bool hints = panel()->HintsShown();
            dialogs.clear();
            dialogWatch.start();
            press(k.key);
            dialogWatch.stop();
            QStringList did = dialogs;
            for (FileDialogKind kind : fileDialogs)
                did << (kind == FileDialogKind::SaveSettings   ? "save settings"
                        : kind == FileDialogKind::OpenSettings ? "open settings"
                                                               : "another file dialog");
            if (!QGuiApplication::clipboard()->image().isNull())
                did << "clipboard";
            if (panel()->HintsShown() != hints)
                did << "hints";
            if (!did.isEmpty())
                acted << QString::fromLatin1(k.name) + ":" + did.join('+');
        }
        return acted.join(' ');
    }

    std::vector<FileDialogKind> fileDialogs;
    QString answer; // what the file dialogs answer
    QTimer dialogWatch;
    QStringList dialogs;
    int nextX = 600;
};

struct ButtonRow {
    const char* name;
    bool open, save, print, copy, internal, hw, dlg, hint, help; // the panel's options
    const char* design;                                          // the buttons while the panel is edited
    const char* run;  // the buttons during a run, in the editor and in the compiled program
    const char* keys; // what the run's keys do
};

} // namespace

// The tool bar shows each button as the panel's options say: while the panel is edited the open, save and
// hint buttons never and the six others always; in run mode, in the editor and in the compiled program, just
// the buttons whose option is on. A key of a hidden button does nothing; F6 opens the hardware dialog once.
TEST_F(CompiledPanel, ToolBarShowsOnlyTheButtonsItsOptionsAllow)
{
    const char* editing = "PrintBtn CopyBtn InternalBtn HWBtn DlgBtn HelpBtn";
    const ButtonRow rows[] = {
        {"all off", false, false, false, false, false, false, false, false, false, editing, "", ""},
        {"all on", true, true, true, true, true, true, true, true, true, editing,
         "OpenBtn SaveBtn PrintBtn CopyBtn InternalBtn HWBtn DlgBtn HintBtn HelpBtn",
         "F2:save settings F3:open settings F4:clipboard F5:print preview F6:hardware dialog F7:options page "
         "F8:hints"},
        {"open, print, application, panel, help", true, false, true, false, true, false, true, false, true,
         editing, "OpenBtn PrintBtn InternalBtn DlgBtn HelpBtn",
         "F3:open settings F5:print preview F7:options page"},
        {"save, copy, hardware, hints", false, true, false, true, false, true, false, true, false, editing,
         "SaveBtn CopyBtn HWBtn HintBtn", "F2:save settings F4:clipboard F6:hardware dialog F8:hints"},
    };
    int n = 0;
    for (const ButtonRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QString project = program.dir.filePath(QStringLiteral("work/Station%1.prj").arg(++n));
        if (n > 1) {
            form.reset();
            startEditor();
        }
        QDir().mkpath(program.dir.filePath("work"));
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTLed", QPoint(1000, 1000)), nullptr);
        FrontOptions& o = panel()->Options;
        o.OpenBtn = row.open;
        o.SaveBtn = row.save;
        o.PrintBtn = row.print;
        o.CopyBtn = row.copy;
        o.InternalBtn = row.internal;
        o.HWBtn = row.hw;
        o.DlgBtn = row.dlg;
        o.HintBtn = row.hint;
        o.HelpBtn = row.help;
        ASSERT_TRUE(form->SaveProject(project));
        ASSERT_TRUE(form->OpenProject(project));
        panel()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));

        // Edited: the keys of the tool bar belong to run mode.
        expectShown(row.design);
        EXPECT_EQ(keysActing().toStdString(), "");

        press(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
        ASSERT_TRUE(panel()->RunMode());
        expectShown(row.run);
        EXPECT_EQ(keysActing().toStdString(), row.keys);
        press(Qt::Key_Escape);
        ASSERT_FALSE(RunActive());
        expectShown(row.design);

        const QString compiled = CompileThroughTheCommand(*form);
        ASSERT_FALSE(LogText(*form).contains("FEHLER")) << LogText(*form).toStdString();
        form.reset();

        // The compiled program, started as its copy starts: into the run of its project.
        SetProgramFolder(QFileInfo(compiled).absolutePath() + "/");
        SetRuntimeMode(true);
        form = std::make_unique<TForm1>(program.options);
        form->FormShow({});
        ASSERT_TRUE(RunActive()) << "the compiled program did not start its run";
        ASSERT_TRUE(panel()->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
        expectShown(row.run);
        EXPECT_EQ(keysActing().toStdString(), row.keys);
        form->RunControl().RequestStop();
        form.reset();
        SetRuntimeMode(false);
        SetProgramFolder(program.dir.path() + "/");
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(compiled).absolutePath() + "/EXP_BIBO"));
    }
}

// A sample file the user picks in the sampler's page, in a "Data" folder of the user's, stays the file after
// the project is saved and opened again; the program's own default stays the default.
TEST_F(CompiledPanel, TheSampleFileTheUserPickedSurvivesSaveAndReopen)
{
    const QString project = program.dir.filePath("work/Sampler.prj");
    QDir().mkpath(program.dir.filePath("work"));
    QDir().mkpath(program.dir.filePath("Data"));
    const QString picks[] = {
        program.dir.filePath("other/Data/Sample.smp"),
        program.dir.filePath("other/DATA/SAMPLE.SMP"),
    };
    for (const QString& pick : picks) {
        SCOPED_TRACE(pick.toStdString());
        QDir().mkpath(QFileInfo(pick).absolutePath());
        form.reset();
        startEditor();
        auto* sampler = placeFromLibrary<TBTSampler>("TBTSampler", QPoint(1000, 1000));
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(sampler->SampleFileName, "DATA\\SAMPLE.SMP");
        bool picked = false;
        WhenShown<TDefault_Dlg>([&](TDefault_Dlg& page) {
            TPropEditor* row = nullptr;
            for (TPropEditor* editor : page.PropScrollbox->Editors())
                if (editor->Prop().RowCaption == "Datei [*.smp]")
                    row = editor;
            ASSERT_NE(row, nullptr);
            ASSERT_GE(row->Controls().size(), 2u);
            AtNextModalDialog([&](QWidget& shown) {
                ASSERT_NE(qobject_cast<QFileDialog*>(&shown), nullptr);
                auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                // It opens where the sampler writes, the program's Data folder.
                EXPECT_EQ(static_cast<QFileDialog&>(shown).directory().absolutePath(),
                    QDir(program.dir.filePath("Data")).absolutePath());
                // Keys reach the window the user sees active; typed into before that, the name field's
                // list would keep every folder the path passed through selected.
                shown.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&shown, 20000));
                name->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 20000));
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(name, pick);
                QTest::keyClick(name, Qt::Key_Return);
                picked = true;
            });
            QTest::mouseClick(static_cast<QWidget*>(row->Controls()[1]), Qt::LeftButton);
            QTest::mouseClick(page.OKBtn, Qt::LeftButton);
        });
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
        ASSERT_TRUE(picked);
        ASSERT_EQ(sampler->SampleFileName, QToAnsi(pick));

        answer = project;
        form->Action(QStringLiteral("Speichernals1"))->trigger();
        ASSERT_EQ(form->Project().FileName(), project);
        form->Action(QStringLiteral("ffnen2"))->trigger();
        sampler = FindFirst<TBTSampler>(*form->MainSheet());
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(AnsiToQ(sampler->SampleFileName), pick);
        EXPECT_EQ(sampler->RecordingTarget(), pick);
    }
}

// Every file a component or the panel reads goes into the compiled program, found where its reader finds it:
// names without a folder, Windows names and the sampler's default stand for files in the program's Data
// folder, the panel's icon and help document for those in the program folder.
TEST_F(CompiledPanel, CarriesEveryFileWhereItsReaderFindsIt)
{
    const QString data = program.dir.filePath("Data/");
    QDir().mkpath(data);
    QDir().mkpath(program.dir.filePath("work"));
    struct File {
        const char* where; // folder in the program folder, "" for the program folder itself
        const char* name;
    };
    const File files[] = {
        {"Data/", "lesen.bin"}, {"Data/", "zeilen.txt"}, {"Data/", "ton.wav"},   {"Data/", "SAMPLE.SMP"},
        {"Data/", "ram.hex"},   {"Data/", "rom.hex"},    {"Data/", "eigen.so"},  {"Data/", "dia1.png"},
        {"Data/", "kurve.grf"}, {"Data/", "brief.dot"},  {"Data/", "liste.xlt"}, {"Data/", "logo.png"},
        {"", "symbol.png"},     {"", "hilfe.pdf"},
    };
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const File& f : files) {
        const QString path = program.dir.filePath(QString::fromLatin1(f.where) + f.name);
        if (QString::fromLatin1(f.name).endsWith(".png")) {
            ASSERT_TRUE(picture.save(path, "PNG"));
        } else {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray("contents of ") + f.name);
        }
    }

    // The names as the user gave them.
    static_cast<TBTFileRead*>(placeNext("TBTFileRead"))->FileName = "lesen.bin";
    static_cast<TBTFileReadLine*>(placeNext("TBTFileReadLine"))->FileName = "C:\\Daten\\zeilen.txt";
    static_cast<TBTSound*>(placeNext("TBTSound"))->SetWaveFile("C:\\Windows\\Media\\ton.wav");
    static_cast<TBTSampler*>(placeNext("TBTSampler"))->UseFile = true; // its default "DATA\SAMPLE.SMP"
    for (const char* memory : {"TBTRAM", "TBTROM"}) {
        auto* m = static_cast<TBTMemoryBase*>(placeNext(memory));
        m->LoadAtStart = true;
        m->FileName = memory == std::string("TBTRAM") ? "ram.hex" : "rom.hex";
    }
    static_cast<TBTDLL*>(placeNext("TBTDLL"))->DllFileName = "eigen.so";
    static_cast<TBTProjektor*>(placeNext("TBTProjektor"))->Element()->Pictures = {"dia1.png"};
    static_cast<TBTGraf*>(placeNext("TBTGraf"))->Graf()->ImportFile = "kurve.grf";
    auto* table = dynamic_cast<TTabelle*>(placeNext("TBTTabelle")->FrontElement);
    ASSERT_NE(table, nullptr);
    table->WordTemplate = "brief.dot";
    table->ExcelTemplate = "D:\\Vorlagen\\liste.xlt";
    auto* logo = dynamic_cast<TLogo*>(panel()->RootDesign()->AddElement("TLogo"));
    ASSERT_NE(logo, nullptr);
    logo->FileName = "logo.png";
    panel()->Options.IconFile = "symbol.png";
    panel()->Options.HelpFile = "hilfe.pdf";

    // Saved and opened again, as a project comes to be compiled.
    const QString project = program.dir.filePath("work/Dateien.prj");
    ASSERT_TRUE(form->SaveProject(project));
    ASSERT_TRUE(form->OpenProject(project));
    const QString compiled = CompileThroughTheCommand(*form);
    ASSERT_FALSE(compiled.isEmpty());
    const QString folder = QFileInfo(compiled).absolutePath() + "/";
    const QStringList log = form->CompileCommand().Compiler().Log;
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(ReadFileBytes(folder + f.name),
                  ReadFileBytes(program.dir.filePath(QString::fromLatin1(f.where) + f.name)));
        EXPECT_TRUE(log.contains(QString::fromLatin1(f.name).toLower() + " ... OK"))
            << log.join('\n').toStdString();
    }
    EXPECT_FALSE(log.join('\n').contains("FEHLER")) << log.join('\n').toStdString();
}

namespace {

// One reader of a compiled program: what it reads (the path its own function gives) and what it took from
// there (the bytes, the line, the memory byte, the picture's colour, whether the library bound).
struct Reader {
    const char* file; // the original's name in the author's folder, and the copy's beside the program
    std::function<QString(TForm1&)> path;
    std::function<QString(TForm1&)> took;
    const char* compiled; // what the copy holds: the original as it was when compiled
};

template <class T> T& First(TForm1& form)
{
    T* c = FindFirst<T>(*form.MainSheet());
    if (!c)
        throw std::runtime_error(std::string("no ") + T::StaticClassInfo().name);
    return *c;
}

template <class T> T& FirstElement(TForm1& form)
{
    for (TFP_Element* element : form.Frontplatte()->RootDesign()->Elements())
        if (auto* e = dynamic_cast<T*>(element))
            return *e;
    throw std::runtime_error("no panel element");
}

QString Bytes(const QString& path)
{
    return QString::fromLatin1(ReadFileBytes(path));
}

QString Colour(const QString& path)
{
    return QImage(path).pixelColor(0, 0).name();
}

} // namespace

// A compiled program reads the copies it carries, never the originals its author's names still point at
// ("/home/.../own/lesen.bin"): with every original changed after compiling, and again with every original
// gone, each reader finds the copy beside the program and takes what the original held when it was compiled.
TEST_F(CompiledPanel, ReadsItsOwnCopiesNotTheAuthorsOriginals)
{
    const QString own = program.dir.filePath("own/");
    QDir().mkpath(own);
    QDir().mkpath(program.dir.filePath("work"));
    const QString library = QString::fromUtf8(mx::test::FakeLibPath("mx_fake_userlib"));
    const Reader readers[] = {
        {"lesen.bin", [](TForm1& f) { return First<TBTFileRead>(f).SourceFile(); },
         [](TForm1& f) { return Bytes(First<TBTFileRead>(f).SourceFile()); }, "vorher"},
        {"zeilen.txt", [](TForm1& f) { return First<TBTFileReadLine>(f).SourceFile(); },
         [](TForm1& f) {
             const auto& lines = First<TBTFileReadLine>(f).Lines();
             return lines.empty() ? QString() : AnsiToQ(lines.front());
         },
         "vorher"},
        {"ton.wav", [](TForm1& f) { return First<TBTSound>(f).SoundFile(); },
         [](TForm1& f) { return Bytes(First<TBTSound>(f).SoundFile()); }, "vorher"},
        {"aufnahme.smp", [](TForm1& f) { return First<TBTSampler>(f).RecordingSource(); },
         [](TForm1& f) { return Bytes(First<TBTSampler>(f).RecordingSource()); }, "vorher"},
        {"ram.hex", [](TForm1& f) { return First<TBTRAM>(f).DataFile(); },
         [](TForm1& f) { return QString::number(First<TBTRAM>(f).Image[0], 16); }, "11"},
        {"rom.hex", [](TForm1& f) { return First<TBTROM>(f).DataFile(); },
         [](TForm1& f) { return QString::number(First<TBTROM>(f).Image[0], 16); }, "33"},
        {"eigen.so", [](TForm1& f) { return First<TBTDLL>(f).LibraryFile(); },
         [](TForm1& f) { return QString(First<TBTDLL>(f).Bound() ? "gebunden" : "nicht gebunden"); },
         "gebunden"},
        {"dia1.png", [](TForm1& f) { return First<TBTProjektor>(f).Element()->PictureFile(0); },
         [](TForm1& f) { return Colour(First<TBTProjektor>(f).Element()->PictureFile(0)); }, "#ff0000"},
        {"medium.avi", [](TForm1& f) { return AnsiToQ(First<TBTMediaPlayer>(f).GetMediaFileName()); },
         [](TForm1& f) { return Bytes(AnsiToQ(First<TBTMediaPlayer>(f).GetMediaFileName())); }, "vorher"},
        {"kurve.grf", [](TForm1& f) { return First<TBTGraf>(f).Graf()->ImportPath(); },
         [](TForm1& f) { return Bytes(First<TBTGraf>(f).Graf()->ImportPath()); }, "vorher"},
        {"brief.dot",
         [](TForm1& f) { return TTabelle::TemplateFile(FirstElement<TTabelle>(f).WordTemplate); },
         [](TForm1& f) { return Bytes(TTabelle::TemplateFile(FirstElement<TTabelle>(f).WordTemplate)); },
         "vorher"},
        {"liste.xlt",
         [](TForm1& f) { return TTabelle::TemplateFile(FirstElement<TTabelle>(f).ExcelTemplate); },
         [](TForm1& f) { return Bytes(TTabelle::TemplateFile(FirstElement<TTabelle>(f).ExcelTemplate)); },
         "vorher"},
        {"logo.png", [](TForm1& f) { return FirstElement<TLogo>(f).PictureFile(); },
         [](TForm1& f) { return FirstElement<TLogo>(f).Picture.pixelColor(0, 0).name(); }, "#ff0000"},
        {"symbol.png", [](TForm1& f) { return TFrontplatte::OptionFile(f.Frontplatte()->Options.IconFile); },
         [](TForm1& f) { return Colour(TFrontplatte::OptionFile(f.Frontplatte()->Options.IconFile)); },
         "#ff0000"},
        {"hilfe.pdf", [](TForm1& f) { return f.Frontplatte()->HelpDocument(); },
         [](TForm1& f) { return Bytes(f.Frontplatte()->HelpDocument()); }, "vorher"},
    };

    // The author's originals: texts that say "vorher", red pictures, the user library.
    auto writeOriginals = [&](bool compiled) {
        for (const Reader& r : readers) {
            const QString path = own + r.file;
            const QString name = QString::fromLatin1(r.file);
            QFile::remove(path);
            if (name.endsWith(".png")) {
                QImage picture(4, 4, QImage::Format_RGB32);
                picture.fill(compiled ? Qt::red : Qt::blue);
                ASSERT_TRUE(picture.save(path, "PNG"));
            } else if (name.endsWith(".so") && compiled) {
                ASSERT_TRUE(QFile::copy(library, path));
            } else {
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                const QByteArray text = compiled ? "vorher" : "nachher";
                out.write(name.endsWith(".hex") ? (name == "ram.hex" ? (compiled ? "11\r\n" : "22\r\n")
                                                                     : (compiled ? "33\r\n" : "44\r\n"))
                                                : text + (name.endsWith(".txt") ? "\r\n" : ""));
            }
        }
    };
    writeOriginals(true);

    // Each reader names its original by its full path, as the file dialog gives it.
    auto name = [&](const char* file) { return QToAnsi(own + file); };
    static_cast<TBTFileRead*>(placeNext("TBTFileRead"))->FileName = name("lesen.bin");
    static_cast<TBTFileReadLine*>(placeNext("TBTFileReadLine"))->FileName = name("zeilen.txt");
    static_cast<TBTSound*>(placeNext("TBTSound"))->SetWaveFile(name("ton.wav"));
    auto* sampler = static_cast<TBTSampler*>(placeNext("TBTSampler"));
    sampler->UseFile = true;
    sampler->SampleFileName = name("aufnahme.smp");
    for (const char* memory : {"TBTRAM", "TBTROM"}) {
        auto* m = static_cast<TBTMemoryBase*>(placeNext(memory));
        m->LoadAtStart = true;
        m->FileName = name(memory == std::string("TBTRAM") ? "ram.hex" : "rom.hex");
    }
    static_cast<TBTDLL*>(placeNext("TBTDLL"))->DllFileName = name("eigen.so");
    static_cast<TBTProjektor*>(placeNext("TBTProjektor"))->Element()->Pictures = {name("dia1.png")};
    static_cast<TBTMediaPlayer*>(placeNext("TBTMediaPlayer"))->Element()->FileName = name("medium.avi");
    static_cast<TBTGraf*>(placeNext("TBTGraf"))->Graf()->ImportFile = name("kurve.grf");
    auto* table = dynamic_cast<TTabelle*>(placeNext("TBTTabelle")->FrontElement);
    ASSERT_NE(table, nullptr);
    table->WordTemplate = name("brief.dot");
    table->ExcelTemplate = name("liste.xlt");
    auto* logo = dynamic_cast<TLogo*>(panel()->RootDesign()->AddElement("TLogo"));
    ASSERT_NE(logo, nullptr);
    logo->FileName = name("logo.png");
    panel()->Options.IconFile = name("symbol.png");
    panel()->Options.HelpFile = name("hilfe.pdf");

    const QString project = program.dir.filePath("work/Eigene.prj");
    ASSERT_TRUE(form->SaveProject(project));
    ASSERT_TRUE(form->OpenProject(project));
    const QString compiled = CompileThroughTheCommand(*form);
    ASSERT_FALSE(compiled.isEmpty());
    ASSERT_FALSE(LogText(*form).contains("FEHLER")) << LogText(*form).toStdString();
    const QString folder = QFileInfo(compiled).absolutePath() + "/";
    form.reset();

    struct Afterwards {
        const char* what;
        bool removed;
    };
    for (const Afterwards& after :
         {Afterwards{"originals changed", false}, Afterwards{"originals gone", true}}) {
        SCOPED_TRACE(after.what);
        if (after.removed)
            ASSERT_TRUE(QDir(own).removeRecursively());
        else
            writeOriginals(false);

        // The compiled program, started as its copy starts: into the run of its project.
        SetProgramFolder(folder);
        SetRuntimeMode(true);
        form = std::make_unique<TForm1>(program.options);
        form->FormShow({});
        ASSERT_TRUE(RunActive()) << "the compiled program did not start its run";
        for (const Reader& r : readers) {
            SCOPED_TRACE(r.file);
            try {
                EXPECT_EQ(r.path(*form).toStdString(), (folder + r.file).toStdString());
                EXPECT_EQ(r.took(*form).toStdString(), r.compiled);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
        form->RunControl().RequestStop();
        form.reset();
        SetRuntimeMode(false);
        SetProgramFolder(program.dir.path() + "/");
    }
}

// Two sliders and two EasyBus boards, the second of each put to the back (Bearbeiten → Nach hinten setzen), so
// first in object order and numbered 1 by the compiled program's read, then compiled: the compiled program's
// run-state file and its connections name each by the number the compiled program gives it.
TEST_F(CompiledPanel, AReorderedClassKeepsEachStateAndConnectionInTheCompiledProgram)
{
    form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
    ASSERT_TRUE(panel()->RememberLastSetting()) << "the option of a new project";
    TIOBauteil* sliders[2] = {placeNext("TBTSlider"), placeNext("TBTSlider")};
    dynamic_cast<TSlider&>(*ElementOf(*sliders[0])).SetWert(30);
    dynamic_cast<TSlider&>(*ElementOf(*sliders[1])).SetWert(200);
    const TSearchIndex& search = form->LibraryBrowser()->SearchIndex();
    ASSERT_GE(search.IndexOf("EasyBus"), 0);
    TBTHardware* boards[2] = {};
    for (TBTHardware*& board : boards) {
        board = dynamic_cast<TBTHardware*>(form->MainSheet()->Add(search.CreateComponent(search.IndexOf("EasyBus"))));
        ASSERT_NE(board, nullptr);
    }
    dynamic_cast<TEasyBus&>(*boards[0]->Device).BaseAddress = 0x11;
    dynamic_cast<TEasyBus&>(*boards[1]->Device).BaseAddress = 0x22;
    TPlatine& sheet = *form->MainSheet();
    sheet.SelectAllObjects(false);
    sheet.SelectObject(sliders[1], true);
    sheet.SelectObject(boards[1], true);
    form->PrepareEditMenu();
    form->Action(QStringLiteral("Nachhintensetzen1"))->trigger();
    ASSERT_EQ(sliders[1]->Number, 2) << "the editor shows its number until the class is numbered again";

    const QString folder = QFileInfo(CompileThroughTheCommand(*form)).absolutePath() + "/";
    const IniFile states(RunStateFileName(folder + "comp.mod"));
    const QString slider = "MainModul." + AnsiToQ(panel()->Title) + "." + AnsiToQ(sliders[0]->ShortName);
    EXPECT_EQ(states.ReadFloat(slider + "1", "Value", -1), 200);
    EXPECT_EQ(states.ReadFloat(slider + "2", "Value", -1), 30);
    const IniFile connections(folder + "Settings/HARDWARE.INI");
    const QString board = "1." + AnsiToQ(boards[0]->ShortName);
    EXPECT_EQ(connections.ReadString(board + "1", "Device", "").toStdString(), "0022");
    EXPECT_EQ(connections.ReadString(board + "2", "Device", "").toStdString(), "0011");
}


// Two sliders set by a run, Esc; the project opened again (the panel shows the presets) and the second slider's
// preset typed on its page, OK; then compiled: the compiled program starts as the next run in the editor would,
// the first slider where the last run left it, the second at its new preset.
TEST_F(CompiledPanel, TheCompiledProgramStartsWhereTheNextRunWould)
{
    form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
    ASSERT_TRUE(panel()->RememberLastSetting()) << "the option of a new project";
    TIOBauteil* placed[2] = {placeNext("TBTSlider"), placeNext("TBTSlider")};
    const QString project = program.dir.filePath(QStringLiteral("Anlage.prj"));
    ASSERT_TRUE(form->SaveProject(project));
    const AnsiString names[2] = {ElementOf(*placed[0])->ElementName, ElementOf(*placed[1])->ElementName};
    run();
    dynamic_cast<TSlider&>(*ElementOf(*placed[0])).SetWert(200);
    dynamic_cast<TSlider&>(*ElementOf(*placed[1])).SetWert(100);
    stop();
    ASSERT_TRUE(form->OpenProject(project));
    TSlider* sliders[2] = {};
    for (const auto& obj : form->MainSheet()->Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()))
            for (int i = 0; i < 2; ++i)
                if (ElementOf(*c) && ElementOf(*c)->ElementName == names[i])
                    sliders[i] = dynamic_cast<TSlider*>(ElementOf(*c));
    ASSERT_TRUE(sliders[0] && sliders[1]);
    ASSERT_EQ(sliders[0]->GetWert(), 0) << "the preset after opening";
    openElementDialog(*sliders[1], [](QWidget& dialog) {
        auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
        ASSERT_NE(page, nullptr) << dialog.metaObject()->className();
        TPropEditor* row = PageRow(*page, "Vorgabe");
        ASSERT_NE(row, nullptr);
        for (QWidget* control : row->Controls())
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, QStringLiteral("30"));
            }
        QTest::mouseClick(page->OKBtn, Qt::LeftButton);
    });
    ASSERT_FALSE(HasFatalFailure());

    const QString folder = QFileInfo(CompileThroughTheCommand(*form)).absolutePath() + "/";
    const IniFile states(RunStateFileName(folder + "comp.mod"));
    const QString prefix = "MainModul." + AnsiToQ(panel()->Title) + ".";
    EXPECT_EQ(states.ReadFloat(prefix + AnsiToQ(names[0]), "Value", -1), 200) << "what the last run left";
    EXPECT_EQ(states.ReadFloat(prefix + AnsiToQ(names[1]), "Value", -1), 30) << "the preset typed since";
}
