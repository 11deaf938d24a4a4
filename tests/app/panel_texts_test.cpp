// The front panel's windows in German, English and French at the desktop's font of 9 and 10 points: every
// text in them can be read whole and no window is larger than a 1366 x 768 screen or reaches beyond its
// screen. The program starts as it does for the user; each panel element the program registers is placed on
// the panel and opened with a double click, every choice of its lists is made with the keyboard, and the
// dialogs behind its "..." buttons are opened. The object list shows every panel component, and the library's
// category button shows each category.

#include <QAction>
#include <QMenu>
#include <QScrollBar>

#include "app/dialog_texts.h"
#include "app/editor_session.h"
#include "core/component.h"
#include "core/library_file.h"
#include "core/sheet.h"
#include "panel/fp_element.h"
#include "shell/library_browser.h"

using namespace mx;
using namespace mx::test;

namespace {

// The names of the registered classes of the kind that the program can make.
std::vector<std::string> ClassesOf(const TClassInfo& base)
{
    std::vector<std::string> names;
    for (const TClassInfo* info : RegisteredClasses())
        if (info->factory && info->InheritsFrom(base))
            names.emplace_back(info->name);
    return names;
}

// The element menu's "Rahmen & Hintergrund..." and "Web...".
constexpr int kFrameItem = 1;
constexpr int kWebItem = 2;

class PanelTexts : public EditorSession,
                   protected WindowLook,
                   public ::testing::WithParamInterface<TextLook> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(useDesktopFont());
        EditorSession::SetUp();
        if (HasFatalFailure())
            return;
        SetLanguageIndex(language());
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        previousServices = GetPropPageServices();
        InstallPropPageServices(&propertyDialog);
        frameDialog = InstallFrameDialog();
        startEditor();
        if (HasFatalFailure())
            return;
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    }
    void TearDown() override
    {
        EditorSession::TearDown();
        frameDialog.reset();
        SetPropPageServices(previousServices);
        SetLanguageIndex(kGerman);
        dropDesktopFont();
    }

    TextLook look() const override { return GetParam(); }
    using WindowLook::click;

    // The window with every choice, and the program's own dialogs behind its "..." buttons with theirs.
    void walkWindow(QWidget& window, const std::string& what)
    {
        walkChoices(window, what);
        if (auto* page = dynamic_cast<TDefault_Dlg*>(&window)) {
            walkChangeButtons(*page, what,
                              [&](QWidget& dlg, const std::string& sub) { walkChoices(dlg, sub); });
            return;
        }
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
            if (b->isVisibleTo(&window) && b->text().endsWith(QStringLiteral("..."))) {
                const std::string sub = what + " " + b->text().toStdString();
                expectDialog<QWidget>(
                    sub, [b] { click(b); }, [&](QWidget& dlg) { walkWindow(dlg, sub); });
            }
    }

    // The element placed on the panel and opened with a double click on its frame while the panel is edited;
    // `inside` works in its dialog. Without `inside`: every choice and every dialog behind its "..." buttons,
    // and the same in its frame and background dialog and its web page, opened from the element's menu.
    void openElement(const std::string& className, const std::function<void(QWidget&)>& inside = {})
    {
        TDesign* design = panel->RootDesign();
        const auto walk = [&](QWidget& dlg) { walkWindow(dlg, className); };
        TFP_Element* element = openElementOn<QWidget>(*design, className, inside ? inside : walk);
        if (!element)
            return;
        if (!inside) {
            TDesignMenu* menu = DesignContextMenu(*design);
            ASSERT_NE(menu, nullptr);
            for (int item : {kFrameItem, kWebItem}) {
                if (!design->IsSelected(element))
                    design->SelectElement(design->IndexOfElement(element));
                menu->Prepare();
                QAction* action = menu->Item(item);
                if (!action->isEnabled())
                    continue;
                const std::string what = className + " " + action->text().toStdString();
                expectDialog<QWidget>(
                    what, [action] { action->trigger(); }, [&](QWidget& dlg) { walkWindow(dlg, what); });
            }
        }
        design->DeselectByElement(element);
        design->RemoveElement(element);
    }

    // The pages of every fourth element class from `part` on: the walk of all is split to stay within a
    // test's time.
    void openElementPart(std::size_t part)
    {
        // Bases the program never places, and the macro's design (it is entered, not edited).
        const std::set<std::string> withoutPage = {"TFP_Element", "TDesign", "TBarElement", "TClockElement"};
        std::vector<std::string> classes;
        for (const std::string& name : ClassesOf(TFP_Element::StaticClassInfo()))
            if (!withoutPage.count(name))
                classes.push_back(name);
        ASSERT_GT(classes.size(), 40u);
        for (std::size_t i = part; i < classes.size(); i += 4)
            openElement(classes[i]);
    }

    TDefault_Dlg propertyDialog;
    PropPageServices previousServices;
    std::unique_ptr<TPanelDlg> frameDialog;
    TFrontplatte* panel = nullptr;
};

} // namespace

// Among them the switch dialog with each representation and type, and the projector with an empty tray.
TEST_P(PanelTexts, ElementPagesPart1)
{
    openElementPart(0);
}

TEST_P(PanelTexts, ElementPagesPart2)
{
    openElementPart(1);
}

TEST_P(PanelTexts, ElementPagesPart3)
{
    openElementPart(2);
}

TEST_P(PanelTexts, ElementPagesPart4)
{
    openElementPart(3);
}

// A week and a day timer with a switch time added: its line in the sequence list on each day.
TEST_P(PanelTexts, SwitchTimes)
{
    for (const std::string timer : {"TWochenSchaltuhr", "TTagesSchaltuhr"})
        openElement(timer, [&](QWidget& dlg) {
            auto& times = dynamic_cast<TWochenUhr_Dlg&>(dlg);
            QTest::mouseClick(times.NeuBtn, Qt::LeftButton);
            ASSERT_EQ(times.ZeitenListbox->count(), 1);
            walkChoices(dlg, timer + " with a switch time");
        });
}

// "Konfiguration" lists every component bound to a panel element: the component's entry and its element's,
// which names the panel too.
TEST_P(PanelTexts, ObjectList)
{
    TPlatine* sheet = form->MainSheet();
    int placed = 0;
    for (const std::string& name : ClassesOf(TIOBauteil::StaticClassInfo())) {
        std::unique_ptr<TBauteil> component = CreateStoredObject(name);
        auto* withElement = dynamic_cast<TIOBauteil*>(component.get());
        if (!withElement || withElement->ElementClassName.empty())
            continue;
        sheet->Add(std::move(component));
        // As the sheet does with a component it read or placed: its element is made on the panel.
        if (sheet->OnObjectLoaded)
            sheet->OnObjectLoaded(withElement, kCurrentFileVersion);
        ++placed;
    }
    ASSERT_GT(placed, 40);
    expectDialog<QWidget>(
        "object list", [this] { form->Action(QStringLiteral("Anwendung1"))->trigger(); },
        [&](QWidget& list) {
            auto* tree = list.findChild<QTreeWidget*>(QStringLiteral("VTree"));
            ASSERT_NE(tree, nullptr);
            EXPECT_GE(tree->topLevelItemCount(), placed);
            check(list, "object list");
            // The screen is wide enough here: the window is as wide as the widest entry.
            EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
        });
}

// The library's category button with each category of the library menu, chosen from the menu.
TEST_P(PanelTexts, LibraryCategories)
{
    TLibraryBrowser* browser = form->LibraryBrowser();
    ASSERT_NE(browser, nullptr);
    int chosen = 0;
    for (QAction* group : browser->LibraryMenu()->actions()) {
        if (!group->menu())
            continue;
        for (QAction* item : group->menu()->actions()) {
            if (item->isSeparator())
                continue;
            item->trigger();
            ++chosen;
            EXPECT_EQ(browser->CategoryButton()->text(), item->text());
            check(*browser, "library category \"" + item->text().toStdString() + "\"");
        }
    }
    EXPECT_EQ(chosen, 58); // the categories of the menu: all but two
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelTexts, ::testing::ValuesIn(TextLooks({9, 10})),
                         [](const ::testing::TestParamInfo<TextLook>& info) { return LookName(info.param); });
