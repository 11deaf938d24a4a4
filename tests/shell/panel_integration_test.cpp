#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

#include "components/sequential/clocks.h"
#include "core/colors.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "panel/bt_leds.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/leds.h"
#include "panel/macro_design.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "shell/library_browser.h"
#include "shell/main_window.h"
#include "shell/sheet_tabs.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

using FakeTimer = test::ManualRunTimer;

class PanelIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        // Slow, so that a start returns at once and the test drives the steps.
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        MainWindowOptions options;
        options.displayTimer = &display;
        options.simTimer = &sim;
        options.fileDialog = [this](const FileDialogRequest& request) {
            requests.push_back(request);
            return dialogAnswer;
        };
        form = std::make_unique<TForm1>(options);
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        // On the (small) test screen, so that opening a project does not move it.
        panel->SetBounds(QRect(40, 40, 415, 309));
    }
    void TearDown() override
    {
        form.reset();
        SetRuntimeMode(false);
        SetRunActive(false);
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    QString path(const QString& name) const { return dir.path() + "/" + name; }
    std::vector<FileDialogRequest> requests;
    QString dialogAnswer;

    static QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A clock drives an LED; a label on the first panel, a frame on a second one.
    void build()
    {
        TPlatine* sheet = form->MainSheet();
        auto* clock = sheet->AddNew<TBTTaktgeber>();
        clock->X = 0;
        clock->Y = 0;
        clock->DoLayout();
        sheet->RecreatePinStubs(clock);
        auto* led = sheet->AddNew<TBTLed>();
        led->X = 400;
        led->Y = 0;
        led->DoLayout();
        sheet->RecreatePinStubs(led);
        sheet->NormalizeWires(sheet->AddSegment(clock->Outputs[0]->Position, led->Inputs[0]->Position));
        TDesign* root = panel->RootDesign();
        ASSERT_NE(BindFrontElement(*root, *led), nullptr);
        led->Led()->setGeometry(60, 80, 24, 24);
        auto* label = static_cast<TBeschriftung*>(root->AddElement("TBeschriftung"));
        label->setGeometry(120, 80, 80, 20);
        label->Text = "Takt";
        panel->AddPanel();
        auto* frame = root->AddElement("TRahmen");
        frame->setGeometry(30, 40, 100, 50);
        panel->SetTabIndex(0);
        panel->TabControl1Change();
    }

    TBTLed* ledOf(TPlatine* sheet) const
    {
        for (const auto& obj : sheet->Objects())
            if (auto* led = dynamic_cast<TBTLed*>(obj.get()))
                return led;
        return nullptr;
    }

    // The panel as the clipboard gets it, through a PNG file.
    QColor ledPixel(TPLED* led, const QString& file)
    {
        EXPECT_TRUE(panel->GrabPanel().save(file));
        const QImage img(file);
        return img.pixelColor(led->mapTo(panel, QPoint(led->width() / 2, led->height() / 2)));
    }

    QTemporaryDir dir;
    QString previousDir;
    ManualRunTimer display, sim;
    std::unique_ptr<TForm1> form;
    TFrontplatte* panel = nullptr;
    MessageCapture messages;
};

} // namespace

TEST_F(PanelIntegration, ProjectWithPanelSavesOpensAndSavesTheSameBytes)
{
    build();
    ASSERT_TRUE(form->SaveProject(path("Panel.prj")));
    const QByteArray first = bytesOf(path("Panel.prj"));

    messages.answer(IDNO); // do not save the open project first
    ASSERT_TRUE(form->OpenProject(path("Panel.prj")));
    TDesign* root = panel->RootDesign();
    ASSERT_EQ(root->ElementCount(), 3); // the old elements went with the old sheet
    TBTLed* led = ledOf(form->MainSheet());
    ASSERT_NE(led, nullptr);
    ASSERT_NE(led->Led(), nullptr);
    EXPECT_EQ(led->Led()->OwnerComponent, led);
    EXPECT_EQ(led->Led()->geometry(), QRect(60, 80, 24, 24));
    EXPECT_EQ(panel->TabCount(), 2);
    ASSERT_TRUE(form->SaveProject(path("Again.prj")));
    EXPECT_EQ(bytesOf(path("Again.prj")), first);

    // A failed open keeps the panel as it was.
    QByteArray broken = first.left(first.size() - 20);
    {
        QFile f(path("Broken.prj"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    messages.answer(IDNO);
    EXPECT_FALSE(form->OpenProject(path("Broken.prj")));
    EXPECT_EQ(root->ElementCount(), 3);
    EXPECT_EQ(ledOf(form->MainSheet())->Led(), led->Led());
    EXPECT_EQ(panel->TabCount(), 2);

    // A new project empties the panel.
    form->NewProject();
    EXPECT_EQ(root->ElementCount(), 0);
    EXPECT_EQ(panel->TabCount(), 1);
}

TEST_F(PanelIntegration, RunLightsTheLedFromTheClockAndEscStops)
{
    build();
    TBTLed* led = ledOf(form->MainSheet());
    TPLED* element = led->Led();
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    EXPECT_TRUE(panel->RunMode());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->RootDesign()->isEditing());

    display.Fire(); // the clock's level goes high
    sim.Fire();     // one step: the LED follows
    EXPECT_TRUE(element->Eingeschaltet());
    EXPECT_EQ(ledPixel(element, path("on.png")), QColor(0, 255, 0));

    display.Fire();
    sim.Fire();
    EXPECT_FALSE(element->Eingeschaltet());
    EXPECT_EQ(ledPixel(element, path("off.png")), WinColor(kLedGrey));

    panel->FormKeyDown(0x1B, 0); // Esc on the panel stops the run
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(panel->RunMode());
    EXPECT_TRUE(panel->RootDesign()->isEditing());
    EXPECT_FALSE(element->Eingeschaltet());

    // Deleting the component removes its element.
    form->MainSheet()->SelectAll(false);
    form->MainSheet()->SelectObject(led, true);
    EXPECT_TRUE(panel->RootDesign()->IsSelected(element)); // the selection is mirrored
    form->MainSheet()->DeleteSelected();
    EXPECT_EQ(panel->RootDesign()->ElementCount(), 2);
}

TEST_F(PanelIntegration, FrontPanelCommandsShowThePanelWindow)
{
    QAction* show = form->Action(QStringLiteral("FPAnzeigen"));
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isEnabled());
    EXPECT_FALSE(panel->isVisible());
    show->trigger();
    EXPECT_TRUE(panel->isVisible());
    panel->hide();
    // A new panel from the main window's menu adds a tab.
    const int tabs = panel->TabCount();
    QAction* add = form->Action(QStringLiteral("NeueFrontplatteerzeugen1"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    EXPECT_EQ(panel->TabCount(), tabs + 1);
}

// The panel window belongs to the main window (it stays above it), keeps its place and size across run start
// and stop and a save and reopen, and shows the tool bars of each mode every time.
TEST_F(PanelIntegration, WindowKeepsItsPlaceAndToolBarsAcrossRunsAndLoads)
{
    build();
    // "Remember last setting": the first run finds a run-state file without window options.
    panel->Options.AutoSave = true;
    EXPECT_EQ(panel->parentWidget(), form.get());
    EXPECT_TRUE(panel->isWindow());
    panel->show();
    panel->move(120, 90);
    panel->resize(500, 360);
    const QRect placed(panel->pos(), panel->size());
    auto expectDesignBars = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(panel->RunMode());
        EXPECT_TRUE(panel->ToolPanel()->isVisible());
        EXPECT_EQ(panel->ToolPanel()->height(), 25);
        EXPECT_TRUE(panel->StatusBar()->isVisible());
        EXPECT_EQ(panel->StatusBar()->height(), 24);
        for (const char* name : {"PrintBtn", "CopyBtn", "DlgBtn", "HWBtn", "HelpBtn", "InternalBtn"})
            EXPECT_TRUE(panel->Button(name)->isVisible()) << name;
        EXPECT_EQ(QRect(panel->pos(), panel->size()), placed);
    };
    expectDesignBars("before");

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        form->StartRunFromKey();
        ASSERT_TRUE(panel->RunMode());
        EXPECT_TRUE(panel->ToolPanel()->isVisible());
        EXPECT_FALSE(panel->StatusBar()->isVisible());
        for (const char* name : {"OpenBtn", "SaveBtn", "PrintBtn", "CopyBtn", "DlgBtn"})
            EXPECT_TRUE(panel->Button(name)->isVisible()) << name;
        EXPECT_EQ(panel->pos(), placed.topLeft());
        display.Fire();
        sim.Fire();
        form->StopRunFromKey();
        expectDesignBars("after a run");
    }

    ASSERT_TRUE(form->SaveProject(path("Panel.prj")));
    panel->move(300, 200);
    messages.answer(IDNO); // not saved again: the file keeps the place it was saved with
    ASSERT_TRUE(form->OpenProject(path("Panel.prj")));
    expectDesignBars("after loading");
    form->StartRunFromKey();
    form->StopRunFromKey();
    expectDesignBars("after loading and a run");
}

namespace {

// One line per element of a design tree: depth, class, name, id, and whether its owner is the design
// listing it.
void describe(const TDesign& design, int depth, QStringList& out)
{
    for (TFP_Element* el : design.Elements()) {
        out << QStringLiteral("%1 %2 %3 #%4 %5")
                   .arg(depth)
                   .arg(QString::fromLatin1(el->ClassName().c_str()))
                   .arg(QString::fromLatin1(el->ElementName.c_str()))
                   .arg(el->ElementId)
                   .arg(el->OwnerDesign == &design ? "own" : "foreign");
        if (auto* nested = dynamic_cast<const TDesign*>(el))
            describe(*nested, depth + 1, out);
    }
}

TMakro* macroOf(TPlatine* sheet)
{
    for (const auto& obj : sheet->Objects())
        if (auto* m = dynamic_cast<TMakro*>(obj.get()))
            return m;
    return nullptr;
}

} // namespace

// A macro imported from a ".mak" file brings its LED on a design of its own; with a duplicated LED on the
// main sheet the project saves, reopens with the same design tree (captions, ids 1..n, owners) and saves the
// same bytes again.
TEST_F(PanelIntegration, MacroDesignTreeSurvivesSaveAndReopen)
{
    TPlatine* sheet = form->MainSheet();
    // The macro file: a macro pin and an LED, saved with the design they lie on.
    sheet->AddNew<TBTPin>();
    auto* inner = static_cast<TIOBauteil*>(sheet->Add(CreateStoredObject("TBTLed")));
    sheet->OnObjectLoaded(inner, kCurrentFileVersion);
    ASSERT_NE(ElementOf(*inner), nullptr);
    ElementOf(*inner)->setGeometry(5, 6, 24, 24);
    ASSERT_TRUE(form->SaveMacro(path("Lampe.mak")));
    form->NewProject();

    ASSERT_TRUE(form->ImportMacroFile(path("Lampe.mak"), sheet));
    EXPECT_EQ(sheet->Mode, TPlatine::kModePlace); // the new macro follows the mouse
    EXPECT_TRUE(sheet->Dragging());
    sheet->EndDrag(true); // dropped where the mouse left it
    TMakro* macro = macroOf(sheet);
    ASSERT_NE(macro, nullptr);
    TDesign* root = panel->RootDesign();
    TDesign* design = DesignOf(*macro);
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(design->OwnerDesign, root);
    EXPECT_EQ(design->ElementName, "Makro 1: Lampe");
    ASSERT_EQ(design->ElementCount(), 1);
    EXPECT_EQ(design->Element(0)->geometry(), QRect(5, 6, 24, 24));
    EXPECT_TRUE(design->GetisVisible());

    // An LED on the main sheet, duplicated: the copy's element comes to the front.
    auto* led = static_cast<TIOBauteil*>(sheet->Add(CreateStoredObject("TBTLed")));
    sheet->OnObjectLoaded(led, kCurrentFileVersion);
    sheet->SelectAllObjects(false);
    sheet->SelectObject(led, true);
    form->Duplizieren1Click();
    sheet->EndDrag(true);
    ASSERT_EQ(root->ElementCount(), 3);
    EXPECT_EQ(root->Element(2)->ElementName, "LED2");
    for (int i = 0; i < root->ElementCount(); ++i)
        EXPECT_EQ(root->Element(i)->ElementId, i + 1);

    ASSERT_TRUE(form->SaveProject(path("Macro.prj")));
    QStringList before;
    describe(*root, 0, before);
    EXPECT_EQ(before, (QStringList{"0 TDesign Makro 1: Lampe #1 own", "1 TPLED LED1 #1 own", "0 TPLED LED1 #2 own",
                                   "0 TPLED LED2 #3 own"}));

    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(path("Macro.prj")));
    QStringList after;
    describe(*root, 0, after);
    EXPECT_EQ(after, before);
    TMakro* back = macroOf(form->MainSheet());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(DesignOf(*back), nullptr);
    EXPECT_EQ(DesignOf(*back)->Element(0)->OwnerComponent, ledOf(back->InnerSheet()));
    ASSERT_TRUE(form->SaveProject(path("Again.prj")));
    EXPECT_EQ(bytesOf(path("Again.prj")), bytesOf(path("Macro.prj")));

    // A file damaged inside the macro's design block fails as a whole; the open project stays.
    const QByteArray whole = bytesOf(path("Macro.prj"));
    const int cut = whole.indexOf(QByteArray("LED", 5)) + 2; // the inner LED's designator text
    ASSERT_GT(cut, 2);
    {
        QFile f(path("Broken.prj"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(cut));
    }
    messages.answer(IDNO);
    EXPECT_FALSE(form->OpenProject(path("Broken.prj")));
    QStringList kept;
    describe(*root, 0, kept);
    EXPECT_EQ(kept, before);
    EXPECT_EQ(macroOf(form->MainSheet()), back);
}

// The macro's sheet tab shows the macro's design in the panel window; the main tab the root design with its
// new-element tools. Renaming the macro renames the design.
TEST_F(PanelIntegration, SheetTabsSwitchThePanelDesign)
{
    TPlatine* sheet = form->MainSheet();
    auto* pin = sheet->AddNew<TBTPin>();
    (void)pin;
    ASSERT_TRUE(form->SaveMacro(path("Leer.mak")));
    form->NewProject();
    ASSERT_TRUE(form->ImportMacroFile(path("Leer.mak"), sheet));
    sheet->EndDrag(true);
    TMakro* macro = macroOf(sheet);
    ASSERT_NE(macro, nullptr);
    TDesign* design = DesignOf(*macro);
    ASSERT_NE(design, nullptr);
    EXPECT_FALSE(design->GetisVisible()); // holds nothing
    design->setGeometry(20, 30, 150, 100);

    panel->show();
    macro->OnOpen(macro);
    EXPECT_EQ(form->CurrentSheet(), macro->InnerSheet());
    EXPECT_EQ(panel->CurrentDesign(), design);
    EXPECT_FALSE(panel->ToolPanel()->isVisible());
    EXPECT_EQ(panel->windowTitle(), "Makro 1: Leer"); // the name as typed

    // A panel component placed on the macro's sheet lands on the macro's design, which then shows.
    auto* led = static_cast<TIOBauteil*>(macro->InnerSheet()->Add(CreateStoredObject("TBTLed")));
    macro->InnerSheet()->OnObjectLoaded(led, kCurrentFileVersion);
    ASSERT_NE(ElementOf(*led), nullptr);
    EXPECT_EQ(ElementOf(*led)->OwnerDesign, design);
    EXPECT_TRUE(design->GetisVisible());

    macro->Name = "Blinker";
    macro->OnNameChanged(macro);
    EXPECT_EQ(form->SheetTabs()->tabText(1), " Blinker ");
    EXPECT_EQ(design->ElementName, "Makro: Blinker");

    // Saved while the macro's design is shown: the file holds the design where it lies on the root design,
    // and the window keeps showing it.
    ASSERT_TRUE(form->SaveProject(path("Offen.prj")));
    EXPECT_EQ(panel->CurrentDesign(), design);
    // Saved as a macro from its tab: the macro's sheet with its own design.
    ASSERT_TRUE(form->SaveMacro(path("Innen.mak")));

    form->SheetTabs()->SwitchSheet(0);
    EXPECT_EQ(panel->CurrentDesign(), panel->RootDesign());
    EXPECT_TRUE(panel->ToolPanel()->isVisible());
    // The macro's design is back on the root design, where it was.
    EXPECT_EQ(design->parentWidget(), panel->RootDesign());
    EXPECT_EQ(design->geometry(), QRect(20, 30, 150, 100));

    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(path("Offen.prj")));
    TMakro* back = macroOf(form->MainSheet());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(DesignOf(*back), nullptr);
    EXPECT_EQ(DesignOf(*back)->geometry(), QRect(20, 30, 150, 100));
    EXPECT_EQ(DesignOf(*back)->ElementCount(), 1);
    EXPECT_EQ(form->SheetTabs()->count(), 1);

    form->NewProject();
    ASSERT_TRUE(form->ImportMacroFile(path("Innen.mak"), form->MainSheet()));
    form->MainSheet()->EndDrag(true);
    TMakro* imported = macroOf(form->MainSheet());
    ASSERT_NE(imported, nullptr);
    ASSERT_NE(DesignOf(*imported), nullptr);
    EXPECT_EQ(DesignOf(*imported)->ElementCount(), 1);
    EXPECT_EQ(imported->InputCount, 1); // the macro pin inside
    EXPECT_EQ(panel->RootDesign()->ElementCount(), 1);
}

// Save as macro refuses a circuit whose elements lie on more than one panel.
TEST_F(PanelIntegration, SaveAsMacroRefusesSeveralPanels)
{
    form->MainSheet()->AddNew<TBTPin>();
    panel->AddPanel();
    ASSERT_EQ(panel->TabCount(), 2);
    messages.clear();
    form->MakroSpeichern1Click();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.lastText().startsWith("Diese Schaltung verwendet mehr als eine Frontplatte."));
    EXPECT_FALSE(QFileInfo::exists(path("x.mak")));
}

// The macro browser reads a macro holding an LED onto its temporary sheet and frees it again: nothing of it
// stays on the panel.
TEST_F(PanelIntegration, MacroBrowserLeavesNoDesignBehind)
{
    TPlatine* sheet = form->MainSheet();
    sheet->AddNew<TBTPin>();
    auto* led = static_cast<TIOBauteil*>(sheet->Add(CreateStoredObject("TBTLed")));
    sheet->OnObjectLoaded(led, kCurrentFileVersion);
    QDir().mkpath(path("makros"));
    ASSERT_TRUE(form->SaveMacro(path("makros/Lampe.mak")));
    form->NewProject();
    ASSERT_EQ(panel->RootDesign()->ElementCount(), 0);

    form->LibraryBrowser()->SetMacroFolder(path("makros"));
    messages.clear();
    form->LibraryBrowser()->MakroClick();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    EXPECT_EQ(panel->RootDesign()->ElementCount(), 0);
    EXPECT_EQ(form->MainSheet()->ObjectCount(), 0);
}

// The main window is the panel's host: the settings files are named after the project and chosen in the
// program's file dialog, the panel options open from the menu and the tool button, F9 on the panel starts a
// run.
TEST_F(PanelIntegration, PanelHostServesSettingsFilesOptionsAndRunKeys)
{
    build();
    ASSERT_TRUE(form->SaveProject(path("Anlage.prj")));
    dialogAnswer = path("Stand.EST");
    panel->SaveBtnClick();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().kind, FileDialogKind::SaveSettings);
    EXPECT_EQ(requests.back().folder, path("ANLAGE.EST"));
    EXPECT_EQ(IniFile(path("Stand.EST")).ReadString("Marlivox", "Project"), "ANLAGE");
    dialogAnswer.clear();
    panel->OpenBtnClick();
    EXPECT_EQ(requests.back().kind, FileDialogKind::OpenSettings);

    int shown = 0;
    const PropPageServices saved = GetPropPageServices();
    PropPageServices services = saved;
    services.showPage = [&](TPropPage& page) {
        ++shown;
        EXPECT_EQ(page.HelpContext, 5400);
        return kPropCancel;
    };
    SetPropPageServices(services);
    form->Action("Eigenschaften1")->trigger();
    form->Action("tb_Frontplatte")->trigger();
    SetPropPageServices(saved);
    EXPECT_EQ(shown, 2);

    panel->FormKeyDown(0x78, 0); // F9
    EXPECT_TRUE(RunActive());
    panel->FormKeyDown(0x1B, 0);
    EXPECT_FALSE(RunActive());
}
