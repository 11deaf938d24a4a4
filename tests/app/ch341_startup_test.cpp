// The CH341 devices and the maker's modules as the program has them after its start-up: registered under their
// stored names, listed in their library categories, and the generic component run against the bridge library
// from the drivers folder.

#include <gtest/gtest.h>

#include "core/library_categories.h"
#include "core/registry.h"
#include "drivers/vendor/ch341/ch341_fixture.h"
#include "drivers/vendor/ch341/ch341a.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

class CH341AtStartUp : public CH341Run<TIOInterface> {};

bool seeded(int category, const char* name)
{
    for (const char* s : DefaultLibraryClasses(category))
        if (std::string(s) == name)
            return true;
    return false;
}

} // namespace

TEST_F(CH341AtStartUp, RegisteredListedAndRunAgainstTheLibrary)
{
    RegisterComponentClasses();
    install();
    EXPECT_EQ(LibraryCategory(53).FileName, std::string("Zetrix.bib"));
    EXPECT_TRUE(seeded(49, "TCH341A"));
    for (const char* name :
         {"TUSBVanta9", "TZetrix_DAC", "TZetrix_ADC", "TZetrix_ADC_PT100", "TZetrix_Tresk", "TZetrixRelais"}) {
        EXPECT_TRUE(seeded(53, name)) << name;
        std::unique_ptr<TPersistent> object = CreateObjectByName(name);
        EXPECT_NE(dynamic_cast<TIOInterface*>(object.get()), nullptr) << name;
    }

    std::unique_ptr<TPersistent> object = CreateObjectByName("TCH341A");
    auto* device = dynamic_cast<TCH341A*>(object.get());
    ASSERT_NE(device, nullptr);
    object.release();
    device->Function = 9;
    DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
    fake.setStatus(0x12345678);
    run.Start();
    run.Set(run.InputIndex("|CLK"), kHigh);
    run.Step();
    run.Set(run.InputIndex("|CLK"), kLow);
    run.Step();
    run.Stop();
    EXPECT_EQ(fake.Take(), (Calls{"OpenDevice(0)", "GetStatus(0)", "CloseDevice(0)"}));
    EXPECT_EQ(run.Out("ra"), 120);
    EXPECT_EQ(run.Out("rd"), 18);
    EXPECT_EQ(run.OutText(run.OutputIndex("$r")), "12345678");
    EXPECT_EQ(run.Out("ERR"), kLow);
}
