// Every dialog the user opens, in German, English and French at the desktop's default font: each text can be
// read whole, lies inside its parent and under no other control, and no dialog is taller than a 1000-pixel
// screen or reaches beyond its screen. The program starts as it does for the user (the main window, the front
// panel and the dialogs its start-up installs) and each dialog is opened the way the user opens it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "app/manual_program.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "instruments/projector.h"
#include "instruments/switch_times_dlg.h"
#include "instruments/yt_recorder.h"
#include "io/hardware_component.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/sizer.h"
#include "panel/switch_dlg.h"
#include "platform/ini_file.h"
#include "shell/byteseq_dlg.h"
#include "shell/com_ports_dlg.h"
#include "shell/compile_dlg.h"
#include "shell/correction_dlg.h"
#include "shell/dll_dlg.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/format_dlg.h"
#include "shell/frame_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/i2c_editor_dlg.h"
#include "shell/info_dlg.h"
#include "shell/kelvo12_dlg.h"
#include "shell/language_dlg.h"
#include "shell/lcd_dlg.h"
#include "shell/main_window.h"
#include "shell/memory_dlg.h"
#include "shell/modbus_list_dlg.h"
#include "shell/object_list.h"
#include "shell/opc_client_dlg.h"
#include "shell/parts_list_window.h"
#include "shell/pin_port_dlg.h"
#include "shell/property_dlg.h"
#include "shell/select_corvel_dlg.h"
#include "shell/shell_tools.h"
#include "shell/updater_dlg.h"
#include "support/modal_dialog.h"
#include "support/text_fit.h"

using namespace mx;
using namespace mx::test;

namespace {

const char* const kLanguageNames[] = {"German", "English", "French"};

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           ", " + std::to_string(r.y());
}

class DialogTexts : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        SetRuntimeMode(false);
        SetRunActive(false);
        // The language holds for the whole run: the start-up below makes every dialog in it.
        SetLanguageIndex(GetParam());
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        previousServices = SetPropPageServices({});
        propertyDialog = std::make_unique<TDefault_Dlg>();
        InstallPropPageServices(propertyDialog.get());
        propertyDialog->RuntimeMode = [] { return IsRuntimeMode(); };
        InstallI2CEditor();
        InstallModbusListEditor();
        InstallOpcClientDialog();
        InstallLcdEditor();
        InstallMemoryEditor();
        InstallCorrectionEditor();
        InstallPinPortDialog(*propertyDialog);
        frameDialog = InstallFrameDialog();
        corvelDialog = InstallCorvelSelectDialog();
        InstallKelvo12Dialogs();
        dravo18 = InstallDravo18ConfigForm();
        InstallUserLibraryDialog();
        form = std::make_unique<TForm1>(program.options);
        InstallManufacturerDialog(form.get());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    }
    void TearDown() override
    {
        form.reset();
        dravo18.reset();
        corvelDialog.reset();
        frameDialog.reset();
        SetPropPageServices(previousServices);
        propertyDialog.reset();
        SetLanguageIndex(kGerman);
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // `open` shows the dialog of class D modally: it is looked at once it is up, `then` works in it (opens
    // what it opens), and Escape closes it.
    template <class D>
    void expectDialog(const std::string& what, const std::function<void()>& open,
                      std::function<void(D&)> then = {})
    {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = dynamic_cast<D*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            poll.stop();
            seen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg)) << what;
            check(*dlg, what);
            if (then)
                then(*dlg);
            if (dlg->isVisible())
                QTest::keyClick(dlg, Qt::Key_Escape);
            if (dlg->isVisible())
                dlg->reject();
        });
        poll.start(10);
        open();
        poll.stop();
        EXPECT_TRUE(seen) << what << " did not open";
    }
    void check(QWidget& dlg, const std::string& what)
    {
        for (const std::string& finding : UnreadableTexts(dlg))
            ADD_FAILURE() << kLanguageNames[GetParam()] << ", " << what << ": " << finding;
        const int least = std::max(dlg.minimumSize().height(), dlg.minimumSizeHint().height());
        EXPECT_LE(least, kSmallScreenHeight - kDesktopReserve) << what << " is taller than a small screen";
        // OK and Cancel are on the screen.
        const QRect room = dlg.screen()->availableGeometry();
        const QRect frame = dlg.frameGeometry();
        EXPECT_TRUE(frame.top() >= room.top() && frame.bottom() <= room.bottom())
            << what << " reaches beyond the screen: " << Text(frame) << " on " << Text(room);
    }

    // The element placed on the panel, opened with a double click on its frame while the panel is edited.
    template <class D> void openElement(const char* className, std::function<void(D&)> then = {})
    {
        TDesign* design = panel->RootDesign();
        TFP_Element* element = design->AddElement(className);
        ASSERT_NE(element, nullptr) << className;
        design->SelectElement(design->IndexOfElement(element));
        TSizer* frame = design->FrameOf(element);
        ASSERT_NE(frame, nullptr);
        expectDialog<D>(
            className, [frame] { QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center()); },
            then);
        design->DeselectByElement(element);
    }

    // The component placed on the circuit sheet, selected, and opened with the component menu's
    // "Eigenschaften".
    template <class D> void openComponent(const char* className, std::function<void(D&)> then = {})
    {
        std::unique_ptr<TBauteil> stored = CreateStoredObject(className);
        ASSERT_NE(stored, nullptr) << className;
        TBauteil* component = stored.get();
        TPlatine* sheet = form->MainSheet();
        sheet->Add(std::move(stored));
        sheet->SelectAllObjects(false);
        sheet->SelectObject(component, true);
        expectDialog<D>(
            className, [this] { form->Action(QStringLiteral("Eigenschaften"))->trigger(); }, then);
    }

    // The device's page, and the dialog its row opens.
    template <class D>
    void openRow(const char* className, const AnsiString& caption, std::function<void(D&)> then = {})
    {
        openComponent<TDefault_Dlg>(className, [&](TDefault_Dlg& page) {
            TPropEditor* r = row(page, caption);
            ASSERT_NE(r, nullptr);
            expectDialog<D>(
                std::string(className) + " " + caption, [r] { click(r->ChangeBtn); }, then);
        });
    }

    template <class D> void openFromMenu(const char* action, const char* what)
    {
        expectDialog<D>(what, [this, action] { form->Action(QString::fromLatin1(action))->trigger(); });
    }
    // The row of the page shown in the property dialog.
    static TPropEditor* row(TDefault_Dlg& page, const AnsiString& caption)
    {
        for (TPropEditor* editor : page.PropScrollbox->Editors())
            if (editor->Prop().RowCaption == caption)
                return editor;
        ADD_FAILURE() << "no row " << caption;
        return nullptr;
    }
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    ManualProgram program;
    MessageCapture messages;
    PropPageServices previousServices;
    std::unique_ptr<TDefault_Dlg> propertyDialog;
    std::unique_ptr<TPanelDlg> frameDialog;
    std::unique_ptr<TSelectCorvelDlg> corvelDialog;
    std::unique_ptr<Dravo18ConfigFormSlot> dravo18;
    std::unique_ptr<TForm1> form;
    TFrontplatte* panel = nullptr;
};

} // namespace

// The dialogs of the front panel: each element's own dialog or its page in the shared property dialog, the
// panel's frame and options, the recorder's print preview with its inscription and an annotation.
TEST_P(DialogTexts, FrontPanelDialogs)
{
    openElement<TProjektor_Dlg>("TProjektor", [](TProjektor_Dlg& dlg) {
        // The form's 445 x 296 and the buttons' 80 x 25 are the least; the texts may ask for more.
        EXPECT_GE(dlg.width(), 445);
        EXPECT_EQ(dlg.height(), 296);
        for (QPushButton* b : {dlg.AddBtn, dlg.DelBtn, dlg.UpBtn, dlg.DownBtn}) {
            EXPECT_GE(b->width(), 80);
            EXPECT_EQ(b->height(), 25);
        }
    });
    openElement<TWochenUhr_Dlg>("TWochenSchaltuhr");
    openElement<TWochenUhr_Dlg>("TTagesSchaltuhr");
    openElement<TSchalterDlg>("TSchalter");
    for (const char* page : {"TPLED", "TMeter", "TNumEingabe", "TNumDisplay", "TPoti", "TAuswahlliste",
                             "TBeschriftung", "TTabelle", "TFPGraf", "TStiftplotter"})
        openElement<TDefault_Dlg>(page);
    expectDialog<TPanelDlg>("frame and background", [this] { EditSelectionFrame(*panel->RootDesign()); });
    openFromMenu<TDefault_Dlg>("Eigenschaften1", "panel options");

    // The recorder's buttons and annotations answer the mouse while the panel runs.
    auto* recorder = dynamic_cast<TFPGraf*>(panel->RootDesign()->AddElement("TFPGraf"));
    ASSERT_NE(recorder, nullptr);
    panel->SetRunMode(true);
    expectDialog<TPreviewDlg>(
        "recorder print preview", [recorder] { click(recorder->ControlBar->SB_Print); },
        [this](TPreviewDlg& preview) {
            expectDialog<TprTextDlg>("printout inscription", [&preview] { click(preview.TextBtn); });
        });
    TKommentar* note = recorder->Chart->Raster->AddAnnotation(40, 40);
    expectDialog<TKommentarDlg>(
        "annotation", [note] { QTest::mouseDClick(note, Qt::LeftButton, {}, note->rect().center()); });
    panel->SetRunMode(false);
}

// The main window's dialogs: printing, compiling, the object and parts lists, the hardware connections, the
// COM ports, the supported hardware, the update and the about box.
TEST_P(DialogTexts, MainWindowDialogs)
{
    openFromMenu<TPreviewDlg>("Drucken1", "sheet print preview");
    openFromMenu<TCompiler>("Compilieren", "compiler");
    openFromMenu<TObjektliste>("Anwendung1", "object list");
    openFromMenu<THardware_Dlg>("Hardware2", "hardware connections");
    openFromMenu<TComPorts_Dlg>("ComPorts1", "COM ports");
    // The parts list is a window of its own beside the main window.
    form->Action(QStringLiteral("Stueckliste"))->trigger();
    TSList& parts = form->Tools().PartsListWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parts));
    check(parts, "parts list");
    parts.close();
    openFromMenu<QDialog>("UntersttzeHardware1", "supported hardware");
    openFromMenu<TIUpdater>("InternetUpdate1", "update");
    openFromMenu<TInfoDlg>("Info1", "about box");
    // No menu offers the language dialog; it is looked at as its class makes it.
    expectDialog<TLanguageDlg>("language", [this] { TLanguageDlg(form.get()).exec(); });
}

// The pages of the circuit's components in the shared property dialog and the dialogs components open
// themselves.
TEST_P(DialogTexts, ComponentDialogs)
{
    openComponent<TDefault_Dlg>("TBTAnd");
    openComponent<TI2C_Dlg>("TBT_I2C_Master");
    openComponent<THexEditor>("TBTRAM");
    openComponent<TKorrekturtabelleDlg>("TBTKorrekturtabelle");
    openComponent<TDLLDlg>("TBTDLL");
}

// The pages of devices, their pins and ports with each port in turn, and the dialogs their rows open.
TEST_P(DialogTexts, DeviceDialogs)
{
    for (const char* device : {"TK8000", "TZetrix_Dravo18"})
        openComponent<TDefault_Dlg>(device, [this](TDefault_Dlg& page) {
            expectDialog<TPinPortDlg>(
                "pins and ports", [&page] { click(page.PinBtn); },
                [this](TPinPortDlg& pins) {
                    // Each port with its first pin: a digital one, an analog one with its range.
                    QListWidget* ports = pins.PinEdit->PortList;
                    for (int i = 0; i < ports->count(); ++i) {
                        QTest::mouseClick(ports->viewport(), Qt::LeftButton, {},
                                          ports->visualItemRect(ports->item(i)).center());
                        check(pins, "pins and ports, port " + ports->item(i)->text().toStdString());
                    }
                    // The group box's 65 and the button's 120 x 25 are the least.
                    EXPECT_GE(pins.PinEdit->GroupBox->height(), 65);
                    EXPECT_GE(pins.PinEdit->ConfigBtn->width(), 120);
                    EXPECT_GE(pins.PinEdit->ConfigBtn->height(), 25);
                });
        });
    openRow<TDravo18ConfigForm>("TZetrix_Dravo18", Translate("Konfiguration"));
    openRow<TModbusRequestListDlg>(
        "TModbusList", Translate("Konfiguration"), [this](TModbusRequestListDlg& editor) {
            QTreeWidgetItem* sequence = editor.Tree->topLevelItem(2);
            QTest::mouseClick(editor.Tree->viewport(), Qt::LeftButton, {},
                              editor.Tree->visualItemRect(sequence).center());
            click(editor.btnNew);
            check(editor, "Modbus request list after New");
            expectDialog<TDlgModbusTest>("Modbus test",
                                         [&editor] { click(editor.findChild<QToolButton*>("btnTest")); });
        });
    openRow<TLCDDlg>("TLCD", Translate("Konfiguration"), [this](TLCDDlg& lcd) {
        // A "FLOAT" insert: it has a format.
        QListWidgetItem* kind = lcd.lbInsertType->item(3);
        QTest::mouseClick(lcd.lbInsertType->viewport(), Qt::LeftButton, {},
                          lcd.lbInsertType->visualItemRect(kind).center());
        click(lcd.AddBtn);
        expectDialog<TLCDFormatDLG>("LCD insert format", [&lcd] { click(lcd.FormatBtn); });
    });
    openRow<TKelvo12ConfigDlg>("TZetrix_Kelvo12", Translate("Konfiguration"));
    openRow<TFrame_Dlg>("TComRequestResponse", Translate("Rahmen"));
    openRow<TSync_Dlg>("TComRequestResponse", Translate("Trennzeichen"));
    openRow<TByte_Dlg>("TComBytefolgeSenden", Translate("Abfolgen"));
    openRow<TFormatDlg>("TComZahlSenden", Translate("Format"));
    openComponent<TOPCclientDlg>("TOPC_DA2_ReadClient");
    // The module search asks where nobody answers: the selection comes up empty.
    IniFile corvel(program.dir.filePath("Settings/Corvel.ini"));
    corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
    corvel.UpdateFile();
    openComponent<TDefault_Dlg>("TZetrix_Portix18_NET", [this](TDefault_Dlg& page) {
        TPropEditor* select = row(page, page.PropScrollbox->Page()->Caption);
        ASSERT_NE(select, nullptr);
        expectDialog<TSelectCorvelDlg>("Corvel module selection", [select] { click(select->ChangeBtn); });
    });
    // The manufacturer's links of the device chosen on the sheet, from the component menu.
    expectDialog<THerstellerDlg>("manufacturer links", [this] {
        form->Action(QStringLiteral("HerstellerDatenblattVertrieb1"))->trigger();
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogTexts, ::testing::Values(kGerman, kEnglish, kFrench),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kLanguageNames[info.param]);
                         });
