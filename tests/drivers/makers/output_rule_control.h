#pragma once
// Rigs of the output rule (output_rule.h) for devices on makers' controls: the program's control provider over
// a drivers folder of the rig's own, the fake provider linked there under the control's name; a refusing device
// is a control whose write calls fail.

#include <QFile>

#include "drivers/makers/output_rule_library.h"
#include "platform/control_provider.h"
#include "support/fake_control.h"
#include "support/test_paths.h"

namespace mx::test::outputs {

template <class D> class ControlRig : public Rig {
public:
    // `prepare` sets the device up before its component is built.
    ControlRig(const char* control, std::int32_t writeDispid, const std::function<void(D&)>& prepare = {})
        : m_writeDispid(writeDispid)
    {
        EXPECT_TRUE(
            QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_control")), env.drivers.filePath(QStringLiteral("lib%1.so").arg(control))));
        InstallLibraryControlProvider();
        auto device = NewObject<D>();
        if (prepare)
            prepare(*device);
        h = std::make_unique<DeviceHarness>(std::move(device));
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0); // open inputs read high
    }
    ~ControlRig() override
    {
        h.reset();
        SetControlProvider(nullptr);
    }
    D& Device() { return h->template DeviceAs<D>(); }
    // The control's write calls fail from the next run start on.
    void Absent(bool absent) override { Drop(absent); }
    // The control's write calls fail.
    void Drop(bool dropped) override { fake.Fail(m_writeDispid, dropped ? -1 : 0); }
    // The calls without their object numbers that contain `part`.
    Writes Calls(const std::string& part) { return Bare(fake.Take(part)); }

    LibraryEnv env;
    FakeControl fake{mx::test::FakeLibPath("mx_fake_control")};

private:
    std::int32_t m_writeDispid;
};

} // namespace mx::test::outputs
