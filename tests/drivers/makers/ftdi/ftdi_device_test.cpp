/*
 * Checks the D2XX layer against a fake library whose call log shows what reached it. The tests go
 * from the status texts through two separate bindings, a small one loaded by LoadFtd2xx and a full
 * one loaded by LoadD2XXLibrary, to a device that lists, opens and closes by description. A test
 * has to install the library before a load can succeed, and has to add the fake's devices before
 * anything lists them. D2XX indices count from 0 over all devices, while selections count from 1
 * over the matches alone, so the expected numbers of the two need not agree.
 */
#include <gtest/gtest.h>

#include "core/library_unload.h"
#include "core/translation.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "io/device_helpers.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class D2xxBinding : public D2xxFixture {};

// A base device with a filter, as the boxes derive it.
std::unique_ptr<DeviceHarness> filtered(const char* filter)
{
    // The filter is set while the test still owns the device; after the move only the harness
    // reaches it.
    auto device = NewObject<TFTDIDevice>();
    device->DescriptionFilter = filter;
    return std::make_unique<DeviceHarness>(std::move(device));
}

// The device row's items after the page opened.
std::vector<AnsiString> choices(DeviceHarness& h, int select = -1)
{
    PageRecorder pages;
    pages.fill = [&](TPropPage& page) {
        // A failed ASSERT in this lambda leaves the lambda alone: choices() goes on and returns
        // the list all the same. With select at -1 the row stays as the page filled it.
        auto* row = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
        ASSERT_NE(row, nullptr);
        if (select >= 0)
            row->ItemIndex = select;
    };
    EXPECT_EQ(h.Component().EditProperties(), kPropOk);
    return h.DeviceAs<TFTDIDevice>().Choices;
}

} // namespace

TEST(FTStatusText, SuffixTable)
{
    // Status 0 gives an empty text without the call's name. 8 and 9 have no dash, 17 has a blank
    // before its dots, and 18 falls through to the form that prints the number.
    struct Case {
        FtStatus status;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {1, "Call - Invalid handle..."},
        {2, "Call - Device not found..."},
        {7, "Call - Invalid baud rate..."},
        {8, "Call Device not opened for erase..."},
        {9, "Call Device not opened for write..."},
        {10, "Call - Failed to write..."},
        {16, "Call - Invalid arguments..."},
        {17, "Call - Other error ..."},
        {18, "Call - Status 18..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FTStatusMessage("Call", c.status), c.text) << c.status;

    // FTStatusText shows its text as a message instead of returning it, so the capture must exist
    // before the call. Success shows nothing.
    MessageCapture messages;
    FTStatusText("GetFTDeviceCount", 0);
    EXPECT_TRUE(messages.empty());
    FTStatusText("GetFTDeviceCount", 2);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), QStringLiteral("GetFTDeviceCount - Device not found..."));
}

TEST_F(D2xxBinding, SmallBindingTakesEightNamesAndRetriesUntilTheLibraryIsThere)
{
    // Nothing is installed yet, so this load fails. The failure must not be remembered, or the
    // load after install() could not succeed.
    EXPECT_FALSE(LoadFtd2xx());
    EXPECT_FALSE(Ftd2xxLoaded());
    install("libftd2xx.so");
    ASSERT_TRUE(LoadFtd2xx());
    const D2xxApi& api = Ftd2xx();
    for (const void* p : {(const void*)api.Open, (const void*)api.Close, (const void*)api.SetBaudRate,
                          (const void*)api.SetDataCharacteristics, (const void*)api.Write, (const void*)api.Read,
                          (const void*)api.GetQueueStatus, (const void*)api.ListNumberOnly,
                          (const void*)api.ListByIndex})
        EXPECT_NE(p, nullptr);
    // The full binding finds SetBitMode under the same library name, so these slots are null
    // because the small binding does not ask for them.
    for (const void* p : {(const void*)api.OpenEx, (const void*)api.ResetDevice, (const void*)api.SetBitMode,
                          (const void*)api.Purge, (const void*)api.SetTimeouts})
        EXPECT_EQ(p, nullptr);
    // A call the binding lacks answers without reaching the library.
    EXPECT_EQ(api.Reset(reinterpret_cast<FtHandle>(1)), kFtUnbound);
    EXPECT_EQ(fake.Take(), Calls{});

    // Never released: the program's unload at the end leaves it bound.
    UnloadBoundLibraries();
    EXPECT_TRUE(Ftd2xxLoaded());
}

// The slot count follows from 14 names filling one slot each and two names filling two: 14 + 4 =
// 18.
TEST_F(D2xxBinding, FullBindingResolvesItsSlotsAndIsReleasedAtProgramEnd)
{
    EXPECT_FALSE(LoadD2XXLibrary());
    install("libftd2xx.so");
    ASSERT_TRUE(LoadD2XXLibrary());
    // The fake has 16 of the 48 names; two of them fill two slots each.
    EXPECT_EQ(D2xxBoundSlots(), 18);
    EXPECT_NE(D2xx().SetBitMode, nullptr);
    // Unlike the small binding, this one is released here, and its slots go back to null so that
    // no pointer into the unloaded library remains.
    UnloadBoundLibraries();
    EXPECT_FALSE(D2XXLoaded());
    EXPECT_EQ(D2xxBoundSlots(), 0);
    EXPECT_EQ(D2xx().Write, nullptr);
    UnloadBoundLibraries(); // a second end does nothing
}

TEST_F(D2xxBinding, ListingCallsAndTheChoiceListOfADescription)
{
    install("libftd2xx.so");
    fake.addDevice("Other", "A1");
    fake.addDevice("ELV USB-AD-Wandler", "A2");
    fake.addDevice("ELV USB-AD-Wandler", "A3");
    ASSERT_TRUE(LoadFtd2xx());
    // Empties the log, so that the next check sees the listing calls alone.
    fake.Take();
    // The number after the prefix is the D2XX index plus 1, not the match number: the matches at
    // indices 1 and 2 read #2 and #3.
    EXPECT_EQ(D2xxChoiceList(&Ftd2xx(), "ELV USB-AD-Wandler", "ELV-UAD 8 #"),
              (std::vector<AnsiString>{Translate("Kein"), "ELV-UAD 8 #2", "ELV-UAD 8 #3"}));
    EXPECT_EQ(fake.Take(), (Calls{"FT_ListDevices(count)", "FT_ListDevices(0,desc)", "FT_ListDevices(1,desc)",
                                  "FT_ListDevices(2,desc)"}));
    // Without a binding the list still has its "Kein" entry.
    EXPECT_EQ(D2xxChoiceList(nullptr, "ELV USB-AD-Wandler", "x"), std::vector<AnsiString>{Translate("Kein")});

    // The second match opens D2XX index 2; k = 0 and a k beyond the matches open nothing.
    FtHandle handle = nullptr;
    EXPECT_TRUE(Ftd2xx().OpenNthByDescription("ELV USB-AD-Wandler", 2, handle));
    EXPECT_TRUE(fake.isOpen(2));
    EXPECT_EQ(fake.Take("FT_Open"), Calls{"FT_Open(2)"});
    EXPECT_FALSE(Ftd2xx().OpenNthByDescription("ELV USB-AD-Wandler", 0, handle));
    EXPECT_FALSE(Ftd2xx().OpenNthByDescription("ELV USB-AD-Wandler", 3, handle));
    // The same variable went to the open that succeeded; a refused open must leave it null and not
    // holding the earlier handle.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(fake.Take("FT_Open"), Calls{});
}

TEST_F(D2xxBinding, DeviceBaseListsMatchesOpensTheSelectionAndRefillsWhenTheCountChanged)
{
    install("libftd2xx.so");
    fake.addDevice("Other", "A1");
    fake.addDevice("ELV CSI 8", "A2");
    fake.addDevice("ELV CSI 8", "A3");
    auto h = filtered("ELV CSI 8");
    // "Kein" is item 0, so the item index equals the match number. Item 2 is the second match,
    // which sits at D2XX index 2 behind "Other".
    EXPECT_EQ(choices(*h, 2), (std::vector<AnsiString>{Translate("Kein"), "ELV CSI 8 #1", "ELV CSI 8 #2"}));
    auto& device = h->DeviceAs<TFTDIDevice>();
    EXPECT_EQ(device.BaseAddress, 2);
    fake.Take();

    h->Start();
    EXPECT_TRUE(device.Running);
    EXPECT_TRUE(fake.isOpen(2));
    EXPECT_EQ(fake.Take("FT_Open"), Calls{"FT_Open(2)"});
    h->Stop();
    EXPECT_FALSE(fake.isOpen(2));
    EXPECT_EQ(fake.Take("FT_Close"), Calls{"FT_Close(2)"});

    // Unplugged between runs: the count differs, so the list is read again and selection 2 names the match
    // that is left second, which is none now.
    fake.removeDevice(1);
    h->Start();
    EXPECT_FALSE(device.Running);
    EXPECT_EQ(fake.Take("FT_Open"), Calls{});
    h->Stop();
    // The start opened nothing, so the stop has no handle to close.
    EXPECT_EQ(fake.Take("FT_Close"), Calls{});
    // Removing index 1 moved A3 down into its place, so match 1 now opens D2XX index 1.
    device.BaseAddress = 1;
    h->Start();
    EXPECT_EQ(fake.Take("FT_Open"), Calls{"FT_Open(1)"});
    h->Stop();
}

TEST_F(D2xxBinding, CountFailureIsShownAndKeepsTheLastCount)
{
    MessageCapture messages;
    install("libftd2xx.so");
    fake.addDevice("ELV CSI 8", "A1");
    ASSERT_TRUE(LoadD2XXLibrary());
    // The return value is the status; the count itself is kept aside and read through
    // FtdiDeviceCount().
    EXPECT_EQ(GetFTDeviceCount(), kFtOk);
    EXPECT_EQ(FtdiDeviceCount(), 1u);
    fake.setCountStatus(2);
    EXPECT_EQ(GetFTDeviceCount(), 2u);
    EXPECT_EQ(FtdiDeviceCount(), 1u);
    EXPECT_EQ(messages.lastText(), QStringLiteral("GetFTDeviceCount - Device not found..."));
}

TEST_F(D2xxBinding, MissingLibraryShowsTheDriverMessageOffersOnlyKeinAndStaysInert)
{
    MessageCapture messages;
    auto h = filtered("TCTEC USB RELAY");
    // The name is set before the page opens because the message takes it as its caption.
    h->Device().Name = "Super-4";
    EXPECT_EQ(choices(*h), std::vector<AnsiString>{Translate("Kein")});
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), AnsiToQ(DriverMissingText()));
    EXPECT_EQ(messages.messages().back().caption, QStringLiteral("Super-4"));
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(D2xxBinding, EntryPointsTheLibraryLacksAreNeverCalled)
{
    // This handle is on the same file that install() links, so the device's calls appear in its
    // log.
    FakeD2xx partial(mx::test::FakeLibPath("mx_fake_ftd2xx_partial"));
    install("libftd2xx.so", mx::test::FakeLibPath("mx_fake_ftd2xx_partial"));
    partial.addDevice("ELV CSI 8", "A1");
    auto h = filtered("ELV CSI 8");
    // The selection is set directly, without a page, so the start itself has to read the list
    // before it can open match 1 at index 0.
    h->Device().BaseAddress = 1;
    ASSERT_TRUE(LoadD2XXLibrary());
    h->Start();
    h->Stop(); // no FT_Close in this library: the handle is simply dropped
    EXPECT_EQ(D2xx().Close, nullptr);
    EXPECT_EQ(partial.Take(), (Calls{"FT_ListDevices(count)", "FT_ListDevices(count)", "FT_ListDevices(0,desc)",
                                     "FT_Open(0)"}));
}
