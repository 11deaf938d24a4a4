/*
 * Checks how libraries are grouped, found, searched and built from macro files. The menu tests fix
 * the category order and the paging through it; the search tests go from typed words to an index
 * over library files and on to a pasted component. The macro browser tests turn a folder of macro
 * files into a library by way of a temporary file, which must be gone afterwards on success and on
 * failure. Class registration comes before components are written or read, and several tests
 * change process-wide settings or hooks that they set back at the end.
 */
#include <gtest/gtest.h>

#include <set>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/library_categories.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// ---- categories and paging
// -------------------------------------------------------------------------------------

TEST(LibraryMenu, GroupsHoldTheMenuOrderWithSeparators)
{
    const TLibraryMenu menu;
    ASSERT_EQ(menu.GroupCount(), 5);
    // The order is that of the menu, not numeric. Tag 0 is an ordinary category here, so it cannot
    // serve as a separator or as "none".
    EXPECT_EQ(menu.Group(0), (std::vector<int>{16, 1, 0, 36, 22}));
    EXPECT_EQ(menu.Group(3), (std::vector<int>{48, 37, 38, 39, 35, kMenuSeparatorTag, 11}));
    EXPECT_EQ(menu.Group(2), (std::vector<int>{13, 46, 47, 34, 44, 45, kMenuSeparatorTag, 15}));
    EXPECT_EQ(menu.Group(4).front(), 12);
    EXPECT_EQ(menu.Group(4).back(), 49);
    // Every category but 17 and 27 is placed once.
    std::multiset<int> placed;
    for (int g = 0; g < menu.GroupCount(); ++g)
        for (int tag : menu.Group(g))
            if (tag != kMenuSeparatorTag) {
                // A multiset keeps duplicates, so a category placed twice pushes the size above 58
                // and its own count above 1.
                placed.insert(tag);
                EXPECT_EQ(LibraryCategory(tag).Group, g) << tag;
            }
    EXPECT_EQ(placed.size(), 58u);
    EXPECT_EQ(placed.count(17), 0u);
    EXPECT_EQ(placed.count(27), 0u);
    for (int n = 0; n < kLibraryCategoryCount; ++n) {
        if (n != 17 && n != 27) {
            EXPECT_EQ(placed.count(n), 1u) << n;
        }
    }
    // The pair is group and position, with separators counted: in group 3 the tags 48, 37, 38, 39,
    // 35 and the separator fill positions 0 to 5, which puts 11 at 6. A tag outside the menu gives
    // -1 for both.
    EXPECT_EQ(menu.FindLibraryItem(11), std::make_pair(3, 6));
    EXPECT_EQ(menu.FindLibraryItem(kMacroBrowserTag), std::make_pair(-1, -1));
}

TEST(LibraryMenu, PagingSkipsSeparatorsAndWraps)
{
    const TLibraryMenu menu;
    // A starting tag with the tags expected one step forwards and one step backwards from it.
    struct Case {
        int from, next, previous;
    };
    const Case cases[] = {
        {49, 16, 41},               // last of group 4 → first of group 0
        {16, 1, 49},                // first of group 0 → last of group 4
        {35, 11, 39},               // separator after 35 skipped forwards
        {11, 12, 35},               // separator before 11 skipped backwards; end of group 3 → group 4
        {45, 15, 44},               // separator in group 2
        {15, 48, 45},               // group 2 → group 3
        {22, 14, 36},               // group 0 → group 1
        {41, 49, 55},               // the second separator of group 4
        {kMacroBrowserTag, 16, 49}, // from the macro browser: group 0 counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu.NextCategory(c.from), c.next) << c.from;
        EXPECT_EQ(menu.PreviousCategory(c.from), c.previous) << c.from;
    }
    // A full round forwards visits the 58 placed categories once each and comes back.
    std::set<int> seen;
    int tag = kDefaultLibraryCategory;
    for (int i = 0; i < 58; ++i) {
        // The second member is false when the tag was already visited, so a cycle shorter than 58
        // fails here instead of passing the final comparison by luck.
        EXPECT_TRUE(seen.insert(tag).second) << tag;
        EXPECT_EQ(menu.PreviousCategory(menu.NextCategory(tag)), tag);
        tag = menu.NextCategory(tag);
    }
    EXPECT_EQ(tag, kDefaultLibraryCategory);
}

TEST(LibraryMenu, CaptionsFollowTheLanguage)
{
    BuildTranslationTable();
    struct Case {
        int language;
        int category;
        const char* caption;
    };
    // Language 0 is German, 1 English and 2 French. The doubled ampersand is how Qt menu texts
    // write a literal one; a single ampersand would mark a shortcut letter.
    const Case cases[] = {
        {0, 4, "Z\u00e4hler"}, {1, 4, "Counter"},        {2, 4, "Compteurs"},
        {0, 9, "Ram && Rom"},  {1, 12, "Miscellaneous"}, {2, 26, "Port d\u00b4acc\u00e8s"},
        {0, 39, "Hotkeys"},    {2, 39, "Raccourcis"},    {1, 48, "Vcc,Ground,Test"},
    };
    for (const Case& c : cases) {
        ScopedLanguage language(c.language);
        EXPECT_EQ(LibraryCategoryCaption(c.category), QString::fromUtf8(c.caption)) << c.category;
    }
    ScopedLanguage french(2);
    EXPECT_EQ(LibraryGroupCaption(0), QString::fromUtf8("El\u00e9ments de commande"));
    EXPECT_EQ(MacroBrowserCaption(), QStringLiteral("Macros"));
    EXPECT_STREQ(LibraryGroupGlyph(4), "HARDWARE");
    // Category numbers end below 60, and a number past the end must throw instead of returning
    // some entry.
    EXPECT_THROW(LibraryCategory(60), std::out_of_range);
}

TEST(LibraryMenu, FilesResolveInAnyCase)
{
    QTemporaryDir dir;
    // The file is created in upper case, so on a case-sensitive file system the path for category
    // 34 must be matched to the name that is really on disk.
    QFile file(dir.filePath(QStringLiteral("REGLER.BIB")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(QFileInfo(LibraryFilePath(dir.path(), 34)).isFile());
    EXPECT_FALSE(QFileInfo(LibraryFilePath(dir.path(), 35)).exists());
}

// ---- search words
// ----------------------------------------------------------------------------------------------

TEST(QuickSearch, EveryWordMustOccurInUpperCase)
{
    const QStringList names = {"AND", "NAND", "Z\u00e4hler 8 Bit", "Pin (Makros)"};
    struct Case {
        const char* text;
        QStringList found;
    };
    // Each word is looked for as a substring and in no fixed order: "an  d" splits into AN and D,
    // both found in AND and NAND, and "bit 8" finds a name that has the 8 first. Text without
    // words sets no condition, so all names match.
    const Case cases[] = {
        {"and", {"AND", "NAND"}},
        {"  and ", {"AND", "NAND"}},
        {"an  d", {"AND", "NAND"}},
        {"na", {"NAND"}},
        {"bit 8", {"Z\u00e4hler 8 Bit"}},
        {"pin (", {"Pin (Makros)"}},
        {"", names},
        {"   ", names},
        {"xor", {}},
    };
    for (const Case& c : cases) {
        const QStringList words = SearchWords(QString::fromUtf8(c.text));
        QStringList found;
        for (const QString& n : names)
            if (MatchesSearch(n, words))
                found << n;
        EXPECT_EQ(found, c.found) << c.text;
    }
    EXPECT_EQ(SearchWords(QStringLiteral(" a  b ")), (QStringList{"A", "B"}));
}

TEST(QuickSearch, IndexListsEachNameOnceWithItsClassKey)
{
    RegisterCoreClasses();
    RegisterTestComponents();
    QTemporaryDir dir;
    TPlatine sheet;
    sheet.AddNew<TestComponent>();
    sheet.AddNew<TestProbe>();
    sheet.AddNew<TestComponent>(); // same name again
    WriteLibraryFile(dir.filePath(QStringLiteral("gatter.bib")), sheet);
    // The copy repeats the three entries under a second library name, so duplicates must be
    // dropped across files as well as within one.
    QFile::copy(dir.filePath(QStringLiteral("gatter.bib")), dir.filePath(QStringLiteral("mux.bib")));
    // A damaged file in another category is skipped with its error.
    QFile bad(dir.filePath(QStringLiteral("timer.bib")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The explicit length is needed because the data holds zero bytes, at which a plain C string
    // would end.
    bad.write("\x02\x00\x00\x2e\x00\x05\x00\x00\x00", 9);
    bad.close();

    TSearchIndex index;
    const QStringList errors = index.Build(dir.path());
    // One error for the damaged file, while the entries of the readable files still reach the
    // index.
    EXPECT_EQ(errors.size(), 1);
    TestComponent component;
    TestProbe probe;
    ASSERT_EQ(index.Count(), 2);
    EXPECT_EQ(index.Keys(), (QStringList{"TestComponent", "TestProbe"}));
    std::unique_ptr<TBauteil> made = index.CreateComponent(1);
    // A dynamic_cast of a null pointer is null as well, so this also fails if nothing was created.
    EXPECT_NE(dynamic_cast<TestProbe*>(made.get()), nullptr);
    EXPECT_TRUE(index.PasteBlockFor(QStringLiteral("no such name")).isEmpty());
    // The name leads to a block that a sheet can paste, and the pasted component ends up as the
    // single selected one.
    const QByteArray block = index.PasteBlockFor(index.Names().at(0));
    TPlatine target;
    ASSERT_TRUE(target.PasteFromBuffer(block, kCurrentFileVersion));
    EXPECT_NE(dynamic_cast<TestComponent*>(target.SingleSelected()), nullptr);
}

TEST(QuickSearch, HardwareEntriesKeyTheirDevice)
{
    RegisterCoreClasses();
    RegisterTestComponents();
    TestHardware hw;
    EXPECT_EQ(SearchKeyOf(&hw), QStringLiteral("TestHardware"));
    // With the hook set, the key is "Hardware" followed by the device class name; without it the
    // component's own class name is used. The probe below shows that other components keep their
    // class name even while the hook is set.
    HardwareDeviceClassName() = [](const TBauteil*) { return std::string("TSomeDevice"); };
    EXPECT_EQ(SearchKeyOf(&hw), QStringLiteral("HardwareTSomeDevice"));
    TestProbe probe;
    EXPECT_EQ(SearchKeyOf(&probe), QStringLiteral("TestProbe"));
    // The hook is shared by the whole process, so it is cleared to keep later tests independent of
    // this one.
    HardwareDeviceClassName() = nullptr;
}

// ---- macro browser
// ---------------------------------------------------------------------------------------------

class MacroBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
        ASSERT_TRUE(dir.isValid());
        // The folder must end in a separator, because the tests append file names to it directly.
        folder = IncludeBackslash(dir.path());
    }

    // A macro file with `pins` macro pins named P1.., and one component.
    void writeMacro(const QString& name, int pins)
    {
        TPlatine sheet;
        sheet.AddNew<TestComponent>();
        for (int i = 1; i <= pins; ++i) {
            auto* pin = sheet.AddNew<TBTPin>();
            pin->Name = "P" + std::to_string(i);
        }
        WriteProjectFile(folder + name, sheet, FileKind::Macro, {});
    }

    // The temporary library file of the browser; the tests look for it after a build to see that
    // it was removed.
    QString tempBib() const { return MacroBrowserFilePath(); }

    // Deletes the folder and its macro files when the fixture is destroyed. Each test gets its own
    // fixture, so no files carry over.
    QTemporaryDir dir;
    QString folder;
};

TEST_F(MacroBrowser, FolderBecomesOneLibraryOfMacros)
{
    // The files are written out of order to test the sorting, which ignores case: "beta" comes
    // before "LongName", although upper case sorts first by character code. The extension .MAK
    // counts too, and notes.txt does not.
    writeMacro(QStringLiteral("LongNameMacro2.mak"), 2);
    writeMacro(QStringLiteral("Alpha.mak"), 3);
    writeMacro(QStringLiteral("LongNameMacro1.mak"), 4);
    writeMacro(QStringLiteral("beta.MAK"), 0);
    QFile other(folder + QStringLiteral("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    int deleted = 0;
    std::vector<int> progress;
    std::vector<TMakro*> imported;
    MacroBrowserHooks hooks;
    // Counts macros only. The cast needs an intact object, so the hook has to run before the
    // component is destroyed.
    hooks.componentDeleted = [&](TBauteil* obj) { deleted += dynamic_cast<TMakro*>(obj) ? 1 : 0; };
    hooks.progress = [&](int p) { progress.push_back(p); };
    hooks.macroImported = [&](TMakro* m) { imported.push_back(m); };
    TPlatine root;
    TLibrary library;
    BuildMacroLibrary(folder, &root, library, hooks);

    ASSERT_EQ(library.Count(), 4);
    // Names are cut to 10 characters, so two macros may share one; FileName still tells them
    // apart.
    const char* names[] = {"Alpha", "beta", "LongNameMa", "LongNameMa"};
    const char* files[] = {"Alpha.mak", "beta.MAK", "LongNameMacro1.mak", "LongNameMacro2.mak"};
    const int pins[] = {4, 0, 4, 2}; // made even
    for (int i = 0; i < 4; ++i) {
        auto* macro = dynamic_cast<TMakro*>(library.Entry(i));
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(macro->Name, names[i]);
        EXPECT_EQ(AnsiToQ(macro->FileName), folder + QLatin1String(files[i]));
        EXPECT_EQ(macro->PinTotal, pins[i]) << i;
    }
    auto* alpha = static_cast<TMakro*>(library.Entry(0));
    // Alpha's three pins are rounded up to four and split in halves: P1 leads the inputs, P3 leads
    // the outputs, and the added fourth pin has an empty name.
    EXPECT_EQ(alpha->Inputs[0]->Name, "P1");
    EXPECT_EQ(alpha->Outputs[0]->Name, "P3");
    EXPECT_EQ(alpha->Outputs[1]->Name, "");
    EXPECT_EQ(imported.size(), 4u);
    // Four macros are freed during the build while the library still holds four, so the freed
    // objects are not the library's entries.
    EXPECT_EQ(deleted, 4);
    // Four files give steps of 25, with one report before the first file and one at the end.
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_FALSE(QFile::exists(tempBib()));
    // The sheet passed in must come out empty; no macro may stay behind on it.
    EXPECT_EQ(root.ObjectCount(), 0);
}

TEST_F(MacroBrowser, UnreadableMacroAbortsAndLeavesNoTempFile)
{
    // A.mak sorts before the unreadable B.mak, so exactly one macro exists when the error strikes.
    writeMacro(QStringLiteral("A.mak"), 2);
    QFile bad(folder + QStringLiteral("B.mak"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x02\x00\x00\x2e\x00\x07\xff\xff\xff", 9);
    bad.close();
    int deleted = 0;
    MacroBrowserHooks hooks;
    hooks.componentDeleted = [&](TBauteil*) { ++deleted; };
    TLibrary library;
    EXPECT_ANY_THROW(BuildMacroLibrary(folder, nullptr, library, hooks));
    EXPECT_EQ(deleted, 1); // the macro read before the error is freed through the hook
    EXPECT_FALSE(QFile::exists(tempBib()));
}

TEST_F(MacroBrowser, EmptyFolderGivesAnEmptyLibrary)
{
    TLibrary library;
    // Neither a sheet nor hooks are passed, so the build has to manage without both.
    BuildMacroLibrary(folder, nullptr, library);
    EXPECT_EQ(library.Count(), 0);
    EXPECT_FALSE(QFile::exists(tempBib()));
}

TEST_F(MacroBrowser, MissingFolderFallsBackToTheProgramFolder)
{
    // The program folder is a process-wide setting, so the old value is kept and put back at the
    // end.
    const QString previous = ProgramFolder();
    SetProgramFolder(folder);
    EXPECT_EQ(EffectiveMacroFolder(folder + QStringLiteral("gone")), folder);
    EXPECT_EQ(EffectiveMacroFolder(folder), folder);
    // So far the fallback was the program folder itself. Once a Makros subfolder exists the
    // fallback goes there, and an empty name is treated like a missing folder.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Makros")));
    EXPECT_EQ(EffectiveMacroFolder(QString()), folder + QStringLiteral("Makros/"));
    SetProgramFolder(previous);
}

TEST_F(MacroBrowser, DeleteQuestionTexts)
{
    ScopedLanguage german(0);
    EXPECT_EQ(DeleteMacroQuestion(QStringLiteral("Alpha")),
              QString::fromUtf8("M\u00f6chten Sie das Makro \"Alpha\" wirklich l\u00f6schen?"));
    EXPECT_EQ(DeleteMacroItemCaption(QStringLiteral("Alpha")),
              QString::fromUtf8("Makro l\u00f6schen: Alpha"));
    // Created while `german` is still alive; C++ ends the two in reverse order of creation.
    ScopedLanguage english(1);
    EXPECT_EQ(DeleteMacroQuestion(QStringLiteral("Alpha")), QStringLiteral("OK to delete macro \"Alpha\" ?"));
    EXPECT_EQ(DeleteMacroQuestionCaption(), QStringLiteral("Delete macro"));
}

TEST(LibrarySeed, WritesOnlyMissingLibrariesOfRegisteredClasses)
{
    RegisterCoreClasses();
    QTemporaryDir dir;
    // Only the path is formed here. The folder does not exist yet, so the call below has to create
    // it.
    const QString folder = dir.filePath(QStringLiteral("EXP_BIBO"));
    // Only the macro pin of the core is registered here: the miscellaneous category alone is written.
    EXPECT_EQ(WriteMissingLibraries(folder), 1);
    TLibrary library;
    library.LoadFromFile(LibraryFilePath(folder, 11));
    ASSERT_EQ(library.Count(), 1);
    EXPECT_NE(dynamic_cast<TBTPin*>(library.Entry(0)), nullptr);
    // The result is the number of files written; the library from the first call is already there,
    // so nothing is left to write.
    EXPECT_EQ(WriteMissingLibraries(folder), 0);
}

} // namespace
