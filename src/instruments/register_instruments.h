#pragma once
// Registers the instrument element and component classes by name (the main window calls it with the other
// registrations).

namespace mx {

void RegisterInstrumentClasses();

} // namespace mx
