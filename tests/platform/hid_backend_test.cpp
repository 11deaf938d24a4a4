/*
 * Checks device listing and report descriptor parsing without real hardware. The first test points
 * the backend at temporary folders, with uevent files in the sysfs layout but no device nodes, so
 * listing works while opening fails. The second feeds raw descriptors to the function that looks
 * for report ids.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/hid_backend.h"

namespace mx {
namespace {

// Creates the missing parent folders first, since each uevent file lies several levels deep.
void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(HidrawBackend, ListsIdsAndNamesFromSysfsInNodeOrder)
{
    QTemporaryDir dir;
    HidrawBackend hid;
    hid.classFolder = dir.filePath("class");
    hid.deviceFolder = dir.filePath("dev");
    // HID_ID holds bus, vendor and product in hex. Node 10 is written first but expected last:
    // nodes sort by number, 2, 3, 10, where sorting as text would put 10 in front.
    WriteFile(dir.filePath("class/hidraw10/device/uevent"),
              "DRIVER=hid-generic\nHID_ID=0003:00000925:00001234\nHID_NAME=Metex M-3890D\n");
    WriteFile(dir.filePath("class/hidraw2/device/uevent"), "HID_ID=0003:00001A86:0000E008\nHID_NAME=WCH.CN USB\n");
    WriteFile(dir.filePath("class/hidraw3/device/uevent"), "HID_ID=broken\n"); // listed with ids 0
    const std::vector<HidDeviceEntry> list = hid.List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].vendorId, 0x1A86);
    EXPECT_EQ(list[0].productId, 0xE008);
    EXPECT_EQ(list[0].product, "WCH.CN USB");
    EXPECT_EQ(list[0].path, dir.filePath("dev/hidraw2").toStdString());
    EXPECT_EQ(list[1].vendorId, 0);
    EXPECT_EQ(list[2].vendorId, 0x0925);
    EXPECT_EQ(list[2].productId, 0x1234);

    // Nothing to open there: an invalid handle, and every call on it fails or reads nothing.
    const int h = hid.Open(list[0].path, false);
    EXPECT_EQ(h, HidBackend::kInvalid);
    // The length is given explicitly because the data starts with a zero byte, at which a plain
    // literal would end.
    EXPECT_FALSE(hid.SetFeature(h, std::string("\0\0K", 3)));
    EXPECT_FALSE(hid.Write(h, std::string("\0AA", 3)));
    EXPECT_TRUE(hid.ReadQueued(h, 900).empty());
}

TEST(HidrawBackend, ReportIdsInTheDescriptor)
{
    const struct {
        const char* what;
        std::string descriptor;
        bool ids;
    } cases[] = {
        {"vendor page without ids", std::string("\x06\xA0\xFF\x09\x01\xA1\x01\x15\x00\x26\xFF\x00\x75\x08\x95\x08"
                                                "\x09\x01\x81\x02\xC0", 21), false},
        {"report id 1", std::string("\x05\x01\x09\x02\xA1\x01\x85\x01\x09\x01\xC0", 11), true},
        {"0x85 only as data of another item", std::string("\x26\x85\x00\xC0", 4), false},
        {"long item skipped", std::string("\xFE\x02\x00\x85\x85\xC0", 6), false},
        {"truncated", std::string("\x26", 1), false},
    };
    // The parser has to step from item to item. In 26 85 00 the first byte announces two data
    // bytes, so 0x85 is data there; in the long item, the byte after 0xFE gives a data length of
    // 2, which covers both 0x85 bytes. A lone 0x26 must not cause a read past the end.
    for (const auto& c : cases)
        EXPECT_EQ(DescriptorHasReportIds(c.descriptor), c.ids) << c.what;
}

} // namespace
} // namespace mx
