#pragma once
// Pty pairs standing in for COM ports, the COM map pointed at them, and an instrument simulator on the
// master side. Header-only: the serial and the meter tests both use it.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "platform/paths.h"
#include "platform/serial_port.h"

namespace mx::test {

using namespace std::chrono_literals;

// The port under test opens the slave path; the test plays the instrument on the master.
class Pty {
public:
    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
            m_master = -1;
            return;
        }
        m_path = QString::fromLocal8Bit(name);
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return m_master >= 0; }
    int master() const { return m_master; }
    QString path() const { return m_path; }

    void send(const std::string& bytes) const
    {
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += std::size_t(n);
            else
                std::this_thread::sleep_for(1ms);
        }
    }
    // What arrived from the port until `count` bytes came. The bound only ends a test that fails anyway, so it
    // is generous enough for a machine busy with other work.
    std::string receive(std::size_t count, std::chrono::milliseconds wait = 30000ms) const
    {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_master, POLLIN, 0};
            ::poll(&p, 1, 10);
            char buf[512];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                out.append(buf, std::size_t(n));
        }
        return out;
    }

    // What arrived until `done` holds for it, within the same generous bound.
    std::string receiveUntil(const std::function<bool(const std::string&)>& done,
                             std::chrono::milliseconds wait = 30000ms) const
    {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!done(out) && std::chrono::steady_clock::now() < deadline)
            out += receive(1, 10ms);
        return out;
    }
    // Whatever arrives within a short window: read after the expected bytes came, it shows silence.
    std::string receiveWithin(std::chrono::milliseconds window = kSilenceWindow) const
    {
        return receive(std::string::npos, window);
    }
    // The `count` bytes a test expects and anything more that follows them within the short window.
    std::string receiveAll(std::size_t count, std::chrono::milliseconds window = kSilenceWindow) const
    {
        std::string out = receive(count);
        return out + receiveWithin(window);
    }

    static constexpr std::chrono::milliseconds kSilenceWindow{100};

private:
    int m_master = -1;
    QString m_path;
};

// Program and user folders in temporary directories while alive, so "Settings/ComPorts.ini" maps the test's
// COM numbers to ptys (never to a real /dev/ttyS*).
class ScopedComMap {
public:
    ScopedComMap()
    {
        SetProgramFolder(m_program.path());
        SetUserDataFolder(m_user.path());
    }
    ~ScopedComMap()
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    ScopedComMap(const ScopedComMap&) = delete;
    ScopedComMap& operator=(const ScopedComMap&) = delete;

    bool map(int comNumber, const QString& path) { return WriteComPortPath(comNumber, path); }
    // A number whose device does not exist.
    bool mapMissing(int comNumber)
    {
        return map(comNumber, m_program.filePath(QStringLiteral("no-such-tty")));
    }

private:
    QTemporaryDir m_program;
    QTemporaryDir m_user;
};

// Processes events until pred holds or the bounded wait ends; returns pred(). The bound only ends a test that
// fails anyway, so it is generous enough for a machine busy with other work.
inline bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds wait = 20000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Processes the events that arrive within a short real time.
inline void PumpFor(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
}

// A polled instrument on the master side of a pty: every request that arrives is answered with the current
// reply (nothing while silent). Runs on its own thread until destroyed.
class InstrumentSim {
public:
    explicit InstrumentSim(std::string request) : m_request(std::move(request))
    {
        m_thread = std::thread([this] { loop(); });
    }
    ~InstrumentSim()
    {
        m_stop.store(true);
        m_thread.join();
    }
    InstrumentSim(const InstrumentSim&) = delete;
    InstrumentSim& operator=(const InstrumentSim&) = delete;

    Pty pty;
    void setReply(const std::string& reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = reply;
    }
    void setSilent(bool silent) { m_silent.store(silent); }
    int requests() const { return m_requests.load(); }
    int replies() const { return m_replies.load(); }
    // True once every request seen so far was answered (or ignored while silent).
    bool idle() const { return m_handled.load() == m_requests.load(); }
    std::string received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void loop()
    {
        std::string pending;
        while (!m_stop.load()) {
            pollfd p{pty.master(), POLLIN, 0};
            ::poll(&p, 1, 5);
            char buf[256];
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.append(buf, std::size_t(n));
            {
                std::lock_guard lock(m_mutex);
                m_received.append(buf, std::size_t(n));
            }
            std::size_t at;
            while (!m_request.empty() && (at = pending.find(m_request)) != std::string::npos) {
                pending.erase(0, at + m_request.size());
                ++m_requests;
                std::string reply;
                {
                    std::lock_guard lock(m_mutex);
                    reply = m_reply;
                }
                if (!m_silent.load() && !reply.empty()) {
                    pty.send(reply);
                    ++m_replies;
                }
                ++m_handled;
            }
        }
    }

    std::string m_request;
    mutable std::mutex m_mutex;
    std::string m_reply;
    std::string m_received;
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_replies{0};
    std::atomic<int> m_handled{0};
    std::thread m_thread;
};

} // namespace mx::test
