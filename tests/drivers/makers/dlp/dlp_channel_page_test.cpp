// A DLP channel whose stored mode (the pin's setting byte 3) is beyond the page's three modes, as another
// program or an older version may have written it: the channel page left with OK without a change keeps it.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/dlp/dlp.h"
#include "drivers/makers/fake_call_log.h"

using namespace mx;

TEST(DlpChannelPage, OkWithoutAChangeKeepsAModeTheListLacks)
{
    const test::ScopedTranslationTable table;
    auto device = NewObject<TDLP_IO8>();
    TPin& pin = device->Ports[0]->Pin(0);
    for (const std::uint8_t mode : {std::uint8_t(3), std::uint8_t(7)}) {
        SCOPED_TRACE(int(mode));
        pin.DriverFlags[2] = mode;
        const auto flags = pin.DriverFlags;
        const auto data = pin.DriverData;
        const bool output = pin.IsOutput;
        EXPECT_EQ(EditDlpChannel(pin, [](TPropPage&) { return kPropOk; }), kPropOk);
        EXPECT_EQ(pin.DriverFlags, flags);
        EXPECT_EQ(pin.DriverData, data);
        EXPECT_EQ(pin.IsOutput, output);
    }
}
