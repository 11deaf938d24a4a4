// The program's own start-up on a project with input fields, lists and a panel activation component: saved,
// opened again and run. Typed values reach the pins, the settings list offers the project's settings files
// after run preparation and loads the clicked one, the activation component's falling edge brings panel 2 to
// the front and prints it, and the panel menu's print command opens the preview.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "panel/bt_inputs.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/input_fields.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "manual_program.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

TEST(InputPanelProject, FieldsListsActivationAndPrintingWorkInARun)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    QTemporaryDir& dir = program.dir;
    ManualRunTimer& sim = program.sim;
    const QString previous = QDir::currentPath();
    MessageCapture messages;
    const QString pdf = dir.filePath("panel.pdf");
    const PrinterHook previousHook = SetPrinterHook([pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
    });
    int previews = 0;
    const DialogRunner previousRunner = SetDialogRunner([&previews](QDialog&) {
        ++previews;
        return kResultCancel;
    });
    {
        TForm1 form(program.options);
        TFrontplatte* panel = form.Frontplatte();
        TDesign* root = panel->RootDesign();
        panel->SetBounds(QRect(40, 40, 415, 309)); // on the screen, where opening leaves it
        panel->NeueFrontplatte1Click();            // panel 2
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* ne = b.Place("TBTNumEingabe", 0, 0);
            auto* fpa = dynamic_cast<TBTFPActivate*>(b.Attach("TBTFPActivate", 300, ne, 0));
            TIOBauteil* li = b.Place("TBTAuswahlliste", 0, 300);
            TIOBauteil* sl = b.Place("TBTSetliste", 0, 600);
            TIOBauteil* ed = b.Place("TBTStrEdit", 300, 600);
            ASSERT_NE(fpa, nullptr);
            for (TIOBauteil* c : {ne, li, sl, ed})
                ASSERT_NE(BindFrontElement(*root, *c), nullptr) << c->ClassName();
            fpa->PanelSelect = 0x1002;
            dynamic_cast<TBTAuswahlliste*>(li)->List()->SetItems({"null", "eins", "zwei"});
            dynamic_cast<TBTNumEingabe*>(ne)->Field()->PresetValue = 1;
        }
        const QString project = dir.filePath("Inputs.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        ASSERT_TRUE(form.SaveProject(dir.filePath("Again.prj")));
        EXPECT_EQ(FileBytes(dir.filePath("Again.prj")), FileBytes(project));

        auto* ne = FindFirst<TBTNumEingabe>(*form.MainSheet());
        auto* li = FindFirst<TBTAuswahlliste>(*form.MainSheet());
        auto* sl = FindFirst<TBTSetliste>(*form.MainSheet());
        auto* fpa = FindFirst<TBTFPActivate>(*form.MainSheet());
        ASSERT_TRUE(ne && li && sl && fpa);
        ASSERT_NE(ne->Field(), nullptr);
        ASSERT_NE(li->List(), nullptr);
        ASSERT_NE(sl->List(), nullptr);
        EXPECT_EQ(fpa->PanelSelect, 0x1002);
        EXPECT_EQ(li->List()->Items(), (std::vector<AnsiString>{"null", "eins", "zwei"}));

        // Two settings files of the project: the numeric field at 4 and at 6.
        ne->Field()->WebSubmit("4");
        ASSERT_TRUE(panel->SaveSettingsFile(dir.filePath("Vier.EST")));
        ne->Field()->WebSubmit("6");
        ASSERT_TRUE(panel->SaveSettingsFile(dir.filePath("Sechs.EST")));
        EXPECT_EQ(sl->List()->Count(), 0);

        panel->SetTabIndex(0);
        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        sim.Fire();
        EXPECT_EQ(ne->Outputs[0]->Value, 1); // the preset at run start
        EXPECT_EQ(sl->List()->Count(), 2);   // listed when the run was prepared
        EXPECT_EQ(sl->Outputs[1]->Value, 0); // the run's reset selected the preset entry
        EXPECT_EQ(sl->Outputs[0]->Text, "Sechs");

        TypeKeys(ne->Field()->Edit, QStringLiteral("2,5"));
        sim.Fire();
        EXPECT_EQ(ne->Outputs[0]->Value, 2.5L);
        EXPECT_EQ(panel->TabIndex(), 0);
        EXPECT_FALSE(QFile::exists(pdf));

        // 0 is LOW: the activation component's falling edge shows panel 2 and prints it without a dialog.
        TypeKeys(ne->Field()->Edit, QStringLiteral("0"));
        sim.Fire();
        EXPECT_EQ(panel->TabIndex(), 1);
        EXPECT_TRUE(FileBytes(pdf).startsWith("%PDF-"));
        EXPECT_EQ(previews, 0);

        // The selection list: a web form picks entry 2.
        root->ApplyWebAction(AnsiString("MainModul.") + li->List()->ElementName + "=2", 12);
        sim.Fire();
        EXPECT_EQ(li->Outputs[0]->Text, "zwei");
        // A placed list has the outputs its entries need: three entries, "$", "D1" and "D0"; 2 is D1 high.
        ASSERT_EQ(li->OutputCount, 3);
        EXPECT_TRUE(li->Outputs[1]->Value >= kThreshold);
        EXPECT_FALSE(li->Outputs[2]->Value >= kThreshold);

        // Clicking "Vier" in the settings list loads that file: the field takes 4 again.
        QListWidget* list = sl->List()->List;
        const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("Vier"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const QRect bounds = panel->geometry();
        list->setCurrentItem(found.front());
        emit list->itemClicked(found.front());
        EXPECT_EQ(ne->Field()->CurrentValue, 4);
        EXPECT_EQ(panel->geometry(), bounds);
        sim.Fire();
        EXPECT_EQ(ne->Outputs[0]->Value, 4);
        EXPECT_EQ(sl->Outputs[0]->Text, "Vier");

        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());

        // The panel menu's print command goes through the preview.
        QAction* print = form.Action(QStringLiteral("Drucken2"));
        ASSERT_NE(print, nullptr);
        EXPECT_TRUE(print->isEnabled());
        print->trigger();
        EXPECT_EQ(previews, 1);
    }
    SetDialogRunner(previousRunner);
    SetPrinterHook(previousHook);
    SetRuntimeMode(false);
    SetRunActive(false);
    QDir::setCurrent(previous);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
