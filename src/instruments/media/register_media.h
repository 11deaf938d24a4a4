#pragma once
// Registers the media player and web browser elements and components by class name.

namespace mx {

void RegisterMediaClasses();

} // namespace mx
