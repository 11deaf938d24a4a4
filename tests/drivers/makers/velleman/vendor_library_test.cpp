/*
 * Checks how a Windows library name turns into candidate file names, which places are searched for
 * them and in what order, and which places are refused. The fixture points the drivers folder at
 * an empty temporary directory, and tests link a fake build into it under the name they need. Each
 * fake exports an id that tells which build answered: 1 for the linked one, 2 for the one the
 * system loader already knows. The drivers folder is shared by the whole process, so every test
 * that changes it also sets it back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fake_k8055.h"
#include "platform/vendor_library.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Names = std::vector<std::string>;

// Runs in another current folder while alive.
class ScopedCurrentFolder {
public:
    // The old path is taken in the initialiser, before the body changes folder; taken later, it
    // would name the new folder.
    explicit ScopedCurrentFolder(const QString& folder) : m_previous(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(folder));
    }
    ~ScopedCurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

class VendorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
    }
    void TearDown() override { SetDriversFolder(QString()); }
    void link(const QString& folder, const char* name, const char* target = mx::test::FakeLibPath("mx_fake_k8055"))
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(target), folder + "/" + name));
    }
    // Answers -1 when the entry point is not resolved, which neither build uses as its id.
    static int idOf(const VendorLibrary& lib)
    {
        auto id = lib.Resolve<int (*)()>("FakeK8055_Id");
        return id ? id() : -1;
    }
    QTemporaryDir drivers;
};

} // namespace

TEST(VendorLibraryNames, CandidatesAsWrittenThenLowerCase)
{
    // The extension goes whatever its case, and lower-case forms are added only where they differ,
    // so cbw32.dll gives two names, not four. An empty name or one with either kind of slash gives
    // no candidates, so it cannot lead out of the searched folder.
    struct Case {
        const char* maker;
        Names names;
    };
    const Case cases[] = {
        {"K8055D.dll", {"libK8055D.so", "K8055D.so", "libk8055d.so", "k8055d.so"}},
        {"FTD2XX.DLL", {"libFTD2XX.so", "FTD2XX.so", "libftd2xx.so", "ftd2xx.so"}},
        {"cbw32.dll", {"libcbw32.so", "cbw32.so"}},
        {"B32E.drv", {"libB32E.so", "B32E.so", "libb32e.so", "b32e.so"}},
        {"../evil.dll", {}},
        {"sub/x.dll", {}},
        {"sub\\x.dll", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VendorLibrary::CandidateNames(c.maker), c.names) << c.maker;
}

TEST_F(VendorLibraryTest, MissingLibraryAnswersFalseUntilItAppears)
{
    VendorLibrary lib("K8055D.dll");
    EXPECT_FALSE(lib.Load());
    EXPECT_FALSE(lib.Loaded());
    EXPECT_FALSE(lib.LastError().empty());
    EXPECT_EQ(lib.Symbol("OpenDevice"), nullptr);
    EXPECT_FALSE(lib.Load());

    link(drivers.path(), "k8055d.so"); // the lower-case form is found too
    // The same object that failed twice now succeeds: a failed load is not remembered.
    ASSERT_TRUE(lib.Load());
    EXPECT_EQ(lib.LoadedFrom(), (drivers.path() + "/k8055d.so").toStdString());
    EXPECT_NE(lib.Symbol("OpenDevice"), nullptr);
    EXPECT_EQ(lib.Symbol("NoSuchEntryPoint"), nullptr);
    EXPECT_EQ(idOf(lib), 1);
    lib.Unload();
    EXPECT_FALSE(lib.Loaded());
    EXPECT_EQ(lib.Symbol("OpenDevice"), nullptr);
}

TEST_F(VendorLibraryTest, DriversFolderComesBeforeTheLoaderSearch)
{
    // A build whose soname is "libK8055D.so", already mapped: the loader's own search answers it for the
    // bare name, as it would for one on LD_LIBRARY_PATH or in a system folder.
    FakeK8055 system(mx::test::BuildPath("fakelibs/libK8055D.so"));
    // This build must stay mapped to the end of the test, because the last load finds it by its
    // soname.
    ASSERT_EQ(system.id(), 2);

    link(drivers.path(), "libK8055D.so");
    VendorLibrary lib("K8055D.dll");
    ASSERT_TRUE(lib.Load());
    EXPECT_EQ(idOf(lib), 1);
    lib.Unload();

    // With the link gone the same object falls through to the loader, and LoadedFrom gives the
    // bare name instead of a full path.
    ASSERT_TRUE(QFile::remove(drivers.filePath("libK8055D.so")));
    ASSERT_TRUE(lib.Load());
    EXPECT_EQ(lib.LoadedFrom(), "libK8055D.so");
    EXPECT_EQ(idOf(lib), 2);
    lib.Unload();
}

TEST_F(VendorLibraryTest, NeverLoadsFromTheCurrentFolder)
{
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    // All four candidate names are present, so the refusal cannot come from a missing spelling.
    for (const char* name : {"libK8055D.so", "K8055D.so", "libk8055d.so", "k8055d.so"})
        link(project.path(), name);
    // Declared after the temporary folder, so it is destroyed first and the process has left the
    // folder before that is removed.
    ScopedCurrentFolder cwd(project.path());
    VendorLibrary lib("K8055D.dll");
    EXPECT_FALSE(lib.Load());

    // An empty or relative loader search entry would reach the current folder: such a name is not handed to
    // the loader.
    ASSERT_TRUE(QDir(project.path()).mkdir("lib"));
    link(project.path() + "/lib", "libX.so");
    struct Case {
        const char* path;
        const char* name;
        bool reaches;
    };
    // An unset path has no entries, while an empty one counts as one empty entry. A relative entry
    // counts only if the file is there: "lib" holds libX.so but not libK8055D.so.
    const Case cases[] = {
        {nullptr, "libK8055D.so", false},
        {"", "libK8055D.so", true},
        {"/usr/lib:", "libK8055D.so", true},
        {"/usr/lib::/lib", "libK8055D.so", true},
        {".", "libK8055D.so", true},
        {"lib", "libX.so", true},
        {"/usr/lib;lib", "libX.so", true},
        {"lib", "libK8055D.so", false},
        {"/usr/lib:/lib", "libK8055D.so", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchPathReachesCurrentFolder(c.name, c.path), c.reaches)
            << (c.path ? c.path : "(unset)") << " " << c.name;
}

TEST(VendorLibraryFolder, DriversFolderDefaultsToTheProgramsAndTakesOnlyAbsoluteOverrides)
{
    const QString standard = DriversFolder();
    EXPECT_TRUE(standard.endsWith("/drivers/"));
    SetDriversFolder("/opt/x/drv");
    EXPECT_EQ(DriversFolder(), QStringLiteral("/opt/x/drv/"));
    SetDriversFolder("relative/drv");
    EXPECT_EQ(DriversFolder(), standard);
    SetDriversFolder(QString());
    EXPECT_EQ(DriversFolder(), standard);
}
