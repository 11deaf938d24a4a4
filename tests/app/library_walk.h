#pragma once
// Every entry of the library as the user reaches it in the main window: the categories of the library menu,
// an entry pressed in the library panel and dropped on the circuit sheet, and the makers' drivers the tests
// have fakes of, so that the devices' pages open as on a machine with the drivers installed.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "core/sheet.h"
#include "platform/ini_file.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/main_window.h"
#include "support/test_paths.h"

namespace mx::test {

// The makers' card and device libraries, and their controls under the names their devices ask for, in the
// program's drivers folder.
inline void InstallDrivers(const QString& programFolder)
{
    const QDir drivers(programFolder + QStringLiteral("/drivers"));
    ASSERT_TRUE(drivers.mkpath(QStringLiteral(".")));
    const std::pair<const char*, const char*> fakes[] = {
        {mx::test::FakeLibPath("mx_fake_cbw32"), "cbw32"},       {mx::test::FakeLibPath("mx_fake_labjackud"), "LabJackUD"},
        {mx::test::FakeLibPath("mx_fake_me4000"), "ME4000"},     {mx::test::FakeLibPath("mx_fake_me630"), "ME630"},
        {mx::test::FakeLibPath("mx_fake_me9x"), "ME9x_32"},      {mx::test::FakeLibPath("mx_fake_me1400"), "ME1400"},
        {mx::test::FakeLibPath("mx_fake_me8100"), "ME8100"},     {mx::test::FakeLibPath("mx_fake_me1000"), "ME1000"},
        {mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain"},   {mx::test::FakeLibPath("mx_fake_ftlib"), "FTLib"},
        {mx::test::FakeLibPath("mx_fake_b32e"), "B32E"},         {mx::test::FakeLibPath("mx_fake_k8055"), "K8055D"},
        {mx::test::FakeLibPath("mx_fake_k8061"), "K8061"},       {mx::test::FakeLibPath("mx_fake_k8d"), "K8D"},
        {mx::test::FakeLibPath("mx_fake_qlib32"), "QLIB32"},     {mx::test::FakeLibPath("mx_fake_delib"), "delib"},
        {mx::test::FakeLibPath("mx_fake_etdl"), "ETDL"},         {mx::test::FakeLibPath("mx_fake_wasco"), "Wasco"},
        {mx::test::FakeLibPath("mx_fake_iowkit"), "iowkit"},     {mx::test::FakeLibPath("mx_fake_oldaapi32"), "Oldaapi32"},
        {mx::test::FakeLibPath("mx_fake_ftd2xx"), "ftd2xx"},     {mx::test::FakeLibPath("mx_fake_ch341"), "CH341DLL"},
        {mx::test::FakeLibPath("mx_fake_control"), "phidget21"}, {mx::test::FakeLibPath("mx_fake_control"), "PC20"},
        {mx::test::FakeLibPath("mx_fake_control"), "LIBADX"},    {mx::test::FakeLibPath("mx_fake_control"), "meMPIO"},
        {mx::test::FakeLibPath("mx_fake_control"), "meMADfo"},   {mx::test::FakeLibPath("mx_fake_control"), "meMADDA"},
        {mx::test::FakeLibPath("mx_fake_control"), "ljackuwx"},  {mx::test::FakeLibPath("mx_fake_control"), "AD_USB2XX"},
        {mx::test::FakeLibPath("mx_fake_control"), "AD_USB"},
    };
    for (const auto& [fake, name] : fakes)
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(fake), drivers.filePath(QStringLiteral("lib%1.so").arg(name))))
            << name;
}

// A program folder in which every device's page opens as on a machine with the makers' drivers installed, and
// the module search of the Corvel pages asks where nobody answers.
inline void PrepareDevicePages(const QString& programFolder)
{
    IniFile corvel(programFolder + QStringLiteral("/Settings/Corvel.ini"));
    corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
    corvel.UpdateFile();
    InstallDrivers(programFolder);
}

// The categories of the library menu's items, by walking the menu the user opens.
inline std::vector<QAction*> LibraryCategoryItems(TForm1& form)
{
    std::vector<QAction*> items;
    for (QAction* group : form.LibraryBrowser()->LibraryMenu()->actions())
        if (group->menu())
            for (QAction* item : group->menu()->actions())
                if (!item->isSeparator())
                    items.push_back(item);
    return items;
}

// Presses entry i of the category the library panel shows and drops it on the main sheet (a device's page
// opens at once). The placed object, or nullptr.
inline TBauteil* PlaceLibraryEntry(TForm1& form, int i)
{
    TLibraryPanel& shown = *form.LibraryPanel();
    TPlatine* sheet = form.MainSheet();
    const QPoint onName = shown.ToDevice().map(QPoint(TLibraryPanel::kNameLeft + 30, shown.NameLine(i) - 40));
    const std::size_t before = sheet->Objects().size();
    QTest::mouseClick(&shown, Qt::LeftButton, {}, onName);
    if (sheet->Objects().size() == before)
        return nullptr;
    TBauteil* placed = sheet->Objects()[before].get();
    sheet->EndDrag(true); // the click on the sheet that drops it
    return placed;
}

// The object alone selected on its sheet.
inline void SelectOnly(TPlatine& sheet, TBauteil* obj)
{
    sheet.SelectAllObjects(false);
    sheet.SelectObject(obj, true);
}

} // namespace mx::test
