/*
 * Keeps one process-wide set of facts, created on first use; setting returns the old set for later
 * restoring.
 */
#include "core/program_facts.h"

namespace mx {

namespace {
ProgramFacts& Facts()
{
    static ProgramFacts facts;
    return facts;
}
} // namespace

const ProgramFacts& GetProgramFacts() { return Facts(); }

ProgramFacts SetProgramFacts(ProgramFacts facts)
{
    ProgramFacts previous = std::move(Facts());
    Facts() = std::move(facts);
    return previous;
}

} // namespace mx
