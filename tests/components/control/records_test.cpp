/*
 * Checks the control family as a whole, class by class from lists of names. One test saves a
 * component, loads the record into a second object and compares the bytes; the other counts
 * coloured pixels in the painted symbols. Both register the family first, because objects are then
 * looked up by class name.
 */
#include <gtest/gtest.h>

#include "components/control/register_control.h"
#include "core/grundbt.h"
#include "support/symbol_pixels.h"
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
        // Fatal, because the next lines write through the pointer.
        ASSERT_NE(c, nullptr);
        c->X = 120;
        c->AdjustableAtRunTime = true;
        c->SetLabel("Loop part");
        const QByteArray record = RecordOf(*c);
        auto b = CreateObjectByName(name);
        auto* back = dynamic_cast<TIOBauteil*>(b.get());
        // The byte count catches a reader that stops early or runs on; saving again catches a
        // field that was read but not put back where the writer takes it from.
        EXPECT_EQ(LoadRecord(*back, record, 46), record.size());
        EXPECT_EQ(RecordOf(*back), record);
        EXPECT_EQ(back->GetLabel(), "Loop part");
    }
}

// Class marks come in the symbol colour (red while selected); step-response sketches always in red.
TEST(ControlSymbols, MarksInTheSymbolColourSketchesInRed)
{
    RegisterControlComponents();
    auto count = [](const char* name, bool mirrored, bool (*isInk)(const QColor&)) {
        // The symbol colour is set to pure green, so marks drawn in it can be told from sketches
        // drawn in a fixed red.
        return CountSymbolPixels(name, 0x00FF00, mirrored, isInk);
    };
    const auto green = IsGreenInk;
    const auto red = IsRedInk;
    for (const char* name :
         {"TBTIntegrierer", "TBTDifferenzierer", "TBTFktGenerator", "TBTPulse", "TBTRampenGenerator", "TBTRandom",
          "TBTADC", "TBTDAC", "TBT_Inkretment", "TBT_AnalogDelay", "TBTMittelwert", "TBTFreqCount"}) {
        EXPECT_GT(count(name, false, green), 10) << name;
        EXPECT_GT(count(name, true, green), 10) << name;
    }
    for (const char* name : {"TBTPT1", "TBTPT2", "TBTDT1", "TBT_P_Regler", "TBT_PI_Regler", "TBT_PD_Regler",
                             "TBT_PID_Regler", "TBT_2_Punkt_Regler", "TBT_Totzone"}) {
        EXPECT_GT(count(name, false, red), 10) << name;
        // No green at all: these sketches must not pick up the symbol colour.
        EXPECT_EQ(count(name, false, green), 0) << name;
    }
}
