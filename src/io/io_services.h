#pragma once
// What device waits need of the run control and the window system: the speed mode, the message pump and the
// sleep between polls. Each is a hook so tests can run waits without a window system or real time.

#include <functional>

#include "core/run_state.h"

namespace mx {


// Processes pending window events (QCoreApplication::processEvents unless replaced).
void PumpMessages();
// Installs a pump (an empty function restores the default) and returns the previous one.
std::function<void()> SetMessagePump(std::function<void()> pump);

// Waits inside a device's step for an answer (a line, a datagram, a reply) for at most `ms` of real time:
// `ready` is asked every millisecond. Inside a step, or the run's start or stop, events are let through
// meanwhile, so that the windows paint and a stop can be asked, and a stop asked ends the wait at once (the
// stop waits for no peer). True when `ready` answered true.
bool WaitForAnswer(int ms, const std::function<bool()>& ready);

// Sleeps the given milliseconds (the thread sleeps unless replaced).
void SleepMs(int ms);
std::function<void(int)> SetSleepHook(std::function<void(int)> hook);

} // namespace mx
