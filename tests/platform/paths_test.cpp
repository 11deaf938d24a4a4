#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

using namespace mx;

namespace {

void touch(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Restores the folder overrides after each test.
class PathsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetCopiesBelongTo(QString());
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

// A compiled program's per-user folder is its program folder's own ("programs" + the folder below the
// per-user data folder): two compiled programs of one name never share one. The test program is not named
// as the editor, so it counts as a compiled one.
TEST_F(PathsTest, ACompiledProgramsUserFolderIsItsProgramFolders)
{
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(root() + "data"));
    for (const char* folder : {"eins/anlage", "zwei/anlage"}) {
        QDir().mkpath(root() + folder);
        SetProgramFolder(root() + folder);
        EXPECT_EQ(UserDataFolder(), root() + "data/marlivox40/programs" +
                                        QFileInfo(root() + folder).canonicalFilePath() + "/");
    }
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}

// What the per-user folder keeps in place of a read-only program folder's file (a program folder that does
// not exist stands for one: permission bits do not stop root) counts only with what was installed when it was
// written: at a start after something it belongs to was installed anew, the copy goes and the installed file
// is read. The files the circuit writes (in Data or anywhere) are the user's and stay.
TEST_F(PathsTest, ACopyGoesWhenWhatItBelongsToIsInstalledAnew)
{
    struct Case {
        const char* why;
        const char* copy;      // the program-relative name of the copy
        const char* madeFor;   // the file of the program folder it is written for as well ("": none)
        bool compiled;         // in a compiled program, whose copies go with its comp.mod
        const char* installed; // installed after the copy was written ("": nothing)
        bool stays;
        bool byTheCircuit = false; // a file the circuit writes (a file writer's)
    } cases[] = {
        {"nothing installed since", "Settings/SPEED.INI", "", false, "", true},
        {"the file installed", "Settings/SPEED.INI", "", false, "Settings/SPEED.INI", false},
        {"another file installed", "Settings/SPEED.INI", "", false, "Settings/Colors.dat", true},
        {"the run state's project installed", "BEISPIEL_Default.set", "Beispiel.prj", false, "Beispiel.prj",
         false},
        {"a compiled program's comp.mod installed", "Settings/HARDWARE.INI", "", true, "comp.mod", false},
        {"its run state, comp.mod installed", "COMP_Default.set", "comp.mod", true, "comp.mod", false},
        {"comp.mod beside the editor", "Settings/HARDWARE.INI", "", false, "comp.mod", true},
        {"the writers' data", "Data/BYTES.TXT", "", true, "Data/BYTES.TXT", true},
        {"a writer's file beside the program", "Protokolle/LOG.TXT", "", true, "comp.mod", true, true},
        {"a writer's file, installed anew", "Protokolle/LOG.TXT", "", true, "Protokolle/LOG.TXT", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(root() + "prog").removeRecursively();
        QDir(root() + "user").removeRecursively();
        SetProgramFolder(root() + "prog");
        SetUserDataFolder(root() + "user");
        SetCopiesBelongTo(c.compiled ? "comp.mod" : "");
        RetireOutdatedCopies();
        const QString copy = root() + "user/" + c.copy;
        const QString installedPath = root() + "prog/" + c.copy;
        const QString written = c.byTheCircuit ? WritableUserFilePath(installedPath)
                                : *c.madeFor   ? WritablePath(installedPath, root() + "prog/" + c.madeFor)
                                               : WritableProgramPath(c.copy);
        ASSERT_EQ(written, copy);
        touch(copy, "the user's");
        // Started again with nothing new: the copy is read.
        RetireOutdatedCopies();
        ASSERT_TRUE(QFileInfo::exists(copy));
        if (*c.installed)
            touch(root() + "prog/" + c.installed, "installed");
        RetireOutdatedCopies();
        EXPECT_EQ(QFileInfo::exists(copy), c.stays);
        if (!c.stays && QString::fromLatin1(c.installed) == c.copy) {
            EXPECT_EQ(ProgramPath(c.copy), root() + "prog/" + c.copy);
        }
    }
}

// A per-user copy is noted with the installation of the program that last wrote it: written by this program
// after another one (of an installation since replaced) noted it, the copy is this program's and stays at the
// next start; only asked for (a read), it keeps the other one's note and goes as that one's.
TEST_F(PathsTest, ACopyIsNotedWithTheInstallationOfItsLastWriter)
{
    struct Case {
        const char* why;
        bool written;
        bool stays;
    } cases[] = {
        {"written after another program's note", true, true},
        {"only asked for after another program's note", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(root() + "prog").removeRecursively();
        QDir(root() + "user").removeRecursively();
        SetProgramFolder(root() + "prog");
        SetUserDataFolder(root() + "user");
        SetCopiesBelongTo("comp.mod");
        RetireOutdatedCopies();
        const QString copy = WritableProgramPath("Settings/SPEED.INI");
        ASSERT_EQ(copy, root() + "user/Settings/SPEED.INI");
        touch(copy, "the user's");
        {
            // A program of another installation wrote it since.
            IniFile notes(root() + "user/Copies.ini");
            notes.WriteString("Settings/SPEED.INI", "comp.mod", "1 2 another");
            ASSERT_TRUE(notes.UpdateFile());
        }
        EXPECT_EQ(WritableProgramPath("Settings/SPEED.INI"), copy);
        if (c.written)
            ASSERT_TRUE(WriteFileAtomically(copy, "this program's"));
        RetireOutdatedCopies();
        EXPECT_EQ(QFileInfo::exists(copy), c.stays);
    }
}
