// DDE over a private session bus: the program's service publishes server items, `gdbus` reads and pokes
// them, and clients link to them, hear their changes and poke into them.

#include "components/comm/dde.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "components/comm/register_comm.h"
#include "core/sheet.h"
#include "platform/clock.h"
#include "platform/dde_bus.h"
#include "platform/text.h"
#include "support/step_runner.h"

namespace mx {
namespace {

// Each wait ends as soon as the peer is there.
constexpr int kPeerStartMs = 60000;

class DdeBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        daemon->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        // Generous for a machine busy with other work: a slow start is no missing daemon.
        if (!daemon->waitForStarted(kPeerStartMs) || !daemon->waitForReadyRead(kPeerStartMs))
            return;
        address = daemon->readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        RegisterCommComponents();
        serviceStarted = StartProgramDdeService();
    }
    static void TearDownTestSuite()
    {
        StopDdeService();
        daemon->kill();
        daemon->waitForFinished(3000);
        delete daemon;
    }
    void SetUp() override
    {
        if (address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(serviceStarted);
    }

    // Runs gdbus while this process keeps serving the bus; answers its output.
    static QString gdbus(const QString& method, const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("gdbus"), QStringList{"call", "--session", "--dest", DdeBusName(service()),
                                                     "--object-path", "/DDE", "--method",
                                                     QStringLiteral("dde.Conversation.") + method} +
                                             args);
        QElapsedTimer t;
        t.start();
        while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            p.waitForFinished(10);
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
               QString::fromUtf8(p.readAllStandardError()).trimmed();
    }
    static QString service() { return ProgramDdeServiceName(QCoreApplication::applicationFilePath()); }
    static void pump(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    static inline QProcess* daemon = nullptr;
    static inline QByteArray address;
    static inline bool serviceStarted = false;
};

TEST_F(DdeBus, ServerItemsAreReadAndPokedFromOutside)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    TPlatine sheet;
    auto* server = sheet.AddNew<TBT_DDE_Server>();
    EXPECT_EQ(gdbus("Request", {"MAIN_DDES1_S3"}), "('0',)");
    EXPECT_TRUE(gdbus("Request", {"MAIN_DDES1_S4"}).contains("NoItem"));

    test::StepRunner r(*server);
    r.SetText(2, "hello");
    r.Reset();
    // One item per turn, at least 1 ms apart; a server that updated passes its next turn: S1, -, S2.
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceUs(i == 0 ? 2000 : 1000);
        r.Step();
        clock.AdvanceUs(500); // too early: nothing happens
        r.Step();
    }
    EXPECT_EQ(gdbus("Request", {"MAIN_DDES1_S2"}), "('hello',)");

    EXPECT_EQ(gdbus("Poke", {"MAIN_DDES1_S0", "from outside"}), "()");
    EXPECT_EQ(server->ItemTexts()[0], "from outside");
}

TEST_F(DdeBus, ServersUpdateOneItemPerTurnInTurn)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    TPlatine sheet;
    auto* a = sheet.AddNew<TBT_DDE_Server>();
    auto* b = sheet.AddNew<TBT_DDE_Server>();
    a->SetInputCount(3);
    test::StepRunner ra(*a), rb(*b);
    for (int i = 0; i < 3; ++i)
        ra.SetText(i, "a" + std::to_string(i));
    for (int i = 0; i < 4; ++i)
        rb.SetText(i, "b" + std::to_string(i));
    ra.Reset();
    rb.Reset();
    std::vector<AnsiString> order;
    auto snapshot = [&](TBT_DDE_Server* s, std::vector<AnsiString>& before) {
        for (std::size_t i = 0; i < before.size(); ++i)
            if (s->ItemTexts()[i] != before[i])
                order.push_back(s->ItemName(int(i)));
        before = s->ItemTexts();
    };
    a->RefreshItems();
    b->RefreshItems();
    std::vector<AnsiString> sa = a->ItemTexts(), sb = b->ItemTexts();
    for (int step = 0; step < 12; ++step) {
        clock.AdvanceMs(2);
        ra.Step();
        snapshot(a, sa);
        rb.Step();
        snapshot(b, sb);
    }
    const std::vector<AnsiString> want = {"MAIN_DDES1_S1", "MAIN_DDES2_S1", "MAIN_DDES1_S2", "MAIN_DDES2_S2",
                                          "MAIN_DDES1_S0", "MAIN_DDES2_S3", "MAIN_DDES1_S1", "MAIN_DDES2_S0"};
    // The texts of S1 repeat unchanged and are not rewritten.
    std::vector<AnsiString> changed(want.begin(), want.begin() + 6);
    changed.push_back("MAIN_DDES2_S0");
    EXPECT_EQ(order, changed);
}

TEST_F(DdeBus, ClientsLinkAtRunStartShareConversationsHearChangesAndPoke)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    TPlatine serverSheet;
    auto* server = serverSheet.AddNew<TBT_DDE_Server>();
    server->SetItemText(1, "first");

    TPlatine sheet;
    auto* client = sheet.AddNew<TBT_DDE_Client>();
    auto* same = sheet.AddNew<TBT_DDE_Client>();
    auto* poke = sheet.AddNew<TBT_DDE_Client_Poke>();
    auto* otherCase = sheet.AddNew<TBT_DDE_Client>();
    for (TBT_DDE_Client* c : std::initializer_list<TBT_DDE_Client*>{client, same, poke, otherCase}) {
        c->Service = QToAnsi(service());
        c->Topic = "DDE";
        c->ItemName = "MAIN_DDES1_S1";
    }
    otherCase->Topic = "dde";
    poke->ItemName = "MAIN_DDES1_S2";

    // The run's link step is installed with the family.
    sheet.PrepareSimulation();
    EXPECT_TRUE(client->Connected);
    EXPECT_EQ(client->Conversation, same->Conversation);
    EXPECT_NE(client->Conversation, otherCase->Conversation);
    EXPECT_FALSE(otherCase->Connected) << "topics are compared exactly; \"dde\" is no topic of ours";
    sheet.FinishSimulation();
    EXPECT_EQ(client->Conversation, nullptr);

    // Stepped by hand: the link step, then the components.
    LinkDdeClients(sheet);
    test::StepRunner rc(*client), rp(*poke);
    rc.Reset();
    rp.Reset();
    rc.Step();
    EXPECT_EQ(rc.OutText(0), "first");
    server->SetItemText(1, "second");
    pump(300);
    rc.Step();
    EXPECT_EQ(rc.OutText(0), "second");

    rp.SetText(0, AnsiString(1500, 'p'));
    rp.SetLogic(1, true);
    rp.Step();
    rp.SetLogic(1, false);
    rp.Step();
    pump(300);
    EXPECT_EQ(server->ItemTexts()[2], AnsiString(1000, 'p')) << "a poke holds 1000 characters at most";
    for (TBT_DDE_Client* c : std::initializer_list<TBT_DDE_Client*>{client, same, poke, otherCase})
        c->StopRun();
    ReleaseDdeConversations(sheet);
}

TEST_F(DdeBus, AClientRetriesItsLinkThreeSecondsAfterTheLastAttempt)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    TPlatine sheet;
    auto* client = sheet.AddNew<TBT_DDE_Client>();
    client->Service = "partner";
    client->Topic = "DDE";
    client->ItemName = "MAIN_DDES1_S0";
    LinkDdeClients(sheet);
    EXPECT_FALSE(client->Connected);
    test::StepRunner r(*client);
    r.Reset();

    // The partner appears: a second connection to the bus offers "partner", answering on its own thread.
    QDBusConnection partner = QDBusConnection::connectToBus(QString::fromLatin1(address), "partner");
    ASSERT_TRUE(partner.isConnected());
    struct Answer : QDBusVirtualObject {
        bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
        {
            c.send(m.member() == "Open" ? m.createReply(QVariant(true)) : m.createReply(QVariant("there")));
            return true;
        }
        QString introspect(const QString&) const override { return {}; }
    } answer;
    QThread worker;
    worker.start();
    answer.moveToThread(&worker);
    partner.registerVirtualObject("/DDE", &answer);
    ASSERT_TRUE(partner.registerService(DdeBusName("partner")));

    clock.AdvanceMs(2900);
    r.Step();
    EXPECT_FALSE(client->Connected);
    clock.AdvanceMs(200);
    r.Step(); // the retry
    EXPECT_TRUE(client->Connected);
    r.Step();
    EXPECT_EQ(r.OutText(0), "there");

    // The partner leaves: the clients of the sheet lose their link.
    partner.unregisterService(DdeBusName("partner"));
    pump(500);
    EXPECT_FALSE(client->Connected);
    client->StopRun();
    ReleaseDdeConversations(sheet);
    partner.unregisterObject("/DDE");
    QDBusConnection::disconnectFromBus("partner");
    worker.quit();
    worker.wait();
}

} // namespace
} // namespace mx

namespace mx {
namespace {

// A partner that holds its name on the bus and never answers (a program hung in its work): the first call
// waits out its time-out, and the calls of the other clients of the conversation in the same step do not wait
// again.
TEST_F(DdeBus, APartnerThatNeverAnswersIsWaitedForOnce)
{
    QProcess partner;
    partner.start(QStringLiteral("/usr/bin/python3"),
                  {"-c", "import dbus, sys\n"
                         "bus = dbus.bus.BusConnection(sys.argv[1])\n"
                         "bus.request_name('dde.Silent')\n"
                         "print('ready', flush=True)\n"
                         "sys.stdin.read()\n",
                   QString::fromLatin1(address)});
    if (!partner.waitForStarted(kPeerStartMs) || !partner.waitForReadyRead(kPeerStartMs) ||
        !partner.readLine().startsWith("ready")) {
        partner.kill();
        partner.waitForFinished(3000);
        GTEST_SKIP() << "no python3 with dbus";
    }
    DdeConversation first(QStringLiteral("Silent"), QStringLiteral("Topic"));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(first.Open());
    EXPECT_GE(t.elapsed(), 500) << "the call did not wait for the partner";
    t.restart();
    EXPECT_FALSE(first.Open());
    EXPECT_LT(t.elapsed(), 300);
    partner.closeWriteChannel();
    partner.waitForFinished(5000);
}

} // namespace
} // namespace mx
