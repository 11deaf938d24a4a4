#pragma once

namespace mx {

// Registers the integer components and the RAM and ROM by class name, and names the memories' hexadecimal
// files for the compiler.
void RegisterMemoryComponents();

} // namespace mx
