/*
 * Checks the LCD device by what a display controller would end up showing. The fixture steps the
 * device and hands its bus outputs to the controller model after every step; the tests then
 * compare the model's memory and commands with the expected rows. Where a parallel port is
 * simulated as well, its register writes are checked against the same run. The remaining tests
 * need no run: they cover the stored record, the text an insert produces, how a screen merges its
 * inserts, and the size and address of each display type.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "drivers/cards/lcd/lcd_device.h"
#include "drivers/cards/lcd/register_lcd.h"
#include "hd44780.h"
#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"

using namespace mx;
using namespace mx::test;

namespace {

// Row and column count from 1. The kind is left at its default, which shows FixedText.
std::unique_ptr<TInsert> textInsert(int row, int column, const AnsiString& text)
{
    auto insert = std::make_unique<TInsert>();
    insert->Row = row;
    insert->Column = column;
    insert->FixedText = text;
    return insert;
}

// Owns the simulated clock, the device and the controller model. Tests change inserts, type or
// port before Start, then use settle to let the display catch up.
class LcdRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLcdDevices();
        previousPump = SetMessagePump([] {});
        // Waits move the simulated clock on instead of blocking, so a run costs no real time.
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
        h = DeviceHarness::Make<TLCD>();
        // All inputs get a defined level. SC0 to SC7 form the screen number in binary, SC0 being
        // the lowest bit, so screen 0 is the starting point.
        for (int n = 0; n < 8; ++n) {
            h->SetLogic(h->InputIndex("SC" + std::to_string(n)), false);
            h->Set(h->InputIndex("$IN" + std::to_string(n)), 0);
        }
        h->SetLogic(h->InputIndex("BL"), true);
    }
    void TearDown() override
    {
        // The device is destroyed while the hooks are still in place; afterwards the previous ones
        // return, so later tests don't call into this fixture's clock.
        h.reset();
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    TLCD& lcd() { return h->DeviceAs<TLCD>(); }
    TLCDScreen& screen(int n) { return (*lcd().Screens)[std::size_t(n)]; }
    // The model finds a falling E edge by comparing with the sample before. It must therefore see
    // the outputs after every single step; sampling once after several steps could miss a whole
    // pulse.
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            h->Step();
            std::uint8_t d = 0;
            for (int b = 0; b < 8; ++b)
                d |= std::uint8_t((h->Out("D" + std::to_string(b)) > kThreshold ? 1 : 0) << b);
            display.Sample(h->Out("E") > kThreshold, h->Out("RS") > kThreshold, h->Out("R/W") > kThreshold, d);
        }
    }
    // Steps until the queue is worked off.
    void settle()
    {
        // At least one step runs even if the queue is empty, because a changed input can only
        // queue something once the device has stepped. The count of 2000 keeps a queue that never
        // empties from hanging the test.
        for (int i = 0; i < 2000 && !(i > 0 && lcd().Control().Queue.empty()); ++i)
            step();
        // An empty queue doesn't show that the model has seen the last falling E edge, so one more
        // step is sampled.
        step();
    }

    SteppingClock clock;
    // Declared after the clock it points to, and so destroyed before it.
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    std::unique_ptr<DeviceHarness> h;
    Hd44780 display;
    MessageCapture messages;
};

} // namespace

TEST_F(LcdRun, OutputsCarryTheInitSequenceThenTheSelectedScreen)
{
    // Eight SC lines, eight $IN channels and BL make 17 inputs; eight data lines with E, RS and
    // R/W make 11 outputs.
    EXPECT_EQ(h->Component().InputCount, 17);
    EXPECT_EQ(h->Component().OutputCount, 11);
    screen(5).Inserts.push_back(textInsert(3, 2, "HELLO"));
    screen(5).Inserts.push_back(textInsert(4, 14, "WXYZ")); // beyond column 16 is cut
    // SC0 and SC2 count 1 + 4, which selects screen 5.
    h->SetLogic(h->InputIndex("SC0"), true);
    h->SetLogic(h->InputIndex("SC2"), true);
    h->Start();
    settle();
    // The size is asserted first because the next check builds a range from the first nine
    // entries. Only those are compared, as the address commands for the rows follow in the same
    // list.
    ASSERT_GE(display.commands.size(), 9u);
    EXPECT_EQ(std::vector<std::uint8_t>(display.commands.begin(), display.commands.begin() + 9),
              (std::vector<std::uint8_t>{0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x08, 0x01, 0x06, 0x0C}));
    // 4x16 rows at 00h, 40h, 10h, 50h.
    EXPECT_EQ(display.At(0x00, 16), "[#5]            ");
    EXPECT_EQ(display.At(0x40, 16), std::string(16, ' '));
    // Row 3 starts at 10h and the text at column 2, so one blank comes before HELLO.
    EXPECT_EQ(display.At(0x10, 16), " HELLO          ");
    EXPECT_EQ(display.At(0x50, 16), "             WXY");

    // Unchanged rows queue nothing.
    const int edges = display.edges;
    // The edge count covers both directions of E, so an equal count after 20 steps means that E
    // did not move at all.
    step(20);
    EXPECT_EQ(display.edges, edges);
    EXPECT_TRUE(lcd().Control().Queue.empty());

    // Only the changed row is written again: screen 0 differs from screen 5 in rows 1, 3 and 4.
    h->SetLogic(h->InputIndex("SC0"), false);
    h->SetLogic(h->InputIndex("SC2"), false);
    settle();
    EXPECT_EQ(display.At(0x00, 16), "[#0]            ");
    // A row that loses its text must be overwritten with blanks, or HELLO would stay in the
    // display memory.
    EXPECT_EQ(display.At(0x10, 16), std::string(16, ' '));
    h->Stop();
    EXPECT_TRUE(messages.empty());
}

// Type 2 has one row of 16 columns, but its second half lives at 40h. Characters 1 to 8 go to 00h
// and 9 to 16 to 40h; the blanks at 08h show that the text did not simply run on.
TEST_F(LcdRun, EightPlusEightWritesTwoHalves)
{
    lcd().Control().LcdType = 2;
    screen(0).ClearInserts();
    screen(0).Inserts.push_back(textInsert(1, 1, "ABCDEFGHIJKLMNOP"));
    h->Start();
    settle();
    EXPECT_EQ(display.At(0x00, 8), "ABCDEFGH");
    EXPECT_EQ(display.At(0x40, 8), "IJKLMNOP");
    EXPECT_EQ(display.At(0x08, 8), std::string(8, ' '));
    h->Stop();
}

TEST_F(LcdRun, InsertsShowTheirInputsDuringTheRun)
{
    lcd().Control().LcdType = 7; // 2x16
    auto insert = std::make_unique<TInsert>();
    insert->Kind = ikInt;
    insert->Channel = 3;
    insert->Row = 2;
    insert->Digits = 3;
    screen(0).Inserts.push_back(std::move(insert));
    h->Set(h->InputIndex("$IN3"), 42);
    h->Start();
    settle();
    // Three digits plus a sign place give four characters, which is why -7 also fits with two
    // blanks before it.
    EXPECT_EQ(display.At(0x40, 4), "  42");
    h->Set(h->InputIndex("$IN3"), -7);
    settle();
    EXPECT_EQ(display.At(0x40, 4), "  -7");
    h->Stop();
    // Unbound again: the editor's sample.
    screen(0).Render();
    EXPECT_EQ(screen(0).Lines[1].substr(0, 4), "-999");
}

TEST_F(LcdRun, RegistersAtTheParallelPortAndStopDrainsTheQueue)
{
    FakePortIo io;
    ScopedPortIo scopedIo(&io);
    LptRegisterModel lpt(0x378);
    // The upper control bits are preset; the check after the run masks with 0x0F and looks at the
    // four lower lines alone.
    lpt.control = 0xC0;
    io.models.push_back(&lpt);
    lcd().BaseAddress = 0x378;
    // The base is assigned directly, so the ports are updated before the run starts.
    lcd().UpdatePorts();
    h->Start();
    settle();
    // E low (level 0) sets bit 0, R/W low sets bit 1, RS high sets bit 2, the backlight on clears bit 3.
    EXPECT_EQ(lpt.control & 0x0F, 0x07);
    // Init, four address commands and 64 characters; the pins show the same bus as the registers.
    EXPECT_EQ(lpt.dataWrites.size(), 9u + 4u + 64u);
    EXPECT_EQ(display.At(0x00, 4), "[#0]");
    h->Stop();

    // Commands still queued when the run stops are written.
    lpt.dataWrites.clear();
    h->Start();
    step(3);
    h->Stop();
    EXPECT_TRUE(lcd().Control().Queue.empty());
    // Nine writes are exactly the init sequence: three steps got part of it out, and Stop wrote
    // the rest without adding any row.
    EXPECT_EQ(lpt.dataWrites.size(), 9u);

    lcd().ClearOnStop = true;
    lpt.dataWrites.clear();
    h->Start();
    step(2);
    h->Stop();
    // Guards the call of back(), which is undefined on an empty vector.
    ASSERT_FALSE(lpt.dataWrites.empty());
    EXPECT_EQ(lpt.dataWrites.back(), 0x0C); // the display was initialised again
    // The backlight line is inverted: a set bit 3 means off, though BL is still high.
    EXPECT_EQ(lpt.control & 0x08, 0x08);     // backlight off
}

TEST_F(LcdRun, RecordsRoundTripAndDamagedInsertsAreReportedOnce)
{
    lcd().Control().LcdType = 12;
    lcd().ClearOnStop = true;
    auto insert = std::make_unique<TInsert>();
    insert->Kind = ikBin;
    insert->Digits = 6;
    insert->Signed = false;
    insert->HighText = "#";
    screen(200).Inserts.push_back(std::move(insert));
    const QByteArray bytes = RecordBytes(h->Component());
    auto again = LoadRecordBytes<TBTHardware>(bytes);
    // Writing the loaded copy again and comparing bytes covers every stored field without naming
    // each one.
    EXPECT_EQ(RecordBytes(*again), bytes);
    auto& copy = static_cast<TLCD&>(*again->Device);
    EXPECT_EQ(copy.Control().LcdType, 12);
    EXPECT_TRUE(copy.ClearOnStop);
    // A screen starts with one insert, its mark, so the added one is the second.
    ASSERT_EQ((*copy.Screens)[200].Inserts.size(), 2u);
    EXPECT_EQ((*copy.Screens)[200].Inserts[1]->HighText, "#");
    EXPECT_EQ((*copy.Screens)[17].Inserts[0]->FixedText, "[#17]");
    EXPECT_TRUE(messages.empty());

    // Damaged places: row 5, column 0 and channel 9 in two screens; one report for the whole load.
    screen(1).Inserts.push_back(textInsert(5, 1, "X"));
    screen(1).Inserts.push_back(textInsert(1, 0, "Y"));
    screen(2).Inserts.push_back(textInsert(1, 3, "Z"));
    screen(2).Inserts.back()->Channel = 9;
    auto damaged = LoadRecordBytes<TBTHardware>(RecordBytes(h->Component()));
    ASSERT_EQ(messages.messages().size(), 1u);
    // The report ends with the number of damaged inserts: two in screen 1 and one in screen 2.
    EXPECT_TRUE(messages.lastText().endsWith(QStringLiteral("3")));
    auto& loaded = static_cast<TLCD&>(*damaged->Device);
    (*loaded.Screens)[2].Render();
    // Had the insert with channel 9 been kept, its Z at column 3 would turn the mark into [#Z].
    EXPECT_EQ((*loaded.Screens)[2].Lines[0].substr(0, 5), "[#2] ");
}

// The stream is read back with plain typed reads in a fixed order. The integers next to each other
// differ, so two swapped fields would show up as wrong values.
TEST(LcdInsert, StreamFieldOrder)
{
    TInsert insert;
    insert.Row = 2;
    insert.Column = 7;
    insert.Kind = ikFixed;
    insert.FixedText = "T";
    insert.Channel = 4;
    insert.Digits = 3;
    insert.Decimals = 1;
    insert.Signed = false;
    insert.ZeroFill = true;
    insert.RightAlign = false;
    insert.HighText = "H";
    insert.LowText = "L";
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer's scope ends before the buffer is read, so nothing it still holds back can be
        // missed.
        TWriter w(buffer, kFileBufferSize);
        insert.WriteToStream(w);
    }
    QBuffer in;
    in.setData(buffer.data());
    in.open(QIODevice::ReadOnly);
    TReader r(in, kFileBufferSize);
    EXPECT_EQ(r.ReadInteger(), 2);
    EXPECT_EQ(r.ReadInteger(), 7);
    EXPECT_EQ(r.ReadInteger(), ikFixed);
    EXPECT_EQ(r.ReadString(), "T");
    EXPECT_EQ(r.ReadInteger(), 4);
    EXPECT_EQ(r.ReadInteger(), 3);
    EXPECT_EQ(r.ReadInteger(), 1); // decimals before the Booleans
    EXPECT_FALSE(r.ReadBoolean()); // signed
    EXPECT_TRUE(r.ReadBoolean());  // zero fill
    EXPECT_FALSE(r.ReadBoolean()); // right-aligned
    EXPECT_EQ(r.ReadString(), "H");
    EXPECT_EQ(r.ReadString(), "L");
}

TEST(LcdInsert, Formats)
{
    struct Case {
        std::uint8_t kind;
        int digits;
        bool isSigned, zeroFill, rightAlign;
        Extended value;
        AnsiString expected;
    };
    const AnsiString blocks5(5, '\xFF');
    // For numbers, Digits excludes the sign place: 1234 in three digits overflows to " >>>", while
    // an unsigned -5 is shown as 0. Without right alignment the padding goes but the sign place
    // stays, as in " 2". BOOL turns high only above 2.5. BIN writes one character per bit, so 5 in
    // four digits is 0101, or LHLH; 16 needs a fifth bit and overflows. BAR takes a percentage: 50
    // fills five of ten places, and anything above 100 overflows. An unknown kind gives an empty
    // text.
    const Case cases[] = {
        {ikInt, 3, true, false, true, 1234, " >>>"},
        {ikInt, 3, true, false, true, -12, " -12"},
        {ikInt, 3, false, false, true, -5, "  0"},
        {ikInt, 4, true, true, true, 7, " 0007"},
        {ikInt, 3, true, false, false, 2.5, " 2"},
        {ikHex, 2, true, false, true, 255, "FF"},
        {ikHex, 2, true, false, true, 256, ">>"},
        {ikHex, 4, true, false, true, 10, "000A"},
        {ikBool, 5, true, false, true, 2.5, "LOW"},
        {ikBool, 5, true, false, true, 2.51, "HIGH"},
        {ikBin, 4, true, false, true, 5, "LHLH"}, // the first characters of HIGH and LOW
        {ikBin, 4, true, false, true, 16, ">>>>"},
        {ikBin, 4, true, false, true, -1, ">>>>"},
        {ikBar, 10, true, false, true, 50, "     " + blocks5},
        {ikBar, 10, true, false, true, 100.5, ">>>>>>>>>>"},
        {ikBar, 10, true, false, false, 50, blocks5},
        {ikExp, 5, true, false, false, -1.2345678E12L, "-1.2346E+12"},
        {ikExp, 3, true, false, true, 250, " 2.50E+02"},
        {ikFixed, 3, true, false, true, 3.14159, ""}, // checked below: locale separator
        {99, 3, true, false, true, 1, ""},
    };
    for (const Case& c : cases) {
        TInsert insert;
        insert.Kind = c.kind;
        insert.Digits = c.digits;
        insert.Signed = c.isSigned;
        insert.ZeroFill = c.zeroFill;
        insert.RightAlign = c.rightAlign;
        const Extended v = c.value;
        // A set Value function makes the insert count as bound; without one, FormatText returns
        // the sample.
        insert.Value = [v] { return v; };
        const AnsiString text = insert.FormatText();
        // Sign place, three digits, separator and two decimals make seven characters. Index 4 is
        // the separator, which depends on the locale and is skipped.
        if (c.kind == ikFixed) {
            EXPECT_EQ(text.size(), 7u);
            EXPECT_EQ(text.substr(0, 4), "   3");
            EXPECT_EQ(text.substr(5), "14");
        } else {
            EXPECT_EQ(text, c.expected) << int(c.kind) << " " << double(c.value);
        }
    }

    // Unbound inserts show their widest sample; empty BIN texts become "1" and "0".
    TInsert sample;
    sample.Kind = ikString;
    sample.Digits = 6;
    EXPECT_EQ(sample.FormatText(), "$ABBCC");
    sample.Text = [] { return AnsiString("abc"); };
    EXPECT_EQ(sample.FormatText(), "   abc");
    TInsert bin;
    bin.Kind = ikBin;
    bin.Digits = 3;
    bin.HighText.clear();
    bin.LowText.clear();
    bin.Value = [] { return Extended(6); };
    EXPECT_EQ(bin.FormatText(), "110");
    // FormatText writes the replacement texts back into the insert, so formatting changes its
    // fields.
    EXPECT_EQ(bin.HighText, "1");
    TInsert number;
    number.Kind = ikInt;
    number.Digits = 3;
    // The widest number for three digits is a minus sign and three nines.
    EXPECT_EQ(number.FormatText(), "-999");

    EXPECT_EQ(TInsert{}.Describe(), "TEXT(\"ABC\")");
    TInsert bar;
    bar.Kind = ikBar;
    bar.Channel = 6;
    EXPECT_EQ(bar.Describe(), "%BAR(IN6)");
    bar.Kind = 40;
    EXPECT_EQ(bar.Describe(), "???");
}

TEST(LcdScreen, LaterInsertsWinAndTextEndsAtColumnFifty)
{
    TLCDScreen screen;
    EXPECT_EQ(screen.Inserts.size(), 1u);
    // A new screen holds ABC from column 1. The later xy covers columns 2 and 3, leaving Axy.
    screen.Inserts.push_back(textInsert(1, 2, "xy"));
    // Columns 48, 49 and 50 take 123; the 4 and 5 would fall on 51 and 52 and are dropped.
    screen.Inserts.push_back(textInsert(2, 48, "12345"));
    screen.Render();
    EXPECT_EQ(screen.Lines[0].substr(0, 4), "Axy ");
    EXPECT_EQ(screen.Lines[1].size(), 50u);
    EXPECT_EQ(screen.Lines[1].substr(47), "123");

    TLCDScreen copy;
    copy.Assign(screen);
    // Three inserts, not four: Assign replaces the default insert of the target instead of adding
    // to it.
    ASSERT_EQ(copy.Inserts.size(), 3u);
    EXPECT_EQ(copy.Inserts[2]->FixedText, "12345");
}

TEST(LcdTypes, RowsColumnsAndAddresses)
{
    struct Case {
        int type, rows, columns;
        std::array<int, 4> addresses;
    };
    // On the four-row types, rows 3 and 4 continue the memory of rows 1 and 2: with 16 columns
    // they start at 10h and 50h, with 20 at 14h and 54h. Type 13 gets the fallback of 1 x 1 at
    // address 0. All four row numbers are queried, even for types with fewer rows.
    const Case cases[] = {{0, 1, 8, {0, 0, 0, 0}},          {2, 1, 16, {0, 0x40, 0, 0x40}},
                          {10, 2, 40, {0, 0x40, 0, 0x40}},  {11, 4, 16, {0, 0x40, 0x10, 0x50}},
                          {12, 4, 20, {0, 0x40, 0x14, 0x54}}, {13, 1, 1, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        EXPECT_EQ(LcdTypeRows(c.type), c.rows) << c.type;
        EXPECT_EQ(LcdTypeColumns(c.type), c.columns) << c.type;
        for (int r = 1; r <= 4; ++r)
            EXPECT_EQ(LcdLineAddress(c.type, r), c.addresses[std::size_t(r - 1)]) << c.type << " " << r;
    }
}
