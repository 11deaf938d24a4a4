// The output rule over the fischertechnik interfaces: the serial Intelligent Interface with and without its
// Extension on a pty peer (the motor bytes go with every request, 20 ms apart) and the ROBO Interface on the fake
// library (every step writes the outputs into the transfer area).

#include <algorithm>

#include <QFile>

#include "drivers/makers/fischertechnik/ft_intelligent.h"
#include "drivers/makers/fischertechnik/ftlib_binding.h"
#include "drivers/makers/fischertechnik/robo_interface.h"
#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/output_rule_serial.h"
#include "support/fake_library.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// "M1L", "M1R", ... for motors first..first + 3: bit 2(k - first) is left, the next bit right.
std::vector<std::string> Motors(int first)
{
    std::vector<std::string> pins;
    for (int k = first; k < first + 4; ++k) {
        pins.push_back("M" + std::to_string(k) + "L");
        pins.push_back("M" + std::to_string(k) + "R");
    }
    return pins;
}

// The motor bytes of the requests (the command byte C5/C9 or C6/CA, which alternates, is left out).
template <class D> class IntelligentRig : public SerialRig<D> {
public:
    explicit IntelligentRig(bool extension) : m_extension(extension) {}
    void Set(Level level) override
    {
        SetBits(this->H(), Motors(1), PatternOf(level, 0x21, 8));
        if (m_extension)
            SetBits(this->H(), Motors(5), PatternOf(level, 0x84, 8));
    }
    Writes Take() override
    {
        return this->Bytes([this](const std::string& bytes) {
            const std::size_t size = m_extension ? 3 : 2;
            std::string motors;
            for (std::size_t at = 0; at + size <= bytes.size(); at += size)
                motors += bytes.substr(at + 1, size - 1);
            return motors;
        });
    }
    void Exchange() override
    {
        clock.AdvanceMs(21);
        this->H().Step();
    }

    FakeClock clock;
    ScopedClock scoped{&clock};

private:
    bool m_extension;
};

// The ROBO Interface on controller 1: the output bytes (offset 64) and the PWM levels (offset 80) of the transfer
// area, as found after an exchange; before each exchange they are filled with a mark no output writes.
class RoboRig : public Rig {
public:
    RoboRig()
    {
        ResetFtLibBindingForTest();
        env.Install(mx::test::FakeLibPath("mx_fake_ftlib"), "FTLib");
        std::fill(area, area + 256, 0xEE);
        h = DeviceHarness::Make<TRoboInterface>();
        h->Device().BaseAddress = 1;
        h->Device().UpdatePorts();
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0);
    }
    ~RoboRig() override
    {
        h.reset();
        ResetFtLibBindingForTest();
    }
    void Set(Level level) override
    {
        SetBits(H(), Numbered("O", 1, 32), PatternOf(level, 0x0F0F0F0F, 32));
        SetInputs(H(), Numbered("PW", 1, 32), ValueOf(level, 0, 100, 30, 60));
    }
    Writes Take() override
    {
        const std::string outputs(reinterpret_cast<const char*>(area + 64), 4);
        const std::string pwm(reinterpret_cast<const char*>(area + 80), 32);
        std::fill(area + 64, area + 68, 0xEE);
        std::fill(area + 80, area + 112, 0xEE);
        if (outputs == std::string(4, '\xEE') && pwm == std::string(32, '\xEE'))
            return {};
        return {Hex(outputs), Hex(pwm)};
    }

    LibraryEnv env;
    FakeLibrary fake{mx::test::FakeLibPath("mx_fake_ftlib")};
    std::uint8_t* area = fake.Sym<std::uint8_t* (*)()>("FakeFt_Area")();
};

std::string Repeated(const char* hex, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + std::string(hex);
    return text;
}

const char* const kEveryStep = "the outputs go to the transfer area in every step";

const Kind kKinds[] = {
    {.name = "Intelligent Interface",
     .make = [] { return std::make_unique<IntelligentRig<TFT_Intelligent>>(false); },
     .off = {"00"},
     .on = {"FF"},
     .a = {"21"},
     .b = {"DE"}},
    {.name = "Intelligent Interface with Extension",
     .make = [] { return std::make_unique<IntelligentRig<TFT_IntelligentExtension>>(true); },
     .off = {"00 00"},
     .on = {"FF FF"},
     .a = {"21 84"},
     .b = {"DE 7B"}},
    {.name = "ROBO Interface",
     .make = [] { return std::make_unique<RoboRig>(); },
     .off = {"00 00 00 00", Repeated("00", 32)},
     .on = {"FF FF FF FF", Repeated("07", 32)},
     .a = {"0F 0F 0F 0F", Repeated("02", 32)},
     .b = {"F0 F0 F0 F0", Repeated("04", 32)},
     .noAbsent = kEveryStep,
     .noDrop = kEveryStep},
};

class FischertechnikOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(FischertechnikOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fischertechnik, FischertechnikOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
