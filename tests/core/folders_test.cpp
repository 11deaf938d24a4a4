#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/folders.h"
#include "support/scoped_temp_folder.h"

using namespace mx;

namespace {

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
    EXPECT_EQ(ResolveDataFile("table.txt"), data + "TABLE.TXT");
    EXPECT_EQ(ResolveDataFile(AnsiString("Table.Txt")), data + "TABLE.TXT");
    EXPECT_EQ(ResolveDataFile(""), "");
}

TEST_F(FoldersTest, ResolveDataFileKeepsNamesWithFolders)
{
    const QString data = root() + "prog/Data/";
    writeFile(data + "x.txt", "data copy");
    writeFile(root() + "project/x.txt", "project copy");
    writeFile(root() + "elsewhere/x.txt", "named copy");

    // A full path the user chose is the file meant, even when Data holds one of that name.
    EXPECT_EQ(ResolveDataFile(root() + "elsewhere/x.txt"), root() + "elsewhere/x.txt");
    // Windows form of the same, with other case.
    EXPECT_EQ(ResolveDataFile("C:" + QString(root()).replace('/', '\\') + "ELSEWHERE\\X.TXT"),
              root() + "elsewhere/x.txt");
    // Existing folder, new file: kept, so a writer creates exactly that file.
    EXPECT_EQ(ResolveDataFile(root() + "elsewhere/new.txt"), root() + "elsewhere/new.txt");
    // Relative folder part against the project folder.
    writeFile(root() + "project/sub/y.txt");
    EXPECT_EQ(ResolveDataFile("SUB\\y.txt"), root() + "project/sub/y.txt");
    // A folder that is not there (a name from another machine, or the default "DATA\BYTES.TXT"): look-up by
    // the file part.
    EXPECT_EQ(ResolveDataFile("D:\\Old\\Machine\\x.txt"), data + "x.txt");
    EXPECT_EQ(ResolveDataFile("DATA\\BYTES.TXT"), data + "BYTES.TXT");
}

TEST_F(FoldersTest, ResolveDataFileUsesUserDataFolderWhenProgramFolderIsUnusable)
{
    SetProgramFolder(root() + "missing");
    EXPECT_EQ(ResolveDataFile("rec.txt"), root() + "user/Data/rec.txt");
}

TEST(Folders, TextHelpers)
{
    EXPECT_EQ(MakeValidFileName("a:b/c?"), "a_b_c_");
    EXPECT_EQ(MakeValidFileName(QStringLiteral("\\*\"<>|ä\t")), QStringLiteral("______ä\t"));
    EXPECT_EQ(MakeValidFileName(AnsiString("x\\y:\xE4")), AnsiString("x_y_\xE4"));
    EXPECT_EQ(ColorToHtml(255), "#FF0000");
    EXPECT_EQ(ColorToHtml(0x00123456), "#563412");
    EXPECT_EQ(ColorToHtml(0), "#000000");
    EXPECT_EQ(ColorToHtml(-16777201), "#ECE9D8"); // clBtnFace-like system colour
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
    EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadGroup | QFile::WriteOther | QFile::ReadOther),
              QFile::Permissions());

    const QString name = QStringLiteral("copy-%1.txt").arg(QFileInfo(dir.path()).fileName());
    writeFile(root() + name, "first");
    EXPECT_TRUE(CopyToTempFolder(root() + name));
    writeFile(root() + name, "second");
    EXPECT_TRUE(CopyToTempFolder(root() + name));
    QFile copy(temp + name);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "second");
    copy.remove();
    EXPECT_FALSE(CopyToTempFolder(root() + "missing.txt")); // silent failure
}

TEST_F(FoldersTest, HelpTopicOpensTempCopy)
{
    EXPECT_FALSE(HtmlHelpAvailable());
    EXPECT_EQ(CallHtmlHelp("x.chm", kHelpContextCommand, 5), 0);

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
    copy.remove();

    SetRuntimeMode(true);
    ShowHelpTopic(5);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(calls[0].file));
}
