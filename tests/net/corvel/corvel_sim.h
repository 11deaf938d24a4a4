#pragma once
// A Corvel module on loopback for the tests: a UDP socket on its own address (127.0.0.x) and port that answers
// the identity query, "GETCONFIG", "VERSINFO", "TXDATA" data requests and the AUX texts, plus (optionally) a
// socket on the loopback broadcast address that answers the discovery. Runs on its own thread; everything it
// received is kept for the test. Nothing leaves 127.0.0.0/8.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mx::test {

constexpr const char* kLoopbackBroadcast = "127.255.255.255";

inline int BindUdp(const std::string& address, int port, bool shared)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    if (shared)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one datagram from a socket bound to `from` (any port) to to:port.
inline void SendFrom(const std::string& from, const std::string& to, int port, const std::string& bytes)
{
    const int fd = BindUdp(from, 0, false);
    if (fd < 0)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, to.c_str(), &a.sin_addr);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
}

class CorvelSim {
public:
    // The module at address:port of the given type; `broadcast` also answers the discovery.
    CorvelSim(std::string address, int port, std::uint8_t type, std::string name, bool broadcast = false)
        : m_address(std::move(address)), m_port(port), m_type(type), m_name(std::move(name))
    {
        m_fd = BindUdp(m_address, port, false);
        if (broadcast)
            m_broadcastFd = BindUdp(kLoopbackBroadcast, port, true);
        m_thread = std::thread([this] { loop(); });
    }
    ~CorvelSim()
    {
        m_stop = true;
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_broadcastFd >= 0)
            ::close(m_broadcastFd);
    }
    CorvelSim(const CorvelSim&) = delete;
    CorvelSim& operator=(const CorvelSim&) = delete;

    bool ok() const { return m_fd >= 0; }

    // What the module answers; every switch may change while it runs.
    std::atomic<bool> silent{false};        // answers nothing at all
    std::atomic<bool> answerConfig{true};   // answers "GETCONFIG"
    std::atomic<bool> answerVersion{true};  // answers "VERSINFO"
    std::atomic<int> shortenReply{0};       // data replies this many bytes short
    std::atomic<bool> answerDiscoveryShort{false}; // the broadcast answer has 10 bytes only

    // The reply to a data request of the given reply length (the stored reply, padded or cut to it).
    void setReply(const std::string& reply)
    {
        std::lock_guard lock(m_lock);
        m_reply = reply;
    }
    // Answers the "TXDATA" payloads itself when set (a module with state); runs on the simulator's thread.
    void setDataAnswer(std::function<std::string(const std::string& payload)> answer)
    {
        std::lock_guard lock(m_lock);
        m_dataAnswer = std::move(answer);
    }
    void setAuxValue(const std::string& text)
    {
        std::lock_guard lock(m_lock);
        m_aux = text;
    }
    // Every datagram the unicast socket received, in order.
    std::vector<std::string> received() const
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }
    // The payloads of the "TXDATA" requests with their reply lengths.
    std::vector<std::pair<std::string, int>> requests() const
    {
        std::vector<std::pair<std::string, int>> out;
        for (const std::string& d : received())
            if (d.size() >= 8 && d.compare(0, 6, "TXDATA") == 0)
                out.emplace_back(d.substr(6, d.size() - 8), std::uint8_t(d[d.size() - 2]));
        return out;
    }
    // The port the last unicast datagram came from (the client under test).
    int lastSenderPort() const { return m_lastPort.load(); }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_received.clear();
    }
    bool waitRequests(std::size_t n, int ms = 30000) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (requests().size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return requests().size() >= n;
    }
    std::string ipBytes() const
    {
        in_addr a{};
        ::inet_pton(AF_INET, m_address.c_str(), &a);
        return std::string(reinterpret_cast<const char*>(&a), 4);
    }

private:
    std::string config() const
    {
        std::string c(40, '\0');
        c[0] = char(m_port & 0xFF);
        c[1] = char(m_port >> 8);
        const std::string ip = ipBytes();
        std::memcpy(c.data() + 2, ip.data(), 4);
        for (std::size_t i = 0; i < m_name.size() && i < 18; ++i)
            c[22 + i] = m_name[i];
        return c;
    }

    std::string answer(const std::string& d)
    {
        if (d == "Corvel?")
            return "Corvel!";
        if (d == "GETCONFIG")
            return answerConfig ? config() : std::string();
        if (d == "VERSINFO")
            return answerVersion ? std::string("\x01", 1) + char(m_type) + std::string(6, '\x07') : std::string();
        if (d == "GETAUX") {
            std::lock_guard lock(m_lock);
            return m_aux;
        }
        if (d.size() >= 8 && d.compare(0, 6, "TXDATA") == 0) {
            const int length = std::uint8_t(d[d.size() - 2]) - shortenReply.load();
            std::lock_guard lock(m_lock);
            std::string r = m_dataAnswer ? m_dataAnswer(d.substr(6, d.size() - 8)) : m_reply;
            r.resize(std::size_t(std::max(length, 0)), '\0');
            return r;
        }
        return {};
    }

    void loop()
    {
        while (!m_stop) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_broadcastFd, POLLIN, 0}};
            ::poll(p, m_broadcastFd >= 0 ? 2 : 1, 5);
            for (int k = 0; k < 2; ++k) {
                if (p[k].fd < 0 || !(p[k].revents & POLLIN))
                    continue;
                char buf[2048];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n =
                    ::recvfrom(p[k].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0)
                    continue;
                const std::string d(buf, std::size_t(n));
                std::string reply;
                if (k == 1) {
                    if (d == "Corvel?")
                        reply = answerDiscoveryShort ? std::string("Corvel!") + ipBytes().substr(0, 3)
                                                     : std::string("Corvel!") + ipBytes();
                } else {
                    // The sender's port is known before the datagram counts as received.
                    m_lastPort = ntohs(from.sin_port);
                    {
                        std::lock_guard lock(m_lock);
                        m_received.push_back(d);
                    }
                    reply = answer(d);
                }
                if (silent || reply.empty())
                    continue;
                // Answers go out from the module's own address and port.
                ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }

    std::string m_address;
    int m_port;
    std::uint8_t m_type;
    std::string m_name;
    int m_fd = -1;
    int m_broadcastFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_lastPort{0};
    mutable std::mutex m_lock;
    std::string m_reply;
    std::function<std::string(const std::string&)> m_dataAnswer;
    std::string m_aux = "0000";
    std::vector<std::string> m_received;
    std::thread m_thread;
};

} // namespace mx::test
