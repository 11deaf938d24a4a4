#pragma once
// Facts about the running program that components show as text and that live in upper layers: the front
// panel's window caption and its active panel. The shell installs them at start-up; without them the caption
// is empty and the active panel 0.

#include <functional>

#include "platform/types.h"

namespace mx {

struct ProgramFacts {
    std::function<AnsiString()> panelCaption;
    std::function<int()> activePanel; // counted from 0
};

const ProgramFacts& GetProgramFacts();
// Installs the facts and returns the previous ones.
ProgramFacts SetProgramFacts(ProgramFacts facts);

} // namespace mx
