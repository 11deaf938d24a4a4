/*
 * Runs the Hygrosens cards against three fake card libraries that are linked into a temporary
 * drivers folder. A test installs the links, scripts the cards by slot and id, builds a device in
 * a harness, starts it and then steps it; the cards must be scripted before Start(), which
 * searches the slots. Time comes from a fake clock, so an exchange falls due only when a test
 * moves it. What reached a library is read from that library's own call log. The last tests leave
 * the libraries aside and check the converter's modes, its pins, its record and the saved card
 * number.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QFile>
#include <QTemporaryDir>

#include "core/library_unload.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/hygrosens/hygrosens.h"
#include "fake_hygrosens.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/ini_file.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

// Holds the temporary folder, the clock and one log handle per library. A handle resets its
// library when it is built, so cards and errors scripted by one test do not reach the next.
class HygrosensRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        // Bindings outlast a single test, so those an earlier one loaded are dropped before this
        // one loads from its own folder.
        ResetHygrosensBindingsForTest();
        RegisterHygrosensDevices();
    }
    // Runs before the members are destroyed, so the bindings are reset while the folder and the
    // library handles still exist.
    void TearDown() override
    {
        ResetHygrosensBindingsForTest();
        SetDriversFolder(QString());
    }
    // The name decides which binding finds the file, the built library decides which entry points
    // it has; one test pairs them crosswise on purpose. A failed link ends this helper only, not
    // the calling test.
    void install(const char* built, const char* name)
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QString::fromLatin1(name))));
    }
    void installAll()
    {
        install(mx::test::FakeLibPath("mx_fake_usb8io"), "libusb8io.so");
        install(mx::test::FakeLibPath("mx_fake_usb32io"), "libusb32io.so");
        install(mx::test::FakeLibPath("mx_fake_usb8ioadd"), "libusb8ioadd.so");
    }
    // The card number is the low part of the id scripted in the fake: make<THT_USB_REL>(1) looks
    // for 0x101.
    template <class D> std::unique_ptr<DeviceHarness> make(int card)
    {
        auto h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = card;
        h->Device().UpdatePorts();
        driveLow(*h);
        return h;
    }
    // Every component input driven low (an open input would read high).
    static void driveLow(DeviceHarness& h)
    {
        for (int i = 0; i < h.Component().InputCount; ++i)
            h.SetLogic(i, false);
    }
    static void set(DeviceHarness& h, const AnsiString& input, Extended value)
    {
        // An unknown label ends the helper with a failure, but the calling test runs on.
        const int i = h.InputIndex(input);
        ASSERT_GE(i, 0) << input;
        h.Set(i, value);
    }
    std::unique_ptr<DeviceHarness> make8841(int mode)
    {
        auto card = NewObject<THT_USB_8841>();
        // SetMode changes the analog pins, so the flat pin list is built again before the harness
        // takes the card over. The card number keeps its default; the tests script 0x400 for it.
        card->Analog().SetMode(mode);
        card->BuildFlatPinList();
        auto h = std::make_unique<DeviceHarness>(std::move(card));
        driveLow(*h);
        return h;
    }
    // Moves the clock and steps once.
    static void stepAfter(DeviceHarness& h, FakeClock& clock, int ms)
    {
        // The clock moves first, so the step already sees the time as passed.
        clock.AdvanceMs(ms);
        h.Step();
    }

    QTemporaryDir drivers;
    // Declared before scopedClock, which points to it and is therefore destroyed first.
    FakeClock clock;
    ScopedClock scopedClock{&clock};
    MessageCapture messages;
    FakeHygrosens rel{mx::test::FakeLibPath("mx_fake_usb8io")};
    FakeHygrosens io32{mx::test::FakeLibPath("mx_fake_usb32io")};
    FakeHygrosens add{mx::test::FakeLibPath("mx_fake_usb8ioadd")};
};

} // namespace

// ---- bindings

TEST_F(HygrosensRun, CardSearchOpensAndClosesSlotsUpToTheMatch)
{
    installAll();
    EXPECT_EQ(FindUsb8ioCard(3), kNoCardSlot); // not loaded: no call at all
    EXPECT_TRUE(rel.Take().empty());
    ASSERT_TRUE(LoadUsb8ioDll());
    // Loading again while loaded also reports success.
    ASSERT_TRUE(LoadUsb8ioDll());
    rel.setCard(0, 0x105);
    rel.setCard(1, 0x103);
    // Slot 0 holds card 5 (0x105) and slot 1 card 3 (0x103), so the search ends at slot 1. The
    // match is closed as well: the search returns a slot number, not an open card.
    EXPECT_EQ(FindUsb8ioCard(3), 1);
    EXPECT_EQ(rel.Take(), (Calls{"OpenDevice(0,EZUSB)", "CloseDevice(0)", "OpenDevice(1,EZUSB)", "CloseDevice(1)"}));

    // Nobody answers: every slot is tried, none that failed to open is closed.
    EXPECT_EQ(FindUsb8ioCard(7), kNoCardSlot);
    const Calls calls = rel.Take();
    // All 32 slots are opened, but only slots 0 and 1 hold cards, hence the two closes.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("OpenDevice", 0) == 0; }), 32);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("CloseDevice", 0) == 0; }), 2);

    // Each family answers with its own id range.
    ASSERT_TRUE(LoadUsb32ioDll());
    // Card 3 of this family is 0x200 + 3.
    io32.setCard(4, 0x203);
    io32.setCard(5, 0x103);
    EXPECT_EQ(FindUsb32ioCard(3), 4);
}

TEST_F(HygrosensRun, ProgramEndFreesTheFirstTwoLibrariesOnce)
{
    installAll();
    ASSERT_TRUE(LoadUsb8ioDll());
    ASSERT_TRUE(LoadUsb8ioaddDll());
    // Releases Usb8io, while Usb8ioAdd stays bound although both were loaded.
    UnloadBoundLibraries();
    EXPECT_FALSE(HygrosensLoaded(HygrosensLibrary::Usb8io));
    EXPECT_FALSE(HygrosensLoaded(HygrosensLibrary::Usb32io)); // never loaded, never touched
    EXPECT_TRUE(HygrosensLoaded(HygrosensLibrary::Usb8ioAdd)); // stays to the end
    UnloadBoundLibraries();
    EXPECT_FALSE(HygrosensLoaded(HygrosensLibrary::Usb8io));
}

TEST_F(HygrosensRun, MissingLibraryLeavesTheCardsQuiet)
{
    std::vector<std::unique_ptr<DeviceHarness>> cards;
    cards.push_back(make<THT_USB_REL>(1));
    cards.push_back(make<THT_USB_32In32Out>(1));
    cards.push_back(make<THT_USB_8841>(1));
    for (auto& h : cards) {
        h->Start();
        // 750 ms in all, several times the exchange interval, so a card that wanted to call would
        // have done so.
        for (int i = 0; i < 5; ++i)
            stepAfter(*h, clock, 150);
        h->Stop();
        EXPECT_EQ(static_cast<HygrosensCard&>(h->Device()).CardSlot, kNoCardSlot);
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(rel.Take().empty());
}

// ---- relay card

TEST_F(HygrosensRun, RelayCardExchangesEveryHundredMilliseconds)
{
    installAll();
    // Card 1 sits in slot 2, so the calls below must carry the slot and not the card number.
    rel.setCard(2, 0x101);
    rel.setInputByte(0xA5);
    auto h = make<THT_USB_REL>(1);
    set(*h, "R1", kHigh);
    set(*h, "R3", kHigh);
    h->Start();
    // Take with a prefix uses up the whole log, so the open and close calls of the search are gone
    // afterwards too.
    EXPECT_EQ(rel.Take("SetDevice").front(), "SetDeviceEnabled(2,1)");
    stepAfter(*h, clock, 150);
    EXPECT_EQ(rel.Take("PB_"), Calls{"PB_ReadByte(2,5)"});
    // 0xA5 is 1010 0101 in binary, so DI0, DI2, DI5 and DI7 are high. The 5 in the call above is
    // R1 as bit 0 plus R3 as bit 2, 1 + 4.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(h->Out("DI" + std::to_string(n)), (0xA5 >> n & 1) ? kHigh : kLow) << n;
    stepAfter(*h, clock, 50);
    EXPECT_TRUE(rel.Take("PB_").empty());
    // 50 + 51 = 101 ms since the last exchange, the first whole millisecond past the limit of 100.
    stepAfter(*h, clock, 51);
    EXPECT_EQ(rel.Take("PB_").size(), 1u);
    h->Stop();
    EXPECT_EQ(rel.Take(), Calls{"CloseDevice(2)"});
}

TEST_F(HygrosensRun, FailedCallKeepsTheInputsAndIsReportedOncePerRun)
{
    installAll();
    rel.setCard(0, 0x100);
    rel.setInputByte(0x0F);
    auto h = make<THT_USB_REL>(0);
    h->Start();
    stepAfter(*h, clock, 150);
    EXPECT_EQ(h->Out("DI0"), kHigh);
    // The fake still returns 0xF0 along with error 6. A card that ignored the error would turn DI0
    // low and DI7 high.
    rel.failSlot(0, 6);
    rel.setInputByte(0xF0);
    stepAfter(*h, clock, 150);
    // A second failing exchange, which must add no second message.
    stepAfter(*h, clock, 150);
    EXPECT_EQ(h->Out("DI0"), kHigh);
    EXPECT_EQ(h->Out("DI7"), kLow);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("PB_ReadByte")));
    h->Stop();
}

// ---- IN32-OUT32

TEST_F(HygrosensRun, In32Out32SendsSixBytesAndReadsFour)
{
    installAll();
    io32.setCard(0, 0x200);
    // The lowest bit comes first in each byte: 0x01 is DI0, 0x80 in the second byte is DI15, and
    // 0x01 in the fourth is DI24.
    io32.setBlock({0x01, 0x80, 0x00, 0x01});
    auto h = make<THT_USB_32In32Out>(0);
    set(*h, "DO1", kHigh);
    set(*h, "DO17", kHigh);
    // Output labels count from 1, so DO1 is bit 0 of byte 0 and DO17 is bit 0 of byte 2. The four
    // bytes for 32 outputs are followed by two zeros.
    h->Start();
    stepAfter(*h, clock, 101); // output's turn
    stepAfter(*h, clock, 1);   // input's turn
    EXPECT_EQ(io32.Take("PB_"), (Calls{"PB_WriteBlockInc(0,0,1 0 1 0 0 0)", "PB_ReadBlockInc(0,0,4)"}));
    EXPECT_EQ(h->Out("DI0"), kHigh);
    EXPECT_EQ(h->Out("DI15"), kHigh);
    EXPECT_EQ(h->Out("DI14"), kLow);
    EXPECT_EQ(h->Out("DI24"), kHigh);
    h->Stop();
}

TEST_F(HygrosensRun, EntryPointsTheLibraryLacksAreNeverCalled)
{
    // A relay-card library under the IN32-OUT32's name: it has no block calls.
    install(mx::test::FakeLibPath("mx_fake_usb8io"), "libusb32io.so");
    // The calls land in rel's log, because the link leads to its file. The id is from the 0x200
    // range, so the card is found and the run gets as far as the block calls.
    rel.setCard(0, 0x200);
    auto h = make<THT_USB_32In32Out>(0);
    h->Start();
    // Four steps give both ports their turns, yet only the first lacking call, the write, is
    // reported.
    for (int i = 0; i < 4; ++i)
        stepAfter(*h, clock, 101);
    EXPECT_TRUE(rel.Take("PB_").empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("PB_WriteBlockInc")));
    h->Stop();
}

TEST_F(HygrosensRun, In32Out32PortsTakeTurnsOnTheirOwnTimers)
{
    installAll();
    io32.setCard(0, 0x200);
    auto h = make<THT_USB_32In32Out>(0);
    h->Start();
    // Drops the calls of the start, so that the loop records exchanges alone.
    io32.Take();
    std::vector<int> writes, reads;
    // One step serves one port, so each gets a turn every 40 ms. After an exchange, turns at 40
    // and 80 ms come too early and the one at 120 ms is the first past 100. The 600 ms in all
    // leave room for at least four exchanges per port.
    for (int step = 1; step <= 30; ++step) {
        stepAfter(*h, clock, 20);
        for (const auto& call : io32.Take("PB_"))
            (call.rfind("PB_Write", 0) == 0 ? writes : reads).push_back(step * 20);
    }
    // Every second step, and only more than 100 ms after the last exchange: 120 ms apart.
    ASSERT_GE(writes.size(), 4u);
    ASSERT_GE(reads.size(), 4u);
    for (std::size_t i = 1; i < writes.size(); ++i)
        EXPECT_EQ(writes[i] - writes[i - 1], 120);
    for (std::size_t i = 1; i < reads.size(); ++i)
        EXPECT_EQ(reads[i] - reads[i - 1], 120);
    h->Stop();
}

// ---- OUT8-IN8-AD4-DA

TEST_F(HygrosensRun, ConverterModesMapTheBytes)
{
    installAll();
    add.setCard(0, 0x400);
    struct Case {
        int mode;
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<const char*, Extended>> pins;
    };
    // The first byte, 0x99, belongs to no pin; the channels start at the second. Single-ended
    // channels are unsigned, so 0x80 reads 128, while differential ones are signed, so 0x80 reads
    // -128. Mode 3 lies one higher, with 0x00 giving 1 and 0x80 giving -127.
    const Case cases[] = {
        {0, {0x99, 0x00, 0x80, 0xFF, 0x10}, {{"AD0", 0}, {"AD1", 128}, {"AD2", 255}, {"AD3", 16}}},
        {1, {0x99, 0x00, 0x7F, 0x80}, {{"AD03", 0}, {"AD13", 127}, {"AD23", -128}}},
        {2, {0x99, 0x05, 0x06, 0xFF}, {{"AD0", 5}, {"AD1", 6}, {"AD23", -1}}},
        {3, {0x99, 0x00, 0x80}, {{"AD01", 1}, {"AD23", -127}}},
    };
    for (const Case& c : cases) {
        auto h = make8841(c.mode);
        add.setBlock(c.bytes);
        h->Start();
        stepAfter(*h, clock, 101);
        // The length asked for is the mode's channel count plus the leading byte: 5 in mode 0, 3
        // in mode 3.
        EXPECT_EQ(add.Take("I2C_Read"), Calls{"I2C_ReadBlock(0,144," + std::to_string(c.bytes.size()) + ")"});
        for (auto [label, value] : c.pins)
            EXPECT_EQ(h->Out(label), value) << c.mode << " " << label;
        h->Stop();
        // The card is closed at run stop like its twins.
        EXPECT_EQ(add.Take("CloseDevice"), Calls{"CloseDevice(0)"});
    }
}

TEST_F(HygrosensRun, ConverterOutputSendsTheModesControlByte)
{
    installAll();
    add.setCard(0, 0x400);
    // 2.5 is full scale, so 1.0 becomes 1.0 * 255 / 2.5 = 102. The control byte stays 84 because
    // all three runs use mode 1.
    for (auto [value, second] : {std::pair<Extended, int>{2.5L, 255}, {0, 0}, {1.0L, 102}}) {
        auto h = make8841(1);
        set(*h, "DA", value);
        h->Start();
        stepAfter(*h, clock, 101);
        EXPECT_EQ(add.Take("I2C_Write"), Calls{"I2C_WriteBlock(0,144,84 " + std::to_string(second) + ")"});
        h->Stop();
    }
}

TEST_F(HygrosensRun, ModeRowRebuildsTheAnalogPinsAtOnce)
{
    auto h = DeviceHarness::Make<THT_USB_8841>();
    auto* card = &h->DeviceAs<THT_USB_8841>();
    EXPECT_EQ(card->OutputCount, 9);
    PageRecorder pages;
    std::size_t pinsShown = 0;
    pages.fill = [&](TPropPage& page) {
        auto* row = PageRecorder::Find<TComboProp>(page, Translate("Modus"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Items[2], "2 SE / 1 DIFF");
        // Setting the index is followed by Edited() to pass the change on. The pins are counted
        // inside the callback, while the page is still open, so a rebuild that waited for the page
        // to close would fail the check.
        row->ItemIndex = 3;
        row->Edited();
        pinsShown = PinEditor().Ports().at(2)->Pins.size();
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(pinsShown, 2u);
    ASSERT_EQ(card->Analog().Pins.size(), 2u);
    EXPECT_EQ(card->Analog().Pins[0]->Label, "AD01");
    EXPECT_EQ(card->Analog().Pins[0]->DriverFlags[0], 1);

    // The mode comes back from the record; one outside the four is refused.
    QByteArray bytes = DeviceBytes(*card);
    // A second card reads the record, so its mode 3 can only come from the bytes.
    auto copy = NewObject<THT_USB_8841>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->Analog().Mode, 3);
    EXPECT_EQ(copy->Analog().Pins.size(), 2u);
    // The mode is the record's last byte; 4 is the first value past the valid 0 to 3.
    bytes[bytes.size() - 1] = 4;
    auto bad = NewObject<THT_USB_8841>();
    EXPECT_THROW(ReadDevice(*bad, bytes), EStreamError);
}

TEST_F(HygrosensRun, PageKeepsThePinSettingsOfTheModeInForce)
{
    auto h = DeviceHarness::Make<THT_USB_8841>();
    auto& card = h->DeviceAs<THT_USB_8841>();
    card.Analog().Pins[1]->Max = 100;
    card.Analog().Pins[1]->Name = "Tank";
    // No fill is given, so the page opens and closes with nothing edited, and the pin's own range
    // and name must come through unchanged.
    PageRecorder pages;
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(card.Analog().Pins[1]->Max, 100);
    EXPECT_EQ(card.Analog().Pins[1]->Name, "Tank");
}

// Another mode keeps the description and a range the user set on a pin that stays ("AD2-AD3" in every mode
// but the first); a range the pin had from the old mode becomes the new mode's: -128..127 in "3 DIFFERENTIAL"
// and "2 SE / 1 DIFF", -127..128 in "2 DIFFERENTIAL". The same where the open page passes through "4 SINGLE
// ENDED", which lacks the pin, on its way.
TEST_F(HygrosensRun, AnotherModeKeepsWhatTheUserGaveAPinThatStays)
{
    // Marks a row that changes from one mode to the other directly, with no open page.
    constexpr int kNone = -1;
    const struct {
        int from, through, to;
        bool userRange;
        Extended min, max;
    } cases[] = {
        {1, kNone, 3, false, -127, 128}, {3, kNone, 1, false, -128, 127}, {1, kNone, 2, false, -128, 127},
        {1, kNone, 3, true, -40, 60},    {3, kNone, 2, true, -40, 60},    {1, 0, 3, false, -127, 128},
        {3, 0, 1, false, -128, 127},     {3, 0, 2, false, -128, 127},     {1, 0, 3, true, -40, 60},
        {3, 0, 2, true, -40, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " through " + std::to_string(c.through) + " to " +
                     std::to_string(c.to));
        auto card = NewObject<THT_USB_8841>();
        card->Analog().SetMode(c.from);
        // Used only until the mode changes; the pin is looked up again afterwards, since SetMode
        // may rebuild the list.
        TPin& ad23 = *card->Analog().Pins.back();
        ASSERT_EQ(ad23.Label, "AD23");
        ad23.Name = "Vorlauf";
        if (c.userRange) {
            ad23.Min = -40;
            ad23.Max = 60;
        }
        // Filled only for the rows that pass through mode 0. It lives to the end of the loop body
        // and so spans both mode changes, in between which the card has no AD23 to hold the name
        // and range.
        std::optional<PagePins> page;
        if (c.through != kNone) {
            page.emplace(*card);
            card->Analog().SetMode(c.through);
            ASSERT_EQ(card->Analog().Pins.size(), 4u);
        }
        // Without a user range the pin takes the new mode's: from 1 to 3, -128..127 becomes
        // -127..128. A range of -40..60 stays as it is.
        card->Analog().SetMode(c.to);
        const TPin& after = *card->Analog().Pins.back();
        ASSERT_EQ(after.Label, "AD23");
        EXPECT_EQ(after.Name, "Vorlauf");
        EXPECT_EQ(after.Min, c.min);
        EXPECT_EQ(after.Max, c.max);
    }
}

TEST_F(HygrosensRun, CardNumberTravelsAsTheDeviceKey)
{
    IniFile ini(drivers.filePath(QStringLiteral("HARDWARE.INI")));
    auto card = NewObject<THT_USB_REL>();
    // 17 is 11 in hexadecimal, and the key is written with four digits: "0011".
    card->BaseAddress = 17;
    card->SaveConnection(ini, QStringLiteral("HW1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("HW1"), QStringLiteral("Device")), QStringLiteral("0011"));
    // A fresh card does the loading, so the 17 has to come from the file.
    auto other = NewObject<THT_USB_REL>();
    other->LoadConnection(ini, QStringLiteral("HW1"));
    EXPECT_EQ(other->BaseAddress, 17);
}
