// The ELV USB converters on the small D2XX binding: UAD 8 (eight A/D channels) and UDA 7 (eight D/A channels).

#include <gtest/gtest.h>

#include "core/translation.h"
#include "drivers/makers/elv/uad8.h"
#include "drivers/makers/elv/uda7.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "io/device_helpers.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Runs the two converter drivers against a scripted D2XX library and compares the calls they make
// with exact lists. A test installs the library, fills the device table and drives the device
// through a harness: Start opens and configures it, Step sends or receives, Stop closes it. Taking
// the call log also empties it, so each expectation covers only what happened since the last take.
// Replies are either scripted to follow a given write or fed by hand between two steps.
constexpr int kUad8 = 4; // D2XX index of the UAD 8 in the standard device table
constexpr int kUda7 = 5;

class Converters : public D2xxFixture {
protected:
    // Opens the device's page, checks the device row's items and picks one.
    void choose(DeviceHarness& h, const std::vector<AnsiString>& items, int pick)
    {
        // The callback runs while EditProperties shows the page, so the pick is in place when the
        // dialog's result is taken over. Item 0 is the "no device" entry, which is why the picked
        // index and BaseAddress are the same number.
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            auto* row = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
            // A fatal assertion here leaves only the lambda; the checks after EditProperties still
            // run.
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->Items, items);
            EXPECT_EQ(row->Width, 130);
            row->ItemIndex = pick;
        };
        EXPECT_EQ(h.Component().EditProperties(), kPropOk);
        EXPECT_EQ(h.Device().BaseAddress, pick);
    }
};

std::string frame(const std::string& digits)
{
    // For example "0100" becomes the six bytes 02 30 31 30 30 03.
    return "\x02" + digits + "\x03";
}

} // namespace

// ---- UAD 8

TEST_F(Converters, Uad8ListsByIndexPlusOneOpensTheSelectionAndCyclesTheChannels)
{
    install("libftd2xx.so");
    fake.addStandardDevices();
    // Each channel gets its own answer, so a mixed-up channel would show. Channel 3 is asked with
    // 02 33 03 and answers "0300", which reads as 0.3.
    for (int c = 1; c <= 8; ++c)
        fake.onWrite(kUad8, Bytes({2, '0' + c, 3}), frame("0" + std::to_string(c) + "00"));
    auto h = DeviceHarness::Make<TUAD8>();
    choose(*h, {Translate("Kein"), "ELV-UAD 8 #5"}, 1);
    fake.Take();

    h->Start();
    // The descriptions are read only up to index 4, where the first UAD 8 is found. The list
    // showed it as #5, but it is opened by its index.
    EXPECT_EQ(fake.Take(), (Calls{"FT_ListDevices(count)", "FT_ListDevices(0,desc)", "FT_ListDevices(1,desc)",
                                  "FT_ListDevices(2,desc)", "FT_ListDevices(3,desc)", "FT_ListDevices(4,desc)",
                                  "FT_Open(4)", "FT_SetBaudRate(4,38400)", "FT_SetDataCharacteristics(4,8,0,2)",
                                  "FT_Write(4,02 6B 2F 03)"}));
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{"FT_Write(4,02 31 03)"});
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"FT_GetQueueStatus(4)", "FT_Read(4,6)"}));
    EXPECT_DOUBLE_EQ(double(h->Out("AD0")), 0.1);
    // A channel takes two steps, one to request and one to receive, so 14 steps serve channels 2
    // to 8.
    h->Step(14);
    // Taking by prefix also discards the other calls, such as the reads. The exact check after
    // Stop relies on that.
    Calls requests = fake.Take("FT_Write");
    EXPECT_EQ(requests.front(), "FT_Write(4,02 32 03)");
    EXPECT_EQ(requests.back(), "FT_Write(4,02 38 03)");
    for (int c = 1; c <= 8; ++c)
        EXPECT_DOUBLE_EQ(double(h->Out(("AD" + std::to_string(c - 1)).c_str())), c / 10.0) << c;
    h->Step();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(4,02 31 03)"}); // 8 is followed by 1

    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{"FT_Close(4)"});
}

TEST_F(Converters, Uad8RepliesSplitBadOrNotANumber)
{
    install("libftd2xx.so");
    fake.addStandardDevices();
    auto h = DeviceHarness::Make<TUAD8>();
    h->Device().BaseAddress = 1;
    auto& uad = h->DeviceAs<TUAD8>();
    h->Start();
    h->Step(); // request channel 1
    // A reply split over two reads: the request goes out again in between, the value lands once complete.
    fake.feed(kUad8, "\x02" "12");
    h->Step();
    // Only three of the six bytes have arrived, so the channel must not move on yet.
    EXPECT_EQ(uad.Channel, 1);
    fake.Take();
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{"FT_Write(4,02 31 03)"});
    fake.feed(kUad8, std::string("34\x03", 3));
    h->Step();
    // The digits count thousandths: 1234 gives 1.234.
    EXPECT_DOUBLE_EQ(double(h->Out("AD0")), 1.234);
    EXPECT_EQ(uad.Channel, 2);

    struct Case {
        std::string reply;
        bool stored;
    };
    // The five cases run on channels 2 to 6, one each. No value has been stored on those pins
    // before, so a stored reply must change its pin. The explicit length 7 keeps the zero byte
    // inside the last string.
    const Case cases[] = {
        {frame("2500"), true},
        {"x" + frame("1111"), false},                  // STX not at position 1
        {std::string("\x02" "12345\x03", 7), false},   // ETX not at position 6
        {frame("12a4"), false},                        // not a number: the pin keeps its value
        {std::string("\x02" "1\0" "234\x03", 7), true}, // zero bytes are skipped
    };
    for (const Case& c : cases) {
        const int channel = uad.Channel;
        // The channel is remembered before the exchange, because uad.Channel already names the
        // next one when the pin is read again.
        const Extended before = h->Out(("AD" + std::to_string(channel - 1)).c_str());
        h->Step(); // request
        fake.feed(kUad8, c.reply);
        h->Step(); // receive
        // The formula wraps 8 to 1 and otherwise adds one.
        EXPECT_EQ(uad.Channel, channel % 8 + 1) << c.reply; // the channel advances either way
        const Extended after = h->Out(("AD" + std::to_string(channel - 1)).c_str());
        if (c.stored)
            EXPECT_NE(after, before) << c.reply;
        else
            EXPECT_EQ(after, before) << c.reply;
    }
    h->Stop();
}

TEST_F(Converters, Uad8ConnectionKeys)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    auto d = NewObject<TUAD8>();
    d->BaseAddress = 2;
    d->SaveConnection(ini, "1.UAD8-1");
    EXPECT_EQ(ini.ReadString("1.UAD8-1", "Name"), QStringLiteral("ELV-UAD 8"));
    EXPECT_EQ(ini.ReadString("1.UAD8-1", "Device"), QStringLiteral("0002"));
    // A value other than 0 is set first, so the check shows that loading a section without entries
    // resets the address.
    d->BaseAddress = 9;
    d->LoadConnection(ini, "missing");
    EXPECT_EQ(d->BaseAddress, 0);
    EXPECT_TRUE(d->GeneralHelpTopic);
    // The counts are seen from the box: its eight measuring inputs are the pins that the harness
    // reads with Out.
    EXPECT_EQ(d->OutputCount, 0);
    EXPECT_EQ(d->InputCount(), 8);
    EXPECT_EQ(d->GetInputPinName(2), "AD 2");
}

// ---- UDA 7

TEST(Uda7Frame, ValuesAndEscapes)
{
    struct Case {
        int channel;
        double volts;
        std::string bytes;
    };
    // The value byte is volts times 100, limited to 0..255: 3.0 V would be 300 and goes out as
    // 255. The values 2, 3 and 5 are sent as 5 followed by the value plus 16, so 0.02 V becomes 5,
    // 18. The channel is an ASCII digit, 49 for channel 1.
    const Case cases[] = {
        {1, 1.28, Bytes({2, 49, 128, 3})},
        {2, 0.02, Bytes({2, 50, 5, 18, 3})},
        {1, 0.03, Bytes({2, 49, 5, 19, 3})},
        {1, 0.05, Bytes({2, 49, 5, 21, 3})},
        {1, 3.0, Bytes({2, 49, 255, 3})},
        {1, -1.0, Bytes({2, 49, 0, 3})},
        {8, 0.125, Bytes({2, 56, 12, 3})}, // 12.5 to the even neighbour
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUDA7::Frame(c.channel, c.volts), c.bytes) << c.volts;
}

TEST_F(Converters, Uda7SendsEachChannelOnceThenOnlyChangesStartingAtChannelTwo)
{
    install("libftd2xx.so");
    fake.addStandardDevices();
    auto h = DeviceHarness::Make<TUDA7>();
    choose(*h, {Translate("Kein"), "ELV-UDA 7 #6"}, 1);
    for (int i = 0; i < 8; ++i)
        h->Set(h->InputIndex(("DA" + std::to_string(i)).c_str()), 0);
    // 1.28 V is the value byte 128, hex 80. It tells the frame of channel 1 from the seven zero
    // frames.
    h->Set(h->InputIndex("DA0"), 1.28);
    fake.Take();

    h->Start();
    EXPECT_EQ(fake.Take("FT_Set"), (Calls{"FT_SetBaudRate(5,19200)", "FT_SetDataCharacteristics(5,8,0,2)"}));
    h->Step(8);
    // Zeros are sent too, because nothing has gone out in this run. Channel 1 comes last since the
    // pass starts at 2.
    EXPECT_EQ(fake.Take("FT_Write"),
              (Calls{"FT_Write(5,02 32 00 03)", "FT_Write(5,02 33 00 03)", "FT_Write(5,02 34 00 03)",
                     "FT_Write(5,02 35 00 03)", "FT_Write(5,02 36 00 03)", "FT_Write(5,02 37 00 03)",
                     "FT_Write(5,02 38 00 03)", "FT_Write(5,02 31 80 03)"}));
    h->Step(8);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{});
    // DA1 is channel 2, and the value byte 2 goes out escaped as 05 12. Eight steps visit each
    // channel once, so the change is found wherever the pass stands.
    h->Set(h->InputIndex("DA1"), 0.02);
    h->Step(8);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(5,02 32 05 12 03)"});
    h->Stop();
    EXPECT_EQ(fake.Take("FT_Close"), Calls{"FT_Close(5)"});
}

// ---- both without the library

TEST_F(Converters, MissingLibraryWarnsAtDialogAndOnceInTheRunAndStaysInert)
{
    struct Case {
        std::function<std::unique_ptr<DeviceHarness>()> make;
        const char* name;
        int messages; // the dialog's, then once in the run (its start; the stop says it no more)
    };
    const Case cases[] = {
        {[] { return DeviceHarness::Make<TUAD8>(); }, "ELV-UAD 8", 2},
        {[] { return DeviceHarness::Make<TUDA7>(); }, "ELV-UDA 7", 2},
    };
    for (const Case& c : cases) {
        MessageCapture messages;
        auto h = c.make();
        choose(*h, {Translate("Kein")}, 0);
        // Set directly, since the dialog offers no device to pick without the library.
        h->Device().BaseAddress = 1;
        h->Start();
        EXPECT_TRUE(h->Device().Inert);
        h->Step(4);
        h->Stop();
        // This assertion is fatal because the messages are indexed below.
        ASSERT_EQ(int(messages.messages().size()), c.messages) << c.name;
        for (const MessageRequest& m : messages.messages()) {
            EXPECT_EQ(m.text, AnsiToQ(DriverMissingText()));
            EXPECT_EQ(m.caption, QString::fromUtf8(c.name));
        }
        // The run's does not hold the run.
        EXPECT_FALSE(messages.messages()[0].modeless);
        EXPECT_TRUE(messages.messages()[1].modeless);
    }
    // Neither driver may reach the library in any phase, from the dialog to the stop.
    EXPECT_EQ(fake.Take(), Calls{});
}
