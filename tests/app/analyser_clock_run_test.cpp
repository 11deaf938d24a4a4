// The logic analyser in the editor started in German: during a run the user lets it record in a loop at "1/1000",
// then picks "Max" and clicks "Sys". The sweep that follows samples every step, so the indicator goes back to
// silver and the traces show the new sweeps, chosen with the mouse or with the keys alike.

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include <QAbstractItemView>
#include <QComboBox>
#include <QRadioButton>

#include "app/editor_session.h"
#include "app/sheet_builder.h"
#include "instruments/bt_analyser.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

const QColor kRecording(255, 0, 0), kIdle(192, 192, 192);

using Samples = std::array<std::uint8_t, 100>;

class AnalyserClockRun : public GermanEditorSession, public ::testing::WithParamInterface<bool> {
protected:
    bool withKeys() const { return GetParam(); }

    // The entry picked as the user does: the list opened with a click and the entry clicked, or the closed
    // list stepped with the keys.
    void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        if (withKeys()) {
            QTest::keyClick(combo, Qt::Key_Home);
            for (int i = 0; i < index; ++i)
                QTest::keyClick(combo, Qt::Key_Down);
        } else {
            QTest::mouseClick(combo, Qt::LeftButton);
            QAbstractItemView* list = combo->view();
            ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 30000));
            const QPoint at = list->visualRect(combo->model()->index(index, 0)).center();
            // The list ignores a click that comes right after it opened: click until it takes one.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    if (list->isVisible())
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                    return !list->isVisible();
                },
                30000));
        }
        EXPECT_EQ(combo->currentText(), text);
    }
    void press(QRadioButton* button)
    {
        if (withKeys())
            QTest::keyClick(button, Qt::Key_Space);
        else
            QTest::mouseClick(button, Qt::LeftButton);
    }

    // One step of the run; every third step the 50 ms tick toggles the clock on D0.
    void step()
    {
        if (++steps % 3 == 0)
            program.display.Fire();
        program.sim.Fire();
    }
    // Steps until a sweep is complete (the indicator turns from red to silver), at most `limit` steps; the
    // samples that sweep left on D0's trace, or nothing when none completed.
    std::optional<Samples> nextSweep(TMyAnalyser& w, int limit)
    {
        bool recorded = indicator(w) == kRecording;
        for (int i = 0; i < limit; ++i) {
            step();
            const QColor now = indicator(w);
            if (recorded && now == kIdle)
                return w.Strips[0]->Samples;
            recorded = now == kRecording;
        }
        return std::nullopt;
    }
    static QColor indicator(TMyAnalyser& w) { return w.P_Color->palette().color(QPalette::Window); }

    int steps = 0;
};

TEST_P(AnalyserClockRun, SysClickedAfterMaxSamplesAgain)
{
    ASSERT_NE(shownPanel(QRect(40, 40, 900, 600)), nullptr);
    auto* clock = placeFromLibrary<TIOBauteil>("TBTTaktgeber", QPoint(600, 600));
    ASSERT_NE(clock, nullptr);
    auto* analyser = placeFromLibrary<TBT_Analyser>("TBT_Analyser", QPoint(1800, 600));
    ASSERT_NE(analyser, nullptr);
    SheetBuilder(*form->MainSheet()).Net(clock, 0, {{analyser, 0}}, 1100);
    TMyAnalyser* w = analyser->Window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible() && w->RB_System->isVisible(); }, 30000));

    run();
    choose(w->TriggerCombo, QStringLiteral("Schleife"));
    ASSERT_TRUE(w->RB_System->isChecked());
    choose(w->CB_Systemtakt, QStringLiteral("1/1000"));
    // 1.5 s of the slow mode's 1 ms steps: the sweep at 1/1000 goes on.
    for (int i = 0; i < 1500; ++i)
        step();
    EXPECT_EQ(indicator(*w), kRecording);
    choose(w->CB_Systemtakt, QStringLiteral("Max"));
    press(w->RB_System);
    EXPECT_EQ(indicator(*w), kIdle) << "the click gives the sweep up";

    // A sweep at "Max" takes 100 steps; the next one shows D0's clock at another phase.
    const std::optional<Samples> first = nextSweep(*w, 1000);
    ASSERT_TRUE(first.has_value()) << "no sweep completed after Sys was clicked";
    const std::optional<Samples> second = nextSweep(*w, 1000);
    ASSERT_TRUE(second.has_value()) << "no second sweep";
    EXPECT_NE(*first, *second) << "the traces did not change";
    int high = 0;
    for (std::uint8_t s : *first)
        high += s;
    EXPECT_GT(high, 0) << "D0's clock was not sampled";
    EXPECT_LT(high, 100) << "D0's clock was not sampled";
    stop();
}

INSTANTIATE_TEST_SUITE_P(Hands, AnalyserClockRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Keys") : std::string("Mouse");
                         });

} // namespace
