/*
 * Drives TPureTCP devices through a DeviceHarness against real loopback sockets and checks
 * framing, message cutting, links, storage and the settings dialog. A test builds a device with
 * make, starts it, connects a peer and works the pins: a falling edge on |SND sends $TX, one on
 * |REC arms reception, BSY falls once $RX holds the message, and CN shows the link state. The Qt
 * event loop carries the socket traffic during waits, while the device updates its pins in Step,
 * so many wait conditions step it too. Send sampling and client retries follow the fixture's
 * clock.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "net/raw_tcp_device.h"
#include "net/register_net.h"
#include "net_test_support.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// A fixed day at 12:00 plus the given second, which must lie in 0 to 59, the range QTime accepts.
QDateTime at(int second)
{
    return QDateTime(QDate(2024, 1, 1), QTime(12, 0, second));
}

class RawTcpDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterNetClasses();
        // Second 5 lies between the client's retry marks at 0 and 30, so no retry happens until a
        // test moves the clock.
        clock.now = at(5);
        // The no-op hook takes the waiting out of sleeps that go through it; the former hook is
        // kept for TearDown.
        m_sleep = SetSleepHook([](int) {});
        port = FreeLoopbackPort();
        // A fatal failure here skips the test body, but TearDown still runs, with both device
        // pointers null.
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        // Either pointer is null unless the test made that device. Running devices stop first,
        // while the TCP registries cleared below still exist.
        for (auto* h : {dev.get(), other.get()})
            if (h && h->Running())
                h->Stop();
        DeactivateAndClearTcpRegistries();
        SetSleepHook(m_sleep);
        SetRunActive(false);
    }

    // Role 1 is a server, 0 a client. The delimiter is a list of byte codes, so "13 10" means CR
    // LF; fixed counts only with RawFixed. The device comes back unstarted, which lets a test set
    // frame texts before start.
    std::unique_ptr<DeviceHarness> make(int role, const AnsiString& delimiter = "13", int mode = RawDelimiter,
                                        int fixed = 1)
    {
        auto d = NewObject<TPureTCP>();
        d->Role = std::uint8_t(role);
        d->TcpPort = port;
        d->DelimiterText = delimiter;
        d->ReceiveMode = std::uint8_t(mode);
        d->FixedLength = fixed;
        // The harness takes the device over here, so its fields are set beforehand; later access
        // goes through DeviceAs.
        auto h = std::make_unique<DeviceHarness>(std::move(d));
        // Both clocks begin low, so starting the device gives no falling edge and the first pulse
        // is a complete one.
        h->SetLogic(h->InputIndex("|SND"), false);
        h->SetLogic(h->InputIndex("|REC"), false);
        h->SetText(h->InputIndex("$TX"), "");
        return h;
    }
    // Runs the device and, for a server, lets the shell activate the servers.
    void start(DeviceHarness& h)
    {
        h.Start();
        ActivateTcpServers();
    }
    // One falling edge of a clock input, a step each for high and low.
    void pulse(DeviceHarness& h, const char* clockName)
    {
        h.SetLogic(h.InputIndex(clockName), true);
        // The device samples its clocks at most once per millisecond. Without the 2 ms steps the
        // high or the low level could fall into a closed gate and the edge would be lost.
        clock.AdvanceMs(2);
        h.Step();
        h.SetLogic(h.InputIndex(clockName), false);
        clock.AdvanceMs(2);
        h.Step();
    }
    // Arms reception and waits for the message.
    bool receive(DeviceHarness& h, AnsiString& text)
    {
        pulse(h, "|REC");
        // BSY must be high right after the edge even when the next message is already buffered, so
        // delivery takes at least one more step.
        EXPECT_EQ(h.Out("BSY"), kHigh);
        const bool done = WaitUntil([&] {
            h.Step();
            return h.Out("BSY") == kLow;
        });
        // Read on a timeout too; when the result is false, the text may still be that of an
        // earlier message.
        text = h.OutText(h.OutputIndex("$RX"));
        return done;
    }
    bool connectPeer(Peer& peer, DeviceHarness& h)
    {
        // Connecting the socket is not enough: the device has to accept it in the event loop and
        // then show it on CN in a step. For a second peer CN is already high, so tests wait for
        // ConnectionCount instead.
        return peer.Connect(port) && WaitUntil([&] {
                   h.Step();
                   return h.Out("CN") == kHigh;
               });
    }

    // Members are destroyed in reverse order: the devices go first, then scopedClock before the
    // clock it points to, and the registries last. Keep that order when adding members.
    ScopedRegistries registries;
    SteppingClock clock;
    ScopedClock scopedClock{&clock};
    std::uint16_t port = 0;
    std::unique_ptr<DeviceHarness> dev, other;

private:
    std::function<void(int)> m_sleep;
};

} // namespace

// The device names its pins from the opposite side to the harness: GetOutputPinLabel yields $TX,
// |SND and |REC, which the other tests drive through InputIndex, and $RX, CN and BSY are read
// there as outputs.
TEST_F(RawTcpDevice, NewDeviceHasTheRawLayout)
{
    auto d = NewObject<TPureTCP>();
    EXPECT_EQ(d->Name, "$TCP");
    EXPECT_EQ(d->Praefix(), "$TCP");
    EXPECT_EQ(d->TcpPort, 31000);
    EXPECT_EQ(d->DelimiterText, "13");
    EXPECT_EQ(d->ResponseTimeout, 1000);
    EXPECT_EQ(d->BaseAddress, 3389);
    EXPECT_EQ(d->TransmitPort().Name, "Transmit");
    EXPECT_EQ(d->ReceivePort().Name, "Receive");
    EXPECT_EQ(d->GetOutputPinLabel(0), "$TX");
    EXPECT_EQ(d->GetOutputPinLabel(1), "|SND");
    EXPECT_EQ(d->GetOutputPinLabel(2), "|REC");
    EXPECT_EQ(d->GetInputPinLabel(0), "$RX");
    EXPECT_EQ(d->GetInputPinLabel(1), "CN");
    EXPECT_EQ(d->GetInputPinLabel(2), "BSY");
}

TEST_F(RawTcpDevice, ServerCutsMessagesAtTheDelimiter)
{
    dev = make(1, "13 10");
    start(*dev);
    Peer peer;
    ASSERT_TRUE(connectPeer(peer, *dev));
    // Both messages go out in one write. The first arming takes "AB" and drops CR LF; "second" has
    // to stay buffered for the next arming.
    peer.Send("AB\r\nsecond\r\n");
    AnsiString text;
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "AB");
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "second");
    // Not armed: the stored text stays on the pin, and what arrives now waits for the next arming.
    peer.Send("late\r\n");
    // Gives the bytes time to reach the device, so that an unchanged pin shows missing arming and
    // not late arrival.
    QTest::qWait(30);
    dev->Step(3);
    EXPECT_EQ(dev->OutText(dev->OutputIndex("$RX")), "second");
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "late");
}

TEST_F(RawTcpDevice, ADelimiterStartingWithZeroMakesEveryByteAMessage)
{
    // The list begins with byte 0, so the 13 after it has no effect: "XY" gives "X" and then "Y",
    // though neither 0 nor 13 was sent.
    dev = make(1, "0 13");
    start(*dev);
    Peer peer;
    ASSERT_TRUE(connectPeer(peer, *dev));
    peer.Send("XY");
    AnsiString text;
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "X");
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "Y");
}

TEST_F(RawTcpDevice, FixedLengthMessagesTakeExactlyTheirBytes)
{
    dev = make(1, "13", RawFixed, 4);
    start(*dev);
    Peer peer;
    ASSERT_TRUE(connectPeer(peer, *dev));
    // Ten bytes at length 4 give "0123" and "4567" and leave "89" in the buffer.
    peer.Send("0123456789");
    AnsiString text;
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "0123");
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "4567");
    // Armed by hand, since receive would wait for a message that cannot be complete yet.
    pulse(*dev, "|REC");
    QTest::qWait(30);
    dev->Step(3);
    EXPECT_EQ(dev->Out("BSY"), kHigh); // two bytes are not a message
    // Two more bytes fill the rest up to four: "89" and "ab" become one message, although they
    // came in separate writes.
    peer.Send("ab");
    ASSERT_TRUE(WaitUntil([&] {
        dev->Step();
        return dev->Out("BSY") == kLow;
    }));
    EXPECT_EQ(dev->OutText(dev->OutputIndex("$RX")), "89ab");
}

TEST_F(RawTcpDevice, ServerSendsTheFramedTextToEveryConnectionOnTheSendClock)
{
    dev = make(1);
    TPureTCP& d = dev->DeviceAs<TPureTCP>();
    // Frame texts take decimal and $ hexadecimal codes: "2" is byte 02 and "$03" is byte 03, so
    // "AB" leaves as the four bytes 02 41 42 03.
    d.StartFrameText = "2";
    d.EndFrameText = "$03";
    start(*dev);
    Peer a, b;
    ASSERT_TRUE(connectPeer(a, *dev));
    ASSERT_TRUE(b.Connect(port));
    // CN is high since the first peer, so only the count tells that the second one has been
    // accepted.
    ASSERT_TRUE(WaitUntil([&] { return d.Server()->ConnectionCount() == 2; }));
    dev->SetText(dev->InputIndex("$TX"), "AB");
    pulse(*dev, "|SND");
    ASSERT_TRUE(a.WaitReceived(4));
    ASSERT_TRUE(b.WaitReceived(4));
    // The literal is split because a hex escape takes in all hex digits that follow: "\x02AB"
    // would be read as one character.
    EXPECT_EQ(a.received, QByteArray("\x02"
                                     "AB"
                                     "\x03"));
    EXPECT_EQ(b.received, QByteArray("\x02"
                                     "AB"
                                     "\x03"));
}

TEST_F(RawTcpDevice, SendClockIsSampledAtMostOncePerMillisecond)
{
    dev = make(1);
    start(*dev);
    Peer peer;
    ASSERT_TRUE(connectPeer(peer, *dev));
    dev->SetText(dev->InputIndex("$TX"), "x");
    dev->SetLogic(dev->InputIndex("|SND"), true);
    clock.AdvanceMs(2);
    dev->Step();
    // Within the same millisecond the gate stays shut: the low clock is not seen yet.
    clock.stepUs = 0;
    dev->SetLogic(dev->InputIndex("|SND"), false);
    dev->Step();
    QTest::qWait(30);
    EXPECT_TRUE(peer.received.isEmpty());
    // One millisecond later the gate opens, the low level is seen and the falling edge sends the
    // text.
    clock.AdvanceMs(1);
    dev->Step();
    ASSERT_TRUE(peer.WaitReceived(1));
    EXPECT_EQ(peer.received, QByteArray("x"));
}

TEST_F(RawTcpDevice, AnEndlessLineDropsThatConnectionOnly)
{
    dev = make(1, "13 10");
    start(*dev);
    Peer bad, good;
    ASSERT_TRUE(connectPeer(bad, *dev));
    ASSERT_TRUE(good.Connect(port));
    TPureTCP& d = dev->DeviceAs<TPureTCP>();
    ASSERT_TRUE(WaitUntil([&] { return d.Server()->ConnectionCount() == 2; }));
    // Armed before the flood, so the checks below also show that dropping one connection neither
    // ends nor completes the pending reception.
    pulse(*dev, "|REC");
    // The line passes the limit without a delimiter, which closes this connection and counts one
    // overflow drop.
    bad.Send(QByteArray(kMaxRawLine + 100, 'a'));
    ASSERT_TRUE(bad.WaitClosed());
    EXPECT_EQ(d.Server()->OverflowDrops(), 1);
    EXPECT_EQ(dev->Out("BSY"), kHigh);
    good.Send("ok\r\n");
    ASSERT_TRUE(WaitUntil([&] {
        dev->Step();
        return dev->Out("BSY") == kLow;
    }));
    EXPECT_EQ(dev->OutText(dev->OutputIndex("$RX")), "ok");
}

TEST_F(RawTcpDevice, ServersOnOnePortShareReceptionAndTheLastStartedDecidesTheSettings)
{
    dev = make(1, "13");
    other = make(1, "59"); // ';'
    dev->Start();
    other->Start();
    ActivateTcpServers();
    // Both devices use the same port and so share one server.
    EXPECT_EQ(TPureServers::Count(), 1);
    Peer peer;
    ASSERT_TRUE(connectPeer(peer, *dev));
    // The later device's ';' applies to both: the cut gives "a", where the first device's
    // delimiter 13 would have given "a;b".
    peer.Send("a;b\r");
    AnsiString text;
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "a");
    // This device had no |REC edge of its own, yet one step puts the shared message on its pin.
    other->Step();
    EXPECT_EQ(other->OutText(other->OutputIndex("$RX")), "a");
}

TEST_F(RawTcpDevice, ClientSendsFramesAndReceivesLikeTheServer)
{
    QTcpServer peerServer;
    // Listens before the device starts, so the first attempt succeeds and no retry mark is needed.
    ASSERT_TRUE(peerServer.listen(QHostAddress::LocalHost, port));
    dev = make(0, "13 10");
    // Independent of the delimiter that make set: the end frame is appended when sending, the
    // delimiter cuts what is received. "PING" therefore leaves as 6 bytes.
    dev->DeviceAs<TPureTCP>().EndFrameText = "13 10";
    start(*dev);
    ASSERT_TRUE(WaitUntil([&] {
        dev->Step();
        return dev->Out("CN") == kHigh && peerServer.hasPendingConnections();
    }));
    QTcpSocket* s = peerServer.nextPendingConnection();
    QByteArray got;
    QObject::connect(s, &QTcpSocket::readyRead, s, [&] { got += s->readAll(); });

    dev->SetText(dev->InputIndex("$TX"), "PING");
    pulse(*dev, "|SND");
    ASSERT_TRUE(WaitUntil([&] { return got.size() >= 6; }));
    EXPECT_EQ(got, QByteArray("PING\r\n"));

    s->write("PONG\r\nnext\r\n");
    s->flush();
    AnsiString text;
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "PONG");
    ASSERT_TRUE(receive(*dev, text));
    EXPECT_EQ(text, "next");
}

TEST_F(RawTcpDevice, ClientRetriesOncePerMarkAtSecondsZeroAndThirty)
{
    dev = make(0);
    start(*dev);
    auto client = dev->DeviceAs<TPureTCP>().Client();
    ASSERT_TRUE(client);
    // The attempt made at the start fails because nobody listens; it is the first one counted.
    ASSERT_TRUE(WaitUntil([&] { return client->GetState() == TcpClientBase::State::Unconnected; }));
    EXPECT_EQ(client->ConnectAttempts(), 1);
    dev->Step(20);
    EXPECT_EQ(client->ConnectAttempts(), 1);
    EXPECT_EQ(dev->Out("CN"), kLow);

    clock.now = at(30);
    ASSERT_TRUE(WaitUntil([&] {
        dev->Step();
        // The state alone would already hold before the retry begins, so the count has to reach 2
        // as well.
        return client->GetState() == TcpClientBase::State::Unconnected && client->ConnectAttempts() == 2;
    }));
    dev->Step(50); // the same mark: no further attempt
    EXPECT_EQ(client->ConnectAttempts(), 2);

    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress::LocalHost, port));
    // A listener is there now, but second 31 is no mark, so the count stays at 2.
    clock.now = at(31);
    dev->Step(5);
    EXPECT_EQ(client->ConnectAttempts(), 2);
    // The clock goes back from second 31 to 0. That is a different mark from the last one used, so
    // the third attempt follows and succeeds.
    clock.now = at(0);
    ASSERT_TRUE(WaitUntil([&] {
        dev->Step();
        return dev->Out("CN") == kHigh && peerServer.hasPendingConnections();
    }));
    EXPECT_EQ(client->ConnectAttempts(), 3);

    // The peer goes away: "Connected" falls, and a send on the dead link does not disturb the step.
    delete peerServer.nextPendingConnection();
    peerServer.close();
    // Leaves the mark at second 0, so that no retry mixes with the loss of the link.
    clock.now = at(1);
    ASSERT_TRUE(WaitUntil([&] {
        dev->Step();
        return dev->Out("CN") == kLow;
    }));
    pulse(*dev, "|SND");
    EXPECT_EQ(dev->Out("CN"), kLow);
}

TEST_F(RawTcpDevice, AMessageAskedForWhileTheLinkIsDownGoesOutWithTheTextOfItsEdge)
{
    dev = make(0);
    dev->DeviceAs<TPureTCP>().EndFrameText = "13 10";
    start(*dev);
    auto client = dev->DeviceAs<TPureTCP>().Client();
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return client->GetState() == TcpClientBase::State::Unconnected; }));

    // The edge comes while nobody listens; the circuit writes another text before the peer is back.
    dev->SetText(dev->InputIndex("$TX"), "Alarm 1");
    pulse(*dev, "|SND");
    dev->SetText(dev->InputIndex("$TX"), "Alarm 2");
    // The new text is on the pin during these steps but has no edge, so it must not replace the
    // stored "Alarm 1".
    dev->Step(5);

    QTcpServer peerServer;
    ASSERT_TRUE(peerServer.listen(QHostAddress::LocalHost, port));
    QByteArray got;
    // The client connects at a time of its own during the wait below, so the socket is taken over
    // and read in handlers.
    QObject::connect(&peerServer, &QTcpServer::newConnection, &peerServer, [&] {
        QTcpSocket* s = peerServer.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&got, s] { got += s->readAll(); });
    });
    // The retry mark brings the link up, and the stored message follows without a new edge: 7
    // characters and CR LF make 9 bytes.
    clock.now = at(30);
    ASSERT_TRUE(WaitUntil([&] {
        dev->Step();
        return got.size() >= 9;
    }));
    // Once, as it was at the edge; the later text waits for its own edge.
    dev->Step(5);
    // Succeeds by timing out: for 300 ms nothing may arrive after the first message.
    EXPECT_FALSE(WaitUntil([&] { return got.size() > 9; }, 300));
    EXPECT_EQ(got, QByteArray("Alarm 1\r\n"));

    pulse(*dev, "|SND");
    ASSERT_TRUE(WaitUntil([&] { return got.size() >= 18; }));
    EXPECT_EQ(got, QByteArray("Alarm 1\r\nAlarm 2\r\n"));
}

TEST_F(RawTcpDevice, OverlongTextsAreCutAndReported)
{
    // Must exist before the device starts, since the frame text is parsed and reported then.
    MessageCapture messages;
    dev = make(1);
    TPureTCP& d = dev->DeviceAs<TPureTCP>();
    AnsiString longFrame;
    // Gives 300 byte codes, of which the frame keeps 255; the cut is reported in a single message.
    for (int i = 0; i < 300; ++i)
        longFrame += "65 ";
    d.StartFrameText = longFrame;
    start(*dev);
    EXPECT_TRUE(d.FramesCut);
    EXPECT_EQ(d.StartFrame.count, 255);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), AnsiToQ(ByteSequenceCutNote()));

    Peer peer;
    ASSERT_TRUE(connectPeer(peer, *dev));
    dev->SetText(dev->InputIndex("$TX"), AnsiString(1500, 'x'));
    pulse(*dev, "|SND");
    ASSERT_TRUE(peer.WaitReceived(255 + kRawMaxTransmitText));
    // Waits past the expected size, so that surplus bytes would show in the count below.
    QTest::qWait(30);
    EXPECT_EQ(peer.received.size(), 255 + kRawMaxTransmitText);
    EXPECT_EQ(d.CutTransmits, 1);
}

TEST_F(RawTcpDevice, StreamAndConnectionKeepTheSettings)
{
    auto d = NewObject<TPureTCP>();
    // The values differ from a new device's defaults, such as port 4000 against 31000 and timeout
    // 2500 against 1000, so a field lost in the stream shows up.
    d->Role = 1;
    d->Host = "10.1.2.3";
    d->TcpPort = 4000;
    d->ReceiveMode = RawFixed;
    d->FixedLength = 12;
    d->DelimiterText = "13 10";
    d->StartFrameText = "\"<\"";
    d->EndFrameText = "$3E";
    d->ResponseTimeout = 2500;
    QByteArray bytes;
    {
        // The block ends the writer and its buffer before the bytes are read back.
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        d->writeToStream(w);
    }
    auto e = NewObject<TPureTCP>();
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        e->readFromStream(r);
    }
    EXPECT_EQ(e->Role, 1);
    EXPECT_EQ(e->Host, "10.1.2.3");
    EXPECT_EQ(e->TcpPort, 4000);
    EXPECT_EQ(e->ReceiveMode, RawFixed);
    EXPECT_EQ(e->FixedLength, 12);
    EXPECT_EQ(e->DelimiterText, "13 10");
    EXPECT_EQ(e->StartFrameText, "\"<\"");
    EXPECT_EQ(e->EndFrameText, "$3E");
    EXPECT_EQ(e->ResponseTimeout, 2500);
    EXPECT_EQ(e->OutputCount, 3);

    QTemporaryDir dir;
    IniFile ini(dir.filePath("hw.ini"));
    d->SaveConnection(ini, "Dev");
    EXPECT_EQ(ini.ReadString("Dev", "Name"), QStringLiteral("$TCP"));
    EXPECT_EQ(ini.ReadString("Dev", "ADDRESS"), QStringLiteral("10.1.2.3"));
    auto f = NewObject<TPureTCP>();
    f->LoadConnection(ini, "Dev");
    EXPECT_EQ(f->Host, "10.1.2.3");
    // A missing section does not keep the host loaded before; it sets "0".
    f->LoadConnection(ini, "Missing");
    EXPECT_EQ(f->Host, "0");
}

TEST_F(RawTcpDevice, DialogRowsAndApply)
{
    auto h = make(0);
    TPureTCP& d = h->DeviceAs<TPureTCP>();
    PageRecorder pages;
    // Runs inside EditProperties and plays the user: it finds the rows, changes them and checks
    // which are enabled.
    pages.fill = [&](TPropPage& page) {
        auto* type = PageRecorder::Find<TComboProp>(page, Translate("Typ"));
        auto* mode = PageRecorder::Find<TComboProp>(page, "Synchronisation");
        auto* portRow = PageRecorder::Find<TEditProp>(page, "Port [TCP]");
        // Leaves only this lambda when it fails; the test goes on after EditProperties.
        ASSERT_TRUE(type && mode && portRow);
        auto* host = PageRecorder::Find<TEditProp>(page, "Host");
        auto* delimiter = PageRecorder::Find<TSyncProp>(page, Translate("Trennzeichen"));
        auto* fixed = PageRecorder::Find<TSpinProp>(page, Translate("Fest") + " (n Bytes)");
        ASSERT_TRUE(host && delimiter && fixed);
        EXPECT_TRUE(d.HostRowEnabled);
        EXPECT_TRUE(d.DelimiterRowEnabled);
        EXPECT_FALSE(d.FixedRowEnabled);
        // The page's rows follow the role and the receive mode.
        EXPECT_EQ((std::vector<bool>{host->Enabled, delimiter->Enabled, fixed->Enabled}),
                  (std::vector<bool>{true, true, false}));
        type->ItemIndex = 1;
        type->Edited();
        mode->ItemIndex = RawFixed;
        mode->Edited();
        EXPECT_EQ((std::vector<bool>{host->Enabled, delimiter->Enabled, fixed->Enabled}),
                  (std::vector<bool>{false, false, true}));
        EXPECT_FALSE(d.HostRowEnabled);
        EXPECT_FALSE(d.DelimiterRowEnabled);
        EXPECT_TRUE(d.FixedRowEnabled);
        // Set without Edited; the port reaches the device when the dialog is applied.
        portRow->Text = "31001";
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    ASSERT_EQ(pages.pages.size(), 1u);
    const std::vector<AnsiString> expected{"TCP",
                                           Translate("Typ"),
                                           "Host",
                                           "Port [TCP]",
                                           "RX",
                                           "Synchronisation",
                                           Translate("Trennzeichen"),
                                           Translate("Fest") + " (n Bytes)",
                                           "TX",
                                           Translate("Rahmen"),
                                           Translate("Optionen")};
    std::vector<AnsiString> shown;
    for (const auto& row : pages.pages[0].rows)
        shown.push_back(row.caption);
    // Rows after the expected ones are not compared. A shorter list is filled with empty captions
    // and then fails the comparison.
    shown.resize(expected.size());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(d.Role, 1);
    EXPECT_EQ(d.ReceiveMode, RawFixed);
    EXPECT_EQ(d.TcpPort, 31001);
}
