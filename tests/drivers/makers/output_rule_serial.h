#pragma once
// Rigs of the output rule (output_rule.h) for devices on a COM port: the port is a pty whose master side a peer
// thread plays (answering what the kind's module answers), "absent" maps the COM number to a missing device,
// and a dropped link holds the pty's output, so that the port's writes time out.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "drivers/makers/output_rule.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"

namespace mx::test::outputs {

// The module at the far end of a pty: records every byte the port wrote and answers through `answer`, which
// gets the bytes not yet answered (and removes those it answered).
class PtyPeer {
public:
    using Answer = std::function<std::string(std::string& pending)>;
    explicit PtyPeer(Answer answer = {}) : m_answer(std::move(answer))
    {
        m_thread = std::thread([this] { loop(); });
    }
    ~PtyPeer()
    {
        m_stop.store(true);
        m_thread.join();
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The bytes that arrived since the last call. Every byte the port wrote before the call is there, however
    // busy the machine: the peer has read the pty empty once after it. When none came, waits up to `first` for
    // a write still on its way; then until the line is quiet for 30 ms.
    std::string Take(std::chrono::milliseconds first = std::chrono::milliseconds(200))
    {
        ReadAllWritten();
        const auto start = std::chrono::steady_clock::now();
        std::size_t seen = size();
        while (seen == m_taken && std::chrono::steady_clock::now() - start < first) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            seen = size();
        }
        if (seen == m_taken)
            return {};
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const std::size_t now = size();
            if (now == seen)
                break;
            seen = now;
        }
        std::lock_guard lock(m_mutex);
        std::string fresh = m_received.substr(m_taken);
        m_taken = m_received.size();
        return fresh;
    }
    // Returns once the peer found the pty empty after the call (a read of an empty pty first moves what the
    // kernel still holds for it): it has read, and answered, every byte the port wrote before. Bounded only for
    // a test that fails anyway.
    void ReadAllWritten()
    {
        const unsigned ticket = ++m_emptyAsked;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_emptyFound.load() < ticket && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A silent module reads but answers nothing.
    void SetSilent(bool silent) { m_silent.store(silent); }

    Pty pty;

private:
    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }
    void loop()
    {
        std::string pending;
        while (!m_stop.load()) {
            const unsigned asked = m_emptyAsked.load();
            pollfd p{pty.master(), POLLIN, 0};
            ::poll(&p, 1, 5);
            char buf[256];
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n <= 0) {
                m_emptyFound.store(asked);
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                m_received.append(buf, std::size_t(n));
            }
            pending.append(buf, std::size_t(n));
            if (m_silent.load() || !m_answer) {
                pending.clear();
                continue;
            }
            const std::string reply = m_answer(pending);
            if (!reply.empty())
                pty.send(reply);
        }
    }

    Answer m_answer;
    mutable std::mutex m_mutex;
    std::string m_received;
    std::size_t m_taken = 0;
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_emptyAsked{0};
    std::atomic<unsigned> m_emptyFound{0};
    std::thread m_thread;
};

// Holds the output of the pty's slave side while alive, as a module that stopped taking bytes: the port's writes
// time out. Ends with the output flowing again.
class StalledPty {
public:
    explicit StalledPty(const Pty& pty) : m_fd(::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY))
    {
        EXPECT_GE(m_fd, 0);
        if (m_fd >= 0) {
            EXPECT_EQ(::tcflow(m_fd, TCOOFF), 0);
        }
    }
    ~StalledPty()
    {
        if (m_fd < 0)
            return;
        ::tcflow(m_fd, TCOON);
        ::close(m_fd);
    }
    StalledPty(const StalledPty&) = delete;
    StalledPty& operator=(const StalledPty&) = delete;

private:
    int m_fd;
};

// A serial device of class D on COM `com`, mapped to the peer's pty.
template <class D> class SerialRig : public Rig {
public:
    explicit SerialRig(PtyPeer::Answer answer = {}, const std::function<void(D&)>& setup = {}, int com = 4)
        : peer(std::move(answer)), m_com(com)
    {
        EXPECT_TRUE(peer.pty.ok() && map.map(com, peer.pty.path()));
        auto device = NewObject<D>();
        if (setup)
            setup(*device);
        device->SelectComPort(com);
        device->UpdatePorts();
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~SerialRig() override
    {
        m_stall.reset();
        h.reset();
        ClearSharedComPorts();
    }
    D& Device() { return h->template DeviceAs<D>(); }
    // The COM number names a device that does not exist (true), or the pty again (false).
    void Absent(bool absent) override
    {
        if (absent)
            map.mapMissing(m_com);
        else
            map.map(m_com, peer.pty.path());
    }
    // Writes time out after 50 ms while the link is down.
    void Drop(bool dropped) override
    {
        if (!dropped) {
            m_stall.reset();
            return;
        }
        Device().SharedComPort()->SetWriteTimeout(50);
        m_stall = std::make_unique<StalledPty>(peer.pty);
    }
    bool Dropped() const { return m_stall != nullptr; }
    // The bytes the port wrote since the last call, as one hexadecimal text (none: no write).
    Writes Bytes(const std::function<std::string(const std::string&)>& keep = {})
    {
        std::string bytes = peer.Take();
        if (keep)
            bytes = keep(bytes);
        return bytes.empty() ? Writes{} : Writes{Hex(bytes)};
    }

    ScopedComMap map;
    PtyPeer peer;

private:
    int m_com;
    std::unique_ptr<StalledPty> m_stall;
};

} // namespace mx::test::outputs
