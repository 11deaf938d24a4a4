#pragma once
// Facts about the running program that components show as text and that live in upper layers: the front
// panel's window caption, its active panel and whether the companion web server runs. The shell installs them
// at start-up; without them the caption is empty, the active panel 0 and the web server not running.

#include <functional>

#include "platform/types.h"

namespace mx {

struct ProgramFacts {
    std::function<AnsiString()> panelCaption;
    std::function<int()> activePanel; // counted from 0
    // The companion web server runs (listens on its program port as our user); false without it.
    std::function<bool()> webServerRunning;
};

const ProgramFacts& GetProgramFacts();
// Installs the facts and returns the previous ones.
ProgramFacts SetProgramFacts(ProgramFacts facts);

} // namespace mx
