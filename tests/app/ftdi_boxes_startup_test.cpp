// The FTDI-based boxes as the program has them after its start-up: registered under their stored names,
// listed in their library categories, bound to the D2XX library from the drivers folder, and the full binding
// released by the program's unload at its end.

#include <gtest/gtest.h>

#include "core/library_categories.h"
#include "core/library_unload.h"
#include "core/registry.h"
#include "drivers/makers/elv/io88.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "shell/main_window.h"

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

class FtdiBoxesAtStartUp : public D2xxFixture {};

} // namespace

TEST_F(FtdiBoxesAtStartUp, RegisteredListedAndRunAgainstTheLibrary)
{
    RegisterComponentClasses();
    struct Case {
        const char* className;
        const char* caption;
        int category;
    };
    const Case cases[] = {
        {"TIO88", "ELV - IO88", 19},       {"TUIO88", "ELV-UIO88", 19},     {"TUAD8", "ELV-UAD 8", 19},
        {"TUDA7", "ELV-UDA 7", 19},        {"TELV_CSI8", "ELV-CSI 8", 19},  {"TSuper4Rel", "Super-4", 49},
        {"TTop16", "Top16", 49},
    };
    for (const Case& c : cases) {
        auto h = byName(c.className);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->Device().ClassName(), c.className);
        EXPECT_EQ(h->Device().BiboName(), c.caption);
        const auto& seeds = DefaultLibraryClasses(c.category);
        EXPECT_NE(std::find_if(seeds.begin(), seeds.end(),
                               [&](const char* s) { return std::string(s) == c.className; }),
                  seeds.end())
            << c.className;
    }

    install("libftd2xx.so");
    fake.addStandardDevices();
    auto uda = byName("TUDA7");
    uda->Device().BaseAddress = 1;
    for (int i = 0; i < 8; ++i)
        uda->Set(i, i == 0 ? 1.28 : 0.0);
    uda->Start();
    uda->Step(8);
    uda->Stop();
    EXPECT_EQ(fake.Take("FT_Write").back(), "FT_Write(5,02 31 80 03)");

    auto relay = byName("TSuper4Rel");
    relay->Device().BaseAddress = 1;
    for (int i = 0; i < 4; ++i)
        relay->Set(i, i == 0 || i == 2 ? kHigh : kLow);
    relay->Start();
    clock.AdvanceMs(1001);
    relay->Step();
    relay->Stop();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(1,FA)"});
    EXPECT_TRUE(D2XXLoaded());
    UnloadBoundLibraries(); // what the main window's close does
    EXPECT_FALSE(D2XXLoaded());
}
