#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/wasco/wasco.h"
#include "drivers/makers/wasco/wasco_binding.h"
#include "fake_call_log.h"
#include "io/pin_edit.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

class WascoRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetWascoBindingForTest();
        h = DeviceHarness::Make<TWasco>();
    }
    void TearDown() override
    {
        h.reset();
        ResetWascoBindingForTest();
        SetDriversFolder(QString());
    }
    void install(const char* built = mx::test::FakeLibPath("mx_fake_wasco"))
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath("libWasco.so")));
    }
    TWasco& device() { return h->DeviceAs<TWasco>(); }
    static int registerIndex(const char* name)
    {
        for (std::size_t i = 0; i < WascoRegisters().size(); ++i)
            if (WascoRegisters()[i].name == name)
                return int(i);
        ADD_FAILURE() << name;
        return 0;
    }
    // A device set up as a dialog would leave it, placed in a fresh component.
    void place(int function, const char* registerName, int board)
    {
        auto device = NewObject<TWasco>();
        device->FunctionPort().SetFunction(function);
        device->FunctionPort().RegisterIndex = registerIndex(registerName);
        device->BaseAddress = board;
        device->BuildFlatPinList();
        device->UpdatePorts();
        h = std::make_unique<DeviceHarness>(std::move(device));
        for (int i = 0; i < h->Device().OutputCount; ++i)
            h->Set(i, kLow); // an open input would read HIGH
    }
    // Sets the port up as the dialog would and places the device again in its component.
    void configure(int function, const char* registerName, int board = 1)
    {
        const int index = registerIndex(registerName);
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            auto* boardRow = PageRecorder::Find<TComboProp>(page, "Board");
            auto* functionRow = PageRecorder::Find<TComboProp>(page, Translate("Funktion"));
            auto* portRow = PageRecorder::Find<TComboProp>(page, "Port");
            ASSERT_TRUE(boardRow && functionRow && portRow);
            boardRow->ItemIndex = board;
            functionRow->ItemIndex = function;
            portRow->ItemIndex = index;
        };
        ASSERT_EQ(h->Component().EditProperties(), kPropOk);
    }
    void clock(bool high) { h->SetLogic(h->InputIndex("|CLK"), high); }

    ScopedTranslationTable translations;
    QTemporaryDir drivers;
    MessageCapture messages;
    std::unique_ptr<DeviceHarness> h;
    FakeCallLog fake{mx::test::FakeLibPath("mx_fake_wasco"), "FakeWasco"};
};

} // namespace

TEST(WascoRegisters, ListOrderAndOffsets)
{
    const auto& table = WascoRegisters();
    ASSERT_EQ(table.size(), 129u);
    EXPECT_EQ(table[kWascoDefaultRegister].name, "OPTO_IN_A");
    EXPECT_EQ(table[kWascoDefaultRegister].offset, 0u);
    struct Case {
        const char* name;
        std::uint32_t offset;
    };
    const Case cases[] = {{"AD_CON_5", 14},         {"OPTO_INT_CTRL", 33},    {"OPT7_INT_RESET", 39},
                          {"TIMER_INT_RESET", 40},  {"PIO1_PORT_A", 0},       {"PIO3_PORT_C", 14},
                          {"PIO7_CTRL", 31},        {"PIO_RESET", 47},        {"AD_STOPCH", 8},
                          {"RESETERRORFLAG", 16},   {"DAOUT3_16", 4},         {"DAOUT16_16", 30},
                          {"OPTO_OUT_D_16", 38},    {"TIMER_INT_RESET_16", 190}, {"TTL_OUT_E_32", 112},
                          {"TIMER_CTRL_32", 140},   {"DIGIN_RESET_32", 192}};
    for (const Case& c : cases) {
        auto it = std::find_if(table.begin(), table.end(), [&](const WascoRegister& r) { return r.name == c.name; });
        ASSERT_NE(it, table.end()) << c.name;
        EXPECT_EQ(it->offset, c.offset) << c.name;
    }
    EXPECT_EQ(table.back().name, "DIGIN_RESET_32");
}

TEST_F(WascoRun, WriteWordActsOnFallingClockEdgesOnly)
{
    install();
    place(4, "DAOUT3_16", 2);
    for (int bit : {1, 4, 9})
        h->SetLogic(h->InputIndex("WB" + std::to_string(bit)), true); // 0x0212 = 530
    clock(true);
    h->Start();
    EXPECT_EQ(fake.Take(), (Calls{"getBoardInfo(2)", "openBoard(WASCO-2)"}));
    // Clock levels step by step and the writes they cause: only a change to LOW writes.
    struct Step {
        bool clock;
        bool writes;
    };
    const Step steps[] = {{true, false}, {true, false}, {false, true}, {false, false},
                          {true, false}, {true, false}, {false, true}};
    for (const Step& s : steps) {
        clock(s.clock);
        h->Step();
        EXPECT_EQ(fake.Take(), s.writes ? Calls{"outportW(18,4,530)"} : Calls{}) << s.clock;
    }
    h->Stop();
}

// The last clock state starts opposite to the clock: a clock held LOW from the start reads once in the first
// step of every run, whatever the last run left, and again only after it was HIGH and fell.
TEST_F(WascoRun, ClockLowFromTheRunStartReadsOnceInTheFirstStep)
{
    install();
    struct Case {
        int function;
        const char* call;
        int pins;
    };
    const Case cases[] = {{0, "inportB(17,0)", 8}, {1, "inportW(17,0)", 16}, {2, "inportD(17,0)", 32}};
    for (const Case& c : cases) {
        place(c.function, "OPTO_IN_A", 1);
        fake.Sym<void (*)(std::uint32_t)>("FakeWasco_SetValue")(0x80018205u);
        clock(false);
        h->Start();
        fake.Take();
        h->Step();
        EXPECT_EQ(fake.Take(), Calls{c.call}) << c.function << ": the first step";
        h->Step(3);
        EXPECT_EQ(fake.Take(), Calls{}) << c.function << ": held LOW";
        clock(true);
        h->Step();
        clock(false);
        h->Step(3);
        EXPECT_EQ(fake.Take(), Calls{c.call}) << c.function << ": a falling edge within the run";
        h->Stop();
        // The last run ended LOW; the next one starts LOW and reads once again.
        h->Start();
        fake.Take();
        h->Step(3);
        EXPECT_EQ(fake.Take(), Calls{c.call}) << c.function << ": the next run's first step";
        // Bits 0, 2, 9, 15 and 31 of the value, as far as the pins reach.
        for (int bit = 0; bit < c.pins; ++bit) {
            const bool expected = (0x80018205u >> bit) & 1u;
            EXPECT_EQ(h->Out("RB" + std::to_string(bit)) > kThreshold, expected) << c.function << " bit " << bit;
        }
        EXPECT_LT(h->OutputIndex("RB" + std::to_string(c.pins)), 0);
        h->Stop();
    }
}

TEST_F(WascoRun, UnknownBoardMissingEntriesAndMissingLibraryDoNothing)
{
    // Without the library: the message at run start, the board list holds only "Kein", no action.
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) {
            auto* board = PageRecorder::Find<TComboProp>(page, "Board");
            ASSERT_NE(board, nullptr);
            EXPECT_EQ(board->Items, std::vector<AnsiString>{Translate("Kein")});
            EXPECT_EQ(PageRecorder::Find<TComboProp>(page, "Port")->Items.size(), 129u);
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    }
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("Wasco"));
    h->Start();
    EXPECT_TRUE(device().Inert);
    h->Step(2);
    h->Stop();
    EXPECT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(fake.Take(), Calls{});

    // A board the library does not report is never opened and the port does nothing.
    install(mx::test::FakeLibPath("mx_fake_wasco_partial"));
    FakeCallLog partial(mx::test::FakeLibPath("mx_fake_wasco_partial"), "FakeWasco");
    place(5, "TTL_OUT_A_32", 2);
    partial.Sym<void (*)(int)>("FakeWasco_SetBoards")(1);
    h->Start();
    clock(false);
    h->Step(2);
    h->Stop();
    EXPECT_EQ(partial.Take(), Calls{"getBoardInfo(2)"});

    // A library without the double-word entries: the write counts as failed, nothing else happens.
    partial.Sym<void (*)(int)>("FakeWasco_SetBoards")(2);
    clock(true);
    h->Start();
    clock(false);
    h->Step(2);
    h->Stop();
    EXPECT_FALSE(device().Failed);
    EXPECT_EQ(partial.Take(), (Calls{"getBoardInfo(2)", "openBoard(WASCO-2)"}));
}

TEST_F(WascoRun, DialogReplacesPinsOnOkOnlyAndTheRecordRoundTrips)
{
    install();
    configure(1, "TIMER_2_16", 1);
    EXPECT_EQ(h->Component().Outputs.size(), 16u);
    EXPECT_EQ(device().FunctionPort().Pins.back()->Label, "|CLK");
    EXPECT_TRUE(device().FunctionPort().Pins.back()->IsOutput);

    // Cancel leaves function, register, board and pins as they were.
    {
        PageRecorder pages;
        pages.answer = kPropCancel;
        pages.fill = [](TPropPage& page) {
            PageRecorder::Find<TComboProp>(page, "Board")->ItemIndex = 2;
            PageRecorder::Find<TComboProp>(page, Translate("Funktion"))->ItemIndex = 3;
            PageRecorder::Find<TComboProp>(page, "Port")->ItemIndex = 0;
            EXPECT_EQ(PinEditor().Ports().size(), 1u);
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
    }
    EXPECT_EQ(device().FunctionPort().Function, 1);
    EXPECT_EQ(WascoRegisters()[std::size_t(device().FunctionPort().RegisterIndex)].name, "TIMER_2_16");
    EXPECT_EQ(device().BaseAddress, 1);
    EXPECT_EQ(h->Component().Outputs.size(), 16u);

    const QByteArray bytes = DeviceBytes(device());
    auto copy = NewObject<TWasco>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->FunctionPort().Function, 1);
    EXPECT_EQ(copy->FunctionPort().RegisterIndex, device().FunctionPort().RegisterIndex);
    EXPECT_EQ(copy->BaseAddress, 1);
    EXPECT_EQ(copy->OutputCount, 1); // the clock
    EXPECT_EQ(DeviceBytes(*copy), bytes);

    // A function or register outside its list is refused. The record ends with two one-byte Integers (tag 2):
    // the function, then the register index.
    ASSERT_EQ(bytes[bytes.size() - 4], char(2));
    ASSERT_EQ(bytes[bytes.size() - 2], char(2));
    const std::pair<int, char> bad[] = {{3, char(6)}, {3, char(-1)}, {1, char(129)}, {1, char(-1)}};
    for (const auto& [fromEnd, value] : bad) {
        QByteArray broken = bytes;
        broken[broken.size() - fromEnd] = value;
        auto target = NewObject<TWasco>();
        EXPECT_THROW(ReadDevice(*target, broken), EStreamError) << fromEnd << " " << int(value);
    }
}
