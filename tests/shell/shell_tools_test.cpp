// The main window's tools as the window makes them: parts list, object list, circuit printing, examples,
// supported hardware and the library maker's create button.

#include "shell/shell_tools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QPainter>

#include <iostream>

#include <gtest/gtest.h>

#include "components/logic/bt_gates.h"
#include "core/circuit_print.h"
#include "core/folders.h"
#include "core/library_categories.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/parts_list.h"
#include "core/project_file.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "core/update_check.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/object_list.h"
#include "shell/parts_list_window.h"
#include "support/message_capture.h"
#include "instruments/chart_test_support.h"
#include "support/test_components.h"

namespace mx {
namespace {

using namespace mx::test;

// The text of a PDF through pdftotext (poppler-utils, installed by scripts/setup.sh).
QString pdfText(const QString& path)
{
    // The last argument "-" sends the text to standard output, where it is read as UTF-8. A failed
    // start or a timeout is reported but does not stop the test; the caller then compares with
    // whatever text arrived.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000)) << "pdftotext missing or hanging: run scripts/setup.sh";
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Counts page objects in the raw bytes. The character after "/Page" is part of each pattern, so
// the "/Type /Pages" node of the page tree is not counted. Returns -1 if the file cannot be
// opened, which differs from a document with no page.
int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
}

class ShellTools : public ::testing::Test {
protected:
    // Points the program and user folders at the temporary folder before the window is made, so
    // that the window and its tools work on files of this test only. The run state is process-wide
    // and is therefore reset as well.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        // Written before TForm1 is built, so the setting is on disk from the window's first
        // moment.
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        RegisterTestComponents();
        MainWindowOptions options;
        // Replaces the file dialog: the request is recorded and dialogAnswer returned at once. A
        // test has to set dialogAnswer before it triggers the action.
        options.fileDialog = [this](const FileDialogRequest& request) {
            requests.push_back(request);
            return dialogAnswer;
        };
        form = std::make_unique<TForm1>(options);
    }
    void TearDown() override
    {
        // The window goes first, while the folders still point to the temporary directory. Only
        // then are the process-wide settings put back, so that the next test does not inherit
        // them.
        form.reset();
        QDir::setCurrent(previousDir);
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }
    TPlatine* sheet() const { return form->MainSheet(); }
    TShellTools& tools() const { return form->Tools(); }
    // Takes the sheet as a parameter so that it can also fill the inner sheet of a macro or a
    // sheet without a window. The sheet owns the gate.
    TBTAnd* andGate(TPlatine& on, int inputs)
    {
        auto* gate = on.AddNew<TBTAnd>();
        gate->SetInputCount(inputs);
        return gate;
    }
    TMakro* macro(const char* name)
    {
        auto* m = sheet()->AddNew<TMakro>();
        m->Name = name;
        return m;
    }
    QString path(const QString& name) const { return dir.path() + "/" + name; }

    // Declared first and so destroyed last: the folder is removed after the other members are
    // gone. TearDown has left it as the current directory by then.
    QTemporaryDir dir;
    QString previousDir;
    std::unique_ptr<TForm1> form;
    std::vector<FileDialogRequest> requests;
    QString dialogAnswer;
    MessageCapture messages;
    // Member objects are built before SetUp runs, so the window is already made in German and the
    // tests can compare German texts.
    ScopedLanguage german{kGerman};
};

TEST_F(ShellTools, PartsListCountsGatesPerInputCountAndMacrosByName)
{
    for (int i = 0; i < 3; ++i)
        andGate(*sheet(), 2);
    for (int i = 0; i < 2; ++i)
        andGate(*sheet(), 4);
    // Only the first Blink has a gate inside. The two are still counted together, as the name
    // alone decides.
    TMakro* first = macro("Blink");
    andGate(*first->InnerSheet(), 3);
    macro("Blink");
    macro("Timer");
    // The action builds the list from the main sheet and shows it in the window: 3 and 2 gates as
    // separate lines, because the input count is part of the key.
    form->Action("Stueckliste")->trigger();
    TSList& list = tools().PartsListWindow();
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.Memo->toPlainText(), "Stückliste\n"
                                        "\n"
                                        "\n"
                                        "--- Gatter ---\n"
                                        "3x AND, 2 Eingänge\n"
                                        "2x AND, 4 Eingänge\n"
                                        "\n"
                                        "--- Makros ---\n"
                                        "2x Blink\n"
                                        "1x Timer");
    list.CB_Makros->click(); // the window asks for the list again
    EXPECT_EQ(list.Memo->toPlainText(), "Stückliste\n"
                                        "\n"
                                        "\n"
                                        "--- Gatter ---\n"
                                        "3x AND, 2 Eingänge\n"
                                        "2x AND, 4 Eingänge\n"
                                        "\n"
                                        "--- Makros ---\n"
                                        "2x Blink\n"
                                        "\n"
                                        "   --- Gatter ---\n"
                                        "   1x AND, 3 Eingänge\n"
                                        "\n"
                                        "1x Timer\n");
    // Without groups the headings and their blank lines go, while the contents of the macros stay
    // indented below their names.
    list.CB_Gruppen->click();
    EXPECT_EQ(list.Memo->toPlainText(), "Stückliste\n"
                                        "\n"
                                        "3x AND, 2 Eingänge\n"
                                        "2x AND, 4 Eingänge\n"
                                        "2x Blink\n"
                                        "   1x AND, 3 Eingänge\n"
                                        "\n"
                                        "1x Timer\n");

    // " Eingänge" in every language; the title is translated.
    ScopedLanguage english(kEnglish);
    // Switches the macro contents off again, and the click makes the window fetch a new list,
    // which now carries the English title.
    list.CB_Makros->click();
    EXPECT_TRUE(list.Memo->toPlainText().startsWith("Components list\n\n3x AND, 2 Eingänge\n"));
}

TEST_F(ShellTools, PartsListCountsAClassUnderEachLibraryItIsInAndDropsAnEmptyMacroHeading)
{
    const QString folder = path("bibs");
    QDir().mkpath(folder);
    {
        TPlatine lib;
        andGate(lib, 2);
        // The same sheet is written as library 3 and library 7, so the AND class belongs to two
        // categories at once.
        WriteLibraryFile(LibraryFilePath(folder, 3), lib);
        WriteLibraryFile(LibraryFilePath(folder, 7), lib);
    }
    TPlatine circuit;
    andGate(circuit, 2);
    andGate(circuit, 2);
    const TPartsCatalogue catalogue(folder);
    EXPECT_TRUE(catalogue.Errors().isEmpty());
    QStringList lines;
    // The two gates are listed in full under both categories and not divided between them. The
    // circuit has no macro, so no macro heading may follow.
    BuildPartsList(circuit, 0, catalogue, {true, false}, lines);
    // Captions double the ampersand, as Qt does for labels where a single one marks a shortcut
    // key; the list shows it once.
    const QString c3 = LibraryCategoryCaption(3).replace("&&", "&");
    const QString c7 = LibraryCategoryCaption(7).replace("&&", "&");
    EXPECT_EQ(lines, (QStringList{"", "--- " + c3 + " ---", "2x AND, 2 Eingänge", "", "--- " + c7 + " ---",
                                  "2x AND, 2 Eingänge"}));

    // A damaged library file is reported and skipped.
    QFile bad(LibraryFilePath(folder, 9));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("garbage that is no library");
    bad.close();
    // Libraries 3 and 7 can still be read, so the one error belongs to file 9, and building the
    // catalogue goes on despite it.
    const TPartsCatalogue damaged(folder);
    EXPECT_EQ(damaged.Errors().size(), 1);
}

TEST_F(ShellTools, PartsListWindowSavesLoadsAndPrints)
{
    andGate(*sheet(), 2);
    tools().SB_SListClick();
    TSList& list = tools().PartsListWindow();
    const QString generated = list.Memo->toPlainText();
    ASSERT_TRUE(list.SaveToFile(path("list.txt")));
    list.Memo->setPlainText("other");
    ASSERT_TRUE(list.LoadFromFile(path("list.txt")));
    // Saving ends the last line with a line break too, and loading keeps it, so the text comes
    // back one character longer.
    EXPECT_EQ(list.Memo->toPlainText(), generated + "\n");
    // A failed load returns false, shows one message and must leave the text alone, which means
    // the file is opened before the memo is changed.
    EXPECT_FALSE(list.LoadFromFile(path("missing.txt")));
    EXPECT_EQ(int(messages.messages().size()), 1);
    EXPECT_EQ(list.Memo->toPlainText(), generated + "\n"); // nothing lost

    const QString pdf = path("list.pdf");
    {
        // The printer lives only in this block, so the PDF is finished and closed before the
        // checks read it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        list.PrintTo(printer);
    }
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Stückliste")) << text.toStdString();
    EXPECT_TRUE(text.contains("1x AND, 2 Eingänge")) << text.toStdString();

    // An empty list prints its three empty lines only.
    list.Memo->clear();
    const QString empty = path("empty.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(empty);
        list.PrintTo(printer);
    }
    EXPECT_EQ(pdfPages(empty), 1);
    // trimmed() also removes the form feed that pdftotext puts after a page, so only visible text
    // would fail here.
    EXPECT_EQ(pdfText(empty).trimmed(), "");
}

TEST_F(ShellTools, ObjectListHighlightsAdjustableComponentsOutsideARunAndOpensPages)
{
    TBTAnd* adjustable = andGate(*sheet(), 2);
    adjustable->AdjustableAtRunTime = true;
    andGate(*sheet(), 2);
    TMakro* m = macro("Blink");
    // This gate sits inside the macro. Its own node is to be highlighted, but the macro node above
    // it is not.
    andGate(*m->InnerSheet(), 2)->AdjustableAtRunTime = true;

    int pages = 0;
    // Starts from a copy of the current services, so that only showPage is replaced. It counts the
    // calls and answers Cancel, and no page opens.
    PropPageServices services = GetPropPageServices();
    services.showPage = [&](TPropPage&) {
        ++pages;
        return kPropCancel;
    };
    PropPageServices previous = SetPropPageServices(services);

    std::vector<std::pair<bool, bool>> highlighted; // (outside a run, during a run) per top node
    // Starts at a value no tree can give, so the check at the end also fails if the dialog was
    // never run.
    int innerNodes = -1;
    // The runner is called in place of the modal loop, with the dialog already built. Its checks
    // therefore run inside trigger() below, and the return value becomes the dialog's result.
    ScopedRunner runner([&](QDialog& d) {
        auto* list = dynamic_cast<TObjektliste*>(&d);
        EXPECT_NE(list, nullptr);
        if (!list)
            return 1;
        QTreeWidget* tree = list->VTree;
        EXPECT_EQ(tree->topLevelItemCount(), 3);
        innerNodes = tree->topLevelItem(2)->childCount();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // Highlighted looks at the run state when it is called, so one tree can be asked in
            // both states without being rebuilt.
            SetRunActive(false);
            const bool off = TObjektliste::Highlighted(tree->topLevelItem(i));
            SetRunActive(true);
            const bool on = TObjektliste::Highlighted(tree->topLevelItem(i));
            highlighted.emplace_back(off, on);
        }
        SetRunActive(false);
        EXPECT_TRUE(TObjektliste::Highlighted(tree->topLevelItem(2)->child(0)));
        // A macro node opens nothing; a component its page.
        tree->setCurrentItem(tree->topLevelItem(2));
        list->VTreeDblClick();
        EXPECT_EQ(pages, 0);
        tree->setCurrentItem(tree->topLevelItem(0));
        list->VTreeDblClick();
        EXPECT_EQ(pages, 1);
        return 1;
    });
    form->Action("Anwendung1")->trigger();
    // Puts the old services back, because showPage refers to the local counter of this test.
    SetPropPageServices(previous);
    EXPECT_EQ(innerNodes, 1);
    // In the order of the tree: the adjustable gate is highlighted only outside a run, the plain
    // gate and the macro in neither state.
    EXPECT_EQ(highlighted, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, false}}));
}

TEST_F(ShellTools, PrintMappingFitsZoomsAndCentres)
{
    struct Case {
        int position;
        // The factor is 10 to the power (100 - position) / 100. Position 150 gives 10^-0.5 =
        // 0.316, so equal steps of the slider multiply the size by equal amounts.
        double factor;
    } zooms[] = {{100, 1}, {0, 10}, {200, 0.1}, {150, 0.31622776601683794}};
    for (const Case& c : zooms)
        EXPECT_NEAR(PrintZoomFactor(c.position), c.factor, 1e-12) << c.position;

    TPlatine s;
    s.Print.OriginX = 30;
    s.Print.OriginY = -7;
    // Printer: the whole sheet area fitted by the smaller ratio, rounded as window 1000 onto the viewport.
    const TPrintMapping p = PrinterMapping(s, QSize(4000, 6000), 1);
    // The results fit a sheet area of 20000 x 20000 units: min(4000/20000, 6000/20000) = 0.2, and
    // 1000 units become a viewport of 200. For 6000 x 3000 the height decides: 3000/20000 = 0.15
    // gives 150.
    EXPECT_DOUBLE_EQ(p.Scale, 0.2);
    EXPECT_EQ(p.ViewportExtent, 200);
    EXPECT_EQ(p.OriginX, 6);
    // -7 x 0.2 = -1.4 is rounded to -1. Map then adds the rounded origin: 1000 x 0.2 + 6 = 206 and
    // 500 x 0.2 - 1 = 99.
    EXPECT_EQ(p.OriginY, -1);
    EXPECT_EQ(PrinterMapping(s, QSize(4000, 6000), 10).ViewportExtent, 2000);
    EXPECT_EQ(PrinterMapping(s, QSize(6000, 3000), 1).ViewportExtent, 150);
    EXPECT_EQ(p.Map(QPointF(1000, 500)), QPointF(206, 99));

    // Preview: offsets from the preview offsets, or centred on the objects; the sheet's print origin stays
    // (the dialog stores it on OK only).
    auto* gate = andGate(s, 2);
    TRect r;
    // Needs an object on the sheet; the bounds are the base for the centred offsets below.
    ASSERT_TRUE(s.ObjectBounds(false, &r));
    QPoint offset(50, 25);
    TPrintMapping v = PreviewMapping(s, QSize(200, 400), 1, false, offset);
    EXPECT_DOUBLE_EQ(v.Scale, 0.01);
    // The offset is given in preview pixels and divided by the scale: 50 / 0.01 = 5000 sheet
    // units.
    EXPECT_EQ(v.OffsetX, 5000);
    EXPECT_EQ(v.OffsetY, 2500);
    EXPECT_EQ(offset, QPoint(50, 25));
    v = PreviewMapping(s, QSize(200, 400), 1, true, offset);
    // Half the preview width, 100 pixels, is 10000 units at this scale. Taking away the middle of
    // the objects' bounds leaves the shift that brings them to the centre.
    const int cx = int(std::lround(100 / 0.01 - r.Left - (r.Right - r.Left) / 2.0));
    const int cy = int(std::lround(200 / 0.01 - r.Top - (r.Bottom - r.Top) / 2.0));
    EXPECT_EQ(v.OffsetX, cx);
    EXPECT_EQ(v.OffsetY, cy);
    // When centring, the offset is also an output: the shift found is written back in preview
    // pixels. Without centring it stayed at (50, 25).
    EXPECT_EQ(offset, QPoint(int(std::lround(cx * 0.01)), int(std::lround(cy * 0.01))));
    EXPECT_EQ(s.Print.OriginX, 30);
    EXPECT_EQ(s.Print.OriginY, -7);
    (void)gate;
}

TEST_F(ShellTools, PrintingGoesThroughThePreviewOkStoresAndCancelStoresNothing)
{
    andGate(*sheet(), 2);
    const QString pdf = path("circuit.pdf");
    PdfPrinter printer(pdf);
    sheet()->Print.PrinterIndex = 999; // a printer of another machine: the default one is used
    // Values that can be told apart from what the dialog would store, so that Cancel and OK leave
    // different traces.
    sheet()->Print.ZoomPosition = 100;
    sheet()->Print.OriginX = 123;
    sheet()->Print.OriginY = 45;
    // The preview paints the centred circuit, as it does on the screen.
    const auto paint = [](TPreviewDlg& dlg) {
        QImage preview(QSize(400, 300), QImage::Format_RGB32);
        QPainter p(&preview);
        dlg.OnPaint(p, preview.size());
    };

    // Cancel: nothing stored (the print origin the preview painted neither), nothing printed.
    {
        // Each runner lives only in its block, so the next step can install its own answer to the
        // dialog.
        ScopedRunner runner([&](QDialog& d) {
            auto* dlg = dynamic_cast<TPreviewDlg*>(&d);
            EXPECT_TRUE(dlg->TextBtn->isHidden());
            EXPECT_TRUE(dlg->cb_Hintergrund->isHidden());
            dlg->ZoomScroller->setValue(0);
            dlg->CB_SW->setChecked(false);
            paint(*dlg);
            return kResultCancel;
        });
        EXPECT_EQ(form->Tools().Drucken1Click(), kResultCancel);
    }
    EXPECT_EQ(sheet()->Print.ZoomPosition, 100);
    // Still the value from before the dialog, although the box was cleared in it.
    EXPECT_TRUE(sheet()->Print.BlackWhite);
    EXPECT_EQ(sheet()->Print.OriginX, 123);
    EXPECT_EQ(sheet()->Print.OriginY, 45);
    EXPECT_FALSE(QFile::exists(pdf));

    // OK: stored with the origin the preview showed, not printed.
    {
        ScopedRunner runner([&](QDialog& d) {
            auto* dlg = dynamic_cast<TPreviewDlg*>(&d);
            dlg->ZoomScroller->setValue(0);
            dlg->CB_SW->setChecked(false);
            paint(*dlg);
            return kResultOk;
        });
        EXPECT_EQ(form->Tools().Drucken1Click(), kResultOk);
    }
    EXPECT_NE(sheet()->Print.OriginX, 123);
    EXPECT_NE(sheet()->Print.OriginY, 45);
    EXPECT_EQ(sheet()->Print.ZoomPosition, 0);
    // Slider position 0 stands for factor 10, and OK stores both the position and the factor.
    EXPECT_NEAR(double(sheet()->Print.Scale), 10, 1e-9);
    EXPECT_FALSE(sheet()->Print.BlackWhite);
    EXPECT_FALSE(QFile::exists(pdf));

    // Print: one page with the circuit on it.
    {
        ScopedRunner runner([](QDialog& d) {
            auto* dlg = dynamic_cast<TPreviewDlg*>(&d);
            // The dialog starts with the position stored by the OK before, which shows that the
            // sheet's settings are read back.
            EXPECT_EQ(dlg->ZoomScroller->value(), 0);
            dlg->ZoomScroller->setValue(100);
            dlg->CB_SW->setChecked(true);
            // The paint box may still be tiny, as the dialog is not laid out on a screen here; at
            // least 50 x 50 pixels keep the image usable for the painter.
            QImage preview(dlg->pvPaintBox->size().expandedTo(QSize(50, 50)), QImage::Format_RGB32);
            QPainter p(&preview);
            dlg->OnPaint(p, preview.size()); // the preview paints without a printer page
            return kResultPrint;
        });
        EXPECT_EQ(form->Tools().Drucken1Click(), kResultPrint);
    }
    EXPECT_EQ(pdfPages(pdf), 1);
    // Index 999 matches no printer, so printing fell back to the default one and stored -1 for it.
    EXPECT_EQ(sheet()->Print.PrinterIndex, -1);
    EXPECT_TRUE(sheet()->Print.BlackWhite);
}

TEST_F(ShellTools, ExamplesOpenFromTheExamplesFolderOfTheLanguage)
{
    form->Action("Beispiele1")->trigger(); // no folder: the dialog's own default folder
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogKind::OpenExample);
    EXPECT_EQ(requests[0].folder, "");
    EXPECT_EQ(requests[0].defaultSuffix, "prj");

    QDir().mkpath(path("Beispiele"));
    {
        TPlatine example;
        andGate(example, 3);
        // The example is a real project file with one gate, so opening it can be checked by the
        // contents of the sheet and not just by its name.
        WriteProjectFile(path("Beispiele/Gate.prj"), example, FileKind::Project, {});
    }
    dialogAnswer = path("Beispiele/Gate.prj");
    form->Action("Beispiele1")->trigger();
    ASSERT_EQ(requests.size(), 2u);
    // requests keeps growing within a test, so entry 1 belongs to the second trigger. cleanPath
    // evens out differences such as a trailing slash.
    EXPECT_EQ(QDir::cleanPath(requests[1].folder), QDir::cleanPath(path("Beispiele")));
    int gates = 0;
    for (const auto& obj : sheet()->Objects())
        gates += obj->ClassName() == "TBTAnd";
    EXPECT_EQ(gates, 1);
    EXPECT_EQ(form->Project().FileName(), dialogAnswer);
}

TEST_F(ShellTools, SupportedHardwareListsTheRegisteredDevices)
{
    QStringList shown;
    ScopedRunner runner([&](QDialog& d) {
        // The list is found by its object name. If it is missing, shown stays empty and the checks
        // below fail.
        if (auto* list = d.findChild<QListWidget*>("HardwareList"))
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
        return 1;
    });
    form->Action("UntersttzeHardware1")->trigger();
    EXPECT_EQ(shown, TShellTools::SupportedHardware());
    EXPECT_GT(shown.size(), 10);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& s) { return s.contains("(TK8055)"); }))
        << shown.join(", ").toStdString();
}

TEST_F(ShellTools, LibraryToolsPlaceAnyClassAndShowWithTheLibraryItems)
{
    EXPECT_FALSE(form->LibraryToolsVisible());
    EXPECT_FALSE(form->Action("SaveBibo")->isVisible());
    form->SetLibraryToolsVisible(true);
    EXPECT_TRUE(form->LibraryToolsVisible());
    EXPECT_TRUE(form->Action("SaveBibo")->isVisible());
    EXPECT_TRUE(form->Action("LoadBibo")->isVisible());

    QComboBox* combo = tools().CreateCombo;
    ASSERT_GE(combo->findText("TBTAnd"), 0);
    ASSERT_GE(combo->findText("TK8055"), 0); // a device class becomes a hardware component
    EXPECT_EQ(combo->findText("TIOPort"), -1);
    combo->setCurrentIndex(combo->findText("TBTAnd"));
    EXPECT_TRUE(tools().Button1Click());
    // Button1Click leaves the new object hanging on the mouse; the drag has to end before the next
    // one is created.
    sheet()->EndDrag(true);
    combo->setCurrentIndex(combo->findText("TK8055"));
    EXPECT_TRUE(tools().Button1Click());
    sheet()->EndDrag(true);
    ASSERT_EQ(sheet()->ObjectCount() >= 2, true);
    int gates = 0, hardware = 0;
    for (const auto& obj : sheet()->Objects()) {
        gates += obj->ClassName() == "TBTAnd";
        // The component is asked whether it is hardware, because the class picked in the box is a
        // device and the object on the sheet is a component made for it.
        hardware += IsHardwareComponent(obj.get());
    }
    EXPECT_EQ(gates, 1);
    EXPECT_EQ(hardware, 1);

    // Only an editable box accepts a text that is not in its list. Such a name must add nothing to
    // the sheet and give one message.
    combo->setEditable(true);
    combo->setEditText("//Logik");
    const int before = sheet()->ObjectCount();
    EXPECT_FALSE(tools().Button1Click());
    EXPECT_EQ(sheet()->ObjectCount(), before);
    ASSERT_EQ(int(messages.messages().size()), 1);
    EXPECT_TRUE(messages.messages().back().text.contains("nicht gefunden")) << messages.messages().back().text.toStdString();
}

TEST_F(ShellTools, ForumOpensOnlyAWebAddressThatIsSet)
{
    std::vector<QUrl> opened;
    PropPageServices services = GetPropPageServices();
    // Records the address, so that no browser is started.
    services.openLink = [&](const QUrl& url) { opened.push_back(url); };
    PropPageServices previous = SetPropPageServices(services);
    struct Case {
        const char* setting;
        bool opens;
    } cases[] = {{"", false}, {"file:///etc/passwd", false}, {"https://forum.example.invalid/board", true}};
    for (const Case& c : cases) {
        // The file is rewritten for each case while the window stays open, so the address has to
        // be read when the action is triggered and not once at the start.
        IniFile ini(WritableProgramPath(kInternetSettingsFile));
        ini.WriteString("Forum", "URL", c.setting);
        ASSERT_TRUE(ini.UpdateFile());
        messages.clear();
        opened.clear();
        form->Action("InternetForum1")->trigger();
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.setting;
        // Each case ends in exactly one of two ways: the link is opened without a message, or a
        // message appears and nothing is opened.
        EXPECT_EQ(messages.empty(), c.opens) << c.setting;
        if (c.opens)
            EXPECT_EQ(opened[0].toString(), c.setting);
    }
    SetPropPageServices(previous);
}

TEST_F(ShellTools, HelpTopicsFollowTheOneSelectedComponent)
{
    std::vector<int> topics;
    // Keeps the topic number of each call and opens no help window. It refers to the local list,
    // so the previous viewer is put back before the test ends.
    HelpViewer previous = SetHelpViewer([&](const QString&, int, int topic) {
        topics.push_back(topic);
        return 1;
    });
    TBTAnd* gate = andGate(*sheet(), 2);
    // An arbitrary number, which only has to differ from the general topic.
    gate->HelpContext = 4711;
    form->Action("Index")->trigger();
    sheet()->SelectObject(gate, true);
    form->Action("Index")->trigger();
    TBTAnd* second = andGate(*sheet(), 2);
    sheet()->SelectObject(second, true);
    form->Action("Index")->trigger();
    SetHelpViewer(previous);
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_NE(topics[0], 4711);
    EXPECT_EQ(topics[1], 4711);
    // With two components selected no single one decides, so the topic is the same as with none
    // selected.
    EXPECT_EQ(topics[2], topics[0]);
}

} // namespace
} // namespace mx
