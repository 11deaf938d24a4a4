// The Teracom TCW181 against a real snmpd on loopback: periodic reads, a relay set followed by a read, a
// wrong read community and a stranger's datagram.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/translation.h"
#include "net/snmp/register_snmp.h"
#include "net/snmp/teracom.h"
#include "net/udp_endpoint.h"
#include "snmp_peers.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

const char* const kPrefix = "1.3.6.1.4.1.38783.3";

class Tcw181Snmpd : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterSnmpDevices();
        ASSERT_EQ(agent.Error(), "") << "the SNMP tests need snmpd";
        dev = DeviceHarness::Make<TCW181>();
        tcw().Client->Host = "127.0.0.1";
        tcw().Client->Port = agent.Port();
        for (int i = 0; i < dev->Component().InputCount; ++i)
            dev->SetLogic(i, false);
    }
    void TearDown() override
    {
        if (dev && dev->Running())
            dev->Stop();
    }

    TCW181& tcw() { return dev->DeviceAs<TCW181>(); }
    TIOPort& readPort() { return tcw().StatusReadPort(); }

    // Steps until the request in flight was answered (or the real time is up).
    bool answered(int ms = 30000)
    {
        return QTest::qWaitFor(
            [&] {
                dev->Step();
                return !tcw().Waiting;
            },
            ms);
    }

    SnmpdAgent agent;
    FakeClock clock;
    ScopedClock scoped{&clock};
    std::unique_ptr<DeviceHarness> dev;
};

} // namespace

TEST_F(Tcw181Snmpd, ReadsItsNinePinsOnceASecond)
{
    clock.tick = 50000;
    dev->Start();
    dev->Step();
    ASSERT_TRUE(tcw().Waiting);
    EXPECT_EQ(dev->Out("BSY"), kHigh);
    EXPECT_EQ(tcw().Client->Query.pduType, kPduGetRequest);
    EXPECT_EQ(tcw().Client->Query.community, "public");
    EXPECT_EQ(tcw().Client->Query.requestId, 50000 & 0xFFFF);
    EXPECT_EQ(tcw().Client->Query.bindings.size(), 9u);
    ASSERT_TRUE(answered());
    EXPECT_EQ(dev->Out("BSY"), kLow);
    // The pins agree with what snmpget reads.
    for (int i = 0; i < 9; ++i) {
        const TPin& pin = readPort().Pin(i);
        const QString oid = QString(kPrefix) + (i < 8 ? QString(".%1.0").arg(i + 2) : QString(".1.0"));
        EXPECT_EQ(QString::fromStdString(pin.Text), agent.Get("public", oid)) << pin.Name;
        EXPECT_EQ(pin.Value, pin.Text == "1" ? kHigh : kLow) << pin.Name;
    }
    EXPECT_EQ(dev->Out("RL1"), kHigh);
    EXPECT_EQ(dev->Out("RL2"), kLow);
    EXPECT_EQ(dev->Out("DI"), kHigh);

    // The next read leaves one second after the last send.
    const auto relay3Gets = [&] {
        const auto lines = agent.Requests();
        return std::count(lines.begin(), lines.end(), std::string("get .") + kPrefix + ".4.0");
    };
    const auto before = relay3Gets();
    clock.AdvanceMs(999);
    dev->Step();
    EXPECT_FALSE(tcw().Waiting);
    clock.AdvanceMs(1);
    dev->Step();
    EXPECT_TRUE(tcw().Waiting);
    ASSERT_TRUE(answered());
    EXPECT_EQ(relay3Gets(), before + 1);
}

TEST_F(Tcw181Snmpd, FallingSetRelayWritesThatRelayThenReads)
{
    dev->Start();
    dev->Step();
    ASSERT_TRUE(answered());
    EXPECT_EQ(dev->Out("RL3"), kLow);

    dev->SetLogic(dev->InputIndex("RL3"), true);
    dev->SetLogic(dev->InputIndex("|SR3"), true);
    dev->Step(); // the rising edge only remembers the state
    EXPECT_FALSE(tcw().Waiting);
    dev->SetLogic(dev->InputIndex("|SR3"), false);
    dev->Step();
    ASSERT_TRUE(tcw().Waiting);
    const SnmpMessage& set = tcw().Client->Query;
    EXPECT_EQ(set.pduType, kPduSetRequest);
    EXPECT_EQ(set.community, "private");
    ASSERT_EQ(set.bindings.size(), 1u);
    EXPECT_EQ(set.bindings[0].oid, std::string(kPrefix) + ".4.0");
    EXPECT_EQ(set.bindings[0].value, "1");
    EXPECT_EQ(set.bindings[0].type, kAsnInteger);
    ASSERT_TRUE(answered());
    EXPECT_EQ(agent.Get("public", QString(kPrefix) + ".4.0"), "1");

    // The exchange after the write is a read, before the request delay ran out.
    dev->Step();
    ASSERT_TRUE(tcw().Waiting);
    EXPECT_EQ(tcw().Client->Query.pduType, kPduGetRequest);
    ASSERT_TRUE(answered());
    EXPECT_EQ(dev->Out("RL3"), kHigh);
    const auto requests = agent.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), std::string("set .") + kPrefix + ".4.0 integer 1"), 1);
}

TEST_F(Tcw181Snmpd, WrongReadCommunityGivesNoReplyAndTheOtherPrefix)
{
    tcw().ReadCommunity = "nobody";
    dev->Start();
    dev->Step();
    ASSERT_TRUE(tcw().Waiting);
    // snmpd ignores the request; nothing comes in real time either.
    EXPECT_FALSE(answered(500));
    clock.AdvanceMs(9999);
    dev->Step();
    EXPECT_TRUE(tcw().Waiting);
    clock.AdvanceMs(1);
    dev->Step();
    EXPECT_FALSE(tcw().Waiting);
    EXPECT_EQ(dev->Out("BSY"), kLow);
    for (auto& pin : readPort().Pins) {
        EXPECT_EQ(pin->Text, "no reply");
        EXPECT_EQ(pin->Value, 0);
    }
    EXPECT_EQ(tcw().BaseAddress, 0);
    EXPECT_EQ(tcw().ReadList.front(), "1.3.6.1.4.1.17095.3.2.0");
    // The next request goes out at once, under the other enterprise number.
    dev->Step();
    ASSERT_TRUE(tcw().Waiting);
    EXPECT_EQ(tcw().Client->Query.bindings.front().oid, "1.3.6.1.4.1.17095.3.2.0");
}

TEST_F(Tcw181Snmpd, StrangersDatagramIsNotTakenAsTheReply)
{
    dev->Start();
    dev->Step();
    ASSERT_TRUE(tcw().Waiting);
    // A reply with the right id and other values, from another loopback port.
    LoopbackAgent::Request fake;
    fake.message = tcw().Client->Query;
    fake.from = QHostAddress::LocalHost;
    fake.port = tcw().Client->LocalPort();
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    stranger.writeDatagram(LoopbackAgent::Response(fake, [](const AnsiString&) { return AnsiString("1"); }),
                           QHostAddress::LocalHost, fake.port);
    ASSERT_TRUE(answered());
    // Whichever came second has arrived too.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tcw().Client->Dropped() + int(tcw().Client->Waiting()) == 1; }, 30000));
    EXPECT_EQ(dev->Out("RL2"), kLow); // snmpd's value, not the stranger's
    clock.AdvanceMs(1000);
    dev->Step(); // the next send drops what is left
    EXPECT_EQ(tcw().Client->Dropped(), 1);
}
