// Every entry of every library category as the user places it, in German, English and French at the desktop's
// font of 9 and 10 points: the page that opens when it is dropped on the circuit sheet (a device's at once, a
// component's through "Eigenschaften"), that page again after each choice of a list that changes it, the pins
// dialog with each of its ports, and the dialog behind each "..." button of the page. Every text of each can
// be read whole.

#include <tuple>

#include <QComboBox>
#include <QDir>
#include <QFile>

#include "app/dialog_texts.h"
#include "core/library_categories.h"
#include "core/library_file.h"
#include "platform/text.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"

using namespace mx;
using namespace mx::test;

namespace {

// The categories are walked in this many parts, each a test of its own, so that they run side by side.
constexpr int kParts = 3;

class LibraryPages : public DialogSession, public ::testing::WithParamInterface<std::tuple<TextLook, int>> {
protected:
    TextLook look() const override { return std::get<0>(GetParam()); }
    int part() const { return std::get<1>(GetParam()); }

    // The categories of the library menu's items, by walking the menu the user opens.
    std::vector<QAction*> categoryItems() const
    {
        std::vector<QAction*> items;
        for (QAction* group : form->LibraryBrowser()->LibraryMenu()->actions())
            if (group->menu())
                for (QAction* item : group->menu()->actions())
                    if (!item->isSeparator())
                        items.push_back(item);
        return items;
    }

    // Presses entry i of the shown category and drops it on the sheet (a device's page opens at once). The
    // placed object, or nullptr.
    TBauteil* place(int i)
    {
        TLibraryPanel& shown = *form->LibraryPanel();
        TPlatine* sheet = form->MainSheet();
        const QPoint onName =
            shown.ToDevice().map(QPoint(TLibraryPanel::kNameLeft + 30, shown.NameLine(i) - 40));
        const std::size_t before = sheet->Objects().size();
        QTest::mouseClick(&shown, Qt::LeftButton, {}, onName);
        if (sheet->Objects().size() == before)
            return nullptr;
        TBauteil* placed = sheet->Objects()[before].get();
        sheet->EndDrag(true); // the click on the sheet that drops it
        return placed;
    }
    void selectOnly(TBauteil* obj)
    {
        form->MainSheet()->SelectAllObjects(false);
        form->MainSheet()->SelectObject(obj, true);
    }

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

// The makers' drivers the tests have fakes of, in the program's drivers folder, so that their devices' pages
// open as they do on a machine with the drivers installed: the card and device libraries, and the makers'
// controls under the names their devices ask for.
void InstallDrivers(const QString& programFolder)
{
    const QDir drivers(programFolder + QStringLiteral("/drivers"));
    ASSERT_TRUE(drivers.mkpath(QStringLiteral(".")));
    const std::pair<const char*, const char*> fakes[] = {
        {MX_FAKE_LIB_MX_FAKE_CBW32, "cbw32"},       {MX_FAKE_LIB_MX_FAKE_LABJACKUD, "LabJackUD"},
        {MX_FAKE_LIB_MX_FAKE_ME4000, "ME4000"},     {MX_FAKE_LIB_MX_FAKE_ME630, "ME630"},
        {MX_FAKE_LIB_MX_FAKE_ME9X, "ME9x_32"},      {MX_FAKE_LIB_MX_FAKE_ME1400, "ME1400"},
        {MX_FAKE_LIB_MX_FAKE_ME8100, "ME8100"},     {MX_FAKE_LIB_MX_FAKE_ME1000, "ME1000"},
        {MX_FAKE_LIB_MX_FAKE_MEIDS, "meIDSmain"},   {MX_FAKE_LIB_MX_FAKE_FTLIB, "FTLib"},
        {MX_FAKE_LIB_MX_FAKE_B32E, "B32E"},         {MX_FAKE_LIB_MX_FAKE_K8055, "K8055D"},
        {MX_FAKE_LIB_MX_FAKE_K8061, "K8061"},       {MX_FAKE_LIB_MX_FAKE_K8D, "K8D"},
        {MX_FAKE_LIB_MX_FAKE_QLIB32, "QLIB32"},     {MX_FAKE_LIB_MX_FAKE_DELIB, "delib"},
        {MX_FAKE_LIB_MX_FAKE_ETDL, "ETDL"},         {MX_FAKE_LIB_MX_FAKE_WASCO, "Wasco"},
        {MX_FAKE_LIB_MX_FAKE_IOWKIT, "iowkit"},     {MX_FAKE_LIB_MX_FAKE_OLDAAPI32, "Oldaapi32"},
        {MX_FAKE_LIB_MX_FAKE_FTD2XX, "ftd2xx"},     {MX_FAKE_LIB_MX_FAKE_CH341, "CH341DLL"},
        {MX_FAKE_LIB_MX_FAKE_CONTROL, "phidget21"}, {MX_FAKE_LIB_MX_FAKE_CONTROL, "PC20"},
        {MX_FAKE_LIB_MX_FAKE_CONTROL, "LIBADX"},    {MX_FAKE_LIB_MX_FAKE_CONTROL, "meMPIO"},
        {MX_FAKE_LIB_MX_FAKE_CONTROL, "meMADfo"},   {MX_FAKE_LIB_MX_FAKE_CONTROL, "meMADDA"},
        {MX_FAKE_LIB_MX_FAKE_CONTROL, "ljackuwx"},  {MX_FAKE_LIB_MX_FAKE_CONTROL, "AD_USB2XX"},
        {MX_FAKE_LIB_MX_FAKE_CONTROL, "AD_USB"},
    };
    for (const auto& [fake, name] : fakes)
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(fake), drivers.filePath(QStringLiteral("lib%1.so").arg(name))))
            << name;
}

TEST_P(LibraryPages, EveryEntry)
{
    // The module search of the Corvel pages asks where nobody answers.
    IniFile corvel(program.dir.filePath("Settings/Corvel.ini"));
    corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
    corvel.UpdateFile();
    InstallDrivers(program.dir.path());
    TPlatine* sheet = form->MainSheet();
    const std::vector<QAction*> categories = categoryItems();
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
                        what, [&] { placed = place(i); }, walk))
                    ++pages;
                else
                    EXPECT_FALSE(messages.empty()) << what << " did not open and told nothing";
            } else {
                placed = place(i);
                // A component without settings has no page; a panel element's component has none of its own:
                // its element's is opened on the panel (the panel dialogs' test looks at those).
                if (placed && placed->HasPropertyPage) {
                    selectOnly(placed);
                    expectDialog<QDialog>(
                        what, [this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); }, walk);
                    ++pages;
                }
            }
            ASSERT_NE(placed, nullptr) << what << " was not placed";
            selectOnly(placed);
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
