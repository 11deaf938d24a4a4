// The drop-down lists of the scope, the logic analyser and the Y(t) recorder: aqua on black when open, every
// entry readable and the highlighted one too, whatever colour the panel has; a disabled list looks disabled.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QComboBox>
#include <QImage>
#include <QRadioButton>

#include "instruments/analyser.h"
#include "instruments/bt_analyser.h"
#include "instruments/bt_graf.h"
#include "instruments/bt_scope.h"
#include "instruments/register_instruments.h"
#include "instruments/scope.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "support/open_list.h"
#include "support/text_contrast.h"

using namespace mx;
using namespace mx::test;

namespace {

bool IsAqua(QRgb c)
{
    return qRed(c) < 90 && qGreen(c) > 170 && qBlue(c) > 170;
}

// The colour most pixels of `area` have, and the one of them that differs most from it.
std::pair<QRgb, QRgb> BackgroundAndInk(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = counts.begin()->first;
    for (const auto& [c, n] : counts)
        if (n > counts[background])
            background = c;
    QRgb ink = background;
    for (const auto& [c, n] : counts)
        if (ContrastRatio(QColor(c), QColor(background)) > ContrastRatio(QColor(ink), QColor(background)))
            ink = c;
    return {background, ink};
}

class InstrumentLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
        scope = NewObject<TBT_Scope>();
        BindFrontElement(design, *scope);
        analyser = NewObject<TBT_Analyser>();
        analyserElement = dynamic_cast<TFP_Analyser*>(BindFrontElement(design, *analyser));
        recorder = NewObject<TBTGraf>();
        recorderElement = dynamic_cast<TFPGraf*>(BindFrontElement(design, *recorder));
        ASSERT_NE(scope->Window(), nullptr);
        ASSERT_NE(analyserElement, nullptr);
        ASSERT_NE(analyserElement->Window, nullptr);
        ASSERT_NE(recorderElement, nullptr);
        // Side by side, so that a click reaches the element it is meant for.
        auto* scopeElement = ElementOf(*scope);
        ASSERT_NE(scopeElement, nullptr);
        scopeElement->setGeometry(0, 0, 600, 240);
        analyserElement->setGeometry(0, 250, 600, 240);
        recorderElement->setGeometry(0, 500, 600, 240);
        design.resize(1000, 800);
        design.setAutoFillBackground(true);
        design.show();
    }

    // Every list of the three instruments, by the name the user knows it.
    std::vector<std::pair<const char*, QComboBox*>> lists()
    {
        TOscillograph* s = scope->Window();
        TMyAnalyser* a = analyserElement->Window;
        return {{"scope Trigger", s->TriggerCombo},         {"scope Time/Div", s->CB_TimeBase},
                {"scope V/Div A", s->RangeACombo},          {"scope V/Div B", s->RangeBCombo},
                {"analyser trigger", a->TriggerCombo},      {"analyser system clock", a->CB_Systemtakt},
                {"analyser time base", a->CB_TimeBase},     {"Y(t) time base", recorderElement->ControlBar->TB_Combo}};
    }

    TDesign design;
    std::unique_ptr<TBT_Scope> scope;
    std::unique_ptr<TBT_Analyser> analyser;
    std::unique_ptr<TBTGraf> recorder;
    TFP_Analyser* analyserElement = nullptr;
    TFPGraf* recorderElement = nullptr;
};

// Each open list, on a light, a dark and a coloured panel: every entry aqua on black, the highlighted one
// readable as well.
TEST_F(InstrumentLists, OpenListsAreAquaOnBlackOnEveryPanelColour)
{
    // The analyser's time base takes entries once its clock mode is the timer.
    analyserElement->Window->RB_Time->click();
    ASSERT_TRUE(analyserElement->Window->CB_TimeBase->isEnabled());
    analyserElement->Window->CB_Systemtakt->setEnabled(true);
    const QRgb black = qRgb(0, 0, 0);
    for (const QColor panel : {QColor(192, 192, 192), QColor(255, 255, 255), QColor(0, 0, 128), QColor(255, 255, 0),
                               QColor(0, 0, 0)}) {
        design.setPalette(QPalette(panel));
        for (const auto& [name, combo] : lists()) {
            SCOPED_TRACE(std::string(name) + " on " + panel.name().toStdString());
            ASSERT_GE(combo->count(), 2);
            combo->setCurrentIndex(0);
            // The second entry is highlighted, the others are not.
            const OpenList list = GrabOpenList(*combo, 1);
            ASSERT_FALSE(list.image.isNull());
            for (int row = 0; row < std::min(combo->count(), 6); ++row) {
                const QRect& r = list.entries[std::size_t(row)];
                if (r.isEmpty())
                    continue;
                const auto [background, ink] = BackgroundAndInk(list.image, r);
                if (row == 1) {
                    EXPECT_GE(ContrastRatio(QColor(background), QColor(ink)), 7.0) << "highlighted entry";
                } else {
                    EXPECT_EQ(background, black) << "entry " << row;
                    EXPECT_TRUE(IsAqua(ink)) << "entry " << row << " ink " << QColor(ink).name().toStdString();
                }
            }
        }
    }
}

// The analyser's clock mode disables the lists it does not use; such a list shows no aqua text, the enabled
// one does.
TEST_F(InstrumentLists, DisabledListsLookDisabled)
{
    TMyAnalyser* a = analyserElement->Window;
    const auto hasAqua = [](QComboBox* combo) {
        const QImage image = combo->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (IsAqua(image.pixel(x, y)))
                    return true;
        return false;
    };
    const struct {
        QRadioButton* mode;
        const char* name;
        bool systemClock, timeBase;
    } cases[] = {{a->RB_System, "Sys", true, false}, {a->RB_Time, "Time", false, true}, {a->RB_Ext, "Ext", false, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        tc.mode->click();
        EXPECT_EQ(a->CB_Systemtakt->isEnabled(), tc.systemClock);
        EXPECT_EQ(a->CB_TimeBase->isEnabled(), tc.timeBase);
        EXPECT_EQ(hasAqua(a->CB_Systemtakt), tc.systemClock);
        EXPECT_EQ(hasAqua(a->CB_TimeBase), tc.timeBase);
    }
}

} // namespace
