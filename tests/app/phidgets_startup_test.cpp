// The Phidgets devices as the program has them after its start-up: registered by name, seeded in their
// library category, and an interface kit run through its component on the control provider the program
// installs, reading a reported input inverted.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/library_categories.h"
#include "core/registry.h"
#include "drivers/makers/phidgets/phidgets.h"
#include "drivers/makers/phidgets/phidgets_dispatch.h"
#include "io/io_services.h"
#include "platform/control_provider.h"
#include "platform/vendor_library.h"
#include "shell/main_window.h"
#include "support/device_harness.h"
#include "support/fake_control.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

TEST(PhidgetsAtStartUp, RegisteredSeededAndRunOnTheInstalledProvider)
{
    RegisterComponentClasses();
    EXPECT_EQ(LibraryCategory(30).FileName, std::string("phidgets.bib"));
    const auto& seeds = DefaultLibraryClasses(30);
    EXPECT_EQ(seeds.size(), 8u);
    for (const char* name : seeds)
        EXPECT_NE(CreateObjectByName(name), nullptr) << name;

    QTemporaryDir drivers;
    ASSERT_TRUE(drivers.isValid());
    // The link carries the driver's file name but leads to the fake, so a lookup by that name in
    // this folder ends there.
    ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_control")), drivers.filePath("libphidget21.so")));
    SetDriversFolder(drivers.path());
    InstallLibraryControlProvider();
    FakeControl fake{mx::test::FakeLibPath("mx_fake_control")};
    // Only input 3 is answered with 1; inverted it reads kLow at DI3, while the unanswered input 2
    // reads kHigh at DI2.
    fake.Answer(phidgets::kInputState, 3, 1);
    SteppingClock clock;
    ScopedClock useClock(&clock);
    const auto previousPump = SetMessagePump([] {});
    {
        std::unique_ptr<TPersistent> object = CreateObjectByName("TPhidgets_IFK");
        auto* device = dynamic_cast<TPhidgets_IFK*>(object.get());
        ASSERT_NE(device, nullptr);
        ASSERT_NE(device->Control, nullptr);
        // Ownership moves to the harness only after both checks, so a failed one still frees the
        // object.
        object.release();
        DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
        run.Start();
        run.Step();
        EXPECT_EQ(run.Out("DI3"), kLow);
        EXPECT_EQ(run.Out("DI2"), kHigh);
        run.Stop();
    }
    EXPECT_EQ(fake.Take(" put ").size(), 8u) << "the first step writes every output";
    SetMessagePump(previousPump);
    SetControlProvider(nullptr);
    SetDriversFolder(QString());
}
