#pragma once
// Links that component families open to partners outside the circuit when a run starts (after the drivers
// are bound, before the components are reset) and release when it ends (after every component stopped).
// The core knows no such family; each installs its pair at registration.

#include <functional>

namespace mx {

class TPlatine;

struct RunLinkHooks {
    std::function<void(TPlatine& top)> link;
    std::function<void(TPlatine& top)> release;
};

// Adds a family's pair; families are called in the order they were added. Adding the same name again
// replaces its pair.
void AddRunLinkHooks(const char* family, RunLinkHooks hooks);
void CallRunLinks(TPlatine& top);
void CallRunReleases(TPlatine& top);

} // namespace mx
