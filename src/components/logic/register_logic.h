#pragma once

namespace mx {

// Registers the logic components by class name: gates, ground, supply, stop, test point, jumps,
// multiplexers, decoders, bus driver, address decoder, adders and comparators.
void RegisterLogicComponents();

} // namespace mx
