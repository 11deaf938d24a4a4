/*
 * Tests the library browser as a whole: its category menu and step buttons, the quick search, the
 * macro browser and the switching of languages. The fixture registers a fixed set of classes,
 * writes library files from them into a temporary folder and then points the browser there, in
 * that order. Categories and macros both end up in the same library panel, whose entries the tests
 * count. Search hits leave the browser as a signal carrying a block of bytes, which is pasted into
 * a sheet to see what it holds. Messages are captured, and their answers are set in advance.
 */
#include "shell/library_browser.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "components/logic/bt_gates.h"
#include "components/logic/register_logic.h"
#include "core/core_classes.h"
#include "core/folders.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "shell/library_panel.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The members are declared in the order they are needed: the language and the message capture
// exist before the browser is built and are destroyed after it. Its first texts are therefore
// German.
class LibraryBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seed libraries and the search hold what is registered: start from the core and logic
        // classes alone, whatever earlier tests in this process registered.
        ClearClassRegistry();
        RegisterCoreClasses();
        RegisterLogicComponents();
        ASSERT_TRUE(dir.isValid());
        libraryFolder = dir.filePath(QStringLiteral("EXP_BIBO"));
        // The trailing separator lets the tests form a path by appending the file name directly.
        macroFolder = IncludeBackslash(dir.filePath(QStringLiteral("Makros")));
        ASSERT_TRUE(QDir().mkpath(macroFolder));
        // A result above zero shows that library files were really written. The folder is new, so
        // there is nothing to skip.
        ASSERT_GT(WriteMissingLibraries(libraryFolder), 0);
        browser.resize(200, 600);
        browser.SetLibraryFolder(libraryFolder);
        browser.SetMacroFolder(macroFolder);
        browser.show();
    }
    // Puts back the classes that were registered when the fixture was constructed. Without this,
    // later tests in the process would find the registry empty.
    void TearDown() override
    {
        ClearClassRegistry();
        for (const TClassInfo* c : registeredBefore)
            RegisterClass(*c);
    }

    // Writes a macro whose sheet holds an AND gate and the given number of pins, named P1, P2 and
    // so on. The file name is the one the macro browser will list.
    void writeMacro(const QString& name, int pins)
    {
        TPlatine sheet;
        sheet.AddNew<TBTAnd>();
        for (int i = 1; i <= pins; ++i)
            sheet.AddNew<TBTPin>()->Name = "P" + std::to_string(i);
        WriteProjectFile(macroFolder + name, sheet, FileKind::Macro, {});
    }

    QStringList results() const
    {
        QStringList names;
        for (int i = 0; i < browser.SearchResults()->count(); ++i)
            names << browser.SearchResults()->item(i)->text();
        return names;
    }

    // Initialised during construction, thus before SetUp clears the registry. Filled later, it
    // would hold nothing to restore.
    const std::vector<const TClassInfo*> registeredBefore = RegisteredClasses();
    QTemporaryDir dir;
    QString libraryFolder;
    QString macroFolder;
    MessageCapture messages;
    ScopedLanguage german{0};
    TLibraryBrowser browser;
};

TEST_F(LibraryBrowser, MenuHoldsTheGroupsTheMacroBrowserAndAHiddenDeleteItem)
{
    // The first five actions are the groups, followed by a separator, the macro browser, another
    // separator and the delete item. That last one stays hidden here because it belongs to the
    // context menu of macro entries.
    const QList<QAction*> top = browser.LibraryMenu()->actions();
    ASSERT_EQ(top.size(), 9);
    EXPECT_EQ(top[0]->text(), QStringLiteral("Frontplattenelemente"));
    EXPECT_TRUE(top[5]->isSeparator());
    EXPECT_EQ(top[6]->text(), QStringLiteral("Makros"));
    EXPECT_TRUE(top[7]->isSeparator());
    EXPECT_FALSE(top[8]->isVisible());
    const QList<QAction*> misc = top[3]->menu()->actions();
    ASSERT_EQ(misc.size(), 7);
    EXPECT_TRUE(misc[5]->isSeparator());
    // A menu item carries its category number as data, and this number is independent of its
    // position: item 6 stands for category 11.
    EXPECT_EQ(misc[6]->data().toInt(), 11);
    // Choosing an item shows its category.
    top[1]->menu()->actions()[4]->trigger(); // "Gatter"
    EXPECT_EQ(browser.CurrentCategory(), 2);
    EXPECT_EQ(browser.CategoryCaption(), QStringLiteral("Gatter"));
    EXPECT_EQ(browser.CategoryGlyph(), QStringLiteral("GATTER"));
    // The count rests on the fixture, which registers the core and logic classes alone. Another
    // gate in this category changes it.
    EXPECT_EQ(browser.LibraryPanel()->Library().Count(), 6);
}

TEST_F(LibraryBrowser, StepButtonsPageAndWrap)
{
    browser.SelectLibraryCategory(49);
    EXPECT_EQ(browser.CategoryCaption(), QStringLiteral("Andere Hersteller"));
    // The steps do not follow the numbers: 49 is followed by 16, and 35 by 11. Going back from 16
    // returns to 49, so both buttons use the same order.
    browser.NextButton()->click();
    EXPECT_EQ(browser.CurrentCategory(), 16);
    EXPECT_EQ(browser.CategoryGlyph(), QStringLiteral("LED"));
    // A category without a file shows an empty library, without a message.
    EXPECT_EQ(browser.LibraryPanel()->Library().Count(), 0);
    EXPECT_TRUE(messages.empty());
    browser.PreviousButton()->click();
    EXPECT_EQ(browser.CurrentCategory(), 49);
    browser.SelectLibraryCategory(35);
    browser.NextButton()->click();
    EXPECT_EQ(browser.CurrentCategory(), 11);
}

TEST_F(LibraryBrowser, TextOnlyButtonSwitchesThePanel)
{
    // The button keeps its state, so the second click turns the compact view off again.
    browser.TextOnlyButton()->click();
    EXPECT_TRUE(browser.LibraryPanel()->Compact());
    browser.TextOnlyButton()->click();
    EXPECT_FALSE(browser.TextOnlyButton()->isChecked());
    EXPECT_FALSE(browser.LibraryPanel()->Compact());
}

TEST_F(LibraryBrowser, QuickSearchFindsAndAddsTheAndGate)
{
    // The index has to be built before searching. With no search text the result list shows all of
    // it, even while the search area is still closed.
    browser.BuildSearchIndex();
    EXPECT_EQ(results().size(), browser.SearchIndex().Count());
    EXPECT_FALSE(browser.SearchVisible());
    browser.SearchButton()->click();
    EXPECT_TRUE(browser.SearchVisible());

    // Case and surrounding spaces do not matter, and a match may lie inside a name, so NAND is
    // found as well. AND stands first, which the row numbers below depend on.
    for (const char* text : {"and", " and", "AND  ", "  and  "}) {
        browser.SearchEdit()->setText(QString::fromLatin1(text));
        EXPECT_EQ(results(), (QStringList{"AND", "NAND"})) << text;
    }
    // A further word that matches nothing empties the list, although "and" alone has hits.
    browser.SearchEdit()->setText(QStringLiteral("and zz"));
    EXPECT_TRUE(results().isEmpty());
    browser.SearchEdit()->setText(QStringLiteral("and"));
    // The return value tells whether the menu may open. New results have no current row yet, so
    // there is nothing to add.
    EXPECT_FALSE(browser.SearchPopupPopup());

    QSignalSpy picked(&browser, &TLibraryBrowser::searchComponentPicked);
    browser.SearchResults()->setCurrentRow(0);
    EXPECT_TRUE(browser.SearchPopupPopup());
    EXPECT_TRUE(browser.SearchAddAction()->isEnabled());
    browser.SearchAddAction()->trigger();
    ASSERT_EQ(picked.size(), 1);
    TPlatine sheet;
    // Pasting leaves the new component as the single selected one, which is how the test gets hold
    // of it.
    ASSERT_TRUE(sheet.PasteFromBuffer(picked[0][0].toByteArray(), kCurrentFileVersion));
    EXPECT_NE(dynamic_cast<TBTAnd*>(sheet.SingleSelected()), nullptr);

    // A double click adds when the button is released over the list.
    QWidget* viewport = browser.SearchResults()->viewport();
    const QPoint at = browser.SearchResults()->visualItemRect(browser.SearchResults()->item(1)).center();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // The number of signals is only bounded from below, and the latest one is examined.
    ASSERT_GE(picked.size(), 2);
    TPlatine second;
    ASSERT_TRUE(second.PasteFromBuffer(picked.last()[0].toByteArray(), kCurrentFileVersion));
    EXPECT_NE(dynamic_cast<TBTNand*>(second.SingleSelected()), nullptr);
}

TEST_F(LibraryBrowser, MacroBrowserListsTheFolderAndDeletesMacros)
{
    // Written in reverse alphabetical order, so that the order found below must come from sorting
    // and not from writing.
    writeMacro(QStringLiteral("Zaehler8Bit.mak"), 2);
    writeMacro(QStringLiteral("Ampel.mak"), 4);
    QSignalSpy pickedMacro(&browser, &TLibraryBrowser::macroPicked);

    browser.MacroBrowserAction()->trigger();
    EXPECT_EQ(browser.CurrentCategory(), kMacroBrowserTag);
    EXPECT_EQ(browser.CategoryCaption(), QStringLiteral("Makros"));
    EXPECT_EQ(browser.CategoryGlyph(), QStringLiteral("MAKRO"));
    EXPECT_TRUE(browser.MacroPathEdit()->isVisible());
    // The list is built while the progress bar is shown. Afterwards the bar is hidden, the library
    // is back and the intermediate file has been deleted.
    EXPECT_FALSE(browser.ProgressBar()->isVisible());
    EXPECT_TRUE(browser.LibraryBox()->isVisible());
    EXPECT_FALSE(QFile::exists(MacroBrowserFilePath()));
    const TLibrary& library = browser.LibraryPanel()->Library();
    ASSERT_EQ(library.Count(), 2);
    EXPECT_EQ(static_cast<TMakro*>(library.Entry(0))->Name, "Ampel");
    // Names come from the file names and are cut to ten characters: "Zaehler8Bit" loses its last
    // letter.
    EXPECT_EQ(static_cast<TMakro*>(library.Entry(1))->Name, "Zaehler8Bi");

    // Leaving the macro browser hides the path box; coming back rebuilds it.
    browser.SelectLibraryCategory(2);
    EXPECT_FALSE(browser.MacroPathEdit()->isVisible());
    browser.MakroClick();

    // The context menu offers only macro entries.
    EXPECT_FALSE(browser.PopupBiboPopup(-1));
    EXPECT_FALSE(browser.DeleteMacroAction()->isVisible());
    ASSERT_TRUE(browser.PopupBiboPopup(0));
    EXPECT_EQ(browser.DeleteMacroAction()->text(), QString::fromUtf8("Makro l\u00f6schen: Ampel"));
    // The answer is set before the call, because Del1Click asks its question and acts on the reply
    // before it returns.
    messages.answer(IDCANCEL);
    browser.Del1Click();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(),
              QString::fromUtf8("M\u00f6chten Sie das Makro \"Ampel\" wirklich l\u00f6schen?"));
    EXPECT_TRUE(QFile::exists(macroFolder + QStringLiteral("Ampel.mak")));

    // The popup chooses the macro that Del1Click deletes, so it is called again before the second
    // attempt.
    ASSERT_TRUE(browser.PopupBiboPopup(0));
    messages.answer(IDOK);
    browser.Del1Click();
    EXPECT_FALSE(QFile::exists(macroFolder + QStringLiteral("Ampel.mak")));
    // Deleting also rebuilds the list. The library is fetched again and shows the remaining macro
    // in first place.
    ASSERT_EQ(browser.LibraryPanel()->Library().Count(), 1);
    EXPECT_EQ(static_cast<TMakro*>(browser.LibraryPanel()->Library().Entry(0))->Name, "Zaehler8Bi");

    // A component category offers no delete item.
    browser.SelectLibraryCategory(2);
    EXPECT_FALSE(browser.PopupBiboPopup(0));
}

TEST_F(LibraryBrowser, PathBoxSwitchesToAnExistingFolder)
{
    browser.MakroClick();
    EXPECT_EQ(browser.LibraryPanel()->Library().Count(), 0);
    const QString other = IncludeBackslash(dir.filePath(QStringLiteral("Other")));
    ASSERT_TRUE(QDir().mkpath(other));
    {
        TPlatine sheet;
        sheet.AddNew<TBTPin>();
        WriteProjectFile(other + QStringLiteral("Pin.mak"), sheet, FileKind::Macro, {});
    }
    QSignalSpy changed(&browser, &TLibraryBrowser::macroFolderChanged);
    // The box reacts to a change of text, so half-typed paths arrive here too. A folder that does
    // not exist leaves everything as it was and sends no signal.
    browser.MacroPathEdit()->setText(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(changed.size(), 0);
    browser.MacroPathEdit()->setText(other);
    ASSERT_EQ(changed.size(), 1);
    // Adding the separator to the result makes the comparison hold whether or not the browser
    // stores one.
    EXPECT_EQ(IncludeBackslash(browser.MacroFolder()), other);
    EXPECT_EQ(browser.LibraryPanel()->Library().Count(), 1);
}

TEST_F(LibraryBrowser, UnreadableMacroShowsTheErrorAndAnEmptyLibrary)
{
    QFile bad(macroFolder + QStringLiteral("Bad.mak"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the data contains zero bytes, at which a plain string would end.
    bad.write("\x02\x00\x00\x2e\x00\x07\xff", 7);
    bad.close();
    browser.MakroClick();
    EXPECT_EQ(messages.messages().size(), 1u);
    // After the failure the browser has to be usable again: one message, an empty library in view
    // and no intermediate file left.
    EXPECT_EQ(browser.LibraryPanel()->Library().Count(), 0);
    EXPECT_TRUE(browser.LibraryBox()->isVisible());
    EXPECT_FALSE(QFile::exists(MacroBrowserFilePath()));
}

TEST_F(LibraryBrowser, LanguageAndLibraryToggle)
{
    browser.SelectLibraryCategory(4);
    {
        ScopedLanguage french(2);
        // Changing the language does not touch existing texts. Retranslate has to renew the
        // caption, the menu and the search action, without a new choice of category.
        browser.Retranslate();
        EXPECT_EQ(browser.CategoryCaption(), QStringLiteral("Compteurs"));
        EXPECT_EQ(browser.LibraryMenu()->actions()[6]->text(), QStringLiteral("Macros"));
        EXPECT_EQ(browser.SearchAddAction()->text(), QStringLiteral("Ajoutez au projet"));
    }
    QWidget window;
    auto* area = new QWidget(&window);
    QToolButton button(&window);
    // isVisible is true just for a widget whose parents are shown, so the window must be shown
    // before the toggle can be checked.
    window.show();
    TLibraryBrowser::CloseBiboClick(area, &button);
    EXPECT_FALSE(area->isVisible());
    EXPECT_EQ(button.text(), QStringLiteral(">>>"));
    TLibraryBrowser::CloseBiboClick(area, &button);
    EXPECT_TRUE(area->isVisible());
    EXPECT_EQ(button.text(), QStringLiteral("<<<"));
}

} // namespace
