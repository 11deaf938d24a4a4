// The output rule over the H-TRONIC Bluetooth modules with outputs (the base module and the HB628), each on a pty
// peer that answers as the module does: 17 bytes to "c09", 6 bytes to an output message and to the HB628's
// watchdog command. A dropped link is a module that stops answering: after 5 s the device restarts its connection.

#include <chrono>
#include <thread>

#include "drivers/makers/htronic/htronic_bluetooth.h"
#include "drivers/makers/output_rule_serial.h"
#include "platform/clock.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

std::string AnswerModule(std::string& pending)
{
    std::string reply;
    for (;;) {
        if (pending.rfind("c09", 0) == 0) {
            reply += std::string(17, '\0');
            pending.erase(0, 3);
        } else if (pending.rfind("c19", 0) == 0 && pending.size() >= 5) {
            reply += std::string(6, '\0');
            pending.erase(0, 5);
        } else if (pending.rfind("c10", 0) == 0 && pending.size() >= 4) {
            reply += std::string(6, '\0');
            pending.erase(0, 4);
        } else if (!pending.empty() && pending[0] != 'c') {
            pending.erase(0, 1);
        } else {
            return reply;
        }
    }
}

template <class D> class BluetoothRig : public SerialRig<D> {
public:
    BluetoothRig() : SerialRig<D>(AnswerModule) {}
    void Set(Level level) override { SetBits(this->H(), Numbered("DO", 0, 8), PatternOf(level, 0x03, 8)); }
    // The output messages (99, 49, 57, b, NOT b); the polls and the watchdog command are left out.
    Writes Take() override
    {
        return this->Bytes([](const std::string& bytes) {
            std::string messages;
            for (std::size_t at = bytes.find("c19"); at != std::string::npos && at + 5 <= bytes.size();
                 at = bytes.find("c19", at + 5))
                messages += bytes.substr(at, 5);
            return messages;
        });
    }
    void Drop(bool dropped) override { this->peer.SetSilent(dropped); }
    // A few steps, 100 ms apart, with time for the module's answers: one output turn and one poll at least.
    void Exchange() override
    {
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            clock.AdvanceMs(100);
            this->H().Step();
        }
    }

    FakeClock clock;
    ScopedClock scoped{&clock};
};

const Kind kKinds[] = {
    {.name = "H-TRONIC Bluetooth",
     .make = [] { return std::make_unique<BluetoothRig<THTronic_BT_Modul>>(); },
     .off = {"63 31 39 00 FF"},
     .on = {"63 31 39 FF 00"},
     .a = {"63 31 39 03 FC"},
     .b = {"63 31 39 FC 03"},
     .reconnectExchanges = 15},
    {.name = "H-TRONIC HB628",
     .make = [] { return std::make_unique<BluetoothRig<THTronic_HB628>>(); },
     .off = {"63 31 39 00 FF"},
     .on = {"63 31 39 FF 00"},
     .a = {"63 31 39 03 FC"},
     .b = {"63 31 39 FC 03"},
     .reconnectExchanges = 15},
};

class HTronicOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(HTronicOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(HTronicModules, HTronicOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
