#pragma once
// A text-line board on 127.0.0.1 for the network tests: a TCP server on its own thread (the device under test
// waits for each answer inside its step, so the board cannot share the test's thread) that logs the command
// lines (ending CR LF) and answers each as the test says.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mx::test {

class LineBoard {
public:
    // On a free port, or on `port` (a board that comes back where it was).
    explicit LineBoard(std::uint16_t port = 0)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LineBoard()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        Drop();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::uint16_t Port() const { return m_port; }
    // The answer line to a command (without line end); nothing is sent while it returns "-".
    void SetAnswer(std::function<std::string(const std::string&)> answer)
    {
        std::lock_guard lock(m_lock);
        m_answer = std::move(answer);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    void ClearLines()
    {
        std::lock_guard lock(m_lock);
        m_lines.clear();
    }
    int Accepted() const { return m_accepted; }
    // Closes the connection from the board's side.
    void Drop()
    {
        const int c = m_client.exchange(-1);
        if (c >= 0) {
            ::shutdown(c, SHUT_RDWR);
            ::close(c);
        }
    }

private:
    void serve()
    {
        while (!m_stop) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0)
                return;
            ++m_accepted;
            m_client = c;
            std::string buffer;
            char chunk[256];
            for (;;) {
                const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                buffer.append(chunk, std::size_t(n));
                for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
                    const std::string line = buffer.substr(0, end);
                    buffer.erase(0, end + 2);
                    std::string reply;
                    {
                        std::lock_guard lock(m_lock);
                        m_lines.push_back(line);
                        reply = m_answer ? m_answer(line) : "-";
                    }
                    if (reply != "-") {
                        reply += "\r\n";
                        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                    }
                }
            }
            int expected = c;
            if (m_client.compare_exchange_strong(expected, -1))
                ::close(c);
        }
    }

    int m_listen = -1;
    std::atomic<int> m_client{-1};
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::mutex m_lock;
    std::function<std::string(const std::string&)> m_answer;
    std::vector<std::string> m_lines;
};

} // namespace mx::test
