/*
 * Places jumps and jump targets on a sheet and follows texts and numbers from a source, through a
 * jump, to the target with the same label and on to a probe. PrepareSimulation binds each target
 * to a jump and FinishSimulation releases it again. Objects run in the order they were placed, so
 * the helpers are called source first, then jump, then target, except where a delay is wanted.
 */
#include <gtest/gtest.h>

#include "components/logic/bt_jump.h"
#include "components/logic/logic_test_util.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Writes a text to its "$" output every step.
class TextSource : public TGrundBT {
    MX_CLASS(TextSource, TGrundBT)
public:
    TextSource() = default;
    void Create() override
    {
        inherited::Create();
        // The inherited Create runs first, and the output has to exist before it can be named.
        SetInputCount(0);
        SetOutputCount(1);
        SetOutputNames({"$"});
    }
    void Calculate() override { WriteOutputString(0, text); }
    AnsiString text;
};
MX_CLASS_IMPL(TextSource)

// Records the text and value its input reads.
class TextProbe : public TGrundBT {
    MX_CLASS(TextProbe, TGrundBT)
public:
    TextProbe() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(0);
    }
    void Calculate() override
    {
        // The same input is read twice, as text and as a number, so a test can check either view
        // of what arrived.
        text = ReadInputString(0);
        analog = ReadInputAnalog(0);
    }
    AnsiString text;
    Extended analog = 0;
};
MX_CLASS_IMPL(TextProbe)

class JumpSheet : public ::testing::Test {
protected:
    // The captions and messages are compared as translated text, so the table is rebuilt before
    // each test.
    void SetUp() override { BuildTranslationTable(); }

    // Places a jump at height y and wires it to the first output of `from`. A null `from` leaves
    // its input open.
    TBTJump* jump(const AnsiString& name, TIOBauteil* from, int y)
    {
        auto* j = Place<TBTJump>(sheet, 300, y);
        j->SetLabel(name);
        if (from)
            Wire(sheet, from->Outputs[0]->Position, j->Inputs[0]->Position);
        return j;
    }
    // Places a target and wires a text probe to it, handing the probe back through the reference.
    // The probe is placed after the target, so it sees the target's output in the same step.
    TBTJumpTarget* target(const AnsiString& name, TIOBauteil*& probe, int y)
    {
        auto* t = Place<TBTJumpTarget>(sheet, 1000, y);
        t->SetLabel(name);
        auto* p = Place<TextProbe>(sheet, 1400, y);
        Wire(sheet, t->Outputs[0]->Position, p->Inputs[0]->Position);
        probe = p;
        return t;
    }
    // The cast is unchecked and holds just for pointers filled in by target().
    static TextProbe* probe(TIOBauteil* p) { return static_cast<TextProbe*>(p); }

    TPlatine sheet;
};

} // namespace

TEST_F(JumpSheet, NumberCrossesAsNumberText)
{
    auto* src = Place<TestSource>(sheet, 0, 0);
    jump("A", src, 0);
    TIOBauteil* p = nullptr;
    auto* t = target("A", p, 0);
    sheet.PrepareSimulation();
    // One third has no finite decimal text, so it shows whether the number went through text: the
    // probe must get the value parsed back from that text, which is not equal to the original.
    src->value = 1.0L / 3.0L;
    sheet.StepSheet();
    EXPECT_EQ(t->Outputs[0]->Text, ValueToStr(1.0L / 3.0L));
    EXPECT_EQ(probe(p)->analog, StrToValue(ValueToStr(1.0L / 3.0L)));
    EXPECT_NE(probe(p)->analog, 1.0L / 3.0L);
}

TEST_F(JumpSheet, TextCrossesUnchangedAndInversionIsIgnored)
{
    auto* src = Place<TextSource>(sheet, 0, 0);
    src->text = "Hallo Welt";
    jump("T", src, 0);
    TIOBauteil* p = nullptr;
    auto* t = target("T", p, 0);
    // The target passes on text, which has no inverse, so the mark must have no effect on what the
    // probe reads.
    t->Outputs[0]->Inverted = true;
    sheet.PrepareSimulation();
    sheet.StepSheet();
    EXPECT_EQ(probe(p)->text, "Hallo Welt");
    src->text = "12,5";
    sheet.StepSheet();
    // Text that reads as a number also sets the numeric value of the pin, with a comma as decimal
    // sign.
    EXPECT_EQ(t->Outputs[0]->Value, 12.5L);
}

TEST_F(JumpSheet, TargetBeforeItsJumpSeesThePreviousStep)
{
    TIOBauteil* p = nullptr;
    target("A", p, 0); // first in object order
    auto* src = Place<TestSource>(sheet, 0, 400);
    jump("A", src, 400);
    sheet.PrepareSimulation();
    src->value = 1;
    sheet.StepSheet();
    EXPECT_EQ(probe(p)->text, ""); // the jump has not read yet
    // In this step the target runs first and still finds the 1 that the jump read in the step
    // before; the new 2 would arrive one step later.
    src->value = 2;
    sheet.StepSheet();
    EXPECT_EQ(probe(p)->analog, 1.0L);
}

TEST_F(JumpSheet, LaterJumpOfTheSameNameWinsAndCaseMatters)
{
    auto* one = Place<TestSource>(sheet, 0, 0);
    auto* two = Place<TestSource>(sheet, 0, 400);
    // Two jumps carry the same name on purpose; the one placed later must be bound.
    auto* first = jump("A", one, 0);
    auto* second = jump("A", two, 400);
    TIOBauteil *p = nullptr, *lower = nullptr, *unnamed = nullptr;
    auto* t = target("A", p, 800);
    auto* tl = target("a", lower, 1200);
    auto* tq = target("?", unnamed, 1600);
    // Neither "a" nor "?" matches a jump named "A". Distinct values are planted so that any write
    // to these outputs would be noticed.
    tl->Outputs[0]->Value = 42;
    tq->Outputs[0]->Value = 43;
    sheet.PrepareSimulation();
    EXPECT_EQ(t->BoundJump(), second);
    EXPECT_NE(t->BoundJump(), first);
    EXPECT_EQ(tl->BoundJump(), nullptr);
    EXPECT_EQ(tq->BoundJump(), nullptr);
    one->value = 1;
    two->value = 2;
    sheet.StepSheet();
    EXPECT_EQ(probe(p)->analog, 2.0L);
    // Unbound targets never write: their outputs keep what they had.
    EXPECT_EQ(tl->Outputs[0]->Value, 42.0L);
    EXPECT_EQ(tq->Outputs[0]->Value, 43.0L);
    sheet.FinishSimulation();
    // The binding lasts for one simulation; afterwards the target must not hold on to a jump that
    // could be deleted.
    EXPECT_EQ(t->BoundJump(), nullptr);
}

TEST_F(JumpSheet, OpenJumpDeliversTheEmptyText)
{
    jump("E", nullptr, 0);
    TIOBauteil* p = nullptr;
    auto* t = target("E", p, 0);
    // The planted 9 has to disappear: a bound target writes even when its jump has nothing
    // connected, unlike an unbound one, which leaves the output alone.
    t->Outputs[0]->Value = 9;
    sheet.PrepareSimulation();
    sheet.StepSheet();
    EXPECT_EQ(t->Outputs[0]->Text, "");
    EXPECT_EQ(t->Outputs[0]->Value, StrToValue(""));
}

TEST_F(JumpSheet, JumpsOfOtherSheetsDoNotConnect)
{
    TPlatine other;
    auto* src = Place<TestSource>(other, 0, 0);
    auto* j = Place<TBTJump>(other, 300, 0);
    j->SetLabel("X");
    Wire(other, src->Outputs[0]->Position, j->Inputs[0]->Position);
    TIOBauteil* p = nullptr;
    auto* t = target("X", p, 0);
    // Both sheets are prepared and the one with the jump is stepped first, so its value is already
    // available. The target still finds nothing, because it searches its own sheet.
    other.PrepareSimulation();
    sheet.PrepareSimulation();
    src->value = 5;
    other.StepSheet();
    sheet.StepSheet();
    EXPECT_EQ(t->BoundJump(), nullptr);
    EXPECT_EQ(probe(p)->text, "");
}

TEST_F(JumpSheet, TargetPagePreselectsIgnoringCaseAndNamesTheChoice)
{
    jump("Alpha", nullptr, 0);
    jump("A", nullptr, 400);
    jump("A", nullptr, 800);
    TIOBauteil* p = nullptr;
    // The label "a" has no exact match, yet the page preselects "A". Binding for a run is stricter
    // and does compare case.
    auto* t = target("a", p, 0);
    std::vector<AnsiString> items;
    // Starts at -2, since -1 already means that nothing is selected.
    int preselected = -2;
    {
        FakePage fake([&](TPropPage& page) {
            auto* combo = static_cast<TComboProp*>(page.RowList.at(0).get());
            items = combo->Items;
            preselected = combo->ItemIndex;
            EXPECT_EQ(combo->Width, 100);
            EXPECT_EQ(combo->RowCaption, "Sprung");
            combo->ItemIndex = 0;
            return kPropOk;
        });
        EXPECT_EQ(t->EditProperties(), kPropOk);
        EXPECT_EQ(fake.caption, "Sprung (Ziel)");
        EXPECT_EQ(fake.helpContext, 18532);
    }
    EXPECT_EQ(items, (std::vector<AnsiString>{"Alpha", "A", "A"}));
    // Of the two entries "A" the first is preselected, although a run would bind the later one.
    // "Alpha" is passed over because the whole name has to match.
    EXPECT_EQ(preselected, 1);
    EXPECT_EQ(t->GetLabel(), "Alpha");

    // Cancel changes nothing; OK without a choice names no jump.
    {
        FakePage fake([](TPropPage& page) {
            static_cast<TComboProp*>(page.RowList.at(0).get())->ItemIndex = 2;
            return kPropCancel;
        });
        t->EditProperties();
    }
    EXPECT_EQ(t->GetLabel(), "Alpha");
    {
        FakePage fake([](TPropPage& page) {
            static_cast<TComboProp*>(page.RowList.at(0).get())->ItemIndex = -1;
            return kPropOk;
        });
        t->EditProperties();
    }
    // Confirming without a selection does change the label: it falls back to "?", the name of a
    // new target.
    EXPECT_EQ(t->GetLabel(), "?");
}

TEST_F(JumpSheet, TargetPageWithoutSheetOffersNothing)
{
    // The target is never placed on a sheet, so there are no jumps to list and its label "A" finds
    // no match. ResetRun must cope with this as well and leave it unbound.
    auto t = NewObject<TBTJumpTarget>();
    t->SetLabel("A");
    FakePage fake([](TPropPage& page) {
        auto* combo = static_cast<TComboProp*>(page.RowList.at(0).get());
        EXPECT_TRUE(combo->Items.empty());
        EXPECT_EQ(combo->ItemIndex, -1);
        return kPropOk;
    });
    t->EditProperties();
    EXPECT_EQ(t->GetLabel(), "?");
    t->ResetRun();
    EXPECT_EQ(t->BoundJump(), nullptr);
}

TEST_F(JumpSheet, JumpPageEditsTheNameUpToSixCharacters)
{
    auto* j = jump("A", nullptr, 0);
    FakePage fake([](TPropPage& page) {
        auto* edit = static_cast<TEditProp*>(page.RowList.at(0).get());
        EXPECT_EQ(edit->MaxLength, 6);
        EXPECT_EQ(edit->Width, 80);
        EXPECT_EQ(edit->RowCaption, "Name");
        EXPECT_EQ(edit->Text, "A");
        // The fake sets seven characters directly, past the limit of the edit field, so the cut to
        // "Motor1" has to happen when the text is taken over.
        edit->Text = "Motor12";
        return kPropOk;
    });
    EXPECT_EQ(j->EditProperties(), kPropOk);
    EXPECT_EQ(fake.caption, "Sprung");
    EXPECT_EQ(fake.rows, 1);
    EXPECT_EQ(j->GetLabel(), "Motor1");
}

TEST_F(JumpSheet, ShapeLabelsAndBounds)
{
    auto j = NewObject<TBTJump>();
    auto t = NewObject<TBTJumpTarget>();
    EXPECT_EQ(j->ShortName, "JMP");
    EXPECT_EQ(t->ShortName, "JMPT");
    EXPECT_EQ(j->GetLabel(), "Sprung");
    EXPECT_EQ(t->GetLabel(), "?");
    EXPECT_EQ(t->Outputs[0]->Name, "$");
    EXPECT_TRUE(j->Inputs[0]->Name.empty());
    EXPECT_TRUE(j->HasPropertyPage && t->HasPropertyPage);
    const TRect body = j->Body;
    const TRect b = j->GetBounds();
    // The bounds end up 12 inside the body at top and bottom: 8 is added outwards and 20 taken off
    // again on each side.
    EXPECT_EQ(b.Top, body.Top - 8 + 20);
    EXPECT_EQ(b.Bottom, body.Bottom + 8 - 20);
    ScopedLanguage en(kEnglish);
    EXPECT_EQ(t->GetDisplayName(), "Jump (Target)");

    // The label travels in the inherited record.
    ScopedLanguage de(kGerman);
    // German is active again here, but the label is the user's own text and must come back
    // unchanged, while the "$" pin name is restored with the component.
    t->SetLabel("Pumpe");
    auto back = Load<TBTJumpTarget>(Record(*t));
    EXPECT_EQ(back->GetLabel(), "Pumpe");
    EXPECT_EQ(back->Outputs[0]->Name, "$");
}
