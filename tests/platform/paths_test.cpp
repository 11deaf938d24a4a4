#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/paths.h"

using namespace mx;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Restores the folder overrides after each test.
class PathsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    QTemporaryDir dir;
    QString root() const { return dir.path() + QLatin1Char('/'); }
};

} // namespace

TEST_F(PathsTest, ProgramFolderIsExecutableFolderUnlessSet)
{
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + "/");
    SetProgramFolder(dir.path());
    EXPECT_EQ(ProgramFolder(), root());
    SetProgramFolder(QString());
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + "/");
}

TEST_F(PathsTest, FromStoredPath)
{
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"Data\\x.txt", "Data/x.txt"},
        {"C:\\Mess\\a.txt", "/Mess/a.txt"},
        {"d:\\A\\", "/A/"},
        {"C:rel.txt", "rel.txt"},
        {"/already/linux", "/already/linux"},
        {"", ""},
        {"x:", ""},
        {"ab:c", "ab:c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromStoredPath(c.stored), c.expected) << c.stored;
}

TEST_F(PathsTest, ResolveCaseInsensitive)
{
    touch(root() + "Settings/SPEED.INI");
    const struct {
        QString in;
        QString expected;
    } cases[] = {
        {root() + "Settings/SPEED.INI", root() + "Settings/SPEED.INI"}, // exact
        {root() + "settings/speed.ini", root() + "Settings/SPEED.INI"},
        {root() + "SETTINGS/new.ini", root() + "Settings/new.ini"}, // a new file lands in the existing folder
        {root() + "settings/", root() + "Settings/"},
        {root() + "nothing/x.ini", root() + "nothing/x.ini"},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveCaseInsensitive(c.in), c.expected) << c.in.toStdString();

    // Relative paths resolve against the current folder and stay relative.
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(ResolveCaseInsensitive("SETTINGS/Speed.Ini"), "Settings/SPEED.INI");
    EXPECT_EQ(ResolveCaseInsensitive("none/x"), "none/x");
    QDir::setCurrent(old);
}

TEST_F(PathsTest, WritableProgramFolderKeepsEverything)
{
    SetProgramFolder(root() + "prog");
    SetUserDataFolder(root() + "user");
    touch(root() + "prog/SETTINGS/Speed.ini");
    touch(root() + "prog/Makros/TTL/a.mak");
    EXPECT_EQ(AppDataFolder("Settings"), root() + "prog/SETTINGS/");
    EXPECT_EQ(AppDataFolder("Data"), root() + "prog/Data/"); // not there yet, the program folder is writable
    EXPECT_EQ(ProgramPath("Settings\\SPEED.INI"), root() + "prog/SETTINGS/Speed.ini");
    EXPECT_EQ(ProgramPath("MAKROS\\TTL"), root() + "prog/Makros/TTL");
    EXPECT_EQ(ProgramPath("Data\\x.txt"), root() + "prog/Data/x.txt");
    EXPECT_EQ(WritableProgramPath("Settings\\SPEED.INI"), root() + "prog/SETTINGS/Speed.ini");
    EXPECT_EQ(ProgramPath("sprache.ini"), root() + "prog/sprache.ini");
}

TEST_F(PathsTest, UnusableProgramFolderFallsBackToUserFolder)
{
    // A program folder that does not exist is as unusable for writing as a read-only one (and tests may run
    // as root, for whom permission bits do not stop writes).
    SetProgramFolder(root() + "missing");
    SetUserDataFolder(root() + "user");
    EXPECT_EQ(AppDataFolder("Settings"), root() + "user/Settings/");
    EXPECT_EQ(AppDataFolder(""), root() + "user/");
    EXPECT_EQ(ProgramPath("Settings\\SPEED.INI"), root() + "user/Settings/SPEED.INI");
    touch(root() + "user/settings/speed.ini");
    EXPECT_EQ(AppDataFolder("Settings"), root() + "user/settings/");
    EXPECT_EQ(ProgramPath("Settings\\SPEED.INI"), root() + "user/settings/speed.ini");
}

TEST_F(PathsTest, AbsoluteStoredNamesAreOnlyResolved)
{
    SetProgramFolder(root() + "prog");
    touch(root() + "prog/Settings/SPEED.INI");
    EXPECT_EQ(ProgramPath("C:" + root().replace('/', '\\') + "PROG\\settings\\speed.ini"),
              root() + "prog/Settings/SPEED.INI");
}

// A file named by its full path inside the program folder is written, and then read, in the per-user folder
// when that part of the program folder cannot be written (a program folder that does not exist stands for a
// read-only one: permission bits do not stop root); any other file stays where it is named.
TEST_F(PathsTest, FullPathsInAReadOnlyProgramFolderMoveToTheUserFolder)
{
    SetUserDataFolder(root() + "user");
    touch(root() + "own/x.txt");
    struct Case {
        const char* why;
        const char* program; // the program folder below the test root
        const char* file;    // the path named, below the test root
        const char* written; // where it is written, below the test root
    } cases[] = {
        {"writable program folder", "prog", "prog/COMP_Default.set", "prog/COMP_Default.set"},
        {"writable program Data", "prog", "prog/Data/BYTES.TXT", "prog/Data/BYTES.TXT"},
        {"read-only program folder", "missing", "missing/COMP_Default.set", "user/COMP_Default.set"},
        {"read-only program Data", "missing", "missing/Data/BYTES.TXT", "user/Data/BYTES.TXT"},
        {"outside the program folder", "missing", "own/x.txt", "own/x.txt"},
        {"a folder beside the program's", "missing", "missingness/x.txt", "missingness/x.txt"},
    };
    QDir().mkpath(root() + "prog");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetProgramFolder(root() + c.program);
        QDir(root() + "user").removeRecursively();
        const QString file = root() + c.file;
        EXPECT_EQ(WritablePath(file), root() + c.written);
        // Read beside the program until the per-user copy exists.
        EXPECT_EQ(ReadablePath(file), file);
        touch(root() + c.written);
        EXPECT_EQ(ReadablePath(file), root() + c.written);
    }
}
