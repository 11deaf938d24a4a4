// The Kelvo12 configuration dialog offscreen: the groups each mode shows, the language combo, files through
// the dialog's file chooser (a broken one is reported and changes nothing), typed numbers on a German desktop,
// and the USB driver's page, whose COM row and configuration go to the dialog and come back with OK only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/serial/serial_test_support.h"
#include "net/corvel/kelvo12.h"
#include "shell/kelvo12_dlg.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// QComboBox emits activated for a user's pick and not for setCurrentIndex, so the helper sends the
// signal itself. Without it a handler tied to that signal would not run.
void choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

TEST(Kelvo12Dialog, ModesShowTheirGroupsAndTheLanguageComboSwitchesTexts)
{
    QTemporaryDir dir;
    // The language index belongs to the whole process, so the old value is kept here and put back
    // at the end. A later test would otherwise start in English.
    const int language = LanguageIndex();
    TKelvo12Form form(false, false, dir.path() + "/");
    TKelvo12ConfigDlg dlg(form);
    dlg.show();
    // Program and dialog are set to different languages, so the checks can tell the dialog's own
    // texts from the program's setting. The same is done the other way round at the end of the
    // test.
    SetLanguageIndex(kGerman);
    choose(dlg.cbSprache, 1);
    EXPECT_EQ(LanguageIndex(), kGerman) << "the program takes the language only with OK";
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Pondra /Kelvo12 - Configuration"));
    EXPECT_EQ(dlg.cbMemSel->itemText(1), QStringLiteral("Upload permanent to EEPROM"));

    // The program's channel number and the row in lbChannelSelect differ: combo index 3 selects
    // row 8 of the list.
    choose(dlg.channel_combo, 3);
    EXPECT_EQ(dlg.Mode_Combo->count(), 5);
    EXPECT_EQ(dlg.lbChannelSelect->currentRow(), 8);
    choose(dlg.Mode_Combo, kModeAlarm);
    EXPECT_TRUE(dlg.gbAlarm->isVisible());
    EXPECT_FALSE(dlg.gbLimits->isVisible());
    EXPECT_EQ(dlg.Name_Edit->text(), QStringLiteral("B3-ALM"));
    EXPECT_EQ(dlg.Alarm_Combo->count(), 48);

    choose(dlg.channel_combo, 7);
    choose(dlg.Mode_Combo, kModeAdc);
    EXPECT_TRUE(dlg.gbVREF->isVisible());
    EXPECT_TRUE(dlg.gbSensor->isVisible());
    EXPECT_FALSE(dlg.gbAlarm->isVisible());
    // setText does not emit textEdited, so the signal is sent by hand as typing would send it. The
    // label then shows the limit as a hexadecimal number as well, here 0200h, which is 512, while
    // the typed text must stay as it is.
    dlg.High_Edit->setText(QStringLiteral("2.5"));
    emit dlg.High_Edit->textEdited(dlg.High_Edit->text());
    EXPECT_TRUE(dlg.HighLimitLabel->text().endsWith(QStringLiteral(" V = 0200h")));
    EXPECT_EQ(dlg.High_Edit->text(), QStringLiteral("2.5"));
    // Entry 1 of the reference combo brings its own value, so the spin box jumps to 1100 and is
    // locked.
    choose(dlg.VRefCombo, 1);
    EXPECT_FALSE(dlg.VrefSpin->isEnabled());
    EXPECT_EQ(dlg.VrefSpin->value(), 1100);

    // Channel 15 cannot be configured like the others: mode, name and sensor are locked, yet its
    // limits group is still shown.
    choose(dlg.channel_combo, 15);
    EXPECT_FALSE(dlg.Mode_Combo->isEnabled());
    EXPECT_FALSE(dlg.Name_Edit->isEnabled());
    EXPECT_FALSE(dlg.gbSensor->isEnabled());
    EXPECT_TRUE(dlg.gbLimits->isVisible());

    SetLanguageIndex(kEnglish);
    // Switching the texts must not lose the selection, so channel 15 has to be current afterwards
    // too.
    choose(dlg.cbSprache, 0);
    EXPECT_EQ(LanguageIndex(), kEnglish);
    EXPECT_EQ(dlg.gbLimits->title(), QStringLiteral("Grenzwerte"));
    EXPECT_EQ(dlg.channel_combo->currentIndex(), 15);
    SetLanguageIndex(language);
}

TEST(Kelvo12Dialog, FilesGoThroughTheChooserAndBrokenOnesAreReported)
{
    QTemporaryDir dir;
    MessageCapture messages;
    TKelvo12Form form(false, false, dir.path() + "/");
    TKelvo12ConfigDlg dlg(form);
    QString offered;
    // Saving and loading get different names, so a load sees nothing until the test has put a file
    // under the load name. The folder passed in is recorded to check that it is the one given to
    // the form.
    dlg.ChooseFile = [&](bool save, const QString& folder, const QString&) {
        offered = folder;
        return dir.filePath(save ? "saved.KELVO12" : "load.KELVO12");
    };
    choose(dlg.channel_combo, 8);
    choose(dlg.Mode_Combo, kModeDigitalIn);
    dlg.com_Spin->setValue(9);
    dlg.SaveBtnClick();
    EXPECT_EQ(offered, dir.path() + "/");
    // QFile::copy refuses to overwrite, so this also relies on no load file being there yet.
    ASSERT_TRUE(QFile::copy(dir.filePath("saved.KELVO12"), dir.filePath("load.KELVO12")));

    TKelvo12Form other(false, false, dir.path() + "/");
    TKelvo12ConfigDlg second(other);
    second.ChooseFile = dlg.ChooseFile;
    second.LoadBtnClick();
    // The mode is checked in the form's configuration and the COM number in the spin box, so the
    // load has to reach both the data and the controls.
    EXPECT_EQ(other.Config.Channels[8].Mode, kModeDigitalIn);
    EXPECT_EQ(second.com_Spin->value(), 9);
    EXPECT_TRUE(messages.empty());

    QFile broken(dir.filePath("load.KELVO12"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("\x02\xFF", 2);
    broken.close();
    // The marker is set after the good load and exists in no file. If a failing load replaced the
    // configuration before noticing the error, the name would be gone.
    other.Config.Channels[8].Name = "keep";
    second.LoadBtnClick();
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(other.Config.Channels[8].Name, "keep");
}

TEST(Kelvo12Dialog, UsbPageHandsComAndConfigurationBothWays)
{
    ScopedComMap com;
    // This installs the runner through which the device opens the dialog. It is process-wide and
    // is taken out again with nullptr at the end.
    InstallKelvo12Dialogs();
    auto h = DeviceHarness::Make<TZetrix_Kelvo12>();
    auto& dev = h->DeviceAs<TZetrix_Kelvo12>();
    dev.SelectComPort(4);
    dev.Config.Channels[2].Mode = kModeDigitalOut;
    // One call is one complete pass through the property page, with the dialog closed by OK or by
    // Cancel. The pass with Cancel has to come first, because both passes expect COM 4 and a
    // disabled channel 9 at their start.
    const auto edit = [&](bool ok) {
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            TDialogProp* row = PageRecorder::Find<TDialogProp>(page, Translate("Konfiguration"));
            ASSERT_NE(row, nullptr);
            ASSERT_NE(dev.ComRow, nullptr);
            // ChangeClick does not return until the modal dialog is closed. The timer is therefore
            // started before it and fires in the dialog's own event loop, where the dialog is the
            // active modal widget. The captured references stay valid because the click that ends
            // the dialog comes from inside this callback.
            QTimer::singleShot(50, [&] {
                auto* dlg = qobject_cast<TKelvo12ConfigDlg*>(QApplication::activeModalWidget());
                ASSERT_NE(dlg, nullptr);
                EXPECT_EQ(dlg->com_Spin->value(), 4);
                EXPECT_EQ(dlg->Form().Config.Channels[2].Mode, kModeDigitalOut);
                dlg->com_Spin->setValue(7);
                choose(dlg->channel_combo, 9);
                choose(dlg->Mode_Combo, kModeTemperature);
                (ok ? dlg->OKBtn : dlg->CancelBtn)->click();
            });
            row->ChangeClick();
            // The row is checked while the page is still open: the dialog's COM number goes to the
            // row first, 7 after OK and still 4 after Cancel.
            EXPECT_EQ(dev.ComRow->ItemIndex, ok ? 7 : 4);
        };
        h->Component().EditProperties();
    };
    edit(false);
    EXPECT_EQ(dev.Config.Channels[9].Mode, kModeDisabled);
    edit(true);
    EXPECT_EQ(dev.Config.Channels[9].Mode, kModeTemperature);
    // OK hands back the whole configuration, so a channel not touched in the dialog must keep its
    // mode.
    EXPECT_EQ(dev.Config.Channels[2].Mode, kModeDigitalOut);
    SetKelvo12FormRunner(nullptr);
}

TEST(Kelvo12Dialog, TypedNumbersTakeTheCommaOrAPointAndOthersFallBackSilently)
{
    QTemporaryDir dir;
    const int language = LanguageIndex();
    ScopedNumberLocale german(QLocale(QLocale::German, QLocale::Germany));
    MessageCapture messages;
    TKelvo12Form form(false, false, dir.path() + "/");
    TKelvo12ConfigDlg dlg(form);
    dlg.show();
    choose(dlg.cbSprache, 0);
    const auto type = [](QLineEdit* edit, const char* text) {
        edit->setText(QString::fromUtf8(text));
        emit edit->textEdited(edit->text());
    };
    // A text that is no number: the mode's default limit, factor 1, offset 0.
    struct Case {
        int channel, mode;
        double highDefault, lowDefault;
    };
    // The two cases have different fallback limits, 4.0 and 1.0 against 90.0 and 2.0, which shows
    // that the fallback depends on the mode.
    for (const Case& c : {Case{7, kModeAdc, 4.0, 1.0}, Case{2, kModeTemperature, 90.0, 2.0}}) {
        choose(dlg.channel_combo, c.channel);
        choose(dlg.Mode_Combo, c.mode);
        type(dlg.Factor_Edit, "2,5");
        // 2.5 and -0.25 have exact binary forms, so comparing floats for equality is sound here.
        // The same holds for the limits below.
        EXPECT_EQ(form.Current().Factor, 2.5f);
        type(dlg.Offset_Edit, "-0.25");
        EXPECT_EQ(form.Current().Offset, -0.25f);
        type(dlg.High_Edit, " 3,5 ");
        EXPECT_EQ(form.Current().HighLimit, 3.5);
        type(dlg.Low_Edit, "0,5");
        EXPECT_EQ(form.Current().LowLimit, 0.5);

        // A number followed by other characters is rejected as a whole: "2,5x" gives factor 1, not
        // 2.5.
        type(dlg.Factor_Edit, "2,5x");
        EXPECT_EQ(form.Current().Factor, 1.0f);
        type(dlg.Offset_Edit, "");
        EXPECT_EQ(form.Current().Offset, 0.0f);
        type(dlg.High_Edit, "hoch");
        EXPECT_EQ(form.Current().HighLimit, c.highDefault);
        type(dlg.Low_Edit, "-");
        EXPECT_EQ(form.Current().LowLimit, c.lowDefault);
        EXPECT_EQ(dlg.Factor_Edit->text(), QStringLiteral("2,5x")); // the field keeps what was typed
    }
    // OK is accepted although fields still hold unreadable text. Both channels are then read by
    // index, since Current() refers to just the selected one.
    dlg.OKBtn->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(form.Config.Channels[7].Factor, 1.0f);
    EXPECT_EQ(form.Config.Channels[2].HighLimit, 90.0);

    // The upload takes them as well: without a module the network dialog sends nothing and says nothing.
    TKelvo12Form net(true, false, dir.path() + "/");
    TKelvo12ConfigDlg netDlg(net);
    choose(netDlg.channel_combo, 7);
    choose(netDlg.Mode_Combo, kModeAdc);
    type(netDlg.Offset_Edit, "x");
    ASSERT_TRUE(netDlg.UploadBtn->isEnabled());
    netDlg.UploadBtn->click();
    EXPECT_EQ(net.Current().Offset, 0.0f);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    SetLanguageIndex(language);
}
