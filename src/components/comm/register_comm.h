#pragma once

namespace mx {

// Registers the classes of the components that talk to other programs (DDE, user libraries, e-mail,
// companion messages, hot-key sending), their run links and the files a compiled program needs.
void RegisterCommComponents();

} // namespace mx
