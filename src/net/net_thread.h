#pragma once
// A thread with its own event loop for sockets. The main thread runs whole steps without returning to its
// event loop, so every socket of the network devices lives on such a thread; the main thread only posts work
// to it and reads what it leaves in atomics or lock-protected fields.

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace mx {

class NetThread {
public:
    NetThread();
    // Runs what is still queued, deletes every object created on the thread (children of Context()) there,
    // then ends the thread.
    ~NetThread();
    NetThread(const NetThread&) = delete;
    NetThread& operator=(const NetThread&) = delete;

    // Queues `fn` on the thread and returns at once.
    void Post(std::function<void()> fn);
    // Runs `fn` on the thread and waits for it (runs it directly when called on the thread).
    void Run(const std::function<void()>& fn);
    // An object living on the thread: parent of the thread's sockets and timers.
    QObject* Context() const { return m_context; }
    bool OnThread() const;

private:
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;
};

} // namespace mx
