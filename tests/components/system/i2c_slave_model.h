#pragma once
// A test-side I2C slave on the bus lines that a master drives bit by bit. It watches SCL and SDA after every
// step, logs what it sees ("S A0+ 41+ P": start, bytes with the acknowledge, stop), acknowledges its address
// and written bytes by pulling SDA low, and sends bytes when read.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace mx::test {

class I2CSlaveModel {
public:
    explicit I2CSlaveModel(std::uint8_t address7) : m_address(address7) {}

    // Levels after the master's step: scl HIGH when released; masterSda HIGH when the master releases SDA.
    void Update(bool scl, bool masterSda)
    {
        const bool sda = masterSda && !pull;
        if (scl && m_prevScl && sda != m_prevSda)
            sda ? stop() : start();
        else if (scl && !m_prevScl)
            rising(sda);
        else if (!scl && m_prevScl)
            falling();
        m_prevScl = scl;
        m_prevSda = masterSda && !pull;
    }
    bool Sda(bool masterSda) const { return masterSda && !pull; }

    bool ackEnabled = true;
    bool pull = false; // the slave holds SDA low
    std::string log;
    std::vector<std::uint8_t> written;
    std::deque<std::uint8_t> toRead;

private:
    enum State { Idle, Receive, AckOut, Send, AckIn };

    void start()
    {
        log += "S ";
        m_state = Receive;
        m_isAddress = true;
        m_bits = 0;
        m_shift = 0;
        pull = false;
    }
    void stop()
    {
        log += "P";
        m_state = Idle;
        pull = false;
    }
    void rising(bool sda)
    {
        if (m_state == Receive) {
            m_shift = std::uint8_t((m_shift << 1) | (sda ? 1 : 0));
            ++m_bits;
        } else if (m_state == AckIn) {
            m_masterAck = !sda;
            log += m_masterAck ? "+ " : "- ";
        }
    }
    void falling()
    {
        switch (m_state) {
        case Receive:
            if (m_bits < 8)
                return;
            logByte(m_shift);
            if (m_isAddress) {
                m_reading = m_shift & 1;
                if ((m_shift >> 1) != m_address || !ackEnabled) {
                    log += "- ";
                    m_state = Idle;
                    return;
                }
            } else {
                written.push_back(m_shift);
                if (!ackEnabled) {
                    log += "- ";
                    m_state = Idle;
                    return;
                }
            }
            pull = true;
            m_state = AckOut;
            return;
        case AckOut:
            log += "+ ";
            pull = false;
            if (m_reading) {
                nextByte();
            } else {
                m_state = Receive;
                m_isAddress = false;
                m_bits = 0;
                m_shift = 0;
            }
            return;
        case Send:
            if (++m_bits == 8) {
                pull = false;
                m_state = AckIn;
            } else {
                pull = !((m_out >> (7 - m_bits)) & 1);
            }
            return;
        case AckIn:
            if (m_masterAck)
                nextByte();
            else
                m_state = Idle;
            return;
        case Idle:
            return;
        }
    }
    void nextByte()
    {
        m_out = 0xFF;
        if (!toRead.empty()) {
            m_out = toRead.front();
            toRead.pop_front();
        }
        logByte(m_out);
        m_state = Send;
        m_bits = 0;
        pull = !(m_out & 0x80);
    }
    void logByte(std::uint8_t b)
    {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", b);
        log += buf;
    }

    std::uint8_t m_address;
    State m_state = Idle;
    bool m_prevScl = true;
    bool m_prevSda = true;
    bool m_isAddress = false;
    bool m_reading = false;
    bool m_masterAck = false;
    int m_bits = 0;
    std::uint8_t m_shift = 0;
    std::uint8_t m_out = 0;
};

} // namespace mx::test
