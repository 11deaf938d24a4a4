// The output rule over the ELV serial boxes with outputs, each on a pty peer that answers as the box does: the
// PC-IO 16 and the CSI 7002 (a set frame acknowledged by EOT) and the M232 with all eight lines as outputs (the
// output command in every cycle, acknowledged by ACK).

#include "drivers/makers/elv_serial/frame_box.h"
#include "drivers/makers/elv_serial/m232.h"
#include "drivers/makers/output_rule_serial.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// The frame boxes' peer: EOT for a set or reset frame, a reply of `dataBytes` zero bytes to a request.
PtyPeer::Answer FramePeer(char request, int dataBytes)
{
    return [request, dataBytes](std::string& pending) {
        std::string reply;
        for (std::size_t end = pending.find('\x04'); end != std::string::npos; end = pending.find('\x04')) {
            const std::string frame = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            if (frame.size() >= 2 && frame[1] == request)
                reply += '\x01' + std::string(std::size_t(dataBytes), '\0') + '\x04';
            else
                reply += '\x04';
        }
        return reply;
    };
}

// The set frames (01, the set command, ..., 04) of what the port wrote.
std::string SetFrames(const std::string& bytes, char command)
{
    std::string frames;
    const std::string start{'\x01', command};
    for (std::size_t at = bytes.find(start); at != std::string::npos; at = bytes.find(start, at + 2)) {
        const std::size_t end = bytes.find('\x04', at);
        if (end != std::string::npos)
            frames += bytes.substr(at, end - at + 1);
    }
    return frames;
}

// `waiting`: the box's output or input half waits for an answer.
template <class D> class FrameBoxRig : public SerialRig<D> {
public:
    FrameBoxRig(std::vector<std::string> pins, std::uint64_t a, char setCommand, char request, int dataBytes,
                std::function<bool(D&)> waiting)
        : SerialRig<D>(FramePeer(request, dataBytes)), m_pins(std::move(pins)), m_a(a), m_command(setCommand),
          m_waiting(std::move(waiting))
    {
    }
    void Set(Level level) override { SetBits(this->H(), m_pins, PatternOf(level, m_a, int(m_pins.size()))); }
    Writes Take() override
    {
        return this->Bytes([this](const std::string& bytes) { return SetFrames(bytes, m_command); });
    }
    // An output phase and an input phase, each answer let in before the step that reads it (the peer answers
    // unless the link is down; a busy machine may take seconds for it).
    void Exchange() override
    {
        for (int i = 0; i < 12; ++i) {
            D& d = this->Device();
            if (m_waiting(d) && d.SharedComPort()->IsOpen())
                PumpUntil([&] { return d.SharedComPort()->InQueCount() > 0; },
                          std::chrono::milliseconds(this->Dropped() ? 300 : 10000));
            this->H().Step();
        }
    }

private:
    std::vector<std::string> m_pins;
    std::uint64_t m_a;
    char m_command;
    std::function<bool(D&)> m_waiting;
};

// The M232 with lines 0..7 as outputs ("I00".."I07"); the peer acknowledges an output command, answers the
// input request with "00" and an analogue request with "000", each followed by ACK.
class M232Rig : public SerialRig<TM232> {
public:
    M232Rig()
        : SerialRig<TM232>(
              [](std::string& pending) {
                  std::string reply;
                  for (std::size_t end = pending.find('\r'); end != std::string::npos; end = pending.find('\r')) {
                      const std::string command = pending.substr(0, end + 1);
                      pending.erase(0, end + 1);
                      if (command.size() > 1 && command[1] == 'W')
                          reply += '\x06';
                      else if (command.size() > 1 && command[1] == 'w')
                          reply += "00\x06";
                      else if (command.size() > 1 && command[1] == 'a')
                          reply += "000\x06";
                  }
                  return reply;
              },
              [](TM232& d) {
                  M232Directions outputs;
                  outputs.fill(false);
                  d.SetDirections(outputs);
              })
    {
    }
    void Set(Level level) override { SetBits(H(), Numbered("I0", 0, 8), PatternOf(level, 0x0F, 8)); }
    // The output commands (01 "W" two hexadecimal digits 0D).
    Writes Take() override
    {
        return Bytes([](const std::string& bytes) {
            std::string commands;
            for (std::size_t at = bytes.find("\x01W"); at != std::string::npos; at = bytes.find("\x01W", at + 2))
                commands += bytes.substr(at, 5);
            return commands;
        });
    }
    // Up to the output phase, then through it: one output command.
    void Exchange() override
    {
        for (int i = 0; i < 20 && Device().Phase != 0; ++i)
            step();
        for (int i = 0; i < 20 && Device().Phase == 0; ++i)
            step();
    }

private:
    void step()
    {
        auto& out = static_cast<TM232DOutPort&>(*Device().Ports[0]);
        auto& in = static_cast<TM232DInPort&>(*Device().Ports[1]);
        auto& analog = static_cast<TM232AInPort&>(*Device().Ports[2]);
        if ((out.Waiting || in.Waiting || analog.Waiting) && Device().SharedComPort()->IsOpen())
            PumpUntil([&] { return Device().SharedComPort()->InQueCount() > 0; },
                      std::chrono::milliseconds(Dropped() ? 300 : 10000));
        H().Step();
    }
};

const Kind kKinds[] = {
    {.name = "PC-IO 16",
     .make =
         [] {
             std::vector<std::string> pins = Numbered("OA", 0, 8);
             for (const std::string& p : Numbered("OB", 0, 8))
                 pins.push_back(p);
             return std::make_unique<FrameBoxRig<TELVInterface>>(pins, 0x0F03, 'C', 'F', 2, [](TELVInterface& d) {
                 return static_cast<TELVInterfaceDOutPort&>(*d.Ports[0]).Link.Waiting ||
                        static_cast<TELVInterfaceDInPort&>(*d.Ports[1]).Link.Waiting;
             });
         },
     .off = {"01 43 00 00 42 04"},
     .on = {"01 43 FF FF 42 04"},
     .a = {"01 43 03 0F 4E 04"},
     .b = {"01 43 FC F0 4E 04"}},
    {.name = "CSI 7002",
     .make =
         [] {
             return std::make_unique<FrameBoxRig<TCSI7002>>(Numbered("R", 1, 8), 0x0F, 'A', 'D', 1, [](TCSI7002& d) {
                 return static_cast<TCSI7002DOutPort&>(*d.Ports[0]).Link.Waiting ||
                        static_cast<TCSI7002DInPort&>(*d.Ports[1]).Link.Waiting;
             });
         },
     .off = {"01 41 00 40 04"},
     .on = {"01 41 FF BF 04"},
     .a = {"01 41 0F 4F 04"},
     .b = {"01 41 F0 B0 04"}},
    {.name = "M232",
     .make = [] { return std::make_unique<M232Rig>(); },
     .off = {"01 57 30 30 0D"},
     .on = {"01 57 46 46 0D"},
     .a = {"01 57 30 46 0D"},
     .b = {"01 57 46 30 0D"}},
};

class ElvSerialOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(ElvSerialOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ElvSerialBoxes, ElvSerialOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
