/*
 * Checks where a data file name leads, how temporary copies and help calls behave, and some text
 * helpers. Folders, runtime mode and help viewer are process-wide settings; the fixture points the
 * folders into a fresh temporary directory and resets the settings after each test. The lookup
 * tests place files with writeFile and compare the path that ResolveDataFile returns. The help
 * test installs a viewer callback and records the calls that reach it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/folders.h"
#include "support/scoped_temp_folder.h"

using namespace mx;

namespace {

// ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling test
// goes on after a failure. Opening for writing empties an existing file, so a second call replaces
// the content.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A program folder with a Data folder and a project folder, reset after each test.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the program folder is created here. The user and project folders are mere names
        // until a test writes into them.
        QDir().mkpath(root() + "prog");
        SetProgramFolder(root() + "prog");
        SetUserDataFolder(root() + "user");
        SetProjectFolder(root() + "project/");
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
        SetRuntimeMode(false);
        // A viewer set by a test may capture that test's local variables by reference, so it must
        // be gone before another test can trigger a help call.
        SetHelpViewer({});
    }
    QString root() const { return dir.path() + QLatin1Char('/'); }
    QTemporaryDir dir;
    test::ScopedTempFolder temp;
};

} // namespace

TEST_F(FoldersTest, ResolveDataFileOrderForBareNames)
{
    const QString data = root() + "prog/Data/";
    const QString project = root() + "project/";
    // Found nowhere: the Data folder, where a writer creates it.
    EXPECT_EQ(ResolveDataFile("table.txt"), data + "table.txt");
    // In the project folder only.
    writeFile(project + "table.txt");
    EXPECT_EQ(ResolveDataFile("table.txt"), project + "table.txt");
    // In both: Data wins; names are matched case-insensitively.
    writeFile(data + "TABLE.TXT");
    // The result carries the spelling found on disk, not the one asked for; on a case-sensitive
    // file system the requested name could not be opened.
    EXPECT_EQ(ResolveDataFile("table.txt"), data + "TABLE.TXT");
    EXPECT_EQ(ResolveDataFile(AnsiString("Table.Txt")), data + "TABLE.TXT");
    // An empty name stays empty; completed with the Data folder it would name a directory.
    EXPECT_EQ(ResolveDataFile(""), "");
}

// A name with a folder part is looked up by its file part first, like a bare name: a copy in the program's
// Data folder, then one beside the project (beside the program in a compiled program), then the file named;
// found nowhere, the Data path reported missing.
TEST_F(FoldersTest, ResolveDataFileForNamesWithFolders)
{
    QDir().mkpath(root() + "elsewhere");
    // A root of /tmp/t/ becomes C:\tmp\t\ELSEWHERE\X.TXT. To find the file, the lookup has to drop
    // the drive, turn the backslashes and ignore the case.
    const QString winElsewhere = "C:" + QString(root()).replace('/', '\\') + "ELSEWHERE\\X.TXT";
    // Two cases traced: SUB\y.txt with only project/sub/y.txt present has no y.txt in Data or
    // directly in the project folder, so the name is followed as given, relative to the project.
    // In a compiled program with x.txt in elsewhere and project, Data and prog hold no copy and
    // the project folder is not asked, so the named file is the result.
    struct Case {
        const char* why;
        bool compiled; // runtime mode: a compiled program in "prog/" whose project was read from "project/"
        QString name;
        QStringList present; // files below the test root
        QString expected;    // below the test root
    } cases[] = {
        {"named file there, and copies",
         false,
         root() + "elsewhere/x.txt",
         {"elsewhere/x.txt", "prog/Data/x.txt", "project/x.txt"},
         "prog/Data/x.txt"},
        {"named file there, a copy beside the project",
         false,
         root() + "elsewhere/x.txt",
         {"elsewhere/x.txt", "project/x.txt"},
         "project/x.txt"},
        {"named file there only", false, root() + "elsewhere/x.txt", {"elsewhere/x.txt"}, "elsewhere/x.txt"},
        {"Windows form, other case", false, winElsewhere, {"elsewhere/x.txt"}, "elsewhere/x.txt"},
        {"folder there, file only in Data",
         false,
         root() + "elsewhere/table.txt",
         {"prog/Data/table.txt"},
         "prog/Data/table.txt"},
        {"folder there, file only in the project",
         false,
         root() + "elsewhere/table.txt",
         {"project/table.txt"},
         "project/table.txt"},
        {"folder there, file in Data and the project",
         false,
         root() + "elsewhere/table.txt",
         {"project/table.txt", "prog/Data/table.txt"},
         "prog/Data/table.txt"},
        {"folder there, file nowhere", false, root() + "elsewhere/new.txt", {}, "prog/Data/new.txt"},
        {"folder of another machine", false, "D:\\Old\\Machine\\x.txt", {"project/x.txt"}, "project/x.txt"},
        {"relative folder in the project", false, "SUB\\y.txt", {"project/sub/y.txt"}, "project/sub/y.txt"},
        {"relative folder in the project, a Data copy",
         false,
         "SUB\\y.txt",
         {"project/sub/y.txt", "prog/Data/y.txt"},
         "prog/Data/y.txt"},
        {"default data name", false, "DATA\\BYTES.TXT", {"prog/Data/BYTES.TXT"}, "prog/Data/BYTES.TXT"},
        {"compiled: its copy, not the author's original",
         true,
         root() + "elsewhere/x.txt",
         {"elsewhere/x.txt", "prog/x.txt"},
         "prog/x.txt"},
        {"compiled: a Data copy first",
         true,
         root() + "elsewhere/x.txt",
         {"elsewhere/x.txt", "prog/x.txt", "prog/Data/x.txt"},
         "prog/Data/x.txt"},
        {"compiled: the project's folder holds no copies",
         true,
         root() + "elsewhere/x.txt",
         {"elsewhere/x.txt", "project/x.txt"},
         "elsewhere/x.txt"},
        {"compiled: a Windows name of the author's",
         true,
         "C:\\Users\\Autor\\own\\Lesen.bin",
         {"prog/lesen.bin"},
         "prog/lesen.bin"},
    };
    for (const Case& c : cases) {
        // Each case starts from three empty folders, as a copy left by an earlier case could win
        // the lookup. The folder elsewhere exists even where its file does not.
        for (const char* folder : {"prog", "project", "elsewhere"}) {
            QDir(root() + folder).removeRecursively();
            QDir().mkpath(root() + folder);
        }
        for (const QString& file : c.present)
            writeFile(root() + file);
        // The mode is a process-wide setting and would carry over, so it is set for false as well
        // as true.
        SetRuntimeMode(c.compiled);
        EXPECT_EQ(ResolveDataFile(c.name).toStdString(), (root() + c.expected).toStdString()) << c.why;
    }
}

TEST_F(FoldersTest, ResolveDataFileUsesUserDataFolderWhenProgramFolderIsUnusable)
{
    // A program folder that does not exist cannot take a new file, so the answer for a file found
    // nowhere moves to Data below the user folder.
    SetProgramFolder(root() + "missing");
    EXPECT_EQ(ResolveDataFile("rec.txt"), root() + "user/Data/rec.txt");
}

TEST(Folders, TextHelpers)
{
    // Characters that Windows forbids in file names are replaced one for one, so the six in the
    // next line give six underscores; the umlaut and the tab stay.
    EXPECT_EQ(MakeValidFileName("a:b/c?"), "a_b_c_");
    EXPECT_EQ(MakeValidFileName(QStringLiteral("\\*\"<>|ä\t")), QStringLiteral("______ä\t"));
    EXPECT_EQ(MakeValidFileName(AnsiString("x\\y:\xE4")), AnsiString("x_y_\xE4"));
    EXPECT_EQ(ColorToHtml(255), "#FF0000");
    // Red is in the low byte, so the bytes come out in reverse: 56 is red, 34 green, 12 blue.
    EXPECT_EQ(ColorToHtml(0x00123456), "#563412");
    EXPECT_EQ(ColorToHtml(0), "#000000");
    // This is 0xFF00000F. Split into bytes it would give #0F0000; with the top byte set it has to
    // be translated as a system colour instead.
    EXPECT_EQ(ColorToHtml(-16777201), "#ECE9D8"); // clBtnFace-like system colour
    // Adding a slash to an empty path would turn it into the root folder.
    EXPECT_EQ(IncludeBackslash(""), "");
    EXPECT_EQ(IncludeBackslash("/a"), "/a/");
    EXPECT_EQ(IncludeBackslash("/a/"), "/a/");
    EXPECT_EQ(IncludeBackslash("C:\\a\\"), "C:\\a\\");
    EXPECT_TRUE(WebServerDataFolder().endsWith("/MxWebServer10/"));
}

TEST_F(FoldersTest, TempFolderIsPrivateAndCopiesReplaceOlderOnes)
{
    const QString temp = GetTempFolder();
    EXPECT_TRUE(temp.endsWith('/'));
    EXPECT_TRUE(QFileInfo(temp).isDir());
    // The mask keeps only these rights of group and others, and none of them may be set.
    EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadGroup | QFile::WriteOther | QFile::ReadOther),
              QFile::Permissions());

    // The unique name of the test directory goes into the file name, which keeps the copy apart
    // from files of other runs in the temp folder.
    const QString name = QStringLiteral("copy-%1.txt").arg(QFileInfo(dir.path()).fileName());
    writeFile(root() + name, "first");
    EXPECT_TRUE(CopyToTempFolder(root() + name));
    writeFile(root() + name, "second");
    // The first copy is still there, and QFile::copy alone refuses an existing target, so the
    // older file has to be replaced.
    EXPECT_TRUE(CopyToTempFolder(root() + name));
    QFile copy(temp + name);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "second");
    copy.remove();
    EXPECT_FALSE(CopyToTempFolder(root() + "missing.txt")); // silent failure
}

TEST_F(FoldersTest, HelpTopicOpensTempCopy)
{
    // With no viewer set, a help call returns 0 and does nothing else that the caller must handle.
    EXPECT_FALSE(HtmlHelpAvailable());
    EXPECT_EQ(CallHtmlHelp("x.chm", kHelpContextCommand, 5), 0);

    // The name on disk is in lower case while the viewer receives Marlivox40.CHM, so the help file
    // too is found regardless of case.
    writeFile(root() + "prog/marlivox40.chm", "help");
    struct Call {
        QString file;
        int command;
        int topic;
    };
    std::vector<Call> calls;
    SetHelpViewer([&](const QString& file, int command, int topic) {
        calls.push_back({file, command, topic});
        return 42;
    });
    EXPECT_TRUE(HtmlHelpAvailable());
    // Topic 0 is replaced by 1000, as the first recorded call shows; other numbers pass through.
    ShowHelpTopic(0);
    ShowHelpTopic(2110);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, GetTempFolder() + "Marlivox40.CHM");
    EXPECT_EQ(calls[0].command, 15);
    EXPECT_EQ(calls[0].topic, 1000);
    EXPECT_EQ(calls[1].topic, 2110);

    QFile copy(calls[0].file);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "help");
    // Removing the copy lets the last check tell whether a call in runtime mode creates a new one.
    copy.remove();

    SetRuntimeMode(true);
    ShowHelpTopic(5);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(calls[0].file));
}
