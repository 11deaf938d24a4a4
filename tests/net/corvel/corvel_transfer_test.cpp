// The Corvel UDP layer against module simulators on loopback: frames, the exact-length rule, replies from
// other senders, querying one module, the discovery with the external list, and the selection.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "net/corvel/corvel.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"

using namespace mx;
using namespace mx::test;

// Pins how hex text that is malformed or too long still gives a number, since HexTextToNumber has
// no separate error result.
TEST(CorvelTexts, HexTextFromTheRight)
{
    // "1G" gives 16 because the G adds nothing but still takes up a place, so the 1 counts
    // sixteen. Nine digits give 0 instead of the low 32 bits 0x23456789, while eight digits may
    // fill the whole range.
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {{"ff", 255}, {"1G", 16}, {"123456789", 0}, {"", 0}, {"1FD5", 0x1FD5}, {"fFfFfFfF", 0xFFFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(HexTextToNumber(c.text), c.value) << c.text;
}

TEST(CorvelTexts, ExternalListLinesReadFromTheRight)
{
    // The text after the last comma is the port and the field before it the host, so names with
    // further commas do no harm. A line without a comma, or with a port that is no number, gives
    // "invalid" and 0; a heading line therefore still yields an entry. Blanks around the host are
    // kept.
    const struct {
        const char* line;
        const char* host;
        std::int32_t port;
    } cases[] = {{"Hall 2,10.0.0.7,37155", "10.0.0.7", 37155},
                 {"10.0.0.7,5000", "10.0.0.7", 5000},
                 {"10.0.0.7", "invalid", 0},
                 {"Name,Address,Port", "invalid", 0},
                 {"a,b,c, host ,12", " host ", 12}};
    for (const auto& c : cases) {
        const CorvelListEntry e = ParseCorvelListLine(c.line);
        EXPECT_EQ(e.host, c.host) << c.line;
        EXPECT_EQ(e.port, c.port) << c.line;
    }
}

TEST(CorvelTexts, TypeNamesCaptionsAndLines)
{
    // The position in this array is the type number; 6 is the first number without a name of its
    // own.
    const char* names[] = {"CLEAR", "Kelvo12", "Portix18", "FREQ", "Rotan3", "Dravo18", "UNKNOWN"};
    for (int t = 0; t < 7; ++t)
        EXPECT_EQ(CorvelTypeName(std::uint8_t(t)), names[t]);
    EXPECT_EQ(CorvelTypeName(0x82), "Portix18"); // the name comes from the low seven bits
    // The low seven bits of 0xFF are 127, which is past the named types.
    EXPECT_EQ(CorvelTypeName(0xFF), "UNKNOWN");
    EXPECT_EQ(CorvelSelectCaption(2), "Corvel /Portix18");
    EXPECT_EQ(CorvelSelectCaption(kCorvelTypeAll), "Corvel");

    TCorvel record;
    // The port lies low byte first in bytes 0 and 1, followed by the four address bytes from 2 and
    // the name from 22.
    record.Config[0] = 0x23; // 37155 = 0x9123
    record.Config[1] = 0x91;
    const std::uint8_t ip[] = {192, 168, 0, 9};
    std::memcpy(record.Config.data() + 2, ip, 4);
    std::memcpy(record.Config.data() + 22, "Lab", 3);
    // The type sits in the second version byte; 4 is what makes the line below say "Rotan3".
    record.VersionInfo[1] = 4;
    EXPECT_EQ(CorvelSelectLine(record), "Corvl /Rotan3: Lab (192.168.0.9 - 37155)");
    EXPECT_TRUE(CorvelModuleAnswered(&record));
    TExtCorvel ext;
    // A list entry shows its own Host, so the line has an address even when the module never sent
    // a configuration.
    ext.Host = "invalid";
    EXPECT_FALSE(CorvelModuleAnswered(&ext));
    EXPECT_EQ(CorvelSelectLine(ext), "Corvl /CLEAR:  (invalid - 0)");
}

TEST(CorvelTexts, RequestFrame)
{
    const std::uint8_t payload[7] = {1, 2, 3, 4, 5, 6, 7};
    // Six letters, seven payload bytes and the reply length as two bytes, low byte first, make 15.
    // The size is passed explicitly because the frame ends in a zero byte, which would otherwise
    // be lost.
    EXPECT_EQ(CorvelRequestFrame(payload, 7, 15), QByteArray("TXDATA\x01\x02\x03\x04\x05\x06\x07\x0F\x00", 15));
}

using CorvelTransferTest = CorvelTest;

// Runs one good exchange first, so that the buffer holds known bytes when the short reply arrives.
TEST_F(CorvelTransferTest, ReplyCountsOnlyAtItsLengthAndFromTheModule)
{
    CorvelSim sim("127.0.0.2", kCorvelPort, 2, "P");
    ASSERT_TRUE(sim.ok());
    sim.setReply(std::string(15, '\x11'));
    CorvelClient client;
    client.Host = "127.0.0.2";
    client.ReceiveTimeout = 500;
    std::array<std::uint8_t, 24> buffer{};
    const std::uint8_t payload[7] = {0x83, 0, 0, 0, 0, 0, 0};

    ASSERT_TRUE(CorvelTransfer(client, payload, 7, 15, buffer.data()));
    // Index 14 is the last of the 15 bytes, so the whole reply was copied, not just its start.
    EXPECT_EQ(buffer[14], 0x11);
    ASSERT_TRUE(sim.waitRequests(1));
    // The explicit length keeps the zero bytes inside the payload in the comparison.
    EXPECT_EQ(sim.received().back(), std::string("TXDATA\x83\0\0\0\0\0\0\x0F\0", 15));

    // 14 bytes where 15 are expected: no reply, the buffer keeps what it had.
    sim.shortenReply = 1;
    // The fill differs from the first reply, so even a partial copy of the rejected one would show
    // in the buffer.
    sim.setReply(std::string(15, '\x22'));
    EXPECT_FALSE(CorvelTransfer(client, payload, 7, 15, buffer.data()));
    EXPECT_EQ(buffer[0], 0x11);
    sim.shortenReply = 0;

}

// Sends and receives in two separate calls, which leaves room to queue forged replies on the
// client's socket in between.
TEST_F(CorvelTransferTest, RepliesFromOtherSendersAreDropped)
{
    CorvelSim sim("127.0.0.2", kCorvelPort, 2, "P");
    ASSERT_TRUE(sim.ok());
    // The simulator still records the request but does not answer, so a reply that was accepted
    // could only be a forged one.
    sim.silent = true;
    CorvelClient client;
    client.Host = "127.0.0.2";
    client.ReceiveTimeout = 400;
    const std::uint8_t payload[7] = {};
    std::array<std::uint8_t, 15> buffer{};
    buffer.fill(0x5A);
    ASSERT_TRUE(CorvelSendRequest(client, payload, 7, 15));
    ASSERT_TRUE(sim.waitRequests(1));
    // The client's port is known only from the request that reached the simulator; the forged
    // replies have to be aimed at it.
    const int clientPort = sim.lastSenderPort();
    ASSERT_NE(clientPort, 0);
    // Forged replies of the right length: from another loopback address, and from the module's address but
    // another port.
    SendFrom("127.0.0.9", "127.0.0.1", clientPort, std::string(15, '\x66'));
    SendFrom("127.0.0.2", "127.0.0.1", clientPort, std::string(15, '\x66'));
    // Both datagrams have the expected 15 bytes, so the length rule cannot be what rejects them;
    // only the sender's address and port can.
    EXPECT_FALSE(CorvelReceiveReply(client, buffer.data(), 15));
    EXPECT_EQ(buffer[0], 0x5A);
}

// Takes the simulator's answers away one after the other, to show which of them a record cannot do
// without. The last argument of the query tells a listed module (true) from a broadcast find
// (false).
TEST_F(CorvelTransferTest, QueryOfOneModule)
{
    CorvelSim sim("127.0.0.3", kCorvelPort, 4, "Encoder hall");
    ASSERT_TRUE(sim.ok());
    auto record = QueryCorvelModule("127.0.0.3", kCorvelPort, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(CorvelModuleHost(*record), "127.0.0.3");
    EXPECT_EQ(CorvelModulePort(*record), kCorvelPort);
    EXPECT_EQ(CorvelModuleName(*record), "Encoder hall");
    EXPECT_EQ(record->VersionInfo[1], 4);
    // The finished record keeps no client from the query.
    EXPECT_EQ(record->Client, nullptr);

    // No version: eight bytes 0xFF (type "UNKNOWN").
    sim.answerVersion = false;
    record = QueryCorvelModule("127.0.0.3", kCorvelPort, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->VersionInfo, (std::array<std::uint8_t, 8>{255, 255, 255, 255, 255, 255, 255, 255}));

    // No configuration: a broadcast find is dropped, a listed module stays with zeros.
    sim.answerConfig = false;
    EXPECT_EQ(QueryCorvelModule("127.0.0.3", kCorvelPort, false), nullptr);
    record = QueryCorvelModule("127.0.0.3", kCorvelPort, true);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(CorvelModuleAnswered(record.get()));
    // No configuration arrived, so the address can only come from the call's own argument.
    EXPECT_EQ(CorvelModuleHost(*record), "127.0.0.3");
}

TEST_F(CorvelTransferTest, DiscoveryFindsBroadcastAnswersThenTheExternalList)
{
    // Three modules of different types answer the broadcast, so a type filter has something to
    // leave out.
    CorvelSim portix("127.0.0.2", kCorvelPort, 2, "Portix A", true);
    CorvelSim rotan("127.0.0.3", kCorvelPort, 4, "Rotan B", true);
    CorvelSim freq("127.0.0.4", kCorvelPort, 3, "Freq C", true);
    CorvelSim listed("127.0.0.5", 40001, 2, "Routed", false); // the broadcast does not reach it
    CorvelSim shortAnswer("127.0.0.6", kCorvelPort, 2, "Short", true);
    shortAnswer.answerDiscoveryShort = true; // 10 bytes: skipped
    ASSERT_TRUE(portix.ok() && rotan.ok() && freq.ok() && listed.ok() && shortAnswer.ok());
    writeExternalList("Name,Host,Port\r\nRouted,127.0.0.5,40001\r\n127.0.0.7,37155\r\n");

    // Portix18 only: the broadcast find, then the listed one.
    CorvelList found = DiscoverCorvelModules(2);
    std::vector<AnsiString> lines;
    for (const auto& m : found)
        lines.push_back(CorvelSelectLine(*m));
    EXPECT_EQ(lines, (std::vector<AnsiString>{"Corvl /Portix18: Portix A (127.0.0.2 - 37155)",
                                              "Corvl /Portix18: Routed (127.0.0.5 - 40001)"}));

    // Every module: the three broadcast finds in some reply order first, then every list entry; the heading
    // and the dead entry show as "CLEAR" with an empty name.
    found = DiscoverCorvelModules(kCorvelTypeAll);
    ASSERT_EQ(found.size(), 6u);
    std::vector<AnsiString> hosts;
    for (std::size_t i = 0; i < 3; ++i)
        hosts.push_back(CorvelModuleHost(*found[i]));
    // Only the broadcast finds are sorted, since their order depends on which reply came first.
    // The list entries after them are checked by position.
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<AnsiString>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    EXPECT_EQ(CorvelSelectLine(*found[3]), "Corvl /CLEAR:  (invalid - 0)");
    EXPECT_EQ(CorvelSelectLine(*found[4]), "Corvl /Portix18: Routed (127.0.0.5 - 40001)");
    EXPECT_EQ(CorvelSelectLine(*found[5]), "Corvl /CLEAR:  (127.0.0.7 - 37155)");

    // Filter 0: only the entries that did not answer.
    found = DiscoverCorvelModules(0);
    ASSERT_EQ(found.size(), 2u);
    // The heading comes first in the list, so the dead entry is at index 1.
    EXPECT_EQ(CorvelModuleHost(*found[1]), "127.0.0.7");
}

TEST_F(CorvelTransferTest, SelectionGivesTheChosenModulesAddress)
{
    CorvelSim portix("127.0.0.2", kCorvelPort, 2, "Portix A", true);
    CorvelSim rotan("127.0.0.3", kCorvelPort, 4, "Rotan B", true);
    ASSERT_TRUE(portix.ok() && rotan.ok());
    AnsiString caption;
    std::vector<AnsiString> shown;
    int answer = 1, choose = 0;
    // The form is replaced by a lambda that records what it is shown. It captures by reference, so
    // changing answer and choose later steers the next call.
    CorvelSelectForm previous = SetCorvelSelectForm(
        [&](const AnsiString& c, const std::vector<AnsiString>& lines, int& selected) {
            caption = c;
            shown = lines;
            selected = choose;
            return answer;
        });
    AnsiString host = "0.0.0.0";
    std::int32_t port = 1;
    // Type 4 leaves the Portix module out, so the one remaining line has index 0, which is what
    // choose selects.
    EXPECT_TRUE(SelectCorvelModule(4, host, port));
    EXPECT_EQ(caption, "Corvel /Rotan3");
    EXPECT_EQ(shown, (std::vector<AnsiString>{"Corvl /Rotan3: Rotan B (127.0.0.3 - 37155)"}));
    EXPECT_EQ(host, "127.0.0.3");
    EXPECT_EQ(port, kCorvelPort);

    // Cancel, or OK without a line, leave both as they were.
    answer = 2;
    // The host is set to a text no module has, so an unwanted write would be seen.
    host = "x";
    EXPECT_FALSE(SelectCorvelModule(4, host, port));
    answer = 1;
    choose = -1;
    EXPECT_FALSE(SelectCorvelModule(4, host, port));
    EXPECT_EQ(host, "x");
    // The lambda refers to locals of this test, so it must not stay installed after the test
    // returns.
    SetCorvelSelectForm(previous);
}
