/*
 * Holds one replaceable handler for stop requests and one for close requests, and runs them
 * synchronously in the caller.
 */
#include "core/run_requests.h"

#include <utility>

namespace mx {

namespace {

std::function<void()>& stopHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::function<void()>& closeHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The handler may replace itself while it runs; call a copy.
void callHandler(const std::function<void()>& handler)
{
    if (!handler)
        return;
    const std::function<void()> call = handler;
    call();
}

} // namespace

void RequestRunStop()
{
    callHandler(stopHandler());
}

std::function<void()> SetRunStopHandler(std::function<void()> handler)
{
    // The previous handler goes back to the caller, who can install it again later.
    return std::exchange(stopHandler(), std::move(handler));
}

void RequestApplicationClose()
{
    // Decided anew at each request, so removing the close handler brings the stop fallback back.
    if (closeHandler())
        callHandler(closeHandler());
    else
        RequestRunStop();
}

std::function<void()> SetApplicationCloseHandler(std::function<void()> handler)
{
    return std::exchange(closeHandler(), std::move(handler));
}

} // namespace mx
