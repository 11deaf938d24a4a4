#pragma once

namespace mx {

// The front panel's caption and active panel as the system information component reads them.
void InstallProgramFacts();

} // namespace mx
