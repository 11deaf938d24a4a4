#pragma once
// Requests that a component makes of the run control from inside a step. The run control installs the
// handlers; a request is handled at once, before the request returns (the requesting step is still running,
// so a handler that tears the run down must tolerate being called from inside StepSheet).

#include <functional>

namespace mx {

// Ends the run (the stop component's falling edge). Does nothing while no handler is installed.
void RequestRunStop();
// Installs the handler and returns the previous one; an empty function removes it.
std::function<void()> SetRunStopHandler(std::function<void()> handler);

// A compiled program ends its run by closing its main window, which stops the run and then closes the
// program. Without a close handler the request falls back to RequestRunStop.
void RequestApplicationClose();
std::function<void()> SetApplicationCloseHandler(std::function<void()> handler);

} // namespace mx
