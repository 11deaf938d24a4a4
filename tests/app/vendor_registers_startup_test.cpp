// The WASCO, IO-Warrior and Open Layers devices as the program has them after its start-up: registered under
// their stored names, listed in their library categories, run against the libraries from the drivers folder,
// and the libraries the program frees released by its end.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/library_categories.h"
#include "core/library_unload.h"
#include "core/registry.h"
#include "drivers/makers/fake_call_log.h"
#include "drivers/makers/iowarrior/iowkit_binding.h"
#include "drivers/makers/openlayers/oldaapi_binding.h"
#include "drivers/makers/openlayers/openlayers.h"
#include "drivers/makers/wasco/wasco_binding.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "shell/main_window.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Both sides are const char*, so one is wrapped in std::string to compare the characters; a bare
// == would compare addresses. An unknown or empty category simply gives false.
bool seeded(int category, const char* cls)
{
    for (const char* s : DefaultLibraryClasses(category))
        if (std::string(s) == cls)
            return true;
    return false;
}

} // namespace

TEST(VendorRegistersAtStartUp, RegisteredListedRunAndReleased)
{
    ScopedTranslationTable translations;
    QTemporaryDir drivers;
    ASSERT_TRUE(drivers.isValid());
    SetDriversFolder(drivers.path());
    ResetWascoBindingForTest();
    ResetIowKitBindingForTest();
    ResetOpenLayersBindingForTest();
    const struct {
        const char* built;
        const char* name;
    } libraries[] = {{mx::test::FakeLibPath("mx_fake_wasco"), "libWasco.so"},
                     {mx::test::FakeLibPath("mx_fake_iowkit"), "libiowkit.so"},
                     {mx::test::FakeLibPath("mx_fake_oldaapi32"), "libOldaapi32.so"}};
    // These are symbolic links, not copies, so the name in the drivers folder and the path given
    // to the call log below lead to the same file on disk.
    for (const auto& lib : libraries)
        ASSERT_TRUE(QFile::link(QString::fromUtf8(lib.built), drivers.filePath(lib.name)));
    FakeCallLog wasco(mx::test::FakeLibPath("mx_fake_wasco"), "FakeWasco");
    FakeCallLog iow(mx::test::FakeLibPath("mx_fake_iowkit"), "FakeIow");
    FakeCallLog olda(mx::test::FakeLibPath("mx_fake_oldaapi32"), "FakeOlda");
    MessageCapture messages;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    auto previousPump = SetMessagePump([] {});
    // A wait moves the test's clock instead of passing real time: a sleep of 20 ms returns at once
    // with the clock 20 ms further on.
    auto previousSleep = SetSleepHook([&](int ms) { clock.AdvanceMs(ms); });

    // Has to come before CreateObjectByName below, which finds a class by its registered name.
    RegisterComponentClasses();
    EXPECT_EQ(LibraryCategory(54).FileName, std::string("CodeMercs.bib"));
    EXPECT_EQ(LibraryCategory(50).FileName, std::string("DataTranslation.bib"));
    EXPECT_EQ(LibraryCategory(49).FileName, std::string("HW_Andere.bib"));
    const struct {
        const char* cls;
        int category;
        const char* prefix;
        const char* firstCall; // the first call of a run on board or chip 1
    } cases[] = {
        {"TWasco", 49, "WSCO-", "getBoardInfo(1)"},
        {"TWarrior", 54, "IOW-", "GetDeviceHandle(1)"},
        {"TWarrior56", 54, "IOW-", "GetDeviceHandle(1)"},
        {"TOpenLayer_AD", 50, "DTAD-", "Initialize(DT9812(00))"},
        {"TOpenLayer_DA", 50, "DTDA-", "Initialize(DT9812(00))"},
        {"TOpenLayer_DOUT", 50, "DTDO-", "Initialize(DT9812(00))"},
        {"TOpenLayer_DIN", 50, "DTDI-", "Initialize(DT9812(00))"},
        {"TOpenLayer_CT", 50, "DTCT-", "Initialize(DT9812(00))"},
    };
    // Each case creates the device by its stored name, runs it for one step in a harness and
    // compares the first library call of that run.
    for (const auto& c : cases) {
        std::unique_ptr<TPersistent> object = CreateObjectByName(c.cls);
        auto* device = dynamic_cast<TIOInterface*>(object.get());
        ASSERT_NE(device, nullptr) << c.cls;
        // Released only after the cast was checked: until then the smart pointer still frees an
        // object of the wrong type, and afterwards the harness is the sole owner.
        object.release();
        EXPECT_TRUE(seeded(c.category, c.cls)) << c.cls;
        DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
        EXPECT_EQ(run.Device().Praefix(), c.prefix);
        // This is the 1 in the expected getBoardInfo(1) and GetDeviceHandle(1); the Open Layers
        // cases expect the board name instead.
        run.Device().BaseAddress = 1;
        // rfind from position 0 matches only at the start, so this is a prefix test:
        // "TOpenLayer_AD" gives 0, "TWasco" gives npos. The static_cast below relies on it.
        if (std::string(c.cls).rfind("TOpenLayer", 0) == 0)
            static_cast<TOpenLayerDevice&>(run.Device()).BoardName = "DT9812(00)";
        // Empties the logs of what earlier cases and the creation of this device left, so that the
        // first line taken later belongs to this run.
        for (auto* log : {&wasco, &iow, &olda})
            log->Take();
        run.Start();
        run.Step();
        run.Stop();
        // The logs are joined library by library, not in order of time. A stray WASCO call during
        // an IO-Warrior case would therefore stand in front and fail the comparison.
        std::vector<std::string> calls = wasco.Take();
        for (auto* log : {&iow, &olda})
            for (const std::string& line : log->Take())
                calls.push_back(line);
        // Must stop the test here, because front() on an empty vector is undefined.
        ASSERT_FALSE(calls.empty()) << c.cls;
        EXPECT_EQ(calls.front(), c.firstCall) << c.cls;
    }
    EXPECT_TRUE(messages.empty());

    // The main window's close frees the WASCO library and closes the IO-Warrior chips before freeing theirs.
    iow.Take();
    UnloadBoundLibraries();
    EXPECT_FALSE(WascoLoaded());
    EXPECT_FALSE(IowKitLoaded());
    // The whole list is compared, so a second close of chip 1 would fail too, although two cases
    // used that chip.
    EXPECT_EQ(iow.Take(), std::vector<std::string>{"CloseDevice(1)"});
    EXPECT_TRUE(OldaLoaded()); // never released while the program runs

    // UnloadBoundLibraries left this binding loaded, so it is reset separately.
    ResetOpenLayersBindingForTest();
    SetMessagePump(previousPump);
    SetSleepHook(previousSleep);
    SetDriversFolder(QString());
}
