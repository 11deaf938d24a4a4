// Quancom devices against a fake QLIB: the USB relay and opto modules and the generic QLIB blocks.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "drivers/makers/quancom/qlib_binding.h"
#include "drivers/makers/quancom/qlib_blocks.h"
#include "drivers/makers/quancom/quancom_usbrel8.h"
#include "vendor_run.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Adds the QLIB binding and the fake's call log to the vendor fixture. Installing the library is
// left to each test, so that one of them can run without it.
class QuancomRun : public VendorRun {
protected:
    void SetUp() override
    {
        // The base class first switches to this test's own drivers folder; a binding made after
        // the reset then looks there.
        VendorRun::SetUp();
        ResetQLibBindingForTest();
    }
    void TearDown() override
    {
        // The base class destroys the harness and its device, which must happen before the binding
        // is reset.
        VendorRun::TearDown();
        ResetQLibBindingForTest();
    }
    void installQlib() { install(mx::test::FakeLibPath("mx_fake_qlib32"), "QLIB32"); }
    // The component takes the device's pins after a change outside its dialog.
    void readopt()
    {
        // release() hands the device over without destroying it, so references obtained from
        // make() stay valid. Inputs belong to the harness, so they are set after this call, not
        // before.
        auto device = std::unique_ptr<TIOInterface>(h->Component().Device.release());
        h = std::make_unique<DeviceHarness>(std::move(device));
    }

    FakeMe fake{mx::test::FakeLibPath("mx_fake_qlib32")};
};

} // namespace

TEST_F(QuancomRun, ModuleTypesOpenTheirCardTypeAndRelaysGoOffAtStop)
{
    installQlib();
    struct Case {
        int type;
        int card;
        const char* open;
    };
    // Types 0, 1, 2 and 3 open card ids 64, 67, 65 and 68: the ids do not rise with the type, so
    // the mapping has to be a table and not an offset.
    for (const Case& c : {Case{0, 0, "OpenCard(64,0)"}, Case{1, 2, "OpenCard(67,2)"},
                          Case{2, 1, "OpenCard(65,1)"}, Case{3, 3, "OpenCard(68,3)"}}) {
        // make() replaces the harness, so the device of the previous round is gone and its
        // reference with it.
        auto& dev = make<TQuancom_USBREL8>();
        dev.SetModuleType(c.type);
        dev.BaseAddress = c.card;
        readopt();
        h->Start();
        EXPECT_EQ(fake.Take({"OpenCard"}), Calls{c.open}) << c.type;
        h->Stop();
        // Drops the calls made at stop, so the next round starts with an empty log.
        fake.Take();
    }

    // USBREL8LC as card 2: the first step writes the relays (all off), then R1 and R3 on are written once.
    auto& dev = make<TQuancom_USBREL8>();
    dev.SetModuleType(1);
    dev.BaseAddress = 2;
    readopt();
    for (int n = 1; n <= 8; ++n)
        set(("R" + std::to_string(n)).c_str(), 0);
    h->Start();
    h->Step(2);
    // Two steps but one write: the second step finds the pattern unchanged.
    EXPECT_EQ(fake.Take(), (Calls{"OpenCard(67,2)", "WriteDO8(77,0,0,0)"}));
    set("R1", kHigh);
    set("R3", kHigh);
    h->Step();
    // R1 is bit 0 and R3 is bit 2, so the value is 1 + 4 = 5, and both changes travel in one call.
    EXPECT_EQ(fake.Take(), Calls{"WriteDO8(77,0,5,0)"});
    const int idle = h->idleSteps;
    h->Step(3);
    EXPECT_EQ(fake.Take(), Calls{});
    EXPECT_EQ(h->idleSteps, idle); // unchanged pins cost no wait
    h->Stop();
    // The relays still stand at 5 here. They are switched off first, because the write needs the
    // handle that CloseCard gives up.
    EXPECT_EQ(fake.Take(), (Calls{"WriteDO8(77,0,0,0)", "CloseCard(77)"}));
}

TEST_F(QuancomRun, OptoModuleReadsEveryStepAndTheTypeTravelsInTheBaseAddress)
{
    installQlib();
    auto& dev = make<TQuancom_USBREL8>();
    dev.SetModuleType(2);
    readopt();
    EXPECT_EQ(h->Device().Ports[0]->Name, "Opto IN");
    // 0x81 sets bits 0 and 7, which are IN1 and IN8.
    fake.Set("di", 0x81);
    h->Start();
    h->Step(2);
    EXPECT_EQ(out("IN1"), kHigh);
    EXPECT_EQ(out("IN2"), kLow);
    EXPECT_EQ(out("IN8"), kHigh);
    // One read for each step, even though the answer stays the same; the relay types write only on
    // a change.
    EXPECT_EQ(fake.Take(), (Calls{"OpenCard(65,0)", "ReadDI8(77,0,0)", "ReadDI8(77,0,0)"}));
    h->Stop();
    // Stopping reads once more, where a relay type would write its zeros, and then closes the
    // card.
    EXPECT_EQ(fake.Take(), (Calls{"ReadDI8(77,0,0)", "CloseCard(77)"}));

    // Card 1 of type USBOPTO8 is stored as base 0x0201 and read back as both.
    dev.BaseAddress = 1;
    // Type and card share one integer, type * 256 + card: here 2 * 256 + 1 = 0x0201. The reader
    // has to split it before it can choose the pins.
    const QByteArray bytes = DeviceBytes(dev);
    auto copy = NewObject<TQuancom_USBREL8>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->BaseAddress, 1);
    EXPECT_EQ(copy->ModuleType, 2);
    EXPECT_EQ(copy->Port().Pins.size(), 8u);
    EXPECT_FALSE(copy->Port().Pin(0).IsOutput);
    EXPECT_EQ(dev.BaseAddress, 1); // writing leaves the device's own address as it was
    EXPECT_NE(bytes.indexOf(QByteArray("\x03\x01\x02", 3)), -1); // integer 0x0201 (tag 3, little-endian)

    // A type no module has (only from a damaged record) keeps the pins and opens no card.
    dev.ModuleType = 7; // stored as base 0x0701
    // The field was set without SetModuleType, so the pins of `dev` did not change; the 7 is only
    // needed while the record is written and is taken back right after.
    const QByteArray odd = DeviceBytes(dev);
    dev.ModuleType = 2;
    auto oddCopy = NewObject<TQuancom_USBREL8>();
    ReadDevice(*oddCopy, odd);
    EXPECT_EQ(oddCopy->ModuleType, 7);
    EXPECT_EQ(oddCopy->BaseAddress, 1);
    EXPECT_EQ(oddCopy->Port().Pins.size(), 8u);
    // `oddCopy` is empty after the move, so the checks on it have to come before this line.
    h = std::make_unique<DeviceHarness>(std::move(oddCopy));
    h->Start();
    h->Step();
    h->Stop();
    // With no card open, the step has nothing to read and the stop has nothing to close.
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(QuancomRun, DialogChoosesCardAndTypeAndThePinsFollow)
{
    installQlib();
    make<TQuancom_USBREL8>();
    PageRecorder pages;
    // The recorder runs this in place of a user while EditProperties is open. A failing ASSERT
    // leaves only the lambda, and the test goes on with the checks below it.
    pages.fill = [](TPropPage& page) {
        auto* card = PageRecorder::Find<TComboProp>(page, "Karte");
        auto* type = PageRecorder::Find<TComboProp>(page, "Typ");
        ASSERT_TRUE(card && type);
        EXPECT_EQ(card->Items, (std::vector<AnsiString>{"Karte #0", "Karte #1", "Karte #2", "Karte #3"}));
        EXPECT_EQ(type->Items, (std::vector<AnsiString>{"USBREL8", "USBREL8LC", "USBOPTO8", "USBOPTO8LC"}));
        card->ItemIndex = 2;
        type->ItemIndex = 3;
    };
    // The dialog runs through the component, which takes the changed pins itself, so readopt() is
    // not needed.
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    auto& dev = h->DeviceAs<TQuancom_USBREL8>();
    EXPECT_EQ(dev.BaseAddress, 2);
    EXPECT_EQ(dev.ModuleType, 3);
    // Type 3 is an input module, so its eight pins count as inputs and no output remains.
    EXPECT_EQ(dev.OutputCount, 0);
    EXPECT_EQ(dev.InputCount(), 8);
    h->Start();
    EXPECT_EQ(fake.Take(), Calls{"OpenCard(68,2)"});
    h->Stop();
}

TEST_F(QuancomRun, MissingLibraryWarnsAtDialogAndRunStartAndLeavesTheDevicesIdle)
{
    // installQlib() is left out on purpose: the drivers folder is empty and the binding finds no
    // library.
    make<TQuancom_USBREL8>();
    {
        PageRecorder pages;
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
        ASSERT_EQ(pages.pages.size(), 1u); // the dialog still opens
    }
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Quancom");
    h->Start();
    h->Step(2);
    h->Stop();
    // The count includes the message from the dialog: the run start adds one, the two steps and
    // the stop add none.
    EXPECT_EQ(messages.messages().size(), 2u);
    make<TQuancom_WriteDO>();
    // Cleared after make(), so that the count below covers the run alone.
    messages.clear();
    h->Start();
    h->Step();
    h->Stop();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "QLIB");
    // The fake can be logged to without being installed, so an empty log shows that no device
    // reached it.
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(QuancomRun, CardNamesCoverEveryIdAndTheDialogListsThemAll)
{
    struct Case {
        int id;
        const char* name;
    };
    // Among the ids tried, 113 is the last with a name; 114, 255 and the negative id give
    // "RESERVED" instead of failing.
    for (const Case& c :
         {Case{0, "PAR8DA"}, Case{1, "UNITIMER"}, Case{5, "sPAD16"}, Case{67, "USBREL8LC"},
          Case{113, "PCIEXPPROTO1"}, Case{114, "RESERVED"}, Case{255, "RESERVED"}, Case{-1, "RESERVED"}})
        EXPECT_EQ(QuancomCardName(c.id), c.name) << c.id;

    installQlib();
    make<TQuancom_ReadDI>();
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* cards = PageRecorder::Find<TComboProp>(page, "CardID");
        auto* devices = PageRecorder::Find<TComboProp>(page, "DevNo");
        ASSERT_TRUE(cards && devices);
        // One entry for each id from 0 to 255, so the index in the list is the id itself: choosing
        // index 59 below gives CardID 59.
        ASSERT_EQ(cards->Items.size(), 256u);
        EXPECT_EQ(cards->Items[113], "113 = PCIEXPPROTO1");
        EXPECT_EQ(cards->Items[114], "114 = RESERVED");
        EXPECT_EQ(devices->Items.size(), 16u);
        cards->ItemIndex = 59;
        devices->ItemIndex = 3;
        auto* function = PageRecorder::Find<TComboProp>(page, "Funktion");
        ASSERT_TRUE(function);
        function->ItemIndex = 2;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    auto& dev = h->DeviceAs<TQuancom_ReadDI>();
    EXPECT_EQ(dev.CardID, 59);
    EXPECT_EQ(dev.DevNo, 3);
    // Function index 2 is the 16-bit read, so the port has followed the dialog to 16 pins.
    EXPECT_EQ(dev.Port().Pins.size(), 16u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(QuancomRun, DigitalBlocksMapPinsToBitsUpToSixtyFour)
{
    installQlib();
    // ReadDI8 with 0x05: DIN1 and DIN3 high.
    auto& in = make<TQuancom_ReadDI>();
    // CardID and DevNo reach the library through OpenCard, Channel and Mode through each read;
    // four different calls' arguments can thus be checked in two log lines.
    in.CardID = 63;
    in.DevNo = 1;
    in.Port().Channel = 2;
    in.Port().Mode = 1;
    fake.Set("di", 0x05);
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"OpenCard(63,1)", "ReadDI8(77,2,1)"}));
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(out(("IN" + std::to_string(n)).c_str()), n == 1 || n == 3 ? kHigh : kLow) << n;
    h->Stop();

    // ReadDI64: the upper 32 inputs show the upper half of the result.
    in.SetFunction(4);
    // The change from 8 to 64 pins was made behind the component's back; without this it would not
    // know the outputs up to IN64.
    readopt();
    fake.Set("di", 1);
    // The upper word has bits 0 and 31 set, which are bits 32 and 63 of the result and so IN33 and
    // IN64. The cast is there because the number does not fit a positive int32_t.
    fake.Set("dihi", int32_t(0x80000001));
    h->Start();
    h->Step();
    EXPECT_EQ(out("IN1"), kHigh);
    EXPECT_EQ(out("IN2"), kLow);
    EXPECT_EQ(out("IN33"), kHigh);
    EXPECT_EQ(out("IN34"), kLow);
    EXPECT_EQ(out("IN64"), kHigh);
    h->Stop();
    fake.Take();

    // WriteDO64 with only DOUT33 high sends low word 0 and high word 1; the first step of a run writes even
    // unchanged pins, later steps only changes, each step pauses.
    auto& outBlock = make<TQuancom_WriteDO>();
    outBlock.SetFunction(4);
    readopt();
    for (int n = 1; n <= 64; ++n)
        set(("DO" + std::to_string(n)).c_str(), n == 33 ? kHigh : kLow);
    h->Start();
    h->Step(3);
    EXPECT_EQ(fake.Take({"Write"}), Calls{"WriteDO64(77,0,0,1,0)"});
    // More than two pauses in three steps, although only the first step wrote.
    EXPECT_GT(h->idleSteps, 2);
    h->Stop();
    // No input is touched between the runs, so a write now can only come from the new start.
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take({"Write"}), Calls{"WriteDO64(77,0,0,1,0)"}); // each run starts by writing
    h->Stop();
}

TEST_F(QuancomRun, AnalogueAndSpecialBlocks)
{
    installQlib();
    auto& da = make<TQuancom_WriteDA>();
    // With function 1 the write is followed by LatchDA, as the expected calls show.
    da.SetFunction(1);
    readopt();
    da.Port().Channel = 3;
    set("DA", 1000.4L);
    h->Start();
    h->Step();
    const int idle = h->idleSteps;
    h->Step();
    EXPECT_GT(h->idleSteps, idle); // the pause comes in every step
    // The input 1000.4 arrives as the whole number 1000. The second step sees no change and
    // neither writes nor latches.
    EXPECT_EQ(fake.Take({"Write", "Latch"}), (Calls{"WriteDA(77,3,1000,0)", "LatchDA(77)"}));
    h->Stop();

    auto& ad = make<TQuancom_ReadAD>();
    (void)ad;
    // A negative reading checks that the sign survives on the way to the output pin.
    fake.Set("ad", -12);
    h->Start();
    h->Step();
    EXPECT_EQ(out("AD"), -12);
    h->Stop();
    fake.Take();

    // Special acts on a change of Clock to low only; parameters are limited to 0 .. 2^31-1.
    make<TQuancom_SpecialFunc>();
    fake.Set("special", 42);
    set("JOB", 7);
    set("P1", -3);
    set("P2", 3e9);
    set("|CLK", kHigh);
    h->Start();
    h->Step(2);
    set("|CLK", kLow);
    h->Step(3);
    set("|CLK", kHigh);
    h->Step(2);
    // Seven steps and one call: it comes from the single fall of the clock. P1 = -3 is raised to 0
    // and P2 = 3e9 is cut to 2147483647.
    EXPECT_EQ(fake.Take({"Special"}), Calls{"Special(77,7,0,2147483647)"});
    EXPECT_EQ(out("RES"), 42);
    h->Stop();
}

TEST_F(QuancomRun, BlockRecordsRoundTripAndPinsFollowTheStoredFunction)
{
    installQlib();
    auto& dev = make<TQuancom_WriteDO>();
    dev.CardID = 81;
    dev.DevNo = 4;
    dev.Port().Channel = 9;
    dev.Port().Mode = 2;
    // Function 3 gives 32 pins. The copy starts with its own default, so it has to rebuild its
    // pins from the record.
    dev.SetFunction(3);
    auto copy = NewObject<TQuancom_WriteDO>();
    ReadDevice(*copy, DeviceBytes(dev));
    EXPECT_EQ(copy->CardID, 81);
    EXPECT_EQ(copy->DevNo, 4);
    EXPECT_EQ(copy->Function, 3);
    EXPECT_EQ(copy->Port().Channel, 9);
    EXPECT_EQ(copy->Port().Mode, 2);
    EXPECT_EQ(copy->Port().Pins.size(), 32u);
    // Writing the copy again and comparing the bytes also covers stored fields that are not
    // checked one by one above.
    EXPECT_EQ(DeviceBytes(*copy), DeviceBytes(dev));

    // make() destroys the device behind `dev`, so that reference must not be used from here on.
    auto& special = make<TQuancom_SpecialFunc>();
    special.CardID = 5;
    auto specialCopy = NewObject<TQuancom_SpecialFunc>();
    ReadDevice(*specialCopy, DeviceBytes(special));
    EXPECT_EQ(specialCopy->CardID, 5);
    EXPECT_EQ(DeviceBytes(*specialCopy), DeviceBytes(special));
    // The five are the inputs JOB, P1, P2 and |CLK and the output RES.
    EXPECT_EQ(specialCopy->Port().Pins.size(), 5u);
}
