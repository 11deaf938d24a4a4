/*
 * Installs the program facts and checks that a text-info component, stepped once per setting, puts
 * the existing panel's caption and active-panel number on output 1.
 */
#include "shell/program_facts_install.h"

#include <gtest/gtest.h>

#include "components/text/text_info.h"
#include "core/persistent.h"
#include "core/program_facts.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "support/step_runner.h"

namespace mx {
namespace {

TEST(ProgramFacts, InfoTextShowsThePanelCaptionAndActivePanel)
{
    // The facts are shared by the whole process, so those found here go back at the end.
    const ProgramFacts previous = GetProgramFacts();
    InstallProgramFacts();
    {
        TFrontplatte panel;
        panel.SetTitle("Anlage 1");
        panel.AddPanel();
        panel.RootDesign()->SetAktiveFrontplatte(1);
        auto c = NewObject<TBTStrInfo>();
        test::StepRunner r(*c);
        c->ItemIndex = TBTStrInfo::kCaption;
        r.Step();
        EXPECT_EQ(r.OutText(1), "Anlage 1");
        c->ItemIndex = TBTStrInfo::kActivePanel;
        r.Step();
        // Index 1 counts from zero, the text from one: hence "2".
        EXPECT_EQ(r.OutText(1), "2");
    }
    // Without a panel the caption is empty and the first panel is active.
    EXPECT_EQ(GetProgramFacts().panelCaption(), "");
    EXPECT_EQ(GetProgramFacts().activePanel(), 0);
    SetProgramFacts(previous);
}

} // namespace
} // namespace mx
