// The output rule on the ChromoFlex controller (its frames are its only output): no frame at a run start, one
// for a fall of the clock within the run.

#include <gtest/gtest.h>

#include "drivers/makers/chromoflex/chromoflex.h"
#include "drivers/output_rule_rows.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

class ChromoFlexRig : public SerialRig<TChromoFlex> {
public:
    // Address 1, command 3, no data.
    void Drive(Pattern) override
    {
        H().Set(H().InputIndex("ADR"), 1);
        H().Set(H().InputIndex("CMD"), 3);
        H().SetText(H().InputIndex("$DTA"), "");
    }
    std::string Expect(Pattern) override { return ""; }
    void Edge(bool high) override { H().SetLogic(H().InputIndex("CLK"), high); }
    std::string EdgeCommand() override { return Bytes({202, 0, 0, 1, 0, 0, 3, 241, 48}); }
};

} // namespace

TEST(OutputRule, ChromoFlexController)
{
    RunTable({{"ChromoFlex",
               [] { return std::make_unique<ChromoFlexRig>(); },
               EdgeOnlyRows()}});
}
