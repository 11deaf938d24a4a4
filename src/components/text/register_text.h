#pragma once

namespace mx {

// Registers the text components by class name.
void RegisterTextComponents();

} // namespace mx
