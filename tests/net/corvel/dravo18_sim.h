#pragma once
// A Dravo18 module for the tests: the channel table behind the 20-byte frames, answered over UDP (a Corvel
// module of type 5 on loopback) or on the master side of a pty. It records every request, can stay silent,
// and counts the saves ("Y") and exits ("X").

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "io/serial/serial_test_support.h"
#include "net/corvel/corvel_sim.h"

namespace mx::test {

class Dravo18Module {
public:
    Dravo18Module()
    {
        for (auto& n : names)
            n.fill(0);
    }

    // The reply to one request frame; empty for a frame that is not 20 bytes.
    std::string Answer(const std::string& request)
    {
        std::lock_guard lock(m);
        requests.push_back(request);
        if (request.size() != 20)
            return {};
        std::string reply(20, '\0');
        const char letter = request[0];
        const int n = std::uint8_t(request[1]);
        reply[0] = letter;
        reply[1] = request[1];
        auto block = [&](std::array<std::uint8_t, 18>& table, bool write) {
            if (write)
                std::memcpy(table.data(), request.data() + 2, 18);
            std::memcpy(reply.data() + 2, table.data(), 18);
        };
        switch (letter) {
        case 'O':
        case 'N':
            if (n >= 1 && n <= 18)
                block(names[std::size_t(n - 1)], letter == 'N');
            break;
        case 'E':
        case 'D':
            block(modes, letter == 'D');
            break;
        case 'T':
        case 'S':
            block(params, letter == 'S');
            break;
        case 'G':
        case 'F':
            block(sources, letter == 'F');
            break;
        case 'W':
            reply[1] = char(vref);
            break;
        case 'V':
            vref = std::uint8_t(n);
            break;
        case 'Y':
            ++saves;
            break;
        case 'X':
            ++exits;
            break;
        default:
            break;
        }
        return reply;
    }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m);
        return requests;
    }
    std::string LastRequest(char letter) const
    {
        std::lock_guard lock(m);
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (!it->empty() && (*it)[0] == letter)
                return *it;
        return {};
    }
    void SetName(int wire, const std::string& name)
    {
        std::lock_guard lock(m);
        names[std::size_t(wire - 1)].fill(0);
        std::memcpy(names[std::size_t(wire - 1)].data(), name.data(), std::min<std::size_t>(name.size(), 18));
    }
    void Clear()
    {
        std::lock_guard lock(m);
        requests.clear();
    }

    mutable std::mutex m;
    std::array<std::uint8_t, 18> modes{}, params{}, sources{};
    std::array<std::array<std::uint8_t, 18>, 18> names{};
    std::uint8_t vref = 0;
    int saves = 0, exits = 0;
    std::vector<std::string> requests;
};

// The module on UDP: a Corvel module of `type` whose data requests the table answers.
class Dravo18UdpSim {
public:
    Dravo18UdpSim(const std::string& address, std::uint8_t type = 5) : sim(address, 37155, type, "Dravo")
    {
        sim.setDataAnswer([this](const std::string& payload) { return module.Answer(payload); });
    }
    Dravo18Module module;
    CorvelSim sim;
};

// The module on a pty: 20-byte frames in, 20-byte replies out (none while silent). One at a time.
class Dravo18PtySim {
public:
    Dravo18PtySim()
    {
        {
            std::lock_guard lock(liveLock());
            live().push_back(this);
        }
        m_thread = std::thread([this] { loop(); });
    }
    ~Dravo18PtySim()
    {
        m_stop = true;
        m_thread.join();
        std::lock_guard lock(liveLock());
        live().erase(std::find(live().begin(), live().end(), this));
    }
    Dravo18PtySim(const Dravo18PtySim&) = delete;
    Dravo18PtySim& operator=(const Dravo18PtySim&) = delete;

    // The table pauses after each request: in the field the module's time to answer. The tests skip the pause
    // and call this for it instead: it returns once the module took the request and its reply, if it gives one,
    // is queued at the table's port (`queuedAtTheTable`, when the test knows the port), however late a machine
    // busy with other work lets the module, the pty and the port's reader run. The read after the pause then
    // measures the table alone.
    static void AnswerInThePause()
    {
        std::lock_guard lock(liveLock());
        for (Dravo18PtySim* sim : live())
            sim->answerInThePause();
    }

    Pty pty;
    Dravo18Module module;
    std::atomic<bool> silent{false};
    std::atomic<int> shorten{0}; // replies this many bytes short
    // The bytes queued for reading at the table's port (SerialPort::InQueCount), -1 while it is not open.
    std::function<int()> queuedAtTheTable;

private:
    static std::mutex& liveLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<Dravo18PtySim*>& live()
    {
        static std::vector<Dravo18PtySim*> sims;
        return sims;
    }
    void answerInThePause()
    {
        // A port that is not open (the module unplugged) sent the module nothing.
        if (queuedAtTheTable && queuedAtTheTable() < 0)
            return;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const int request = ++m_paused;
        while (m_handled < request && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (queuedAtTheTable && queuedAtTheTable() >= 0 && queuedAtTheTable() < m_lastReply &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void loop()
    {
        std::string pending;
        while (!m_stop) {
            pollfd p{pty.master(), POLLIN, 0};
            ::poll(&p, 1, 5);
            char buf[256];
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n > 0)
                pending.append(buf, std::size_t(n));
            while (pending.size() >= 20) {
                const std::string reply = module.Answer(pending.substr(0, 20));
                pending.erase(0, 20);
                const std::string sent =
                    silent ? std::string() : reply.substr(0, reply.size() - std::size_t(shorten.load()));
                pty.send(sent);
                m_lastReply = int(sent.size());
                ++m_handled;
            }
        }
    }
    std::atomic<int> m_paused{0}, m_handled{0}, m_lastReply{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace mx::test
