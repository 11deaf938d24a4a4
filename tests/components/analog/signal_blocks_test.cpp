/*
 * Creates the analog signal blocks by class name and compares their outputs exactly, step by step,
 * against tables. RegisterAnalogComponents has to run before Make can find a class, which the
 * fixture does ahead of each test. Steps of one case share a block and a run, so later rows can
 * depend on what earlier ones left behind. Further tests cover run start, saved state, property
 * pages, and records whose pin counts must match what a step reads and writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QTemporaryDir>

#include "components/analog/register_analog.h"
#include "components/analog/signal_blocks.h"
#include "core/numtext.h"
#include "core/registry.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "support/device_harness.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Both tables use NaN as a mark, for an open input or for an output that a reset keeps. It has to
// be tested with isnan, since NaN compares unequal even to itself.
constexpr Extended kOpen = std::numeric_limits<Extended>::quiet_NaN(); // input left unconnected
constexpr Extended H = kHigh;
constexpr Extended L = kLow;

struct Step {
    std::vector<Extended> inputs;
    std::vector<Extended> outputs;
};

struct BlockCase {
    const char* cls;
    std::function<void(TIOBauteil&)> setup; // may be empty
    std::vector<Step> steps;
};

// Moves ownership from the registry's base pointer to the component type. The result is null when
// the object is no TIOBauteil, so RunSteps asserts on it before use.
std::unique_ptr<TIOBauteil> Make(const char* cls)
{
    std::unique_ptr<TPersistent> obj = CreateObjectByName(cls);
    return std::unique_ptr<TIOBauteil>(dynamic_cast<TIOBauteil*>(obj.release()));
}

// Runs the steps from a run start; every output is compared after every step. Outputs are listed from the top
// of the symbol, which is the last output of the list.
void RunSteps(const BlockCase& bc)
{
    SCOPED_TRACE(bc.cls);
    auto c = Make(bc.cls);
    ASSERT_TRUE(c);
    // Options such as the channel count are applied before the runner and the run start, because
    // they can change the pins.
    if (bc.setup)
        bc.setup(*c);
    StepRunner run(*c);
    run.Reset();
    int n = 0;
    for (const Step& step : bc.steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        // Stops the case on a wrong count, since the loops below index the pins by the table's
        // positions.
        ASSERT_EQ(int(step.inputs.size()), c->InputCount);
        // Every input is set or opened anew in each step, so a row states its inputs in full and
        // inherits only the block's inner state.
        for (std::size_t i = 0; i < step.inputs.size(); ++i) {
            if (std::isnan(step.inputs[i]))
                run.Open(int(i));
            else
                run.Set(int(i), step.inputs[i]);
        }
        run.Step();
        // The table lists outputs from the top while the block lists them from the bottom: with
        // three outputs, position 0 of a row reads output 2 and position 2 reads output 0.
        ASSERT_EQ(int(step.outputs.size()), c->OutputCount);
        for (std::size_t j = 0; j < step.outputs.size(); ++j)
            EXPECT_EQ(run.Out(c->OutputCount - 1 - int(j)), step.outputs[j]) << "output " << j << " from the top";
    }
}

class SignalBlocks : public ::testing::Test {
protected:
    void SetUp() override { RegisterAnalogComponents(); }
};

} // namespace

// An open control input acts as HIGH throughout these tables: the sampler follows its input, the
// relay takes its second input, and limiter, multiplexer and demultiplexer are enabled. The
// sampler rows build on each other: 2 is taken while the hold input is open, stays through the
// inputs 3 and 4 at LOW, and gives way to 4 once the input is HIGH.
TEST_F(SignalBlocks, StepTables)
{
    // The trigger needs a value above its threshold, so exactly 1 gives LOW, while both range
    // limits count as inside for 10 and 0. With crossed limits (-1 high, 1 low) the input 0
    // violates both, so both flags are set and the low limit decides the result. The amplifier
    // computes 2 * 3 + 1 = 7; a gain of 1e15 acts as 1e12, and the result stays within 1e20 either
    // way. S0 is the lowest select bit: H, L, H is 5 and picks I5.
    const BlockCase cases[] = {
        {"TBTAnalogVgl", {}, {{{2.5L, 2.5L}, {L, H, L}}, {{2.5L, 2.5000001L}, {L, L, H}}, {{3, 1}, {H, L, L}}}},
        {"TBTSample",
         {},
         {{{1, kOpen}, {1}}, {{2, kOpen}, {2}}, {{3, L}, {2}}, {{4, L}, {2}}, {{4, H}, {4}}}},
        {"TBTRelais", {}, {{{1, 2, L}, {1}}, {{1, 2, H}, {2}}, {{1, 2, kOpen}, {2}}}},
        {"TBTRelais_2", {}, {{{7, L}, {7, 0}}, {{7, H}, {0, 7}}}},
        {"TBTTrigger",
         [](TIOBauteil& c) { dynamic_cast<TBTTrigger&>(c).Threshold = 1; },
         {{{1.5L}, {H}}, {{1}, {L}}, {{-3}, {L}}}},
        // "EN", "IN", "LiH", "LiL" -> "A", "ClpH", "ClpL"
        {"TBTLimiter",
         {},
         {{{H, 7, 5, -5}, {5, H, L}},
          {{H, -7, 5, -5}, {-5, L, H}},
          {{L, 7, 5, -5}, {7, L, L}},
          {{kOpen, 7, 5, -5}, {5, H, L}},
          {{H, 0, -1, 1}, {1, H, H}},
          {{H, 2, 5, -5}, {2, L, L}}}},
        // "XH", "X", "XL" -> "OH", "OK", "OL"
        {"TBTRangeCheck", {}, {{{10, 10, 0}, {H, L, L}}, {{10, 0, 0}, {L, H, L}}, {{10, -1, 0}, {L, L, H}}}},
        // "In", "A", "Off"
        {"TBTVerstaerker",
         {},
         {{{2, 3, 1}, {7}},
          {{1e30L, 1, 0}, {1e20L}},
          {{1, 1e15L, 0}, {1e12L}},
          {{1e20L, 1e12L, 5}, {1e20L}},
          {{-1e20L, 1e12L, -1e30L}, {-1e20L}}}},
        {"TBTGain", [](TIOBauteil& c) { dynamic_cast<TBTGain&>(c).Factor = 2.5L; }, {{{2}, {5}}}},
        {"TBTOffset", [](TIOBauteil& c) { dynamic_cast<TBTOffset&>(c).Offset = -1.5L; }, {{{2}, {0.5L}}}},
        // "EN", "S0".."S2", "I0".."I7"
        {"TBTAnalogMux",
         {},
         {{{kOpen, H, L, H, 0, 10, 20, 30, 40, 50, 60, 70}, {50}},
          {{L, H, L, H, 0, 10, 20, 30, 40, 50, 60, 70}, {0}},
          {{H, L, L, L, 0, 10, 20, 30, 40, 50, 60, 70}, {0}},
          {{H, H, H, H, 0, 10, 20, 30, 40, 50, 60, 70}, {70}}}},
        // Four channels: "EN", "IN", "S0", "S1" -> "A0".."A3"
        {"TBTAnalogDemux",
         [](TIOBauteil& c) { dynamic_cast<TBTAnalogDemux&>(c).SetChannelCount(4); },
         {{{H, 3, H, L}, {0, 3, 0, 0}},
          {{H, 3, L, H}, {0, 0, 3, 0}},
          {{H, 4, L, H}, {0, 0, 4, 0}},
          {{L, 4, L, H}, {0, 0, 0, 0}},
          {{kOpen, 6, H, H}, {0, 0, 0, 6}}}},
    };
    for (const BlockCase& bc : cases)
        RunSteps(bc);
}

// Calls ResetRun without a step, so the values seen come from the reset alone. Each output starts
// at 9: a block that sets its outputs replaces it, while the relays and the range check leave it
// until their first step.
TEST_F(SignalBlocks, ResetValues)
{
    struct Reset {
        const char* cls;
        std::vector<Extended> outputs; // from the top; NaN: kept
    };
    const Reset resets[] = {
        {"TBTAnalogVgl", {0, 0, 0}},  {"TBTSample", {0}},      {"TBTRelais", {kOpen}},
        {"TBTRelais_2", {kOpen, kOpen}}, {"TBTTrigger", {L}},   {"TBTLimiter", {L, L, 0}},
        {"TBTRangeCheck", {kOpen, kOpen, kOpen}}, {"TBTVerstaerker", {0}}, {"TBTGain", {0}},
        {"TBTOffset", {0}},           {"TBTAnalogMux", {0}},
    };
    for (const Reset& r : resets) {
        auto c = Make(r.cls);
        for (auto& out : c->Outputs)
            out->Value = 9;
        c->ResetRun();
        for (std::size_t j = 0; j < r.outputs.size(); ++j)
            EXPECT_EQ(c->Outputs[c->OutputCount - 1 - int(j)]->Value, std::isnan(r.outputs[j]) ? 9 : r.outputs[j])
                << r.cls << " output " << j << " from the top";
    }
}

TEST_F(SignalBlocks, DemultiplexerWritesOnlyOnChange)
{
    auto c = Make("TBTAnalogDemux");
    auto& demux = dynamic_cast<TBTAnalogDemux&>(*c);
    // Eight channels need three select inputs, which gives the five values of each step below:
    // "EN", "IN", "S0" to "S2".
    ASSERT_EQ(demux.ChannelCount(), 8);
    StepRunner run(*c);
    run.Reset();
    // -1 equals no possible selection, so the first step of a run counts as a change of selection.
    EXPECT_EQ(demux.LastSelect, -1);
    // "A0" is the top output, the last of the list.
    const int a0 = 7, a1 = 6;
    // H, L, L on the select inputs is 1, so the value 2 goes to "A1".
    run.StepWith({H, 2, H, L, L});
    EXPECT_EQ(run.Out(a1), 2);
    // The change of selection wrote every output but kept the last value, so the next step writes "A1".
    run.StepWith({H, 2, H, L, L});
    // Values are planted behind the block's back: a step with unchanged selection and input must
    // leave both, and any write would replace them.
    c->Outputs[a1]->Value = 99;
    c->Outputs[a0]->Value = 98;
    run.StepWith({H, 2, H, L, L});
    EXPECT_EQ(run.Out(a1), 99);
    EXPECT_EQ(run.Out(a0), 98);
    // Only the input changes, from 2 to 3, so just the selected output is written and the planted
    // 98 on "A0" survives.
    run.StepWith({H, 3, H, L, L});
    EXPECT_EQ(run.Out(a1), 3);
    EXPECT_EQ(run.Out(a0), 98);
    // A disabled demultiplexer leaves the zeros of the run start.
    run.Reset();
    run.StepWith({L, 2, H, L, L});
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(run.Out(n), 0);
}

TEST_F(SignalBlocks, SampleAndHoldKeepsTheHeldValueAcrossRuns)
{
    QTemporaryDir dir;
    IniFile file(dir.filePath("X_Default.set"));
    auto c = Make("TBTSample");
    auto& sh = dynamic_cast<TBTSample&>(*c);
    // The number becomes part of the section name read back below, "MAIN.S&H1".
    c->SetNumber(1);
    StepRunner run(*c);
    run.Reset();
    // HIGH lets the value through and the following LOW holds it, so the 7 of the next step must
    // not appear.
    run.StepWith({3.25L, H});
    run.StepWith({7, L});
    EXPECT_EQ(run.Out(0), 3.25L);
    // The state is saved while the run still exists, because StopRun sets the output to 0.
    c->SaveState(file, "MAIN");
    c->StopRun();
    EXPECT_EQ(run.Out(0), 0);
    EXPECT_EQ(file.ReadString("MAIN.S&H1", "Hold"), "3.25");

    // The run start comes before loading, since a reset zeroes the output and would undo the
    // restored value. LoadState then puts 3.25 on the output at once, without waiting for a step.
    run.Reset();
    c->LoadState(file, "MAIN", 0);
    EXPECT_EQ(sh.HeldValue, 3.25L);
    EXPECT_EQ(run.Out(0), 3.25L);
    run.StepWith({8, L});
    EXPECT_EQ(run.Out(0), 3.25L);
    // Nothing was saved under this sheet name, so the held value becomes 0 instead of staying at
    // 3.25.
    c->LoadState(file, "MAIN_OTHER", 0);
    EXPECT_EQ(sh.HeldValue, 0);
}

TEST_F(SignalBlocks, ConstantPagesTakeOnlyAnEditedTextOnOk)
{
    BuildTranslationTable();
    ScopedLanguage german(kGerman);
    // Cancel with a typed text, and OK without an edit: the value keeps all its digits.
    auto trigger = NewObject<TBTTrigger>();
    // One third has no finite decimal form, so taking the page's text back on OK would change the
    // value, and the exact comparison would show it.
    trigger->Threshold = 1.0L / 3;
    PageRecorder pages;
    for (const int answer : {kPropCancel, kPropOk}) {
        pages.answer = answer;
        pages.fill = [answer](TPropPage& page) {
            if (answer == kPropCancel)
                PageRecorder::Find<TEditProp>(page, "Schwelle")->Text = "7";
        };
        trigger->EditProperties();
        EXPECT_EQ(trigger->Threshold, 1.0L / 3) << answer;
        EXPECT_TRUE(pages.pages.back().HasRow("Schwelle"));
        EXPECT_TRUE(pages.pages.back().HasRow("Optionen"));
    }
    pages.fill = {};

    auto gain = NewObject<TBTGain>();
    pages.answer = kPropOk;
    // The German decimal comma is accepted, and the word "True" counts as the number 5.
    for (const auto& [text, value] : std::vector<std::pair<const char*, Extended>>{{"2,5", 2.5L}, {"True", 5}}) {
        pages.fill = [entered = text](TPropPage& page) {
            PageRecorder::Find<TEditProp>(page, TranslateU("Verstärkung"))->Text = entered;
        };
        gain->EditProperties();
        EXPECT_EQ(gain->Factor, value) << text;
    }
    auto offset = NewObject<TBTOffset>();
    // A decimal point is accepted under the German language too.
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TEditProp>(page, "Offset")->Text = "-0.5"; };
    offset->EditProperties();
    EXPECT_EQ(offset->Offset, -0.5L);
    // The search stops before the decimal separator, so the check does not depend on which one the
    // text shows.
    EXPECT_NE(offset->GetInfoText().find("\r= -0"), AnsiString::npos);
}

TEST_F(SignalBlocks, RecordsOfTheConstantBlocks)
{
    auto trigger = NewObject<TBTTrigger>();
    trigger->Threshold = -2.5L;
    // The ten bytes are stored lowest first. Exponent field 4000 hex stands for 2 to the 1st and
    // mantissa A000... for 1.25, which makes 2.5; the sign bit turns 4000 into C000.
    const QByteArray bytes = RecordBytes(*trigger);
    // Untagged 80-bit value: mantissa A000000000000000, sign and exponent C000.
    EXPECT_EQ(bytes.right(10), QByteArray::fromHex("00000000000000a000c0"));
    EXPECT_EQ(LoadRecordBytes<TBTTrigger>(bytes)->Threshold, -2.5L);

    auto gain = NewObject<TBTGain>();
    gain->Factor = 2.5L;
    const QByteArray gainBytes = RecordBytes(*gain);
    // The gain has a tag byte 05 before the same ten-byte layout, which is why eleven bytes are
    // compared.
    EXPECT_EQ(gainBytes.right(11), QByteArray::fromHex("0500000000000000a00040"));
    EXPECT_EQ(LoadRecordBytes<TBTGain>(gainBytes)->Factor, 2.5L);

    auto offset = NewObject<TBTOffset>();
    offset->Offset = 4;
    EXPECT_EQ(LoadRecordBytes<TBTOffset>(RecordBytes(*offset))->Offset, 4);
}

TEST_F(SignalBlocks, RecordsWithPinCountsTheStepCannotUseAreRefused)
{
    auto limiter = Make("TBTLimiter");
    // The limiter reads four inputs, so a record with three must be refused on loading, before a
    // step could index the missing one.
    limiter->SetInputCount(3);
    EXPECT_THROW(LoadRecordBytes<TBTLimiter>(RecordBytes(*limiter)), EStreamError);
    auto mux = Make("TBTAnalogMux");
    // Five inputs match no channel count: two channels need 1 + 1 + 2 = 4 and four need 1 + 2 + 4
    // = 7.
    mux->SetInputCount(5);
    EXPECT_THROW(LoadRecordBytes<TBTAnalogMux>(RecordBytes(*mux)), EStreamError);
    // 21 is one enable, four select and sixteen data inputs, so "S3" sits at index 4 and "I15" at
    // index 20.
    mux->SetInputCount(21);
    auto back = LoadRecordBytes<TBTAnalogMux>(RecordBytes(*mux));
    EXPECT_EQ(back->ChannelCount(), 16);
    EXPECT_EQ(back->Inputs[4]->Name, "S3");
    EXPECT_EQ(back->Inputs[20]->Name, "I15");
    auto demux = Make("TBTAnalogDemux");
    // Four outputs need two select inputs, but the block still has the three for eight channels.
    // With the input count set to 4 below, both sides agree and the same record loads.
    demux->SetOutputCount(4);
    EXPECT_THROW(LoadRecordBytes<TBTAnalogDemux>(RecordBytes(*demux)), EStreamError);
    demux->SetInputCount(4);
    EXPECT_EQ(LoadRecordBytes<TBTAnalogDemux>(RecordBytes(*demux))->ChannelCount(), 4);
}

TEST_F(SignalBlocks, ChannelPagesApplyTheSelectedCount)
{
    BuildTranslationTable();
    ScopedLanguage german(kGerman);
    auto mux = NewObject<TBTAnalogMux>();
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* combo = PageRecorder::Find<TComboProp>(page, TranslateU("Kanäle"));
        ASSERT_NE(combo, nullptr);
        // The list position stands for a power of two: 0 is two channels, 2 the default of eight,
        // and 3 sixteen.
        EXPECT_EQ(combo->ItemIndex, 2);
        combo->ItemIndex = 3;
    };
    mux->EditProperties();
    EXPECT_EQ(pages.pages.back().caption, "AMUX");
    EXPECT_EQ(mux->InputCount, 21);
    EXPECT_EQ(mux->Body.Right - mux->Body.Left, 160);
    auto demux = NewObject<TBTAnalogDemux>();
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, TranslateU("Kanäle"))->ItemIndex = 0; };
    pages.answer = kPropCancel;
    // Cancel has to discard the selection, so the demultiplexer keeps its eight outputs until the
    // same choice is confirmed with OK.
    demux->EditProperties();
    EXPECT_EQ(demux->OutputCount, 8);
    pages.answer = kPropOk;
    demux->EditProperties();
    // Two channels leave "EN", "IN" and a single select input.
    EXPECT_EQ(demux->InputCount, 3);
    EXPECT_EQ(demux->OutputCount, 2);
    EXPECT_EQ(demux->Outputs[1]->Name, "A0"); // at the top
    EXPECT_EQ(demux->Outputs[0]->Name, "A1");
}

TEST_F(SignalBlocks, NamesAndPrefixes)
{
    ScopedLanguage english(kEnglish);
    EXPECT_EQ(Make("TBTAnalogVgl")->ShortName, "ACP");
    EXPECT_EQ(Make("TBTLimiter")->Inputs[3]->Name, "LiL");
    EXPECT_EQ(Make("TBTSample")->Inputs[1]->Name, "/Hld");
    EXPECT_EQ(Make("TBTRangeCheck")->Outputs[1]->Name, "OK");
    EXPECT_EQ(Make("TBTVerstaerker")->Outputs[0]->Name, "Out");
    // One enable and three select inputs come first, so channel 7 is at 4 + 7 = 11.
    EXPECT_EQ(Make("TBTAnalogMux")->Inputs[11]->Name, "I7");
    EXPECT_EQ(Make("TBTAnalogDemux")->Inputs[4]->Name, "S2");
    // Takes over from English for the block created after it; the two scopes end in reverse order,
    // so each can put back what it found.
    ScopedLanguage french(kFrench);
    EXPECT_EQ(Make("TBTAnalogVgl")->ShortName, "CPA");
}
