/*
 * Checks how the editor's settings and recent-file list travel between memory and an INI file. The
 * fixture points the program and user data folders into a temporary directory, so
 * OpenEditorSettings works on a throwaway file. Tests fill a TEditorSettings, save it into an
 * IniFile and call UpdateFile where a second open has to find the values on disk. The folders and
 * the runtime mode are global state, set before a file is opened. The last test, outside the
 * fixture, follows a configuration command through a sheet with a nested macro.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/settings.h"
#include "core/sheet.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

class EditorSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prog = dir.path() + "/prog/";
        QDir().mkpath(prog);
        SetProgramFolder(prog);
        // This folder is named but not created here, so each test begins without a settings file.
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
    }
    void TearDown() override
    {
        // These settings outlive the fixture, while the temporary directory is removed with it;
        // left alone, they would point later tests at a folder that is gone.
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetRuntimeMode(false);
    }

    QTemporaryDir dir;
    QString prog;
};

} // namespace

TEST_F(EditorSettings, FirstStartGivesTheDefaults)
{
    auto file = OpenEditorSettings();
    ASSERT_TRUE(file);
    EXPECT_EQ(QFileInfo(file->FileName()).fileName(), "EXPVOX.INI");
    TEditorSettings s;
    // Both start opposite to their defaults, so the checks below fail if Load leaves a field
    // untouched when its key is missing.
    s.Raster = true;
    s.MainMax = false;
    s.Load(*file, QRect(10, 20, 800, 600));
    EXPECT_TRUE(s.MainMax);
    EXPECT_EQ(s.MainGeometry, QRect(10, 20, 800, 600));
    EXPECT_TRUE(s.Hint);
    EXPECT_TRUE(s.ComponentHint);
    EXPECT_FALSE(s.Raster);
    EXPECT_FALSE(s.FPGridVisible);
    EXPECT_EQ(s.FPGrid, 16);
    EXPECT_EQ(s.FPGridColor, 12632256);
    EXPECT_FALSE(s.UpdateInfo);
    EXPECT_FALSE(s.TextOnly);
    EXPECT_EQ(s.MacroFolder, prog);
    EXPECT_EQ(s.ProjectFolder, prog);
    EXPECT_TRUE(ReadHistory(*file).isEmpty());
    EXPECT_FALSE(file->IsModified());

    // The TTL macro folder is the default once it exists (any case).
    QDir().mkpath(prog + "makros/ttl");
    EXPECT_EQ(TEditorSettings::DefaultMacroFolder(), prog + "makros/ttl/");
}

TEST_F(EditorSettings, SavedSettingsReadBack)
{
    TEditorSettings s = TEditorSettings::Defaults();
    s.MacroFolder = "/data/Makros/";
    s.ProjectFolder = "/data/Projekte/";
    s.Raster = true;
    s.FPGridVisible = true;
    s.FPGridColor = 0x00FF00;
    s.FPGrid = 10;
    s.UpdateInfo = true;
    s.TextOnly = true;
    s.ComponentHint = false;
    s.Hint = false;
    s.FPMax = true;
    s.FPGeometry = QRect(5, 6, 700, 500);
    s.MainMax = false;
    s.MainGeometry = QRect(-4, 3, 1024, 700);
    {
        auto file = OpenEditorSettings();
        s.Save(*file);
        WriteHistory(*file, {"/p/b.prj", "/p/a.prj"});
        // The block ends after this, so the file reopened below has to get its values from the
        // disk.
        ASSERT_TRUE(file->UpdateFile());
    }
    auto file = OpenEditorSettings();
    TEditorSettings r;
    r.Load(*file, QRect(0, 0, 1, 1));
    EXPECT_EQ(r.MacroFolder, s.MacroFolder);
    EXPECT_EQ(r.ProjectFolder, s.ProjectFolder);
    EXPECT_EQ(r.Raster, s.Raster);
    EXPECT_EQ(r.FPGridVisible, s.FPGridVisible);
    EXPECT_EQ(r.FPGridColor, s.FPGridColor);
    EXPECT_EQ(r.FPGrid, s.FPGrid);
    EXPECT_EQ(r.UpdateInfo, s.UpdateInfo);
    EXPECT_EQ(r.TextOnly, s.TextOnly);
    EXPECT_EQ(r.ComponentHint, s.ComponentHint);
    EXPECT_EQ(r.Hint, s.Hint);
    EXPECT_EQ(r.FPMax, s.FPMax);
    EXPECT_EQ(r.FPGeometry, s.FPGeometry);
    EXPECT_EQ(r.MainMax, s.MainMax);
    EXPECT_EQ(r.MainGeometry, s.MainGeometry);
    EXPECT_EQ(ReadHistory(*file), (QStringList{"/p/b.prj", "/p/a.prj"}));
    // Asking with the fallback x shows that the D3 key exists, although the history has two
    // entries.
    EXPECT_EQ(file->ReadString("History", "D3", "x"), "");
}

TEST_F(EditorSettings, WrittenInTheEditorsOrder)
{
    // UpdateFile is not called on this file; sections and keys come back in the order they were
    // written.
    IniFile file(dir.path() + "/order.ini");
    TEditorSettings::Defaults(QRect(1, 2, 3, 4)).Save(file);
    EXPECT_EQ(file.ReadSections(), (QStringList{"OPTIONS", "HAUPTFENSTER", "DIRECTORIES"}));
    EXPECT_EQ(file.ReadSection("OPTIONS"),
              (QStringList{"FPGridColor", "FPGridVisible", "FPGrid", "UpdateInfo", "RASTER", "TextOnly",
                           "HINT", "COMPONENTHINT", "FPMAX", "FPX", "FPY", "FPW", "FPH"}));
    EXPECT_EQ(file.ReadSection("HAUPTFENSTER"), (QStringList{"MAX", "X", "Y", "W", "H"}));
    EXPECT_EQ(file.ReadSection("DIRECTORIES"), (QStringList{"MACROS", "PROJECTS"}));
    EXPECT_EQ(file.ReadString("HAUPTFENSTER", "MAX"), "1");
    EXPECT_EQ(file.ReadString("OPTIONS", "FPGridColor"), "12632256");
}

// Two editors on one file: the second read it before the first wrote its grid, its recent file and its place;
// the second's close, which changed only the folders and its own window, leaves the first's choices there.
// A file without the keys (a first start) gets all of them, in the editor's order.
TEST_F(EditorSettings, AnotherEditorsChoicesStayWhereThisOneChangedNothing)
{
    // The baseline both editors started from; SaveChanges compares the current values with it to
    // find what its own editor changed.
    const TEditorSettings asRead = TEditorSettings::Defaults(QRect(1, 2, 3, 4));
    {
        auto first = OpenEditorSettings();
        TEditorSettings mine = asRead;
        mine.Raster = true;
        mine.FPGrid = 8;
        mine.MainGeometry = QRect(10, 20, 800, 600);
        mine.SaveChanges(*first, asRead);
        WriteHistory(*first, {"/p/a.prj"});
        ASSERT_TRUE(first->UpdateFile());
    }
    auto second = OpenEditorSettings();
    // The second editor still works from the old baseline: its Raster and FPGrid equal asRead, so
    // they are not written and the first editor's true and 8 stay in the file.
    TEditorSettings mine = asRead;
    mine.ProjectFolder = "/p/";
    mine.MainGeometry = QRect(30, 40, 900, 700);
    mine.SaveChanges(*second, asRead);
    ASSERT_TRUE(second->UpdateFile());

    auto file = OpenEditorSettings();
    TEditorSettings r;
    r.Load(*file, QRect(0, 0, 1, 1));
    EXPECT_TRUE(r.Raster);
    EXPECT_EQ(r.FPGrid, 8);
    EXPECT_EQ(r.ProjectFolder, "/p/");
    EXPECT_EQ(r.MainGeometry, QRect(30, 40, 900, 700));
    EXPECT_EQ(ReadHistory(*file), QStringList{"/p/a.prj"});

    IniFile fresh(dir.path() + "/fresh.ini");
    // Nothing differs from the baseline here, so the keys are written just because they are
    // missing; comparing bytes checks their order too.
    asRead.SaveChanges(fresh, asRead);
    IniFile whole(dir.path() + "/whole.ini");
    asRead.Save(whole);
    EXPECT_EQ(fresh.ToBytes(), whole.ToBytes());
}

TEST_F(EditorSettings, CompiledProgramNeverWritesTheEditorsFile)
{
    // With runtime mode on, Save and WriteHistory leave even an explicitly given file untouched;
    // TearDown switches the mode off again.
    SetRuntimeMode(true);
    IniFile file(dir.path() + "/never.ini");
    TEditorSettings::Defaults().Save(file);
    WriteHistory(file, {"/p/a.prj"});
    EXPECT_FALSE(file.IsModified());
}

TEST_F(EditorSettings, GridSpacingPressesItsButton)
{
    // The four spacings map to button indexes 0 to 3; the other numbers tried, zero and a negative
    // included, give -1 for no button.
    const std::pair<int, int> cases[] = {{4, 0}, {8, 1}, {16, 2}, {32, 3}, {10, -1}, {0, -1}, {-16, -1}};
    for (auto [grid, button] : cases)
        EXPECT_EQ(TEditorSettings::FPGridButton(grid), button) << grid;
}

TEST_F(EditorSettings, UnreadableValuesFallBackToDefaults)
{
    const QString path = dir.path() + "/bad.ini";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Covers a number that is no number, a flag with no value, a flag that is a letter and a line
    // without an equals sign; Load has to get past them and keep the defaults.
    f.write("[OPTIONS]\nFPGrid=abc\nHINT=\n[HAUPTFENSTER]\nMAX=x\n\x01\x02garbage\n");
    f.close();
    IniFile file(path);
    TEditorSettings s;
    s.Load(file);
    EXPECT_EQ(s.FPGrid, 16);
    EXPECT_TRUE(s.Hint);
    EXPECT_TRUE(s.MainMax);
}

TEST(ConfigurationCommand, DevicesReleasedThenEveryComponentReset)
{
    RegisterCoreClasses();
    RegisterTestComponents();
    TPlatine top;
    auto* outer = top.AddNew<TestCounter>();
    auto* macro = top.AddNew<TMakro>();
    // The nested counter shows that the reset reaches into a macro's own sheet.
    auto* inner = macro->InnerSheet()->AddNew<TestCounter>();
    auto* hw = top.AddNew<TestHardware>();
    // A set idle callback stands for a device still in use by a run; it has to be cleared before
    // the command body starts.
    hw->SetIdleCallback([] {});
    outer->count = inner->count = 7;

    int outerDuring = -1, innerDuring = -1;
    RunConfigurationCommand(top, [&] {
        EXPECT_FALSE(hw->idle); // the run's device use has ended
        // Taken inside the command, so resets made before it do not matter and the checks below
        // demand exactly one afterwards.
        outerDuring = outer->resets;
        innerDuring = inner->resets;
        outer->count = inner->count = 7; // the command changes what the components hold
    });
    EXPECT_EQ(outer->resets, outerDuring + 1);
    EXPECT_EQ(inner->resets, innerDuring + 1);
    EXPECT_EQ(outer->count, 0);
    EXPECT_EQ(inner->count, 0);
}
