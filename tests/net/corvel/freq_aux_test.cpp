// FREQ commands, generator values and replies; the AUX module's texts and pins.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "io/device_helpers.h"
#include "net/corvel/corvel_aux.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/freq.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// Stores v low byte first through indexing, so r must already reach at + 4 bytes. For example
// 72000 = 0x00011940 goes in as 40 19 01 00.
void le32(std::string& r, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        r[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// T1 − T0 = 72000 (a period of 1 s), E = 0.5 s, gate code g, count cnt, ADC 0 at 1023.
std::string freqReply(std::uint32_t t0, std::uint32_t t1, std::uint32_t t2, std::uint32_t cnt, int g)
{
    std::string r(33, '\0');
    le32(r, 0, t0);
    le32(r, 4, t1);
    le32(r, 8, t2);
    le32(r, 12, cnt);
    // 0x05 has bits 0 and 2 set, which is why the reply test expects B0 and B2 high and can tell
    // them from a stuck port.
    r[16] = '\x05';
    r[19] = char(g);
    // The ADC value is also stored low byte first: 0xFF and 0x03 make 0x03FF = 1023, which the
    // test reads back as 1.1.
    r[20] = char(0xFF);
    r[21] = '\x03';
    return r;
}

class FreqNetTest : public CorvelTest {
protected:
    // The base SetUp runs first, then the simulator is checked before a device is made. The host
    // must equal the simulator's address, and the request delay of 0 lets a single Step send.
    void SetUp() override
    {
        CorvelTest::SetUp();
        ASSERT_TRUE(sim.ok());
        h = DeviceHarness::Make<TZetrixFreqNet>();
        AllInputsLow(*h);
        dev().Link.Host = "127.0.0.4";
        dev().RequestDelay = 0;
        dev().Link.Client.ReceiveTimeout = 500;
    }
    TZetrixFreqNet& dev() { return h->DeviceAs<TZetrixFreqNet>(); }
    int in(const AnsiString& label) { return h->InputIndex(label); }
    // Runs one full cycle: the first Step sends the command, the second takes in the reply. It
    // returns the bytes of the newest request, or an empty string if none came. The size check
    // also keeps back() off an empty list.
    std::string exchange()
    {
        const std::size_t before = sim.requests().size();
        h->Step();
        EXPECT_TRUE(sim.waitRequests(before + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the 15 ms gate before the reply
        h->Step();
        const auto r = sim.requests();
        return r.size() > before ? r.back().first : std::string();
    }
    // Declared before h, so it is destroyed after it: the simulator outlives the device that talks
    // to it.
    CorvelSim sim{"127.0.0.4", kCorvelPort, 3, "Freq"};
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST(FreqFormulas, GeneratorFrequencyAndDigits)
{
    // The first two calls differ only in the last argument: 99 gives 92160, which is 9216000 / (99
    // + 1), while 255 gives 0. The third is 72000 / 512 = 140.625.
    EXPECT_DOUBLE_EQ(double(FreqGeneratorFrequency(1, 2, 99)), 92160.0);
    EXPECT_EQ(FreqGeneratorFrequency(1, 2, 255), 0);
    EXPECT_DOUBLE_EQ(double(FreqGeneratorFrequency(4, 0, 0)), 72000.0 / 512);
    EXPECT_EQ(FreqGeneratorFrequency(6, 3, 0), 0);
    // Both arguments matter: gate 31 gives 2 digits at 500 and 4 at 50000, while at 2e6 gates 127
    // and 255 give 5 and 7. Gate 12 is the one code here not of the form 2^n − 1, and it gives 7.
    const struct {
        int gate;
        double f;
        int digits;
    } cases[] = {{0, 0.05, 7}, {0, 5, 0},        {3, 0.5, 5},     {7, 5, 4},        {15, 50, 3},
                 {31, 500, 2}, {63, 500, 3},     {255, 5000, 4},  {31, 50000, 4},   {255, 500000, 6},
                 {127, 2e6, 5}, {255, 2e6, 7},   {12, 500, 7},    {15, 1e5, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(FreqSignificantDigits(c.gate, Extended(c.f)), c.digits) << c.gate << " " << c.f;
}

TEST_F(FreqNetTest, CommandGeneratorsAndReply)
{
    dev().ProhibitWrite = false;
    // T0 starts at 1000 to show that only differences count: 73000 − 1000 is one second, 109000 −
    // 73000 is half a second.
    sim.setReply(freqReply(1000, 1000 + 72000, 1000 + 72000 + 36000, 7, 15));
    h->Set(in("GT"), 3);
    h->SetLogic(in("B2"), true);
    h->Set(in("SC1"), 1);
    h->Set(in("MD1"), 2);
    h->Set(in("CP1"), 99);
    h->Set(in("TB2"), 3);
    h->Set(in("TH2"), 2);
    h->Set(in("TL2"), 6);
    h->Start();
    const std::string c = exchange();
    ASSERT_EQ(c.size(), 10u);
    // 0x0B is 3 plus bit 3. The pty test below uses the same GT but leaves B2 low, and expects the
    // plain 3.
    EXPECT_EQ(std::uint8_t(c[0]), 0x0B);
    EXPECT_EQ(std::uint8_t(c[1]), 99);
    // SC1 sits in the low bits and MD1 from bit 4 on. With the two top bits set the byte is 0x01 +
    // 0x20 + 0xC0 = 0xE1.
    EXPECT_EQ(std::uint8_t(c[3]), 1 | (2 << 4) | (3 << 6));
    EXPECT_EQ(std::uint8_t(c[4]), 2);
    EXPECT_EQ(std::uint8_t(c[6]), 6);
    EXPECT_EQ(std::uint8_t(c[8]), 0x20); // "Ext. clock enable" LOW
    EXPECT_EQ(std::uint8_t(c[9]), 3);
    // The same arguments as in the formula test, clock 1, mode 2 and compare 99, so the pin must
    // show the same frequency.
    EXPECT_DOUBLE_EQ(double(h->Out("F1")), 92160.0);
    EXPECT_DOUBLE_EQ(double(h->Out("PW1")), 50.0);
    EXPECT_DOUBLE_EQ(double(h->Out(h->OutputIndex("TH2"))), 1.0);
    // The high share in percent: 2 / (2 + 6) from TH2 and TL2.
    EXPECT_EQ(h->Out("PW2"), 25);
    // One period of 1 s: 1 Hz, 1 s, the elapsed 0.5 s; the count only without a gate; the inputs.
    EXPECT_DOUBLE_EQ(double(h->Out("F")), 1.0);
    EXPECT_DOUBLE_EQ(double(h->Out("T")), 1.0);
    EXPECT_DOUBLE_EQ(double(h->Out("TE")), 0.5);
    EXPECT_EQ(h->Out("CNT"), 0);
    EXPECT_NEAR(double(h->Out("ADC0")), 1.1, 1e-9);
    EXPECT_EQ(h->Out("B0"), kHigh);
    EXPECT_EQ(h->Out("B2"), kHigh);

    // No gate and no period: frequency 0, period 0, the raw count; writing prohibited sets bit 7 of byte 9.
    sim.setReply(freqReply(5, 5, 5, 1234, 0));
    dev().ProhibitWrite = true;
    const std::string c2 = exchange();
    EXPECT_EQ(std::uint8_t(c2[9]), 0x83);
    // Prohibiting writes changes byte 9 alone; the generator settings still travel in the command
    // as before.
    EXPECT_EQ(c2.substr(0, 9), c.substr(0, 9));
    EXPECT_EQ(h->Out("F"), 0);
    EXPECT_EQ(h->Out("T"), 0);
    EXPECT_EQ(h->Out("CNT"), 1234);
    h->Stop();
}

TEST_F(CorvelTest, FreqUsbOverAPty)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(com.map(6, pty.path()));
    auto h = DeviceHarness::Make<TZetrixFreq>();
    AllInputsLow(*h);
    auto& d = h->DeviceAs<TZetrixFreq>();
    d.SelectComPort(6);
    h->Set(h->InputIndex("GT"), 3);
    h->Start();
    h->Step();
    const std::string c = pty.receive(10);
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(std::uint8_t(c[0]), 3);
    EXPECT_EQ(std::uint8_t(c[9]), 3);
    // T2 equals T1 here, so no time has elapsed since the last edge, yet the period T1 − T0 =
    // 72000 still gives 1 Hz.
    pty.send(freqReply(0, 72000, 72000, 0, 3));
    // The reply reaches the port at its own pace, so the device is stepped until Waiting drops.
    // Reading the outputs any sooner could still show their old values.
    EXPECT_TRUE(PumpUntil([&] {
        h->Step();
        return !d.Waiting;
    }));
    EXPECT_DOUBLE_EQ(double(h->Out("F")), 1.0);
    h->Stop();
}

// ---- AUX --------------------------------------------------------------------------------------------------

namespace {

class AuxTest : public CorvelTest {
protected:
    void SetUp() override
    {
        CorvelTest::SetUp();
        ASSERT_TRUE(sim.ok());
        h = DeviceHarness::Make<TZetrix_AUX_NET>();
        AllInputsLow(*h);
        dev().Link.Host = "127.0.0.5";
        dev().RequestDelay = 0;
        dev().Link.Client.ReceiveTimeout = 500;
    }
    TZetrix_AUX_NET& dev() { return h->DeviceAs<TZetrix_AUX_NET>(); }
    // Steps once to send, polls for a new GETAUX for at most two seconds, then steps again for the
    // reply. It counts GETAUX alone because switching commands may go out ahead of it in the same
    // step.
    void request()
    {
        const std::size_t before = count("GETAUX");
        h->Step();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (count("GETAUX") == before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        h->Step();
    }
    std::size_t count(const std::string& text)
    {
        const auto r = sim.received();
        return std::size_t(std::count(r.begin(), r.end(), text));
    }
    CorvelSim sim{"127.0.0.5", kCorvelPort, 2, "Aux"};
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST_F(AuxTest, ReplySetsTheReadPins)
{
    // The reply is a hex word: 0x1FD5 = 0001 1111 1101 0101. Bits 2 to 7 are D2 to D7 and bits 8
    // and up start at C0, so the clear bits 3, 5 and 13 leave D3, D5 and C5 low.
    sim.setAuxValue("1fd5");
    h->Start();
    request();
    const struct {
        const char* pin;
        bool on;
    } expected[] = {{"LED", true}, {"D2", true}, {"D3", false}, {"D4", true}, {"D5", false},
                    {"D6", true},  {"D7", true}, {"C0", true},  {"C4", true}, {"C5", false}};
    for (const auto& e : expected)
        EXPECT_EQ(h->Out(e.pin), e.on ? kHigh : 0) << e.pin;
    // A malformed reply keeps the pins and backs off.
    sim.setAuxValue("12345");
    request();
    EXPECT_EQ(dev().BackOff, kCorvelBackOffMs);
    EXPECT_EQ(h->Out("LED"), kHigh);
    h->Stop();
}

TEST_F(AuxTest, SwitchingOnlyWhenWritingIsAllowed)
{
    // ProhibitWrite has not been touched yet, so the first request relies on its default: the two
    // raised inputs must not produce a command.
    h->Start();
    h->SetLogic(h->InputIndex("D3"), true);
    h->SetLogic(h->InputIndex("LED"), true);
    request();
    EXPECT_EQ(sim.received(), (std::vector<std::string>{"GETAUX"}));
    // Switched on: every line the module has not got yet goes out, in pin order, before the request.
    dev().ProhibitWrite = false;
    sim.clear();
    request();
    // D3 and LED were raised while writing was prohibited, and their state goes out now. The low
    // lines are sent as OFF too, since the module's state is not yet known.
    EXPECT_EQ(sim.received(), (std::vector<std::string>{"AUXD2OFF", "AUXD3ON", "AUXD4OFF", "AUXD5OFF", "AUXD6OFF",
                                                        "AUXD7OFF", "LEDON", "GETAUX"}));
    sim.clear();
    // After the full set only a changed line is sent, so one LEDOFF precedes the request.
    h->SetLogic(h->InputIndex("LED"), false);
    request();
    EXPECT_EQ(sim.received(), (std::vector<std::string>{"LEDOFF", "GETAUX"}));
    h->Stop();
}

TEST_F(AuxTest, PageRowsAndPortText)
{
    PageRecorder recorder;
    // Runs while the page is being edited and stands in for the user's typing. A failed ASSERT
    // leaves only this lambda, not the test.
    recorder.fill = [](TPropPage& page) {
        auto* port = PageRecorder::Find<TEditProp>(page, "Port");
        ASSERT_NE(port, nullptr);
        port->Text = "abc";
    };
    // A port other than the default, so the check below can tell a fallback to kCorvelPort from a
    // value that was merely left alone.
    dev().Link.UdpPort = 4000;
    ASSERT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(dev().Link.UdpPort, kCorvelPort);
    ASSERT_EQ(recorder.pages.size(), 1u);
    const auto& page = recorder.pages[0];
    for (const char* row : {"UDP", "IP / Host", "Port", "Request Delay [ms] "})
        EXPECT_TRUE(page.HasRow(row)) << row;
}
