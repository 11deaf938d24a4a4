// "Mx - WebServerRunning" says whether the companion runs, looked up at most once a second of the program's
// clock, so a fast run is not slowed by the look-up.

#include <gtest/gtest.h>

#include "components/text/text_info.h"
#include "core/persistent.h"
#include "core/program_facts.h"
#include "platform/clock.h"
#include "support/step_runner.h"

using namespace mx;

TEST(SystemInfoRefresh, WebServerRunningIsAskedAtMostOnceASecond)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    int asked = 0;
    bool running = true;
    ProgramFacts facts;
    facts.webServerRunning = [&] {
        ++asked;
        return running;
    };
    const ProgramFacts previous = SetProgramFacts(facts);
    auto c = NewObject<TBTStrInfo>();
    c->ItemIndex = TBTStrInfo::kWebServer;
    test::StepRunner r(*c);
    r.Step(50);
    EXPECT_EQ(r.OutText(0), "Mx - WebServerRunning");
    EXPECT_EQ(r.OutText(1), "True");
    EXPECT_EQ(asked, 1);
    running = false;
    clock.AdvanceMs(999);
    r.Step(50);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.OutText(1), "True");
    clock.AdvanceMs(1);
    r.Step(50);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r.OutText(1), "False");
    SetProgramFacts(previous);
}
