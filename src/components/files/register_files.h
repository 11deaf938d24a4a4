#pragma once

namespace mx {

// Registers the file components, the measured-value recorder and sampler, program start, system time and
// date, audio input and sound module by class name, and the files they name for the compiler.
void RegisterFileComponents();

} // namespace mx
