/*
 * Checks the tab bar that switches between the main circuit sheet and the inner sheets of macros.
 * The fixture builds two macros on the main sheet and a third inside the first, then gives the bar
 * hooks that write what it reports into fixture fields. A test drives the bar through its public
 * calls and compares tab captions, the current sheet and those recorded fields. Scroll position
 * and run state flow the other way: the bar asks for them through hooks, so a test sets the field
 * before the call that should react to it.
 */
#include "shell/sheet_tabs.h"

#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/core_classes.h"
#include "core/front_services.h"
#include "core/macro.h"
#include "core/sheet.h"
#include "core/translation.h"

using namespace mx;

namespace {

// Stand-ins for panel designs: the bar only passes them on.
struct FakeDesign : IFrontElement {
    AnsiString ElementCaption() const override { return {}; }
    void SetElementDesignator(const AnsiString&) override {}
    int PanelNumber() const override { return 0; }
    bool RunTimeAdjustable() const override { return false; }
};
// Told apart by address alone, since their overrides all answer alike; the tests compare pointers
// to learn which design the bar passed on.
FakeDesign designA, designB, designNested, rootDesign;

// Tree used throughout: main holds a and b, and a's inner sheet holds nested. The window is
// declared after main and, as parent, deletes the bar, so the bar is gone before the sheets it
// points to.
class SheetTabs : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        a = main.AddNew<TMakro>();
        a->Name = "Ampel";
        a->Design = &designA;
        b = main.AddNew<TMakro>();
        b->Name = "Blinker";
        b->Design = &designB;
        nested = a->InnerSheet()->AddNew<TMakro>();
        nested->Name = "Innen";
        nested->Design = &designNested;

        SheetTabHooks hooks;
        hooks.showSheet = [this](TPlatine* s) { shown.push_back(s); };
        // One scroll box shared by every sheet, as in the editor.
        hooks.scrollPosition = [this] { return box; };
        hooks.setScrollPosition = [this](QPoint p) { box = p; };
        hooks.showDesign = [this](IFrontElement* d, bool root) {
            // Keeps just the latest call, so design and rootShown describe what is on show now,
            // whereas shown, editingCalls and names keep the whole sequence.
            design = d;
            rootShown = root;
        };
        hooks.setDesignEditing = [this](IFrontElement* d, bool editing) { editingCalls.emplace_back(d, editing); };
        hooks.nameDesign = [this](IFrontElement* d, const QString& name) { names.emplace_back(d, name); };
        hooks.runActive = [this] { return running; };
        tabs = new TSheetTabs(&main, &window, hooks);
        tabs->SetRootDesign(&rootDesign);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(tabs);
        window.show();
    }

    QStringList captions() const
    {
        QStringList list;
        for (int i = 0; i < tabs->count(); ++i)
            list << tabs->tabText(i);
        return list;
    }

    // Language 0 yields the German captions the tests spell out, such as "Hauptschaltung".
    ScopedLanguage german{0};
    TPlatine main;
    TMakro* a = nullptr;
    TMakro* b = nullptr;
    TMakro* nested = nullptr;
    QWidget window;
    TSheetTabs* tabs = nullptr;
    std::vector<TPlatine*> shown;
    QPoint box;
    IFrontElement* design = nullptr;
    // Starts true so that the false expected after opening a macro can come only from a showDesign
    // call.
    bool rootShown = true;
    bool running = false;
    std::vector<std::pair<IFrontElement*, bool>> editingCalls;
    std::vector<std::pair<IFrontElement*, QString>> names;
};

TEST_F(SheetTabs, MainTabAlone)
{
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(captions(), (QStringList{" Hauptschaltung "}));
    EXPECT_EQ(tabs->CurrentSheet(), &main);
    // Saving is tied to the main tab: true here, false once a macro's tab is current.
    EXPECT_TRUE(tabs->SaveEnabled());
    // Closing on the main tab does nothing; "next" stays on it.
    tabs->Makrofensterschliessen1Click();
    tabs->naechstes1Click();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->CurrentSheet(), &main);
}

TEST_F(SheetTabs, OpeningAMacroAddsAndSelectsItsTab)
{
    // The spy has to exist before the tab opens, or the switch signal would be missed.
    QSignalSpy switched(tabs, &TSheetTabs::sheetSwitched);
    tabs->OpenMacroSheet(a);
    EXPECT_EQ(captions(), (QStringList{" Hauptschaltung ", " Ampel "}));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->CurrentSheet(), a->InnerSheet());
    EXPECT_TRUE(a->InnerSheet()->Visible);
    EXPECT_FALSE(main.Visible);
    EXPECT_EQ(shown.back(), a->InnerSheet());
    EXPECT_EQ(design, &designA);
    EXPECT_FALSE(rootShown);
    EXPECT_EQ(tabs->CurrentDesign(), &designA);
    EXPECT_FALSE(tabs->SaveEnabled());
    // Opening may signal more than once; what counts is that the last signal carries the new tab's
    // index, 1.
    ASSERT_GE(switched.size(), 1);
    EXPECT_EQ(switched.last()[0].toInt(), 1);

    // Open again, from the main tab: only the tab is selected.
    tabs->SwitchSheet(0);
    EXPECT_EQ(design, &rootDesign);
    EXPECT_TRUE(rootShown);
    tabs->OpenMacroSheet(a);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // A nested macro's sheet gets a tab of its own.
    tabs->OpenMacroSheet(nested);
    EXPECT_EQ(captions(), (QStringList{" Hauptschaltung ", " Ampel ", " Innen "}));
    EXPECT_EQ(design, &designNested);
}

TEST_F(SheetTabs, ScrollPositionsSurviveSwitches)
{
    // Each switch stores the box's position for the sheet being left and restores that of the
    // sheet being entered. Main keeps (10,20) while the macro moves to (50,60); main then moves to
    // (1,2), and both values come back on the next two switches.
    box = QPoint(10, 20);
    tabs->OpenMacroSheet(a); // takes the box's present position
    EXPECT_EQ(box, QPoint(10, 20));
    box = QPoint(50, 60);
    tabs->SwitchSheet(0);
    EXPECT_EQ(box, QPoint(10, 20));
    box = QPoint(1, 2);
    tabs->SwitchSheet(1);
    EXPECT_EQ(box, QPoint(50, 60));
    tabs->SwitchSheet(0);
    EXPECT_EQ(box, QPoint(1, 2));
}

TEST_F(SheetTabs, ClosingSelectsTheNextOrThePreviousTab)
{
    tabs->OpenMacroSheet(a);
    tabs->OpenMacroSheet(b);
    // The last of three: the second is selected.
    tabs->Makrofensterschliessen1Click();
    EXPECT_EQ(captions(), (QStringList{" Hauptschaltung ", " Ampel "}));
    EXPECT_EQ(tabs->CurrentSheet(), a->InnerSheet());
    EXPECT_EQ(tabs->Sheets(), (std::vector<TPlatine*>{&main, a->InnerSheet()}));

    // The second of three: the third is shown and becomes the second.
    tabs->OpenMacroSheet(b);
    tabs->SwitchSheet(1);
    tabs->Makrofensterschliessen1Click();
    EXPECT_EQ(captions(), (QStringList{" Hauptschaltung ", " Blinker "}));
    // The index is 1 before and after the close, so it can't show that the content changed; the
    // sheet and design checks below do.
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->CurrentSheet(), b->InnerSheet());
    EXPECT_EQ(design, &designB);
    // The macro and its sheet stay.
    EXPECT_EQ(main.IndexOf(a) >= 0, true);

    tabs->Makrofensterschliessen1Click();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_TRUE(tabs->SaveEnabled());
    EXPECT_EQ(tabs->CurrentSheet(), &main);
}

TEST_F(SheetTabs, NextTabWraps)
{
    tabs->OpenMacroSheet(a);
    tabs->OpenMacroSheet(b);
    // With three tabs the last, index 2, is current: the first step wraps to 0, the second goes on
    // to 1.
    tabs->naechstes1Click();
    EXPECT_EQ(tabs->currentIndex(), 0);
    tabs->naechstes1Click();
    EXPECT_EQ(tabs->CurrentSheet(), a->InnerSheet());
}

TEST_F(SheetTabs, RenamingFollowsInTabAndDesign)
{
    int repaints = 0;
    // Counts repaints of a alone; a repaint of another object adds nothing.
    main.OnRepaintObject = [&](TBauteil* obj) { repaints += obj == a ? 1 : 0; };
    tabs->OpenMacroSheet(a);
    // Leaves the macro's tab inactive, so the rename must find the tab by its macro and not by the
    // selection.
    tabs->SwitchSheet(0);
    a->Name = "Kreuzung";
    tabs->MacroRenamed(a);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral(" Kreuzung "));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, &designA);
    // The design gets the name behind the prefix "Makro: ", without the padding spaces of the tab
    // caption.
    EXPECT_EQ(names[0].second, QStringLiteral("Makro: Kreuzung"));
    EXPECT_EQ(repaints, 1);
    // A name longer than ten characters is cut in the caption.
    a->Name = "ABCDEFGHIJKL";
    tabs->MacroRenamed(a);
    // Of twelve letters the first ten remain; the two padding spaces don't count towards the
    // limit.
    EXPECT_EQ(tabs->tabText(1), QStringLiteral(" ABCDEFGHIJ "));
}

TEST_F(SheetTabs, RemovingAMacroClosesItsTabsAndThoseInside)
{
    // Tab order is main, b, a, nested, with nested current at index 3. Removing a takes out
    // indices 2 and 3, while b keeps index 1.
    tabs->OpenMacroSheet(b);
    tabs->OpenMacroSheet(a);
    tabs->OpenMacroSheet(nested);
    tabs->MacroRemoved(a);
    EXPECT_EQ(captions(), (QStringList{" Hauptschaltung ", " Blinker "}));
    // The active tab was inside: the main tab is shown.
    EXPECT_EQ(tabs->CurrentSheet(), &main);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Removing a macro without a tab changes nothing.
    tabs->SwitchSheet(1);
    tabs->MacroRemoved(nested);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->CurrentSheet(), b->InnerSheet());
}

TEST_F(SheetTabs, DuringARunThePanelStaysInRunMode)
{
    tabs->OpenMacroSheet(a);
    // Outside a run, opening a tab leaves the editing mode alone, so the single call counted below
    // stems from the switch during the run.
    EXPECT_TRUE(editingCalls.empty());
    running = true;
    tabs->SwitchSheet(0);
    ASSERT_EQ(editingCalls.size(), 1u);
    // The cast is needed because make_pair would otherwise deduce FakeDesign* and give a different
    // pair type from the recorded one.
    EXPECT_EQ(editingCalls[0], std::make_pair(static_cast<IFrontElement*>(&rootDesign), false));
}

TEST_F(SheetTabs, NewMainSheetDropsTheMacroTabs)
{
    tabs->OpenMacroSheet(a);
    TPlatine fresh;
    tabs->SetMainSheet(&fresh);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->CurrentSheet(), &fresh);
    EXPECT_EQ(tabs->MainSheet(), &fresh);
    EXPECT_TRUE(fresh.Visible);
    // Language 1 must be in force before Retranslate, which then writes the English caption.
    ScopedLanguage english(1);
    tabs->Retranslate();
    EXPECT_EQ(tabs->tabText(0), QStringLiteral(" Main circuit "));
}

TEST_F(SheetTabs, MacroDesignsShowWhenTheyHoldElements)
{
    std::vector<std::pair<IFrontElement*, bool>> visibility;
    // The fixture leaves these two hooks unset; they are added to the finished bar through
    // Hooks().
    tabs->Hooks().designHoldsElements = [](IFrontElement* d) { return d == &designNested; };
    tabs->Hooks().setDesignVisible = [&](IFrontElement* d, bool v) { visibility.emplace_back(d, v); };
    tabs->RefreshMacroDesigns(nested->InnerSheet());
    // The refresh works outwards from the given sheet: first nested, which holds elements and is
    // shown, then the enclosing a, which holds none and is hidden. The main sheet belongs to no
    // macro and b lies off this path, so there are two calls.
    ASSERT_EQ(visibility.size(), 2u);
    EXPECT_EQ(visibility[0], std::make_pair(static_cast<IFrontElement*>(&designNested), true));
    EXPECT_EQ(visibility[1], std::make_pair(static_cast<IFrontElement*>(&designA), false));
}

} // namespace
