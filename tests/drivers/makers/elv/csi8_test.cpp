// ELV CSI8 on the FTDI device base: escaped byte frames, one answer byte per step.

#include <gtest/gtest.h>

#include "core/translation.h"
#include "drivers/makers/elv/csi8.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kCsi8 = 3; // D2XX index in the standard device table

// The bytes of the single-byte writes logged, as one frame.
std::string written(const Calls& calls)
{
    std::string bytes;
    for (const std::string& c : calls) {
        const auto comma = c.find(',');
        if (c.rfind("FT_Write(", 0) == 0 && comma != std::string::npos)
            bytes += char(std::stoi(c.substr(comma + 1), nullptr, 16));
    }
    return bytes;
}

class Csi8 : public D2xxFixture {
protected:
    void SetUp() override
    {
        D2xxFixture::SetUp();
        install("libftd2xx.so");
        fake.addStandardDevices();
        h = DeviceHarness::Make<TELV_CSI8>();
        for (int n = 1; n <= 8; ++n)
            h->Set(h->InputIndex(("OUT" + std::to_string(n)).c_str()), 0);
    }
    void TearDown() override
    {
        h.reset();
        D2xxFixture::TearDown();
    }
    void step(int n = 1)
    {
        for (int k = 0; k < n; ++k) {
            clock.AdvanceMs(11);
            h->Step();
        }
    }
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST(Csi8Frame, Escapes)
{
    struct Case {
        int b;
        std::string bytes;
    };
    const Case cases[] = {
        {1, Bytes({1, 65, 16, 17, 65, 4})},
        {64, Bytes({1, 65, 64, 0, 4})},
        {4, Bytes({1, 65, 16, 20, 68, 4})},
        {16, Bytes({1, 65, 16, 32, 80, 4})},
        {80, Bytes({1, 65, 80, 16, 32, 4})}, // 80 XOR 64 = 16
    };
    for (const Case& c : cases)
        EXPECT_EQ(TELV_CSI8::OutputFrame(std::uint8_t(c.b)), c.bytes) << c.b;
}

TEST_F(Csi8, InputsFirstThenOutputsOneAnswerBytePerStep)
{
    h->Device().BaseAddress = 1;
    h->Set(h->InputIndex("OUT1"), kHigh);
    ASSERT_TRUE(LoadD2XXLibrary());
    h->Start();
    EXPECT_EQ(fake.Take("FT_"), (Calls{"FT_ListDevices(count)", "FT_ListDevices(count)", "FT_ListDevices(0,desc)",
                                       "FT_ListDevices(1,desc)", "FT_ListDevices(2,desc)", "FT_ListDevices(3,desc)",
                                       "FT_ListDevices(4,desc)", "FT_ListDevices(5,desc)", "FT_ListDevices(6,desc)",
                                       "FT_Open(3)", "FT_ResetDevice(3)", "FT_SetTimeouts(3,100,100)",
                                       "FT_SetBaudRate(3,38400)", "FT_SetDataCharacteristics(3,8,2,1)",
                                       "FT_Purge(3,2)", "FT_Purge(3,1)"}));
    step();
    EXPECT_EQ(written(fake.Take()), Bytes({1, 68, 69, 4})); // the input request, a byte per call
    // Answer 16, 20, 4: the escaped 4, so input 3 alone; one byte per step.
    fake.feed(kCsi8, Bytes({16, 20, 4}));
    step(2);
    EXPECT_EQ(fake.Take("FT_Read"), (Calls{"FT_Read(3,1)", "FT_Read(3,1)"}));
    EXPECT_EQ(h->Out("IN3"), kLow);
    step();
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(h->Out(("IN" + std::to_string(n)).c_str()), n == 3 ? kHigh : kLow) << n;
    step(); // the output phase: the first state of the run goes out
    EXPECT_EQ(written(fake.Take("FT_Write")), Bytes({1, 65, 16, 17, 65, 4}));
    step(3);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{}); // waiting for the acknowledge
    fake.feed(kCsi8, Bytes({4}));
    step();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{});
    step(); // input phase again
    EXPECT_EQ(written(fake.Take("FT_Write")), Bytes({1, 68, 69, 4}));
    fake.feed(kCsi8, Bytes({0x81, 4}));
    step(2);
    EXPECT_EQ(h->Out("IN1"), kHigh);
    EXPECT_EQ(h->Out("IN8"), kHigh);
    // Unchanged outputs send nothing: the output phase passes at once and the next step polls again.
    step(2);
    EXPECT_EQ(written(fake.Take("FT_Write")), Bytes({1, 68, 69, 4}));
    h->Stop();
    EXPECT_EQ(fake.Take("FT_Close"), Calls{"FT_Close(3)"});
}

TEST(Csi8Layout, Pins)
{
    ScopedLanguage english(kEnglish);
    auto d = NewObject<TELV_CSI8>();
    EXPECT_EQ(d->Name, "ELV-CSI 8");
    EXPECT_EQ(d->Praefix(), "CSI8");
    EXPECT_EQ(d->DescriptionFilter, "ELV CSI 8");
    EXPECT_EQ(d->OutputCount, 8);
    EXPECT_EQ(d->InputCount(), 8);
    EXPECT_EQ(d->GetOutputPinLabel(0), "OUT1");
    EXPECT_EQ(d->GetInputPinLabel(7), "IN8");
    EXPECT_EQ(d->GetOutputPinName(1), Translate("Ausgang") + " 2");
}

TEST_F(Csi8, NoiseWithoutTheClosingFourIsDroppedAtItsBoundAndCounted)
{
    ScopedLanguage english(kEnglish);
    h->Device().BaseAddress = 1;
    ASSERT_TRUE(LoadD2XXLibrary());
    h->Start();
    step();
    EXPECT_EQ(written(fake.Take()), Bytes({1, 68, 69, 4}));
    // Three bounds' worth of bytes that never end: the answer buffer never holds more than one bound.
    fake.feed(kCsi8, std::string(3 * 64, '\x55'));
    auto& dev = h->DeviceAs<TELV_CSI8>();
    std::size_t longest = 0;
    for (int i = 0; i < 3 * 64; ++i) {
        step();
        longest = std::max(longest, dev.Received.size());
    }
    EXPECT_LT(longest, 64u);
    EXPECT_EQ(dev.ReceiveDrops, 3u);
    EXPECT_NE(h->Component().GetInfoText().find("Receive without terminator dropped: 3"), AnsiString::npos);
    // Still waiting for the answer: the next good one is taken.
    fake.feed(kCsi8, Bytes({0x81, 4}));
    step(2);
    EXPECT_EQ(h->Out("IN1"), kHigh);
    EXPECT_EQ(h->Out("IN8"), kHigh);
    h->Stop();
    // A new run starts with a clean count.
    h->Start();
    EXPECT_EQ(dev.ReceiveDrops, 0u);
    h->Stop();
}
