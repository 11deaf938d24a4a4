// The Teracom models against an agent in the test process: their tables, value scaling, the TCW240B's read
// groups and pulse times, the enterprise number that follows the agent, replies that do not count, and the
// record and page of a device.

#include <gtest/gtest.h>

#include <map>

#include <QBuffer>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "net/snmp/register_snmp.h"
#include "net/snmp/teracom.h"
#include "snmp_peers.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

using Values = std::map<AnsiString, AnsiString>; // relative OID -> value

class TeracomModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterSnmpDevices();
        clock.tick = 100000;
    }
    // A test may end, or leave through a failed ASSERT, with the device still running or waiting
    // for a reply. The null check covers a test that never called make.
    void TearDown() override
    {
        if (dev && dev->Running())
            dev->Stop();
    }

    // Builds the harness for model D and points it at the agent's port in place of the model's
    // default host and port 161. The device is not started, so a test can still change settings or
    // pins before the first step. The reference stays valid until dev is replaced.
    template <class D> D& make()
    {
        dev = DeviceHarness::Make<D>();
        auto& d = dev->DeviceAs<D>();
        d.Client->Host = "127.0.0.1";
        d.Client->Port = agent.Port();
        // With all inputs LOW to begin with, a rise or fall seen later is one the test made.
        for (int i = 0; i < dev->Component().InputCount; ++i)
            dev->SetLogic(i, false);
        return d;
    }
    TTeracomSNMP& tcw() { return dev->DeviceAs<TTeracomSNMP>(); }

    // Steps until a request left, then takes it at the agent.
    std::optional<LoopbackAgent::Request> request()
    {
        // This is a single step, so a read is seen here only when the request delay has already
        // run out on the fake clock. An empty result means that nothing was sent, or that nothing
        // decodable reached the agent in 30 s of real time.
        dev->Step();
        if (!tcw().Waiting)
            return std::nullopt;
        return agent.Next();
    }
    // Answers with values under the device's current enterprise number and steps until it took the reply.
    bool answer(const LoopbackAgent::Request& r, const Values& values, std::int32_t errorStatus = 0)
    {
        // Looked up at the time of the call, because the device changes its number after a failed
        // exchange. The same relative OIDs then work under 38783 and 17095. They start with a dot,
        // as the prefix ends without one.
        const AnsiString prefix = TeracomPrefixes()[std::size_t(tcw().PrefixIndex())];
        agent.Answer(
            r,
            [&](const AnsiString& oid) -> std::optional<AnsiString> {
                // The reply is built from the bindings of the request, so an entry here that was
                // not asked for is never sent.
                for (const auto& [rel, v] : values)
                    if (prefix + rel == oid)
                        return v;
                // An OID without a value goes back as a Null binding, not as a missing one.
                return std::nullopt;
            },
            errorStatus);
        // The reply travels through a real socket, so the device is stepped until it stops
        // waiting. True says only that the exchange ended, not that the device took the reply as
        // good: an error status ends it too.
        return QTest::qWaitFor(
            [&] {
                dev->Step();
                return !tcw().Waiting;
            },
            30000);
    }

    LoopbackAgent agent;
    FakeClock clock;
    ScopedClock scoped{&clock};
    std::unique_ptr<DeviceHarness> dev;
};

// Keeps the order of the bindings, which the group test needs for its check of the first OID.
std::vector<AnsiString> oids(const SnmpMessage& m)
{
    std::vector<AnsiString> out;
    for (const auto& vb : m.bindings)
        out.push_back(vb.oid);
    return out;
}

} // namespace

TEST_F(TeracomModels, EachModelHasItsNamesPinsAndFlag)
{
    struct Case {
        std::unique_ptr<TIOInterface> device;
        const char* name;
        const char* prefix;
        const char* caption;
        const char* host;
        bool generic;
        std::size_t writes, reads, controls;
    };
    // The numbers are the pin counts of the ports Status (Write), Status (Read) and Control. They
    // also give the output count: for the TCW181 it is 8 + 20 - 1 = 27, where the pin left out is
    // "Busy".
    Case cases[] = {
        {NewObject<TCW100>(), "Teracom TCW120", "TCW2B-", "TCW120", "192.168.32.182", true, 2, 7, 4},
        {NewObject<TCW110>(), "Teracom TCW110", "TCW110-", "TCW110", "192.168.1.2", true, 1, 4, 3},
        {NewObject<TCW112>(), "Teracom TCW112", "TCW112-", "TCW112", "192.168.1.2", false, 1, 5, 3},
        {NewObject<TCW121>(), "Teracom TCW121", "TCW121-", "TCW121", "192.168.1.2", true, 2, 10, 5},
        {NewObject<TCW122>(), "Teracom TCW122", "TCW122-", "TCW122", "192.168.1.2", false, 2, 10, 5},
        {NewObject<TCW180>(), "Teracom TCW180", "TCW180-", "TCW180", "192.168.1.2", true, 8, 9, 20},
        {NewObject<TCW181>(), "Teracom TCW181", "TCW181-", "TCW181", "192.168.1.2", false, 8, 9, 20},
        {NewObject<TCW240B>(), "Teracom TCW240B", "TCW240B-", "TCW240B", "192.168.1.2", false, 4, 28, 9},
    };
    // The objects come straight from NewObject without make, so the checks see the defaults of a
    // new device.
    for (Case& c : cases) {
        auto& d = static_cast<TTeracomSNMP&>(*c.device);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.Name, c.name);
        EXPECT_EQ(d.BiboName(), c.name);
        EXPECT_EQ(d.Praefix(), c.prefix);
        EXPECT_EQ(d.Beschriftung(), c.caption);
        EXPECT_EQ(d.Client->Host, c.host);
        EXPECT_EQ(d.Client->Port, 161);
        EXPECT_EQ(d.GeneralHelpTopic, c.generic);
        EXPECT_EQ(d.BaseAddress, 1);
        EXPECT_EQ(d.RequestDelay, 10);
        EXPECT_EQ(d.ReadCommunity, "public");
        EXPECT_EQ(d.WriteCommunity, "private");
        ASSERT_EQ(d.Ports.size(), 3u);
        EXPECT_EQ(d.StatusWritePort().Name, "Status (Write)");
        EXPECT_EQ(d.StatusReadPort().Name, "Status (Read)");
        EXPECT_EQ(d.ControlPort().Name, "Control");
        EXPECT_EQ(d.StatusWritePort().Pins.size(), c.writes);
        EXPECT_EQ(d.StatusReadPort().Pins.size(), c.reads);
        EXPECT_EQ(d.ControlPort().Pins.size(), c.controls);
        EXPECT_EQ(d.ReadList.size(), c.reads);
        EXPECT_EQ(d.WriteList.size(), c.writes);
        EXPECT_EQ(d.BusyPin().Label, "BSY");
        EXPECT_FALSE(d.BusyPin().IsOutput);
        // Device outputs: the relay states and the edge inputs; inputs: the read pins and "Busy".
        EXPECT_EQ(d.OutputCount, int(c.writes + c.controls - 1));
        EXPECT_EQ(d.EnterpiseID(), "1.3.6.1.4.1.38783.");
    }
    auto& tcw112 = static_cast<TTeracomSNMP&>(*cases[2].device);
    EXPECT_EQ(tcw112.StatusReadPort().Pin(4).Name, "HUM [%]");
    EXPECT_EQ(tcw112.StatusReadPort().Pin(4).Max, 100);
    // Of the 28 read pins the last 16 are two values for each of eight sensors, starting at pin
    // 12. The second value of sensor 8 is thus pin 12 + 7 * 2 + 1 = 27, and its OID ends in 8.2.0.
    auto& tcw240 = static_cast<TTeracomSNMP&>(*cases[7].device);
    EXPECT_EQ(tcw240.StatusReadPort().Pin(12).Name, "Sens1a");
    EXPECT_EQ(tcw240.StatusReadPort().Pin(27).Label, "S8b");
    EXPECT_EQ(tcw240.ReadList[27], "1.3.6.1.4.1.38783.1.3.1.8.2.0");
}

TEST_F(TeracomModels, RepliesMapToLogicAndScaledValues)
{
    make<TCW121>();
    dev->Start();
    auto r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.community, "public");
    EXPECT_EQ(r->message.bindings.size(), 10u);
    // Seven of the ten OIDs get a value, the other three come back as Null.
    ASSERT_TRUE(answer(*r, {{".3.3.0", "1"},
                            {".3.5.0", "0"},
                            {".3.1.0", "2"},
                            {".3.7.0", "123"},
                            {".3.9.0", "-45"},
                            {".3.11.0", "55,5"},
                            {".3.12.0", "n/a"}}));
    TIOPort& read = tcw().StatusReadPort();
    EXPECT_EQ(read.Pin(0).Value, kHigh);
    EXPECT_EQ(read.Pin(1).Value, kLow);
    EXPECT_EQ(read.Pin(2).Value, kHigh); // any number but 0
    EXPECT_EQ(read.Pin(2).Text, "2");
    // This model's analog readings are divided by ten: 123 gives 12.3 and -45 gives -4.5. A
    // decimal comma is understood too, so "55,5" is 55.5 and gives 5.55.
    EXPECT_NEAR(double(read.Pin(4).Value), 12.3, 1e-9);
    EXPECT_NEAR(double(read.Pin(6).Value), -4.5, 1e-9);
    EXPECT_NEAR(double(read.Pin(8).Value), 5.55, 1e-9);
    EXPECT_EQ(read.Pin(9).Value, 0); // no number
    EXPECT_EQ(read.Pin(9).Text, "n/a");
    EXPECT_EQ(dev->Out("BSY"), kLow);

    // A binding the device did not ask for changes nothing; an error status is no reply.
    clock.AdvanceMs(1000);
    r = request();
    ASSERT_TRUE(r);
    // Changes just the test's copy of the request. The reply built from it keeps the right request
    // id but carries a foreign OID, so the exchange ends as a good one: the old values and the
    // enterprise number stay.
    r->message.bindings = {{"1.3.6.1.4.1.38783.3.99.0", "", kAsnNull}};
    ASSERT_TRUE(answer(*r, {{".3.99.0", "0"}}));
    EXPECT_NEAR(double(read.Pin(4).Value), 12.3, 1e-9);
    EXPECT_EQ(tcw().BaseAddress, 1);
    clock.AdvanceMs(1000);
    r = request();
    ASSERT_TRUE(r);
    // Status 2 makes the whole reply a failure, even though it carries a value of "1" for pin 0.
    // The pins fall back to "no reply" and BaseAddress goes from 1 to 0, which selects the other
    // enterprise number.
    ASSERT_TRUE(answer(*r, {{".3.3.0", "1"}}, 2));
    EXPECT_EQ(read.Pin(0).Text, "no reply");
    EXPECT_EQ(read.Pin(0).Value, kLow);
    EXPECT_EQ(tcw().BaseAddress, 0);
}

TEST_F(TeracomModels, AgentUnderTheOldNumberIsFoundAndKept)
{
    make<TCW100>();
    dev->Start();
    auto r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.bindings.front().oid, "1.3.6.1.4.1.38783.3.1.1.0");
    // The agent knows only 17095: it stays silent.
    clock.AdvanceMs(10000);
    // This step ends the wait and switches the number, but sends nothing itself. The next request
    // can leave without moving the clock, since 10000 ms is far beyond the request delay of 10 x
    // 100 ms.
    dev->Step();
    EXPECT_FALSE(tcw().Waiting);
    EXPECT_EQ(dev->Out("BSY"), kHigh); // the TCW120 keeps "Busy" until a good reply
    EXPECT_EQ(tcw().StatusReadPort().Pin(6).Text, "no reply");
    r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.bindings.front().oid, "1.3.6.1.4.1.17095.3.1.1.0");
    ASSERT_TRUE(answer(*r, {{".3.1.1.0", "1"}, {".3.4.0", "21.5"}}));
    EXPECT_EQ(dev->Out("BSY"), kLow);
    EXPECT_NEAR(double(tcw().StatusReadPort().Pin(6).Value), 21.5, 1e-9); // as read
    clock.AdvanceMs(1000);
    r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.bindings.front().oid, "1.3.6.1.4.1.17095.3.1.1.0");
    // A reply made up of Null bindings still counts as good. Were it a failure, the number would
    // switch back and the saved record below would hold BaseAddress 1.
    ASSERT_TRUE(answer(*r, {}));
    dev->Stop();

    // The project keeps the number that worked.
    const QByteArray bytes = DeviceBytes(tcw());
    auto back = NewObject<TCW100>();
    // A new device starts with BaseAddress 1, so the 0 and the OIDs under 17095 can only come from
    // the record.
    ReadDevice(*back, bytes);
    EXPECT_EQ(back->BaseAddress, 0);
    EXPECT_EQ(back->ReadList.front(), "1.3.6.1.4.1.17095.3.1.1.0");
}

TEST_F(TeracomModels, EdgesOfOneStepGoOutInOneSetRequest)
{
    make<TCW100>();
    dev->Start();
    auto r = request();
    ASSERT_TRUE(r);
    ASSERT_TRUE(answer(*r, {}));
    // RL1 is a level that "|SET" passes on, while "|SET" and "|PR2" act on their falling edge. RL2
    // stays LOW, hence the "0" in its binding.
    dev->SetLogic(dev->InputIndex("RL1"), true);
    for (const char* edge : {"|SET", "|PR2"})
        dev->SetLogic(dev->InputIndex(edge), true);
    // The device has to see the pins HIGH in one step before it can notice their fall in the next.
    dev->Step();
    for (const char* edge : {"|SET", "|PR2"})
        dev->SetLogic(dev->InputIndex(edge), false);
    // The clock has not moved since the read, so a write does not wait for the request delay.
    r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.pduType, kPduSetRequest);
    EXPECT_EQ(r->message.community, "private");
    ASSERT_EQ(r->message.bindings.size(), 3u);
    // "Set REL" writes both relays.
    EXPECT_EQ(r->message.bindings[0].oid, "1.3.6.1.4.1.38783.3.1.1.0");
    EXPECT_EQ(r->message.bindings[0].value, "1");
    EXPECT_EQ(r->message.bindings[1].oid, "1.3.6.1.4.1.38783.3.1.2.0");
    EXPECT_EQ(r->message.bindings[1].value, "0");
    EXPECT_EQ(r->message.bindings[2].oid, "1.3.6.1.4.1.38783.3.1.4.0");
    EXPECT_EQ(r->message.bindings[2].value, "1");
    EXPECT_EQ(r->message.bindings[2].type, kAsnInteger);

    // The request delay runs out before the reply: the write the agent took is not sent again (a second
    // pulse), the next exchange reads.
    clock.AdvanceMs(1000);
    ASSERT_TRUE(answer(*r, {}));
    r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.pduType, kPduGetRequest);
}

TEST_F(TeracomModels, Tcw240bReadsInThreeGroupsAndSendsPulseTimes)
{
    make<TCW240B>();
    dev->Start();
    // The 28 read pins are fetched as 8 + 8 + 12, one group per request, and the fourth request
    // starts again with the first group.
    const std::size_t sizes[] = {8, 8, 12, 8};
    const char* firsts[] = {"1.3.6.1.4.1.38783.1.3.1.1.1.0", "1.3.6.1.4.1.38783.1.3.1.1.2.0",
                            "1.3.6.1.4.1.38783.1.3.4.1.1.0", "1.3.6.1.4.1.38783.1.3.1.1.1.0"};
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            clock.AdvanceMs(1000);
        auto r = request();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->message.bindings.size(), sizes[i]) << i;
        EXPECT_EQ(oids(r->message).front(), firsts[i]) << i;
        ASSERT_TRUE(answer(*r, {{".1.3.1.1.1.0", "235"}, {".1.3.4.1.1.0", "1"}}));
    }
    EXPECT_NEAR(double(tcw().StatusReadPort().Pin(12).Value), 23.5, 1e-9);
    EXPECT_EQ(tcw().StatusReadPort().Pin(0).Value, kHigh);

    struct Case {
        Extended pin;
        const char* sent;
    };
    // The pin value is sent in units of 100, at least 1 and at most 864000: 50 becomes 1, 500
    // becomes 5 and 1e9 hits the upper limit. It must be kept at the rise, because the pin is
    // already 0 when the fall sends it.
    for (const Case& c : {Case{50, "1"}, Case{500, "5"}, Case{1e9L, "864000"}}) {
        dev->Set(dev->InputIndex("|PR1"), c.pin); // rising: the time is taken
        dev->Step();
        EXPECT_FALSE(tcw().Waiting);
        dev->Set(dev->InputIndex("|PR1"), 0); // falling: it is sent
        auto r = request();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->message.pduType, kPduSetRequest);
        ASSERT_EQ(r->message.bindings.size(), 1u);
        EXPECT_EQ(r->message.bindings[0].oid, "1.3.6.1.4.1.38783.1.3.4.1.2.0");
        EXPECT_EQ(r->message.bindings[0].value, c.sent);
        ASSERT_TRUE(answer(*r, {}));
        r = request(); // the read after the write
        ASSERT_TRUE(r);
        ASSERT_TRUE(answer(*r, {}));
    }
    // Rounds to the nearest unit: 149 is 1.49 and gives 1, 150 is 1.5 and gives 2. A negative
    // value is raised to the minimum of 1.
    EXPECT_EQ(TeracomPulseTime(149), 1);
    EXPECT_EQ(TeracomPulseTime(150), 2);
    EXPECT_EQ(TeracomPulseTime(-5), 1);
}

// The Control edge pins start every run LOW: a pulse pin HIGH from the start takes its pulse time when the
// device first looks at its edges (between exchanges) and sends it when it falls; one held LOW from the start
// sends nothing, whatever the last run left.
TEST_F(TeracomModels, Tcw240bPulsePinsStartEveryRunLow)
{
    make<TCW240B>();
    // Set before Start, so the pin is HIGH from the first step of the run.
    dev->Set(dev->InputIndex("|PR1"), 500);
    dev->Start();
    auto r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.pduType, kPduGetRequest);
    ASSERT_TRUE(answer(*r, {}));
    dev->Step(); // the first look at the edges
    EXPECT_FALSE(tcw().Waiting);
    dev->Set(dev->InputIndex("|PR1"), 0);
    r = request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message.pduType, kPduSetRequest);
    ASSERT_EQ(r->message.bindings.size(), 1u);
    EXPECT_EQ(r->message.bindings[0].oid, "1.3.6.1.4.1.38783.1.3.4.1.2.0");
    EXPECT_EQ(r->message.bindings[0].value, "5");
    ASSERT_TRUE(answer(*r, {}));
    r = request(); // the read after the write
    ASSERT_TRUE(r);
    ASSERT_TRUE(answer(*r, {}));
    dev->Set(dev->InputIndex("|PR1"), 5000); // the run ends HIGH
    dev->Step();
    dev->Stop();

    // The pin falls between the two runs. If the HIGH seen in the last run outlived Stop, the new
    // run would take this for a falling edge and send a pulse.
    dev->Set(dev->InputIndex("|PR1"), 0);
    dev->Start();
    // The edges are looked at between exchanges, so one read would not be enough to show that no
    // write follows.
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(1000);
        r = request();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->message.pduType, kPduGetRequest) << i << ": a pin LOW from the start is no fall";
        ASSERT_TRUE(answer(*r, {}));
    }
}

TEST_F(TeracomModels, RepliesThatDoNotCountKeepTheDeviceWaitingOrFailIt)
{
    make<TCW181>();
    dev->Start();
    auto r = request();
    ASSERT_TRUE(r);
    // A late reply to an earlier request is dropped.
    agent.SendRaw(*r, LoopbackAgent::Response(*r, [](const AnsiString&) { return AnsiString("1"); }, 0,
                                              r->message.requestId + 1));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            dev->Step();
            return tcw().Client->Dropped() == 1;
        },
        30000));
    // A reply with another request id is counted as dropped and leaves the exchange open, so the
    // right reply could still be taken.
    EXPECT_TRUE(tcw().Waiting);
    // A datagram of the agent that is no message counts as no reply.
    agent.SendRaw(*r, QByteArray::fromHex("300302"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dev->Step();
            return !tcw().Waiting;
        },
        30000));
    // The failure is immediate: the clock has not moved, so this is not the 10 s timeout, yet the
    // pins and the enterprise number change just as they do there.
    EXPECT_EQ(tcw().StatusReadPort().Pin(0).Text, "no reply");
    EXPECT_EQ(tcw().BaseAddress, 0);
    // The next request keeps to the request delay.
    dev->Step();
    EXPECT_FALSE(tcw().Waiting);
    // Unlike after a timeout, no time has passed since the last send, so the full delay of 1000 ms
    // is still to run.
    clock.AdvanceMs(1000);
    dev->Step();
    EXPECT_TRUE(tcw().Waiting);
}

TEST_F(TeracomModels, UnreachableHostCountsAsNoReply)
{
    auto& d = make<TCW181>();
    d.Client->Host = "";
    dev->Start();
    dev->Step();
    // The send fails within the step itself, so the device never starts to wait and the pins show
    // "no reply" at once.
    EXPECT_FALSE(d.Waiting);
    EXPECT_EQ(d.StatusReadPort().Pin(0).Text, "no reply");
    // Request delay 0: a request is tried in every step.
    d.RequestDelay = 0;
    d.Client->Host = "127.0.0.1";
    auto r = request();
    ASSERT_TRUE(r);
    ASSERT_TRUE(answer(*r, {}));
    // Leaves with the clock unmoved since the last exchange, which a delay above 0 would prevent.
    // It stays unanswered, and TearDown stops the device while it waits.
    r = request();
    EXPECT_TRUE(r);
}

TEST_F(TeracomModels, TickCountBelowTheStampRestartsTheInterval)
{
    make<TCW181>();
    dev->Start();
    auto r = request();
    ASSERT_TRUE(r);
    ASSERT_TRUE(answer(*r, {}));
    // The last send was stamped at 100000. A plain unsigned difference would now be huge and
    // trigger a read at once. Instead the step at 10 becomes the new start: at 1009 only 999 ms
    // have passed, at 1010 the full 1000 ms.
    clock.tick = 10; // wrapped
    dev->Step();
    EXPECT_FALSE(tcw().Waiting);
    clock.tick = 1009;
    dev->Step();
    EXPECT_FALSE(tcw().Waiting);
    clock.tick = 1010;
    dev->Step();
    EXPECT_TRUE(tcw().Waiting);
}

TEST_F(TeracomModels, RecordAndPage)
{
    auto& d = make<TCW181>();
    d.Client->Port = 16161;
    d.RequestDelay = 25;
    d.ReadCommunity = "reader";
    d.WriteCommunity = "s3cret";
    const QByteArray bytes = DeviceBytes(d);
    auto back = NewObject<TCW181>();
    ReadDevice(*back, bytes);
    EXPECT_EQ(back->Client->Host, "127.0.0.1");
    EXPECT_EQ(back->Client->Port, 16161);
    EXPECT_EQ(back->RequestDelay, 25);
    EXPECT_EQ(back->ReadCommunity, "reader");
    EXPECT_EQ(back->WriteCommunity, "s3cret");
    // Writing the loaded device again must give the same bytes, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(DeviceBytes(*back), bytes);
    // The record ends with host, port, delay and the two communities.
    QByteArray tail;
    {
        QBuffer buffer(&tail);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, 4096);
        w.WriteString("127.0.0.1");
        w.WriteInteger(std::int32_t(16161));
        w.WriteInteger(std::int32_t(25));
        w.WriteString("reader");
        w.WriteString("s3cret");
        // The writer collects its output in its own buffer, so it has to be flushed before tail is
        // compared.
        w.FlushBuffer();
    }
    EXPECT_TRUE(bytes.endsWith(tail));

    // A record whose pins do not fit the model is refused.
    auto other = NewObject<TCW110>();
    // The record holds the pins of a TCW181, 8, 9 and 20 per port, while a TCW110 has 1, 4 and 3.
    EXPECT_THROW(ReadDevice(*other, bytes), EStreamError);

    PageRecorder pages;
    // Runs while EditProperties shows the page and stands in for the user's input. A failed ASSERT
    // in here leaves only the lambda, and the test goes on.
    pages.fill = [](TPropPage& page) {
        PageRecorder::Find<TEditProp>(page, "IP")->Text = "127.0.0.2";
        PageRecorder::Find<TSpinProp>(page, "SNMP Port")->SetValue(1161);
        auto* write = PageRecorder::Find<TEditProp>(page, "Write Community");
        ASSERT_NE(write, nullptr);
        EXPECT_TRUE(write->Masked);
        EXPECT_FALSE(PageRecorder::Find<TEditProp>(page, "Read Community")->Masked);
    };
    ASSERT_EQ(dev->Component().EditProperties(), kPropOk);
    ASSERT_EQ(pages.pages.size(), 1u);
    std::vector<AnsiString> captions;
    for (const auto& row : pages.pages[0].rows)
        captions.push_back(row.caption);
    const std::vector<AnsiString> expected = {"Host", "IP", "SNMP Port", "Request Delay [x 100ms]", "SNMP",
                                              "Read Community", "Write Community"};
    // Looks for the captions as one unbroken run in this order, so other rows may stand before or
    // after them but not in between.
    EXPECT_TRUE(std::search(captions.begin(), captions.end(), expected.begin(), expected.end()) != captions.end());
    // Closing the page with OK has written the edited values into the device itself.
    EXPECT_EQ(d.Client->Host, "127.0.0.2");
    EXPECT_EQ(d.Client->Port, 1161);
}
