/*
 * Keeps one program-wide list of named hook pairs and runs one half of each pair per call,
 * skipping an empty function.
 */
#include "core/run_links.h"

#include <string>
#include <utility>
#include <vector>

namespace mx {

namespace {

std::vector<std::pair<std::string, RunLinkHooks>>& Hooks()
{
    static std::vector<std::pair<std::string, RunLinkHooks>> hooks;
    return hooks;
}

} // namespace

void AddRunLinkHooks(const char* family, RunLinkHooks hooks)
{
    // A family added again keeps its old place in the call order, since its pair is overwritten
    // where it stands.
    for (auto& [name, h] : Hooks())
        if (name == family) {
            h = std::move(hooks);
            return;
        }
    Hooks().emplace_back(family, std::move(hooks));
}

void CallRunLinks(TPlatine& top)
{
    for (auto& [name, h] : Hooks())
        if (h.link)
            h.link(top);
}

void CallRunReleases(TPlatine& top)
{
    for (auto& [name, h] : Hooks())
        if (h.release)
            h.release(top);
}

} // namespace mx
