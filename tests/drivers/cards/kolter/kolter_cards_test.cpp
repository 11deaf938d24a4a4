// The Kolter ISA and PCI cards on the simulated port-I/O backend, with register models of the converters.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/cards/kolter/kolter_isa.h"
#include "drivers/cards/kolter/kolter_pci.h"
#include "drivers/cards/kolter/register_kolter.h"
#include "io/io_services.h"
#include "io/manufacturer_links.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// AD12LC: channel at +1, busy bit 7 at +2 for `busyReads` status reads after a start (+4 read), the result of
// the channel at +6 (high 8 bits) and +7 (low 4 bits in the high nibble).
class Ad12Model : public PortRegisterModel {
public:
    explicit Ad12Model(std::uint16_t base) : PortRegisterModel(base, 8) {}
    std::uint8_t Read(std::uint16_t port) override
    {
        switch (port - base) {
        case 2:
            // Counts down per status read: with busyReads = 2 the driver sees 0x80 twice and then
            // 0. Polling is what moves the model on, not the clock.
            if (m_busy > 0) {
                --m_busy;
                return 0x80;
            }
            return 0;
        case 4:
            ++starts;
            // A read of this register is the start itself. The value is latched now, so selecting
            // another channel afterwards does not change the result.
            m_result = values[channel & 15];
            m_busy = busyReads;
            return 0x55;
        case 6:
            // 0xABC is delivered as 0xAB here and as 0xC0 at +7.
            return std::uint8_t(m_result >> 4);
        case 7:
            return std::uint8_t((m_result & 15) << 4);
        default:
            return 0;
        }
    }
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        if (port - base == 1)
            channels.push_back(channel = value);
        if (port - base == 3)
            controlWrites.push_back(value);
    }
    std::uint16_t values[16] = {};
    int busyReads = 0;
    int starts = 0;
    std::uint8_t channel = 0;
    std::vector<std::uint8_t> channels, controlWrites;

private:
    std::uint16_t m_result = 0;
    int m_busy = 0;
};

// ADGVT: channel written at +0, control lines at +1. A rising edge of bit 1 with bit 0 low starts a
// conversion; with bit 0 high the first rising edge loads the shift register and each further one puts the
// next bit (most significant first) on +0, which reads 0xFF for a 1.
class AdgvtModel : public PortRegisterModel {
public:
    explicit AdgvtModel(std::uint16_t base) : PortRegisterModel(base, 2) {}
    std::uint8_t Read(std::uint16_t port) override
    {
        if (port != base)
            return 0;
        // While a bit is being shifted out, +0 carries data instead of the busy flag. Shift 0 is
        // bit 15 and shift 15 is bit 0; further clocks read 0x00.
        if (m_shift >= 0)
            return m_shift < 16 && ((m_result >> (15 - m_shift)) & 1) ? 0xFF : 0x00;
        return busy ? 0x01 : 0x00;
    }
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        if (port == base) {
            channel = value;
            return;
        }
        // Only a change of bit 1 from low to high counts. The driver writes the same value six
        // times in a row, and those repeats must not clock the shift register again. The new lines
        // are stored before the early return, so the falling edge is remembered for the next
        // comparison.
        const bool rising = (value & 2) && !(m_lines & 2);
        m_lines = value;
        if (!rising)
            return;
        // Bit 0 low on the edge means start. m_shift goes back to -1, so +0 shows the busy flag
        // again, and m_armed makes the next edge with bit 0 high a load.
        if (!(value & 1)) {
            ++starts;
            m_result = values[channel & 15];
            m_shift = -1;
            m_armed = true;
        } else if (m_armed) {
            // The load edge does not yet show a bit: m_shift stays at -1 until the edge after it.
            // m_loaded is left set after the first conversion, which does no harm because m_armed
            // is tested first.
            m_armed = false;
            m_shift = -1;
            m_loaded = true;
        } else if (m_loaded) {
            ++m_shift;
        }
    }
    std::uint16_t values[16] = {};
    bool busy = false;
    int starts = 0;
    std::uint8_t channel = 0;

private:
    std::uint8_t m_lines = 0;
    std::uint16_t m_result = 0;
    int m_shift = -1;
    bool m_armed = false, m_loaded = false;
};

// PCI analogue card: channel at +4; writing 1 then 0 to +0 starts, bit 0 of +1 is ready; after a write of 1
// +0 reads the high byte, after a write of 3 the low byte.
class PciAdModel : public PortRegisterModel {
public:
    explicit PciAdModel(std::uint16_t base) : PortRegisterModel(base, 0x40) {}
    std::uint8_t Read(std::uint16_t port) override
    {
        const int off = port - base;
        // The last value written to +0 selects what is read back: for a result of 0x8000, 1 gives
        // 0x80 and 3 gives 0x00.
        if (off == 0)
            return m_last == 1 ? std::uint8_t(m_result >> 8) : m_last == 3 ? std::uint8_t(m_result) : 0;
        if (off == 1)
            return 0x01;
        if (off == 0x11)
            return digitalIn;
        return 0;
    }
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        const int off = port - base;
        if (off == 4)
            channel = value;
        if (off == 0) {
            // The conversion is taken on the change from 1 to 0. A 1 that is written later to
            // select the high byte leaves the latched result alone, as long as no 0 follows it.
            if (value == 0 && m_last == 1)
                m_result = values[channel & 15];
            m_last = value;
        }
    }
    std::uint16_t values[16] = {};
    std::uint8_t channel = 0;
    std::uint8_t digitalIn = 0;

private:
    std::uint8_t m_last = 0;
    std::uint16_t m_result = 0;
};

// Gives each test a fresh fake port backend, a message recorder and a stepping clock, and makes
// the program's waits return at once. A test places a model in io.models or plain bytes in
// io.registers, makes the card at a base address, and then checks io.log, the model and the pins.
class KolterCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKolterDevices();
        // The table outlives a single test, so it is built just once per process.
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        // The hooks are global. The previous ones are kept and put back in TearDown, so later
        // tests in the same program do not run with these empty ones.
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([](int) {});
    }
    void TearDown() override
    {
        SetSleepHook(previousSleep);
        SetMessagePump(previousPump);
    }

    template <class D> std::unique_ptr<DeviceHarness> make(int base)
    {
        auto h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = base;
        // Comes after the assignment, so the ports are updated with the new base and not with the
        // one the device was created with.
        h->Device().UpdatePorts();
        return h;
    }
    // Filters the log in order of access; port -1 and width 0 match everything. Give the width
    // where a register must be written as a word, since a byte write of the same value would
    // otherwise pass.
    std::vector<FakePortIo::Access> writes(int port = -1, int width = 0) const
    {
        std::vector<FakePortIo::Access> out;
        for (const auto& a : io.log)
            if (a.write && (port < 0 || a.port == port) && (width == 0 || a.width == width))
                out.push_back(a);
        return out;
    }
    std::vector<std::uint16_t> values(int port, int width = 0) const
    {
        std::vector<std::uint16_t> out;
        for (const auto& a : writes(port, width))
            out.push_back(a.value);
        return out;
    }

    // Declared before the scoped objects that point at it, so it is destroyed after them; the same
    // holds for clock and scopedClock.
    FakePortIo io;
    ScopedPortIo scoped{&io};
    MessageCapture messages;
    SteppingClock clock;
    ScopedClock scopedClock{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
};

} // namespace

// ---- ISA cards

TEST_F(KolterCards, Ad12ConvertsOneChannelPerThreeStepsStartingWithChannelOne)
{
    Ad12Model card(0x300);
    card.values[1] = 0xABC;
    card.values[2] = 0x123;
    io.models.push_back(&card);
    auto h = make<TAD12LC>(0x300); // never configured: its pins still have a new pin's raw range
    EXPECT_EQ(h->DeviceAs<TAD12LC>().Analog().Pin(1).RawMax, 255);
    h->Start();
    // Start programs the control word before any step. 0x98 has bit 4 set, which makes port A of
    // the 8255 an input, the direction of a new card.
    EXPECT_EQ(card.controlWrites, std::vector<std::uint8_t>{0x98});
    h->Step(3);
    EXPECT_EQ(card.channels, std::vector<std::uint8_t>{1});
    EXPECT_EQ(card.starts, 1);
    // 0xABC is 2748, about 3.355 V on the 0 to 5 V range. The scale is 4095 although the pin still
    // says 255, so the driver must not take the raw range from an unconfigured pin.
    EXPECT_NEAR(double(h->Out("A1")), 2748.0 / 4095 * 5.0, 1e-12);
    // A busy converter keeps the port waiting: the reading comes one step later per busy status.
    card.busyReads = 2;
    // Three steps plus two busy ones make five: after four the reading is still outstanding and A2
    // keeps 0, and the fifth delivers it.
    h->Step(4);
    EXPECT_EQ(double(h->Out("A2")), 0.0);
    h->Step();
    EXPECT_NEAR(double(h->Out("A2")), 0x123 / 4095.0 * 5.0, 1e-12);
    EXPECT_EQ(card.channels, (std::vector<std::uint8_t>{1, 2}));
    h->Stop();
    EXPECT_TRUE(messages.empty());
}

TEST_F(KolterCards, Ad12DigitalDirectionDecidesTheControlWordAndBipolarRange)
{
    Ad12Model card(0x300);
    io.models.push_back(&card);
    auto h = make<TAD12LC>(0x300);
    auto& d = h->DeviceAs<TAD12LC>();
    PageRecorder pages;
    // Row 1 is output for the digital port and bipolar for the analogue inputs. The fill function
    // runs while the page is open; the answer OK then applies both rows.
    pages.fill = [](TPropPage& page) {
        PageRecorder::Find<TComboProp>(page, "Digital")->ItemIndex = 1;
        PageRecorder::Find<TComboProp>(page, "Analog")->ItemIndex = 1;
    };
    ASSERT_EQ(h->Component().EditProperties(), kPropOk);
    // 0x98 without bit 4: port A of the 8255 becomes an output.
    EXPECT_EQ(d.ControlWord, 0x88);
    EXPECT_FALSE(d.Digital().IsInput);
    EXPECT_EQ(d.Digital().Name, "IO-Port");
    EXPECT_EQ(d.Digital().Pin(7).Label, "P8");
    EXPECT_EQ(d.Analog().Pin(0).Min, -2.5L);
    // Applying the page sets the 12-bit raw range, in contrast to the 255 of a card that was never
    // configured.
    EXPECT_EQ(d.Analog().Pin(0).RawMax, 4095);
    EXPECT_TRUE(card.controlWrites.empty()); // ClearPins outside a run writes nothing

    // The record keeps the direction, the control word and the ranges; a run programs the 8255.
    auto copy = NewObject<TAD12LC>();
    ReadDevice(*copy, DeviceBytes(d));
    EXPECT_EQ(copy->ControlWord, 0x88);
    EXPECT_FALSE(copy->Analog().Unipolar);
    EXPECT_FALSE(copy->Digital().IsInput);
    EXPECT_EQ(copy->Analog().Pin(3).Max, 2.5L);
    // The harness takes over the device and copy is empty from here on, so the checks on it have
    // to come before. The base address came with the record: the run reaches the model at 0x300
    // without setting it again.
    DeviceHarness run(std::move(copy));
    run.Start();
    EXPECT_EQ(card.controlWrites, std::vector<std::uint8_t>{0x88});
    for (int n = 1; n <= 8; ++n)
        run.SetLogic(run.InputIndex("P" + std::to_string(n)), n == 1 || n == 8);
    run.Step();
    // P1 and P8 are bits 0 and 7, hence 0x81. The last value is taken, so earlier writes to the
    // register do not matter.
    EXPECT_EQ(values(0x300).back(), 0x81);
    run.Stop();
}

TEST_F(KolterCards, CardsWithoutAddressTouchNoRegister)
{
    std::vector<std::unique_ptr<DeviceHarness>> cards;
    cards.push_back(make<TAD12LC>(0));
    cards.push_back(make<TOpto3>(0));
    cards.push_back(make<TPCIAnalogkarte>(0));
    // 0x80 is 128: not zero, but below the 255 this card requires. It therefore stays off the
    // ports like the others, yet is the one that reports.
    cards.push_back(make<TADGVT>(0x80));
    for (auto& h : cards) {
        h->Start();
        h->Step(4);
        h->Stop();
    }
    EXPECT_TRUE(io.log.empty());
    EXPECT_TRUE(io.mapLog.empty()); // the ADGVT below 255 does not even ask for access
    // Base 0 is quiet; any other base without access is reported.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "Port access failed!");
}

TEST_F(KolterCards, Opto3WritesTheOutputWordAndReadsActiveLowInputs)
{
    // Active low: the cleared bit 0 of 0xFE makes OI0 high and the cleared bit 7 of 0x7F makes
    // OI15 high; the set bits between them read as 0 V.
    io.registers[0x300] = 0xFE;
    io.registers[0x301] = 0x7F;
    auto h = make<TOpto3>(0x300);
    for (int n = 0; n < 16; ++n)
        h->SetLogic(h->InputIndex("OA" + std::to_string(n)), n == 0 || n == 15);
    h->Start();
    // Removes what Start logged, so the exact lists and the first entry checked below belong to
    // one step.
    io.log.clear();
    h->Step();
    // OA0 and OA15 are bits 0 and 15, which gives 0x8001, written as one word.
    EXPECT_EQ(values(0x302, 16), std::vector<std::uint16_t>{0x8001});
    EXPECT_EQ(values(0x304), (std::vector<std::uint16_t>{0, 0})); // before each transfer
    EXPECT_EQ(io.log.front().port, 0x304);
    EXPECT_EQ(double(h->Out("OI0")), 5.0);
    for (int n = 1; n < 15; ++n)
        EXPECT_EQ(double(h->Out("OI" + std::to_string(n))), 0.0) << n;
    EXPECT_EQ(double(h->Out("OI15")), 5.0);
    h->Stop();
}

TEST_F(KolterCards, AdgvtSixfoldWritesAndBitSerialRead)
{
    AdgvtModel card(0x300);
    // The pattern is not symmetric: read in the wrong bit order it would come out as 0xC3A5, so
    // the test also covers the order of the serial bits.
    card.values[1] = 0xA5C3;
    io.models.push_back(&card);
    auto h = make<TADGVT>(0x300);
    h->Start();
    io.log.clear();
    // Three steps cover one whole conversion, including the sixteen serial bits. As on the AD12LC,
    // the first channel converted is 1, whose label is K2.
    h->Step(3);
    EXPECT_EQ(card.starts, 1);
    EXPECT_EQ(card.channel, 1);
    // Every write comes six times in a row.
    const auto all = writes();
    // Has to hold before the loop, which reads five entries past each i.
    ASSERT_EQ(all.size() % 6, 0u);
    for (std::size_t i = 0; i < all.size(); i += 6)
        for (std::size_t k = 1; k < 6; ++k)
            EXPECT_TRUE(all[i + k].port == all[i].port && all[i + k].value == all[i].value) << i;
    EXPECT_EQ(h->DeviceAs<TADGVT>().Analog().Pin(1).GetRawValue(), 0xA5C3);
    // 0xA5C3 is 42435; 20 V × 42435 / 65535 - 10 V is about 2.950 V.
    EXPECT_NEAR(double(h->Out("K2")), -10.0 + 20.0 * 0xA5C3 / 65535, 1e-12);
    // Busy: the state machine waits without end.
    card.busy = true;
    // Without the busy flag six steps would be enough for two conversions. Here the second is
    // started and then stays pending, so the count stops at 2.
    h->Step(6);
    EXPECT_EQ(card.starts, 2);
    h->Stop();
}

TEST_F(KolterCards, AdgvtRangeCodes)
{
    auto d = NewObject<TADGVT>();
    struct Case {
        int code;
        Extended r;
    };
    // Codes 0, 1 and 2 stand for ±3.33, ±5 and ±10 V. 7 is a code outside these and falls back to
    // ±10 V.
    for (const Case c : {Case{0, Extended(3.3333333333333335)}, Case{1, 5}, Case{2, 10}, Case{7, 10}}) {
        d->Analog().SetRange(std::uint8_t(c.code));
        EXPECT_EQ(d->Analog().Pin(15).Max, c.r) << c.code;
        EXPECT_EQ(d->Analog().Pin(0).Min, -c.r) << c.code;
        EXPECT_EQ(d->Analog().Pin(0).RawMax, 65535);
    }
    d->Analog().SetRange(0);
    // The raw range has an even number of values and so no exact middle: zero volts lies at
    // 32767.5. 32768 is half a step above it, about 0.00005 V, which is why the value is bounded
    // and not compared with 0.
    d->Analog().Pin(0).SetRawValue(32768);
    EXPECT_GT(d->Analog().Pin(0).Value, 0);
    EXPECT_LT(d->Analog().Pin(0).Value, 1e-3);
    auto copy = NewObject<TADGVT>();
    ReadDevice(*copy, DeviceBytes(*d));
    EXPECT_EQ(copy->Analog().RangeCode, 0);
    EXPECT_EQ(copy->Analog().Pin(4).Max, d->Analog().Pin(4).Max);
}

TEST_F(KolterCards, Dac4WritesFourWordsThenReadsTheBase)
{
    auto h = make<TDAC4>(0x300);
    const Extended volts[4] = {-10, 10, 0, 5};
    for (int i = 0; i < 4; ++i)
        h->Set(h->InputIndex("K" + std::to_string(i + 1)), volts[i]);
    h->Start();
    io.log.clear();
    h->Step();
    ASSERT_EQ(io.log.size(), 5u);
    // The scale is (U + 10) / 20 × 4095, rounded to the nearest whole number: 0 V gives 2047.5 and
    // becomes 2048, 5 V gives 3071.25 and becomes 3071.
    const std::uint16_t expected[4] = {0, 4095, 2048, 3071};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(io.log[i].port, 0x300 + 2 * i);
        EXPECT_EQ(io.log[i].width, 16);
        EXPECT_EQ(io.log[i].value, expected[i]) << i;
    }
    // The step must end with this read of the base after the fourth word; the exact log length
    // above also rules out further accesses.
    EXPECT_FALSE(io.log[4].write);
    EXPECT_EQ(io.log[4].port, 0x300);
    h->Stop();

    // This card has no property page. The recorder is there to prove that none opens; the call
    // still returns OK and shows a message under the card's name.
    PageRecorder pages;
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_TRUE(pages.pages.empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages().at(0).caption, "Kolter DAC-4");
}

TEST_F(KolterCards, FailedAccessShowsOneMessageAndOpensOnlyAConfiguredPage)
{
    io.refuseGrant = true;
    std::vector<QUrl> opened;
    // The lambda holds a reference to the local list, so the previous opener has to be restored
    // before the test ends.
    auto opener = SetWebLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    auto previous = SetHardwareLinksFile(nullptr);
    {
        auto a = make<TOpto3>(0x300);
        auto b = make<TAD12LC>(0x310);
        a->Start();
        b->Start();
        // Both cards fail to get access, but the run shows a single message.
        EXPECT_EQ(messages.messages().size(), 1u);
        a->Stop();
        b->Stop();
    }
    EXPECT_TRUE(opened.empty()); // no page set
    QTemporaryDir dir;
    auto links = std::make_unique<IniFile>(dir.filePath("HardwareLinks.ini"));
    links->WriteString("TKolterPortInterface", "Link1", "https://example.org/port-access");
    ASSERT_TRUE(links->UpdateFile()); // the file as it is on disk: the program reads it at each use
    SetHardwareLinksFile(std::move(links));
    // Two runs with two failing cards each. The message and the link must come once per run, and
    // again in the next run after both cards have stopped.
    for (int run = 0; run < 2; ++run) {
        auto a = make<TPCIDigitalkarte>(0xD000);
        auto b = make<TCounter1>(0xC000);
        a->Start();
        b->Start();
        a->Step();
        a->Stop();
        b->Stop();
    }
    EXPECT_EQ(opened.size(), 2u); // once per run
    // One from the run without a link and one from each of the two later runs.
    EXPECT_EQ(messages.messages().size(), 3u);
    // A card that was refused access must not touch a port, even when it is stepped.
    EXPECT_TRUE(io.log.empty());
    SetHardwareLinksFile(std::move(previous));
    SetWebLinkOpener(opener);
}

// ---- PCI cards

TEST_F(KolterCards, PciAnalogueConvertsWithItsSettlingWaitAndWritesTheDacs)
{
    PciAdModel card(0xE000);
    card.values[1] = 0x8000;
    io.models.push_back(&card);
    auto h = make<TPCIAnalogkarte>(0xE000);
    EXPECT_EQ(h->Device().Ports.size(), 4u);
    EXPECT_EQ(h->Device().OutputCount, 5);
    // 10 V is full scale, 0xFFF, sent as 0xFF to +0x20 and 0x0F to +0x24. -10 V is 0, sent as
    // zeros to +0x28 and +0x2C.
    h->Set(h->InputIndex("DAA"), 10);
    h->Set(h->InputIndex("DAB"), -10);
    h->SetLogic(h->InputIndex("DO"), true);
    // The digital input is bit 1 of the register at +0x11, not bit 0.
    card.digitalIn = 0x02;
    h->Start();
    h->Step(3);
    EXPECT_EQ(card.channel, 1);
    // 0x8000 is just above the middle of the ±10 V range, about 0.00015 V.
    EXPECT_NEAR(double(h->Out("A1")), 20.0 * 0x8000 / 65535 - 10, 1e-12);
    EXPECT_EQ(double(h->Out("DI")), 5.0);
    EXPECT_EQ(values(0xE020).back(), 0xFF);
    EXPECT_EQ(values(0xE024).back(), 0x0F);
    EXPECT_EQ(values(0xE028).back(), 0);
    EXPECT_EQ(values(0xE02C).back(), 0);
    EXPECT_EQ(values(0xE010).back(), 1);
    h->Stop();
}

TEST_F(KolterCards, PciAnalogueTypeRowRebuildsPortsWhileTheDialogIsOpen)
{
    auto h = make<TPCIAnalogkarte>(0xE000);
    auto& d = h->DeviceAs<TPCIAnalogkarte>();
    struct Case {
        int type;
        std::size_t ports;
        int outputs;
        bool rangeEnabled;
    };
    // Type 2 has no analogue input, so its range row is disabled; its first port is the one with
    // DAA. Type 0 comes last because the checks after the loop start from it.
    for (const Case c : {Case{2, 3, 5, false}, Case{3, 1, 0, true}, Case{0, 3, 1, true}}) {
        std::size_t seenPorts = 0;
        bool enabled = true;
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            auto* type = PageRecorder::Find<TComboProp>(page, "Typ");
            ASSERT_NE(type, nullptr);
            type->ItemIndex = c.type;
            // Reports the change as the user's choice would. Ports and range row are looked at
            // inside the fill function, so they must have followed before OK is answered.
            type->Edited();
            seenPorts = d.Ports.size();
            enabled = PageRecorder::Find<TComboProp>(page, "Bereich [Jumper]")->Enabled;
        };
        ASSERT_EQ(h->Component().EditProperties(), kPropOk);
        EXPECT_EQ(seenPorts, c.ports) << c.type;
        EXPECT_EQ(enabled, c.rangeEnabled) << c.type;
        EXPECT_EQ(d.CardType, c.type);
        EXPECT_EQ(d.Ports.size(), c.ports);
        EXPECT_EQ(d.OutputCount, c.outputs);
    }
    // The rebuilt input port of type 0 must have its settling time again, or conversions would run
    // without the wait.
    EXPECT_EQ(static_cast<TADInPort&>(*d.Ports[0]).SettlingMs, 0.05);

    // Cancel brings the stored type back.
    PageRecorder pages;
    // The ports are already rebuilt for type 3 when the dialog is cancelled, so the old type and
    // its three ports must both come back.
    pages.answer = kPropCancel;
    pages.fill = [](TPropPage& page) {
        auto* type = PageRecorder::Find<TComboProp>(page, "Typ");
        type->ItemIndex = 3;
        type->Edited();
    };
    h->Component().EditProperties();
    EXPECT_EQ(d.CardType, 0);
    EXPECT_EQ(d.Ports.size(), 3u);

    // During a run the type is fixed: no type row, and OK rebuilds the ports of the same type.
    SetRunActive(true);
    PageRecorder running;
    // Starts as true, so the test also fails if the page never opens and the fill function does
    // not run.
    bool typeRow = true;
    running.fill = [&](TPropPage& page) { typeRow = PageRecorder::Find<TComboProp>(page, "Typ") != nullptr; };
    h->Component().EditProperties();
    // The run flag is global; left set, it would change the dialogs of later tests.
    SetRunActive(false);
    EXPECT_FALSE(typeRow);
    EXPECT_EQ(d.CardType, 0);
    EXPECT_EQ(d.Ports.size(), 3u);
}

TEST_F(KolterCards, PciAnalogueRecordsAndRanges)
{
    auto d = NewObject<TPCIAnalogkarte>();
    struct Case {
        int code;
        Extended min, max;
    };
    for (const Case c : {Case{0, -10, 10}, Case{1, 0, 10}, Case{2, -5, 5}, Case{3, 0, 5}, Case{4, 0, 2.5L},
                         Case{5, 0, 25}, Case{9, -10, 10}}) {
        static_cast<TADInPort&>(*d->Ports[0]).SetRange(std::uint8_t(c.code));
        EXPECT_EQ(d->Ports[0]->Pin(3).Min, c.min) << c.code;
        EXPECT_EQ(d->Ports[0]->Pin(3).Max, c.max) << c.code;
    }
    // The loop ended with code 9, an unknown code that falls back to ±10 V, so the top raw value
    // reads as 10 V.
    d->Ports[0]->Pin(0).SetRawValue(65535);
    EXPECT_EQ(d->Ports[0]->Pin(0).Value, 10);

    // Type 2 keeps its range code without touching an input range.
    d->BuildPorts(2);
    // Set by hand to match the ports built for type 2, so the record describes a consistent
    // device.
    d->CardType = 2;
    d->RangeCode = 4;
    auto copy = NewObject<TPCIAnalogkarte>();
    ReadDevice(*copy, DeviceBytes(*d));
    EXPECT_EQ(copy->CardType, 2);
    EXPECT_EQ(copy->RangeCode, 4);
    EXPECT_EQ(copy->Ports.size(), 3u);
    // A new object starts with another type, so this label shows that reading rebuilt the ports to
    // fit the stored type.
    EXPECT_EQ(copy->Ports[0]->Pin(0).Label, "DAA");

    // A type the class does not know is refused, naming the field and the value.
    d->CardType = 4;
    // Writing does not check the type; the refusal has to come when the record is read.
    const QByteArray damaged = DeviceBytes(*d);
    auto refused = NewObject<TPCIAnalogkarte>();
    try {
        ReadDevice(*refused, damaged);
        FAIL() << "type 4 read";
    } catch (const EStreamError& e) {
        // C3 BC is the UTF-8 form of ü, written as escapes so the comparison does not depend on
        // the encoding of the source.
        EXPECT_STREQ(e.what(), "Ung\xC3\xBCltiger Eigenschaftswert: Typ = 4");
    }
}

TEST_F(KolterCards, PciDigitalVariantsAndTheirPorts)
{
    struct Case {
        int variant;
        std::vector<const char*> firstLabels;
        int outputs;
    };
    const Case cases[] = {{0, {"Re1"}, 8},       {1, {"R1"}, 16},         {2, {"R1", "OI0"}, 16},
                          {3, {"DI0", "DO0"}, 16}, {4, {"OI0", "OA0"}, 16}};
    for (const Case& c : cases) {
        auto d = NewObject<TPCIDigitalkarte>();
        // A new card already is variant 4, so that case tests the ports it is created with; the
        // other variants are set and built here.
        if (c.variant != 4) {
            d->Variant = std::uint8_t(c.variant);
            d->BuildPorts(c.variant);
        }
        auto copy = NewObject<TPCIDigitalkarte>();
        ReadDevice(*copy, DeviceBytes(*d));
        // Guards the indexing below. The copy began as variant 4, so a matching port count and
        // matching labels show that reading built the stored variant.
        ASSERT_EQ(copy->Ports.size(), c.firstLabels.size()) << c.variant;
        for (std::size_t p = 0; p < c.firstLabels.size(); ++p)
            EXPECT_EQ(copy->Ports[p]->Pin(0).Label, c.firstLabels[p]) << c.variant;
        EXPECT_EQ(copy->OutputCount, c.outputs) << c.variant;
    }
    auto d = NewObject<TPCIDigitalkarte>();
    // One above the highest known variant.
    d->Variant = 5;
    auto refused = NewObject<TPCIDigitalkarte>();
    EXPECT_THROW(ReadDevice(*refused, DeviceBytes(*d)), EStreamError);
}

TEST_F(KolterCards, PciDigitalSteps)
{
    // Active low again: 0xFE makes OI0 high and OI1 to OI7 low, and 0x00 in the second byte makes
    // OI8 to OI15 high.
    io.registers[0xD004] = 0xFE;
    io.registers[0xD005] = 0x00;
    auto h = make<TPCIDigitalkarte>(0xD000);
    h->Start();
    h->Step();
    EXPECT_EQ(double(h->Out("OI0")), 5.0);
    for (int n = 1; n < 16; ++n)
        EXPECT_EQ(double(h->Out("OI" + std::to_string(n))), n < 8 ? 0.0 : 5.0) << n;
    h->Stop();

    auto& d = h->DeviceAs<TPCIDigitalkarte>();
    PageRecorder pages;
    std::size_t portsWhileOpen = 0;
    pages.fill = [&](TPropPage& page) {
        auto* row = PageRecorder::Find<TComboProp>(page, "Typ");
        row->ItemIndex = 0;
        row->Edited();
        // Variant 0 has a single port of eight relays, and it must be in place while the dialog is
        // still open.
        portsWhileOpen = d.Ports.size();
    };
    ASSERT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(portsWhileOpen, 1u);
    EXPECT_EQ(d.Variant, 0);
    for (int n = 1; n <= 8; ++n)
        h->SetLogic(h->InputIndex("Re" + std::to_string(n)), n == 1 || n == 8);
    h->Start();
    io.log.clear();
    h->Step();
    // Re1 and Re8 are bits 0 and 7. The eight relays are still written as one 16-bit word.
    EXPECT_EQ(values(0xD000, 16), std::vector<std::uint16_t>{0x0081});
    h->Stop();

    // With active-low inputs this byte would give the opposite levels, so it tells variant 3 from
    // the variant tested at the start.
    io.registers[0xD004] = 0x01;
    d.Variant = 3;
    d.BuildPorts(3);
    h->Start();
    h->Step();
    EXPECT_EQ(d.Ports[0]->Pin(0).Value, 5.0); // TTL inputs are active high
    EXPECT_EQ(d.Ports[0]->Pin(1).Value, 0.0);
    h->Stop();
}

TEST_F(KolterCards, PciCounterSignedCountsOscillatorAndOutputs)
{
    auto h = make<TCounter1>(0xC000);
    auto& d = h->DeviceAs<TCounter1>();
    // Clears the blocks of the three counters, which lie 32 registers apart, so that only the
    // bytes set below add to a count.
    for (int at = 0; at < 0x60; ++at)
        io.registers[std::uint16_t(0xC000 + at)] = 0;
    // The count is spread over +4, +8 and +12, low byte first: 1 + 2 × 256 + 3 × 65536 = 197121.
    // In the same way 0x05 at 0xC024 gives the second counter 5, and 0x01 at 0xC048 is the third
    // one's middle byte, 256.
    io.registers[0xC004] = 0x01;
    io.registers[0xC008] = 0x02;
    io.registers[0xC00C] = 0x03;
    io.registers[0xC024] = 0x05;
    io.registers[0xC048] = 0x01;
    h->SetLogic(h->InputIndex("DIO1"), true);
    h->SetLogic(h->InputIndex("DIO2"), false);
    h->SetLogic(h->InputIndex("DIO3"), true);
    h->Start();
    // Start writes this register once and a 0 to the base of each counter, before any step.
    EXPECT_EQ(values(0xC0F8), std::vector<std::uint16_t>{3});
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(values(0xC000 + 32 * c), std::vector<std::uint16_t>{0}) << c;
    // The register at +16 of a block holds the sign: 1 makes the first counter read as -197121, 0
    // leaves the other two positive.
    for (int c = 0; c < 3; ++c)
        io.registers[std::uint16_t(0xC000 + 32 * c + 16)] = c == 0 ? 1 : 0;
    h->Step(2);
    EXPECT_EQ(double(h->Out("Z1")), -197121.0);
    EXPECT_EQ(double(h->Out("Z2")), 5.0);
    EXPECT_EQ(double(h->Out("Z3")), 256.0);
    // DIO1 and DIO3 are bits 0 and 2, hence 5.
    EXPECT_EQ(values(0xC0FC).back(), 5);
    h->Stop();

    d.Oscillator = 0;
    auto copy = NewObject<TCounter1>();
    ReadDevice(*copy, DeviceBytes(d));
    EXPECT_EQ(copy->Oscillator, 0);
    EXPECT_EQ(copy->BaseAddress, 0xC000);
}

TEST_F(KolterCards, Dac416RangesModesAndDigitalOutputs)
{
    auto h = make<TDAC416>(0xB000);
    auto& d = h->DeviceAs<TDAC416>();
    EXPECT_EQ(d.Analog().Pin(0).Min, -2.5L);
    struct Case {
        int mode; // row index: 0 unipolar, 1 bipolar
        std::uint16_t raw;
    };
    // The same 2.5 V on the 10 V range in both modes. Unipolar: 2.5 / 10 × 65535 = 16383.75,
    // rounded to 16384. Bipolar: 12.5 / 20 × 65535 = 40959.375, rounded to 40959.
    for (const Case c : {Case{0, 16384}, Case{1, 40959}}) {
        PageRecorder pages;
        Extended maxWhileOpen = 0;
        pages.fill = [&](TPropPage& page) {
            auto* range = PageRecorder::Find<TComboProp>(page, "Bereich");
            range->ItemIndex = 2;
            // The range takes effect at once, as maxWhileOpen shows; the mode is chosen without
            // this call and is applied with OK.
            range->Edited();
            PageRecorder::Find<TComboProp>(page, "Modus")->ItemIndex = c.mode;
            maxWhileOpen = d.Analog().Pin(0).Max;
        };
        ASSERT_EQ(h->Component().EditProperties(), kPropOk);
        EXPECT_EQ(maxWhileOpen, 10);
        h->Set(h->InputIndex("DA1"), 2.5L);
        h->SetLogic(h->InputIndex("D0"), true);
        h->SetLogic(h->InputIndex("D1"), true);
        h->Start();
        io.log.clear();
        h->Step();
        EXPECT_EQ(values(0xB000, 16), std::vector<std::uint16_t>{c.raw}) << c.mode;
        EXPECT_EQ(values(0xB038), std::vector<std::uint16_t>{0});
        // D0 and D1 are bits 0 and 1, hence 3.
        EXPECT_EQ(values(0xB03C), std::vector<std::uint16_t>{3});
        h->Stop();
    }
    auto copy = NewObject<TDAC416>();
    ReadDevice(*copy, DeviceBytes(d));
    // The last round left range row 2 and bipolar mode, so the copy must show -10 V as its minimum
    // and not the -2.5 V of a new card.
    EXPECT_EQ(copy->Analog().RangeCode, 2);
    EXPECT_FALSE(copy->Analog().Unipolar);
    EXPECT_EQ(copy->Analog().Pin(2).Min, -10);
}
