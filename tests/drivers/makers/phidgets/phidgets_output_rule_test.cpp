// The output rule over the Phidgets boards with outputs (interface kit, servo, advanced servo, motor control)
// on the fake control; the sensor boards have no outputs.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "drivers/makers/phidgets/phidgets.h"
#include "drivers/makers/phidgets/phidgets_dispatch.h"
#include "drivers/output_rule_rows.h"
#include "platform/control_provider.h"
#include "platform/vendor_library.h"
#include "support/fake_control.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;
using namespace mx::phidgets;

namespace {

std::string put(std::int32_t dispid, const std::string& args)
{
    return "put " + std::to_string(dispid) + " (" + args + ")|";
}

// A board of class D with serial number 7 on the fake control. Absent: the board does not attach; not taking:
// the control refuses the board's output calls (`refused`).
template <class D> class BoardRig : public Rig {
public:
    explicit BoardRig(std::int32_t refused) : m_refused(refused)
    {
        EXPECT_TRUE(m_drivers.isValid());
        SetDriversFolder(m_drivers.path());
        InstallLibraryControlProvider();
        EXPECT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_control")),
                                m_drivers.filePath(QStringLiteral("lib%1.so").arg(kControlName))));
        m_h = DeviceHarness::Make<D>();
        m_h->Device().BaseAddress = 7;
        m_h->Device().UpdatePorts();
        for (int i = 0; i < m_h->Component().InputCount; ++i)
            m_h->Set(i, 0);
    }
    ~BoardRig() override
    {
        m_h.reset();
        SetControlProvider(nullptr);
        SetDriversFolder(QString());
        SetMessagePump(m_pump);
        SetSleepHook(m_sleep);
    }
    DeviceHarness& H() override { return *m_h; }
    std::string Take(const std::string& = {}) override
    {
        std::string out;
        for (const std::string& c : Bare(m_fake.Take(" put ")))
            out += shown(c);
        return out;
    }
    void Present(bool present) override { m_fake.Fail(kWaitForAttachment, present ? 0 : -1); }
    void Taking(bool taking) override { m_fake.Fail(m_refused, taking ? 0 : -1); }

protected:
    // How a put shows in Take (all of them by default).
    virtual std::string shown(const std::string& call) { return call + "|"; }
    void set(const std::string& input, Extended value) { m_h->Set(m_h->InputIndex(input), value); }

private:
    QTemporaryDir m_drivers;
    SteppingClock m_clock;
    ScopedClock m_scoped{&m_clock};
    std::function<void()> m_pump = SetMessagePump([] {});
    std::function<void(int)> m_sleep = SetSleepHook([this](int ms) { m_clock.AdvanceMs(ms); });
    FakeControl m_fake{mx::test::FakeLibPath("mx_fake_control")};
    std::int32_t m_refused;
    std::unique_ptr<DeviceHarness> m_h;
};

// Interface kit: eight digital outputs, each written when it differs from what the board got.
class InterfaceKitRig : public BoardRig<TPhidgets_IFK> {
public:
    InterfaceKitRig() : BoardRig(kOutputState) {}
    void Drive(Pattern p) override
    {
        for (int i = 0; i < 8; ++i)
            set("DO" + std::to_string(i), p == Pattern::On || (p == Pattern::Other && i % 2 == 0) ? kHigh : 0);
    }
    std::string Expect(Pattern p) override
    {
        std::string out;
        for (int i = 0; i < 8; ++i)
            out += put(kOutputState, std::to_string(i) + (p == Pattern::On || (p == Pattern::Other && i % 2 == 0)
                                                              ? ",b1"
                                                              : ",b0"));
        return out;
    }
};

// Servos: every position in every step; the advanced servo shows a motor's switch-on only when it comes
// before the motor's first position of the batch (it belongs right after it).
template <class D> class ServoRig : public BoardRig<D> {
public:
    ServoRig() : BoardRig<D>(kPosition) {}
    void Drive(Pattern p) override
    {
        for (int m = 0; m < 4; ++m)
            this->set("M" + std::to_string(m), value(p));
    }
    std::string Expect(Pattern p) override
    {
        std::string out;
        for (int m = 0; m < 4; ++m)
            out += put(kPosition, std::to_string(m) + ",d" + std::to_string(int(value(p))));
        return out;
    }

protected:
    static Extended value(Pattern p) { return p == Pattern::On ? 100 : p == Pattern::Other ? 101 : 0; }
    std::string shown(const std::string& call) override
    {
        const std::string engaged = "put " + std::to_string(kEngaged) + " (";
        if (call.rfind(engaged, 0) == 0) {
            const std::string motor = call.substr(engaged.size(), call.find(',') - engaged.size());
            if (m_batch.find("|" + motor + "|") != std::string::npos)
                return "";
            return "engaged " + motor + " before its position|";
        }
        const std::string position = "put " + std::to_string(kPosition) + " (";
        if (call.rfind(position, 0) == 0)
            m_batch += "|" + call.substr(position.size(), call.find(',') - position.size()) + "|";
        return call + "|";
    }

public:
    std::string Take(const std::string& expected = {}) override
    {
        m_batch.clear();
        return BoardRig<D>::Take(expected);
    }

private:
    std::string m_batch; // the motors positioned in this batch
};

// Motor control: velocity, acceleration and brake of motor 0, each sent when it differs from what the board
// got; the acceleration is clamped to 24.51..6250.
class MotorRig : public BoardRig<TPhidgets_Motor> {
public:
    MotorRig() : BoardRig(kVelocity) {}
    void Drive(Pattern p) override
    {
        set("V0", p == Pattern::On ? 50 : p == Pattern::Other ? 51 : 0);
        set("A0", p == Pattern::Off ? 0 : 100);
        set("B0", p == Pattern::Off ? 0 : 50);
    }
    std::string Expect(Pattern p) override
    {
        if (p == Pattern::Off)
            return put(kVelocity, "0,d0") + put(kMotorAcceleration, "0,d24.51") + put(kBraking, "0,d0");
        return put(kVelocity, p == Pattern::On ? "0,d50" : "0,d51") + put(kMotorAcceleration, "0,d100") +
               put(kBraking, "0,d50");
    }
};

} // namespace

TEST(OutputRule, EveryPhidgetsBoardWithOutputs)
{
    RunTable({
        {"interface kit", RigOf<InterfaceKitRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"servo", RigOf<ServoRig<TPhidgets_Servo>>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"advanced servo", RigOf<ServoRig<TPhidgets_AdvancedServo>>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"motor control", RigOf<MotorRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
    });
}
