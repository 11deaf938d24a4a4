// A panel element's dialog stands while what its event loop lets through releases the element's frame: a
// run's start, another panel shown. However the dialog was opened (a double click on the element's frame, the
// panel menu's "Eigenschaften...", "Rahmen & Hintergrund..." or "Web...") and however it is left ("OK",
// "Abbrechen"), the program goes on, the element stays on the panel and no frame is left around it.

#include <QAbstractButton>
#include <QPointer>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "panel/design_commands.h"
#include "panel/fp_element.h"
#include "panel/panel_binding.h"
#include "shell/frame_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

// How the dialog is opened: a double click on the frame, or an item of the panel menu.
struct Opening {
    const char* name;
    int menuItem; // -1: the double click
};
const Opening kOpenings[] = {
    {"double click", -1}, {"Eigenschaften...", 0}, {"Rahmen & Hintergrund...", 1}, {"Web...", 2}};

enum class Going { RunStart, OtherPanel };
const std::pair<Going, const char*> kGoings[] = {{Going::RunStart, "a run's start"},
                                                 {Going::OtherPanel, "another panel shown"}};

class ElementPageGoing : public GermanNewProjectSession {
protected:
    void beforeStart() override { frameDialog = InstallFrameDialog(); }
    void TearDown() override
    {
        GermanNewProjectSession::TearDown();
        frameDialog.reset();
    }

    // The dialog's button with the caption, as the user clicks it.
    static void clickButton(QWidget& dialog, const QString& caption)
    {
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }

    std::unique_ptr<TPanelDlg> frameDialog;
};

TEST_F(ElementPageGoing, TheFrameGoesWhileTheDialogStands)
{
    panel->AddTab(QStringLiteral("Frontplatte 2"));
    TDesign* design = panel->RootDesign();
    for (const Opening& opening : kOpenings)
        for (const auto& [going, goingName] : kGoings)
            for (const bool ok : {true, false}) {
                const std::string what =
                    std::string(opening.name) + ", " + goingName + ", " + (ok ? "OK" : "Abbrechen");
                SCOPED_TRACE(what);
                auto* meter = addToSheet("TBTZeiger", QPoint(1000, 1000));
                ASSERT_NE(meter, nullptr);
                const QPointer<TFP_Element> element(ElementOf(*meter));
                ASSERT_FALSE(element.isNull());
                element->move(40, 60);
                const QSize size = element->size();
                design->DeselectElement(-1);
                design->SelectElement(design->IndexOfElement(element));
                const QPointer<TSizer> frame(design->FrameOf(element));
                ASSERT_FALSE(frame.isNull());
                frame->raise();
                bool stood = false;
                AtNextModalDialog([&](QWidget& dialog) {
                    stood = true;
                    if (going == Going::RunStart)
                        form->StartRunFromKey();
                    else {
                        panel->SetTabIndex(1);
                        panel->TabControl1Change();
                    }
                    QApplication::processEvents();
                    clickButton(dialog, ok ? QStringLiteral("OK") : QStringLiteral("Abbrechen"));
                });
                if (opening.menuItem < 0) {
                    QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
                } else {
                    TDesignMenu* menu = DesignContextMenu(*design);
                    ASSERT_NE(menu, nullptr);
                    menu->Prepare();
                    QAction* item = menu->Item(opening.menuItem);
                    ASSERT_TRUE(item->isEnabled());
                    item->trigger();
                }
                ASSERT_TRUE(QTest::qWaitFor([&stood] { return stood; }, 30000)) << "no dialog";
                QApplication::processEvents();
                ASSERT_FALSE(element.isNull());
                EXPECT_EQ(design->FrameOf(element), nullptr);
                EXPECT_EQ(element->parentWidget() == frame.data(), false)
                    << "the element lies in its old frame";
                EXPECT_TRUE(QTest::qWaitFor([&frame] { return frame.isNull(); }, 30000)) << "the frame stays";
                if (!ok)
                    EXPECT_EQ(element->size(), size);
                if (RunActive()) {
                    form->RunControl().Stop();
                    ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, 30000));
                }
                panel->SetTabIndex(0);
                panel->TabControl1Change();
                SelectOnly(*form->MainSheet(), meter);
                form->MainSheet()->DeleteSelected();
            }
}

} // namespace
