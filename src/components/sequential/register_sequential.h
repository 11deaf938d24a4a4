#pragma once

namespace mx {

// Registers the clock generators, flip-flops, monoflops, delays and the power-on reset, in start-up order.
void RegisterSequentialComponents();

} // namespace mx
