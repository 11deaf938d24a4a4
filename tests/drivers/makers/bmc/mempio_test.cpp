// meM-PIO and USB-PIO against the fake control: errors switched off at creation, the card number and
// directions at run start, port C written as one value merged from its halves, outputs only on change (but
// all of them in the first step of a run), the periodic call every 50 ms, card 0 idle; the page's direction
// rows act at once in the pins dialog, Cancel restores them, OK keeps them in the record.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/bmc/bmc_mempio.h"
#include "io/pin_edit.h"
#include "support/control_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

class MemPio : public ControlRun<TBMCMEMPIO> {
protected:
    void SetUp() override
    {
        ControlRun::SetUp();
        install("meMPIO");
    }
    // Directions: A, B, C low, C high as inputs (true) or outputs.
    void start(bool a, bool b, bool cl, bool ch, int card = 1)
    {
        h.reset();
        auto dev = NewObject<TBMCMEMPIO>();
        dev->Directions = 0x80 | (a ? 0x10 : 0) | (b ? 0x02 : 0) | (cl ? 0x01 : 0) | (ch ? 0x08 : 0);
        dev->BaseAddress = card;
        dev->UpdatePorts();
        dev->BuildFlatPinList();
        h = std::make_unique<DeviceHarness>(std::move(dev));
        allLow(*h);
    }
};

} // namespace

TEST_F(MemPio, CreationSwitchesErrorsOffAndRunStartSetsCardAndDirections)
{
    make();
    EXPECT_EQ(fake.Take(), (Calls{"create {EF954698-F5A8-11D3-8314-00105A3831C1} #1", "#1 put 9 (b1)", "#1 put 3 (0)"}));
    EXPECT_EQ(device().Directions, 0x8A);
    EXPECT_EQ(device().Ports[0]->Name, "Port A als Ausgang");
    EXPECT_EQ(device().Ports[3]->Name, "Port C als Eingang (Bit 4..7)");
    device().BaseAddress = 2;
    h->Start();
    EXPECT_EQ(fake.Take(), (Calls{"#1 put 3 (2)", "#1 put 5 (1)", "#1 put 6 (0)", "#1 put 7 (1)", "#1 put 8 (0)"}));
    h->Stop();
}

TEST_F(MemPio, PortCIsOneValueMergedFromItsHalves)
{
    struct Case {
        bool clInput, chInput;
        std::vector<const char*> high;
        const char* write; // the write of port C in the first step
    };
    const Case cases[] = {
        {false, false, {"C0", "C2", "C7"}, "put 14 (h3,133)"},
        {false, true, {"C0", "C2"}, "put 14 (h3,5)"}, // C high reads and still writes the low half
        {true, false, {"C5"}, "put 14 (h3,32)"},
        {true, true, {}, "put 14 (h3,0)"},
    };
    for (const Case& c : cases) {
        start(false, true, c.clInput, c.chInput);
        fake.Answer(17, 3, 0xA0);
        for (const char* pin : c.high)
            set(pin, 5);
        fake.Take();
        h->Start();
        h->Step();
        EXPECT_EQ(Bare(fake.Take("put 14 (h3")), Calls{c.write}) << c.write;
        if (c.chInput) {
            EXPECT_EQ(out("C5"), kHigh);
            EXPECT_EQ(out("C4"), kLow);
        }
        if (c.clInput)
            EXPECT_EQ(out("C0"), kLow) << "A0h has no low bits";
        h->Step();
        EXPECT_TRUE(fake.Take("put 14").empty()) << "unchanged outputs are not written again";
        h->Stop();
    }
}

TEST_F(MemPio, OutputsWriteOnChangeAndAgainAfterARestart)
{
    start(false, true, false, false);
    fake.Answer(17, 2, 0x81);
    h->Start();
    fake.Take();
    h->Step();
    EXPECT_EQ(fake.Take("put 14"), (Calls{"#1 put 14 (h1,0)", "#1 put 14 (h3,0)"})) << "all low, written anyway";
    EXPECT_EQ(out("B0"), kHigh);
    EXPECT_EQ(out("B7"), kHigh);
    set("A3", 5);
    h->Step();
    EXPECT_EQ(fake.Take("put 14"), Calls{"#1 put 14 (h1,8)"});
    h->Stop();
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take("put 14"), (Calls{"#1 put 14 (h1,8)", "#1 put 14 (h3,0)"}));
    h->Stop();
}

// A port that wrote nothing in the last run (card number 0 then, or an input) is written in the first step of
// the next run with its pins all low.
TEST_F(MemPio, FirstStepWritesPortsThatWroteNothingInTheLastRun)
{
    BuildTranslationTable();
    auto portBAsOutput = [this] {
        PageRecorder pages;
        pages.fill = [](TPropPage& p) {
            auto* b = PageRecorder::Find<TComboProp>(p, "Port B");
            ASSERT_NE(b, nullptr);
            b->ItemIndex = 1;
            b->Edited();
        };
        ASSERT_EQ(h->Component().EditProperties(), kPropOk);
        ASSERT_FALSE(device().Ports[1]->IsInput);
        // The same device in a component with port B's pins as inputs.
        std::unique_ptr<TIOInterface> same = std::move(h->Component().Device);
        h = std::make_unique<DeviceHarness>(std::move(same));
        allLow(*h);
    };
    struct Case {
        const char* why;
        int card; // in the last run
        std::function<void()> change;
        Calls writes; // in the first step of the next run
    };
    const Case cases[] = {
        {"card 0 in the last run", 0, [this] { device().BaseAddress = 1; },
         {"put 14 (h1,0)", "put 14 (h3,0)"}},
        {"port B an input in the last run", 1, portBAsOutput,
         {"put 14 (h1,0)", "put 14 (h2,0)", "put 14 (h3,0)"}},
    };
    for (const Case& c : cases) {
        start(false, true, false, false, c.card);
        h->Start();
        h->Step(2);
        h->Stop();
        c.change();
        fake.Take();
        h->Start();
        h->Step();
        EXPECT_EQ(Bare(fake.Take("put 14")), c.writes) << c.why;
        h->Stop();
    }
}

TEST_F(MemPio, PeriodicCallEvery50MsAndCardZeroStaysIdle)
{
    clock.stepUs = 0;
    start(false, true, false, true);
    h->Start();
    fake.Take();
    clock.AdvanceMs(50);
    h->Step();
    EXPECT_TRUE(fake.Take("method 15").empty()) << "50 ms are not more than 50";
    clock.AdvanceMs(1);
    h->Step();
    EXPECT_EQ(fake.Take("method 15").size(), 1u);
    h->Stop();

    start(false, true, false, true, 0);
    fake.Take();
    h->Start();
    clock.AdvanceMs(200);
    h->Step(3);
    h->Stop();
    EXPECT_EQ(Bare(fake.Take()), Calls{"put 3 (0)"}) << "only the card number at run start";
}

TEST_F(MemPio, DirectionRowsActAtOnceCancelRestoresOkKeeps)
{
    BuildTranslationTable();
    make();
    PageRecorder pages;
    std::vector<AnsiString> during;
    pages.fill = [&](TPropPage& p) {
        auto* a = PageRecorder::Find<TComboProp>(p, "Port A");
        ASSERT_NE(a, nullptr);
        a->ItemIndex = 0;
        a->Edited();
        during = PinEditor().PortNames();
        PageRecorder::Find<TEditProp>(p, TranslateU("Gerät") + " [hex]")->Text = "1A";
    };
    pages.answer = kPropCancel;
    EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during[0], "Port A als Eingang");
    EXPECT_EQ(device().Ports[0]->Name, "Port A als Ausgang");
    EXPECT_EQ(device().BaseAddress, 0);

    pages.answer = kPropOk;
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(device().Directions, 0x9A);
    EXPECT_TRUE(device().Ports[0]->IsInput);
    EXPECT_EQ(device().BaseAddress, 26);

    const QByteArray bytes = DeviceBytes(device());
    auto copy = DeviceHarness::Make<TBMCMEMPIO>();
    ReadDevice(copy->Device(), bytes);
    EXPECT_EQ(copy->DeviceAs<TBMCMEMPIO>().Directions, 0x9A);
    EXPECT_TRUE(copy->Device().Ports[0]->IsInput);
    EXPECT_EQ(DeviceBytes(copy->Device()), bytes);
}

TEST_F(MemPio, WithoutControlOrWithErrorsRefusedThePageIsRefused)
{
    struct Case {
        const char* why;
        bool failDisable;
    };
    for (const Case& c : {Case{"provider fails DisableErrors", true}}) {
        fake.Fail(9, 1);
        make();
        EXPECT_EQ(device().Control, nullptr) << c.why;
        PageRecorder pages;
        EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
        EXPECT_TRUE(pages.pages.empty());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].caption, "BMC meM-PIO");
        device().BaseAddress = 1;
        h->Start();
        h->Step(3);
        h->Stop();
        EXPECT_TRUE(fake.Take("#1 put 14").empty());
    }
    auto usb = DeviceHarness::Make<TBMCUSBPIO>();
    EXPECT_EQ(usb->Device().Name, "BMC USB-PIO");
    EXPECT_EQ(usb->Device().Praefix(), "USB-PIO-");
}
