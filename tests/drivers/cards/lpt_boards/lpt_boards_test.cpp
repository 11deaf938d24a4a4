/*
 * Runs three parallel-port boards against simulated registers and checks the exact port traffic
 * and the resulting outputs. Each run test puts a port model into the fixture's port I/O, makes a
 * board at the same base address, sets its inputs and steps it. The models either note writes with
 * their time or answer status reads as the board's circuitry would. Time comes from a fake clock,
 * so pulse lengths and rewrite intervals can be checked exactly.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "drivers/cards/lpt_boards/lpt_boards.h"
#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

#include "../port_card_run.h"

using namespace mx;
using namespace mx::test;

namespace {

// A parallel port that notes when each register write happened (in performance-counter microseconds).
class TimedLpt : public LptRegisterModel {
public:
    // Keeps a reference to the clock, which must outlive the model; the tests pass the fixture's
    // clock.
    TimedLpt(std::uint16_t base, FakeClock& clock) : LptRegisterModel(base), m_clock(clock) {}
    struct Access {
        int offset;
        std::uint8_t value;
        std::int64_t us;
    };
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        LptRegisterModel::Write(port, value);
        // Multiplies before dividing, so fractions of a second survive: 5 ticks at 1000 per second
        // give 5000 us, whereas dividing first would give 0.
        writes.push_back({port - base, value, m_clock.counter * 1000000 / m_clock.frequency});
    }
    std::vector<Access> writes;

private:
    FakeClock& m_clock;
};

// The ELV analyser's input multiplexer: the status line 0x40 is pulled low while the data lines select an
// active input.
class AnalyserMux : public TimedLpt {
public:
    using TimedLpt::TimedLpt;
    std::uint8_t Read(std::uint16_t port) override
    {
        if (port != base + 1)
            return TimedLpt::Read(port);
        // Every status read notes the data byte on the lines at that moment, so the list shows
        // both the order and the number of inputs read.
        selects.push_back(data);
        // Bit k of active stands for input E(k+1). A select byte that matches no active input
        // leaves the line high.
        for (int k = 0; k < 12; ++k)
            if (AnalyserSelectByte(k) == data && (active >> k & 1u))
                return 0x00;
        return 0x40;
    }
    std::uint16_t active = 0;
    std::vector<std::uint8_t> selects;
};

// The CSI 7001's shift register: control bit 1 loads the opto states, a rising control bit 0 shifts; the
// status line 0x40 is low while the bit at the output is active.
class CsiShiftRegister : public LptRegisterModel {
public:
    using LptRegisterModel::LptRegisterModel;
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        // The base class overwrites control, so the old value has to be kept first to recognise a
        // rising bit 0.
        const std::uint8_t before = control;
        LptRegisterModel::Write(port, value);
        if (port != base + 2)
            return;
        // Loading wins over shifting: a value with both bits set restarts the count and is not a
        // clock.
        if (value & 0x02)
            clocks = 0, loads++;
        else if ((value & 0x01) && !(before & 0x01))
            clocks++;
    }
    std::uint8_t Read(std::uint16_t port) override
    {
        if (port != base + 1)
            return LptRegisterModel::Read(port);
        // Bit 7 is out right after the load and each clock brings the next lower one. With 0x4D
        // the line is high at first (bit 7 is 0) and low after one clock (bit 6 is 1). The test
        // clocks < 8 comes before the shift, so its count can't turn negative.
        const bool bit = loads > 0 && clocks < 8 && (opto >> (7 - clocks) & 1u);
        return bit ? 0x00 : 0x40;
    }
    std::uint8_t opto = 0; // bit 7 leaves first
    int clocks = 0, loads = 0;
};

class LptBoardRun : public PortCardRun<FakeClock> {
protected:
    void SetUp() override
    {
        PortCardRun::SetUp();
        RegisterLptBoards();
    }
    // Drops the times, so that a test can compare offsets and values with a plain list.
    static std::vector<std::pair<int, int>> sequence(const std::vector<TimedLpt::Access>& writes)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& w : writes)
            out.emplace_back(w.offset, w.value);
        return out;
    }

};

} // namespace

// ---- relay card with watchdog

TEST_F(LptBoardRun, RelayCardLatchesTheRelaysWithAStrobePulse)
{
    TimedLpt lpt(0x378, clock);
    io.models.push_back(&lpt);
    auto h = make<TWatchdogRel>(0x378);
    // R1 is bit 0 and R8 is bit 7, which gives 0x81 at the data register.
    for (int n = 1; n <= 8; ++n)
        set(*h, "R" + std::to_string(n), n == 1 || n == 8 ? kHigh : kLow);
    h->Start();
    h->Step(); // the run's first step writes the relays at once
    ASSERT_EQ(sequence(lpt.writes), (std::vector<std::pair<int, int>>{{0, 0x81}, {2, 1}, {2, 0}}));
    EXPECT_GE(lpt.writes[2].us - lpt.writes[1].us, 2000); // the strobe stays up 2 ms
    h->Stop();
    EXPECT_TRUE(messages.empty());
}

TEST_F(LptBoardRun, RelayCardRewritesOnlyMoreThanFiveMillisecondsApart)
{
    TimedLpt lpt(0x378, clock);
    io.models.push_back(&lpt);
    auto h = make<TWatchdogRel>(0x378);
    h->Start();
    int strobes = 0;
    const int steps = 12;
    for (int i = 0; i < steps; ++i) {
        // The step after a write comes 3 ms after the strobe's end, or 5 ms after its start, which
        // is not more than five. The one after that is past the limit either way, so 12 steps give
        // 6 writes.
        clock.AdvanceMs(3);
        lpt.writes.clear();
        h->Step();
        strobes += lpt.writes.empty() ? 0 : 1;
    }
    // Every write step itself lasts the 2 ms strobe: a write every second step, never in two in a row.
    EXPECT_EQ(strobes, steps / 2);
    h->Stop();
}

TEST_F(LptBoardRun, RelayCardInputsFromTheStatusLines)
{
    LptRegisterModel lpt(0x278);
    io.models.push_back(&lpt);
    auto h = make<TWatchdogRel>(0x278);
    h->Start();
    struct Case {
        std::uint8_t status;
        bool e1, e2, e3, e4;
    };
    // E1 follows bit 0x20, while E3 is the inverse of bit 0x80. That is why status 0x00 raises E3
    // alone, and 0x38, with 0x80 clear, raises all four.
    for (const Case& c : {Case{0x80, false, false, false, false}, Case{0x00, false, false, true, false},
                          Case{0x38, true, true, true, true}, Case{0xA0, true, false, false, false}}) {
        lpt.status = c.status;
        h->Step();
        EXPECT_EQ(h->Out("E1"), c.e1 ? kHigh : kLow) << int(c.status);
        EXPECT_EQ(h->Out("E2"), c.e2 ? kHigh : kLow) << int(c.status);
        EXPECT_EQ(h->Out("E3"), c.e3 ? kHigh : kLow) << int(c.status);
        EXPECT_EQ(h->Out("E4"), c.e4 ? kHigh : kLow) << int(c.status);
    }
    h->Stop();
}

TEST_F(LptBoardRun, NewBoardsTouchNoPort)
{
    std::vector<std::unique_ptr<DeviceHarness>> boards;
    boards.push_back(DeviceHarness::Make<TWatchdogRel>());
    boards.push_back(DeviceHarness::Make<TELVAnalyser>());
    boards.push_back(DeviceHarness::Make<TCSI7001>());
    for (auto& h : boards) {
        EXPECT_EQ(h->Device().BaseAddress, 0);
        h->Start();
        clock.AdvanceMs(10);
        // Several steps, so that the analyser gets both its input and its output turn.
        h->Step(4);
        h->Stop();
    }
    EXPECT_TRUE(io.log.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(LptBoardRun, RelayCardPageEditsTheBaseInHex)
{
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        // Plays the user's part: each edit field on the page receives the new base. Read as
        // decimal, 0278 would become 0x116, and the checks below would fail.
        for (auto& row : page.RowList)
            if (auto* edit = dynamic_cast<TEditProp*>(row.get()))
                edit->Text = "0278";
    };
    auto h = make<TWatchdogRel>(0x378);
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_TRUE(pages.pages[0].HasRow("LPT1=0378 LPT2=0278 LPT3=03BC"));
    EXPECT_EQ(h->Device().BaseAddress, 0x278);
    EXPECT_EQ(h->Device().Ports[1]->BaseAddress, 0x278);
}

// ---- ELV analyser

TEST_F(LptBoardRun, AnalyserLatchesBothOutputBytes)
{
    AnalyserMux lpt(0x378, clock);
    io.models.push_back(&lpt);
    auto h = make<TELVAnalyser>(0x378);
    for (int n = 1; n <= 12; ++n)
        set(*h, "A" + std::to_string(n), n == 1 || n == 9 ? kHigh : kLow);
    h->Start();
    h->Step(); // inputs first
    // Drops the writes of the input turn, leaving only the output turn to compare.
    lpt.writes.clear();
    h->Step();
    // A1 is bit 0 of the low byte and A9 bit 0 of the high byte, so both bytes are 0x01. Each is
    // put on the data lines before its own control pattern, 0, 6 or 5, 6, and the data lines end
    // at 0.
    ASSERT_EQ(sequence(lpt.writes), (std::vector<std::pair<int, int>>{
                                        {0, 0x01}, {2, 0}, {2, 6}, {0, 0x01}, {2, 5}, {2, 6}, {0, 0}}));
    EXPECT_GE(lpt.writes[6].us - lpt.writes[5].us, 1000);
    lpt.writes.clear();
    h->Stop();
    // The control lines go back to rest before port access ends.
    EXPECT_EQ(sequence(lpt.writes), (std::vector<std::pair<int, int>>{{2, 4}}));
}

TEST_F(LptBoardRun, AnalyserReadsTheInputsThroughTheMultiplexer)
{
    AnalyserMux lpt(0x378, clock);
    io.models.push_back(&lpt);
    auto h = make<TELVAnalyser>(0x378);
    // Bits 0, 8 and 11 are set.
    lpt.active = 0x0901; // E1, E9, E12
    h->Start();
    h->Step();
    EXPECT_EQ(lpt.selects, (std::vector<std::uint8_t>{0x38, 0x28, 0x18, 0x08, 0x87, 0x86, 0x85, 0x84, 0x83, 0x82,
                                                      0x81, 0x80}));
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(h->Out("E" + std::to_string(n)), n == 1 || n == 9 || n == 12 ? kHigh : kLow) << n;
    // The next step is the outputs' turn: no input is read.
    lpt.selects.clear();
    h->Step();
    EXPECT_TRUE(lpt.selects.empty());
    h->Step();
    EXPECT_EQ(lpt.selects.size(), 12u);
    h->Stop();
}

// ---- CSI 7001

TEST_F(LptBoardRun, Csi7001ClocksTheOptoInputsOutOfTheShiftRegister)
{
    CsiShiftRegister lpt(0x378);
    io.models.push_back(&lpt);
    auto h = make<TCSI7001>(0x378);
    h->Start();
    for (std::uint8_t opto : {0xFF, 0x80, 0x00, 0x4D}) {
        lpt.opto = opto;
        h->Step();
        // Each load sets the count back to 0, so 8 after every step means that each step loads
        // afresh and clocks eight times.
        EXPECT_EQ(lpt.clocks, 8);
        // INn is bit n-1: 0x4D raises IN1, IN3, IN4 and IN7.
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(h->Out("IN" + std::to_string(n)), (opto >> (n - 1) & 1u) ? kHigh : kLow)
                << int(opto) << " IN" << n;
    }
    h->Stop();
}

TEST_F(LptBoardRun, Csi7001WritesTheRelaysEveryStep)
{
    CsiShiftRegister lpt(0x378);
    io.models.push_back(&lpt);
    auto h = make<TCSI7001>(0x378);
    for (int n = 1; n <= 8; ++n)
        set(*h, "R" + std::to_string(n), n == 2 || n == 8 ? kHigh : kLow);
    h->Start();
    h->Step(2);
    // R2 and R8 are bits 1 and 7, or 0x82. The inputs don't change between the steps, yet the
    // value is written twice.
    EXPECT_EQ(lpt.dataWrites, (std::vector<std::uint8_t>{0x82, 0x82}));
    h->Stop();
}

TEST_F(LptBoardRun, Csi7001DropsTheStrobePinOfOlderRecords)
{
    auto stored = NewObject<TCSI7001>();
    // Imitates an older record by storing a ninth pin after the eight relays.
    stored->Ports[0]->AddPin("Strobe", "STR", 0, kHigh, false);
    const QByteArray bytes = DeviceBytes(*stored);
    auto loaded = NewObject<TCSI7001>();
    ReadDevice(*loaded, bytes);
    // The size is asserted before Pins[7] is used; the relay pins must survive in place when the
    // extra one is dropped.
    ASSERT_EQ(loaded->Ports[0]->Pins.size(), 8u);
    EXPECT_EQ(loaded->Ports[0]->Pins[7]->Label, "R8");
    EXPECT_EQ(loaded->OutputCount, 8);
}
