// Every dialog the user opens, in German, English and French at the desktop's font of 9, 10 and 11 points:
// each text can be read whole, lies inside its parent and under no other control, and no dialog is taller
// than a 1000-pixel screen or reaches beyond its screen. The program starts as it does for the user (the main
// window, the front panel and the dialogs its start-up installs) and each dialog is opened the way the user
// opens it.

#include "app/dialog_texts.h"

using namespace mx;
using namespace mx::test;

namespace {

class DialogTexts : public DialogSession, public ::testing::WithParamInterface<TextLook> {
protected:
    TextLook look() const override { return GetParam(); }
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

// The main window and its dialogs: printing, compiling, the object and parts lists, the hardware connections,
// the COM ports, the supported hardware, the update and the about box.
TEST_P(DialogTexts, MainWindowDialogs)
{
    // The main window itself, with the library shown ("<<<") and hidden (">>>").
    auto* libraryButton = form->findChild<QToolButton*>(QStringLiteral("CloseBibo"));
    ASSERT_NE(libraryButton, nullptr);
    EXPECT_EQ(libraryButton->text(), QStringLiteral("<<<"));
    check(*form, "main window");
    click(libraryButton);
    EXPECT_EQ(libraryButton->text(), QStringLiteral(">>>"));
    check(*form, "main window, library hidden");
    click(libraryButton);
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
                    lookAtEachPort(pins, "pins and ports");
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
        TPropEditor* select = PageRow(page, page.PropScrollbox->Page()->Caption);
        ASSERT_NE(select, nullptr);
        expectDialog<TSelectCorvelDlg>("Corvel module selection", [select] { click(select->ChangeBtn); });
    });
    // The manufacturer's links of the device chosen on the sheet, from the component menu.
    expectDialog<THerstellerDlg>("manufacturer links", [this] {
        form->Action(QStringLiteral("HerstellerDatenblattVertrieb1"))->trigger();
    });
}

// Also at 11 points: a desktop with a larger font.
INSTANTIATE_TEST_SUITE_P(Languages, DialogTexts, ::testing::ValuesIn(TextLooks({9, 10, 11})),
                         [](const ::testing::TestParamInfo<TextLook>& info) { return LookName(info.param); });
