// A pin setting read from a project that its page's list has no line for (another program or an older version
// wrote it): each LabJack pin page that limited such a setting, left with OK without a change, keeps it and
// the pin's range as they were.

#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/labjack/labjack_flexible.h"
#include "drivers/makers/labjack/labjack_u12.h"
#include "drivers/makers/fake_call_log.h"
#include "drivers/makers/labjack/labjack_ue9.h"

using namespace mx;

namespace {

// What a pin stores besides its names.
struct Stored {
    std::array<std::uint8_t, 3> flags;
    std::array<std::int32_t, 11> data;
    Extended min, max;
    bool output;
    bool operator==(const Stored&) const = default;
};
Stored StoredOf(const TPin& pin)
{
    Stored s;
    s.flags = pin.DriverFlags;
    s.data = pin.DriverData;
    s.min = pin.Min;
    s.max = pin.Max;
    s.output = pin.IsOutput;
    return s;
}

int OkUnchanged(TPropPage&)
{
    return kPropOk;
}

} // namespace

TEST(LabJackPinPages, OkWithoutAChangeKeepsASettingItsListLacks)
{
    const test::ScopedTranslationTable table;
    auto u12 = NewObject<TLabJack_U12>();
    auto ue9 = NewObject<TLabJack_UE9>();
    auto u6 = NewObject<TLabJack_U6>();
    auto u3 = NewObject<TLabJack_U3>();
    struct Row {
        const char* what;
        TPin& pin;
        int data;  // the setting integer, as the driver indexes it
        int value; // beyond the list's lines
        std::function<int(TPin&)> page;
    };
    const Row rows[] = {
        {"U12 input, gain 9 (8 ranges)", u12->PortAt(TLabJack_U12::AIn).Pin(0), u12pin::dataGain, 9,
         [](TPin& p) { return EditLabJackU12Pin(p, OkUnchanged); }},
        {"UE9 input, range 6 (4 ranges)", ue9->Ports[0]->Pin(0), ljpin::dataRange, 6,
         [](TPin& p) { return EditLabJackUE9Pin(p, OkUnchanged); }},
        {"U6 input, range 5 (4 ranges)", u6->PortByLetter('A')->Pin(0), ljpin::dataU6Range, 5,
         [](TPin& p) { return EditLabJackFlexiblePin(p, false, 0, OkUnchanged); }},
        {"U3 flexible line, mode 7 (3 modes)", u3->PortByLetter('F')->Pin(2), ljpin::dataMode, 7,
         [](TPin& p) { return EditLabJackFlexiblePin(p, true, 2, OkUnchanged); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.pin.DriverData[std::size_t(row.data)] = row.value;
        const Stored before = StoredOf(row.pin);
        ASSERT_EQ(row.page(row.pin), kPropOk);
        EXPECT_EQ(row.pin.DriverData[std::size_t(row.data)], row.value);
        EXPECT_TRUE(StoredOf(row.pin) == before) << "the pin changed";
    }
}
