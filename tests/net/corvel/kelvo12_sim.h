#pragma once
// Kelvo12 test pieces: the 226-byte status reply, and a USB module on the master side of a pty that answers
// each 21-byte frame with a line (or stays silent after a number of frames) and keeps every frame it got.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/serial/serial_test_support.h"

namespace mx::test {

// Sixteen records "name  ;value ;" and CR LF; `values` fills the value fields of the first channels.
inline std::string Kelvo12Reply(const std::vector<std::string>& values)
{
    std::string r;
    for (int k = 0; k < 16; ++k) {
        std::string name = "CH" + std::to_string(k);
        name.resize(6, ' ');
        std::string value = k < int(values.size()) ? values[std::size_t(k)] : "0.00";
        value.resize(6, ' ');
        r += name + ";" + value + ";";
    }
    return r + "\r\n";
}

class Kelvo12UsbSim {
public:
    explicit Kelvo12UsbSim(const Pty& pty) : m_pty(pty)
    {
        m_thread = std::thread([this] { loop(); });
    }
    ~Kelvo12UsbSim()
    {
        m_stop = true;
        m_thread.join();
    }
    Kelvo12UsbSim(const Kelvo12UsbSim&) = delete;
    Kelvo12UsbSim& operator=(const Kelvo12UsbSim&) = delete;

    // Frames answered before the module falls silent (-1: all).
    std::atomic<int> answerLimit{-1};
    void setStatusReply(const std::string& reply)
    {
        std::lock_guard lock(m_lock);
        m_status = reply;
    }
    std::vector<std::string> frames() const
    {
        std::lock_guard lock(m_lock);
        return m_frames;
    }
    bool waitFrames(std::size_t n, int ms = 30000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (frames().size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return frames().size() >= n;
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_frames.clear();
        m_answered = 0;
    }

private:
    void loop()
    {
        std::string pending;
        while (!m_stop) {
            pending += m_pty.receive(1, std::chrono::milliseconds(5));
            while (pending.size() >= 21) {
                const std::string frame = pending.substr(0, 21);
                pending.erase(0, 21);
                std::string answer;
                {
                    std::lock_guard lock(m_lock);
                    m_frames.push_back(frame);
                    if (answerLimit >= 0 && m_answered >= answerLimit)
                        continue;
                    ++m_answered;
                    answer = frame[0] == 'B' ? m_status : std::string("OK\r\n");
                }
                m_pty.send(answer);
            }
        }
    }

    const Pty& m_pty;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<std::string> m_frames;
    int m_answered = 0;
    std::string m_status;
    std::thread m_thread;
};

} // namespace mx::test
