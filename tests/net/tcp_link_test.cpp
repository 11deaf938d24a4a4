/*
 * Tests the link objects beneath the device: the registries that hand out shared servers and
 * clients, and the 16-byte packets that carry values and requests. The fixture opens one server on
 * a port chosen by the system, and the tests connect a real client or a raw peer to it, or put a
 * plain socket server in its place. Traffic arrives in the background, so effects on the far side
 * are awaited, while effects on the calling side are often checked at once.
 */
#include <gtest/gtest.h>

#include <limits>

#include "net/tcp_link.h"
#include "net_test_support.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray wire(const LinkBytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

class TcpLinkEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port. The registry still files the server under 0,
        // and the real number can be read only once activation has made it listen.
        server = TServers::ServerForPort(0);
        TServers::SetActive(true);
        ASSERT_TRUE(server->Listening());
        port = server->ListeningPort();
    }
    ScopedRegistries registries;
    std::shared_ptr<TMxServer> server;
    std::uint16_t port = 0;
};

} // namespace

TEST_F(TcpLinkEngine, RegistriesShareOneServerPerPortAndOneClientPerHostText)
{
    EXPECT_EQ(TServers::ServerForPort(0), server);
    // Just identity and count matter here, not whether port 1 can be opened.
    EXPECT_NE(TServers::ServerForPort(1), server);
    EXPECT_EQ(TServers::Count(), 2);

    auto a = TClients::ClientFor(port, "127.0.0.1");
    EXPECT_EQ(TClients::ClientFor(port, "127.0.0.1"), a);
    // Exact host text: another spelling of the same address is another client.
    EXPECT_NE(TClients::ClientFor(port, "127.000.000.001"), a);
    EXPECT_NE(TClients::ClientFor(std::uint16_t(port + 1), "127.0.0.1"), a);
    // Three entries: the first client, the other spelling and the next port. The last two were not
    // kept by the test, so the registry holds them itself.
    EXPECT_EQ(TClients::Count(), 3);

    // Stopping the reader leaves the client registered. The next ClientFor finds the same object
    // and gives it a reader again.
    TClients::StopReader(*a);
    EXPECT_FALSE(a->HasReader());
    TClients::ClientFor(port, "127.0.0.1");
    EXPECT_TRUE(a->HasReader());

    std::weak_ptr<TMxServer> weak = server;
    // The fixture's own reference has to go first, or the server would survive the clearing and
    // weak would not expire.
    server.reset();
    DeactivateAndClearTcpRegistries();
    EXPECT_EQ(TServers::Count(), 0);
    EXPECT_EQ(TClients::Count(), 0);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TcpLinkEngine, ClientAndServerExchangeValuesAndRequests)
{
    auto client = TClients::ClientFor(port, "127.0.0.1");
    client->Connect(kLinkConnectTimeoutMs);
    // The two ends learn of the connection at different moments, so both are awaited.
    ASSERT_TRUE(WaitUntil([&] { return client->Connected() && server->ConnectionCount() == 1; }));

    EXPECT_TRUE(client->SendValue(7, 3.25L));
    EXPECT_TRUE(client->SendRequest(9));
    ASSERT_TRUE(WaitUntil([&] { return server->ChannelValue(7) == 3.25 && server->RequestPending(9); }));
    EXPECT_EQ(server->ChannelValue(8), 0.0);
    EXPECT_FALSE(server->RequestPending(7));
    // Taking a request also clears it, so the second call returns false and one request gets one
    // answer.
    EXPECT_TRUE(server->TakeRequest(9));
    EXPECT_FALSE(server->TakeRequest(9));

    server->SendValue(9, -12.5L);
    ASSERT_TRUE(WaitUntil([&] { return client->ChannelValue(9) == -12.5; }));

    client->Disconnect();
    // The client's own state changes at once and sending then returns false. The server notices
    // the loss later, hence the wait below.
    EXPECT_FALSE(client->Connected());
    EXPECT_FALSE(client->SendValue(7, 1.0L));
    ASSERT_TRUE(WaitUntil([&] { return server->ConnectionCount() == 0; }));
}

TEST_F(TcpLinkEngine, ServerReassemblesCutPacketsAndIgnoresWhatTheProtocolDoesNotAllow)
{
    Peer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(WaitUntil([&] { return server->ConnectionCount() == 1; }));

    const QByteArray value = wire(EncodeLinkValue(3, 1.5L));
    // The 16 bytes go out as 5 and 11. After the first part the channel must still read 0, the
    // value of a channel nothing has arrived for.
    peer.Send(value.left(5));
    QTest::qWait(20);
    EXPECT_EQ(server->ChannelValue(3), 0.0);
    peer.Send(value.mid(5));
    ASSERT_TRUE(WaitUntil([&] { return server->ChannelValue(3) == 1.5; }));

    // An unknown kind is skipped whole, a NaN value is refused, and the stream stays in step after both.
    LinkBytes odd = EncodeLinkValue(4, 9.0L);
    // Byte 10 holds the packet kind.
    odd[10] = 7;
    LinkBytes nan = EncodeLinkValue(4, std::numeric_limits<Extended>::quiet_NaN());
    peer.Send(wire(odd) + wire(nan) + wire(EncodeLinkValue(5, 2.0L)));
    // TCP keeps the order, so once channel 5 has its value the two packets before it have been
    // dealt with and channel 4 can be checked without waiting.
    ASSERT_TRUE(WaitUntil([&] { return server->ChannelValue(5) == 2.0; }));
    EXPECT_EQ(server->ChannelValue(4), 0.0);
    EXPECT_FALSE(server->RequestPending(4));
    // The refused NaN counts as rejected, the skipped unknown kind does not.
    EXPECT_EQ(server->RejectedPackets(), 1);

    // A peer that leaves half a packet and goes: nothing of it is taken.
    peer.Send(wire(EncodeLinkValue(6, 4.0L)).left(15));
    peer.socket.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return server->ConnectionCount() == 0; }));
    EXPECT_EQ(server->ChannelValue(6), 0.0);
}

TEST_F(TcpLinkEngine, ClientIgnoresEverythingButValues)
{
    QTcpServer fake;
    ASSERT_TRUE(fake.listen(QHostAddress::LocalHost, 0));
    auto client = TClients::ClientFor(fake.serverPort(), "127.0.0.1");
    client->Connect(kLinkConnectTimeoutMs);
    // The client's thread may see the link up before this thread's server has taken the connection.
    ASSERT_TRUE(WaitUntil([&] { return client->Connected() && fake.hasPendingConnections(); }));
    // The socket belongs to the listening server, which deletes it.
    QTcpSocket* s = fake.nextPendingConnection();
    ASSERT_NE(s, nullptr);
    LinkBytes request = EncodeLinkRequest(2);
    LinkBytes nan = EncodeLinkValue(2, std::numeric_limits<Extended>::quiet_NaN());
    // All three packets name channel 2, and the good one comes last: its 7.0 shows that the
    // request and the NaN before it did not upset the reading.
    const QByteArray stream = wire(request) + wire(nan) + wire(EncodeLinkValue(2, 7.0L));
    // Byte by byte.
    for (char c : stream) {
        s->write(&c, 1);
        s->flush();
    }
    ASSERT_TRUE(WaitUntil([&] { return client->ChannelValue(2) == 7.0; }));
    EXPECT_EQ(client->RejectedPackets(), 1);
}

TEST_F(TcpLinkEngine, ConnectToAClosedPortFailsInTheBackground)
{
    const std::uint16_t closed = FreeLoopbackPort();
    auto client = TClients::ClientFor(closed, "127.0.0.1");
    client->Connect(kLinkConnectTimeoutMs);
    // Connect returns without waiting for the outcome, so the link cannot count as up here.
    EXPECT_NE(client->GetState(), TcpClientBase::State::Connected);
    // A second request while the first is under way starts nothing new.
    client->Connect(kLinkConnectTimeoutMs);
    ASSERT_TRUE(WaitUntil([&] { return client->GetState() == TcpClientBase::State::Unconnected; }));
    EXPECT_EQ(client->ConnectAttempts(), 1);
}

TEST_F(TcpLinkEngine, APortInUseIsReported)
{
    // The capture must exist before the server is added, because the failed listen reports its
    // message during that call.
    MessageCapture messages;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    // The registry is active already: a server added now starts listening at once.
    auto blocked = TServers::ServerForPort(holder.serverPort());
    EXPECT_FALSE(blocked->Listening());
    EXPECT_FALSE(blocked->ListenError().isEmpty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().contains(QString::number(holder.serverPort())));
}

TEST_F(TcpLinkEngine, DeactivationClosesEveryConnection)
{
    Peer a, b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(WaitUntil([&] { return server->ConnectionCount() == 2; }));
    server->SetActive(false);
    // The server's count drops within the call, whereas the peers have to wait for the close to
    // reach them.
    EXPECT_EQ(server->ConnectionCount(), 0);
    EXPECT_FALSE(server->Listening());
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(b.WaitClosed());
}

TEST_F(TcpLinkEngine, ServerRefusesPeersBeyondItsLimit)
{
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kMaxServerConnections + 1; ++i) {
        peers.push_back(std::make_unique<Peer>());
        // The surplus peer connects as well: it is accepted first and then closed, so the refusal
        // shows in WaitClosed and not here.
        ASSERT_TRUE(peers.back()->Connect(port));
    }
    ASSERT_TRUE(WaitUntil([&] { return server->ConnectionCount() == kMaxServerConnections; }));
    EXPECT_TRUE(peers.back()->WaitClosed());
    EXPECT_EQ(server->ConnectionCount(), kMaxServerConnections);
}
