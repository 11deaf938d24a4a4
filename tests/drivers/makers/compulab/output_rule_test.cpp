// The output rule over the CompuLAB interfaces: CompuLAB and SIOS on a pty peer that answers every request byte,
// and the CompuLAB USB box on a fake bus. All three refresh their outputs in every turn.

#include <algorithm>

#include "drivers/makers/compulab/compulab.h"
#include "drivers/makers/compulab/compulab_usb.h"
#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/output_rule_serial.h"
#include "fake_compulab_bus.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// The interface's peer: each request byte is answered with 0; `commands` start two-byte output frames, whose data
// byte is no request.
PtyPeer::Answer Interface(std::string commands)
{
    return [commands](std::string& pending) {
        std::string reply;
        std::size_t i = 0;
        for (; i < pending.size(); ++i) {
            if (commands.find(pending[i]) == std::string::npos) {
                reply += '\0';
            } else if (i + 1 < pending.size()) {
                ++i;
            } else {
                break;
            }
        }
        pending.erase(0, i);
        return reply;
    };
}

// The two-byte output frames among the bytes (command in `commands`, then the data byte), sorted and without
// repeats: a refresh cycle sends each output at least once.
std::string Frames(const std::string& bytes, const std::string& commands)
{
    std::vector<std::string> frames;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (commands.find(bytes[i]) != std::string::npos) {
            frames.push_back(bytes.substr(i, 2));
            ++i;
        }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    std::string joined;
    for (const std::string& f : frames)
        joined += f;
    return joined;
}

template <class D> class TurnRig : public SerialRig<D> {
public:
    TurnRig(std::string commands, int cycles) : SerialRig<D>(Interface(commands)), m_commands(commands), m_cycles(cycles) {}
    Writes Take() override
    {
        return this->Bytes([this](const std::string& bytes) { return Frames(bytes, m_commands); });
    }
    // Refresh cycles: a turn sends the outputs and its request, the next step takes the reply.
    void Exchange() override
    {
        for (int i = 0; i < 2 * m_cycles; ++i) {
            auto port = this->Device().SharedComPort();
            if (port->IsOpen())
                PumpUntil([&] { return port->OutQueCount() == 0; });
            this->H().Step();
            // The peer answers every request unless the link is down; a busy machine may take seconds for it.
            if (port->IsOpen() && i % 2 == 0)
                PumpUntil([&] { return port->InQueCount() > 0; },
                          std::chrono::milliseconds(this->Dropped() ? 300 : 10000));
        }
    }

private:
    std::string m_commands;
    int m_cycles;
};

class CompuLabRig : public TurnRig<TCompuLab> {
public:
    CompuLabRig() : TurnRig<TCompuLab>("\x48", 1) {}
    void Set(Level level) override { SetBits(H(), Numbered("DO", 0, 8), PatternOf(level, 0x0F, 8)); }
};

// The SIOS: digital outputs and the analogue outputs A and B take turns, so four cycles send them all.
class SiosRig : public TurnRig<TSios> {
public:
    SiosRig() : TurnRig<TSios>("\x10\x40\x41", 4) {}
    void Set(Level level) override
    {
        SetBits(H(), Numbered("DO", 0, 8), PatternOf(level, 0x0F, 8));
        SetInputs(H(), {"AOA", "AOB"}, ValueOf(level, 0, 5, 2, 3));
    }
};

// The CompuLAB USB box #1; each exchange carries the output byte.
class CompuLabUsbRig : public Rig {
public:
    CompuLabUsbRig()
    {
        auto d = NewObject<TCompulab_USB>();
        d->BaseAddress = 1;
        h = std::make_unique<DeviceHarness>(std::move(d));
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->SetLogic(i, false);
    }
    ~CompuLabUsbRig() override { h.reset(); }
    void Set(Level level) override { SetBits(H(), Numbered("DO", 0, 8), PatternOf(level, 0x0F, 8)); }
    Writes Take() override
    {
        Writes w;
        for (std::size_t i = m_taken; i < bus.box.outputs.size(); ++i)
            w.push_back("out " + std::to_string(bus.box.outputs[i]));
        m_taken = bus.box.outputs.size();
        return w;
    }
    void Absent(bool absent) override { bus.box.absent = absent; }
    void Drop(bool dropped) override { bus.box.fail = dropped; }

    LibraryEnv env;
    FakeCompuLabBus bus;
    ScopedCompuLabUsbBus scopedBus{&bus};

private:
    std::size_t m_taken = 0;
};

const Kind kKinds[] = {
    {.name = "CompuLAB",
     .make = [] { return std::make_unique<CompuLabRig>(); },
     .off = {"48 00"},
     .on = {"48 FF"},
     .a = {"48 0F"},
     .b = {"48 F0"}},
    {.name = "SIOS",
     .make = [] { return std::make_unique<SiosRig>(); },
     .off = {"10 00 40 00 41 00"},
     .on = {"10 FF 40 FF 41 FF"},
     .a = {"10 0F 40 66 41 66"},
     .b = {"10 F0 40 99 41 99"}},
    {.name = "CompuLAB USB",
     .make = [] { return std::make_unique<CompuLabUsbRig>(); },
     .off = {"out 0"},
     .on = {"out 255"},
     .a = {"out 15"},
     .b = {"out 240"}},
};

class CompuLabOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(CompuLabOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(CompuLabInterfaces, CompuLabOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
