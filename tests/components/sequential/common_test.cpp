/*
 * Checks what the sequential components share: number formatting, registration by class name,
 * symbol drawing and the refusal of records with impossible pin counts. All but the formatting
 * test first call RegisterSequentialComponents, since objects are created and drawn by name
 * through the registry. The class lists are written out by hand, so a new component has to be
 * added to each list that applies.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/sequential/register_sequential.h"
#include "components/sequential/sequential_common.h"
#include "core/numtext.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "sequential_test_util.h"
#include "support/symbol_pixels.h"

using namespace mx;
using mx::sequential::FloatToStr;

TEST(SequentialCommon, FloatToStrGeneralFormat)
{
    ScopedNumberLocale loc{QLocale::c()};
    struct Case {
        Extended value;
        const char* text;
    };
    // These rows fix the switch to exponent form. Fifteen digits before the point stay plain while
    // 1e15, with sixteen, becomes "1E15"; on the small side 0.00001 is still plain and 0.000001 is
    // not. The sum 0.1 + 0.2 must come out without a rounding tail.
    const Case cases[] = {
        {1, "1"},
        {2.5L, "2.5"},
        {0.05L, "0.05"},
        {-1.5L, "-1.5"},
        {0.1L + 0.2L, "0.3"},
        {0.00001L, "0.00001"},
        {0.000001L, "1E-6"},
        {123456789012345.0L, "123456789012345"},
        {1e15L, "1E15"},
        {1.5e20L, "1.5E20"},
        {100, "100"},
        {0, "0"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(FloatToStr(k.value), k.text) << double(k.value);
    ScopedNumberLocale de{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(FloatToStr(0.25L), "0,25");
}

TEST(SequentialCommon, RegistrationInStartUpOrder)
{
    RegisterSequentialComponents();
    RegisterSequentialComponents(); // twice changes nothing
    const char* names[] = {"TBTTaktgeber", "TBTHiTakt",      "TBTTaktgeber_ES", "TBTVCO",
                           "TBTMonoFlop",  "TBTMonoFlopDyn", "TBTOnOffDelay",   "TBTVerzoegerung",
                           "TBTRSFF",      "TBTRSFFZ",       "TBTRSFFF",        "TBTJKFF",
                           "TBTDFFZ",      "TBTDFFF",        "TBTPowerOnReset"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        ASSERT_NE(FindClass(n), nullptr);
        auto obj = CreateObjectByName(AnsiString(n).c_str());
        auto* c = dynamic_cast<TGrundBT*>(obj.get());
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->ClassInfo().parent->name, "TGrundBT");
        // Looking up "tbtvco" shows that the registry ignores case.
        EXPECT_NE(FindClass(AnsiString(n) == "TBTVCO" ? "tbtvco" : n), nullptr);
    }
}

TEST(SequentialCommon, SymbolsDrawTheirMarksInTheSymbolColour)
{
    RegisterSequentialComponents();
    const char* withMarks[] = {"TBTTaktgeber",  "TBTHiTakt",       "TBTTaktgeber_ES",
                               "TBTVCO",        "TBTMonoFlop",     "TBTMonoFlopDyn",
                               "TBTOnOffDelay", "TBTVerzoegerung", "TBTPowerOnReset"};
    const char* plain[] = {"TBTRSFF", "TBTRSFFZ", "TBTDFFZ", "TBTRSFFF", "TBTJKFF", "TBTDFFF"};
    auto greenPixels = [](const char* name, bool mirrored) {
        return test::CountSymbolPixels(name, 0x00FF00, mirrored, test::IsGreenInk);
    };
    // Both orientations are counted, because marks could be lost or drawn outside the symbol in
    // just one of them.
    for (const char* n : withMarks) {
        EXPECT_GT(greenPixels(n, false), 10) << n;
        EXPECT_GT(greenPixels(n, true), 10) << n;
    }
    // Zero here also shows that the ordinary parts of a symbol do not count as green, so the
    // counts above come from the marks.
    for (const char* n : plain)
        EXPECT_EQ(greenPixels(n, false), 0) << n;
}

TEST(SequentialCommon, DamagedPinCountsAreRefusedByName)
{
    BuildTranslationTable();
    RegisterSequentialComponents();
    const char* names[] = {"TBTTaktgeber", "TBTHiTakt",      "TBTTaktgeber_ES", "TBTVCO",
                           "TBTMonoFlop",  "TBTMonoFlopDyn", "TBTOnOffDelay",   "TBTVerzoegerung",
                           "TBTRSFF",      "TBTRSFFZ",       "TBTRSFFF",        "TBTJKFF",
                           "TBTDFFZ",      "TBTDFFF",        "TBTPowerOnReset"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        auto proto = CreateObjectByName(n);
        auto* p = static_cast<TIOBauteil*>(proto.get());
        const int inputs = p->InputCount;
        const int outputs = p->OutputCount;
        // The intact record has to be taken before the counts are cleared, as the same object then
        // produces the damaged one.
        const QByteArray good = mx::test::RecordOf(*p);
        // The same record with the pin counts of a damaged file (no inputs, no outputs).
        p->SetInputCount(0);
        p->SetOutputCount(0);
        const QByteArray damaged = mx::test::RecordOf(*p);
        auto obj = CreateObjectByName(n);
        auto* c = static_cast<TIOBauteil*>(obj.get());
        // Put right in silence, the pins beyond would go with their wires: the count is named.
        const std::string named = inputs != 0 ? "Eingänge = 0" : "Ausgänge = 0";
        try {
            mx::test::LoadRecord(*c, damaged, 46);
            ADD_FAILURE() << "the damaged counts were read";
        } catch (const EStreamError& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
        // The failed load may have left the other object half read, so the intact record goes into
        // a new one.
        auto fresh = CreateObjectByName(n);
        c = static_cast<TIOBauteil*>(fresh.get());
        EXPECT_EQ(mx::test::LoadRecord(*c, good, 46), good.size());
        EXPECT_EQ(c->InputCount, inputs);
        EXPECT_EQ(c->OutputCount, outputs);
    }
}
