// PC16/PC20 against the fake control: a card below 1 or no control leaves the run idle; run start sets the
// card, range and group directions; ports read and write through the control after a short wait; the page
// opens after the driver message even without the control, and a card text that is no number keeps the old
// card; range and directions travel in the record.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/bmc/bmc_pc20.h"
#include "support/control_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

class Pc20 : public ControlRun<TBMC_PC20> {};

} // namespace

TEST_F(Pc20, RunStartsOnlyWithACardAndSetsRangeAndDirections)
{
    install("PC20");
    make();
    EXPECT_EQ(fake.Take(), Calls{"create {E827D883-C8F2-11CF-BC1A-0080489D4CB5} #1"});
    h->Start();
    h->Step(2);
    h->Stop();
    EXPECT_TRUE(fake.Take().empty()) << "card 0 stays idle";

    // A card, a range and group 9..16 as outputs.
    auto dev = NewObject<TBMC_PC20>();
    dev->BaseAddress = 3;
    dev->Range = 2;
    dev->Ports[3]->SetIsInput(false);
    dev->BuildFlatPinList();
    h = std::make_unique<DeviceHarness>(std::move(dev));
    allLow(*h);
    fake.Take();
    fake.Answer(3, 16, 7.5);
    fake.Answer(5, 1, 1);
    set("AO2", 4.5);
    set("D12", 5);
    h->Start();
    EXPECT_EQ(Bare(fake.Take()), (Calls{"put 2 (3)", "put 10 (2)", "put 6 (0)", "put 7 (1)", "put 8 (0)", "put 9 (0)"}));
    h->Step();
    const Calls calls = Bare(fake.Take());
    ASSERT_EQ(calls.size(), 16u + 2u + 8u + 8u + 8u + 8u);
    EXPECT_EQ(calls[15], "get 3 (16)");
    EXPECT_EQ(calls[17], "put 4 (2,d4.5)");
    EXPECT_EQ(calls[18], "get 5 (1)");
    EXPECT_EQ(calls[26], "put 5 (9,0)");
    EXPECT_EQ(calls[29], "put 5 (12,1)");
    EXPECT_EQ(out("An16"), 7.5);
    EXPECT_EQ(out("D1"), kHigh);
    EXPECT_EQ(out("D2"), kLow);
    h->Stop();
}

TEST_F(Pc20, PageOpensWithoutControlAndKeepsACardThatIsNoNumber)
{
    BuildTranslationTable();
    make();
    PageRecorder pages;
    pages.fill = [](TPropPage& p) {
        PageRecorder::Find<TEditProp>(p, TranslateU("Gerät"))->Text = "7";
        PageRecorder::Find<TComboProp>(p, TranslateU("Bereich") + " [Jumper]")->ItemIndex = 3;
        PageRecorder::Find<TComboProp>(p, TranslateU("Digital") + " [25..32]")->ItemIndex = 1;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    ASSERT_EQ(messages.messages().size(), 1u) << "the driver message, then the page";
    EXPECT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(device().BaseAddress, 7);
    EXPECT_EQ(device().Range, 3);
    EXPECT_FALSE(device().Ports[5]->IsInput);

    messages.clear();
    pages.fill = [](TPropPage& p) { PageRecorder::Find<TEditProp>(p, TranslateU("Gerät"))->Text = "x7"; };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.lastText(), "'x7' is not a valid integer value");
    EXPECT_EQ(device().BaseAddress, 7);

    const QByteArray bytes = DeviceBytes(device());
    auto copy = DeviceHarness::Make<TBMC_PC20>();
    ReadDevice(copy->Device(), bytes);
    EXPECT_EQ(copy->DeviceAs<TBMC_PC20>().Range, 3);
    EXPECT_FALSE(copy->Device().Ports[5]->IsInput);
    EXPECT_TRUE(copy->Device().Ports[4]->IsInput);
    EXPECT_EQ(DeviceBytes(copy->Device()), bytes);

    h->Start();
    h->Step();
    h->Stop();
    EXPECT_TRUE(fake.Take().empty());
}
