#pragma once
// Every entry of the library as the user reaches it in the main window: the categories of the library menu,
// an entry pressed in the library panel and dropped on the circuit sheet, every other row of its page set to
// another value, and the makers' drivers the tests have fakes of, so that the devices' pages open as on a
// machine with the drivers installed.

#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "core/property_page.h"
#include "core/sheet.h"
#include "platform/ini_file.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/main_window.h"
#include "shell/property_dlg.h"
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

// The rows that choose the port and its line: set with the keys on the page.
inline const std::set<AnsiString> kLineRows = {"COM", "Baud", "Data", "Parity", "Stop"};

// Every other row of a page set to a value that is not the one it shows: the next list entry, one more (or
// less) in a spin row, the other check state, a text with one more letter (texts that hold no number), one
// more line, another colour, a larger bold font, another minute; the rows with a sub-dialog get a frame, a
// terminator, a format or a byte sequence of their own from it.
inline void ChangeOtherRows(TPropPage& page)
{
    for (std::size_t r = 0; r < page.RowList.size(); ++r) {
        TProp& row = *page.RowList[r];
        if (!row.Shown || !row.Enabled || kLineRows.count(row.RowCaption))
            continue;
        const std::size_t rows = page.RowList.size();
        switch (row.Kind()) {
        case TPropKind::Combo:
        case TPropKind::ImageCombo: {
            auto& list = static_cast<TComboProp&>(row);
            if (list.Items.size() > 1)
                list.ItemIndex = (list.ItemIndex + 1) % int(list.Items.size());
            break;
        }
        case TPropKind::Spin: {
            auto& spin = static_cast<TSpinProp&>(row);
            spin.SetValue(spin.Value < spin.Maximum ? spin.Value + 1 : spin.Value - 1);
            break;
        }
        case TPropKind::Check: {
            auto& check = static_cast<TCheckProp&>(row);
            check.Checked = !check.Checked;
            break;
        }
        case TPropKind::Edit: {
            auto& edit = static_cast<TEditProp&>(row);
            if (edit.Text.find_first_of("0123456789") == AnsiString::npos &&
                (edit.MaxLength == 0 || int(edit.Text.size()) < edit.MaxLength))
                edit.Text += "x";
            break;
        }
        case TPropKind::Memo:
            static_cast<TMemoProp&>(row).Lines.push_back("x");
            break;
        case TPropKind::Color: {
            auto& colour = static_cast<TColorProp&>(row);
            colour.Color = colour.Color == 0x204080 ? 0x408020 : 0x204080;
            break;
        }
        case TPropKind::FontName:
            static_cast<TFontNameProp&>(row).FontSize += 3;
            break;
        case TPropKind::FontStyle: {
            auto& style = static_cast<TFontStyleProp&>(row);
            style.Bold = !style.Bold;
            break;
        }
        case TPropKind::DayTime: {
            auto& time = static_cast<TDayTimeProp&>(row);
            time.Minute = (time.Minute + 1) % 60;
            break;
        }
        case TPropKind::Frame:
        case TPropKind::Sync:
        case TPropKind::Format:
        case TPropKind::Dialog:
            row.ChangeClick();
            break;
        default:
            break;
        }
        row.Edited();
        if (page.RowList.size() != rows || page.RowList[r].get() != &row)
            return; // a row laid the page out anew
    }
}

// The sub-dialogs of the rows answer OK with a value of their own.
inline PropPageServices ChangingServices(const PropPageServices& shown)
{
    PropPageServices services = shown;
    services.editFrame = [](const AnsiString&, AnsiString& prefix, AnsiString& suffix) {
        prefix = "<2>";
        suffix = "<3>";
        return true;
    };
    services.editSync = [](const AnsiString&, AnsiString& text) {
        text = "59";
        return true;
    };
    services.editFormat = [](const AnsiString&, TFormat& format, bool, bool&) {
        format.DigitCount += 2;
        format.DecimalCount = (format.DecimalCount + 1) % 5;
        return true;
    };
    services.editSequences = [](const AnsiString&, std::vector<AnsiString>& texts) {
        if (texts.size() > 66)
            texts[66] = "<65><66>";
        return true;
    };
    return services;
}

// While `closer` runs, a dialog other than the shared property dialog (one a device's page opens of its own)
// is left with Escape.
inline void RejectOtherDialogs(QTimer& closer)
{
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (!dynamic_cast<TDefault_Dlg*>(dialog))
                dialog->reject();
    });
}

// The placed component's page opened with "Eigenschaften" and every row but the port and line rows set to
// another value, then OK (`closer`, as RejectOtherDialogs set it up, leaves the other dialogs).
inline void ChangeOtherRowsOnPage(TForm1& form, TBauteil* obj, QTimer& closer)
{
    if (!obj->HasPropertyPage)
        return;
    const PropPageServices shown = GetPropPageServices();
    PropPageServices services = ChangingServices(shown);
    services.showPage = [](TPropPage& page) {
        ChangeOtherRows(page);
        return kPropOk;
    };
    SetPropPageServices(services);
    SelectOnly(*form.MainSheet(), obj);
    closer.start(30);
    form.Action(QStringLiteral("Eigenschaften"))->trigger();
    closer.stop();
    SetPropPageServices(shown);
}

} // namespace mx::test
