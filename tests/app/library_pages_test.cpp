// Every entry of every library category as the user places it, in German, English and French at the desktop's
// font of 9 and 10 points: the page that opens when it is dropped on the circuit sheet (a device's at once, a
// component's through "Eigenschaften"), that page again after each choice of a list that changes it, the pins
// dialog with each of its ports, and the dialog behind each "..." button of the page. Every text of each can
// be read whole.

#include <tuple>

#include <QComboBox>

#include "app/dialog_texts.h"
#include "app/library_walk.h"
#include "core/library_categories.h"
#include "core/library_file.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// The categories are walked in this many parts, each a test of its own, so that they run side by side.
constexpr int kParts = 3;

class LibraryPages : public DialogSession, public ::testing::WithParamInterface<std::tuple<TextLook, int>> {
protected:
    TextLook look() const override { return std::get<0>(GetParam()); }
    int part() const { return std::get<1>(GetParam()); }

    // The page as it opened, after each choice of a list that changes it, its pins dialog and the dialogs
    // behind its "..." buttons.
    void walkPage(QDialog& dlg, const std::string& what)
    {
        auto* page = dynamic_cast<TDefault_Dlg*>(&dlg);
        if (!page)
            return;
        walkChangingLists(*page, what);
        walkChangeButtons(*page, what);
        if (page->PinBtn->isVisible() && page->PinBtn->isEnabled())
            expectDialog<TPinPortDlg>(
                what + ", pins", [page] { click(page->PinBtn); },
                [&](TPinPortDlg& pins) { lookAtEachPort(pins, what + ", pins"); });
    }

    // Each item of each list whose choice changes the page (its row has a change handler), chosen with the
    // arrow keys, then the list's own choice again.
    void walkChangingLists(TDefault_Dlg& page, const std::string& what)
    {
        const std::size_t rows = page.PropScrollbox->Editors().size();
        for (std::size_t r = 0; r < rows && r < page.PropScrollbox->Editors().size(); ++r) {
            TPropEditor* ed = page.PropScrollbox->Editors()[r];
            const TPropKind kind = ed->Prop().Kind();
            if ((kind != TPropKind::Combo && kind != TPropKind::ImageCombo) || !ed->Prop().OnChange)
                continue;
            auto* list = qobject_cast<QComboBox*>(ed->MainControl());
            if (!list || !list->isVisible() || !list->isEnabled())
                continue;
            const int chosen = list->currentIndex();
            QTest::keyClick(list, Qt::Key_Home);
            for (int i = 0; i < list->count(); ++i) {
                if (i > 0)
                    QTest::keyClick(list, Qt::Key_Down);
                check(page,
                      what + ", " + ed->Prop().RowCaption + " \"" + list->currentText().toStdString() + "\"");
            }
            QTest::keyClick(list, Qt::Key_Home);
            for (int i = 0; i < chosen; ++i)
                QTest::keyClick(list, Qt::Key_Down);
        }
    }
};

TEST_P(LibraryPages, EveryEntry)
{
    // The module search of the Corvel pages asks where nobody answers.
    IniFile corvel(program.dir.filePath("Settings/Corvel.ini"));
    corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
    corvel.UpdateFile();
    InstallDrivers(program.dir.path());
    TPlatine* sheet = form->MainSheet();
    const std::vector<QAction*> categories = LibraryCategoryItems(*form);
    ASSERT_GE(categories.size(), 50U);
    int pages = 0;
    for (std::size_t c = part(); c < categories.size(); c += kParts) {
        categories[c]->trigger();
        TLibraryPanel& shown = *form->LibraryPanel();
        const std::string category = categories[c]->text().toStdString();
        for (int i = 0; i < shown.Library().Count(); ++i) {
            const std::string what = category + " / " +
                                     AnsiToQ(DisplayNameOneLine(shown.Library().Entry(i))).toStdString() +
                                     " (" + shown.Library().Entry(i)->ClassName() + ")";
            const auto walk = [&](QDialog& dlg) { walkPage(dlg, what); };
            TBauteil* placed = nullptr;
            if (IsHardwareComponent(shown.Library().Entry(i))) {
                // Without its maker's driver a device shows no page: the user is told what is missing.
                messages.clear();
                if (lookAtDialog<QDialog>(
                        what, [&] { placed = PlaceLibraryEntry(*form, i); }, walk))
                    ++pages;
                else
                    EXPECT_FALSE(messages.empty()) << what << " did not open and told nothing";
            } else {
                placed = PlaceLibraryEntry(*form, i);
                // A component without settings has no page; a panel element's component has none of its own:
                // its element's is opened on the panel (the panel dialogs' test looks at those).
                if (placed && placed->HasPropertyPage) {
                    SelectOnly(*sheet, placed);
                    expectDialog<QDialog>(
                        what, [this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); }, walk);
                    ++pages;
                }
            }
            ASSERT_NE(placed, nullptr) << what << " was not placed";
            SelectOnly(*sheet, placed);
            sheet->DeleteSelected();
        }
    }
    EXPECT_GT(pages, 40);
}

INSTANTIATE_TEST_SUITE_P(Languages, LibraryPages,
                         ::testing::Combine(::testing::ValuesIn(TextLooks({9, 10})),
                                            ::testing::Range(0, kParts)),
                         [](const ::testing::TestParamInfo<std::tuple<TextLook, int>>& info) {
                             return LookName(std::get<0>(info.param)) + "_Part" +
                                    std::to_string(std::get<1>(info.param) + 1);
                         });

} // namespace
