/*
 * Runs a TCH341A device against the fake CH341 library and compares the logged calls with the ones
 * expected. Each test normally installs the fake, starts a run, sets the function number and the
 * input pins, and lets a falling clock edge trigger one library call. Results are then read from
 * the output pins, and ERR tells whether the call failed or a length was cut. The remaining tests
 * cover a library without some entry points, no library at all, and the property page.
 */
#include <gtest/gtest.h>

#include "ch341_fixture.h"
#include "core/translation.h"
#include "drivers/makers/ch341/ch341a.h"
#include "io/pin_edit.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class CH341A : public CH341Run<TCH341A> {
protected:
    // One pulse makes one library call. The device acts on the falling edge, so it needs a step
    // that sees the clock high before the step that sees it low.
    void pulse()
    {
        set("|CLK", kHigh);
        h->Step();
        set("|CLK", kLow);
        h->Step();
    }
    void inputs(Extended wa, Extended wb, Extended wc, const AnsiString& text)
    {
        set("wa", wa);
        set("wb", wb);
        set("wc", wc);
        // "$w" carries text, not a number, so it is written through its input index.
        h->SetText(h->InputIndex("$w"), text);
    }
};

} // namespace

TEST_F(CH341A, ClockHeldLowRunsNothingUntilItFallsAndTheIndexOpensAndCloses)
{
    install();
    device().Function = 18;
    device().BaseAddress = 7;
    set("wa", 2);
    set("|CLK", kLow);
    h->Start();
    // The clock is low from the start, so none of these three steps sees an edge; opening the
    // device is the only call logged.
    h->Step(3);
    EXPECT_EQ(fake.Take(), (Calls{"OpenDevice(7)"}));
    set("|CLK", kHigh);
    h->Step(2);
    EXPECT_EQ(fake.Take(), Calls{}); // the rising edge calls nothing
    set("|CLK", kLow);
    h->Step(2);
    EXPECT_EQ(fake.Take(), (Calls{"SetStream(7,2)"}));
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"CloseDevice(7)"}));
}

// Each function's arguments in the library's order and its results on the pins.
TEST_F(CH341A, FunctionsTakeTheirArgumentsAndPutTheirResults)
{
    // One row per function number. The pins wa, wb and wc supply the numeric arguments, and text
    // goes to "$w".
    struct Case {
        int function;
        Extended wa, wb, wc;
        std::string text;
        std::string read; // what the library reads
        std::uint32_t status;
        std::string call;
        Extended ra;        // -1: not checked
        std::string result; // "$r1" afterwards; "-": not checked
        std::int64_t count = -1; // the count the library reports read (-1: as asked)
    };
    // The explicit length keeps the trailing NUL, which a plain C string would lose.
    const std::string az("A\0", 2);
    // Some rows carry an edge case. Row 2 asks for 3 bytes but the library reports 2, so the
    // result has 2. Row 14 passes 0x150, which reaches the library as 80 (0x50) because the device
    // address is one byte, and ra then holds 90, the code of 'Z'. Row 19 asks for 3 bytes with two
    // characters of text: the third goes out as 00 and ERR stays low. Row 20 scripts no answer, so
    // the zeros sent come back as the result.
    const Case cases[] = {
        {0, 3, 0, 0, "ABC", "", 0, "MemWriteAddr0(0,3:41 42 43)", -1, "-"},
        {1, 1, 0, 0, "Z", "", 0, "MemWriteAddr1(0,1:5a)", -1, "-"},
        {2, 3, 0, 0, "", az, 0, "MemReadAddr0(0,3)", -1, az, 2},
        {3, 2, 0, 0, "", "xy", 0, "MemReadAddr1(0,2)", -1, "xy"},
        {4, 2, 0, 0, "hi", "", 0, "EppWriteData(0,2:68 69)", -1, "-"},
        {5, 1, 0, 0, "h", "", 0, "EppWriteAddr(0,1:68)", -1, "-"},
        {6, 1, 0, 0, "", "q", 0, "EppReadData(0,1)", -1, "q"},
        {7, 1, 0, 0, "", "r", 0, "EppReadAddr(0,1)", -1, "r"},
        {8, 5, 0, 0, "", "", 0, "EppSetAddr(0,5)", -1, "-"},
        {9, 0, 0, 0, "", "", 0x12345678, "GetStatus(0)", 120, "12345678"},
        {10, 0, 0, 0, "", "", 0xABCDEF01, "GetInput(0)", 1, "ABCDEF01"},
        {11, 1, 2, 3, "", "", 0, "SetOutput(0,0x1,0x2,0x3)", -1, "-"},
        {12, 63, 21, 0, "", "", 0, "Set_D5_D0(0,0x3f,0x15)", -1, "-"},
        {13, 2, 2, 0, "\x10\x80", "\x12\x34", 0, "StreamI2C(0,2:10 80,2)", -1, "\x12\x34"},
        {14, 0x150, 7, 0, "", "Z", 0, "ReadI2C(0,80,7)", 90, "Z"},
        {15, 80, 7, 200, "", "", 0, "WriteI2C(0,80,7,200)", -1, "-"},
        {16, 1, 16, 3, "", "xyz", 0, "ReadEEPROM(0,1,16,3)", -1, "xyz"},
        {17, 1, 16, 2, "hi", "", 0, "WriteEEPROM(0,1,16,2:68 69)", -1, "-"},
        {18, 2, 0, 0, "", "", 0, "SetStream(0,2)", -1, "-"},
        {19, 3, 0, 0, "AB", "", 0, "BitStreamSPI(0,3:41 42 00)", -1, std::string("AB\0", 3)},
        // The SPI streams send the zero-filled buffer, not the text.
        {20, 1, 2, 0, "AB", "", 0, "StreamSPI4(0,1,2:00 00)", -1, std::string(2, '\0')},
        {21, 0, 1, 0, "AB", "k", 0, "StreamSPI3(0,0,1:00)", -1, "k"},
    };
    install();
    h->Start();
    // Drops the OpenDevice entry, so that every row below can expect exactly one call.
    fake.Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        device().Function = c.function;
        // The answers must be scripted before the pulse, since the library is called inside it.
        fake.Read(c.read, c.count);
        fake.setStatus(c.status);
        inputs(c.wa, c.wb, c.wc, c.text);
        pulse();
        EXPECT_EQ(fake.Take(), Calls{c.call});
        EXPECT_EQ(out("ERR"), kLow);
        if (c.ra >= 0) {
            EXPECT_EQ(out("ra"), c.ra);
        }
        if (c.result != "-") {
            EXPECT_EQ(outText("$r"), c.result);
        }
    }
    // Status bytes from the lowest.
    device().Function = 9;
    // 0x12345678 splits into 0x78 = 120, 0x56 = 86, 0x34 = 52 and 0x12 = 18 on ra to rd.
    fake.setStatus(0x12345678);
    pulse();
    EXPECT_EQ(out("ra"), 120);
    EXPECT_EQ(out("rb"), 86);
    EXPECT_EQ(out("rc"), 52);
    EXPECT_EQ(out("rd"), 18);
    h->Stop();
}

TEST_F(CH341A, FailedCallSetsErrorAndStillWritesTheResults)
{
    install();
    h->Start();
    device().Function = 9;
    fake.setStatus(0x00000041);
    // The fake stores the status even when it returns 0, which is why ra can show 0x41 although
    // the call failed.
    fake.setResult(0);
    pulse();
    EXPECT_EQ(out("ERR"), kHigh);
    EXPECT_EQ(out("ra"), 0x41);
    fake.setResult(1);
    pulse();
    EXPECT_EQ(out("ERR"), kLow); // until the next call
    h->Stop();
}

// Lengths from the pins are bounded by the 1,001-byte buffer, write lengths also by the text; a cut request
// is still made, with "Error" HIGH.
TEST_F(CH341A, OverlongLengthsAreCutAndReportedOnError)
{
    install();
    h->Start();
    fake.Take();

    device().Function = 0;
    // Five bytes are asked for but the text has two, so two are sent and ERR goes high.
    inputs(5, 0, 0, "AB");
    pulse();
    EXPECT_EQ(fake.Take(), Calls{"MemWriteAddr0(0,2:41 42)"});
    EXPECT_EQ(out("ERR"), kHigh);

    device().Function = 2;
    // Three limits meet here: 5000 is asked for and cut to 1001, the fake copies 1001 of its 1200
    // bytes, and its reported count of 5000 must be cut to 1001 again before the result text is
    // built.
    fake.Read(std::string(1200, 'x'), 5000); // a library reporting more than the buffer holds
    inputs(5000, 0, 0, "");
    pulse();
    EXPECT_EQ(fake.Take(), Calls{"MemReadAddr0(0,1001)"});
    EXPECT_EQ(outText("$r").size(), 1001u);
    EXPECT_EQ(out("ERR"), kHigh);

    device().Function = 13;
    fake.Read("");
    // A negative write length becomes 0, logged as "0:" with no bytes after it, and the read
    // length of 2000 becomes 1001.
    inputs(-1, 2000, 0, "abc");
    pulse();
    EXPECT_EQ(fake.Take(), Calls{"StreamI2C(0,0:,1001)"});
    EXPECT_EQ(out("ERR"), kHigh);

    device().Function = 19;
    inputs(1001, 0, 0, std::string(2000, 'y'));
    pulse();
    const Calls calls = fake.Take();
    ASSERT_EQ(calls.size(), 1u);
    // Searching with rfind from position 0 is a prefix test, which spares spelling out all 1001
    // bytes.
    EXPECT_EQ(calls[0].rfind("BitStreamSPI(0,1001:79 79", 0), 0u);
    EXPECT_EQ(out("ERR"), kLow); // exactly the buffer: nothing cut
    h->Stop();
}

TEST_F(CH341A, MissingEntryPointIsNeverCalledAndCountsAsFailed)
{
    // A separate handle on the reduced library, because the fixture's own fake logs the calls of a
    // different one.
    FakeCH341 partial(mx::test::FakeLibPath("mx_fake_ch341_partial"));
    install(mx::test::FakeLibPath("mx_fake_ch341_partial"));
    h->Start();
    device().Function = 9;
    // The old value is kept because a function that cannot be called must leave the result pins
    // untouched.
    Extended before = out("ra");
    pulse();
    EXPECT_EQ(out("ERR"), kHigh);
    EXPECT_EQ(out("ra"), before);
    device().Function = 18;
    set("wa", 1);
    pulse();
    EXPECT_EQ(out("ERR"), kLow);
    h->Stop(); // no CloseDevice in this library
    EXPECT_EQ(partial.Take(), (Calls{"OpenDevice(0)", "SetStream(0,1)"}));
    // A library that lacks single functions still counts as present, so no driver message appears.
    EXPECT_TRUE(messages.empty());
}

TEST_F(CH341A, MissingLibraryShowsTheDriverMessageAtRunStartAndDialog)
{
    BuildTranslationTable();
    // No library was installed, so the start has to leave the device inert with a single message.
    h->Start();
    EXPECT_TRUE(device().Inert);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("CH341A"));
    set("|CLK", kHigh);
    h->Step();
    set("|CLK", kLow);
    h->Step();
    h->Stop();
    // Cleared so that the message shown by the dialog is counted on its own.
    messages.clear();

    PageRecorder pages;
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(messages.messages().size(), 1u); // once per opening; the page still opens
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_TRUE(pages.pages[0].HasRow(TranslateU("Gerät")));
    EXPECT_TRUE(pages.pages[0].HasRow(TranslateU("Funktion")));
    EXPECT_EQ(PinEditor().Ports().size(), 0u);

    // Once the library is there the next run binds it.
    install();
    h->Start();
    EXPECT_FALSE(device().Inert);
    h->Stop();
    EXPECT_EQ(fake.Take("Open"), Calls{"OpenDevice(0)"});
}

TEST_F(CH341A, PageSetsIndexAndFunction)
{
    BuildTranslationTable();
    install();
    PageRecorder pages;
    // Plays the user: the values entered here are taken over when the dialog ends with OK.
    pages.fill = [](TPropPage& p) {
        PageRecorder::Find<TSpinProp>(p, TranslateU("Gerät"))->Value = 12;
        auto* f = PageRecorder::Find<TComboProp>(p, TranslateU("Funktion"));
        ASSERT_NE(f, nullptr);
        // Functions are numbered 0 to 21, and the position in the list is the function number
        // itself.
        EXPECT_EQ(f->Items.size(), 22u);
        EXPECT_EQ(f->Items[9], "GetStatus");
        f->ItemIndex = 14;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(device().BaseAddress, 12);
    // The device index also has to reach the port, which keeps its own copy.
    EXPECT_EQ(device().Ports[0]->BaseAddress, 12);
    EXPECT_EQ(device().Function, 14);
}
