// The front panel's windows in German, English and French at the desktop's font: every text in them can be
// read whole and no window is larger than a 1366 x 768 screen. The program starts as it does for the user;
// each panel element the program registers is placed on the panel and opened with a double click, every
// choice of its lists is made with the keyboard, and the dialogs behind its "..." buttons are opened. The
// object list shows every panel component, and the library's category button shows each category.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "app/editor_session.h"
#include "core/component.h"
#include "core/library_file.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "instruments/switch_times_dlg.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/sizer.h"
#include "shell/frame_dlg.h"
#include "shell/library_browser.h"
#include "shell/object_list.h"
#include "support/text_fit.h"

using namespace mx;
using namespace mx::test;

namespace {

const char* const kLanguageNames[] = {"German", "English", "French"};
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

bool Inherits(const TClassInfo* info, const TClassInfo& base)
{
    for (; info; info = info->parent)
        if (info == &base)
            return true;
    return false;
}

// The names of the registered classes of the kind that the program can make.
std::vector<std::string> ClassesOf(const TClassInfo& base)
{
    std::vector<std::string> names;
    for (const TClassInfo* info : RegisteredClasses())
        if (info->factory && Inherits(info, base))
            names.emplace_back(info->name);
    return names;
}

// The rows whose "..." button opens a dialog of the program (colour and file rows open the desktop's).
bool OpensOwnDialog(TPropKind kind)
{
    return kind == TPropKind::Format || kind == TPropKind::Sync || kind == TPropKind::Frame ||
           kind == TPropKind::Dialog;
}

// The element menu's "Rahmen & Hintergrund..." and "Web...".
constexpr int kFrameItem = 1;
constexpr int kWebItem = 2;

class PanelTexts : public EditorSession, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        EditorSession::SetUp();
        if (HasFatalFailure())
            return;
        // The desktop's default font: DejaVu Sans at 9 points, which Qt takes from fontconfig's "Sans Serif".
        const QFontInfo font(QApplication::font());
        ASSERT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
        ASSERT_EQ(font.pointSize(), 9);
        SetLanguageIndex(GetParam());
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
    }

    std::string language() const { return kLanguageNames[GetParam()]; }

    // Every unreadable text of the window once (`when`: the choice that showed it first), and the window's
    // size against the screen.
    void lookAt(const QWidget& window, const std::string& what, const std::string& when = {})
    {
        QApplication::processEvents();
        for (const std::string& finding : UnreadableTexts(window))
            if (reported.insert(what + ": " + finding).second)
                ADD_FAILURE() << language() << ", " << what << when << ": " << finding;
        const QSize size = window.frameGeometry().size();
        if (size.width() > kScreenWidth || size.height() > kScreenHeight)
            if (reported.insert(what + " size").second)
                ADD_FAILURE() << language() << ", " << what << when << " is " << size.width() << " x "
                              << size.height() << ", larger than the screen";
    }

    // Each choice of each list the user can choose in, made with the keyboard, and the window looked at after
    // it. A list that a choice shows is walked under that choice; each list is walked once.
    void walkChoices(QWidget& window, const std::string& what)
    {
        std::set<const QComboBox*> walked;
        const auto choosable = [&window](const QComboBox* cb) {
            // The font lists offer the desktop's fonts; choosing one changes nothing else.
            return cb->isVisibleTo(&window) && cb->isEnabled() && cb->count() > 1 &&
                   !qobject_cast<const QFontComboBox*>(cb);
        };
        std::function<void(QComboBox*)> walk = [&](QComboBox* cb) {
            QPointer<QComboBox> box(cb);
            const int start = cb->currentIndex();
            for (int i = 0; i < cb->count(); ++i)
                QTest::keyClick(cb, Qt::Key_Up);
            for (int i = 0; box && i < box->count(); ++i) {
                if (i > 0)
                    QTest::keyClick(box, Qt::Key_Down);
                lookAt(window, what, ", choice \"" + box->currentText().toStdString() + "\"");
                for (QComboBox* other : window.findChildren<QComboBox*>())
                    if (choosable(other) && walked.insert(other).second)
                        walk(other);
            }
            if (!box)
                return;
            for (int i = 0; i < box->count(); ++i)
                QTest::keyClick(box, Qt::Key_Up);
            for (int i = 0; i < start; ++i)
                QTest::keyClick(box, Qt::Key_Down);
        };
        lookAt(window, what);
        for (QComboBox* cb : window.findChildren<QComboBox*>())
            if (choosable(cb) && walked.insert(cb).second)
                walk(cb);
    }

    // `open` shows a modal window above the one now on top; `inside` works in it before Escape closes it.
    void expectModal(const std::string& what, const std::function<void()>& open,
                     const std::function<void(QWidget&)>& inside)
    {
        QWidget* below = QApplication::activeModalWidget();
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg || dlg == below || !dlg->isVisible())
                return;
            poll.stop();
            seen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg)) << what;
            inside(*dlg);
            if (dlg->isVisible())
                QTest::keyClick(dlg, Qt::Key_Escape);
            if (auto* d = qobject_cast<QDialog*>(dlg); d && d->isVisible())
                d->reject();
        });
        poll.start(10);
        open();
        poll.stop();
        EXPECT_TRUE(seen) << language() << ", " << what << " did not open";
    }

    // The window with every choice, and the program's own dialogs behind its "..." buttons with theirs.
    void walkWindow(QWidget& window, const std::string& what)
    {
        walkChoices(window, what);
        if (auto* page = dynamic_cast<TDefault_Dlg*>(&window)) {
            for (TPropEditor* row : page->PropScrollbox->Editors())
                if (OpensOwnDialog(row->Prop().Kind()) && row->ChangeBtn->isVisibleTo(page)) {
                    const std::string sub = what + " \"" + row->Prop().RowCaption + "\"";
                    expectModal(
                        sub, [row] { QTest::mouseClick(row->ChangeBtn, Qt::LeftButton); },
                        [&](QWidget& dlg) { walkChoices(dlg, sub); });
                }
            return;
        }
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
            if (b->isVisibleTo(&window) && b->text().endsWith(QStringLiteral("..."))) {
                const std::string sub = what + " " + b->text().toStdString();
                expectModal(
                    sub, [b] { QTest::mouseClick(b, Qt::LeftButton); },
                    [&](QWidget& dlg) { walkWindow(dlg, sub); });
            }
    }

    // The element placed on the panel and opened with a double click on its frame while the panel is edited;
    // `inside` works in its dialog. Without `inside`: every choice and every dialog behind its "..." buttons,
    // and the same in its frame and background dialog and its web page, opened from the element's menu.
    void openElement(const std::string& className, const std::function<void(QWidget&)>& inside = {})
    {
        TDesign* design = panel->RootDesign();
        TFP_Element* element = design->AddElement(className);
        ASSERT_NE(element, nullptr) << className;
        design->SelectElement(design->IndexOfElement(element));
        TSizer* frame = design->FrameOf(element);
        ASSERT_NE(frame, nullptr) << className;
        const auto walk = [&](QWidget& dlg) { walkWindow(dlg, className); };
        expectModal(
            className, [frame] { QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center()); },
            inside ? inside : walk);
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
                expectModal(
                    what, [action] { action->trigger(); }, [&](QWidget& dlg) { walkWindow(dlg, what); });
            }
        }
        design->DeselectByElement(element);
        design->RemoveElement(element);
    }

    // The pages of every third element class from `part` on: the walk of all is split to stay within a test's
    // time.
    void openElementPart(std::size_t part)
    {
        // Bases the program never places, and the macro's design (it is entered, not edited).
        const std::set<std::string> withoutPage = {"TFP_Element", "TDesign", "TBarElement", "TClockElement"};
        std::vector<std::string> classes;
        for (const std::string& name : ClassesOf(TFP_Element::StaticClassInfo()))
            if (!withoutPage.count(name))
                classes.push_back(name);
        ASSERT_GT(classes.size(), 40u);
        for (std::size_t i = part; i < classes.size(); i += 3)
            openElement(classes[i]);
    }

    TDefault_Dlg propertyDialog;
    PropPageServices previousServices;
    std::unique_ptr<TPanelDlg> frameDialog;
    TFrontplatte* panel = nullptr;
    std::set<std::string> reported;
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
    expectModal(
        "object list", [this] { form->Action(QStringLiteral("Anwendung1"))->trigger(); },
        [&](QWidget& list) {
            auto* tree = list.findChild<QTreeWidget*>(QStringLiteral("VTree"));
            ASSERT_NE(tree, nullptr);
            EXPECT_GE(tree->topLevelItemCount(), placed);
            lookAt(list, "object list");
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
            lookAt(*browser, "library category \"" + item->text().toStdString() + "\"");
        }
    }
    EXPECT_EQ(chosen, 58); // the categories of the menu: all but two
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelTexts, ::testing::Values(kGerman, kEnglish, kFrench),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kLanguageNames[info.param]);
                         });
