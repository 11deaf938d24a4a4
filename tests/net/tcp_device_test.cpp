/*
 * Runs TTCP devices in the server and client role against each other in one process, over real
 * sockets on the loopback address. Each harness is stepped by hand and the clock is set by the
 * test, while the network delivers in its own time, so results are mostly awaited by stepping
 * until a condition holds. A run needs the server device started first, then the servers
 * activated, then the client started. A raw peer replaces the client where the bytes themselves
 * matter, and the last tests cover the settings dialog and the stream format.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "net/register_net.h"
#include "net/tcp_device.h"
#include "net_test_support.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The length is passed along because a packet may contain zero bytes, and the result is a copy
// that does not depend on b.
QByteArray wire(const LinkBytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Valid for seconds 0 to 59. Date, hour and minute stay fixed, so going from at(5) to at(0) sets
// the clock back.
QDateTime at(int second)
{
    return QDateTime(QDate(2024, 1, 1), QTime(12, 0, second));
}

// Members are destroyed in reverse order: the harnesses go before the scoped clock, that before
// the clock it points to, and the registries after them.
class TcpDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterNetClasses();
        // The tests below expect a reconnect at seconds 0 and 40 and none at 6, 19, 21 or 39.
        // Starting at 5 keeps a reconnect from happening before a test moves the clock.
        clock.now = at(5);
        // The empty hook takes the place of real sleeping. The previous one is kept, because the
        // hook is global and TearDown has to put it back.
        m_sleep = SetSleepHook([](int) {});
        port = FreeLoopbackPort();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        // A harness is null if the test did not build it, and a test may have stopped one itself.
        // Devices stop before the registries are cleared, since a running device still holds its
        // endpoint.
        for (auto* h : {server.get(), client.get()})
            if (h && h->Running())
                h->Stop();
        DeactivateAndClearTcpRegistries();
        SetSleepHook(m_sleep);
        SetRunActive(false);
    }

    // Starts the server device, lets the shell activate the servers, then starts the client device.
    void startBoth()
    {
        // The server device must have started by the time the servers are activated, and the port
        // must be listening before the client connects. Otherwise the first attempt fails and the
        // client waits for a later mark of the clock.
        server->Start();
        ActivateTcpServers();
        client->Start();
    }
    void stepBoth(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            server->Step();
            client->Step();
        }
    }
    bool stepUntil(const std::function<bool()>& done)
    {
        // The steps are part of the polled condition, so their number varies from run to run. Use
        // it for states that further steps do not undo, and stepBoth where the number of steps
        // matters.
        return WaitUntil([&] {
            stepBoth();
            return done();
        });
    }
    // Both accessors dereference the harness, so the test must have built it first.
    TTCP& serverDevice() { return server->DeviceAs<TTCP>(); }
    TTCP& clientDevice() { return client->DeviceAs<TTCP>(); }

    ScopedRegistries registries;
    SteppingClock clock;
    ScopedClock scopedClock{&clock};
    std::uint16_t port = 0;
    std::unique_ptr<DeviceHarness> server, client;

private:
    std::function<void(int)> m_sleep;
};

// A harness around a device configured before the component adopts its pins.
std::unique_ptr<DeviceHarness> harnessFor(std::uint8_t role, std::uint16_t port, int channel, int signal)
{
    // The settings have to be made here, because the move below gives the device away. The signal
    // type goes through its setter since that also lays out the pins, and a channel above 255
    // would wrap in the cast.
    auto d = NewObject<TTCP>();
    d->Role = role;
    d->TcpPort = port;
    d->Channel = std::uint8_t(channel);
    d->SetSignalType(signal);
    return std::make_unique<DeviceHarness>(std::move(d));
}

} // namespace

TEST_F(TcpDevice, NewDeviceHasTheLinkLayout)
{
    auto d = NewObject<TTCP>();
    EXPECT_EQ(d->Name, "Marlivox TCP");
    EXPECT_EQ(d->BiboName(), "Marlivox TCP");
    EXPECT_EQ(d->Praefix(), "TCP");
    EXPECT_EQ(d->TcpPort, 30000);
    EXPECT_EQ(d->Host, "127.0.0.1");
    EXPECT_EQ(d->BaseAddress, 3389);
    EXPECT_EQ(d->HelpContext, 35990);
    ASSERT_EQ(d->Ports.size(), 2u);
    EXPECT_EQ(d->TransmitPort().Name, "Tranmit");
    EXPECT_EQ(d->ReceivePort().Name, "Receive");
    EXPECT_EQ(d->GetOutputPinLabel(0), "TX");
    EXPECT_EQ(d->GetOutputPinLabel(1), "EN");
    EXPECT_EQ(d->GetInputPinLabel(0), "RX");
    EXPECT_EQ(d->GetInputPinLabel(1), "CN");
    // Digital has 16 bit pins plus one control pin, hence 17. The control pins move from index 1
    // to index 16, behind the bits.
    d->SetSignalType(TcpDigital);
    EXPECT_EQ(d->OutputCount, 17);
    EXPECT_EQ(d->GetOutputPinName(15), "Transmit 15");
    EXPECT_EQ(d->GetOutputPinLabel(16), "EN");
    EXPECT_EQ(d->GetInputPinName(0), "Receive 0");
    EXPECT_EQ(d->GetInputPinLabel(16), "CN");
}

TEST_F(TcpDevice, TwoInstancesExchangeAnalogueValuesBothWays)
{
    server = harnessFor(TcpServerRole, port, 7, TcpAnalog);
    client = harnessFor(TcpClientRole, port, 7, TcpAnalog);
    // The component's inputs are the device's output pins and the other way round: TX and EN are
    // set as inputs, RX and CN are read as outputs.
    server->SetLogic(server->InputIndex("EN"), true);
    server->Set(server->InputIndex("TX"), 1.5L);
    client->SetLogic(client->InputIndex("EN"), true);
    client->Set(client->InputIndex("TX"), 3.25L);
    startBoth();

    // The two sides send different values, so a device that merely showed its own input would not
    // pass. 1.5 and 3.25 have exact binary forms, which makes the comparison with == sound.
    ASSERT_TRUE(stepUntil([&] {
        return client->Out("CN") == kHigh && server->Out("CN") == kHigh && server->Out("RX") == 3.25L &&
               client->Out("RX") == 1.5L;
    }));

    // The second exchange shows that later changes travel too, and the counts below that it took
    // no further server or client object.
    client->Set(client->InputIndex("TX"), -4.0L);
    server->Set(server->InputIndex("TX"), 2.0L);
    ASSERT_TRUE(stepUntil([&] { return server->Out("RX") == -4.0L && client->Out("RX") == 2.0L; }));
    EXPECT_EQ(TServers::Count(), 1);
    EXPECT_EQ(TClients::Count(), 1);
}

TEST_F(TcpDevice, DigitalChannelsCarryTheWordPlusATenth)
{
    server = harnessFor(TcpServerRole, port, 3, TcpDigital);
    client = harnessFor(TcpClientRole, port, 3, TcpDigital);
    // Open inputs read high: every bit is driven.
    for (int i = 0; i < 16; ++i) {
        client->SetLogic(client->InputIndex("TX" + std::to_string(i)), false);
        server->SetLogic(server->InputIndex("TX" + std::to_string(i)), false);
    }
    client->SetLogic(client->InputIndex("EN"), true);
    client->SetLogic(client->InputIndex("TX0"), true);
    client->SetLogic(client->InputIndex("TX15"), true);
    server->SetLogic(server->InputIndex("EN"), true);
    server->SetLogic(server->InputIndex("TX2"), true);
    startBoth();

    // A packet carries the whole word, so once one bit of it has arrived the others can be checked
    // without waiting.
    ASSERT_TRUE(stepUntil([&] { return server->Out("RX15") == kHigh && client->Out("RX2") == kHigh; }));
    // Bits 0 and 15 give 1 + 32768 = 32769, and the tenth on top makes 32769.1.
    EXPECT_EQ(serverDevice().Server()->ChannelValue(3), 32769.1);
    EXPECT_EQ(server->Out("RX0"), kHigh);
    EXPECT_EQ(server->Out("RX1"), kLow);
    EXPECT_EQ(server->Out("CN"), kHigh);
    EXPECT_EQ(client->Out("RX0"), kLow);
    EXPECT_EQ(client->Out("CN"), kHigh);
}

TEST_F(TcpDevice, KillingTheServerDropsConnectedAndTheClientReconnectsOnTheNextMark)
{
    server = harnessFor(TcpServerRole, port, 1, TcpAnalog);
    client = harnessFor(TcpClientRole, port, 1, TcpAnalog);
    server->SetLogic(server->InputIndex("EN"), true);
    server->Set(server->InputIndex("TX"), 1.0L);
    client->SetLogic(client->InputIndex("EN"), true);
    client->Set(client->InputIndex("TX"), 2.0L);
    startBoth();
    ASSERT_TRUE(stepUntil([&] { return client->Out("RX") == 1.0L && server->Out("RX") == 2.0L; }));

    // These are the same objects the devices use, so the test can cut the link and count attempts
    // without stopping either device.
    std::shared_ptr<TMxServer> endpoint = serverDevice().Server();
    std::shared_ptr<TMxClient> connection = clientDevice().Client();
    endpoint->SetActive(false);
    ASSERT_TRUE(stepUntil([&] { return client->Out("CN") == kLow && server->Out("CN") == kLow; }));
    // The count is taken after both sides have seen the loss, so that it covers what came before
    // and the checks below measure new attempts alone.
    const int attempts = connection->ConnectAttempts();

    // Both sides change while the link is down; the server takes its change over without sending it.
    client->Set(client->InputIndex("TX"), 6.0L);
    server->Set(server->InputIndex("TX"), 7.0L);
    endpoint->SetActive(true);
    // The clock jumps from 19 to 21, so the client never sees second 20, and the count must still
    // stand. Twenty steps at each time show that repeated steps do not start an attempt either.
    for (int s : {6, 19, 21, 39}) {
        clock.now = at(s);
        stepBoth(20);
    }
    QTest::qWait(50);
    stepBoth(5);
    EXPECT_EQ(connection->ConnectAttempts(), attempts);
    EXPECT_EQ(client->Out("CN"), kLow);

    // One round is enough and nothing is awaited before the check: an attempt counts when it
    // starts, not when it succeeds.
    clock.now = at(40);
    stepBoth();
    EXPECT_EQ(connection->ConnectAttempts(), attempts + 1);
    // After reconnecting the client sends its value and asks for the server's, which the server sends
    // although it did not change since.
    ASSERT_TRUE(stepUntil([&] {
        return client->Out("CN") == kHigh && server->Out("RX") == 6.0L && client->Out("RX") == 7.0L;
    }));
    // Still within second 40: no further attempt.
    stepBoth(10);
    EXPECT_EQ(connection->ConnectAttempts(), attempts + 1);
}

TEST_F(TcpDevice, AClientStartedBeforeItsServerConnectsOnTheNextMark)
{
    client = harnessFor(TcpClientRole, port, 2, TcpAnalog);
    client->SetLogic(client->InputIndex("EN"), true);
    client->Set(client->InputIndex("TX"), 8.0L);
    client->Start();
    auto connection = client->DeviceAs<TTCP>().Client();
    // Nothing listens on the port yet, so the first attempt has to fail. Waiting for that makes
    // sure the later connection comes from a new attempt.
    ASSERT_TRUE(WaitUntil([&] { return connection->GetState() == TcpClientBase::State::Unconnected; }));
    client->Step();
    EXPECT_EQ(client->Out("CN"), kLow);

    server = harnessFor(TcpServerRole, port, 2, TcpAnalog);
    server->Start();
    ActivateTcpServers();
    // The clock goes back from second 5 to 0 and the client still connects, so the mark depends on
    // the second shown and not on time elapsed.
    clock.now = at(0);
    ASSERT_TRUE(stepUntil([&] { return client->Out("CN") == kHigh && server->Out("RX") == 8.0L; }));
}

TEST_F(TcpDevice, TransmitEnableLowSendsNothingButReceivingGoesOn)
{
    server = harnessFor(TcpServerRole, port, 4, TcpAnalog);
    client = harnessFor(TcpClientRole, port, 4, TcpAnalog);
    client->SetLogic(client->InputIndex("EN"), false);
    client->Set(client->InputIndex("TX"), 9.0L);
    server->SetLogic(server->InputIndex("EN"), true);
    server->Set(server->InputIndex("TX"), 0.0L);
    startBoth();
    // CN goes high on both sides although the client's EN is low: it reports the link, not the
    // permission to send.
    ASSERT_TRUE(stepUntil([&] { return client->Out("CN") == kHigh && server->Out("CN") == kHigh; }));
    server->Set(server->InputIndex("TX"), 5.5L);
    ASSERT_TRUE(stepUntil([&] { return client->Out("RX") == 5.5L; }));
    // Checked at once, the test would pass even with a 9.0 still on its way. The wait and the
    // extra steps give such a value time to show.
    QTest::qWait(30);
    stepBoth(3);
    EXPECT_EQ(server->Out("RX"), 0.0L);
}

TEST_F(TcpDevice, ServerAnswersRequestsAndNeverHoldsAChangeBackForAnotherChannel)
{
    server = harnessFor(TcpServerRole, port, 7, TcpAnalog);
    server->SetLogic(server->InputIndex("EN"), true);
    server->Set(server->InputIndex("TX"), 1.0L);
    server->Start();
    ActivateTcpServers();
    server->Step(); // no connection: nothing goes out, and nothing counts as sent

    // A peer that connects gets the value held, without asking.
    Peer peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(WaitUntil([&] {
        server->Step();
        // One packet is 16 bytes. The whole buffer is compared with a single packet, so surplus
        // bytes received by then fail the test too.
        return server->Out("CN") == kHigh && peer.received.size() >= 16;
    }));
    EXPECT_EQ(peer.received, wire(EncodeLinkValue(7, 1.0L)));
    peer.received.clear();
    // A request for a channel no device serves stays pending; the change on channel 7 still goes out.
    peer.Send(wire(EncodeLinkRequest(9)));
    // The server is not stepped here: the request is noted when it arrives, without help from a
    // device.
    ASSERT_TRUE(WaitUntil([&] { return serverDevice().Server()->RequestPending(9); }));
    server->Set(server->InputIndex("TX"), 2.0L);
    // A single step has to send the change. A loop would hide a delay caused by the pending
    // request for channel 9.
    server->Step();
    ASSERT_TRUE(peer.WaitReceived(16));
    EXPECT_EQ(peer.received, wire(EncodeLinkValue(7, 2.0L)));

    // A request for channel 7 is answered with the unchanged value, once.
    peer.received.clear();
    peer.Send(wire(EncodeLinkRequest(7)));
    ASSERT_TRUE(WaitUntil([&] {
        server->Step();
        return peer.received.size() >= 16;
    }));
    // More steps and a pause give a second answer the chance to arrive. It would make the buffer
    // 32 bytes long and fail the comparison.
    server->Step(3);
    QTest::qWait(30);
    EXPECT_EQ(peer.received, wire(EncodeLinkValue(7, 2.0L)));
}

TEST_F(TcpDevice, ClientDevicesOnOneHostAndPortShareTheConnection)
{
    auto endpoint = TServers::ServerForPort(port);
    ActivateTcpServers();
    // These harnesses are local, so TearDown does not know them and the test stops them itself.
    auto a = harnessFor(TcpClientRole, port, 3, TcpAnalog);
    auto b = harnessFor(TcpClientRole, port, 4, TcpAnalog);
    a->Start();
    b->Start();
    EXPECT_EQ(TClients::Count(), 1);
    EXPECT_EQ(a->DeviceAs<TTCP>().Client(), b->DeviceAs<TTCP>().Client());
    // The server must have taken the connection before it sends, or the two values would have no
    // receiver.
    ASSERT_TRUE(WaitUntil([&] { return endpoint->ConnectionCount() == 1; }));
    endpoint->SendValue(3, 1.25L);
    endpoint->SendValue(4, 2.5L);
    ASSERT_TRUE(WaitUntil([&] {
        a->Step();
        b->Step();
        return a->Out("RX") == 1.25L && b->Out("RX") == 2.5L;
    }));
    a->Stop();
    b->Stop();
    EXPECT_FALSE(a->DeviceAs<TTCP>().Client());
}

TEST_F(TcpDevice, RunStopClosesTheClientAndClearsTheRegistries)
{
    server = harnessFor(TcpServerRole, port, 0, TcpAnalog);
    client = harnessFor(TcpClientRole, port, 0, TcpAnalog);
    startBoth();
    ASSERT_TRUE(stepUntil([&] { return client->Out("CN") == kHigh && server->Out("CN") == kHigh; }));
    // A weak pointer watches the server without keeping it alive. A shared one would make the
    // check for expired() below fail.
    std::weak_ptr<TMxServer> endpoint = serverDevice().Server();
    client->Stop();
    ASSERT_TRUE(WaitUntil([&] {
        server->Step();
        return server->Out("CN") == kLow;
    }));
    server->Stop();
    // TearDown makes the same call again, so clearing has to work on empty registries as well.
    DeactivateAndClearTcpRegistries();
    EXPECT_TRUE(endpoint.expired());
    EXPECT_EQ(TServers::Count(), 0);
    EXPECT_EQ(TClients::Count(), 0);
}

TEST_F(TcpDevice, DialogOffersOnlyPortHostAndChannelDuringARun)
{
    const auto rows = [](TTCP& d) {
        auto page = d.CreateConfigDialog();
        // The device gets a plain pointer to a page owned by this lambda. It is reset before the
        // return, because the page is destroyed there.
        d.Dialog = page.get();
        d.getKonfigData();
        std::vector<AnsiString> captions;
        for (auto& r : page->RowList)
            captions.push_back(r->RowCaption);
        d.RestoreConfig();
        d.Dialog = nullptr;
        return captions;
    };
    auto d = NewObject<TTCP>();
    EXPECT_EQ(rows(*d),
              (std::vector<AnsiString>{Translate("Typ"), "Port [TCP]", "Host", Translate("Übertragung"),
                                       Translate("Kanal"), Translate("Signal")}));
    // During a run the rows for role and signal type drop out, leaving four of six. The signal
    // type would change the pins of a running device.
    d->EditRunning = true;
    EXPECT_EQ(rows(*d),
              (std::vector<AnsiString>{"Port [TCP]", "Host", Translate("Übertragung"), Translate("Kanal")}));
}

TEST_F(TcpDevice, DialogAppliesSettingsAndFollowsTheSignalTypeWhileOpen)
{
    auto h = harnessFor(TcpClientRole, 30000, 0, TcpAnalog);
    TTCP& d = h->DeviceAs<TTCP>();
    PageRecorder pages;
    pages.fill = [&](TPropPage& page) {
        auto* type = PageRecorder::Find<TComboProp>(page, Translate("Typ"));
        auto* signal = PageRecorder::Find<TComboProp>(page, Translate("Signal"));
        auto* portRow = PageRecorder::Find<TEditProp>(page, "Port [TCP]");
        auto* channel = PageRecorder::Find<TSpinProp>(page, Translate("Kanal"));
        // A failing ASSERT leaves just this lambda, not the test, and needs it to return void.
        ASSERT_TRUE(type && signal && portRow && channel);
        auto* host = PageRecorder::Find<TEditProp>(page, "Host");
        ASSERT_TRUE(host);
        EXPECT_TRUE(host->Enabled);
        // Setting ItemIndex does not count as user input. Edited() triggers the reaction, here
        // disabling the host row, which a server does not need.
        type->ItemIndex = TcpServerRole;
        type->Edited();
        EXPECT_FALSE(host->Enabled);
        EXPECT_FALSE(d.HostRowEnabled);
        signal->ItemIndex = TcpDigital;
        signal->Edited();
        EXPECT_EQ(d.OutputCount, 17); // the pin list follows at once
        // The port keeps 16 bits: 65546 - 65536 = 10, the value expected below. No Edited() is
        // needed, as the text is taken over when the page is accepted.
        portRow->Text = "65546";
        channel->SetValue(200);
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(d.Role, TcpServerRole);
    EXPECT_EQ(d.SignalType, TcpDigital);
    EXPECT_EQ(d.TcpPort, 10);
    EXPECT_EQ(d.Channel, 200);
    // An index of 0 or more means the component has the pin, so it has adopted the digital layout
    // and not just the device.
    EXPECT_GE(h->InputIndex("TX15"), 0);

    // Cancel restores the record, pins included.
    pages.answer = kPropCancel;
    // The switch to analogue takes effect while the page is open, so cancelling has to bring back
    // the 17 pins as well as the type.
    pages.fill = [&](TPropPage& page) {
        auto* signal = PageRecorder::Find<TComboProp>(page, Translate("Signal"));
        signal->ItemIndex = TcpAnalog;
        signal->Edited();
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
    EXPECT_EQ(d.SignalType, TcpDigital);
    EXPECT_EQ(d.OutputCount, 17);
}

TEST_F(TcpDevice, StreamKeepsSettingsAndRepairsPinsThatDoNotFitTheType)
{
    auto d = NewObject<TTCP>();
    d->Role = TcpServerRole;
    d->Host = "host.example";
    d->TcpPort = 31234;
    d->Channel = 201;
    d->SetSignalType(TcpDigital);
    QByteArray bytes;
    {
        // The inner scope destroys the writer before the buffer beneath it, and both before the
        // bytes are read.
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        d->writeToStream(w);
    }
    auto e = NewObject<TTCP>();
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        e->readFromStream(r);
    }
    EXPECT_EQ(e->Role, TcpServerRole);
    EXPECT_EQ(e->Host, "host.example");
    EXPECT_EQ(e->TcpPort, 31234);
    EXPECT_EQ(e->Channel, 201);
    EXPECT_EQ(e->SignalType, TcpDigital);
    EXPECT_EQ(e->OutputCount, 17);
    EXPECT_EQ(e->TransmitPort().Name, "Tranmit");

    // A record whose pins do not fit its type: the device builds its own.
    e->TransmitPort().FreePins();
    // The record still says digital, which needs 17 pins per port, but now holds too few in both.
    // The reader must go by the type and not by the stored pins.
    e->ReceivePort().Pins.resize(3);
    QByteArray damaged;
    {
        QBuffer buf(&damaged);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        e->writeToStream(w);
    }
    auto f = NewObject<TTCP>();
    {
        QBuffer buf(&damaged);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        f->readFromStream(r);
    }
    EXPECT_EQ(f->TransmitPort().Pins.size(), 17u);
    EXPECT_EQ(f->ReceivePort().Pins.size(), 17u);
}
