#pragma once

namespace mx {

// Registers the analog components by class name: formula, arithmetic, polynomial, constant, math block,
// signal blocks and correction table.
void RegisterAnalogComponents();

} // namespace mx
