/*
 * Holds one pointer to the front panel, null until it is set.
 */
#include "core/front_services.h"

namespace mx {

namespace {
IFrontPanel* g_panel = nullptr;
}

IFrontPanel* FrontPanel() { return g_panel; }
void SetFrontPanel(IFrontPanel* panel) { g_panel = panel; }

} // namespace mx
