// The LabJack devices as the program has them after its start-up: registered under their stored names, listed
// in their library category, and run against the UD library from the drivers folder.

#include <gtest/gtest.h>

#include "core/library_categories.h"
#include "core/registry.h"
#include "drivers/makers/labjack/labjack_binding.h"
#include "drivers/makers/labjack/labjack_fixture.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

// Creates four device classes by name, lets a harness start, step and stop each one, and judges it
// by the calls the fake library recorded. The fixture adds nothing to LabJackRun, which supplies
// install() and fake. Registration comes before the loop because the devices are created by name
// there.
class LabJackAtStartUp : public LabJackRun<TIOInterface> {};

} // namespace

TEST_F(LabJackAtStartUp, RegisteredListedAndRunAgainstTheLibrary)
{
    RegisterComponentClasses();
    install();
    const char* classes[] = {"TLabJack_UE9", "TLabJack_UE9_Timer_Counter", "TLabJack_U3", "TLabJack_U6"};
    const char* opens[] = {"OpenLabJack(9,1,0,0)", "OpenLabJack(9,1,0,0)", "OpenLabJack(3,1,1,0)",
                           "OpenLabJack(6,1,1,0)"};
    const auto& seeds = DefaultLibraryClasses(31);
    EXPECT_EQ(LibraryCategory(31).FileName, std::string("labjack.bib"));
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<TPersistent> object = CreateObjectByName(classes[i]);
        auto* device = dynamic_cast<TIOInterface*>(object.get());
        ASSERT_NE(device, nullptr) << classes[i];
        // Released only after the cast has succeeded: a failed assertion still frees the object,
        // and the harness becomes its single owner.
        object.release();
        DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
        EXPECT_EQ(run.Device().ClassName(), classes[i]);
        EXPECT_NE(std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return std::string(s) == classes[i]; }),
                  seeds.end())
            << classes[i];
        run.Start();
        run.Step();
        run.Stop();
        // Taken on each pass so that front() is this device's own opening call: the third pass
        // expects OpenLabJack(3,1,1,0), not the first pass's OpenLabJack(9,1,0,0).
        const Calls calls = fake.Take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), opens[i]);
        EXPECT_TRUE(has(calls, "GoOne(7)"));
    }
}
