// Every file dialog of the program, opened in German the way its button, row or menu item opens it: the name
// field reads exactly the name the dialog was given, extension included, whether or not that extension is the
// first filter's; the file-type list reads each filter as the program words it, once ("Datei (*.*)", never
// "Datei (*.*) (*.*)", never "Textdateien" for "Textdateien (*.txt)"). Each dialog is left with Escape.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "components/files/audio.h"
#include "components/files/file_components.h"
#include "components/files/program_start.h"
#include "components/files/sampler.h"
#include "drivers/makers/serai/serai_usb.h"
#include "instruments/media/media_player.h"
#include "instruments/pen_plotter.h"
#include "instruments/projector.h"
#include "instruments/table.h"
#include "instruments/yt_recorder.h"
#include "io/hardware_component.h"
#include "net/corvel/kelvo12_form.h"
#include "panel/decorations.h"
#include "panel/front_host.h"
#include "panel/frontplatte.h"
#include "panel/switch_dlg.h"
#include "platform/text.h"
#include "shell/correction_dlg.h"
#include "shell/dll_dlg.h"
#include "shell/kelvo12_dlg.h"
#include "shell/memory_dlg.h"
#include "shell/modbus_list_dlg.h"
#include "shell/parts_list_window.h"
#include "shell/shell_tools.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

using Texts = std::vector<std::string>;

// What a file dialog showed when it came.
struct Seen {
    // Stays false when no dialog came; the other fields then keep their defaults, so a test has to
    // look at this one before it trusts an empty name or a false `save`.
    bool came = false;
    bool save = false;
    std::string name; // the name field
    Texts filters;    // the file-type list
};

// Runs `open`, which opens a file dialog (from inside a page too); what the dialog shows, then Escape.
Seen Watch(const std::function<void()>& open)
{
    // Shared with the callback, so the result is still alive if the dialog shows only after the
    // wait below has given up and this function has returned.
    auto seen = std::make_shared<Seen>();
    // Registered before `open` runs: an `open` that runs its dialog modally comes back only once
    // the dialog is closed, so reading it and pressing Escape must happen from inside the
    // callback.
    WhenShown<QFileDialog>([seen](QFileDialog& dialog) {
        seen->came = true;
        seen->save = dialog.acceptMode() == QFileDialog::AcceptSave;
        // The two object names looked up here belong to the widgets of Qt's own, non-native file
        // dialog. Where one isn't found, its field stays empty and the comparison with an expected
        // text fails.
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            seen->name = name->text().toStdString();
        // Taken in the order of the list, so the tests' comparison covers the order and number of
        // filters as well as their wording.
        if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < types->count(); ++i)
                seen->filters.push_back(types->itemText(i).toStdString());
        // Last, because Escape closes the dialog and its widgets have to be read before that.
        QTest::keyClick(&KeysOf(dialog), Qt::Key_Escape);
    });
    open();
    // After a modal `open` the condition already holds. After one that returns at once, the wait
    // keeps the event loop running for up to 30 seconds so the dialog can show. A timeout is
    // reported without ending the caller.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen->came; }, 30000)) << "no file dialog came";
    return *seen;
}

// The page `openPage` opens, its row `row`'s "…" clicked; the page is left with Escape.
Seen FromRow(const std::function<void()>& openPage, const char* row)
{
    // Lives outside the callback, which fills it by reference while openPage() is still inside the
    // page's modal loop.
    Seen seen;
    AtNextModalDialog([&](QWidget& w) {
        auto* page = qobject_cast<TDefault_Dlg*>(&w);
        // An ASSERT in here leaves the callback only, not the test; `seen` then keeps came ==
        // false, which the caller checks.
        ASSERT_NE(page, nullptr) << "no page";
        TPropEditor* editor = PageRow(*page, QToAnsi(QString::fromUtf8(row)));
        ASSERT_NE(editor, nullptr);
        // A row can hold further tool buttons, so the one wanted is told by its text.
        QToolButton* browse = nullptr;
        for (auto* b : editor->findChildren<QToolButton*>())
            if (b->text() == QStringLiteral("…"))
                browse = b;
        ASSERT_NE(browse, nullptr) << row << " has no \"…\"";
        // Two modal loops are nested here: the click opens the file dialog on top of the page, and
        // Watch returns after Escape has closed that dialog. Only then may the next Escape go to
        // the page.
        seen = Watch([browse] { QTest::mouseClick(browse, Qt::LeftButton); });
        QTest::keyClick(&KeysOf(w), Qt::Key_Escape);
    });
    openPage();
    return seen;
}

// Runs the German editor with the program's own file dialogs and supplies what the tables below
// need: a folder with awkward letters, and builders that put a path into a component and open its
// page. The builders return functions taking the path, so a table can hold them without opening
// anything, and each name is tried on a component placed anew.
class FileDialogNames : public GermanEditorSession {
protected:
    // The program's own file dialog, not the fixture's answer.
    void beforeStart() override { program.options.fileDialog = nullptr; }

    // A folder with ß, µ and accents, made.
    QString folder()
    {
        const QString f = program.dir.filePath(QStringLiteral("Maße in µm/Prüfstand é"));
        // Makes both levels, "Maße in µm" and "Prüfstand é", and also succeeds when they already
        // exist.
        EXPECT_TRUE(QDir().mkpath(f));
        return f;
    }

    // A component placed on the main sheet and chosen, as its page opens on "Eigenschaften".
    template <class T> T* chosen(const char* className)
    {
        T* c = addToSheet<T>(className, QPoint(2000, 2000));
        EXPECT_NE(c, nullptr) << className;
        if (c) {
            // Nothing here removes the components placed for earlier names, all at the same point.
            // Clearing the selection first leaves this one alone selected, so "Eigenschaften"
            // opens its page and not another's.
            form->MainSheet()->SelectAllObjects(false);
            form->MainSheet()->SelectObject(c, true);
        }
        return c;
    }
    // Opens the page of a SERAI USB box's hardware component placed anew, its firmware file for port C as
    // input or output being the path.
    std::function<void(const QString&)> seraiPage(bool portCOutput)
    {
        return [this, portCOutput](const QString& path) {
            // A static call: the path is held for the class, not in the component, so it is set
            // without an instance and before the page is opened. The flag picks which of the two
            // firmware files is meant.
            TSerai812_USB::SetFirmwareFile(portCOutput, path);
            std::unique_ptr<TBauteil> stored = CreateStoredObject("TSerai812_USB");
            // `stored` owns the component until Add takes it over; `hw` is a plain pointer to the
            // same object and goes on being used for layout and selection after the move.
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            hw->X = hw->Y = 2000;
            form->MainSheet()->Add(std::move(stored));
            SheetBuilder(*form->MainSheet()).Relayout(hw);
            form->MainSheet()->SelectAllObjects(false);
            form->MainSheet()->SelectObject(hw, true);
            form->Action(QStringLiteral("Eigenschaften"))->trigger();
        };
    }
    // Opens the page of a component placed anew whose `file` holds the path.
    template <class T>
    std::function<void(const QString&)> componentPage(const char* className, AnsiString T::*file)
    {
        return [this, className, file](const QString& path) {
            if (T* c = chosen<T>(className)) {
                // The member pointer says which field gets the path, so one component can serve
                // two rows: TBTEXE is tested once with FileName and once with Parameters. It is
                // set before the page opens, as the page shows what the field holds then.
                c->*file = QToAnsi(path);
                form->Action(QStringLiteral("Eigenschaften"))->trigger();
            }
        };
    }
};

// Names a dialog is given: with the first filter's extension (any one for "*.*"), with another, and without
// one.
struct Given {
    // Together the three names catch a dialog that swaps or adds an extension. For the sampler's
    // "*.smp", "Prüfung.smp" fits the filter, "Prüfung.wav" must not turn into ".smp", and
    // "Prüfung" must not gain one. Several `other` names differ only in case, as "Glocke.WAV"
    // does, so a changed case fails too.
    const char* matching;
    const char* other;
    const char* bare;
};

} // namespace

// Every file row of every page: each name the row holds is the one the dialog proposes; the filters read as
// the page words them.
TEST_F(FileDialogNames, EveryFileRowProposesItsNameAndItsFiltersAsWorded)
{
    const QString in = folder();
    const Texts datei{"Datei (*.*)"};
    struct Row {
        const char* what;
        // The row's caption exactly as the page shows it, by which FromRow finds the row; `what`
        // serves only the failure trace.
        const char* row;
        bool save;
        Texts filters;
        Given names;
        // Puts the path into what the row shows and opens its page.
        std::function<void(const QString& path)> open;
    };
    const std::vector<Row> rows = {
        {"Datei Bytes lesen",
         "Datei [*.*]",
         false,
         datei,
         {"Größe µ.csv", "Größe µ.CSV", "Größe µ"},
         componentPage("TBTFileRead", &TBTFileRead::FileName)},
        {"Datei Zeile lesen",
         "Datei [*.*]",
         false,
         datei,
         {"Zählerstand.txt", "Zählerstand.log", "Zählerstand"},
         componentPage("TBTFileReadLine", &TBTFileReadLine::FileName)},
        {"Datei Bytes schreiben",
         "Datei [*.*]",
         true,
         datei,
         {"neu.csv", "neu.CSV", "neu"},
         componentPage("TBTFileWrite", &TBTFileWrite::FileName)},
        {"Sampler",
         "Datei [*.smp]",
         true,
         {"Sample (*.smp)"},
         {"Prüfung.smp", "Prüfung.wav", "Prüfung"},
         componentPage("TBTSampler", &TBTSampler::SampleFileName)},
        {"Soundmodul",
         "Datei [*.wav]",
         false,
         {"Wave (*.wav)"},
         {"Glocke.wav", "Glocke.WAV", "Glocke"},
         componentPage("TBTSound", &TBTSound::WaveFile)},
        {"Programm starten",
         "Datei [*.*]",
         false,
         datei,
         {"start.sh", "start.py", "start"},
         componentPage("TBTEXE", &TBTEXE::FileName)},
        {"Programm starten, Parameter",
         "Parameter",
         false,
         datei,
         {"Messung.csv", "Messung.ini", "Messung"},
         componentPage("TBTEXE", &TBTEXE::Parameters)},
        {"SERAI USB, Firmware Eingang",
         "Firmware (Port C Eingang)",
         false,
         {"Intel-HEX (*.hex;*.ihx)"},
         {"Serai ä.hex", "Serai ä.HEX", "Serai ä"},
         seraiPage(false)},
        {"SERAI USB, Firmware Ausgang",
         "Firmware (Port C Ausgang)",
         false,
         {"Intel-HEX (*.hex;*.ihx)"},
         {"Serai ö.ihx", "Serai ö.bin", "Serai ö"},
         seraiPage(true)},
        {"Y(t)-Schreiber",
         "Datei",
         false,
         {"Graph (*.GRF)"},
         {"Kurve.GRF", "Kurve.grf", "Kurve"},
         [](const QString& p) {
             // Instruments need no sheet here: a local object is enough, and it outlives its page
             // because EditElementProperties() returns after the page is closed.
             TFPGraf graf;
             graf.ImportFile = QToAnsi(p);
             graf.EditElementProperties();
         }},
        {"Tabelle, MS-Word",
         "MS-Word",
         false,
         {"*.DOT"},
         {"Brief.DOT", "Brief.dotx", "Brief"},
         [](const QString& p) {
             TTabelle table;
             table.WordTemplate = QToAnsi(p);
             table.EditElementProperties();
         }},
        {"Tabelle, MS-Excel",
         "MS-Excel",
         false,
         {"*.XLT"},
         {"Liste.XLT", "Liste.xlsx", "Liste"},
         [](const QString& p) {
             TTabelle table;
             table.ExcelTemplate = QToAnsi(p);
             table.EditElementProperties();
         }},
        {"Medienwiedergabe",
         "Datei [*.*]",
         false,
         {"Media (*.*)"},
         {"Film.mp4", "Film.MP4", "Film"},
         [](const QString& p) {
             TMediPlayer player;
             player.FileName = QToAnsi(p);
             player.EditElementProperties();
         }},
        {"Bild",
         "Bitmap",
         false,
         {"Bitmap (*.bmp)", "Bitmap (*.gif)", "Bitmap (*.jpg)"},
         {"Logo.bmp", "Logo.png", "Logo"},
         [](const QString& p) {
             TLogo logo;
             logo.FileName = QToAnsi(p);
             logo.EditElementProperties();
         }},
        {"Frontplatte, Icon",
         "Icon",
         false,
         {"Icons (*.ico)"},
         {"Anlage.ico", "Anlage.png", "Anlage"},
         [this](const QString& p) {
             // The panel belongs to the running editor, so its options carry over from one name to
             // the next; each run overwrites the path before opening the page.
             form->Frontplatte()->Options.IconFile = QToAnsi(p);
             form->Frontplatte()->SetupBtnClick();
         }},
        {"Frontplatte, Hilfe",
         "Datei [Hilfe]",
         false,
         {"Hilfedateien (*.HLP;*.CHM)", "Textdateien (*.TXT;*.RTF)", "Word-Dokumente (*.DOC;*.WRI)",
          "HTML-Dokumente (*.HTM)", "Acrobat-Dateien (*.PDF)", "Alle Dateien (*.*)"},
         {"Hilfe.CHM", "Hilfe.pdf", "Hilfe"},
         [this](const QString& p) {
             // "Hilfe.pdf" fits the fifth filter and not the first, so a dialog that forced the
             // first filter's extension onto the name would show here.
             form->Frontplatte()->Options.HelpFile = QToAnsi(p);
             form->Frontplatte()->SetupBtnClick();
         }},
    };
    for (const Row& r : rows) {
        for (const char* name : {r.names.matching, r.names.other, r.names.bare}) {
            SCOPED_TRACE(std::string(r.what) + ", " + name);
            const QString path = in + "/" + QString::fromUtf8(name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // the user's file is there
            file.close();
            const Seen seen = FromRow([&] { r.open(path); }, r.row);
            // Ends the test at once, since comparing the defaults of a dialog that never came
            // would only add misleading failures.
            ASSERT_TRUE(seen.came);
            EXPECT_EQ(seen.save, r.save);
            // The name alone, without the folder, compared byte for byte as UTF-8.
            EXPECT_EQ(seen.name, name);
            EXPECT_EQ(seen.filters, r.filters);
        }
    }
}

// The panel's settings files (F3 saves, F2 opens): whichever name the panel proposes, the dialog proposes it.
TEST_F(FileDialogNames, TheSettingsFileDialogsProposeTheirNameAsGiven)
{
    const QString in = folder();
    ASSERT_NE(form->Frontplatte()->Host(), nullptr);
    IFrontHost& host = *form->Frontplatte()->Host();
    // Two directions with three names each make six dialogs. Unlike in the row test, no files are
    // created, so the open dialog too must propose a name that has no file behind it.
    for (const bool save : {true, false})
        for (const char* name : {"Anlage.EST", "Anlage.est", "Anlage"}) {
            SCOPED_TRACE(std::string(save ? "F3, " : "F2, ") + name);
            const Seen seen =
                Watch([&] { host.PanelSettingsFileDialog(save, in + "/" + QString::fromUtf8(name)); });
            EXPECT_EQ(seen.save, save);
            EXPECT_EQ(seen.name, name);
            EXPECT_EQ(seen.filters, Texts{"Einstellungen (*.EST)"});
        }
}

// Every other file dialog: what it proposes and its filters as worded.
TEST_F(FileDialogNames, EveryOtherFileDialogShowsItsFiltersAsWorded)
{
    const QString in = folder();
    ASSERT_NE(addToSheet("TBTPin", QPoint(600, 1000)), nullptr); // a macro needs pins
    // The opening dialogs offer both kinds, while each saving dialog in the table offers just the
    // one it writes.
    const Texts project{"Projektdatei", "Makro"};
    struct Dialog {
        const char* what;
        bool save;
        Texts filters;
        std::function<void()> open;
        // Entries that leave this out expect an empty name field.
        std::string name = {};
    };
    const auto action = [this](const char* name) {
        return [this, name] { form->Action(QString::fromLatin1(name))->trigger(); };
    };
    TSList& parts = form->Tools().PartsListWindow();
    const std::vector<Dialog> dialogs = {
        {"Öffnen", false, project, action("ffnen2")},
        {"Speichern unter", true, {"Projektdatei"}, action("Speichernals1")},
        {"Als Makro speichern", true, {"Makro"}, action("MakroSpeichern1")},
        {"Makro importieren", false, project, action("Makroimportieren1")},
        {"Beispiele", false, project, action("Beispiele1")},
        {"SaveBibo", true, {"*.bib"}, action("SaveBibo")},
        {"LoadBibo", false, {"*.bib"}, action("LoadBibo")},
        {"Stückliste laden", false, {"Text (*.txt)"}, [&parts] { parts.SB_Load->click(); }},
        {"Stückliste speichern", true, {"Text (*.txt)"}, [&parts] { parts.SB_Save->click(); }},
        {"Korrekturtabelle, Import",
         false,
         {"Text (*.txt)", "CSV (*.csv)"},
         [] {
             // The dialog is never shown: click() works on a hidden button as long as it is
             // enabled, and the file dialog opens from there.
             TKorrekturtabelleDlg dlg;
             dlg.ImportBtn->click();
         }},
        {"DLL importieren",
         false,
         {"Dynamic Link Libraries (*.DLL)"},
         [] {
             TDLLDlg dlg;
             dlg.Button1->click();
         }},
        {"Speicher, Datei bei Simulationsbeginn",
         false,
         {"Alle Dateien"},
         [in] {
             QFile file(in + "/Speicher ä.hex");
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             THexEditor dlg;
             // The browse button is expected to propose the file already in the edit field, so the
             // path goes in first; the two entries after this one set none and expect no name.
             dlg.E_Datei->setText(file.fileName());
             dlg.E_DateiBrowse->click();
         },
         "Speicher ä.hex"},
        {"Speicher laden",
         false,
         {"Alle Dateien"},
         [] {
             THexEditor dlg;
             dlg.Button3->click();
         }},
        {"Speicher speichern",
         true,
         {"Alle Dateien"},
         [] {
             THexEditor dlg;
             dlg.Button4->click();
         }},
        {"Modbus speichern",
         true,
         {"Modbus Definition"},
         [] {
             // Declared before the dialog that is built on it, so it is destroyed after it.
             ModbusLists lists;
             TModbusRequestListDlg dlg(lists);
             dlg.findChild<QToolButton*>(QStringLiteral("btnExport"))->click();
         }},
        {"Modbus importieren",
         false,
         {"Modbus Definition"},
         [] {
             ModbusLists lists;
             TModbusRequestListDlg dlg(lists);
             dlg.findChild<QToolButton*>(QStringLiteral("btnImport"))->click();
         }},
        {"Modbus öffnen",
         false,
         {"Modbus Definition"},
         [] {
             ModbusLists lists;
             TModbusRequestListDlg dlg(lists);
             dlg.findChild<QToolButton*>(QStringLiteral("btnOpen"))->click();
         }},
        {"Kelvo12 laden",
         false,
         {"KELVO12CONFIG [*.KELVO12]"},
         [in] {
             TKelvo12Form k(true, false, in + "/");
             TKelvo12ConfigDlg dlg(k);
             dlg.LoadBtn->click();
         }},
        {"Kelvo12 speichern",
         true,
         {"KELVO12CONFIG [*.KELVO12]"},
         [in] {
             TKelvo12Form k(true, false, in + "/");
             // The proposed name is put together from these two: "Halle-µ", a hyphen, "5000" and
             // the extension give "Halle-µ-5000.KELVO12".
             k.HostText = QToAnsi(QStringLiteral("Halle-µ"));
             k.PortText = "5000";
             TKelvo12ConfigDlg dlg(k);
             dlg.SaveBtn->click();
         },
         "Halle-µ-5000.KELVO12"},
        {"Plotter, Speichern unter (JPEG)",
         true,
         {"JPEG (*.JPG)"},
         [] {
             TStiftplotter plotter;
             // The export format decides the one filter offered: 0 gives JPEG, 1 in the next entry
             // gives Bitmap.
             plotter.ExportFormat = 0;
             plotter.SaveDialog();
         }},
        {"Plotter, Speichern unter (Bitmap)",
         true,
         {"Bitmap (*.BMP)"},
         [] {
             TStiftplotter plotter;
             plotter.ExportFormat = 1;
             plotter.SaveDialog();
         }},
        {"Projektor, Bild hinzufügen",
         false,
         {"Bilder (*.bmp *.jpg *.jpeg *.png *.gif)"},
         [] {
             TProjektor_Dlg dlg;
             dlg.AddBtn->click();
         }},
        {"Y(t)-Schreiber speichern",
         true,
         {"Graph (*.GRF)"},
         [] {
             TFPGraf graf;
             // Button 7 opens the save dialog, button 8 in the next entry the load dialog.
             graf.ButtonClick(7);
         }},
        {"Y(t)-Schreiber laden",
         false,
         {"Graph (*.GRF)"},
         [] {
             TFPGraf graf;
             graf.ButtonClick(8);
         }},
        {"Tabelle, Exportieren",
         true,
         {"Textdateien (*.txt)"},
         [] {
             TTabelle table;
             table.ExportToTextFile();
         }},
        {"Schalter, eigenes Bild",
         false,
         {"Bitmaps (*.bmp)"},
         [] {
             TSchalterDlg dlg;
             dlg.BitBtn3->click();
         }},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.what);
        // No check of `came` is needed: Watch has already reported a missing dialog, and its empty
        // filter list can't match, because every entry names at least one filter. The loop then
        // goes on to the next dialog.
        const Seen seen = Watch(d.open);
        EXPECT_EQ(seen.save, d.save);
        EXPECT_EQ(seen.name, d.name);
        EXPECT_EQ(seen.filters, d.filters);
    }
}
