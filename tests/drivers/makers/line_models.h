#pragma once
// Converters that hang on a COM port's modem lines, as models a test connects either to the simulated line
// backend (the API variants) or to the simulated 16550's registers (the register variants). A model sees
// every change of DTR, RTS and break and answers on CTS and DSR before the driver reads them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hw_backends.h"
#include "platform/serial_lines.h"

namespace mx::test {

struct Lines {
    bool dtr = false, rts = false, brk = false;
};

class LineConverter {
public:
    virtual ~LineConverter() = default;
    void Change(const Lines& now)
    {
        const Lines before = m_lines;
        m_lines = now;
        if (now.dtr != before.dtr)
            now.dtr ? DtrRise() : DtrFall();
        if (now.rts != before.rts)
            now.rts ? RtsRise() : RtsFall();
        if (now.brk != before.brk)
            Break(now.brk);
    }
    bool cts = false;
    bool dsr = true;

protected:
    const Lines& lines() const { return m_lines; }
    virtual void DtrRise() {}
    virtual void DtrFall() {}
    virtual void RtsRise() {}
    virtual void RtsFall() {}
    virtual void Break(bool) {}

private:
    Lines m_lines;
};

// Wires a model to the simulated lines of every port opened while alive.
class ModelOnLines {
public:
    explicit ModelOnLines(LineConverter& model) : m_model(model)
    {
        m_scoped.lines().SetInputs(answer());
        m_scoped.lines().OnOutputs = [this](const SimulatedSerialLines::Outputs& o) {
            m_model.Change(Lines{o.dtr, o.rts, o.brk});
            m_scoped.lines().SetInputs(answer());
        };
    }
    SimulatedSerialLines& lines() { return m_scoped.lines(); }

private:
    unsigned answer() const { return (m_model.cts ? kModemCts : 0u) | (m_model.dsr ? kModemDsr : 0u); }
    ScopedSimulatedLines m_scoped;
    LineConverter& m_model;
};

// A 16550 whose MCR and LCR drive a model and whose MSR shows its answer.
class UartWithModel : public Uart16550Model {
public:
    UartWithModel(std::uint16_t base, LineConverter& model) : Uart16550Model(base), m_model(model) { update(); }
    void Write(std::uint16_t port, std::uint8_t value) override
    {
        Uart16550Model::Write(port, value);
        ++writes;
        if (port == base + 3 || port == base + 4) {
            m_model.Change(Lines{(mcr & 1) != 0, (mcr & 2) != 0, (lcr & 0x40) != 0});
            update();
        }
    }
    int writes = 0;

private:
    void update() { msr = std::uint8_t((m_model.cts ? 0x10 : 0) | (m_model.dsr ? 0x20 : 0)); }
    LineConverter& m_model;
};

// A converter that takes an 8-bit command on RTS at DTR's rising edges and then shifts a 16-bit answer out on
// CTS after each falling edge, most significant bit first (the SERAI 8-12: the 12-bit value and four zeros).
class CommandShiftConverter : public LineConverter {
public:
    std::uint16_t answer = 0;
    std::vector<std::uint8_t> commands;

protected:
    void DtrRise() override
    {
        if (m_pulse == 0 && !lines().rts)
            return; // a command starts with its first 1 bit
        if (m_pulse < 8)
            m_command = std::uint8_t(m_command << 1 | (lines().rts ? 1 : 0));
        ++m_pulse;
        if (m_pulse == 8)
            commands.push_back(m_command);
    }
    void DtrFall() override
    {
        if (m_pulse >= 9 && m_pulse <= 24)
            cts = ((answer >> (24 - m_pulse)) & 1) != 0;
        if (m_pulse >= 24) {
            m_pulse = 0;
            m_command = 0;
        }
    }

private:
    int m_pulse = 0;
    std::uint8_t m_command = 0;
};

} // namespace mx::test
