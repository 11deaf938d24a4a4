// The Meilhaus devices as the program has them after its start-up: registered under their stored names,
// listed in their library category, run against the card libraries from the drivers folder, and the card
// bindings released by the program's unload at its end.

#include <gtest/gtest.h>

#include "core/library_categories.h"
#include "core/library_unload.h"
#include "core/registry.h"
#include "drivers/makers/meilhaus/me_fixture.h"
#include "shell/main_window.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

std::unique_ptr<DeviceHarness> byName(const char* className)
{
    std::unique_ptr<TPersistent> object = CreateObjectByName(className);
    auto* device = dynamic_cast<TIOInterface*>(object.get());
    EXPECT_NE(device, nullptr) << className;
    if (!device)
        return nullptr;
    object.release();
    return std::make_unique<DeviceHarness>(std::unique_ptr<TIOInterface>(device));
}

class MeilhausAtStartUp : public MeilhausFixture {};

} // namespace

TEST_F(MeilhausAtStartUp, RegisteredListedRunAndUnloadedAtTheEnd)
{
    RegisterComponentClasses();
    EXPECT_EQ(LibraryCategory(29).FileName, std::string("meilhaus.bib"));
    const auto& seeds = DefaultLibraryClasses(29);
    const char* classes[] = {"TME4600", "TME630", "TME94",  "TME95",          "TME96",
                             "TME1400", "TME8100", "TME1000", "TME8254", "TIDSInterface"};
    for (const char* c : classes) {
        auto run = byName(c);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->Device().ClassName(), c);
        EXPECT_NE(std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return std::string(s) == c; }),
                  seeds.end())
            << c;
    }

    FakeMe me4000(mx::test::FakeLibPath("mx_fake_me4000"));
    install(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000");
    auto run = byName("TME4600");
    run->Start();
    run->Step();
    run->Stop();
    const Calls calls = me4000.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "DIOConfig(0,0,0x40201)");
    EXPECT_TRUE(ME4000Loaded());

    // The main window's close frees the card bindings once.
    UnloadBoundLibraries();
    EXPECT_FALSE(ME4000Loaded());
    EXPECT_TRUE(LoadME4000Library()); // bound again on the next use
}
