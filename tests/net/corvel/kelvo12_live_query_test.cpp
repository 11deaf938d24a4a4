// The Kelvo12 network dialog's live view never holds the window while a module is absent: the module is asked
// off the window's thread, a changed address is asked at once, and a module switched on later is found.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QTemporaryDir>

#include "core/translation.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/kelvo12_form.h"
#include "net/corvel/kelvo12_sim.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;
using Steady = std::chrono::steady_clock;

namespace {

class Kelvo12LiveQuery : public CorvelTest {
protected:
    // Ticks like the window's timer until the query under way has ended (bounded).
    void settle(TKelvo12Form& f)
    {
        const auto end = Steady::now() + std::chrono::seconds(15);
        while (f.LiveQueryPending() && Steady::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            f.LiveTick();
        }
    }
    QTemporaryDir folder;
    ScopedLanguage language{kEnglish};
    MessageCapture messages;
};

long long msOf(Steady::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

} // namespace

TEST_F(Kelvo12LiveQuery, AnAbsentModuleNeverHoldsTheWindow)
{
    CorvelSim sim{"127.0.49.12", kCorvelPort, 1, "Kelvo"};
    ASSERT_TRUE(sim.ok());
    sim.setReply(Kelvo12Reply({"21.5\x03", "OFF", "ON"}));
    sim.silent = true; // switched off
    TKelvo12Form f(true, false, folder.path() + "/");
    f.Udp.ReceiveTimeout = 300;
    f.SetHostText("127.0.49.12");
    f.PortText = "37155";

    // Opening the dialog and every tick while the module stays silent return at once.
    Steady::duration longest{};
    auto tick = [&] {
        const auto t = Steady::now();
        f.LiveTick();
        longest = std::max(longest, Steady::now() - t);
    };
    const auto t = Steady::now();
    f.Show();
    longest = Steady::now() - t;
    EXPECT_TRUE(f.LiveQueryPending());
    for (int i = 0; i < 10; ++i) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(msOf(longest), 200) << "the window waited for the module";
    settle(f);
    tick();
    settle(f);
    EXPECT_EQ(f.Module, nullptr);
    EXPECT_TRUE(f.ConnectVisible);
    EXPECT_FALSE(f.UploadEnabled);

    // The user types another address while a query runs: the answer for the old one is not taken.
    f.LiveTick();
    ASSERT_TRUE(f.LiveQueryPending());
    f.SetHostText("127.0.49.13");
    settle(f);
    EXPECT_EQ(f.Module, nullptr);
    // Back to the module, now switched on: found within the next ticks.
    f.SetHostText("127.0.49.12");
    sim.silent = false;
    settle(f);
    f.LiveTick();
    settle(f);
    ASSERT_NE(f.Module, nullptr);
    EXPECT_EQ(CorvelModuleHost(*f.Module), "127.0.49.12");
    EXPECT_FALSE(f.ConnectVisible);
    EXPECT_EQ(f.DisplayText, "21.5\xB0 ");
}

TEST_F(Kelvo12LiveQuery, AHostThatDidNotResolveDoesNotBlockTheNextSendButACorrectedOneIsUsedAtOnce)
{
    CorvelSim sim{"127.0.49.14", kCorvelPort, 1, "Kelvo"};
    ASSERT_TRUE(sim.ok());
    CorvelClient client;
    client.Host = "no-such-module.invalid";
    EXPECT_FALSE(client.Send("Corvel?"));
    const auto t = Steady::now();
    EXPECT_FALSE(client.Send("Corvel?"));
    EXPECT_LT(msOf(Steady::now() - t), 50) << "the failed name was looked up again";
    client.Host = "127.0.49.14";
    EXPECT_TRUE(client.Send("Corvel?"));
    const auto reply = client.ReceiveReply(2000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, QByteArray("Corvel!"));
}
