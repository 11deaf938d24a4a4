#include <gtest/gtest.h>

#include "components/sequential/flip_flops.h"
#include "components/sequential/register_sequential.h"
#include "core/registry.h"
#include "core/translation.h"
#include "platform/text.h"
#include "sequential_test_util.h"

using namespace mx;
using namespace mx::test;

namespace {

std::unique_ptr<TIOBauteil> Make(const char* className)
{
    RegisterSequentialComponents();
    auto obj = CreateObjectByName(className);
    auto* c = dynamic_cast<TIOBauteil*>(obj.get());
    EXPECT_NE(c, nullptr);
    obj.release();
    std::unique_ptr<TIOBauteil> out(c);
    out->SetNumber(1);
    return out;
}

struct Row {
    const char* inputs; // one character per input, see ApplyPattern
    int q;              // expected "Q" after the step; "/Q" must be its negation
};

struct Sequence {
    const char* className;
    int resetQ; // "Q" written by ResetRun
    std::vector<Row> rows;
};

} // namespace

TEST(FlipFlops, SequencesFromReset)
{
    const Sequence sequences[] = {
        {"TBTRSFF", 0, {{"xx", 0}, {"10", 1}, {"00", 1}, {"01", 0}, {"10", 1}, {"11", 0}, {"00", 0}}},
        // 1S C1 1R: follows only while C1 is HIGH; both data HIGH keeps.
        {"TBTRSFFZ",
         1,
         {{"010", 1}, {"011", 0}, {"001", 0}, {"100", 0}, {"110", 1}, {"111", 1}, {"011", 0}, {"xxx", 0}}},
        // 1D C1: transparent while C1 is HIGH (open C1 reads HIGH).
        {"TBTDFFZ", 1, {{"01", 0}, {"10", 0}, {"11", 1}, {"0x", 0}, {"x0", 0}, {"x1", 1}}},
        // /S 1D |C1 /R: data on the rising edge, shown on the falling edge.
        {"TBTDFFF",
         0,
         {{"1101", 0},
          {"1111", 0}, // rising: master 1
          {"1011", 0}, // D changes while the clock is HIGH: nothing
          {"1001", 1}, // falling: Q := master
          {"1011", 1}, // rising: master 0
          {"1001", 0}, // falling
          {"0001", 1}, // /S
          {"1001", 1},
          {"1000", 0},   // /R
          {"0000", 0},   // both: /R wins
          {"1111", 0},   // rising: master 1
          {"1100", 0},   // falling while /R is LOW: ignored, clock level still taken
          {"1010", 0},   // rising while /R is LOW stores nothing (D would be 0)
          {"1011", 0},   // released, clock HIGH: no edge
          {"1001", 1}}}, // falling: the master stored before /R
        // /S 1S |C1 1R /R
        {"TBTRSFFF",
         1,
         {{"10101", 1}, // rising with S, R LOW: master stays 1
          {"10111", 1}, // R while the clock is HIGH: no edge
          {"10011", 1}, // falling: Q := master (1)
          {"10111", 1}, // rising: R → master 0
          {"10011", 0}, // falling
          {"11111", 0}, // rising: S then R, R wins → master 0
          {"11011", 0},
          {"11101", 0}, // rising: S → master 1
          {"11001", 1},
          {"00001", 1},   // /S
          {"10000", 0},   // /R also clears the master
          {"10101", 0},   // rising with S, R LOW
          {"10001", 0}}}, // falling: master is 0 from /R
        // /S 1J |C1 1K /R: open J, K and a clock toggle on every falling edge.
        {"TBTJKFF",
         1,
         {{"xx0xx", 1},
          {"xx1xx", 1},
          {"xx0xx", 0},
          {"xx1xx", 0},
          {"xx0xx", 1},
          {"11100", 0},   // /R LOW: Q LOW, and the rising edge stores nothing
          {"11001", 1},   // falling after release: J = K = 1 stored before → toggle
          {"11101", 1},   // rising: J 1, K 0
          {"10001", 1},   // falling: set
          {"10111", 1},   // rising: J 0, K 1
          {"10011", 0},   // falling: reset
          {"10101", 0},   // rising: neither
          {"10001", 0},   // falling: keep
          {"01001", 1},   // /S
          {"00000", 0}}}, // /S and /R LOW: Q LOW
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.className);
        auto c = Make(s.className);
        StepRunner run(*c);
        run.Reset();
        EXPECT_EQ(run.OutLogic(1), s.resetQ == 1);
        EXPECT_EQ(run.OutLogic(0), s.resetQ != 1);
        int step = 0;
        for (const Row& r : s.rows) {
            SCOPED_TRACE(testing::Message() << "step " << step++ << " inputs " << r.inputs);
            ApplyPattern(run, r.inputs);
            run.Step();
            EXPECT_EQ(run.OutLogic(1), r.q == 1);
            EXPECT_EQ(run.OutLogic(0), r.q != 1);
        }
    }
}

TEST(FlipFlops, UserInvertedInputReadsInverted)
{
    auto c = Make("TBTRSFF");
    c->Inputs[1]->Inverted = true; // "R" open now reads LOW
    StepRunner run(*c);
    run.Reset();
    run.Step();
    EXPECT_TRUE(run.OutLogic(1));
}

TEST(FlipFlops, MasterSlaveWritesOnlyOnChange)
{
    auto c = Make("TBTDFFF");
    StepRunner run(*c);
    run.Reset();
    ApplyPattern(run, "1101");
    run.Step();
    // Something else overwrote the output; an unchanged state does not write it again.
    c->Outputs[1]->Value = 3.3L;
    run.Step();
    EXPECT_EQ(run.Out(1), 3.3L);
}

TEST(FlipFlops, PreviousClockSurvivesTheRunBoundary)
{
    StateFile sf;
    {
        auto ini = sf.Open();
        ini->WriteBool(QStringLiteral("MAIN.DF1"), QStringLiteral("Q"), false);
        ini->WriteBool(QStringLiteral("MAIN.DF1"), QStringLiteral("Qinternal"), true);
    }
    ScopedLanguage de(kGerman);
    for (bool clockHighBefore : {true, false}) {
        SCOPED_TRACE(clockHighBefore);
        auto c = Make("TBTDFFF");
        StepRunner run(*c);
        // Previous run: last step with the clock HIGH (or LOW).
        run.Reset();
        ApplyPattern(run, clockHighBefore ? "1111" : "1101");
        run.Step();
        c->StopRun();
        // New run: the first step reads the clock LOW.
        run.Reset();
        auto ini = sf.Open();
        c->LoadState(*ini, "MAIN", 0);
        EXPECT_FALSE(run.OutLogic(1));
        ApplyPattern(run, "1001");
        run.Step();
        EXPECT_EQ(run.OutLogic(1), clockHighBefore); // a falling edge across the runs shows the master
    }
}

TEST(FlipFlops, RunStateRoundTrip)
{
    struct Case {
        const char* className;
        const char* drive; // inputs of one step that leave the state opposite to the reset state
    };
    const Case cases[] = {
        {"TBTRSFF", "10"},
        {"TBTRSFFZ", "011"},
        {"TBTDFFZ", "01"},
    };
    ScopedLanguage de(kGerman);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.className);
        StateFile sf;
        bool saved;
        {
            auto a = Make(k.className);
            StepRunner run(*a);
            run.Reset();
            const bool reset = run.OutLogic(1);
            ApplyPattern(run, k.drive);
            run.Step();
            saved = run.OutLogic(1);
            ASSERT_NE(saved, reset);
            auto ini = sf.Open();
            a->SaveState(*ini, "MAIN_MCR1");
        }
        auto b = Make(k.className);
        StepRunner run(*b);
        run.Reset();
        auto ini = sf.Open();
        EXPECT_TRUE(ini->ValueExists(QStringLiteral("MAIN_MCR1.") + AnsiToQ(b->Designator()), "Q"));
        b->LoadState(*ini, "MAIN_MCR1", 0);
        // These take the state only; the next step shows it (data inputs LOW, nothing changes it).
        EXPECT_NE(run.OutLogic(1), saved);
        ApplyPattern(run, std::string(b->InputCount, '0'));
        run.Step();
        EXPECT_EQ(run.OutLogic(1), saved);
    }
}

TEST(FlipFlops, MasterSlaveLoadStateWritesOutputsAtOnce)
{
    ScopedLanguage de(kGerman);
    StateFile sf;
    {
        auto ini = sf.Open();
        ini->WriteBool(QStringLiteral("MAIN.RSF1"), QStringLiteral("Q"), false);
        ini->WriteBool(QStringLiteral("MAIN.RSF1"), QStringLiteral("Qinternal"), false);
        ini->WriteBool(QStringLiteral("MAIN.JK1"), QStringLiteral("Q"), false);
        ini->WriteBool(QStringLiteral("MAIN.JK1"), QStringLiteral("J1internal"), true);
        ini->WriteBool(QStringLiteral("MAIN.JK1"), QStringLiteral("K1internal"), false);
        ini->WriteBool(QStringLiteral("MAIN.DF1"), QStringLiteral("Q"), true);
        ini->WriteBool(QStringLiteral("MAIN.DF1"), QStringLiteral("Qinternal"), true);
    }
    auto ini = sf.Open();

    auto rs = Make("TBTRSFFF");
    StepRunner rsRun(*rs);
    rsRun.Reset();
    ASSERT_TRUE(rsRun.OutLogic(1));
    rs->LoadState(*ini, "MAIN", 0);
    EXPECT_FALSE(rsRun.OutLogic(1));
    EXPECT_TRUE(rsRun.OutLogic(0));
    EXPECT_FALSE(static_cast<TBTRSFFF&>(*rs).Master);

    auto jk = Make("TBTJKFF");
    StepRunner jkRun(*jk);
    jkRun.Reset();
    jk->LoadState(*ini, "MAIN", 0);
    EXPECT_FALSE(jkRun.OutLogic(1));
    // The restored J makes the first falling edge set the output.
    static_cast<TBTJKFF&>(*jk).PreviousClock = true;
    ApplyPattern(jkRun, "10001");
    jkRun.Step();
    EXPECT_TRUE(jkRun.OutLogic(1));

    auto d = Make("TBTDFFF");
    StepRunner dRun(*d);
    dRun.Reset();
    ASSERT_FALSE(dRun.OutLogic(1));
    d->LoadState(*ini, "MAIN", 0);
    EXPECT_TRUE(dRun.OutLogic(1));
    EXPECT_FALSE(dRun.OutLogic(0));
}

TEST(FlipFlops, MissingKeysGiveTheirDefaults)
{
    ScopedLanguage de(kGerman);
    StateFile sf;
    auto ini = sf.Open();

    auto rsff = Make("TBTRSFF");
    static_cast<TBTRSFF&>(*rsff).State = true;
    rsff->LoadState(*ini, "MAIN", 0);
    EXPECT_FALSE(static_cast<TBTRSFF&>(*rsff).State);

    auto rsffz = Make("TBTRSFFZ");
    rsffz->LoadState(*ini, "MAIN", 0);
    EXPECT_TRUE(static_cast<TBTRSFFZ&>(*rsffz).State);

    auto dffz = Make("TBTDFFZ");
    dffz->LoadState(*ini, "MAIN", 0);
    EXPECT_TRUE(static_cast<TBTDFFZ&>(*dffz).State);

    auto rsfff = Make("TBTRSFFF");
    rsfff->LoadState(*ini, "MAIN", 0);
    EXPECT_TRUE(static_cast<TBTRSFFF&>(*rsfff).OutputState);
    EXPECT_TRUE(static_cast<TBTRSFFF&>(*rsfff).Master);

    auto jk = Make("TBTJKFF");
    auto& jkRef = static_cast<TBTJKFF&>(*jk);
    jkRef.StoredJ = jkRef.StoredK = true;
    jk->LoadState(*ini, "MAIN", 0);
    EXPECT_TRUE(jkRef.OutputState);
    EXPECT_FALSE(jkRef.StoredJ);
    EXPECT_FALSE(jkRef.StoredK);

    auto dfff = Make("TBTDFFF");
    auto& dRef = static_cast<TBTDFFF&>(*dfff);
    dRef.OutputState = dRef.Master = true;
    dfff->LoadState(*ini, "MAIN", 0);
    EXPECT_FALSE(dRef.OutputState);
    EXPECT_FALSE(dRef.Master);
}

TEST(FlipFlops, SaveStateWritesTheKeys)
{
    ScopedLanguage de(kGerman);
    StateFile sf;
    auto jk = Make("TBTJKFF");
    auto& j = static_cast<TBTJKFF&>(*jk);
    j.OutputState = false;
    j.StoredJ = true;
    j.StoredK = false;
    auto d = Make("TBTDFFF");
    auto& df = static_cast<TBTDFFF&>(*d);
    df.OutputState = true;
    df.Master = false;
    {
        auto ini = sf.Open();
        jk->SaveState(*ini, "MAIN");
        d->SaveState(*ini, "MAIN");
    }
    auto ini = sf.Open();
    EXPECT_EQ(ini->ReadString("MAIN.JK1", "Q"), "0");
    EXPECT_EQ(ini->ReadString("MAIN.JK1", "J1internal"), "1");
    EXPECT_EQ(ini->ReadString("MAIN.JK1", "K1internal"), "0");
    EXPECT_EQ(ini->ReadString("MAIN.DF1", "Q"), "1");
    EXPECT_EQ(ini->ReadString("MAIN.DF1", "Qinternal"), "0");
}

TEST(FlipFlops, NamesPinsAndPrefixes)
{
    struct Case {
        const char* className;
        int inputs;
        std::vector<AnsiString> inputNames;
        AnsiString prefix[3];
        int help;
    };
    const Case cases[] = {
        {"TBTRSFF", 2, {"S", "R"}, {"RS", "RS", "RS"}, 18300},
        {"TBTRSFFZ", 3, {"1S", "C1", "1R"}, {"RSZ", "RSC", "RSC"}, 18305},
        {"TBTDFFZ", 2, {"1D", "C1"}, {"DZ", "DL", "LT"}, 18320},
        {"TBTRSFFF", 5, {"/S", "1S", "|C1", "1R", "/R"}, {"RSF", "RS-MS", "RS-MS"}, 18310},
        {"TBTJKFF", 5, {"/S", "1J", "|C1", "1K", "/R"}, {"JK", "JK", "JK"}, 18315},
        {"TBTDFFF", 4, {"/S", "1D", "|C1", "/R"}, {"DF", "D-MS", "D-MS"}, 18325},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.className);
        for (int lang = 0; lang < 3; ++lang) {
            ScopedLanguage l(lang);
            auto c = Make(k.className);
            EXPECT_EQ(c->ShortName, k.prefix[lang]);
            if (lang == 0) {
                ASSERT_EQ(c->InputCount, k.inputs);
                for (int i = 0; i < k.inputs; ++i)
                    EXPECT_EQ(c->Inputs[i]->Name, k.inputNames[i]);
                ASSERT_EQ(c->OutputCount, 2);
                EXPECT_EQ(c->Outputs[0]->Name, "/Q");
                EXPECT_EQ(c->Outputs[1]->Name, "Q");
                // The last output ("Q") sits at the top.
                EXPECT_LT(c->Outputs[1]->Position.y(), c->Outputs[0]->Position.y());
                EXPECT_EQ(c->HelpContext, k.help);
                EXPECT_FALSE(c->HasPropertyPage);
                EXPECT_FALSE(c->WantsTick);
            }
        }
        // The prefix chosen at creation is kept when the language changes.
        ScopedLanguage en(kEnglish);
        auto c = Make(k.className);
        ScopedLanguage de(kGerman);
        EXPECT_EQ(c->ShortName, k.prefix[1]);
    }
}

TEST(FlipFlops, DisplayNames)
{
    ScopedLanguage fr(kFrench);
    EXPECT_EQ(Make("TBTRSFFF")->GetDisplayName(), Lang3("", "", "RS-FF\r(maître-esclave)"));
    EXPECT_EQ(Make("TBTDFFZ")->GetLabel(), "Latch D-FF (transparent)");
}
