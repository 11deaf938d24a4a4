#pragma once
// A Kolter box on the simulated modem lines (and on the pty that stands in for its COM port), with a model of
// its shift registers: shared by the line tests and the output-rule table.

#include <functional>
#include <vector>

#include <unistd.h>

#include "drivers/makers/line_models.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "platform/serial_lines.h"

namespace mx::test {

// A box clocked over the lines: inside an RTS frame each clock takes the DTR bit; DTR falling with RTS low
// loads `answer`, whose bits then appear on CTS one per clock, least significant first (inverted when the
// box answers so).
class ShiftBox : public LineConverter {
public:
    bool invert = false;
    bool breakClocks = true;
    std::uint16_t answer = 0;
    std::vector<std::vector<bool>> frames;
    int loads = 0;
    int clocks = 0;
    // Sets the answer from the frame just received.
    std::function<void(std::uint16_t word, std::size_t bits)> onFrame;

    void Clock()
    {
        ++clocks;
        if (lines().rts) {
            m_bits.push_back(lines().dtr);
        } else if (m_shift >= 0) {
            ++m_shift;
            present();
        }
    }
    static std::uint16_t Word(const std::vector<bool>& bits)
    {
        std::uint16_t w = 0;
        for (std::size_t i = 0; i < bits.size() && i < 16; ++i)
            if (bits[i])
                w = std::uint16_t(w | (1u << i));
        return w;
    }
    std::vector<std::uint16_t> Words() const
    {
        std::vector<std::uint16_t> out;
        for (const auto& f : frames)
            out.push_back(Word(f));
        return out;
    }

protected:
    void RtsFall() override
    {
        if (!m_bits.empty()) {
            frames.push_back(m_bits);
            if (onFrame)
                onFrame(Word(m_bits), m_bits.size());
        }
        m_bits.clear();
    }
    void DtrFall() override
    {
        if (lines().rts)
            return;
        ++loads;
        m_shift = 0;
        present();
    }
    void Break(bool on) override
    {
        if (on && breakClocks)
            Clock();
    }

private:
    void present() { cts = (m_shift < 16 && ((answer >> m_shift) & 1)) != invert; }
    std::vector<bool> m_bits;
    int m_shift = -1;
};

// The box on the simulated lines of every port opened while alive, and on the pty that stands in for the COM
// port: zero bytes that reach the pty are clock pulses (read at every line change and every wait).
class BoxWire {
public:
    BoxWire(ShiftBox& box, int com) : m_box(box)
    {
        ok = pty.ok() && map.map(com, pty.path());
        update();
        m_scoped.lines().OnOutputs = [this](const SimulatedSerialLines::Outputs& o) {
            drain();
            m_box.Change(Lines{o.dtr, o.rts, o.brk});
            update();
        };
        m_pump = SetMessagePump([this] { drain(); });
        m_sleep = SetSleepHook([this](int ms) { sleeps.push_back(ms); });
    }
    ~BoxWire()
    {
        SetSleepHook(m_sleep);
        SetMessagePump(m_pump);
    }
    void drain()
    {
        char buf[64];
        ssize_t n;
        while ((n = ::read(pty.master(), buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i) {
                ++bytes;
                if (buf[i] == 0)
                    m_box.Clock();
            }
        update();
    }
    SimulatedSerialLines& lines() { return m_scoped.lines(); }

    bool ok = false;
    int bytes = 0;
    std::vector<int> sleeps;
    ScopedComMap map;
    Pty pty;

private:
    void update() { m_scoped.lines().SetInputs((m_box.cts ? kModemCts : 0u) | kModemDsr); }
    ShiftBox& m_box;
    ScopedSimulatedLines m_scoped;
    std::function<void()> m_pump;
    std::function<void(int)> m_sleep;
};

} // namespace mx::test
