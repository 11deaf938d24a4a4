// MIDI devices on the fake MIDI backend: sending by value change and clock edge, the receive handshake and
// filters, shared input handles, routing by input and the thru connection.

#include <gtest/gtest.h>

#include "drivers/input/midi.h"
#include "platform/input_backends.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// Packs a short message with the status in the lowest byte: msg(0x9F, 60, 100) is 0x00643C9F.
// Nothing is masked, so arguments must fit in one byte.
std::uint32_t msg(int status, int d1 = 0, int d2 = 0)
{
    return std::uint32_t(status) | std::uint32_t(d1) << 8 | std::uint32_t(d2) << 16;
}

// Makes a device ready for the harness. The pin list is built last, once the message type and the
// filter are settled. Device numbers count from 1 while the fake backend counts from 0, so number
// 2 shows up as index 1 in the sent list.
template <class D> std::unique_ptr<DeviceHarness> midiDevice(int number, int type, bool dataFilter = false)
{
    auto device = NewObject<D>();
    device->BaseAddress = number;
    device->SetMessageType(type);
    if (dataFilter)
        device->Port()->SetDataFilter(true);
    device->BuildFlatPinList();
    return std::make_unique<DeviceHarness>(std::move(device));
}

// Looks in the port's own pins, so a test can read a pin's value directly. An unknown label
// throws, which fails the test instead of reading a wrong pin.
TPin& pin(DeviceHarness& h, const char* label)
{
    auto& port = *h.DeviceAs<TMIDIInterface>().Port();
    for (auto& p : port.Pins)
        if (p->Label == label)
            return *p;
    throw std::out_of_range(label);
}

} // namespace

TEST(MidiSend, NoteOnOffClockEdgesAndClampedChannel)
{
    FakeMidi midi;
    ScopedMidiBackend backend(&midi);
    auto h = midiDevice<TMIDIInterface>(2, 0);
    // 16.7 ends up as channel 16, the highest, and is sent as nibble 15: status 0x90 + 0x0F =
    // 0x9F.
    h->Set(h->InputIndex("CHN"), 16.7L);
    h->Set(h->InputIndex("NOTE"), 60);
    h->Set(h->InputIndex("VEL"), 100);
    h->SetLogic(h->InputIndex("ON"), true);
    h->SetLogic(h->InputIndex("|CLK"), true);
    h->Start();
    // The first step sends, and the second finds nothing changed, so one message is expected and
    // not two.
    h->Step(2);
    const std::vector<std::pair<int, std::uint32_t>> on = {{1, msg(0x9F, 60, 100)}};
    EXPECT_EQ(midi.sent, on);
    h->Set(h->InputIndex("NOTE"), 61); // data alone waits for the clock
    h->Step();
    EXPECT_EQ(midi.sent.size(), 1u);
    // A whole clock pulse, fall and rise, must give exactly one further message.
    h->SetLogic(h->InputIndex("|CLK"), false);
    h->Step();
    h->SetLogic(h->InputIndex("|CLK"), true);
    h->Step();
    ASSERT_EQ(midi.sent.size(), 2u);
    EXPECT_EQ(midi.sent[1].second, msg(0x9F, 61, 100));
    // -3 is clamped to channel 1, nibble 0. The fall of ON sends at once with the clock untouched,
    // and note 61 and velocity 100 go along in the note-off.
    h->Set(h->InputIndex("CHN"), -3);
    h->SetLogic(h->InputIndex("ON"), false);
    h->Step();
    ASSERT_EQ(midi.sent.size(), 3u);
    EXPECT_EQ(midi.sent[2].second, msg(0x80, 61, 100));
    h->Stop();
    EXPECT_EQ(midi.openOuts, 0);
}

TEST(MidiSend, FirstStepSendsTheValueThenChangesSendWithoutClock)
{
    FakeMidi midi;
    ScopedMidiBackend backend(&midi);
    struct Case {
        int type;
        const char* label;
        Extended value;
        std::uint32_t first, message;
    };
    // Channel input 0 is clamped to channel 1, so each status ends in nibble 0. 42.5 gives 42 and
    // 300 is clamped to 127. Pitch 8197 = 64 * 128 + 5 is sent as low part 5, then high part 64.
    const Case cases[] = {
        {2, "VAL", 64, msg(0xB0, 0, 0), msg(0xB0, 0, 64)},
        {3, "PRG", 42.5L, msg(0xC0, 0), msg(0xC0, 42)},
        {5, "PTCH", 8192 + 5, msg(0xE0, 0, 0), msg(0xE0, 5, 64)},
        {4, "CAT", 300, msg(0xD0, 0), msg(0xD0, 127)},
    };
    for (const Case& c : cases) {
        // The fake is shared by all cases, so the list must be emptied for the size checks to
        // count one case.
        midi.sent.clear();
        auto h = midiDevice<TMIDIInterface>(1, c.type);
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0); // open inputs would read high
        h->SetLogic(h->InputIndex("|CLK"), true);
        h->Start();
        EXPECT_TRUE(midi.sent.empty()) << c.type;
        h->Step(2);
        ASSERT_EQ(midi.sent.size(), 1u) << c.type;
        EXPECT_EQ(midi.sent[0].second, c.first) << c.type << ": the circuit's value at the first step";
        h->Set(h->InputIndex(c.label), c.value);
        h->Step(2);
        ASSERT_EQ(midi.sent.size(), 2u) << c.type;
        EXPECT_EQ(midi.sent[1].second, c.message) << c.type;
        h->Stop();
    }
}

TEST(MidiReceive, OneMessageEveryTwelveStepsWithFallingClock)
{
    FakeMidi midi;
    ScopedMidiBackend backend(&midi);
    auto h = midiDevice<TMIDIReceiveInterface>(1, 0);
    h->Start();
    // Device 1 listens to input 0 and has no channel filter, so 0x80, 0x93 and 0x90 are all taken,
    // whatever their channel.
    midi.Inject(0, msg(0x80, 60, 64));
    midi.Inject(0, msg(0x93, 62, 90));
    midi.Inject(0, msg(0xB0, 1, 2)); // another kind: not taken
    midi.Inject(1, msg(0x90, 70, 1)); // another input: not taken
    // This wanted message comes last, so one taken by mistake before it would push note 64 out of
    // third place.
    midi.Inject(0, msg(0x90, 64, 0));
    std::vector<int> falls;
    bool high = false;
    std::vector<std::pair<Extended, Extended>> notes;
    for (int step = 1; step <= 40; ++step) {
        h->Step();
        const bool now = pin(*h, "|CLK").Value > kThreshold;
        // The clock's fall marks valid data, so note and ON are read in that same step. Starting
        // with high = false keeps the initial low level from counting as a fall.
        if (high && !now) {
            falls.push_back(step);
            notes.emplace_back(pin(*h, "NOTE").Value, pin(*h, "ON").Value);
        }
        high = now;
    }
    EXPECT_EQ(falls, (std::vector<int>{7, 19, 31}));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], std::make_pair(Extended(60), kLow)); // note-off
    EXPECT_EQ(notes[1], std::make_pair(Extended(62), kHigh));
    EXPECT_EQ(notes[2], std::make_pair(Extended(64), kLow)); // note-on with velocity 0
    h->Stop();
}

TEST(MidiReceive, DataFilterTakesOnlyItsProgramAndSurvivesTheRecord)
{
    FakeMidi midi;
    ScopedMidiBackend backend(&midi);
    auto h = midiDevice<TMIDIReceiveInterface>(1, 3, true);
    const int prg = h->InputIndex("PRG");
    ASSERT_GE(prg, 0); // the filter pin is a value the circuit gives
    h->Set(prg, 42);
    h->Start();
    // The circuit's 42 must reach the port before messages arrive. No step follows the injection,
    // so the queue count shows that filtering happens on arrival.
    h->Step();
    for (int program : {41, 42, 43})
        midi.Inject(0, msg(0xC5, program));
    EXPECT_EQ(h->DeviceAs<TMIDIInterface>().Port()->Queued(), 1u);
    h->Stop();

    const QByteArray bytes = DeviceBytes(h->Device());
    // The copy is given no type or filter by hand; its type, filter flags, port name and pin
    // directions all have to come from the record.
    auto copy = NewObject<TMIDIReceiveInterface>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->MessageType, 3);
    EXPECT_TRUE(copy->Port()->DataFilter);
    EXPECT_FALSE(copy->Port()->ChannelFilter);
    EXPECT_EQ(copy->Port()->Name, "Receive Program Change");
    EXPECT_TRUE(copy->Port()->Pin(1).IsOutput);
    EXPECT_FALSE(copy->Port()->Pin(0).IsOutput);
}

TEST(MidiAdministrator, SharedInputHandleAndThru)
{
    FakeMidi midi;
    ScopedMidiBackend backend(&midi);
    auto a = midiDevice<TMIDIReceiveInterface>(2, 2);
    auto b = midiDevice<TMIDIReceiveInterface>(2, 2);
    a->Start();
    b->Start();
    // Both devices name input 2, so the second start must reuse the open handle.
    EXPECT_EQ(midi.inOpens, 1);
    EXPECT_EQ(a->DeviceAs<TMIDIInterface>().Handle, b->DeviceAs<TMIDIInterface>().Handle);
    a->Stop();
    // Stopping one user leaves the input open for the other, which still receives; the last stop
    // closes it.
    EXPECT_EQ(midi.openIns, 1);
    midi.Inject(1, msg(0xB2, 7, 100));
    EXPECT_EQ(b->DeviceAs<TMIDIInterface>().Port()->Queued(), 1u);
    b->Stop();
    EXPECT_EQ(midi.openIns, 0);

    auto thru = NewObject<TMIDIThruInterface>();
    // The thru device reads input index 0 and passes messages on to output index 1. It has no
    // port, so it is started directly and not through the harness.
    thru->BaseAddress = 1;
    thru->SecondDevice = 2;
    EXPECT_EQ(thru->Port(), nullptr);
    thru->SimStart();
    midi.Inject(0, msg(0xF8));
    thru->SimStop();
    // Injected after the stop, so 0xFA must not show up among the passed messages.
    midi.Inject(0, msg(0xFA));
    const std::vector<std::pair<int, std::uint32_t>> passed = {{1, msg(0xF8)}};
    EXPECT_EQ(midi.sent, passed);
    EXPECT_EQ(midi.openIns + midi.openOuts, 0);
}
