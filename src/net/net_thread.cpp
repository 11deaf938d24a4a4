/*
 * Runs functions on an event-loop thread by queuing them to a context object that lives there,
 * either returning at once or blocking until the function is done.
 */
#include "net/net_thread.h"

#include <QObject>
#include <QThread>

namespace mx {

NetThread::NetThread() : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("mx-net"));
    m_context = new QObject();
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

NetThread::~NetThread()
{
    // The thread's objects go on the thread; the context itself once the thread has ended.
    Run([this] { qDeleteAll(m_context->children()); });
    m_thread->quit();
    m_thread->wait();
    delete m_context;
}

bool NetThread::OnThread() const
{
    return QThread::currentThread() == m_thread.get();
}

void NetThread::Post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
}

void NetThread::Run(const std::function<void()>& fn)
{
    // A blocking queued call to the thread it is made on would wait for itself forever.
    if (OnThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(m_context, fn, Qt::BlockingQueuedConnection);
}

} // namespace mx
