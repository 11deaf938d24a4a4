#include <gtest/gtest.h>

#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/compiler.h"
#include "core/core_classes.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/state_sections.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/fake_front.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Device classes as the hardware layer would answer them: a K8055, and a descendant of the K8061.
const TClassInfo kK8055{"TK8055", &TPersistent::StaticClassInfo(), nullptr};
const TClassInfo kK8061{"TK8061", &TPersistent::StaticClassInfo(), nullptr};
const TClassInfo kK8061Clone{"TK8061Clone", &kK8061, nullptr};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class Compiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
        BuildTranslationTable();
        ClearCompileFiles();
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        prog = dir.path() + "/prog/";
        SetProgramFolder(prog);
        SetUserDataFolder(dir.path() + "/user/");
        SetCompModMode(false);
        writeFile(prog + "marlivox40", "#!/bin/sh\necho program\n");
        QFile::setPermissions(prog + "marlivox40", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(prog + "SPRACHE.INI", "[Sprache]\nSprache=1\n");
        writeFile(prog + "Settings/SPEED.INI", "[Speed]\nFast=0\n");
        writeFile(prog + "drivers/libK8055D.so", "fake library");
        projectDir = dir.path() + "/Projects/";
        writeFile(projectDir + "data.txt", "data");
        QDir::setCurrent(projectDir);
        SetProjectFolder(projectDir);
    }
    void TearDown() override
    {
        SetFrontPanel(nullptr);
        ClearCompileFiles();
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
        SetCompModMode(false);
    }

    static TestHardware* addHardware(TPlatine& sheet) { return sheet.AddNew<TestHardware>(); }

    // Main: a source, two hardware components and two macros; the first macro holds a nested one.
    void build(TPlatine& main)
    {
        main.AddNew<TestSource>();
        k8055 = addHardware(main);
        addHardware(main);
        auto* first = main.AddNew<TMakro>();
        addHardware(*first->InnerSheet());
        auto* nested = first->InnerSheet()->AddNew<TMakro>();
        addHardware(*nested->InnerSheet());
        auto* second = main.AddNew<TMakro>();
        clone = addHardware(*second->InnerSheet());
    }

    // The hardware part of the program's services, on test components.
    struct Services : ICompilerServices {
        explicit Services(Compiler& f) : fixture(f) {}
        void SaveConnection(TIOBauteil& c, IniFile& file, const QString& section) override
        {
            file.WriteString(section, "Name", AnsiToQ(c.Designator()));
            file.WriteInteger(section, "DeviceIndex", 0);
        }
        const TClassInfo* DeviceClass(TIOBauteil& c) override
        {
            if (&c == fixture.k8055)
                return &kK8055;
            if (&c == fixture.clone)
                return &kK8061Clone;
            return nullptr;
        }
        QStringList PanelFiles() override { return {}; }
        QStringList PanelExtraFiles() override { return {}; }
        void SavePanelState(IniFile& file) override { file.WriteString("Marlivox", "AutoSave", "1"); }
        Compiler& fixture;
    };
    Services* services()
    {
        m_services = std::make_unique<Services>(*this);
        return m_services.get();
    }
    std::unique_ptr<Services> m_services;

    QTemporaryDir dir;
    QString previousDir;
    QString prog;
    QString projectDir;
    TestHardware* k8055 = nullptr;
    TestHardware* clone = nullptr;
};

} // namespace

TEST(CompilerNames, TargetFolderAndExecutableName)
{
    EXPECT_EQ(DefaultCompileFolder("/home/Ann/Projects/Demo.prj", "/home/Ann/Projects"),
              "/home/Ann/Projects/compilation_demo/");
    EXPECT_EQ(DefaultExecutableName("/home/Ann/Projects/Demo.prj"), "demo");
    // An unsaved project: the prefix alone, the default name.
    EXPECT_EQ(DefaultCompileFolder("", "/p/"), "/p/compilation_/");
    EXPECT_EQ(DefaultExecutableName(""), "compilation");
    // No project folder: the program folder.
    SetProgramFolder("/opt/Prog/");
    EXPECT_EQ(DefaultCompileFolder("/x/A.prj", ""), "/opt/Prog/compilation_a/");
    SetProgramFolder(QString());

    EXPECT_EQ(CompileFolderFromBrowse("/media/Out", "Demo"), "/media/Out/demo/");
    EXPECT_EQ(CompileFolderFromBrowse("/media/Out/", "Demo"), "/media/Out/demo/");

    for (const char* bad : {"", " ", ".", "..", "../x", "a/b", "a\\b", " demo"})
        EXPECT_FALSE(IsValidExecutableName(bad)) << bad;
    EXPECT_TRUE(IsValidExecutableName("demo"));
    EXPECT_TRUE(IsValidExecutableName("marlivox40"));
}

// Every name made from a project's file name takes the code page's case: "ß" and "µ" stay, "ä" becomes "Ä",
// "½" stays. Two projects whose names differ only in "ß"/"ss" get names of their own.
TEST(CompilerNames, EveryNameMadeFromAFileNameTakesTheCodePagesCase)
{
    const struct {
        const char* file;
        const char* base;     // the run-state file's and the settings file's name
        const char* compiled; // the compiler's folder and executable name
    } cases[] = {
        {"Straße", "STRAßE", "straße"},
        {"Strasse", "STRASSE", "strasse"},
        {"Strom 5µA", "STROM 5µA", "strom 5µa"},
        {"Übung Straße ½", "ÜBUNG STRAßE ½", "übung straße ½"},
        {"Gerät", "GERÄT", "gerät"},
        {"mess.v2", "MESS.V2", "mess.v2"},
    };
    for (const auto& c : cases) {
        const QString file = QString::fromUtf8(c.file);
        SCOPED_TRACE(c.file);
        const QString project = "/home/Jörg/Maße/" + file + ".prj";
        const QString base = QString::fromUtf8(c.base);
        const QString compiled = QString::fromUtf8(c.compiled);
        EXPECT_EQ(ProjectBaseName(project), base);
        EXPECT_EQ(RunStateFileName(project), "/home/Jörg/Maße/" + base + "_Default.set");
        EXPECT_EQ(DefaultCompileFolder(project, "/home/Jörg/Maße"), "/home/Jörg/Maße/compilation_" + compiled + "/");
        EXPECT_EQ(DefaultExecutableName(project), compiled);
        EXPECT_EQ(CompileFolderFromBrowse("/media/Groß", file), "/media/Groß/" + compiled + "/");
    }
}

TEST(CompilerNames, DriverTableFollowsDeviceAncestry)
{
    EXPECT_EQ(DeviceDriverFiles(kK8055), QStringList{"K8055D.DLL"});
    EXPECT_EQ(DeviceDriverFiles(kK8061Clone), (QStringList{"K8061.DLL", "MPUSBAPI.DLL"}));
    EXPECT_TRUE(DeviceDriverFiles(TPersistent::StaticClassInfo()).isEmpty());

    EXPECT_EQ(DriverLibraryNames("K8055D.DLL"), (QStringList{"libK8055D.so", "K8055D.so"}));
    EXPECT_EQ(DriverLibraryNames("B32E.drv"), (QStringList{"libB32E.so", "B32E.so"}));
    for (const char* none : {"DLPORTIO.SYS", "K8E.exe", "BORLNDMM.DLL", "Wasco64.DLL", "gwiopm.sys"})
        EXPECT_TRUE(DriverLibraryNames(none).isEmpty()) << none;
}

TEST_F(Compiler, HardwareSectionsAreNumberedDepthFirst)
{
    TPlatine main;
    build(main);
    QStringList sections;
    ForEachHardwareSection(main, [&](TIOBauteil&, const QString& s) { sections << s; });
    // Main 1, first macro 2, its nested macro 3, second macro 4.
    EXPECT_EQ(sections, (QStringList{"1.HW1", "1.HW2", "2.HW1", "3.HW1", "4.HW1"}));
}

// The second hardware component put to the back is first in object order: the compiled program's read numbers
// it 1, so its connection section is "1.HW1", whatever number the editor still shows.
TEST_F(Compiler, HardwareSectionsNameComponentsAsTheCompiledProgramNumbersThem)
{
    TPlatine main;
    build(main);
    TestHardware* second = nullptr;
    for (const auto& obj : main.Objects())
        if (auto* hw = dynamic_cast<TestHardware*>(obj.get()); hw && hw != k8055)
            second = hw;
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->Number, 2);
    main.SelectAllObjects(false);
    main.SelectObject(second, true);
    main.SendToBack();
    std::vector<std::pair<TIOBauteil*, QString>> sections;
    ForEachHardwareSection(main, [&](TIOBauteil& c, const QString& s) { sections.emplace_back(&c, s); });
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections[0].first, static_cast<TIOBauteil*>(second));
    EXPECT_EQ(sections[0].second, "1.HW1");
    EXPECT_EQ(sections[1].first, static_cast<TIOBauteil*>(k8055));
    EXPECT_EQ(sections[1].second, "1.HW2");
}

TEST_F(Compiler, CompilesTheProjectIntoAStandAloneFolder)
{
    MessageCapture messages;
    RecordingFrontPanel panel;
    panel.remember = true;
    SetFrontPanel(&panel);
    RegisterCompileFiles("TestSource", [](const TBauteil&) {
        return QStringList{"data.txt", "Missing.dat", "Maße µ ÄB.dat"};
    });

    TProject project;
    build(*project.MainSheet());
    project.SetProjectFileName(projectDir + "Demo.prj");
    TProjectCompiler compiler(project, services());
    compiler.Executable = prog + "marlivox40";
    QStringList seen;
    compiler.OnLogLine = [&](int index, const QString& line) {
        if (index == seen.size())
            seen << line;
        else
            seen[index] = line;
    };

    const QString folder = DefaultCompileFolder(project.FileName(), ProjectFolder());
    const QString exe = compiler.Compile(folder, DefaultExecutableName(project.FileName()));
    ASSERT_EQ(exe, projectDir + "compilation_demo/demo");
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    EXPECT_EQ(seen, compiler.Log);

    // The program under the project's name, runnable.
    EXPECT_EQ(readAll(exe), readAll(prog + "marlivox40"));
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_TRUE(QFileInfo(folder + "SPRACHE.INI").isFile());
    EXPECT_TRUE(QFileInfo(folder + "Settings/SPEED.INI").isFile());
    EXPECT_FALSE(QFileInfo::exists(folder + "Settings/Colors.dat"));
    EXPECT_TRUE(QFileInfo(folder + "Data").isDir());
    EXPECT_EQ(readAll(folder + "data.txt"), "data");
    EXPECT_EQ(readAll(folder + "drivers/libK8055D.so"), "fake library");

    const QStringList expected = {
        folder + " ... OK",
        "demo ... OK",
        "sprache.ini ... OK",
        "speed.ini ... OK",
        "comp.mod ... OK",
        "data.txt ... OK",
        "missing.dat ... *** FEHLER ***",
        "maße µ äb.dat ... *** FEHLER ***",
        "libk8055d.so ... OK",
        "libk8061.so ... *** FEHLER ***",
        "libmpusbapi.so ... *** FEHLER ***",
        "",
        "Fertig.",
    };
    EXPECT_EQ(compiler.Log, expected);
    EXPECT_EQ(compiler.Failures(), 4);

    // comp.mod: the prefix, then the header; it reads back only in comp.mod mode.
    {
        QFile f(folder + "comp.mod");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TReader r(f, kFileBufferSize);
        for (int i = 0; i < kCompModPrefixCount; ++i) {
            const int v = r.ReadInteger();
            EXPECT_GE(v, 0);
            EXPECT_LT(v, kCompModPrefixRange);
        }
    }
    {
        ScopedCompModMode on;
        TProject compiled;
        compiled.OpenProject(folder + "comp.mod");
        std::vector<TIOBauteil*> read, written;
        compiled.MainSheet()->CollectComponents(read);
        project.MainSheet()->CollectComponents(written);
        EXPECT_EQ(read.size(), written.size());
        EXPECT_EQ(read.size(), 6u);
    }
    EXPECT_FALSE(CompModMode());
    // The open project keeps its file.
    EXPECT_EQ(project.FileName(), projectDir + "Demo.prj");

    IniFile hardware(folder + "Settings/HARDWARE.INI");
    EXPECT_EQ(hardware.ReadSections(), (QStringList{"1.HW1", "1.HW2", "2.HW1", "3.HW1", "4.HW1"}));
    EXPECT_EQ(hardware.ReadString("3.HW1", "Name"), "HW1");

    // The panel state is saved for the compiled project: COMP_Default.set.
    EXPECT_EQ(IniFile(folder + "COMP_Default.set").ReadString("Marlivox", "AutoSave"), "1");
}

TEST_F(Compiler, SecondCompileAsksAndReplacesTheConnections)
{
    MessageCapture messages;
    TProject project;
    project.MainSheet()->AddNew<TestHardware>();
    TProjectCompiler compiler(project, services());
    compiler.Executable = prog + "marlivox40";
    const QString folder = projectDir + "out/";

    ASSERT_FALSE(compiler.Compile(folder, "demo").isEmpty());
    EXPECT_TRUE(messages.empty());
    {
        IniFile stale(folder + "Settings/HARDWARE.INI");
        stale.WriteString("9.OLD1", "COM", "3");
    }

    // No: nothing is written, the folder is logged as not created.
    messages.answer(IDNO);
    EXPECT_TRUE(compiler.Compile(folder, "demo").isEmpty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Compiler");
    EXPECT_EQ(messages.messages()[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_TRUE(messages.lastText().startsWith("Das Zielerzeichnis existiert schon."));
    EXPECT_EQ(compiler.Log, QStringList{folder + " ... *** NICHT ERSTELLT ***"});
    EXPECT_TRUE(IniFile(folder + "Settings/HARDWARE.INI").SectionExists("9.OLD1"));

    messages.answer(IDYES);
    EXPECT_FALSE(compiler.Compile(folder, "demo").isEmpty());
    EXPECT_EQ(IniFile(folder + "Settings/HARDWARE.INI").ReadSections(), QStringList{"1.HW1"});
}

// The compiled program's run-state file is written whole: each counter's state as the project's own file
// holds it for the counter's next run, under the name the compiled program's read gives it. Compiled again
// into the folder after the first counter was deleted (its program ran meanwhile and left counts of its
// own), the file holds nothing of the earlier compilation: no counter starts from another's count.
TEST_F(Compiler, EachCompilationWritesTheRunStateFileWhole)
{
    MessageCapture messages;
    TProject project;
    std::vector<TestCounter*> counters;
    for (int i = 0; i < 3; ++i)
        counters.push_back(project.MainSheet()->AddNew<TestCounter>());
    const QString path = projectDir + "Zaehler.prj";
    project.SaveProject(path);
    NoteStoredStateSections(*project.MainSheet(), path);
    {
        IniFile own(RunStateFileName(path));
        own.WriteInteger("MAIN.CNT1", "Z", 5);
        own.WriteInteger("MAIN.CNT2", "Z", 1);
        own.WriteInteger("MAIN.CNT3", "Z", 0);
        ASSERT_TRUE(own.UpdateFile());
    }
    TProjectCompiler compiler(project, services());
    compiler.Executable = prog + "marlivox40";
    const QString folder = projectDir + "out/";
    ASSERT_FALSE(compiler.Compile(folder, "zaehler").isEmpty());
    const auto counts = [&] {
        const IniFile compiled(folder + "COMP_Default.set");
        QStringList lines;
        for (const QString& section : compiled.ReadSections())
            lines << section + "=" + compiled.ReadSectionValues(section).join(',');
        return lines;
    };
    EXPECT_EQ(counts(), (QStringList{"MAIN.CNT1=Z=5", "MAIN.CNT2=Z=1", "MAIN.CNT3=Z=0", "Marlivox=AutoSave=1"}));
    {
        // What the compiled program's runs left.
        IniFile compiled(folder + "COMP_Default.set");
        compiled.WriteInteger("MAIN.CNT1", "Z", 9);
        compiled.WriteInteger("MAIN.CNT2", "Z", 4);
        compiled.WriteInteger("MAIN.CNT3", "Z", 2);
        ASSERT_TRUE(compiled.UpdateFile());
    }

    project.MainSheet()->SelectAllObjects(false);
    project.MainSheet()->SelectObject(counters.front(), true);
    project.MainSheet()->DeleteSelected();
    messages.answer(IDYES);
    ASSERT_FALSE(compiler.Compile(folder, "zaehler").isEmpty());
    EXPECT_EQ(counts(), (QStringList{"MAIN.CNT1=Z=1", "MAIN.CNT2=Z=0", "Marlivox=AutoSave=1"}));
}

TEST_F(Compiler, RefusalsAndFailuresAreReported)
{
    MessageCapture messages;
    TProject project;
    TProjectCompiler compiler(project, services());
    compiler.Executable = prog + "marlivox40";

    // A name with a folder part would write outside the target folder.
    EXPECT_TRUE(compiler.Compile(projectDir + "out/", "../evil").isEmpty());
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(projectDir + "out"));
    EXPECT_FALSE(QFileInfo::exists(projectDir + "evil"));

    // A folder that cannot be made: a file stands in its way.
    writeFile(projectDir + "blocker", "x");
    messages.clear();
    EXPECT_TRUE(compiler.Compile(projectDir + "blocker/sub/", "demo").isEmpty());
    ASSERT_EQ(messages.messages().size(), 1u);
    // The message names the folder it could not make.
    EXPECT_EQ(messages.lastText(), "Zielverzeichnis konnte nicht angelegt werden.\n" + projectDir + "blocker/sub");
    EXPECT_EQ(compiler.Log.last(), projectDir + "blocker/sub/ ... *** NICHT ERSTELLT ***");

    // A missing executable is logged in the current language; the compilation goes on.
    ScopedLanguage english(kEnglish);
    compiler.Executable = prog + "gone";
    EXPECT_FALSE(compiler.Compile(projectDir + "out2/", "demo").isEmpty());
    EXPECT_TRUE(compiler.Log.contains("demo ... *** ERROR ***"));
    EXPECT_EQ(compiler.Log.last(), "Completed.");
    EXPECT_TRUE(QFileInfo::exists(projectDir + "out2/comp.mod"));
}

TEST_F(Compiler, CompilingIntoTheProgramFolderKeepsTheProgram)
{
    MessageCapture messages;
    messages.answer(IDYES);
    TProject project;
    TProjectCompiler compiler(project, services());
    compiler.Executable = prog + "marlivox40";
    const QByteArray before = readAll(prog + "marlivox40");

    // The editor's own name: the copy would be the running program itself.
    EXPECT_EQ(compiler.Compile(prog, "marlivox40"), prog + "marlivox40");
    EXPECT_EQ(readAll(prog + "marlivox40"), before);
    EXPECT_TRUE(compiler.Log.contains("marlivox40 ... OK"));
    EXPECT_TRUE(compiler.Log.contains("sprache.ini ... OK"));
    EXPECT_EQ(readAll(prog + "SPRACHE.INI"), "[Sprache]\nSprache=1\n");
}
