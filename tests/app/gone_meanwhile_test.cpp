// What a dialog works on may change while it stands: the circuit of a run shows another panel (the panel
// activation component) or stops the run. A dialog opened for one thing still applies to that thing, however
// it was opened and left.

#include <functional>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "core/run_state.h"
#include "panel/frontplatte.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

class GoneMeanwhile : public GermanNewProjectSession {};

// The panel options opened during a run on the first of two panels: while the dialog stands the circuit shows
// the second (and its stop component may end the run). OK names the panel the dialog was opened for, and only
// that one; Abbrechen names none.
TEST_F(GoneMeanwhile, PanelOptionsNameThePanelTheyWereOpenedFor)
{
    panel->AddTab(QStringLiteral("Frontplatte 2"));
    panel->Options.DlgBtn = true;
    struct Opening {
        const char* name;
        std::function<void(TFrontplatte&)> open;
    };
    const Opening openings[] = {
        {"the tool bar's button",
         [](TFrontplatte& p) { QTest::mouseClick(p.Button("DlgBtn"), Qt::LeftButton); }},
        {"F7", [](TFrontplatte& p) { QTest::keyClick(&KeysOf(p), Qt::Key_F7); }},
    };
    for (const Opening& opening : openings)
        for (const bool stops : {false, true})
            for (const bool ok : {true, false}) {
                SCOPED_TRACE(std::string(opening.name) + (stops ? ", run stopped" : ", run on") +
                             (ok ? ", OK" : ", Abbrechen"));
                panel->SetTabName(0, QStringLiteral("Frontplatte 1"));
                panel->SetTabName(1, QStringLiteral("Frontplatte 2"));
                panel->SetTabIndex(0);
                panel->TabControl1Change();
                run();
                ASSERT_EQ(panel->TabIndex(), 0);
                bool stood = false;
                AtNextModalDialog([&](QWidget& dialog) {
                    stood = true;
                    auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
                    ASSERT_NE(page, nullptr);
                    TPropEditor* name = PageRow(*page, "Name");
                    ASSERT_NE(name, nullptr);
                    auto* edit = qobject_cast<QLineEdit*>(name->MainControl());
                    ASSERT_NE(edit, nullptr);
                    EXPECT_EQ(edit->text(), QStringLiteral("Frontplatte 1"));
                    TypeInto(edit, QStringLiteral("Kessel"));
                    // What the panel activation component and the stop component call in the run's step.
                    panel->SelectPanelMessage(2);
                    if (stops)
                        form->StopRunFromKey();
                    QApplication::processEvents();
                    EXPECT_EQ(panel->TabIndex(), 1);
                    QTest::mouseClick(ok ? page->OKBtn : page->CancelBtn, Qt::LeftButton);
                });
                opening.open(*panel);
                ASSERT_TRUE(QTest::qWaitFor([&stood] { return stood; }, kLimitMs)) << "no dialog";
                ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, kLimitMs));
                EXPECT_EQ(panel->TabName(0), ok ? QStringLiteral("Kessel") : QStringLiteral("Frontplatte 1"));
                EXPECT_EQ(panel->TabName(1), QStringLiteral("Frontplatte 2"));
                if (RunActive())
                    stop();
            }
}

} // namespace
