/*
 * Registers functions that tell other parts of the program the front panel's caption, its active
 * panel and whether the web server runs.
 */
#include "shell/program_facts_install.h"

#include <unistd.h>

#include "core/front_services.h"
#include "core/program_facts.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/web_protocol.h"
#include "platform/socket_owner.h"
#include "platform/text.h"

namespace mx {

namespace {
TFrontplatte* Panel() { return dynamic_cast<TFrontplatte*>(FrontPanel()); }
} // namespace

// The functions look the panel up at each call, so it may appear or vanish later; without one they
// give an empty caption and 0.
void InstallProgramFacts()
{
    ProgramFacts facts;
    facts.panelCaption = [] {
        TFrontplatte* panel = Panel();
        return panel ? QToAnsi(panel->windowTitle()) : AnsiString();
    };
    facts.activePanel = [] {
        TFrontplatte* panel = Panel();
        return panel && panel->RootDesign() ? panel->RootDesign()->AktiveFrontplatte() : 0;
    };
    facts.webServerRunning = [] { return SocketOwner(kWebLinkPort, 0) == long(::getuid()); };
    SetProgramFacts(std::move(facts));
}

} // namespace mx
