#pragma once

namespace mx {

// Registers the counters, shift registers, registers and latches by class name.
void RegisterCounterComponents();

} // namespace mx
