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
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/main_window.h"

namespace mx::test {

// The makers' card and device libraries, and their controls under the names their devices ask for, in the
// program's drivers folder.
inline void InstallDrivers(const QString& programFolder)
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
