// ETDL blocks against a fake "ETDL.dll": address texts, the doubled transactions, the request delay, the
// shared transaction lock and the records. The addresses are parsed only; nothing is sent to them.

#include <gtest/gtest.h>

#include "core/library_unload.h"
#include "core/property_page.h"
#include "drivers/makers/deditec/etdl.h"
#include "drivers/makers/deditec/etdl_binding.h"
#include "drivers/makers/quancom/vendor_run.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// The first part of the address text is the highest byte: 0xC0 is 192, 0xA8 is 168 and 0x0A is 10.
// The fake logs the address as one decimal number, which is why kAddr holds its digits.
constexpr std::uint32_t kAddress = 0xC0A8010Au; // 192.168.1.10
const std::string kAddr = std::to_string(kAddress);

// Runs ETDL blocks against the fake library on a clock that stands still unless a test moves it or
// a block sleeps. The binding and the transaction lock are shared by the whole process, so both
// are reset before each test. block() gives a block its address, module and delay before the
// start; the tests then step it and compare the log, the pins and the recorded sleeps.
class EtdlRun : public VendorRun {
protected:
    void SetUp() override
    {
        VendorRun::SetUp();
        UnloadETDLLibrary();
        // A lock left set by an earlier test would keep every port here from talking.
        EtdlBusy() = false;
        clock.stepUs = 0;
    }
    void TearDown() override
    {
        VendorRun::TearDown();
        UnloadETDLLibrary();
        // An empty function replaces the registered unloader, so a later unload of the bound
        // libraries does not come back to this test's binding.
        SetLibraryUnloader(BoundLibrary::ETDL, {});
    }
    void installEtdl() { install(mx::test::FakeLibPath("mx_fake_etdl"), "ETDL"); }
    template <class D> D& block(int delay = 0)
    {
        auto& dev = make<D>();
        dev.Port().Address = kAddress;
        dev.Port().Module = 2;
        dev.Port().RequestDelay = delay;
        return dev;
    }

    FakeMe fake{mx::test::FakeLibPath("mx_fake_etdl")};
};

} // namespace

TEST(EtdlAddress, TextsParseIntoTheNumberAndBack)
{
    struct Case {
        const char* text;
        std::uint32_t number;
        const char* shown;
    };
    // A text needs exactly four numeric parts; otherwise the whole address is 0. A part out of
    // range is not refused but cut to its low byte: 256 becomes 0 and -1 becomes 255.
    const Case cases[] = {
        {"192.168.1.10", kAddress, "192.168.1.10"},
        {"192.168.1", 0, "0.0.0.0"},
        {"abc", 0, "0.0.0.0"},
        {"10.0.0.x", 0, "0.0.0.0"},
        {"256.1.2.-1", 0x000102FFu, "0.1.2.255"}, // each part keeps its low byte
        {"1.2.3.4.5", 0, "0.0.0.0"},
        {"", 0, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EtdlParseAddress(c.text), c.number) << c.text;
        EXPECT_EQ(EtdlAddressText(EtdlParseAddress(c.text)), c.shown) << c.text;
    }
}

TEST_F(EtdlRun, WritesGoTwiceOnlyOnChangeAndRefusedBytesAreRetried)
{
    installEtdl();
    block<TETDL_WriteDO>();
    for (int n = 0; n < 8; ++n)
        set(("DO" + std::to_string(n)).c_str(), n == 0 || n == 2 ? kHigh : kLow);
    h->Start();
    EXPECT_EQ(fake.Take(), Calls{"Connect(" + kAddr + ")"});
    h->Step(3);
    // DO0 and DO2 are high, so the byte is 1 + 4 = 5; the 2 before it is the module.
    const std::string write5 = "WriteDigital(" + kAddr + ",0,2,5)";
    EXPECT_EQ(fake.Take(), (Calls{write5, write5}));
    // The two sleeps of 2 ms belong to the doubled write; the two steps without a change add none.
    EXPECT_EQ(sleeps, (std::vector<int>{0, 2, 2}));

    fake.Set("write_answer", 3);
    set("DO2", kLow);
    h->Step(2);
    const std::string write1 = "WriteDigital(" + kAddr + ",0,2,1)";
    // Any answer but 0 counts as refused here, so both steps send the byte, twice each.
    EXPECT_EQ(fake.Take(), (Calls{write1, write1, write1, write1}));
    fake.Set("write_answer", 0);
    h->Step(2);
    // The first of these steps is accepted, and the second stays silent.
    EXPECT_EQ(fake.Take(), (Calls{write1, write1}));
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{"Disconnect"});

    // The first step of the next run sends again.
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"Connect(" + kAddr + ")", write1, write1}));
    h->Stop();
}

TEST_F(EtdlRun, ReadsKeepTheSecondAnswerAndARequestDelayPacesEachPort)
{
    installEtdl();
    block<TETDL_ReadDI>(500);
    // The first read of a pair answers 0xFF, the second 0x81. DI1 tells which one was kept: it is
    // low only in the second.
    fake.Set("di_first", 0xFF);
    fake.Set("di", 0x81);
    clock.tick = 10000;
    h->Start();
    h->Step(); // the delay has not passed since the run start
    EXPECT_EQ(fake.Take({"Read"}), Calls{});
    clock.tick += 500;
    h->Step(5);
    // Five steps with the clock at 10500 make one transaction, which is two reads.
    EXPECT_EQ(fake.Take({"Read"}).size(), 2u);
    EXPECT_EQ(out("DI0"), kHigh);
    EXPECT_EQ(out("DI1"), kLow);
    EXPECT_EQ(out("DI7"), kHigh);
    clock.tick += 495; // the two reads slept 4 ms after the transaction began
    h->Step();
    EXPECT_EQ(fake.Take({"Read"}).size(), 0u);
    // The transaction began at 10500 and its sleeps moved the clock to 10504. Adding 495 gives
    // 10999, one short of the delay; this tick makes it 11000, and exactly 500 ms is enough.
    clock.tick += 1;
    // Had the failed answer been used, DI0 would go low and DI1 high.
    fake.Set("di", 0x02);
    fake.Set("read_answer", 1); // a failed read leaves the pins
    h->Step();
    EXPECT_EQ(fake.Take({"Read"}).size(), 2u);
    EXPECT_EQ(out("DI0"), kHigh);
    EXPECT_EQ(out("DI1"), kLow);
    h->Stop();
}

TEST_F(EtdlRun, AFailingAnalogueModuleNeitherKeepsTheLockNorChangesItsPin)
{
    installEtdl();
    auto& ai = block<TETDL_ReadAI>();
    ai.Port().Pin(0).DriverData[0] = 3; // type
    ai.Port().Pin(0).DriverData[1] = 6; // channel
    ai.BuildFlatPinList();
    fake.Set("ai_milli", 1250);
    h->Start();
    h->Step();
    // The last three numbers are type 3, module 2 and channel 6. Unlike the digital transfers, an
    // analogue read goes out once.
    EXPECT_EQ(fake.Take({"ReadAnalog"}), Calls{"ReadAnalog(" + kAddr + ",0,3,2,6)"});
    EXPECT_EQ(out("AI0"), 1.25L);
    fake.Set("ai_answer", 9);
    fake.Set("ai_milli", 7000);
    h->Step();
    EXPECT_EQ(out("AI0"), 1.25L);
    EXPECT_FALSE(EtdlBusy());
    h->Step();
    // One call for each of the two failing steps: the second could go out only because the first
    // gave the lock back.
    EXPECT_EQ(fake.Take({"ReadAnalog"}).size(), 2u);

    // While another transaction holds the lock no port talks.
    EtdlBusy() = true;
    h->Step(2);
    EXPECT_EQ(fake.Take({"ReadAnalog"}).size(), 0u);
    EtdlBusy() = false;
    h->Stop();
    EXPECT_EQ(sleeps.back(), 100); // each port rests before the disconnect
}

TEST_F(EtdlRun, RecordsKeepAddressModuleDelayTypeAndChannel)
{
    installEtdl();
    auto& ai = block<TETDL_ReadAI>(750);
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) {
            auto* ip = PageRecorder::Find<TEditProp>(page, "IP");
            auto* type = PageRecorder::Find<TSpinProp>(page, "Type");
            auto* channel = PageRecorder::Find<TSpinProp>(page, "Channel");
            ASSERT_TRUE(ip && type && channel);
            // The trailing space is part of the label looked up here.
            ASSERT_TRUE(PageRecorder::Find<TSpinProp>(page, "Request Delay [ms] "));
            EXPECT_EQ(ip->Text, "192.168.1.10");
            ip->Text = "10.1.2.3";
            type->Value = 4;
            channel->Value = 11;
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    }
    // Each part of the new text fills one byte, the first one highest: 10 is 0x0A, then 1, 2 and
    // 3.
    EXPECT_EQ(ai.Port().Address, 0x0A010203u);
    auto copy = NewObject<TETDL_ReadAI>();
    ReadDevice(*copy, DeviceBytes(ai));
    EXPECT_EQ(copy->Port().Address, 0x0A010203u);
    EXPECT_EQ(copy->Port().Module, 2);
    EXPECT_EQ(copy->Port().RequestDelay, 750);
    auto& port = static_cast<TETDL_AINPort&>(copy->Port());
    EXPECT_EQ(port.Type(), 4);
    EXPECT_EQ(port.Channel(), 11);
    EXPECT_EQ(copy->Beschriftung(), "ETDL Read AIN");
}

TEST_F(EtdlRun, MissingLibraryWarnsAndTheProgramEndUnloadsABoundOne)
{
    block<TETDL_ReadDI>();
    {
        PageRecorder pages;
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
        EXPECT_EQ(pages.pages.size(), 1u);
    }
    h->Start();
    h->Step();
    h->Stop();
    // The dialog gives the first warning and the run the second; the page itself still opens
    // without the library.
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[1].caption, "ETDL");
    EXPECT_FALSE(h->DeviceAs<TETDL_ReadDI>().Connected);

    installEtdl();
    fake.Set("status", 1); // already connected: no second connect
    block<TETDL_ReadDI>();
    EXPECT_TRUE(EtdlLoaded());
    h->Start();
    EXPECT_TRUE(h->DeviceAs<TETDL_ReadDI>().Connected);
    h->Stop();
    // No Connect was logged, yet the block counts as connected and still disconnects when it
    // stops.
    EXPECT_EQ(fake.Take(), Calls{"Disconnect"});
    UnloadBoundLibraries();
    EXPECT_FALSE(EtdlLoaded());
}
