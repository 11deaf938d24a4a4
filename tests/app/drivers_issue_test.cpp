// Drivers as a user meets them in the program after its start-up: the Phidgets entries of the library name
// their board on the entry's second line and in the quick search; an EasyBus block's bus address is its
// device connection, in the connections dialog (Cancel and OK) and in a compiled program's HARDWARE.INI.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/library_file.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/easybus/easybus.h"
#include "drivers/makers/phidgets/phidgets.h"
#include "io/hardware_connections.h"
#include "manual_program.h"
#include "platform/ini_file.h"
#include "shell/hardware_dlg.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// Picks the library menu's item of the category, as the user does; false when no item shows it.
bool ShowCategory(TLibraryBrowser& browser, int category)
{
    for (QAction* group : browser.LibraryMenu()->actions())
        if (group->menu())
            for (QAction* item : group->menu()->actions())
                if (!item->isSeparator()) {
                    item->trigger();
                    if (browser.CurrentCategory() == category)
                        return true;
                }
    return false;
}

// Opens the connections dialog from the menu; `use` works on it while it is shown and closes it.
void WithConnectionsDialog(TForm1& form, const std::function<void(THardware_Dlg&)>& use)
{
    bool used = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<THardware_Dlg*>(QApplication::activeModalWidget());
        if (!dlg || used)
            return;
        used = true;
        poll.stop();
        use(*dlg);
        if (dlg->isVisible())
            dlg->reject();
    });
    poll.start(10);
    form.Action("Hardware2")->trigger();
    EXPECT_TRUE(used) << "the connections dialog did not open";
}

void ClickRow(THardware_Dlg& dlg, int row)
{
    QTreeWidgetItem* item = dlg.NewGrid->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(dlg.NewGrid->viewport(), Qt::LeftButton, {},
                      dlg.NewGrid->visualItemRect(item).center());
}

} // namespace

TEST(DriversAtStartUp, PhidgetsEntriesNameTheirBoard)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    TForm1 form(program.options);
    form.FormShow({});
    TLibraryBrowser& browser = *form.LibraryBrowser();
    ASSERT_TRUE(ShowCategory(browser, 30));

    const std::vector<std::string> boards = {"Interface Kit",  "Accelerometer",  "Temp. Sensor",
                                             "Servo",          "Advanced Servo", "Encoder",
                                             "Spatial Sensor", "Motor Control"};
    std::vector<std::string> entries, oneLine;
    for (const auto& entry : browser.LibraryPanel()->Library().Entries()) {
        entries.push_back(EntryDisplayName(entry.get()));
        oneLine.push_back(DisplayNameOneLine(entry.get()));
    }
    for (const std::string& board : boards) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), "Phidgets\r" + board), entries.end()) << board;
        EXPECT_NE(std::find(oneLine.begin(), oneLine.end(), "Phidgets " + board), oneLine.end()) << board;
    }
    const QStringList found = browser.SearchIndex().Search("phidgets servo");
    EXPECT_TRUE(found.contains("Phidgets Servo")) << found.join(" | ").toStdString();
    EXPECT_TRUE(found.contains("Phidgets Advanced Servo")) << found.join(" | ").toStdString();
}

TEST(DriversAtStartUp, EasyBusAddressIsItsDeviceConnection)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    ScopedLanguage english(kEnglish);
    TForm1 form(program.options);
    form.FormShow({});
    // Placed as the quick search offers it.
    const TSearchIndex& search = form.LibraryBrowser()->SearchIndex();
    ASSERT_GE(search.IndexOf("EasyBus"), 0);
    auto* component =
        dynamic_cast<TBTHardware*>(form.MainSheet()->Add(search.CreateComponent(search.IndexOf("EasyBus"))));
    ASSERT_NE(component, nullptr);
    auto& bus = dynamic_cast<TEasyBus&>(*component->Device);
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) {
            auto* address = PageRecorder::Find<TSpinProp>(page, Translate("Adresse") + " [0..255]");
            ASSERT_NE(address, nullptr);
            address->SetValue(5);
        };
        ASSERT_EQ(component->EditProperties(), kPropOk);
    }
    ASSERT_EQ(bus.BaseAddress, 5);

    // The row shows the address as a device ID; Cancel keeps it, OK takes the typed "1f" as 001F.
    PageRecorder pages;
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TEditProp>(page, "ID")->Text = "1f"; };
    for (QPushButton* THardware_Dlg::*close : {&THardware_Dlg::CancelBtn, &THardware_Dlg::OKBtn}) {
        WithConnectionsDialog(form, [&](THardware_Dlg& dlg) {
            ASSERT_EQ(dlg.NewGrid->topLevelItemCount(), 1);
            const QTreeWidgetItem* row = dlg.NewGrid->topLevelItem(0);
            EXPECT_EQ(row->text(0), "1.EsyB-1");
            EXPECT_EQ(row->text(1), "EasyBus - EBTransmit");
            EXPECT_EQ(row->text(2), "ID");
            EXPECT_EQ(row->text(3), "0005");
            ClickRow(dlg, 0);
            ASSERT_TRUE(dlg.ChangeBtn->isEnabled());
            QTest::mouseClick(dlg.ChangeBtn, Qt::LeftButton);
            EXPECT_EQ(dlg.NewGrid->topLevelItem(0)->text(3), "001F");
            QTest::mouseClick(dlg.*close, Qt::LeftButton);
        });
        EXPECT_EQ(bus.BaseAddress, close == &THardware_Dlg::OKBtn ? 0x1F : 5);
    }
    EXPECT_EQ(bus.Ports[0]->BaseAddress, 0x1F) << "the send port transmits to the address";

    // A compiled program's connection file: written with the keys of a device connection, read back.
    const QString file = program.dir.filePath("Settings/HARDWARE.INI");
    ASSERT_TRUE(SaveCompiledConnections(*form.MainSheet(), file));
    {
        IniFile ini(file);
        EXPECT_EQ(ini.ReadString("1.EsyB-1", "Name", ""), "EasyBus - EBTransmit");
        EXPECT_EQ(ini.ReadString("1.EsyB-1", "Device", ""), "001F");
        EXPECT_FALSE(ini.ValueExists("1.EsyB-1", "Basisadresse"));
        ini.WriteString("1.EsyB-1", "Device", "0003");
        ASSERT_TRUE(ini.UpdateFile());
    }
    ASSERT_TRUE(LoadCompiledConnections(*form.MainSheet(), file));
    EXPECT_EQ(bus.BaseAddress, 3);
    EXPECT_EQ(bus.Ports[0]->BaseAddress, 3);
}
