#include "io/io_services.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>

namespace mx {

namespace {
std::function<void()> g_pump;
std::function<void(int)> g_sleep;
} // namespace


void PumpMessages()
{
    if (g_pump) {
        g_pump();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::function<void()> SetMessagePump(std::function<void()> pump)
{
    auto previous = std::move(g_pump);
    g_pump = std::move(pump);
    return previous;
}

void SleepMs(int ms)
{
    if (g_sleep) {
        g_sleep(ms);
        return;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::function<void(int)> SetSleepHook(std::function<void(int)> hook)
{
    auto previous = std::move(g_sleep);
    g_sleep = std::move(hook);
    return previous;
}

} // namespace mx
