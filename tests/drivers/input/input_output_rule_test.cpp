// The output rule over every MIDI OUT message type on the fake MIDI backend (the joystick, the game pad and the
// MIDI IN and THRU devices have no outputs to the hardware). A send port's clock starts HIGH in every run, so
// a clock held LOW from the run start sends once in the first step.

#include <gtest/gtest.h>

#include "drivers/input/midi.h"
#include "drivers/output_rule_rows.h"
#include "platform/input_backends.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// The fake MIDI system, whose output can refuse messages (a device that went away).
class RefusingMidi : public FakeMidi {
public:
    bool ShortMsg(int handle, std::uint32_t message) override { return !refuse && FakeMidi::ShortMsg(handle, message); }
    bool refuse = false;
};

// One send port kind: its pins with their values per pattern (on, other, off) and the messages they make.
struct MidiKind {
    int type;
    std::vector<std::tuple<const char*, Extended, Extended, Extended>> pins;
    const char* on;
    const char* other;
    const char* off;
    const char* edge; // what a fall of the clock sends under "off"
};

class MidiRig : public Rig {
public:
    explicit MidiRig(MidiKind kind) : m_kind(std::move(kind))
    {
        auto device = NewObject<TMIDIInterface>();
        device->BaseAddress = 1;
        device->SetMessageType(m_kind.type);
        device->BuildFlatPinList();
        m_h = std::make_unique<DeviceHarness>(std::move(device));
        m_h->SetLogic(m_h->InputIndex("|CLK"), true);
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern p) override
    {
        for (const auto& [label, on, other, off] : m_kind.pins)
            m_h->Set(m_h->InputIndex(label), p == Pattern::On ? on : p == Pattern::Other ? other : off);
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? m_kind.on : p == Pattern::Other ? m_kind.other : m_kind.off;
    }
    // Each message as status, data 1 and data 2 in hexadecimal.
    std::string Take(const std::string& = {}) override
    {
        std::string out;
        for (; m_taken < m_midi.sent.size(); ++m_taken) {
            const std::uint32_t m = m_midi.sent[m_taken].second;
            char text[16];
            std::snprintf(text, sizeof text, "%02X %02X %02X|", unsigned(m & 0xFF), unsigned(m >> 8 & 0xFF),
                          unsigned(m >> 16 & 0xFF));
            out += text;
        }
        return out;
    }
    void Present(bool present) override { m_midi.outputs = present ? 2 : 0; }
    void Taking(bool taking) override { m_midi.refuse = !taking; }
    void Edge(bool high) override { m_h->SetLogic(m_h->InputIndex("|CLK"), high); }
    std::string EdgeCommand() override { return m_kind.edge; }

private:
    MidiKind m_kind;
    RefusingMidi m_midi;
    ScopedMidiBackend m_backend{&m_midi};
    std::size_t m_taken = 0;
    std::unique_ptr<DeviceHarness> m_h;
};

Kind midiKind(const char* name, MidiKind kind, std::vector<std::pair<Row, std::string>> without = {})
{
    return {name, [kind] { return std::make_unique<MidiRig>(kind); }, std::move(without), true};
}

} // namespace

TEST(OutputRule, EveryMidiSendType)
{
    RunTable({
        midiKind("Note On/Off",
                 {0, {{"ON", kHigh, kHigh, 0}, {"CHN", 1, 1, 0}, {"NOTE", 60, 61, 0}, {"VEL", 100, 100, 0}},
                  "91 3C 64|", "91 3D 64|", "80 00 00|", "80 00 00|"}),
        midiKind("Poly Aftertouch", {1, {{"CHN", 2, 2, 0}, {"NOTE", 64, 64, 0}, {"PAT", 100, 99, 0}}, "A2 40 64|",
                                     "A2 40 63|", "A0 00 00|", "A0 00 00|"}),
        midiKind("Control Change", {2, {{"CHN", 3, 3, 0}, {"CTL", 7, 7, 0}, {"VAL", 127, 126, 0}}, "B3 07 7F|",
                                    "B3 07 7E|", "B0 00 00|", "B0 00 00|"}),
        midiKind("Program Change", {3, {{"CHN", 4, 4, 0}, {"PRG", 42, 43, 0}}, "C4 2A 00|", "C4 2B 00|", "C0 00 00|",
                                    "C0 00 00|"}),
        midiKind("Channel Aftertouch",
                 {4, {{"CHN", 5, 5, 0}, {"CAT", 90, 91, 0}}, "D5 5A 00|", "D5 5B 00|", "D0 00 00|", "D0 00 00|"}),
        midiKind("Pitchwheel",
                 {5, {{"CHN", 6, 6, 0}, {"PTCH", 16383, 16382, 0}}, "E6 7F 7F|", "E6 7E 7F|", "E0 00 00|", "E0 00 00|"}),
        midiKind("Tune Request", {6, {}, "", "", "", "F6 00 00|"}, EdgeOnlyRows()),
        midiKind("Timing Clock", {7, {}, "", "", "", "F8 00 00|"}, EdgeOnlyRows()),
        midiKind("Start", {8, {}, "", "", "", "FA 00 00|"}, EdgeOnlyRows()),
        midiKind("Continue", {9, {}, "", "", "", "FB 00 00|"}, EdgeOnlyRows()),
        midiKind("Stop", {10, {}, "", "", "", "FC 00 00|"}, EdgeOnlyRows()),
        midiKind("Active Sensing", {11, {}, "", "", "", "FE 00 00|"}, EdgeOnlyRows()),
        midiKind("System Reset", {12, {}, "", "", "", "FF 00 00|"}, EdgeOnlyRows()),
        midiKind("Song Select", {13, {{"SONG", 0, 0, 0}}, "", "", "", "F3 00 00|"}, EdgeOnlyRows()),
        midiKind("Song Position", {14, {{"POS", 0, 0, 0}}, "", "", "", "F2 00 00|"}, EdgeOnlyRows()),
    });
}
