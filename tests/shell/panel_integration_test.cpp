#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

#include "components/sequential/clocks.h"
#include "core/colors.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "panel/bt_leds.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "shell/main_window.h"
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
        options.fileDialog = [](const FileDialogRequest&) { return QString(); };
        form = std::make_unique<TForm1>(options);
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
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
        // On the (small) test screen, so that opening does not move it.
        panel->SetBounds(QRect(40, 40, 415, 309));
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
    FakeTimer display, sim;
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
