/*
 * Tests the text components that keep, route or store text: the buffer, the hold, the multiplexer
 * and the records their settings are saved in. The tests of running behaviour set input pins
 * through a StepRunner, step the component and compare output texts. BufferBench spends two steps
 * on one write or read, because the buffer acts when the level falls. Run state travels through an
 * INI file; settings travel through RoundTrip, which finds the class by name, so
 * RegisterTextComponents has to run before it.
 */
#include "components/text/text_buffer.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/text/register_text.h"
#include "components/text/text_convert.h"
#include "components/text/text_parts.h"
#include "components/text/text_functions.h"
#include "core/persistent.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::StepRunner;

struct BufferBench {
    BufferBench() : c(NewObject<TBTStrBuffer>()), r(*c) { c->ResetRun(); }
    // The first step shows the buffer a high level, the second the fall that appends the text.
    // Without the step in between, the buffer would never see the high level.
    void Write(const AnsiString& text)
    {
        r.SetText(TBTStrBuffer::kText, text);
        r.SetLogic(TBTStrBuffer::kWrite, true);
        r.Step();
        r.SetLogic(TBTStrBuffer::kWrite, false);
        r.Step();
    }
    void Read(int n)
    {
        r.Set(TBTStrBuffer::kCount, n);
        r.SetLogic(TBTStrBuffer::kRead, true);
        r.Step();
        r.SetLogic(TBTStrBuffer::kRead, false);
        r.Step();
    }
    // Must stay declared before r, which is built on *c: members are initialised in this order and
    // destroyed in reverse, so the component outlives its runner.
    std::unique_ptr<TBTStrBuffer> c;
    StepRunner r;
};

TEST(TextBuffer, AppendsOnFallingWriteAndHandsOutOnFallingRead)
{
    BufferBench b;
    b.Write("abc");
    b.Write("de");
    EXPECT_EQ(b.r.OutText(0), "abcde");
    // Four of the five bytes move to output 1 and "e" stays behind. A count of 0 then blanks
    // output 1 without touching the buffer, and 10 hands out the single byte left.
    b.Read(4);
    EXPECT_EQ(b.r.OutText(1), "abcd");
    EXPECT_EQ(b.r.OutText(0), "e");
    b.Read(0);
    EXPECT_EQ(b.r.OutText(1), "");
    EXPECT_EQ(b.r.OutText(0), "e");
    b.Read(10);
    EXPECT_EQ(b.r.OutText(1), "e");
    EXPECT_EQ(b.r.OutText(0), "");
}

TEST(TextBuffer, ClearHeldLowIgnoresWritesAndReads)
{
    BufferBench b;
    b.Write("abc");
    // Low here also drops the "abc" already stored, not just the later pulses.
    b.r.SetLogic(TBTStrBuffer::kClear, false);
    b.Write("x");
    b.Read(1);
    EXPECT_EQ(b.r.OutText(0), "");
    EXPECT_EQ(b.r.OutText(1), "");
    EXPECT_EQ(b.c->BufferText, "");
}

TEST(TextBuffer, WriteLowAtRunStartAppendsNothingUntilItRoseAndFell)
{
    BufferBench b;
    b.r.SetText(TBTStrBuffer::kText, "q");
    // Low from the very first step is not a fall, so "q" stays out of the buffer however many
    // steps follow.
    b.r.SetLogic(TBTStrBuffer::kWrite, false);
    b.r.Step(3);
    EXPECT_EQ(b.r.OutText(0), "");
}

TEST(TextBuffer, BufferAndHoldKeepTheirTextsAcrossRuns)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("state.set"));
    BufferBench b;
    b.c->ShortName = "$BUF";
    b.c->SetNumber(1);
    b.Write("abc");
    b.Read(1);
    b.c->SaveState(ini, "MAIN");
    // The section name joins the prefix, a dot, ShortName and the number: MAIN, $BUF and 1 give
    // MAIN.$BUF1.
    EXPECT_EQ(ini.ReadString("MAIN.$BUF1", "Buffer"), "bc");
    EXPECT_EQ(ini.ReadString("MAIN.$BUF1", "Data"), "a");

    BufferBench next;
    next.c->SetNumber(1);
    next.c->LoadState(ini, "MAIN", 0);
    // No step runs between the load and these checks, so LoadState itself must put the texts on
    // the outputs.
    EXPECT_EQ(next.r.OutText(0), "bc");
    EXPECT_EQ(next.r.OutText(1), "a");

    auto hold = NewObject<TBTStrHold>();
    hold->SetNumber(2);
    StepRunner h(*hold);
    hold->ResetRun();
    h.SetText(0, "\xE4 held");
    h.Step();
    h.SetLogic(1, false);
    h.SetText(0, "other");
    h.Step();
    EXPECT_EQ(h.OutText(0), "\xE4 held");
    hold->SaveState(ini, "MAIN");

    auto again = NewObject<TBTStrHold>();
    again->SetNumber(2);
    StepRunner a(*again);
    again->ResetRun();
    again->LoadState(ini, "MAIN", 0);
    a.SetLogic(1, false);
    a.SetText(0, "input");
    a.Step();
    EXPECT_EQ(a.OutText(0), "\xE4 held"); // restored, not the input
}

TEST(TextMux, SelectsByTheSelectInputsWhileEnabled)
{
    auto c = NewObject<TBTStrMux>();
    // With channel setting n the pins are EN, n+1 selects and 2^(n+1) texts: 1+1+2 = 4 by default,
    // 1+2+4 = 7 for n = 1, 1+4+16 = 21 for n = 3.
    EXPECT_EQ(c->InputCount, 4);
    c->SetChannels(1);
    ASSERT_EQ(c->InputCount, 7);
    EXPECT_EQ(c->Inputs[0]->Name, "EN");
    EXPECT_EQ(c->Inputs[2]->Name, "S1");
    EXPECT_EQ(c->Inputs[3]->Name, "$0");
    EXPECT_EQ(c->Inputs[6]->Name, "$3");
    StepRunner r(*c);
    for (int j = 0; j < 4; ++j)
        r.SetText(3 + j, AnsiString(1, char('a' + j)));
    // Pin 1 is the lowest select bit: high here with S1 low gives index 1, the text "b".
    r.SetLogic(1, true);
    r.SetLogic(2, false);
    r.Step();
    EXPECT_EQ(r.OutText(0), "b");
    r.SetLogic(0, false);
    r.Step();
    EXPECT_EQ(r.OutText(0), "");
    c->SetChannels(3);
    EXPECT_EQ(c->InputCount, 21);
    EXPECT_EQ(c->Inputs[20]->Name, "$15");
    {
        ScopedLanguage fr(kFrench);
        EXPECT_EQ(c->GetDisplayName(), "$Multipl\xE9xeur");
    }
    EXPECT_EQ(c->GetDisplayName(), "$Multiplexer");
}

// Saves a component and reads the bytes back into a fresh one of the same class.
std::unique_ptr<TPersistent> RoundTrip(TBauteil& c, QByteArray* bytes = nullptr)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    {
        // The block ends the writer before the bytes are looked at, since a buffering writer may
        // hold some back until then.
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    if (bytes)
        *bytes = buf.data();
    buf.seek(0);
    std::unique_ptr<TPersistent> o = CreateObjectByName(c.ClassName());
    TReader rd(buf, kFileBufferSize);
    static_cast<TBauteil&>(*o).LoadFromStream(rd, 46);
    return o;
}

TEST(TextRecords, OwnValuesRoundTripAndDamagedCountsAreRefused)
{
    RegisterTextComponents();
    auto fest = NewObject<TBT_Str_Fest>();
    // The literal is split because "\xDFe" would be read as one longer hex escape.
    fest->Text = "Gr\xFC\xDF" "e";
    auto back = RoundTrip(*fest);
    EXPECT_EQ(static_cast<TBT_Str_Fest&>(*back).Text, fest->Text);

    auto parts = NewObject<TBTStrParts>();
    parts->Separator = ',';
    parts->SetOutputCount(7);
    auto p2 = RoundTrip(*parts);
    EXPECT_EQ(static_cast<TBTStrParts&>(*p2).Separator, ',');
    EXPECT_EQ(static_cast<TBTStrParts&>(*p2).OutputCount, 7);

    // A record whose pin counts the class cannot have is refused, not stepped out of range.
    BuildTranslationTable();
    struct Damaged {
        std::unique_ptr<TIOBauteil> c;
        int inputs, outputs;
    };
    // Filled by push_back of temporaries: the unique_ptr makes Damaged move-only, and an
    // initializer list would have to copy.
    std::vector<Damaged> damaged;
    damaged.push_back({NewObject<TBTStrCopy>(), 1, 1});
    damaged.push_back({NewObject<TBTStrMux>(), 5, 1});
    damaged.push_back({NewObject<TBTStrPlus>(), 17, 1});
    damaged.push_back({NewObject<TBTStrParts>(), 1, 1});
    damaged.push_back({NewObject<TBTStrBytes>(), 66, 9});
    for (Damaged& d : damaged) {
        // Counts and pin lists are set directly, past the setters, so the record agrees with
        // itself but not with its class. Five inputs, for instance, fit no multiplexer size.
        d.c->InputCount = d.inputs;
        d.c->Inputs.Recreate(d.inputs);
        d.c->OutputCount = d.outputs;
        d.c->Outputs.Recreate(d.outputs);
        try {
            RoundTrip(*d.c);
            ADD_FAILURE() << d.c->ClassName() << " accepted";
        } catch (const EStreamError& e) {
            // The message names the count as stored.
            const std::string told = e.what();
            // rfind with position 0 matches only at the start, so the message must begin with this
            // text.
            EXPECT_EQ(told.rfind(kInvalidPropertyValue, 0), 0u) << told;
            EXPECT_TRUE(told.find("Eingänge = " + std::to_string(d.inputs)) != std::string::npos ||
                        told.find("Ausgänge = " + std::to_string(d.outputs)) != std::string::npos)
                << told;
        }
    }
}

} // namespace
} // namespace mx
