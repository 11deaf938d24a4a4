/*
 * Saves and opens project, macro, library and comp.mod files and checks their bytes, the folders
 * and names they leave behind, and how run-state files are named. The tests build a small sheet,
 * write it through TProject and read it back into a second project or as raw bytes. Failure cases
 * damage a file or make a record throw, then check that the open project and the earlier file are
 * unchanged. The folders, the current directory and the comp mod mode are shared by the whole
 * process, so the fixture sets them before a test and resets them after it.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// A component whose record write fails, to make a save fail half-way.
class FailingWriter : public TestComponent {
    MX_CLASS(FailingWriter, TestComponent)
public:
    FailingWriter() = default;
    void SaveToStream(TWriter& writer) override
    {
        inherited::SaveToStream(writer);
        // Thrown after the inherited record has gone to the writer, so the save breaks off with
        // part of its output already produced.
        throw EStreamError(EStreamError::WriteError, kStreamWriteError);
    }
};
MX_CLASS_IMPL(FailingWriter)

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file; a caller that
    // needs content must check for it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE in here ends only this helper; the calling test is marked as failed but
// carries on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives a test a temporary folder of its own, with "prog" and "user" below it as program and user
// data folders, so that no test sees another's files.
class ProjectFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before each test, so these registrations are repeated and have to tolerate
        // classes that are already known.
        RegisterCoreClasses();
        RegisterTestComponents();
        RegisterClass<FailingWriter>();
        ASSERT_TRUE(dir.isValid());
        // Opening a project changes the current directory of the process. TearDown goes back to
        // this one before the temporary folder is removed.
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.path() + "/prog/");
        QDir().mkpath(dir.path() + "/prog");
        SetUserDataFolder(dir.path() + "/user/");
        SetCompModMode(false);
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetCompModMode(false);
    }

    // Source → probe with a wire, and a counter.
    static void build(TPlatine& sheet)
    {
        auto* src = sheet.AddNew<TestSource>();
        src->X = 0;
        src->Y = 0;
        // The order matters: position, then layout, then pin stubs. The wire added below takes its
        // ends from the pins' positions, so both components must be laid out by then.
        src->DoLayout();
        sheet.RecreatePinStubs(src);
        auto* prb = sheet.AddNew<TestProbe>();
        prb->X = 300;
        prb->Y = 0;
        prb->DoLayout();
        sheet.RecreatePinStubs(prb);
        TSegment* s = sheet.AddSegment(src->Outputs[0]->Position, prb->Inputs[0]->Position);
        sheet.NormalizeWires(s);
        // The counter stays unwired. It makes the sheet hold three components, a number on which
        // the size comparison of the library test relies.
        sheet.AddNew<TestCounter>();
        sheet.Print.Headline = "Kopf";
    }

    QString path(const QString& name) const { return dir.path() + "/" + name; }

    QTemporaryDir dir;
    QString previousDir;
};

// Builds the five header bytes by hand, independently of the writer under test. Code and version
// go low byte first: header(2, 0, 46) gives 02 00 00 2E 00.
QByteArray header(std::uint8_t edition, std::uint16_t code, std::uint16_t version)
{
    QByteArray b;
    b.append(char(edition));
    b.append(char(code & 0xFF));
    b.append(char(code >> 8));
    b.append(char(version & 0xFF));
    b.append(char(version >> 8));
    return b;
}

// An empty project file (sheet block with its trailer) under another header.
QByteArray emptySheetFile(std::uint8_t edition, std::uint16_t code, std::uint16_t version)
{
    QTemporaryDir tmp;
    TProject empty;
    empty.SaveProject(tmp.filePath("e.prj"));
    // Swaps the five bytes of the saved header for the given ones, so the body stays valid and
    // only the header decides whether the file is accepted. Comp mod mode must be off here, or
    // mid(5) would cut into the prefix instead.
    return header(edition, code, version) + readAll(tmp.filePath("e.prj")).mid(5);
}

} // namespace

TEST_F(ProjectFiles, HeaderIsEditionCodeAndVersionLittleEndian)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer is buffered; the block ends its life before the bytes are looked at, so that
        // nothing is still waiting in its buffer.
        TWriter w(buf, kFileBufferSize);
        WriteFileHeader(w);
    }
    EXPECT_EQ(buf.data(), header(2, 0, 46));
}

TEST_F(ProjectFiles, CompModPrefixIs59IntegersInRangeAndSkippedOnRead)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The mode is on only while the header is written. The block that reads next runs without
        // it and takes the prefix apart integer by integer.
        ScopedCompModMode on;
        TWriter w(buf, kFileBufferSize);
        WriteFileHeader(w);
    }
    buf.close();
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        // Each prefix integer must lie in 0..kCompModPrefixRange-1. Reading exactly
        // kCompModPrefixCount of them leaves the reader at the ordinary header, which the raw
        // five-byte read then proves.
        for (int i = 0; i < kCompModPrefixCount; ++i) {
            const int v = r.ReadInteger();
            EXPECT_GE(v, 0);
            EXPECT_LT(v, kCompModPrefixRange);
        }
        std::uint8_t h[5];
        r.Read(h, 5);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h), 5), header(2, 0, 46));
    }
    buf.seek(0);
    ScopedCompModMode on;
    // A second reader on the rewound buffer: the first one has read ahead and cannot be reused.
    // With the mode on, ReadFileHeader skips the prefix by itself and returns the version.
    TReader r(buf, kFileBufferSize);
    EXPECT_EQ(ReadFileHeader(r), 46);
}

TEST_F(ProjectFiles, HeaderCheckRefusesOtherEditionsAndNewerVersions)
{
    struct Case {
        std::uint8_t edition;
        std::uint16_t code;
        std::uint16_t version;
        bool accepted;
    };
    // Versions up to 46 are accepted and 47 is refused. The version 0x012E has the low byte 0x2E,
    // which is 46, so it would slip through if only one byte were compared.
    const Case cases[] = {
        {2, 0, 46, true},  {2, 0, 40, true},  {2, 7, 46, true}, // the code is not checked
        {1, 0, 46, false}, {3, 0, 46, false}, {2, 0, 47, false}, {2, 0, 0x012E, false},
    };
    for (const Case& c : cases) {
        const QString file = path("h.prj");
        writeBytes(file, emptySheetFile(c.edition, c.code, c.version));
        TPlatine sheet;
        if (c.accepted) {
            EXPECT_EQ(ReadProjectFile(file, sheet, false, {}), c.version & 0xFF) << int(c.version);
            // The version read stays available after the call, so that code outside the reader can
            // ask which format the last file had.
            EXPECT_EQ(VersionRead(), c.version & 0xFF);
        } else {
            EXPECT_THROW(ReadProjectFile(file, sheet, false, {}), EFileFormatError)
                << int(c.edition) << " " << int(c.version);
        }
    }
    ScopedLanguage english(kEnglish);
    // The text is looked up at the moment of the call, so the same function follows each change of
    // the language index.
    EXPECT_EQ(EFileFormatError::Text(), "File format mismatch!");
    SetLanguageIndex(kFrench);
    EXPECT_EQ(EFileFormatError::Text(), QString::fromUtf8("Format de fichier différent !"));
    SetLanguageIndex(kGerman);
    EXPECT_EQ(EFileFormatError::Text(), "Falsches Dateiformat!");
    EXPECT_EQ(EFileFormatError::Caption(), QString::fromUtf8("Schaltung öffnen"));
}

TEST_F(ProjectFiles, SaveOpenSaveIsByteIdenticalAndOpeningChangesFolder)
{
    TProject project;
    build(*project.MainSheet());
    QDir().mkpath(path("a"));
    project.SaveProject(path("a/Test.prj"));
    // These bytes are the reference for the whole test. They must not be empty, or the final
    // comparison could succeed with two unreadable files.
    const QByteArray first = readAll(path("a/Test.prj"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.left(5), header(2, 0, 46));

    TProject other;
    other.OpenProject(path("a/Test.prj"));
    EXPECT_EQ(other.MainSheet()->ObjectCount(), project.MainSheet()->ObjectCount());
    EXPECT_EQ(other.MainSheet()->Print.Headline, "Kopf");
    // Opening moves both the current directory and the project folder to the folder of the file.
    // Both sides go through absolutePath, so a trailing slash makes no difference.
    EXPECT_EQ(QDir::currentPath(), QDir(path("a")).absolutePath());
    EXPECT_EQ(QDir(ProjectFolder()).absolutePath(), QDir(path("a")).absolutePath());
    EXPECT_EQ(other.FileName(), QFileInfo(path("a/Test.prj")).absoluteFilePath());
    // The title shows the full path in brackets; with an empty name the brackets and the dash go
    // as well.
    EXPECT_EQ(TProject::Caption(other.FileName()),
              "Marlivox 4.0 - [" + QFileInfo(path("a/Test.prj")).absoluteFilePath() + "]");
    EXPECT_EQ(TProject::Caption(QString()), "Marlivox 4.0");

    other.SaveProject(path("b.prj"));
    // The second save comes from the project that was read, and under another name in another
    // folder. Equal bytes mean that reading lost or reordered nothing and that the file does not
    // hold its own path.
    EXPECT_EQ(readAll(path("b.prj")), first);
}

TEST_F(ProjectFiles, ReadErrorKeepsTheOpenProjectFolderAndName)
{
    TProject project;
    build(*project.MainSheet());
    project.SaveProject(path("good.prj"));
    const QByteArray good = readAll(path("good.prj"));
    // The address of the sheet is kept as well as its object count: a failed open must leave the
    // very same sheet in place, not an equal copy.
    TPlatine* before = project.MainSheet();
    const int count = before->ObjectCount();
    const QString cwd = QDir::currentPath();
    const QString folder = ProjectFolder();

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray unknownClass = header(2, 0, 46);
    unknownClass.append("\x02\x01\x06\x07Unknown", 10);
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"wrong edition", header(9, 0, 46) + good.mid(5)},
        {"unknown class", unknownClass},
        {"empty", QByteArray()},
    };
    bool aborted = false;
    project.Panel.beginRead = [] {};
    // The abort hook gives the panel the chance to drop what it started in beginRead, so a failed
    // open has to call it.
    project.Panel.abortRead = [&] { aborted = true; };
    for (const Case& c : cases) {
        // The damaged file lies in a folder of its own. If opening changed the folders before the
        // read had succeeded, the comparisons with cwd and folder below would show it.
        QDir().mkpath(path("bad"));
        writeBytes(path("bad/x.prj"), c.bytes);
        // Cleared for each case; otherwise the abort of an earlier case would hide a missing one
        // here.
        aborted = false;
        EXPECT_ANY_THROW(project.OpenProject(path("bad/x.prj"))) << c.name;
        EXPECT_TRUE(aborted) << c.name;
        EXPECT_EQ(project.MainSheet(), before) << c.name;
        EXPECT_EQ(before->ObjectCount(), count) << c.name;
        EXPECT_EQ(project.FileName(), path("good.prj")) << c.name;
        EXPECT_EQ(QDir::currentPath(), cwd) << c.name;
        EXPECT_EQ(ProjectFolder(), folder) << c.name;
        EXPECT_FALSE(project.Loading()) << c.name;
    }
    // A file that is not there fails with a type of its own, before there is any content to judge.
    EXPECT_THROW(project.OpenProject(path("missing.prj")), EFileError);
}

TEST_F(ProjectFiles, FailedSaveLeavesThePreviousFile)
{
    TProject project;
    build(*project.MainSheet());
    project.SaveProject(path("p.prj"));
    const QByteArray good = readAll(path("p.prj"));

    // The new component breaks the second save under the same name, at a point where a good file
    // already exists there.
    project.MainSheet()->AddNew<FailingWriter>();
    EXPECT_THROW(project.SaveProject(path("p.prj")), EStreamError);
    EXPECT_EQ(readAll(path("p.prj")), good);
    // The filter leaves out the "prog" folder, so the project file must be the only entry; a
    // working file that was not removed would appear as a second one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.prj"}); // no temporary left behind
    EXPECT_EQ(project.FileName(), path("p.prj"));
}

// Whatever keeps a project file from being written, the message names the file: a record that cannot be
// written, a folder where the file should go, a folder that does not exist.
TEST_F(ProjectFiles, AFileThatCannotBeWrittenIsNamed)
{
    // A folder that bears the name of the project file, so that nothing can be put in its place.
    ASSERT_TRUE(QDir().mkpath(path("Ordner.prj")));
    const struct {
        const char* what;
        QString file;
        bool failingRecord;
        const char* reason; // the end of the message, when it is one of ours
    } cases[] = {
        {"a record that cannot be written", path("p.prj"), true, "Stream-Schreibfehler"},
        {"a folder in the file's place", path("Ordner.prj"), false, nullptr},
        {"a folder that does not exist", path("no/such/folder/q.prj"), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TProject project;
        build(*project.MainSheet());
        // Only the first case fails inside the stream. The other two have a sound sheet and fail
        // because of where the file should go.
        if (c.failingRecord)
            project.MainSheet()->AddNew<FailingWriter>();
        try {
            project.SaveProject(c.file);
            ADD_FAILURE() << "saved";
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            const QString named = "Datei \"" + c.file + "\" kann nicht erstellt werden. ";
            EXPECT_TRUE(message.startsWith(named)) << e.what();
            // The fixed sentence alone is not enough: some reason must follow it, even where its
            // wording comes from the system and cannot be compared.
            EXPECT_GT(message.size(), named.size()) << "no reason given";
            if (c.reason) {
                // For the failing record the reason must be the stream's own error text, so
                // wrapping the exception must not lose its message.
                EXPECT_EQ(message, named + c.reason);
            }
        }
        // This project was never saved before, and a failed save must not give it the name that
        // was tried.
        EXPECT_TRUE(project.FileName().isEmpty());
    }
    // A failed save must not remove or replace the folder that stood in its way.
    EXPECT_TRUE(QFileInfo(path("Ordner.prj")).isDir());
}

TEST_F(ProjectFiles, MacroFileHoldsTheCurrentSheetAndOpensAsProject)
{
    TProject project;
    build(*project.MainSheet());
    TPlatine current;
    // This sheet differs from the project's main sheet, which starts with the source. Finding a
    // TBTPin as object 0 after reopening shows that the macro holds this sheet and not the main
    // one.
    current.AddNew<TBTPin>();
    current.AddNew<TestCounter>();
    // The extension is compared without regard to case.
    EXPECT_TRUE(IsMacroFileName("x.MaK"));
    project.SaveProject(path("p.prj"));
    project.SaveMacro(path("m.mak"), current);
    EXPECT_EQ(project.FileName(), path("p.prj")) << "a macro written out leaves the project its file";

    TProject other;
    other.OpenProject(path("m.mak"));
    ASSERT_EQ(other.MainSheet()->ObjectCount(), current.ObjectCount());
    EXPECT_NE(dynamic_cast<TBTPin*>(other.MainSheet()->Object(0)), nullptr);

    // Opened as the project, the macro file is saved whole under its own name: the same bytes, its file.
    QFile file(path("m.mak"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray macroBytes = file.readAll();
    file.close();
    // SaveProject chooses by content, not by extension, what becomes of the sheet: a macro opened
    // as the project is written back with the same bytes, and this time the project does take the
    // file name, unlike after SaveMacro.
    other.SaveProject(path("m.mak"));
    EXPECT_EQ(other.FileName(), path("m.mak"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == macroBytes);
}

TEST_F(ProjectFiles, CompModFileNeedsCompModModeToRead)
{
    TProject project;
    build(*project.MainSheet());
    {
        ScopedCompModMode on;
        project.SaveProject(path("comp.mod"));
    }
    TProject plain;
    // Without the mode the reader finds the prefix integers where the header should be, so opening
    // throws. Which exception it is does not matter here.
    EXPECT_ANY_THROW(plain.OpenProject(path("comp.mod")));
    // The mode has to be on before the file is opened, because the prefix is the first thing read.
    ScopedCompModMode on;
    TProject runtime;
    runtime.OpenProject(path("comp.mod"));
    EXPECT_EQ(runtime.MainSheet()->ObjectCount(), project.MainSheet()->ObjectCount());
}

TEST_F(ProjectFiles, LibraryFileHasNoElementRecordsAndLeavesFolders)
{
    TProject project;
    build(*project.MainSheet());
    // Saving does not create a missing folder; the same call succeeds once mkpath has made it.
    EXPECT_THROW(project.SaveLibrary(path("lib/x.bib")), EFileError); // no folder "lib"
    QDir().mkpath(path("lib"));
    project.SaveLibrary(path("lib/x.bib"));
    project.SaveProject(path("lib/x.prj"));
    // Three components, each one Boolean shorter in library mode.
    EXPECT_EQ(readAll(path("lib/x.prj")).size() - readAll(path("lib/x.bib")).size(), 3);

    const QString cwd = QDir::currentPath();
    // A folder that does not exist serves as a marker. Opening a library must leave it and the
    // current directory alone, whereas opening a project changes both.
    SetProjectFolder("/somewhere/");
    TProject other;
    other.OpenLibrary(path("lib/x.bib"));
    EXPECT_EQ(other.MainSheet()->ObjectCount(), project.MainSheet()->ObjectCount());
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(ProjectFolder(), "/somewhere/");
    // The flag holds only during the load. Left set, it would make later reads expect the shorter
    // library records.
    EXPECT_FALSE(other.LibraryLoading);
}

TEST_F(ProjectFiles, PanelBlocksGoThroughTheHooks)
{
    TProject project;
    build(*project.MainSheet());
    std::vector<std::string> calls;
    project.Panel.write = [&](TWriter& w, FileKind kind) {
        calls.push_back(kind == FileKind::Project ? "write prj" : "write other");
        // The panel's block is a single integer here. The read hook must take exactly what the
        // write hook put in, or whatever follows in the stream would be read from the wrong place.
        w.WriteInteger(std::int32_t(1234));
    };
    project.Panel.read = [&](TReader& r, int version) {
        EXPECT_EQ(r.ReadInteger(), 1234);
        calls.push_back("read " + std::to_string(version));
    };
    project.Panel.beginRead = [&] { calls.push_back("begin"); };
    project.Panel.commitRead = [&] { calls.push_back("commit"); };
    project.Panel.clear = [&] { calls.push_back("clear"); };
    project.SaveProject(path("p.prj"));
    // The project reads its own file back, so the hooks set above serve both directions.
    project.OpenProject(path("p.prj"));
    project.NewProject();
    // The order is the contract: begin before any panel data, commit only after the read, and
    // clear from NewProject alone. The 46 passed to the read hook is the version from the file's
    // header.
    EXPECT_EQ(calls, (std::vector<std::string>{"write prj", "begin", "read 46", "commit", "clear"}));
    EXPECT_EQ(project.MainSheet()->ObjectCount(), 0);
    EXPECT_TRUE(project.FileName().isEmpty());
}

TEST_F(ProjectFiles, RunStateFileIsNamedAfterTheProject)
{
    // The base name loses folder and extension and is put in upper case.
    EXPECT_EQ(ProjectBaseName("/a/b/Test.prj"), "TEST");
    EXPECT_EQ(RunStateFileName("/a/b/Test.prj"), "/a/b/TEST_Default.set");
    EXPECT_EQ(RunStateFileName("/a/comp.mod"), "/a/COMP_Default.set");
    // Without a file name the state file goes to the program folder under a fixed name. The plain
    // concatenation relies on ProgramFolder() ending with a separator.
    EXPECT_EQ(RunStateFileName(QString()), ProgramFolder() + "UNSAVED_Default.set");
}

// A run-state file an earlier version named by Unicode's upper case ("STRASSE_Default.set" for "Straße.prj")
// gives the project a copy under today's name when it has none and no other file of the folder had that
// name as well; the file itself stays as it was. Else the project starts without states, and the
// project that owns the name today keeps them.
TEST_F(ProjectFiles, AnEarlierVersionsRunStateFileGoesOnlyToItsOwnProject)
{
    // Today's upper case leaves ß and µ as they are, while Unicode's turns ß into SS, and both µ
    // and the Greek μ into Μ. So "Straße" and "Strasse" once shared STRASSE_Default.set. With both
    // projects in the folder the old file counts as that of "Strasse", whose name it still is, and
    // "Straße" reads nothing. A macro of the same base name is no rival.
    const struct {
        const char* name;
        std::vector<const char*> projects; // the files in the folder, the project first
        std::vector<const char*> stateFiles;
        const char* read;    // the state the project reads ("" none)
        const char* written; // where its states go
    } cases[] = {
        {"alone", {"Straße.prj"}, {"STRASSE_Default.set"}, "STRASSE", "STRAßE_Default.set"},
        {"beside its namesake", {"Straße.prj", "Strasse.prj"}, {"STRASSE_Default.set"}, "", "STRAßE_Default.set"},
        {"the namesake", {"Strasse.prj", "Straße.prj"}, {"STRASSE_Default.set"}, "STRASSE", "STRASSE_Default.set"},
        {"with a file of today's name", {"Straße.prj"}, {"STRASSE_Default.set", "STRAßE_Default.set"}, "STRAßE",
         "STRAßE_Default.set"},
        {"micro alone", {"Strom 5µA.prj"}, {"STROM 5ΜA_Default.set"}, "STROM 5ΜA", "STROM 5µA_Default.set"},
        {"micro beside a Greek mu", {"Strom 5µA.prj", "Strom 5μA.prj"}, {"STROM 5ΜA_Default.set"}, "",
         "STROM 5µA_Default.set"},
        {"its macro file beside it", {"Straße.prj", "Straße.mak"}, {"STRASSE_Default.set"}, "STRASSE",
         "STRAßE_Default.set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since the answer depends on which other files lie beside the
        // project.
        QTemporaryDir folder;
        const auto at = [&](const char* name) { return folder.filePath(QString::fromUtf8(name)); };
        for (const char* p : c.projects)
            ASSERT_TRUE(QFile(at(p)).open(QIODevice::WriteOnly));
        for (const char* f : c.stateFiles) {
            IniFile file(at(f));
            // "_Default.set" has 12 characters, so the stored state is the front part of the
            // file's own name, for instance STRASSE. A later read thus tells which file the state
            // came from.
            file.WriteString("MAIN.Z1", "From", QString::fromUtf8(f).chopped(12));
            ASSERT_TRUE(file.UpdateFile());
        }
        // The bytes are recorded before any call that may copy or write, for the comparison at the
        // end of the case.
        const std::map<QString, QByteArray> before = [&] {
            std::map<QString, QByteArray> bytes;
            for (const char* f : c.stateFiles)
                bytes[at(f)] = readAll(at(f));
            return bytes;
        }();
        const QString project = at(c.projects.front());
        // Saved under another name, the project takes along what it reads.
        ASSERT_TRUE(CopyRunStateFile(project, at("Kopie.prj")).isEmpty());
        // The copy under the new name must hold the state the project itself would read, even
        // where that still lies in the older file. An empty expectation is also met when there is
        // no such file.
        EXPECT_EQ(IniFile(at("KOPIE_Default.set")).ReadString("MAIN.Z1", "From"), QString::fromUtf8(c.read));
        // Read once, without a change, the project has a file of its own.
        EXPECT_EQ(OpenRunStateFile(project)->ReadString("MAIN.Z1", "From"), QString::fromUtf8(c.read));
        // Opening alone has already made the file under today's name, although nothing was
        // changed. From then on the project no longer depends on the older file.
        EXPECT_EQ(IniFile(at(c.written)).ReadString("MAIN.Z1", "From"), QString::fromUtf8(c.read));
        {
            const std::unique_ptr<IniFile> states = OpenRunStateFile(project);
            EXPECT_EQ(states->ReadString("MAIN.Z1", "From"), QString::fromUtf8(c.read));
            states->WriteString("MAIN.Z1", "From", "now");
            ASSERT_TRUE(states->UpdateFile());
        }
        // Changed states go to the project's own file, never into the older one.
        EXPECT_EQ(IniFile(at(c.written)).ReadString("MAIN.Z1", "From"), "now");
        // The file under today's name is left out because the test has just changed it. The
        // remaining ones must be unchanged to the byte.
        for (const auto& [file, bytes] : before)
            if (file != at(c.written))
                EXPECT_EQ(readAll(file), bytes) << file.toStdString();
    }
}

// Two programs with unsaved projects on one program folder never share a run-state file: while another
// program holds "UNSAVED.PRJ", this one's unsaved project is "UNSAVED2.PRJ", and so on. A name left by a
// program that ended without releasing it is free again.
TEST_F(ProjectFiles, UnsavedProjectsOfTwoProgramsHaveRunStateFilesOfTheirOwn)
{
    struct Case {
        const char* why;
        int held; // names held by running programs, from the first
        bool leftByOneThatEnded;
        const char* unsaved;
    } cases[] = {
        {"alone", 0, false, "UNSAVED_Default.set"},
        {"beside one", 1, false, "UNSAVED2_Default.set"},
        {"beside two", 2, false, "UNSAVED3_Default.set"},
        {"after one that ended", 0, true, "UNSAVED_Default.set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir folder;
        // The path is passed without a trailing slash, yet the name returned must still have one
        // between folder and file.
        SetProgramFolder(folder.path());
        // The locks must stay in this vector until the name has been asked for, because a
        // QLockFile gives up its lock when it is destroyed.
        std::vector<std::unique_ptr<QLockFile>> others;
        // The names are tried in order, so holding one leaves "UNSAVED2" as the first free name,
        // and holding two leaves "UNSAVED3".
        for (const char* name : {"UNSAVED_Default.set.lock", "UNSAVED2_Default.set.lock"})
            if (int(others.size()) < c.held) {
                others.push_back(std::make_unique<QLockFile>(folder.filePath(name)));
                ASSERT_TRUE(others.back()->tryLock(0));
            }
        if (c.leftByOneThatEnded) {
            // A process that does not exist on this host.
            QFile lock(folder.filePath("UNSAVED_Default.set.lock"));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            // Written in the form QLockFile uses: process id, program name, host name. The host
            // has to be this machine, since Qt can look up a process only on its own host; finding
            // none, it treats the lock as left over.
            lock.write("2147483646\nmarlivox40\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        EXPECT_EQ(RunStateFileName(QString()), folder.filePath(c.unsaved));
    }
}
