/*
 * Checks the port cards through the register traffic and pin levels they produce. The fixture puts
 * a simulated port backend in place of the real one, so a device's accesses land in io.log and in
 * the register models that a test hangs into io.models; the relay card writes to a FIFO instead. A
 * test gives the device its address, sets the input levels, then calls Start, Step and Stop and
 * compares what arrived. Levels are sampled per step, so a clock edge takes two steps with the
 * level changed between them. Record tests stream a device or its whole component out and in again
 * and compare the copies.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/stream.h"
#include "drivers/cards/ports/chip8255.h"
#include "drivers/cards/ports/lpt.h"
#include "drivers/cards/ports/raw_ports.h"
#include "drivers/cards/ports/register_ports.h"
#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "platform/text.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"

using namespace mx;
using namespace mx::test;

namespace {

// Simulated port backend with the machine's clock and message pump stubbed out.
class PortRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetMessagePump hands back the pump it replaces; TearDown must reinstall that one so that
        // the empty pump does not outlive the test.
        RegisterPortDevices();
        previousPump = SetMessagePump([] {});
    }
    void TearDown() override { SetMessagePump(previousPump); }

    // The address goes in before UpdatePorts, and both before Start. Inputs are left as the
    // harness creates them, so a test that depends on a level has to set it. The caller owns the
    // harness.
    template <class D> std::unique_ptr<DeviceHarness> make(int base)
    {
        auto h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = base;
        h->Device().UpdatePorts();
        return h;
    }
    static void set(DeviceHarness& h, const char* input, bool high)
    {
        const int i = h.InputIndex(input);
        // ASSERT leaves only this helper: an unknown label is reported and SetLogic is not reached
        // with a negative index, but the calling test goes on.
        ASSERT_GE(i, 0) << input;
        h.SetLogic(i, high);
    }
    // Drops the reads and keeps the order of the writes. The result is a copy covering everything
    // since the log was last cleared, so callers compare running totals.
    std::vector<FakePortIo::Access> writes() const
    {
        std::vector<FakePortIo::Access> out;
        for (const auto& a : io.log)
            if (a.write)
                out.push_back(a);
        return out;
    }

    FakePortIo io;
    // Holds a pointer to io and is therefore declared after it: members are destroyed in reverse
    // order, so the backend is uninstalled while io still exists.
    ScopedPortIo scoped{&io};
    MessageCapture messages;
    std::function<void()> previousPump;
};

// Writes a device record and reads it into a new device of the same class.
template <class D> std::unique_ptr<D> reload(D& device)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the buffered writer before buffer.data() is read, so the bytes
        // are taken only once the writer has finished with them.
        TWriter w(buffer, kFileBufferSize);
        device.writeToStream(w);
    }
    QBuffer in;
    in.setData(buffer.data());
    in.open(QIODevice::ReadOnly);
    auto copy = NewObject<D>();
    TReader r(in, kFileBufferSize);
    copy->readFromStream(r);
    return copy;
}

} // namespace

// ---- parallel port

TEST_F(PortRun, LptWritesDataAndInvertedControlLines)
{
    LptRegisterModel lpt(0x378);
    // The upper half, E, is there to be preserved; the low half, 5, differs from the expected
    // result so that a card that leaves the register alone fails.
    lpt.control = 0xE5;
    io.models.push_back(&lpt);
    auto h = make<TLPTInterface>(0x378);
    for (const char* pin : {"D0", "D7", "IT", "SLI"})
        set(*h, pin, true);
    for (const char* pin : {"D1", "D2", "D3", "D4", "D5", "D6", "AF"})
        set(*h, pin, false);
    h->Start();
    h->Step();
    ASSERT_FALSE(lpt.dataWrites.empty());
    // D0 and D7 give 0x01 + 0x80 = 0x81.
    EXPECT_EQ(lpt.dataWrites.back(), 0x81);
    ASSERT_FALSE(lpt.controlWrites.empty());
    // IT is high and goes out as it is (4), AF is low and inverted (2), SLI is high and inverted
    // (0): 4 + 2 = 6, and with the kept upper half 0xE6.
    EXPECT_EQ(lpt.controlWrites.back(), (0xE5 & 0xF0) | 0x06);
    h->Stop();
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortRun, LptStatusLinesWithInvertedBusy)
{
    LptRegisterModel lpt(0x378);
    io.models.push_back(&lpt);
    auto h = make<TLPTInterface>(0x378);
    h->Start();
    struct Case {
        std::uint8_t status;
        Extended err, slt, pe, ack, bsy;
    };
    // ERR, SLT, PE and ACK follow bits 3 to 6, BSY the inverse of bit 7. 0x78 and 0xF8 differ in
    // bit 7 alone, so only BSY may change; 0x50 sets bits 4 and 6, so neighbouring lines must
    // differ.
    for (const Case& c : {Case{0x78, kHigh, kHigh, kHigh, kHigh, kHigh}, Case{0xF8, kHigh, kHigh, kHigh, kHigh, kLow},
                          Case{0x00, kLow, kLow, kLow, kLow, kHigh}, Case{0x50, kLow, kHigh, kLow, kHigh, kHigh}}) {
        // The status changes in the middle of the run: each step has to read the register afresh.
        lpt.status = c.status;
        h->Step();
        EXPECT_EQ(h->Out("ERR"), c.err) << int(c.status);
        EXPECT_EQ(h->Out("SLT"), c.slt) << int(c.status);
        EXPECT_EQ(h->Out("PE"), c.pe) << int(c.status);
        EXPECT_EQ(h->Out("ACK"), c.ack) << int(c.status);
        EXPECT_EQ(h->Out("BSY"), c.bsy) << int(c.status);
    }
    h->Stop();
}

TEST_F(PortRun, LptInfoLineNamesThePortByAddress)
{
    auto d = NewObject<TLPTInterface>();
    // One device serves all addresses, so BuildInfoLines must replace the earlier lines, not
    // append to them. 0x300 is none of the three LPT addresses and gives no line at all, while 0
    // gives the line for "no port".
    for (auto [base, line] : std::vector<std::pair<int, AnsiString>>{
             {0x378, ": LPT 1"}, {0x278, ": LPT 2"}, {0x3BC, ": LPT 3"}, {0x300, ""}, {0, ": keine"}}) {
        d->BaseAddress = base;
        d->BuildInfoLines();
        if (line.empty())
            EXPECT_TRUE(d->InfoLines.empty()) << base;
        else
            EXPECT_EQ(d->InfoLines, std::vector<AnsiString>{d->Name + line}) << base;
    }
}

TEST_F(PortRun, LptRecordsRoundTripAndDropTheOldStrobePin)
{
    auto d = NewObject<TLPTInterface>();
    d->BaseAddress = 0x278;
    // Makes a twelfth pin, as in records that still carry the strobe. Reading must drop it,
    // leaving the eight data lines plus AF, IT and SLI, with SLI last at index 10.
    d->Ports[0]->AddPin("Pin 1  - STROBE", "STR", 0, kHigh, false);
    auto copy = reload(*d);
    EXPECT_EQ(copy->Ports[0]->Pins.size(), 11u);
    EXPECT_EQ(copy->OutputCount, 11);
    EXPECT_EQ(copy->BaseAddress, 0x278);
    EXPECT_EQ(copy->Ports[0]->Pin(10).Label, "SLI");

    // A hardware component with the device saves and reloads byte for byte.
    auto h = make<TLPTInterface>(0x378);
    const QByteArray bytes = RecordBytes(h->Component());
    auto again = LoadRecordBytes<TBTHardware>(bytes);
    EXPECT_EQ(RecordBytes(*again), bytes);
    // The directions swap between device and component: the 11 device outputs are component
    // inputs, and the 5 status lines are component outputs.
    EXPECT_EQ(again->InputCount, 11);
    EXPECT_EQ(again->OutputCount, 5);
}

// ---- access and the failure message

TEST_F(PortRun, WithoutAccessReadsGiveThreeWritesNothingAndOneMessagePerRun)
{
    io.refuseGrant = true;
    auto a = make<TLPTInterface>(0x378);
    auto b = make<TLPTInterface>(0x278);
    // Two refused cards share one message within a run. The second pass shows that a new run
    // reports again, which is why the messages are cleared at the end of each pass.
    for (int run = 0; run < 2; ++run) {
        a->Start();
        b->Start();
        a->Step();
        b->Step();
        ASSERT_EQ(messages.messages().size(), 1u) << run;
        EXPECT_EQ(messages.lastText(), QStringLiteral("Port access failed!"));
        EXPECT_EQ(messages.messages()[0].flags & MB_ICONWARNING, unsigned(MB_ICONWARNING));
        // Status 3: ERR..ACK low, BUSY (inverted bit 7) high.
        EXPECT_EQ(a->Out("ERR"), kLow);
        EXPECT_EQ(a->Out("BSY"), kHigh);
        a->Stop();
        b->Stop();
        messages.clear();
    }
    // The value 3 is supplied without the backend: neither the reads nor the writes of the refused
    // cards may show up in its log.
    EXPECT_TRUE(io.log.empty());
}

TEST_F(PortRun, DeviceWithoutAddressStaysSilentAndARefusedOneNeverUsesAnothersGrant)
{
    // Address 0 means that no port is chosen, which is no failure: there is no access and no
    // message either.
    auto none = make<TLPTInterface>(0);
    none->Start();
    none->Step();
    none->Stop();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(io.log.empty());

    // 0x0FF lies among the machine's own ports and is refused; the card at 0x378 is granted in the same run.
    LptRegisterModel lpt(0x378);
    io.models.push_back(&lpt);
    auto granted = make<TLPTInterface>(0x378);
    auto refused = make<TwPort>(0x0FF);
    granted->Start();
    refused->Start();
    EXPECT_TRUE(granted->Device().PortAccess);
    EXPECT_FALSE(refused->Device().PortAccess);
    ASSERT_EQ(messages.messages().size(), 1u);
    // The single message has to carry the name of the refused card, not that of the card started
    // before it.
    EXPECT_EQ(messages.messages()[0].caption, AnsiToQ(refused->Device().Name));
    // High, then low is the falling edge on which a raw writer with access would transfer.
    for (bool ck : {true, false})
        refused->SetLogic(refused->InputIndex("|CK"), ck), refused->Step();
    granted->Step();
    for (const auto& w : writes())
        EXPECT_NE(w.port, 0x0FF);
    // Shows that the granted card did write, so the loop above had writes to look at.
    EXPECT_FALSE(lpt.dataWrites.empty());
    granted->Stop();
    refused->Stop();
}

// ---- relay card

TEST_F(PortRun, RelayCardWritesEachNewByteOnce)
{
    QTemporaryDir dir;
    const QByteArray fifo = dir.filePath("lp").toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The reader is opened first: a non-blocking read end opens without a writer, and the card
    // then finds a reader when it opens the FIFO for writing. Reading ends at 0 (no writer) as
    // well as at -1 (writer open, nothing pending), so readAll does not hang.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const QString previous = PrinterDevicePath(2);
    SetPrinterDevicePath(2, dir.filePath("lp"));
    auto readAll = [&] {
        std::vector<std::uint8_t> bytes;
        std::uint8_t b = 0;
        while (::read(reader, &b, 1) == 1)
            bytes.push_back(b);
        return bytes;
    };

    auto h = DeviceHarness::Make<TRelaiskarte>();
    h->Device().BaseAddress = 2;
    h->Device().UpdatePorts();
    for (int i = 1; i <= 8; ++i)
        h->SetLogic(h->InputIndex("RL" + std::to_string(i)), i == 1 || i == 3);
    h->Start();
    // RL1 and RL3 are bits 0 and 2, hence 0x05. Three steps with unchanged inputs must yield a
    // single byte.
    h->Step(3);
    EXPECT_EQ(readAll(), std::vector<std::uint8_t>{0x05});
    h->SetLogic(h->InputIndex("RL1"), false);
    h->Step(2);
    EXPECT_EQ(readAll(), std::vector<std::uint8_t>{0x04});
    // ClearPins forgets the last byte: the next step writes again.
    h->Device().ClearPins();
    h->Step();
    EXPECT_EQ(readAll(), std::vector<std::uint8_t>{0x04});
    h->Stop();
    h->Device().BuildInfoLines();
    EXPECT_EQ(h->Device().InfoLines.front(), h->Device().Name + ": LPT 2");
    ::close(reader);
    SetPrinterDevicePath(2, previous);
}

// ---- raw ports

TEST_F(PortRun, RawWriterSendsOnFallingClockEdgesOnly)
{
    auto h = make<TwPort>(0x378);
    const int ck = h->InputIndex("|CK");
    ASSERT_EQ(ck, 8);
    const int bits[8] = {1, 0, 1, 0, 0, 0, 0, 1};
    for (int n = 0; n < 8; ++n)
        h->SetLogic(h->InputIndex("D" + std::to_string(n)), bits[n] != 0);
    // With the clock low before the start, the first low step is no edge and must not transfer.
    h->SetLogic(ck, false);
    h->Start();
    // Clock level seen before each step, and whether that step transfers.
    const std::pair<bool, bool> sequence[] = {{false, false}, {true, false}, {true, false},
                                              {false, true},  {false, false}, {true, false}, {false, true}};
    std::size_t expected = 0;
    for (auto [level, transfers] : sequence) {
        h->SetLogic(ck, level);
        h->Step();
        expected += transfers ? 1 : 0;
        // The total is compared after each step, so a transfer that is missing or surplus shows at
        // the step where it happens. Steps 4 and 7 are the falling edges.
        ASSERT_EQ(writes().size(), expected);
    }
    for (const auto& w : writes()) {
        EXPECT_EQ(w.port, 0x378);
        // Bits 0, 2 and 7: 1 + 4 + 128 = 0x85.
        EXPECT_EQ(w.value, 0x85);
        EXPECT_EQ(w.width, 8);
    }
    h->Stop();
}

TEST_F(PortRun, RawReaderSamplesAtFallingEdgesAndLowAddressesNeverTouchHardware)
{
    io.registers[0x300] = 0xA5;
    auto h = make<TrPort>(0x300);
    EXPECT_EQ(h->Component().InputCount, 1);
    EXPECT_EQ(h->Component().OutputCount, 8);
    const int ck = h->InputIndex("|CK");
    ASSERT_EQ(ck, 0);
    h->Start();
    // Puts the byte together from the output levels, D0 as the lowest bit.
    auto value = [&] {
        int v = 0;
        for (int n = 0; n < 8; ++n)
            v |= (h->Out("D" + std::to_string(n)) > kThreshold ? 1 : 0) << n;
        return v;
    };
    h->SetLogic(ck, true);
    h->Step();
    EXPECT_EQ(value(), 0);
    h->SetLogic(ck, false);
    h->Step();
    EXPECT_EQ(value(), 0xA5);
    io.registers[0x300] = 0x0F;
    // The register has changed but the clock stays low, so the outputs must hold the old sample
    // until the next falling edge.
    h->Step(2);
    EXPECT_EQ(value(), 0xA5);
    h->SetLogic(ck, true);
    h->Step();
    h->SetLogic(ck, false);
    h->Step();
    EXPECT_EQ(value(), 0x0F);
    h->Stop();

    // The reader's accesses are cleared first, so an empty log at the end speaks for the writer at
    // 0xFE alone, despite its two falling edges.
    io.log.clear();
    auto low = make<TwPort16>(0xFE);
    low->Start();
    for (bool level : {true, false, true, false}) {
        low->SetLogic(low->InputIndex("|CK"), level);
        low->Step();
    }
    low->Stop();
    EXPECT_TRUE(io.log.empty());
}

TEST_F(PortRun, RawPortRecordsKeepTheClockInput)
{
    auto h = make<TwPort16>(0x3F0);
    const QByteArray bytes = RecordBytes(h->Component());
    auto again = LoadRecordBytes<TBTHardware>(bytes);
    // Sixteen data inputs come first and the clock last, at index 16.
    ASSERT_EQ(again->InputCount, 17);
    EXPECT_EQ(again->Inputs[16]->Name, "|CK");
    EXPECT_EQ(again->Inputs[15]->Name, "D15");
    EXPECT_EQ(again->Device->BaseAddress, 0x3F0);
    EXPECT_EQ(RecordBytes(*again), bytes);

    auto reader = make<TrPort16>(0x3F0);
    auto readerAgain = LoadRecordBytes<TBTHardware>(RecordBytes(reader->Component()));
    EXPECT_EQ(readerAgain->InputCount, 1);
    EXPECT_EQ(readerAgain->Inputs[0]->Name, "|CK");
    ASSERT_EQ(readerAgain->OutputCount, 16);
    // The reader lists its pins from the top bit down, the writer from D0 up. Look pins up by name
    // rather than by bit number.
    EXPECT_EQ(readerAgain->Outputs[0]->Name, "D15");
}

// ---- 8255 card

TEST_F(PortRun, Chip8255FromARecordProgramsItsControlWordAtRunStart)
{
    auto d = NewObject<T8255Interface>();
    // In the 8255's mode word 0x9B makes all ports inputs. The port objects are switched
    // separately below, since word and pin directions are both checked after loading.
    d->ControlWord = 0x9B;
    for (auto& port : d->Ports)
        static_cast<T8255Port&>(*port).SetInputMode();
    auto loaded = reload(*d);
    EXPECT_EQ(loaded->ControlWord, 0x9B);
    for (auto& port : loaded->Ports)
        EXPECT_TRUE(port->IsInput);
    EXPECT_EQ(loaded->Ports[0]->Name, LangText("8255 Port A als Eingang", "8255 Port A as input",
                                               "8255 Port A comme entrée"));

    Chip8255Model chip(0x300);
    // The chip starts with all ports as outputs, so the inputs are right only if the run start
    // programs the loaded word, and does so as its first control write.
    chip.control = 0x80;
    chip.inputA = 0xA5;
    io.models.push_back(&chip);
    DeviceHarness h(std::move(loaded));
    h.Device().BaseAddress = 0x300;
    h.Device().UpdatePorts();
    h.Start();
    ASSERT_FALSE(chip.controlWrites.empty());
    EXPECT_EQ(chip.controlWrites.front(), 0x9B);
    h.Step();
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(h.Out("A" + std::to_string(n)), (0xA5 >> n & 1) ? kHigh : kLow) << n;
    h.Stop();
}

TEST_F(PortRun, Chip8255HalvesOfPortCUseBitCommandsAndReadBasePlusTwo)
{
    Chip8255Model chip(0x300);
    io.models.push_back(&chip);
    auto d = NewObject<T8255Interface>();
    d->ControlWord = 0x88; // A, B, CL out; CH in
    d->Ports[1]->SetIsInput(false);
    static_cast<T8255Port&>(*d->Ports[1]).SetOutputMode();
    static_cast<T8255Port&>(*d->Ports[3]).SetInputMode();
    // Changing a port's direction changes the pins, so the flat list is rebuilt before the harness
    // builds on the device.
    d->BuildFlatPinList();
    DeviceHarness h(std::move(d));
    h.Device().BaseAddress = 0x300;
    h.Device().UpdatePorts();
    for (int n = 0; n < 4; ++n)
        h.SetLogic(h.InputIndex("C" + std::to_string(n)), n == 1 || n == 2);
    chip.inputC = 0x5A;
    h.Start();
    // Removes the mode word written at the start; it goes to the same address, 0x303, as the bit
    // commands counted below.
    io.log.clear();
    h.Step();
    std::vector<std::uint16_t> commands;
    for (const auto& w : writes())
        if (w.port == 0x303)
            commands.push_back(w.value);
    // A command is twice the pin number plus its level: C0 low 0, C1 high 3, C2 high 5, C3 low 6.
    // The low half of the latch then holds bits 1 and 2, 0x06.
    EXPECT_EQ(commands, (std::vector<std::uint16_t>{0, 3, 5, 6}));
    EXPECT_EQ(chip.latchC & 0x0F, 0x06);
    for (int n = 4; n < 8; ++n)
        EXPECT_EQ(h.Out("C" + std::to_string(n)), (0x5A >> n & 1) ? kHigh : kLow) << n;
    bool readC = false;
    for (const auto& a : io.log)
        readC |= !a.write && a.port == 0x302;
    EXPECT_TRUE(readC);
    h.Stop();
}

TEST_F(PortRun, NewChip8255WithoutAddressTouchesNothing)
{
    auto h = DeviceHarness::Make<T8255Interface>();
    // A new card has port A and the low half of C as outputs: 8 + 4 = 12.
    EXPECT_EQ(h->Device().OutputCount, 12);
    h->Start();
    h->Step(2);
    h->Stop();
    EXPECT_TRUE(io.log.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortRun, Chip8255DirectionRowsRenamePortsAtOnceAndCancelRestores)
{
    auto h = DeviceHarness::Make<T8255Interface>();
    auto& d = h->DeviceAs<T8255Interface>();
    const AnsiString outputName = d.Ports[0]->Name;
    AnsiString seen;
    PageRecorder pages;
    pages.answer = kPropCancel;
    // Runs while the properties are open. Entry 1 is output and 0 is input; the name is taken here
    // because cancelling puts it back before EditProperties returns. The check for 1 also holds in
    // the second pass only because the first was undone.
    pages.fill = [&](TPropPage& page) {
        auto* row = PageRecorder::Find<TComboProp>(page, "Port A");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->ItemIndex, 1);
        row->ItemIndex = 0;
        row->Edited();
        seen = d.Ports[0]->Name;
    };
    h->Component().EditProperties();
    EXPECT_NE(seen, outputName);
    EXPECT_EQ(d.Ports[0]->Name, outputName);
    EXPECT_FALSE(d.Ports[0]->IsInput);
    EXPECT_EQ(d.ControlWord, 0x8A);

    pages.answer = kPropOk;
    h->Component().EditProperties();
    EXPECT_TRUE(d.Ports[0]->IsInput);
    // Port A as input adds bit 4 to the mode word: 0x8A + 0x10 = 0x9A.
    EXPECT_EQ(d.ControlWord, 0x9A);
    EXPECT_EQ(h->Component().InputCount, 4); // CL only
}

TEST_F(PortRun, AddressesBeyondTheIoSpaceAreNeverGranted)
{
    // 0xFFFF + 1 lies outside the 16-bit I/O space; a damaged file may give any number.
    for (int base : {0xFFFF, 0x12345, -8}) {
        auto h = make<TwPort16>(base);
        h->Start();
        EXPECT_FALSE(h->Device().PortAccess) << base;
        for (bool level : {true, false}) {
            h->SetLogic(h->InputIndex("|CK"), level);
            h->Step();
        }
        h->Stop();
    }
    // The backend is not even asked for these ranges. Each of the three runs still reports its
    // failure once.
    EXPECT_TRUE(io.mapLog.empty());
    EXPECT_TRUE(io.log.empty());
    EXPECT_EQ(messages.messages().size(), 3u);
}
