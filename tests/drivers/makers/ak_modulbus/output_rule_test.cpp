// The output rule over the AK ModulBus modules with outputs, each on a pty peer: the WR64 and the relay
// interface (a frame with the output byte), the AD210 (the PWM byte in its command cycle, its ADC requests
// answered by the peer).

#include "drivers/makers/ak_modulbus/ak_modulbus.h"
#include "drivers/makers/output_rule_serial.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// The WR64 and the relay interface: eight outputs, one frame per output byte.
template <class D> class RelayModuleRig : public SerialRig<D> {
public:
    RelayModuleRig(std::vector<std::string> pins, std::uint8_t a, const std::function<void(D&)>& setup = {})
        : SerialRig<D>({}, setup), m_pins(std::move(pins)), m_a(a)
    {
    }
    void Set(Level level) override { SetBits(this->H(), m_pins, PatternOf(level, m_a, 8)); }
    Writes Take() override { return this->Bytes(); }

private:
    std::vector<std::string> m_pins;
    std::uint8_t m_a;
};

// The AD210: the peer answers each ADC request (":" and ";") with two bytes; the writes are the PWM commands
// (64 and the PWM byte), the requests are left out.
class Ad210Rig : public SerialRig<TAD210> {
public:
    Ad210Rig()
        : SerialRig<TAD210>([](std::string& pending) {
              std::string reply;
              for (char c : pending)
                  if (c == ':' || c == ';')
                      reply += std::string("\x00\x64", 2);
              pending.clear();
              return reply;
          })
    {
    }
    void Set(Level level) override { SetInputs(H(), {"D1"}, ValueOf(level, 0, 255, 3, 4)); }
    Writes Take() override
    {
        return Bytes([](const std::string& bytes) {
            std::string pwm;
            for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
                if (bytes[i] == 64) {
                    pwm += bytes.substr(i, 2);
                    ++i;
                }
            return pwm;
        });
    }
    // An awaited answer is let in before the next step reads it (it comes unless the link is down).
    void Exchange() override
    {
        H().Step();
        if (Device().Waiting)
            PumpUntil([&] { return Device().SharedComPort()->InQueCount() > 0; },
                      std::chrono::milliseconds(Dropped() ? 300 : 10000));
    }
};

const Kind kKinds[] = {
    {.name = "WR64",
     .make =
         [] {
             return std::make_unique<RelayModuleRig<TWR64>>(Numbered("D", 0, 8), 0x81, [](TWR64& d) {
                 d.DeviceNumber = 3;
                 d.Group = 2;
             });
         },
     .off = {"03 02 00"},
     .on = {"03 02 FF"},
     .a = {"03 02 81"},
     .b = {"03 02 7E"}},
    {.name = "Rel. Interface",
     .make = [] { return std::make_unique<RelayModuleRig<TRelInt>>(Numbered("REL", 1, 8), 0x01); },
     .off = {"1B 01 40 00 00"},
     .on = {"1B 01 40 FF 00"},
     .a = {"1B 01 40 01 00"},
     .b = {"1B 01 40 FE 00"}},
    {.name = "AD210 PWM",
     .make = [] { return std::make_unique<Ad210Rig>(); },
     .off = {"40 00"},
     .on = {"40 FF"},
     .a = {"40 03"},
     .b = {"40 04"},
     .reconnectExchanges = 12},
};

class AkOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(AkOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(AkModules, AkOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
