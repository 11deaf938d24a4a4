/*
 * Exercises the link, port and device helpers through replaceable hooks instead of a real browser,
 * dialog or device folder. The link tests install a callback, call the helper and compare what the
 * callback received. Setters return the hook that was installed before, and the tests put it back
 * because their lambdas refer to local variables. The port and inventory tests install fakes
 * through scoped objects, which must be declared after the fake so that they go first.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "io/io_interface.h"
#include "io/manufacturer_links.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "support/fake_device.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

TEST(WebLinks, OnlyHttpAndHttpsAreOpened)
{
    struct Case {
        const char* text;
        bool web;
    };
    const Case cases[] = {
        {"https://example.com/datasheet.pdf", true},
        {"http://example.com", true},
        {"  HTTPS://EXAMPLE.COM  ", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"", false},
        {"www.example.com", false},
        {"http://", false},
    };
    std::vector<QUrl> opened;
    auto previous = SetWebLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    int expected = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(IsWebLink(c.text), c.web) << c.text;
        EXPECT_EQ(OpenWebLink(c.text), c.web) << c.text;
        expected += c.web;
    }
    // Three cases are web links, so exactly three URLs may arrive; a refused text must not reach
    // the opener at all.
    EXPECT_EQ(int(opened.size()), expected);
    SetWebLinkOpener(previous);
}

TEST(ManufacturerLinks, ReadFromTheDeviceClassSectionAndWrittenBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("HardwareLinks.ini");
    {
        IniFile ini(path);
        // Keys count from 1 and the array from 0: Link2 is read into Links[1], and Links[2] is
        // saved as Link3.
        ini.WriteString("TFakeDevice", "Link2", "https://maker.example/box");
        ini.UpdateFile();
    }
    auto previousFile = SetHardwareLinksFile(std::make_unique<IniFile>(path));
    auto device = NewObject<TFakeDevice>();
    // The carriage return in the name must come out as a blank in the dialog caption.
    device->Name = "Fake\rdevice";
    TManufacturerLinks seen;
    auto previous = SetManufacturerDialog([&](TManufacturerLinks& links) {
        // The copy is taken before the edit, so seen holds what the dialog was given, not what it
        // returned.
        seen = links;
        links.Links[2] = "https://shop.example";
    });
    ShowManufacturerLinks(*device);
    EXPECT_EQ(seen.Caption, "Fake device");
    EXPECT_EQ(seen.Section, "TFakeDevice");
    EXPECT_EQ(seen.Links[1], "https://maker.example/box");
    EXPECT_EQ(seen.FirstLink(), 1); // a section with only Link2 offers that one first
    {
        // A second IniFile on the same path shows that the edit reached the disk, not just the
        // installed object.
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("TFakeDevice", "Link3"), "https://shop.example");
    }

    // Without a links file the dialog shows empty links and nothing is saved.
    SetHardwareLinksFile(nullptr);
    ShowManufacturerLinks(*device);
    EXPECT_EQ(seen.FirstLink(), -1);
    SetManufacturerDialog(previous);
    SetHardwareLinksFile(std::move(previousFile));
}

TEST(PortIoBackends, LinuxPortIoIsOffUnlessEnabled)
{
    LinuxPortIo io;
    ASSERT_FALSE(LinuxPortIo::Enabled());
    EXPECT_FALSE(io.Open());
    EXPECT_EQ(io.GrantRange(0x378, 0x37A), kPortIoNotOpen);
    EXPECT_FALSE(io.InByte(0x378));
    EXPECT_FALSE(io.OutByte(0x378, 1));
    // A reversed range is empty and succeeds even while closed, unlike the real range above.
    EXPECT_EQ(io.GrantRange(5, 4), 0);
    // Even when enabled, system ports and the PCI configuration ports are never granted.
    LinuxPortIo::SetEnabled(true);
    // Opening may fail for lack of privileges, and then the refusals go unchecked.
    if (io.Open()) {
        EXPECT_EQ(io.GrantRange(0x20, 0x21), kPortIoRefused);
        EXPECT_EQ(io.GrantRange(0xCF8, 0xCFF), kPortIoRefused);
        io.Close();
    }
    // The switch is static, so leaving it on would break the assertion at the top when the test is
    // repeated in one process.
    LinuxPortIo::SetEnabled(false);
}

TEST(PortIoBackends, FakeRegistersOnlyForGrantedPorts)
{
    FakePortIo io;
    EXPECT_EQ(io.GrantRange(0x378, 0x37A), kPortIoNotOpen);
    ASSERT_TRUE(io.Open());
    EXPECT_EQ(io.GrantRange(0x378, 0x37A), 0);
    EXPECT_TRUE(io.OutByte(0x378, 0x81));
    EXPECT_EQ(io.InByte(0x378), std::optional<std::uint8_t>(0x81));
    // A granted register that was never written reads as 0xFF.
    EXPECT_EQ(io.InByte(0x379), std::optional<std::uint8_t>(0xFF));
    EXPECT_FALSE(io.InByte(0x300));
    EXPECT_FALSE(io.OutByte(0x300, 1));
    // The low byte 0x34 belongs to 0x379 and the high byte 0x12 to 0x37A, the last granted port.
    EXPECT_TRUE(io.OutWord(0x379, 0x1234));
    EXPECT_EQ(io.registers[0x37A], 0x12);
    // Four entries match the two writes and two reads on granted ports; the refused accesses to
    // 0x300 add none.
    ASSERT_EQ(io.log.size(), 4u);
    EXPECT_TRUE(io.log[0].write);
    io.failOpen = true;
    EXPECT_FALSE(io.Open());
}

TEST(PortIoBackends, OpenedOnceForAllRunningDevices)
{
    FakePortIo io;
    ScopedPortIo scoped(&io);
    AcquirePortIo();
    AcquirePortIo();
    // Two users share one open, so the first release keeps the port open and the second closes it.
    EXPECT_EQ(io.openCount, 1);
    ReleasePortIo();
    EXPECT_TRUE(io.IsOpen());
    ReleasePortIo();
    EXPECT_FALSE(io.IsOpen());
    ReleasePortIo(); // an extra release is harmless
    EXPECT_FALSE(io.IsOpen());
}

TEST(DeviceInventory, JoysticksAndMidiNodesOfAFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("input");
    QDir(dir.path()).mkpath("snd");
    for (const char* name :
         {"input/js0", "input/js2", "input/event3", "snd/midiC1D0", "snd/midiC0D0", "snd/pcmC0D0p"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LinuxDeviceInventory inv;
    inv.inputFolder = dir.filePath("input");
    inv.soundFolder = dir.filePath("snd");
    // Regular files stand in for the device nodes here; the listing filters by name.
    const auto joysticks = inv.Joysticks();
    const auto midi = inv.MidiInputs();
    // Joystick numbers are one above the node number: js0 gives 1 and js2 gives 3.
    EXPECT_EQ(joysticks, (std::vector<int>{1, 3}));
    EXPECT_EQ(midi, (std::vector<QString>{"midiC0D0", "midiC1D0"}));
    QFile(dir.filePath("input/js2")).setPermissions(QFileDevice::WriteOwner); // unreadable: not listed
    // Root can read the file whatever its permissions, so the check is skipped there.
    if (::geteuid() != 0) {
        EXPECT_EQ(inv.Joysticks(), (std::vector<int>{1}));
    }

    FakeDeviceInventory fake;
    fake.joysticks = {2};
    ScopedDeviceInventory scoped(&fake);
    EXPECT_EQ(GetDeviceInventory().Joysticks(), std::vector<int>{2});
}

TEST(FakeLibrary, BuildsASharedLibraryForBindingTests)
{
    void* lib = dlopen(mx::test::FakeLibPath("mx_fake_vendor"), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // dlsym returns an untyped pointer, so the cast must match the library's real signature;
    // nothing checks it.
    auto version = reinterpret_cast<int (*)()>(dlsym(lib, "FakeVendorVersion"));
    auto add = reinterpret_cast<int (*)(int, int)>(dlsym(lib, "FakeVendorAdd"));
    ASSERT_TRUE(version && add);
    EXPECT_EQ(version(), 0x0102);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(dlsym(lib, "Missing"), nullptr);
    // Both function pointers are invalid from here on.
    dlclose(lib);
}
