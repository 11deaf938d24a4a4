// The output rule over the Velleman boards: K8055 (analogue and digital outputs, the counter resets as edges; a
// reset pin low at a run's first step resets at once), K8061, K8000 and K8000N on their fake libraries, and the
// K8056 relay card on a pty peer. Their libraries report nothing back, so a write cannot be refused; a missing
// library is the absent board.

#include <QFile>

#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/output_rule_serial.h"
#include "drivers/makers/velleman/k8000.h"
#include "drivers/makers/velleman/k8055.h"
#include "drivers/makers/velleman/k8055_binding.h"
#include "drivers/makers/velleman/k8056.h"
#include "drivers/makers/velleman/k8061.h"
#include "drivers/makers/velleman/k8061_binding.h"
#include "drivers/makers/velleman/k8d_binding.h"
#include "fake_k8055.h"
#include "platform/hw_backends.h"
#include "support/fake_library.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

const char* const kNoDrop = "the library reports nothing back: a write cannot be lost";

// A board on a library linked as "lib<stem>.so" from `built`; absent is the library missing at the run start.
class BoardRig : public Rig {
public:
    BoardRig(const char* built, const char* stem) : m_built(built), m_stem(stem) { env.Install(built, stem); }
    void Absent(bool absent) override
    {
        const QString link = env.drivers.filePath(QStringLiteral("lib%1.so").arg(QString::fromUtf8(m_stem)));
        if (absent)
            QFile::remove(link);
        else
            env.Install(m_built, m_stem);
    }

    LibraryEnv env;

private:
    const char* m_built;
    const char* m_stem;
};

class K8055Rig : public BoardRig {
public:
    K8055Rig() : BoardRig(mx::test::FakeLibPath("mx_fake_k8055"), "K8055D")
    {
        ResetK8055BindingForTest();
        h = DeviceHarness::Make<TK8055>();
        SetInputs(*h, {"/RC1", "/RC2"}, kHigh);
    }
    ~K8055Rig() override
    {
        h.reset();
        ResetK8055BindingForTest();
    }
    void Set(Level level) override
    {
        SetInputs(H(), {"AO1", "AO2"}, ValueOf(level, 0, 5, 2, 3));
        SetBits(H(), Numbered("DO", 1, 8), PatternOf(level, 0x0F, 8));
    }
    void Edge(bool high) override { SetInputs(H(), {"/RC1"}, high ? kHigh : kLow); }
    Writes Take() override { return Only(fake.Take(), {"OutputAllAnalog", "WriteAllDigital", "ResetCounter"}); }
    Writes Commands() override { return Only(fake.Take(), {"ResetCounter"}); }

    FakeK8055 fake{mx::test::FakeLibPath("mx_fake_k8055")};
};

class K8061Rig : public BoardRig {
public:
    K8061Rig() : BoardRig(mx::test::FakeLibPath("mx_fake_k8061"), "K8061")
    {
        UnloadK8061Library();
        h = DeviceHarness::Make<TK8061>();
    }
    ~K8061Rig() override
    {
        h.reset();
        UnloadK8061Library();
    }
    void Set(Level level) override
    {
        SetInputs(H(), Numbered("AO", 1, 8), ValueOf(level, 0, 10, 2, 3));
        SetBits(H(), Numbered("DO", 1, 8), PatternOf(level, 0x0F, 8));
        SetInputs(H(), {"PWM"}, ValueOf(level, 0, 100, 20, 30));
    }
    Writes Take() override { return Only(fake.Take(), {"OutputAll", "OutputPWM"}); }

    FakeLibrary fake{mx::test::FakeLibPath("mx_fake_k8061")};
};

// TK8000 on LPT 1, card 0, or TK8000N on 0x378, card 1.
template <class D> class K8000Rig : public BoardRig {
public:
    K8000Rig() : BoardRig(mx::test::FakeLibPath("mx_fake_k8d"), "K8D")
    {
        ResetK8DBindingForTest();
        auto device = NewObject<D>();
        if constexpr (std::is_same_v<D, TK8000N>) {
            device->BaseAddress = 0x378;
            device->CardSlot() = 1;
        }
        device->UpdatePorts();
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~K8000Rig() override
    {
        h.reset();
        ResetK8DBindingForTest();
    }
    void Set(Level level) override
    {
        SetBits(H(), Numbered("IO", 1, 16), PatternOf(level, 0x0F0F, 16));
        SetInputs(H(), Numbered("DAC", 1, 8), ValueOf(level, 0, 10, 2, 3));
        SetInputs(H(), {"DA1"}, ValueOf(level, 0, 2.55L, 1, 2));
    }
    Writes Take() override { return Only(fake.Take(), {"IOoutput", "OutputDA"}); }
    // A step, then 500 ms on: the card is exchanged with at most every 500 ms, the first time at the run's
    // first step.
    void Exchange() override
    {
        H().Step();
        env.clock.AdvanceMs(kK8000ExchangeMs);
    }

    FakePortIo io;
    ScopedPortIo scopedIo{&io};
    FakeLibrary fake{mx::test::FakeLibPath("mx_fake_k8d")};
};

// The writes of one K8000 exchange: both I/O chips, DAC1..DAC8, DA1, for a card's channels.
Writes K8000Writes(int card, int low, int high, int dac, int da)
{
    Writes w{"IOoutput(" + std::to_string(card * 2) + "," + std::to_string(low) + ")",
             "IOoutput(" + std::to_string(card * 2 + 1) + "," + std::to_string(high) + ")"};
    for (int n = 1; n <= 8; ++n)
        w.push_back("OutputDACchannel(" + std::to_string(card * 8 + n) + "," + std::to_string(dac) + ")");
    w.push_back("OutputDAchannel(" + std::to_string(card + 1) + "," + std::to_string(da) + ")");
    return w;
}

// The K8056 on a pty; its 400 ms pause after a frame passes on a clock that moves by itself.
class K8056Rig : public SerialRig<TK8056> {
public:
    K8056Rig() { clock.stepUs = 50000; }
    void Set(Level level) override { SetBits(H(), Numbered("R", 1, 8), PatternOf(level, 0x0F, 8)); }
    Writes Take() override { return Bytes(); }

    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump = SetMessagePump([] {});
    ~K8056Rig() override { SetMessagePump(previousPump); }
};

const Kind kKinds[] = {
    {.name = "K8055",
     .make = [] { return std::make_unique<K8055Rig>(); },
     .off = {"OutputAllAnalog(0,0)", "WriteAllDigital(0)"},
     .on = {"OutputAllAnalog(255,255)", "WriteAllDigital(255)"},
     .a = {"OutputAllAnalog(102,102)", "WriteAllDigital(15)"},
     .b = {"OutputAllAnalog(153,153)", "WriteAllDigital(240)"},
     .noDrop = kNoDrop,
     .edge = {"ResetCounter(1)"},
     .lowActsAtStart = true},
    {.name = "K8061",
     .make = [] { return std::make_unique<K8061Rig>(); },
     .off = {"OutputAllAnalog(0,0,0,0,0,0,0,0,0)", "OutputAllDigital(0,0)", "OutputPWM(0,0)"},
     .on = {"OutputAllAnalog(0,255,255,255,255,255,255,255,255)", "OutputAllDigital(0,255)", "OutputPWM(0,1023)"},
     .a = {"OutputAllAnalog(0,51,51,51,51,51,51,51,51)", "OutputAllDigital(0,15)", "OutputPWM(0,205)"},
     .b = {"OutputAllAnalog(0,76,76,76,76,76,76,76,76)", "OutputAllDigital(0,240)", "OutputPWM(0,307)"},
     .noDrop = kNoDrop},
    {.name = "K8000",
     .make = [] { return std::make_unique<K8000Rig<TK8000>>(); },
     .off = K8000Writes(0, 0, 0, 0, 0),
     .on = K8000Writes(0, 255, 255, 63, 255),
     .a = K8000Writes(0, 15, 15, 13, 100),
     .b = K8000Writes(0, 240, 240, 19, 200),
     .noDrop = kNoDrop},
    {.name = "K8000N",
     .make = [] { return std::make_unique<K8000Rig<TK8000N>>(); },
     .off = K8000Writes(1, 0, 0, 0, 0),
     .on = K8000Writes(1, 255, 255, 63, 255),
     .a = K8000Writes(1, 15, 15, 13, 100),
     .b = K8000Writes(1, 240, 240, 19, 200),
     .noDrop = kNoDrop},
    {.name = "K8056",
     .make = [] { return std::make_unique<K8056Rig>(); },
     .off = {"0D 01 42 00 B0"},
     .on = {"0D 01 42 FF B1"},
     .a = {"0D 01 42 F0 C0"},
     .b = {"0D 01 42 0F A1"}},
};

class VellemanOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(VellemanOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(VellemanBoards, VellemanOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
