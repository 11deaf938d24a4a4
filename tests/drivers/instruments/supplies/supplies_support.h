#pragma once
// Shared by the supply tests: waits that take no real time.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>

#include "io/io_services.h"
#include "support/device_harness.h"

namespace mx::test {

// Waits end on the moving clock and sleeps return at once (their lengths are kept); with `real`, sleeps take
// their time, so bytes written just before a run stop's purge reach the pty's other end. While `farEnd` names
// that end (the pty's master), a sleep also lasts until the bytes can be read there: the kernel hands them on
// later than the device's short drain time on a busy machine.
struct FastWaits {
    explicit FastWaits(bool real = false)
        : sleep(SetSleepHook([this, real](int ms) {
              slept.push_back(ms);
              if (real)
                  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
              if (const int fd = farEnd.load(); fd >= 0) {
                  pollfd p{fd, POLLIN, 0};
                  ::poll(&p, 1, 30000);
              }
          }))
    {
        clock.stepUs = 5000;
    }
    ~FastWaits() { SetSleepHook(sleep); }
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void(int)> sleep;
    std::vector<int> slept;
    std::atomic<int> farEnd{-1};
};

} // namespace mx::test
