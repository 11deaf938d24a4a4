#include <gtest/gtest.h>

#include "components/control/register_control.h"
#include "control_test_util.h"
#include "core/registry.h"

using namespace mx;
using namespace mx::test;

// Every class of the family writes a record that reads back into a fresh object and writes the same bytes
// again, consuming exactly what was written.
TEST(ControlRecords, EveryClassReloadsByteIdentical)
{
    RegisterControlComponents();
    const char* const names[] = {
        "TBTPulse",       "TBTADC",         "TBTDAC",         "TBTRandom",          "TBTMittelwert",
        "TBTFktGenerator", "TBTRampenGenerator", "TBTIntegrierer", "TBTDifferenzierer", "TBTPT1",
        "TBTPT2",         "TBTDT1",         "TBT_P_Regler",   "TBT_PI_Regler",      "TBT_PID_Regler",
        "TBT_PD_Regler",  "TBT_2_Punkt_Regler", "TBT_Spiel",  "TBT_Totzone",        "TBT_Inkretment",
        "TBT_AnalogDelay", "TBTFreqCount"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto a = CreateObjectByName(name);
        auto* c = dynamic_cast<TIOBauteil*>(a.get());
        ASSERT_NE(c, nullptr);
        c->X = 120;
        c->AdjustableAtRunTime = true;
        c->SetLabel("Loop part");
        const QByteArray record = RecordOf(*c);
        auto b = CreateObjectByName(name);
        auto* back = dynamic_cast<TIOBauteil*>(b.get());
        EXPECT_EQ(LoadRecord(*back, record, 46), record.size());
        EXPECT_EQ(RecordOf(*back), record);
        EXPECT_EQ(back->GetLabel(), "Loop part");
    }
}
