// An ME-4600 card run as the program starts with the card library in its drivers folder, its page opened
// during the run from "Konfiguration → Anwendung…" and left with OK or with Abbrechen: after the stop no change is recorded, closing asks
// nothing and a save writes the same bytes. The library codes a run works out for the analogue inputs are the
// run's own: the pins' stored setting integers stay as they were read.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <QTest>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "drivers/makers/meilhaus/me4600.h"
#include "io/hardware_component.h"
#include "shell/object_list.h"
#include "shell/pin_port_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class Me4600PageDuringARun : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        InstallDrivers(program.dir.path());
        InstallPinPortDialog(propertyDialog);
    }

    TBTHardware* card() const { return FindFirst<TBTHardware>(*form->MainSheet()); }
    // The setting integers of the analogue inputs, channel by channel.
    std::vector<std::array<std::int32_t, 11>> inputSettings() const
    {
        std::vector<std::array<std::int32_t, 11>> settings;
        for (const auto& pin : card()->Device->Ports[0]->Pins)
            settings.push_back(pin->DriverData);
        return settings;
    }
    // The project opened from `path`, run for a few steps (its page opened in between and left with the
    // button given, when one is) and stopped: no change recorded, closing asks nothing, and a save writes the
    // bytes of `path`.
    void runAndCompare(const QString& path, QPushButton* TDefault_Dlg::*leave)
    {
        ASSERT_TRUE(form->OpenProject(path));
        const auto before = inputSettings();
        form->StartRunFromKey();
        ASSERT_TRUE(RunActive());
        for (int i = 0; i < 3; ++i)
            program.sim.Fire();
        if (leave) {
            // "Konfiguration → Anwendung…", a double click on the card's line, the page left.
            bool shown = false;
            AtNextModalDialog([&](QWidget& dialog) {
                auto* list = dynamic_cast<TObjektliste*>(&dialog);
                ASSERT_NE(list, nullptr);
                const QList<QTreeWidgetItem*> found =
                    list->VTree->findItems(QStringLiteral("ME4600"), Qt::MatchContains | Qt::MatchRecursive);
                ASSERT_EQ(found.size(), 1);
                const QPoint at = list->VTree->visualItemRect(found.front()).center();
                AtNextModalDialog([&](QWidget& shownPage) {
                    auto* page = dynamic_cast<TDefault_Dlg*>(&shownPage);
                    ASSERT_NE(page, nullptr);
                    shown = true;
                    QTest::mouseClick(page->*leave, Qt::LeftButton);
                });
                QTest::mouseClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseClick(list->Button1, Qt::LeftButton);
            });
            form->Action(QStringLiteral("Anwendung1"))->trigger();
            EXPECT_TRUE(shown) << "no page during the run";
            for (int i = 0; i < 3; ++i)
                program.sim.Fire();
        }
        form->StopRunFromKey();
        ASSERT_FALSE(RunActive());
        QTest::qWait(0); // the main window compares the project after the code that ran the page
        EXPECT_EQ(inputSettings(), before) << "the inputs' stored settings changed";
        EXPECT_FALSE(form->ProjectModified()) << "a change was recorded";
        messages.clear();
        EXPECT_TRUE(form->AskSaveChanges());
        EXPECT_TRUE(messages.empty()) << "closing asks: " << messages.lastText().toStdString();
        const QString again = program.dir.filePath(QStringLiteral("Again.prj"));
        ASSERT_TRUE(form->SaveProject(again));
        EXPECT_TRUE(FileBytes(again) == FileBytes(path)) << "the saved project changed";
    }
};

} // namespace

TEST_F(Me4600PageDuringARun, LeavesWhatTheProjectStoresAsItWas)
{
    ASSERT_NE(form->MainSheet()->Add(CreateStoredObject("TME4600")), nullptr);
    card()->AdjustableAtRunTime = true; // "Zur Laufzeit einstellbar": its page opens during a run
    const QString path = program.dir.filePath(QStringLiteral("Card.prj"));
    ASSERT_TRUE(form->SaveProject(path));
    // A run leaves the last values of the card's outputs in the project: a first run, then the second
    // channel made bipolar with 10 V (its library codes differ from those of the run before), saved.
    ASSERT_TRUE(form->OpenProject(path));
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    for (int i = 0; i < 3; ++i)
        program.sim.Fire();
    form->StopRunFromKey();
    TPin& second = card()->Device->Ports[0]->Pin(1);
    second.DriverFlags[me4600::kPolarityByte] = 1;
    second.DriverData[me4600::kRangeInt] = 1;
    card()->Device->BuildFlatPinList();
    ASSERT_TRUE(form->SaveProject(path));

    const struct {
        const char* what;
        QPushButton* TDefault_Dlg::*leave;
    } cases[] = {{"no page", nullptr}, {"OK", &TDefault_Dlg::OKBtn}, {"Abbrechen", &TDefault_Dlg::CancelBtn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runAndCompare(path, c.leave);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
