/*
 * Runs the PIO32, ADA8 and ADA16-2 drivers against small register models on a simulated port
 * backend and compares both the port traffic and the pin values with worked figures. A model is
 * hooked into io.models before Start, so the driver's accesses land in it, and pins are set before
 * the step that has to carry them. The models record raw writes and leave the judgement to the
 * tests. Timing is counted in Step calls, so most expectations hold for one exact number of steps,
 * and a recorded list is cleared where earlier traffic would get in the way.
 */
#include <gtest/gtest.h>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/cards/elv_isa/elv_isa.h"
#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

#include "../port_card_run.h"

using namespace mx;
using namespace mx::test;

namespace {

// The ADA8's registers: control (base + 3) selects the A/D channel in bits 3-5 and loads the D/A channel of
// bits 0-2 while bit 6 is set; a write to base converts the selected channel.
class Ada8Model : public PortRegisterModel {
public:
    explicit Ada8Model(std::uint16_t base) : PortRegisterModel(base, 4) {}
    std::uint8_t Read(std::uint16_t port) override { return port == base ? converted : 0xFF; }
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        switch (port - base) {
        case 0:
            // The result is latched here, so a later control write that selects another channel
            // does not change the byte waiting at base. A control value of 0x18 selects channel 3.
            converted = analog[(control >> 3) & 7];
            conversions.push_back((control >> 3) & 7);
            break;
        case 2:
            dacData = value;
            writes.push_back({2, value});
            break;
        case 3:
            // Counts the rising edge of the load bit, so rewriting control with the bit still set
            // adds nothing. It needs the old control value and therefore stands before the
            // assignment.
            if ((value & 0x40) && !(control & 0x40))
                loads++;
            control = value;
            writes.push_back({3, value});
            break;
        default:
            break;
        }
    }
    std::array<std::uint8_t, 8> analog{};
    std::uint8_t control = 0, dacData = 0, converted = 0;
    int loads = 0;
    std::vector<int> conversions;
    // Pairs of register offset and value for offsets 2 and 3, in order of arrival. Conversion
    // starts go to conversions instead, so they do not shift the indexes the tests use.
    std::vector<std::pair<int, int>> writes;
};

// The ADA16-2's registers: base starts a conversion (write) and holds the result's low byte, base + 1 its high
// byte, base + 2 the status; D/A writes go to base + 1 and base + 2.
class Ada16Model : public PortRegisterModel {
public:
    explicit Ada16Model(std::uint16_t base) : PortRegisterModel(base, 3) {}
    std::uint8_t Read(std::uint16_t port) override
    {
        switch (port - base) {
        case 0:
            return std::uint8_t(result & 0xFF);
        case 1:
            return std::uint8_t(result >> 8);
        default:
            return status;
        }
    }
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        if (port == base)
            starts.push_back(value);
        else
            dac.push_back({port - base, value});
    }
    // One result serves whichever channel was started; it stays until the test assigns another.
    std::uint16_t result = 0;
    std::uint8_t status = 0;
    std::vector<std::uint8_t> starts;
    std::vector<std::pair<int, int>> dac;
};

// The PIO32's registers: four input bytes read at base..base + 3, output words written to base and base + 2.
class Pio32Model : public PortRegisterModel {
public:
    explicit Pio32Model(std::uint16_t base) : PortRegisterModel(base, 4) {}
    std::uint8_t Read(std::uint16_t port) override { return inputs[std::size_t(port - base)]; }
    // Takes single bytes: the word 0x0001 written to base arrives as 0x01 in outputs[0] and 0x00
    // in outputs[1], low byte first.
    void Write(std::uint16_t port, std::uint8_t value) override { outputs[std::size_t(port - base)] = value; }
    std::array<std::uint8_t, 4> inputs{}, outputs{};
};

class IsaCardRun : public PortCardRun<SteppingClock> {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the card classes are registered, before a test
        // makes its first device.
        PortCardRun::SetUp();
        RegisterElvIsaCards();
    }
};

} // namespace

// ---- PIO32

TEST_F(IsaCardRun, Pio32WritesTwoWordsAndReadsFourBytes)
{
    auto h = make<TPIO32>(0x300);
    for (int n = 1; n <= 16; ++n)
        set(*h, "1A" + std::to_string(n), n == 1 ? kHigh : kLow);
    // 2A2 is bit 0 of the second word, so it alone gives 0x0001 at base + 2; the other fifteen
    // pins of 2A and 3A stay low.
    for (int bu = 2; bu <= 3; ++bu)
        for (int n = 2; n <= 9; ++n)
            set(*h, std::to_string(bu) + "A" + std::to_string(n), bu == 2 && n == 2 ? kHigh : kLow);
    Pio32Model card(0x300);
    // 0x01 sets bit 0 of the first byte, read as 1E20. 0x80 sets bit 15 of the first two bytes,
    // read as 1E35 (20 + 15). 0x00 keeps 2E15 low, and 0xFF raises 3E15 and 3E22.
    card.inputs = {0x01, 0x80, 0x00, 0xFF};
    io.models.push_back(&card);
    h->Start();
    h->Step();
    std::vector<std::pair<int, int>> words;
    // A write that is not 16 bits wide is entered as -1, so a driver that split the words into
    // bytes would fail here even if the model's outputs came out the same.
    for (const auto& a : io.log)
        if (a.write)
            words.emplace_back(a.port, a.width == 16 ? a.value : -1);
    EXPECT_EQ(words, (std::vector<std::pair<int, int>>{{0x300, 0x0001}, {0x302, 0x0001}}));
    EXPECT_EQ(card.outputs, (std::array<std::uint8_t, 4>{0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(h->Out("1E20"), kHigh);
    EXPECT_EQ(h->Out("1E21"), kLow);
    EXPECT_EQ(h->Out("1E35"), kHigh);
    EXPECT_EQ(h->Out("2E15"), kLow);
    EXPECT_EQ(h->Out("3E15"), kHigh);
    EXPECT_EQ(h->Out("3E22"), kHigh);
    h->Stop();
    EXPECT_TRUE(messages.empty());
}

TEST_F(IsaCardRun, Pio32InfoLinesAndIdleBases)
{
    auto d = NewObject<TPIO32>();
    d->BaseAddress = 0x300;
    d->BuildInfoLines();
    EXPECT_EQ(d->InfoLines, (std::vector<AnsiString>{d->Name + ": $0300", d->Name + ": $0301",
                                                     d->Name + ": $0302", d->Name + ": $0303"}));
    d->BaseAddress = 254;
    d->BuildInfoLines();
    EXPECT_EQ(d->InfoLines, std::vector<AnsiString>{d->Name + ": keine"});
    // Converter cards are idle at base 0, the digital card below 255; none of them touches a port then.
    std::vector<std::unique_ptr<DeviceHarness>> idle;
    // 0xB0 is 176, a base that is not zero but still under the limit, which tells the PIO32's
    // threshold from a plain check for zero.
    idle.push_back(make<TPIO32>(0xB0));
    idle.push_back(make<TADA8>(0));
    idle.push_back(make<TADA162>(0));
    for (auto& h : idle) {
        h->Start();
        h->Step(3);
        h->Stop();
    }
    EXPECT_TRUE(io.log.empty());
}

TEST_F(IsaCardRun, CardsAskForTheirOwnRegisterRange)
{
    struct Case {
        std::unique_ptr<DeviceHarness> h;
        std::pair<std::uint16_t, std::uint16_t> range;
    };
    std::vector<Case> cases;
    cases.push_back({make<TPIO32>(0x300), {0x300, 0x304}});
    cases.push_back({make<TADA8>(0x310), {0x310, 0x316}});
    cases.push_back({make<TADA162>(0x320), {0x320, 0x326}});
    for (auto& c : cases) {
        // Cleared after the device was made, so the single entry compared below must come from
        // this card's Start.
        io.granted.clear();
        c.h->Start();
        EXPECT_EQ(io.granted, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{c.range}));
        c.h->Stop();
    }
}

// ---- ADA8

TEST_F(IsaCardRun, Ada8LoadsOneChannelPerTwoSteps)
{
    Ada8Model card(0x300);
    io.models.push_back(&card);
    auto h = make<TADA8>(0x300);
    // The converter counts in steps of 10 mV: 1.28 V becomes 128, the 0x80 expected below. The
    // other channels stay at 0, so a wrong channel would show in the data byte.
    for (int n = 0; n < 8; ++n)
        set(*h, "DA" + std::to_string(n), n == 3 ? 1.28L : 0);
    h->Start();
    h->Step(6); // channels 0..2
    card.writes.clear();
    h->Step();
    // The output port comes first in the step: load bit, channel bits, the value.
    ASSERT_GE(card.writes.size(), 3u);
    EXPECT_EQ(card.writes[0].first, 3);
    EXPECT_EQ(card.writes[0].second & 0x40, 0x40);
    EXPECT_EQ(card.writes[1].first, 3);
    // 0x47 keeps the load bit and the three D/A channel bits and masks out bits 3-5, where an A/D
    // selection may be left over. 0x43 is the load bit plus channel 3.
    EXPECT_EQ(card.writes[1].second & 0x47, 0x43);
    EXPECT_EQ(card.writes[2], (std::pair<int, int>{2, 0x80}));
    card.writes.clear();
    h->Step();
    ASSERT_FALSE(card.writes.empty());
    EXPECT_EQ(card.writes[0].first, 3);
    EXPECT_EQ(card.writes[0].second & 0x40, 0); // the load bit drops in the next step
    h->Stop();
}

TEST_F(IsaCardRun, Ada8ConvertsAllEightChannels)
{
    Ada8Model card(0x300);
    io.models.push_back(&card);
    // At 10 mV per count 200 must read as 2.00 V and 255 as 2.55 V. The values all differ, so a
    // swapped channel is noticed.
    card.analog = {0, 32, 64, 96, 128, 160, 200, 255};
    auto h = make<TADA8>(0x300);
    h->Start();
    h->Step();
    EXPECT_EQ(card.conversions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (int n = 0; n < 8; ++n)
        EXPECT_NEAR(double(h->Out("AD" + std::to_string(n))), card.analog[std::size_t(n)] / 100.0, 1e-9) << n;
    h->Stop();
}

TEST_F(IsaCardRun, Ada8CardsKeepTheirOwnControlRegister)
{
    Ada8Model first(0x300), second(0x310);
    io.models = {&first, &second};
    auto a = make<TADA8>(0x300);
    auto b = make<TADA8>(0x310);
    a->Start();
    b->Start();
    a->Step(); // leaves its A/D channel bits at 7
    EXPECT_EQ(first.control & 0x38, 0x38);
    b->Step();
    // The second card's output port writes first: its control carries none of the first card's bits.
    ASSERT_GE(second.writes.size(), 2u);
    // 0x40 is the load bit with channel 0 and empty A/D bits. If both cards shared one stored
    // control value, the 0x38 left by the first would turn this into 0x78.
    EXPECT_EQ(second.writes[0], (std::pair<int, int>{3, 0x40}));
    EXPECT_EQ(second.writes[1], (std::pair<int, int>{3, 0x40}));
    a->Stop();
    b->Stop();
}

// ---- ADA16-2

TEST_F(IsaCardRun, Ada16ReadsSignOverRangeAndResolution)
{
    struct Case {
        int resolution;
        std::uint8_t status;
        std::uint16_t result;
        Extended value;
    };
    // Status bit 0 means done, bit 1 over-range, bit 2 a positive sign. Resolution index n stands
    // for 16 - n bits, so index 4 has a full scale of 4095. The value is the sign times 2 V ×
    // result / full scale: 2048 with a negative sign gives about -1.0002 V. On over-range the
    // result 0x1234 plays no part.
    const Case cases[] = {
        {0, 0x03, 0x1234, -2.0L},            // over-range, negative: minus full scale
        {0, 0x07, 0x1234, 2.0L},             // over-range, positive
        {6, 0x05, 1023, 2.0L},               // 10 bits, full scale
        {0, 0x05, 0xFFFF, 0.0L},             // 0xFFFF reads as 0
        {4, 0x01, 2048, -2.0L * 2048 / 4095}, // 12 bits, negative
    };
    for (const Case& c : cases) {
        Ada16Model card(0x300);
        // Replaces the list instead of adding to it: the previous round's model is destroyed, and
        // its pointer must not stay registered.
        io.models = {&card};
        auto h = make<TADA162>(0x300);
        h->DeviceAs<TADA162>().Inputs().SetResolution(c.resolution);
        card.status = c.status;
        card.result = c.result;
        h->Start();
        h->Step(); // starts channel 0
        ASSERT_EQ(card.starts, std::vector<std::uint8_t>{std::uint8_t(c.resolution * 16)});
        h->Step(); // done: channel 0 read, channel 1 started
        EXPECT_NEAR(double(h->Out("AD0")), double(c.value), 1e-9) << c.resolution << " " << int(c.status);
        // The step that reads a finished channel also starts the next one: for index 4 the start
        // bytes are 0x40, then 0x41.
        EXPECT_EQ(card.starts.back(), c.resolution * 16 + 1);
        h->Stop();
    }
}

TEST_F(IsaCardRun, Ada16WaitsForTheConversion)
{
    Ada16Model card(0x300);
    io.models = {&card};
    auto h = make<TADA162>(0x300);
    // Positive sign with the done bit clear.
    card.status = 0x04;
    card.result = 1000;
    h->Start();
    h->Step(5);
    EXPECT_EQ(card.starts.size(), 1u); // never done: channel 0 stays pending
    EXPECT_EQ(h->Out("AD0"), 0);
    card.status = 0x05;
    h->Step();
    EXPECT_NEAR(double(h->Out("AD0")), 2.0 * 1000 / 65535, 1e-9);
    h->Stop();
}

TEST_F(IsaCardRun, Ada16WritesOneDacChannelPerStep)
{
    Ada16Model card(0x300);
    io.models = {&card};
    auto h = make<TADA162>(0x300);
    for (int n = 0; n < 8; ++n)
        set(*h, "DA" + std::to_string(n), n == 0 ? 2.0L : n == 1 ? -2.0L : 0);
    h->Start();
    h->Step(2);
    // 2 V on channel 0 is 0xFFF, hence 0x0F and then 0xFF; -2 V on channel 1 is 0, hence 0x10,
    // which is the channel number alone, and then 0x00.
    EXPECT_EQ(card.dac, (std::vector<std::pair<int, int>>{{2, 0x0F}, {1, 0xFF}, {2, 0x10}, {1, 0x00}}));
    h->Stop();
}

TEST_F(IsaCardRun, Ada16ResolutionIsStoredAndChosenOnThePage)
{
    auto h = DeviceHarness::Make<TADA162>();
    auto* d = &h->DeviceAs<TADA162>();
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* row = PageRecorder::Find<TComboProp>(page, TranslateU("Auflösung"));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->Items.size(), 8u);
        EXPECT_EQ(row->Items[7], "  9 Bit");
        row->ItemIndex = 6;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(d->Inputs().Resolution, 6);
    // Row 6 is 10 bits, and OK has already carried its full scale of 2^10 - 1 to the pins.
    EXPECT_EQ(d->Inputs().Pins[0]->RawMax, 1023);

    QByteArray bytes = DeviceBytes(*d);
    auto copy = NewObject<TADA162>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->Inputs().Resolution, 6);
    EXPECT_EQ(copy->Inputs().Pins[7]->RawMax, 1023);

    // The index is the record's last value; one outside the table is refused.
    bytes[bytes.size() - 1] = 8;
    // The eight rows have the indexes 0 to 7, so 8 is the smallest value that must fail.
    auto bad = NewObject<TADA162>();
    EXPECT_THROW(ReadDevice(*bad, bytes), EStreamError);
}
