// The Dravo18 channel table: its texts in the three languages, the 20-byte frame of every operation against
// a module on loopback UDP and on a pty, the pauses, and what a failed exchange leaves in the table.

#include <gtest/gtest.h>

#include <QLocale>

#include "core/numtext.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_link.h"
#include "net/corvel/dravo18.h"
#include "net/corvel/dravo18_sim.h"

using namespace mx;
using namespace mx::test;

namespace {

// Builds the frame a test expects: letter, one number byte, then up to 18 data bytes. Shorter data
// leaves zeros behind it, so "Pump" is followed by 14 of them; longer data is cut, since the copy
// must not run past the 20 bytes.
std::string frame(char letter, int byte1, const std::string& data = {})
{
    std::string f(20, '\0');
    f[0] = letter;
    f[1] = char(byte1);
    std::memcpy(f.data() + 2, data.data(), std::min<std::size_t>(data.size(), 18));
    return f;
}

// Takes the length from the array type and not from a terminator, so zero entries in a channel
// table stay in the text.
template <std::size_t N> std::string asString(const std::array<std::uint8_t, N>& a)
{
    return std::string(reinterpret_cast<const char*>(a.data()), N);
}

// Sleeps are recorded, not slept (the pause after a request gives a module on a pty its time to answer
// instead); the message pump is counted.
class Dravo18Test : public CorvelTest {
protected:
    // The base fixture is set up first, then both hooks are replaced and the previous ones kept
    // for TearDown.
    void SetUp() override
    {
        CorvelTest::SetUp();
        m_sleep = SetSleepHook([this](int ms) {
            sleeps.push_back(ms);
            // Only the pause after a request waits for the simulator; the longer pauses after
            // saving and leaving return at once. In the UDP tests no pty simulator is registered,
            // so the call has nothing to wait for.
            if (ms == kDravo18SendPauseMs)
                Dravo18PtySim::AnswerInThePause();
            // Taken after the wait, so time the simulator needed is not counted against the read
            // that follows.
            pauseEnded = std::chrono::steady_clock::now();
        });
        m_pump = SetMessagePump([this] { ++pumps; });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are put back before it is destroyed.
        SetSleepHook(m_sleep);
        SetMessagePump(m_pump);
        CorvelTest::TearDown();
    }
    std::vector<int> sleeps;
    int pumps = 0;
    // The end of the last pause: the read after it begins then.
    std::chrono::steady_clock::time_point pauseEnded;

private:
    std::function<void(int)> m_sleep;
    std::function<void()> m_pump;
};

class Dravo18UdpTest : public Dravo18Test {
protected:
    // Fills the module with values that differ from an untouched table, so a test can tell a reply
    // that was taken from one that was not.
    void SetUp() override
    {
        Dravo18Test::SetUp();
        ASSERT_TRUE(udp.sim.ok());
        client.Host = "127.0.50.5";
        client.ReceiveTimeout = 1500;
        // The table only points to the client. The client is declared before the table and
        // therefore outlives it.
        table.Client = &client;
        udp.module.modes = {4, 5, 0, 7, 0, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 9};
        udp.module.params = {1, 200, 0, 5};
        udp.module.sources = {0, 3};
        udp.module.vref = 3;
        udp.module.SetName(7, "Heater");
    }
    Dravo18UdpSim udp{"127.0.50.5"};
    CorvelClient client;
    TDravo18 table;
};

} // namespace

TEST(Dravo18Texts, ChannelIdentifiers)
{
    // Wires 1 to 6 are B0 to B5, 7 to 12 are C0 to C5, and 13 to 18 are D2 to D7, so D starts at
    // 2. The numbers 0 and 19 lie just outside and give an empty text.
    const std::vector<std::pair<int, const char*>> cases = {{0, ""},   {1, "B0"},   {6, "B5"},  {7, "C0"},
                                                            {12, "C5"}, {13, "D2"}, {18, "D7"}, {19, ""}};
    for (const auto& [wire, id] : cases)
        EXPECT_EQ(TDravo18::ChannelId(wire), id) << wire;
}

TEST(Dravo18Texts, ModeNamesFollowChannelAndLanguage)
{
    struct Case {
        int language, wire, mode;
        bool shortForm;
        const char* text;
    };
    // A mode the channel does not support reads "-", whereas an unknown mode such as 23 gives an
    // empty text. Wire 0 is no channel, yet it gets the servo name that wire 1 is refused. French
    // has no name for mode 1, so "-" appears there even on a C channel.
    const Case cases[] = {
        {kEnglish, 7, 1, false, "ADC INPUT"},
        {kEnglish, 1, 1, false, "-"}, // ADC input only on C
        {kEnglish, 1, 6, false, "-"}, // servo only on D
        {kEnglish, 13, 6, true, "SERVO OUTPUT"},
        {kEnglish, 0, 14, false, "SERVO UP  SWEEP (CONTINIOUS)"},
        {kEnglish, 2, 5, true, "PWM OUTPUT"},
        {kEnglish, 2, 0, true, "DISABLED"},
        {kGerman, 2, 5, true, "PWM AUSGANG"},
        {kGerman, 3, 11, false, "PWM RAMPE AUFW\xC4RTS (1x)"},
        {kGerman, 3, 10, true, "PULSE-AUSGANG"},
        {kFrench, 7, 1, false, "-"},
        {kEnglish, 0, 23, false, ""},
    };
    for (const Case& c : cases) {
        ScopedLanguage language(c.language);
        EXPECT_EQ(TDravo18::ModeName(c.wire, c.mode, c.shortForm), c.text) << c.wire << "/" << c.mode;
    }
}

TEST(Dravo18Texts, ValuesUseTheSystemSeparator)
{
    struct Case {
        int mode, param;
        const char* dot;
    };
    // The same parameter means different times: 5 is 1.0 s in mode 7 but 10.0 s in mode 8. Modes 7
    // and 10 show 0 as "---", while modes 11 and 22 show one more than the parameter, so 0 reads
    // 1.0 s and 255 reads 256.0 s.
    const Case cases[] = {
        {0, 9, ""},          {1, 17, "MSB=17"},     {2, 0, "LOW"},          {4, 3, "HIGH"},
        {5, 128, "VAL=128"}, {6, 90, "POS=90"},     {7, 0, "---"},          {7, 5, "T=1.0 s"},
        {8, 5, "T=10.0 s"},  {9, 15, "TH=1.5 s"},   {10, 0, "---"},         {10, 7, "TH=7.0 s"},
        {11, 0, "D=1.0 s"},  {22, 255, "D=256.0 s"}, {23, 4, ""},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        ScopedNumberLocale scoped{QLocale(QString::fromLatin1(locale))};
        for (const Case& c : cases) {
            AnsiString expected = c.dot;
            // The cases are written with a dot; under a comma locale the expected text is
            // converted, so one table serves both.
            if (DecimalSeparator() == ',')
                std::replace(expected.begin(), expected.end(), '.', ',');
            EXPECT_EQ(TDravo18::ValueText(c.mode, c.param), expected) << locale << " " << c.mode << "/" << c.param;
        }
    }
}

TEST(Dravo18Texts, TriggerSourcesByModeAndLanguage)
{
    struct Case {
        int language, mode, source;
        const char* text;
    };
    // The same source number names different things: 3 is an edge on B2 in mode 9 but ADC2 in mode
    // 5, where the ADC number is one less than the source. French leaves out the edge word. Modes
    // without a trigger and sources out of range give an empty text.
    const Case cases[] = {
        {kEnglish, 9, 3, "B2 falling"}, {kGerman, 9, 3, "B2 fallend"}, {kFrench, 9, 3, "B2"},
        {kEnglish, 21, 0, "Software"},  {kEnglish, 5, 3, "ADC2 (C2)"}, {kGerman, 6, 6, "ADC5 (C5)"},
        {kEnglish, 7, 1, ""},           {kEnglish, 12, 1, ""},         {kEnglish, 9, 7, ""},
    };
    for (const Case& c : cases) {
        ScopedLanguage language(c.language);
        EXPECT_EQ(TDravo18::TriggerText(c.mode, c.source), c.text) << c.mode << "/" << c.source;
    }
}

TEST_F(Dravo18UdpTest, EachOperationSendsItsFrameAndTakesItsReply)
{
    // These values differ from those in the module, so the checks at the end can tell whether a
    // write arrived there.
    table.Modes[2] = 7;
    table.Params = {9, 8, 7};
    table.Sources[4] = 2;
    table.SetChannelName(2, "Pump");
    struct Case {
        const char* name;
        std::function<bool()> run;
        std::string request;
        std::vector<int> pauses;
    };
    // The expected data is copied before anything runs, because the replies overwrite the table.
    const std::string modes = asString(table.Modes), params = asString(table.Params),
                      sources = asString(table.Sources);
    // The order matters: each table is written before it is read. Reading first would replace the
    // prepared values with the module's, and the write frame would no longer match its copy.
    const std::vector<Case> cases = {
        {"read name", [&] { return table.ReadName(7); }, frame('O', 7), {100}},
        {"write name", [&] { return table.WriteName(2); }, frame('N', 2, "Pump"), {100}},
        {"write modes", [&] { return table.WriteModes(3); }, frame('D', 3, modes), {100}},
        {"read modes", [&] { return table.ReadModes(); }, frame('E', 0), {100}},
        {"write params", [&] { return table.WriteParams(4); }, frame('S', 4, params), {100}},
        {"read params", [&] { return table.ReadParams(); }, frame('T', 0), {100}},
        {"write sources", [&] { return table.WriteSources(5); }, frame('F', 5, sources), {100}},
        {"read sources", [&] { return table.ReadSources(); }, frame('G', 0), {100}},
        {"read vref", [&] { return table.ReadVref(); }, frame('W', 0), {100}},
        {"save", [&] { return table.SaveAndExit(); }, frame('Y', 0), {100, 2000}},
        {"exit", [&] { return table.Exit(); }, frame('X', 0), {100, 500}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the pauses compared below belong to one operation. Saving and
        // leaving add a second pause of 2000 and 500 ms to the usual 100.
        sleeps.clear();
        EXPECT_TRUE(c.run()) << c.name;
        EXPECT_FALSE(table.NoResponse) << c.name;
        ASSERT_FALSE(udp.module.Requests().empty());
        EXPECT_EQ(udp.module.Requests().back(), c.request) << c.name;
        EXPECT_EQ(sleeps, c.pauses) << c.name;
    }
    // What the replies put into the table.
    EXPECT_EQ(table.ChannelName(7), "Heater");
    EXPECT_EQ(table.Modes, udp.module.modes);
    // The module started with 0 here, so the 7 shows that the write reached it and that the later
    // read brought it back.
    EXPECT_EQ(table.Modes[2], 7);
    EXPECT_EQ(table.Params, udp.module.params);
    EXPECT_EQ(table.Params[0], 9);
    EXPECT_EQ(table.Sources[4], 2);
    EXPECT_EQ(table.Vref, 2); // the module's 3 reads as 1.1 V
    EXPECT_EQ(udp.module.saves, 1);
    EXPECT_EQ(udp.module.exits, 1);
    // The frames travel inside the family's "TXDATA" transfer with a reply length of 20.
    EXPECT_EQ(udp.sim.requests().back().second, 20);
}

// Follows the reference value through both directions, which use different numbers for the same
// voltage.
TEST_F(Dravo18UdpTest, VrefOfOnePointOneVoltGoesOutAsThreeAndStaysThree)
{
    for (const auto& [set, sent] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 3}}) {
        table.Vref = std::uint8_t(set);
        EXPECT_TRUE(table.WriteVref());
        EXPECT_EQ(udp.module.LastRequest('V'), frame('V', sent));
        // After a write the table holds the number as sent, so a 2 has become 3 here. Only
        // ReadVref turns it back into 2.
        EXPECT_EQ(table.Vref, sent);
    }
    ASSERT_TRUE(table.ReadVref());
    EXPECT_EQ(table.Vref, 2);
}

TEST_F(Dravo18UdpTest, FailedExchangeKeepsTheTable)
{
    // Differs from the module's parameters, so a reply taken by mistake would change the table.
    table.Params = {1, 2, 3};
    const auto before = table.Params;
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"silent", [&] { udp.sim.silent = true; }},
        {"short reply", [&] { udp.sim.shortenReply = 1; }},
        {"no transport", [&] { table.Client = nullptr; }},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Cleared before each attempt, so the flag checked below was set by this failure and not
        // by the one before.
        table.NoResponse = false;
        EXPECT_FALSE(table.ReadParams()) << c.name;
        EXPECT_TRUE(table.NoResponse) << c.name;
        EXPECT_EQ(table.Params, before) << c.name;
        // All three causes are undone after every case, so each failure is tested alone.
        udp.sim.silent = false;
        udp.sim.shortenReply = 0;
        table.Client = &client;
    }
    // Saving clears the flag whatever the module answered.
    udp.sim.silent = true;
    table.NoResponse = true;
    // The result is ignored on purpose: the module is silent, and only the flag matters here.
    table.SaveAndExit();
    EXPECT_FALSE(table.NoResponse);
}

// Reads all names over a pty, then breaks the replies and checks that the port recovers.
TEST_F(Dravo18Test, SerialReadAllReportsProgressAndPumps)
{
    Dravo18PtySim module;
    ASSERT_TRUE(module.pty.ok());
    ASSERT_TRUE(com.map(3, module.pty.path()));
    for (int wire = 1; wire <= 18; ++wire)
        module.module.SetName(wire, "Line " + std::to_string(wire));
    // Fills all 18 bytes of the name, so the reply holds no closing zero. The table keeps 17
    // characters of it, as checked further down.
    module.module.SetName(18, std::string(18, 'x')); // no terminator from the module
    TCate port;
    ConfigurePondraLine(port);
    port.SetPort(3);
    ASSERT_TRUE(port.IsOpen());
    // Lets the pause end only when the reply is queued at this port, so a slow machine cannot turn
    // a good reply into a time-out.
    module.queuedAtTheTable = [&port] { return port.IsOpen() ? port.Native().InQueCount() : -1; };
    TDravo18 table;
    table.ComPort = &port;
    std::vector<int> positions;
    table.Progress = [&](int p) { positions.push_back(p); };
    table.ReadAll();
    // The values are the wire number times 100 / 17, rounded: wire 4 gives 24, wire 17 gives 100
    // and wire 18 gives 106. A receiver must therefore accept more than 100. The closing 0 resets
    // the display.
    EXPECT_EQ(positions, (std::vector<int>{6, 12, 18, 24, 29, 35, 41, 47, 53, 59, 65, 71, 76, 82, 88, 94, 100, 106, 0}));
    EXPECT_EQ(pumps, 18 * kDravo18PumpsPerChannel);
    EXPECT_FALSE(table.NoResponse);
    EXPECT_EQ(table.ChannelName(1), "Line 1");
    EXPECT_EQ(table.ChannelName(17), "Line 17");
    EXPECT_EQ(table.ChannelName(18), std::string(17, 'x'));
    const auto requests = module.module.Requests();
    // One request per channel and nothing else: ReadAll fetches the names, not modes, parameters
    // or sources.
    ASSERT_EQ(requests.size(), 18u);
    // Requests count from 0 and wires from 1, so index 12 belongs to wire 13.
    EXPECT_EQ(requests[12], frame('O', 13));

    // A reply cut short or missing is given up after the 100 ms read time-out; the names stay.
    for (bool silent : {false, true}) {
        // The first round sends 19 of the 20 bytes, the second none at all.
        module.shorten = silent ? 0 : 1;
        module.silent = silent;
        EXPECT_FALSE(table.ReadName(1));
        // Measured from the end of the pause, so only the read counts; the limit is far above 100
        // ms to leave room for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - pauseEnded, std::chrono::milliseconds(1000));
        EXPECT_TRUE(table.NoResponse);
        EXPECT_EQ(table.ChannelName(1), "Line 1");
    }
    // The late bytes of a short reply do not spoil the next exchange.
    module.silent = false;
    module.shorten = 0;
    module.module.modes[0] = 4;
    // Bytes left over from the 19-byte reply would shift this frame, and the module's 4 would not
    // land in Modes[0].
    EXPECT_TRUE(table.ReadModes());
    EXPECT_EQ(table.Modes[0], 4);
}
