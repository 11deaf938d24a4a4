// The Universal Library devices as the program has them after its start-up: registered under their stored
// names, listed in their library category, run against the library from the drivers folder and the library
// released by the program's end.

#include <gtest/gtest.h>

#include "core/library_categories.h"
#include "core/library_unload.h"
#include "core/registry.h"
#include "drivers/makers/ul/ul_fixture.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

class ULAtStartUp : public ULRun<TIOInterface> {};

} // namespace

TEST_F(ULAtStartUp, RegisteredListedAndRunAgainstTheLibrary)
{
    RegisterComponentClasses();
    install();
    struct Case {
        const char* cls;
        const char* name;
        const char* call; // one call of a run's first step
    };
    const Case cases[] = {
        {"TPMD1008", "PMD-1008", "cbAOut(0,0,101,1023)"},
        {"TPMD1208LS", "PMD-1208LS", "cbFromEngUnits(0,101,5)"},
        {"TPMD1208FS", "PMD-1208FS", "cbFromEngUnits(0,114,5)"},
        {"TPMD1408FS", "PMD-1408FS", "cbFromEngUnits(0,114,5)"},
        {"TPMD1608", "PMD-1608FS", "cbSetConfig(2,0,0,7,8)"},
        {"TPMD1024", "PMD-1024", "cbCIn32(0,1)"},
        {"TPMD_Temp", "RedLab TEMP / TC", "cbDBitIn(0,1,7)"},
        {"TPMD_RL5201", "RedLab RL5201", "cbDBitIn(0,1,7)"},
        {"TPMD_RL5203", "RedLab RL5203", "cbDBitIn(0,1,7)"},
        {"TPMD_RLTempAI", "RL TEMP/TC-AI", "cbCIn32(0,1)"},
        {"TPMD_31xx", "RedLab PMD 31xx", "cbAOut(0,15,100,500)"},
        {"TULInterface", "Universal Library", "cbStopBackground(0,1)"},
    };
    EXPECT_EQ(LibraryCategory(29).FileName, std::string("meilhaus.bib"));
    const auto& seeds = DefaultLibraryClasses(29);
    for (const Case& c : cases) {
        std::unique_ptr<TPersistent> object = CreateObjectByName(c.cls);
        auto* device = dynamic_cast<TIOInterface*>(object.get());
        ASSERT_NE(device, nullptr) << c.cls;
        object.release();
        DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
        EXPECT_EQ(run.Device().ClassName(), c.cls);
        EXPECT_EQ(run.Device().Name, c.name);
        EXPECT_NE(
            std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return std::string(s) == c.cls; }),
            seeds.end())
            << c.cls;
        run.Start();
        run.Step();
        run.Stop();
        EXPECT_TRUE(has(fake.Take(), c.call)) << c.cls;
    }
    EXPECT_EQ(ULBoardList().at(0), "Board #0: \"PMD-1008\"");
    EXPECT_TRUE(messages.empty());
    UnloadBoundLibraries(); // what the main window's close does
    EXPECT_FALSE(UniversalLibraryLoaded());
}
