/*
 * Drives the hardware dialog and the manufacturer link dialog through their widgets, without a
 * user. The first test runs the modal dialog and works it from a timer callback, with PageRecorder
 * answering the property page. The second replaces the function that opens web links, so clicks
 * are recorded and no browser starts.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "core/translation.h"
#include "io/hardware_connections.h"
#include "io/manufacturer_links.h"
#include "platform/ini_file.h"
#include "shell/hardware_dlg.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

TEST(HardwareDialog, ListSelectionAndChange)
{
    BuildTranslationTable();
    ScopedLanguage english(kEnglish);
    QTemporaryDir dir;
    const QString file = dir.filePath("c.ini");
    {
        IniFile ini(file);
        ini.WriteString("1.LPT1", "Name", "LPT port");
        ini.WriteString("1.LPT1", "Basisadresse", "0378");
        ini.WriteString("2.DMM1", "Name", "Multimeter");
        ini.WriteString("2.DMM1", "COM", "3");
        ini.UpdateFile();
    }
    THardwareConnections model;
    model.LoadConnections(file);
    PageRecorder pages;
    // Plays the user on the property page that the Change button opens; "3bc" must come back as
    // 03BC.
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TEditProp>(page, "PORT")->Text = "3bc"; };

    THardware_Dlg dlg;
    bool checked = false;
    // Queued before Execute, the callback runs once the dialog's event loop is turning. It has to
    // press OK at the end, or Execute would not return.
    QTimer::singleShot(0, &dlg, [&] {
        // The header is kept apart from the items, so item 0 shows Grid row 1, while SelectRows
        // and SelectedRows use Grid numbers.
        EXPECT_EQ(dlg.NewGrid->topLevelItemCount(), 2);
        EXPECT_EQ(dlg.NewGrid->headerItem()->text(2), "Connection");
        EXPECT_EQ(dlg.NewGrid->topLevelItem(1)->text(3), "3");
        EXPECT_EQ(dlg.ChangeBtn->text(), "&Modify...");
        EXPECT_FALSE(dlg.ChangeBtn->isEnabled());
        dlg.SelectRows({1, 2});
        EXPECT_FALSE(dlg.ChangeBtn->isEnabled()); // different kinds
        dlg.SelectRows({1});
        EXPECT_TRUE(dlg.ChangeBtn->isEnabled());
        dlg.ChangeBtn->click();
        EXPECT_EQ(dlg.NewGrid->topLevelItem(0)->text(3), "03BC");
        EXPECT_EQ(dlg.SelectedRows(), std::vector<int>{1}); // the selection survives the rebuild
        checked = true;
        dlg.OKBtn->click();
    });
    EXPECT_EQ(dlg.Execute(model), kPropOk);
    // Without this flag the test could pass although the checks in the callback never ran.
    EXPECT_TRUE(checked);
    EXPECT_EQ(dlg.windowTitle(), "Hardware");
    EXPECT_EQ(model.Grid[1][3], "03BC");
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(pages.pages[0].caption, "LPT port");
}

TEST(HardwareDialog, ManufacturerDialogOpensLinksOnlyOnClick)
{
    ScopedLanguage german(kGerman);
    TManufacturerLinks links;
    links.Caption = "LPT port";
    // Three cases for the buttons: an empty entry and a file address leave theirs disabled, the
    // web address enables it.
    links.Links = {"", "https://maker.example", "file:///etc/passwd"};
    std::vector<QUrl> opened;
    auto previous = SetWebLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    {
        THerstellerDlg dlg(links);
        EXPECT_EQ(dlg.Group->title(), QString::fromUtf8("Internet aufrufen..."));
        EXPECT_EQ(dlg.LinkBtn[0]->text(), "Link 1");
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(dlg.LinkBtn[0]->isEnabled());
        EXPECT_TRUE(dlg.LinkBtn[1]->isEnabled());
        EXPECT_FALSE(dlg.LinkBtn[2]->isEnabled());
        dlg.LinkBtn[1]->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].toString(), "https://maker.example");
        // Typing a web address enables the button at once, but links receives the text through
        // TakeLinks.
        dlg.LinkEdit[0]->setText("http://other.example");
        EXPECT_TRUE(dlg.LinkBtn[0]->isEnabled());
        dlg.TakeLinks();
    }
    EXPECT_EQ(links.Links[0], "http://other.example");
    // The replacement refers to the local vector opened, so the earlier opener must be back before
    // that vector goes out of scope.
    SetWebLinkOpener(previous);
}
