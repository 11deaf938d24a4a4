// The hardware connections dialog (Strg+H) changing one row or several rows at once: OK on the page gives
// every selected row the value the page shows, whether it was chosen or left as shown; a single row left as
// shown keeps its value; Abbrechen on the page or on the dialog changes no device.

#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "io/hardware_component.h"
#include "io/serial/serial_interface.h"
#include "shell/hardware_dlg.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class HardwareRows : public GermanEditorSession {
protected:
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        for (TSerialInterface*& meter : meters) {
            auto* component = addToSheet<TBTHardware>("TBTDMM", QPoint(200, 200));
            ASSERT_NE(component, nullptr);
            meter = dynamic_cast<TSerialInterface*>(component->Device.get());
            ASSERT_NE(meter, nullptr);
        }
    }

    // The COM numbers of the two meters.
    std::pair<int, int> coms() const { return {meters[0]->ComNumber(), meters[1]->ComNumber()}; }

    // A click on the list's row, with Strg held to add it to the rows chosen.
    static void clickRow(THardware_Dlg& dlg, int row, Qt::KeyboardModifiers mods = {})
    {
        QTreeWidgetItem* item = dlg.NewGrid->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(dlg.NewGrid->viewport(), Qt::LeftButton, mods,
                          dlg.NewGrid->visualItemRect(item).center());
    }
    static QStringList values(THardware_Dlg& dlg)
    {
        QStringList shown;
        for (int i = 0; i < dlg.NewGrid->topLevelItemCount(); ++i)
            shown << dlg.NewGrid->topLevelItem(i)->text(2) + " " + dlg.NewGrid->topLevelItem(i)->text(3);
        return shown;
    }

    TSerialInterface* meters[2] = {nullptr, nullptr};
};

} // namespace

TEST_F(HardwareRows, OkGivesEverySelectedRowTheValueShown)
{
    const struct {
        const char* what;
        std::vector<int> rows; // clicked, the later ones with Strg
        int downs;             // Down keys on the page's COM list before it is left
        bool pageOk;
        QPushButton* THardware_Dlg::*close;
        QStringList shown;         // the list after the page
        std::pair<int, int> after; // the meters' COM numbers after the dialog
    } cases[] = {
        {"both rows, OK on COM3 as shown",
         {0, 1},
         0,
         true,
         &THardware_Dlg::OKBtn,
         {"COM 3", "COM 3"},
         {3, 3}},
        {"both rows, COM7 chosen, OK", {0, 1}, 4, true, &THardware_Dlg::OKBtn, {"COM 7", "COM 7"}, {7, 7}},
        {"both rows, COM7 chosen, page Abbrechen",
         {0, 1},
         4,
         false,
         &THardware_Dlg::OKBtn,
         {"COM 3", "COM 5"},
         {3, 5}},
        {"both rows, COM7 chosen, OK, dialog Abbrechen",
         {0, 1},
         4,
         true,
         &THardware_Dlg::CancelBtn,
         {"COM 7", "COM 7"},
         {3, 5}},
        {"the second row, OK on COM5 as shown",
         {1},
         0,
         true,
         &THardware_Dlg::OKBtn,
         {"COM 3", "COM 5"},
         {3, 5}},
        {"the second row, COM7 chosen, OK", {1}, 2, true, &THardware_Dlg::OKBtn, {"COM 3", "COM 7"}, {3, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        meters[0]->SelectComPort(3);
        meters[1]->SelectComPort(5);
        ASSERT_EQ(coms(), std::make_pair(3, 5));
        bool done = false;
        AtNextModalDialog([&](QWidget& shown) {
            auto* dlg = dynamic_cast<THardware_Dlg*>(&shown);
            ASSERT_NE(dlg, nullptr) << shown.metaObject()->className();
            ASSERT_EQ(values(*dlg), (QStringList{"COM 3", "COM 5"}));
            for (std::size_t i = 0; i < c.rows.size(); ++i)
                clickRow(*dlg, c.rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
            ASSERT_EQ(dlg->NewGrid->selectedItems().size(), qsizetype(c.rows.size()));
            ASSERT_TRUE(dlg->ChangeBtn->isEnabled());
            bool paged = false;
            AtNextModalDialog([&](QWidget& shownPage) {
                auto* page = dynamic_cast<TDefault_Dlg*>(&shownPage);
                ASSERT_NE(page, nullptr) << shownPage.metaObject()->className();
                TPropEditor* row = PageRow(*page, "COM");
                auto* list = row ? qobject_cast<QComboBox*>(row->MainControl()) : nullptr;
                ASSERT_NE(list, nullptr);
                // The page shows the first selected row's value.
                EXPECT_EQ(list->currentText(), c.rows.front() == 0 ? "COM3" : "COM5");
                list->setFocus();
                for (int i = 0; i < c.downs; ++i)
                    QTest::keyClick(list, Qt::Key_Down);
                QTest::mouseClick(c.pageOk ? page->OKBtn : page->CancelBtn, Qt::LeftButton);
                paged = true;
            });
            QTest::mouseClick(dlg->ChangeBtn, Qt::LeftButton);
            EXPECT_TRUE(paged) << "no page";
            EXPECT_EQ(values(*dlg), c.shown);
            QTest::mouseClick(dlg->*c.close, Qt::LeftButton);
            done = true;
        });
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }));
        QTest::keyClick(form->SheetView(), Qt::Key_H, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << "no dialog";
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(coms(), c.after);
    }
}
