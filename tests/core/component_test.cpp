/*
 * Checks an I/O component: where body and pins are placed, what a new object starts with, how
 * setters change pins, label and info text, which bytes its record holds, and how classes are
 * found by name. Tests on make get an object with chosen pin counts, and positions are read after
 * DoLayout or SetMirrored has run. The stream tests get bytes from record or write an old record
 * by hand, then load it under a stated version number. Layout and record are compared with fixed
 * numbers, so a change of either shows up here.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/component.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/grundbt.h"
#include "support/fake_front.h"
#include "support/test_components.h"

using namespace mx;
using mx::test::TestComponent;

namespace {

// Create already gives the component two inputs and one output, so make(2, 1) asks for counts it
// has and keeps the pins it was created with.
std::unique_ptr<TestComponent> make(int inputs, int outputs)
{
    auto c = NewObject<TestComponent>();
    c->SetInputCount(inputs);
    c->SetOutputCount(outputs);
    return c;
}

QByteArray record(TIOBauteil& c)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer buffers, so it has to go out of scope before buf.data() is read; bytes it
        // still holds would otherwise be absent from the result.
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    return buf.data();
}

} // namespace

// In these cases the height is 40 per pin of the fuller side plus 40, and at least 80: four
// outputs give 4 * 40 + 40 = 200. The first pin sits at Round(height / 20 / (pins + 1)) * 20, the
// others follow 40 apart: one output on a body 400 high gets Round(20 / 2) * 20 = 200.
TEST(ComponentLayout, BodyAndPinPositions)
{
    struct Case {
        int in, out;
        int width, height;
        std::vector<int> inY, outY; // relative to Y, in pin order
    };
    // Three inputs beside four outputs are the rounding case: 200 / 20 = 10, 10 / 4 = 2.5, and the
    // expected 40 needs the half rounded to the even 2. Rounding up would start the inputs at 60.
    const Case cases[] = {
        {2, 1, 100, 120, {40, 80}, {60}},
        {3, 4, 100, 200, {40, 80, 120}, {160, 120, 80, 40}}, // last output at the top
        {9, 1, 160, 400, {40, 80, 120, 160, 200, 240, 280, 320, 360}, {200}},
        {5, 0, 140, 240, {40, 80, 120, 160, 200}, {}},
        {0, 0, 100, 80, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " inputs, " << c.out << " outputs");
        auto comp = make(c.in, c.out);
        comp->X = 100;
        comp->Y = 200;
        comp->DoLayout();
        EXPECT_EQ(comp->Body.Right - comp->Body.Left, c.width);
        EXPECT_EQ(comp->Body.Bottom - comp->Body.Top, c.height);
        for (int i = 0; i < c.in; ++i) {
            // Position is the outer end of a pin, 40 away from the body edge, and the Length of 40
            // bridges exactly that gap.
            EXPECT_EQ(comp->Inputs[i]->Position, QPoint(100 - 40, 200 + c.inY[i])) << "input " << i;
            EXPECT_EQ(comp->Inputs[i]->Length, 40);
        }
        for (int i = 0; i < c.out; ++i)
            EXPECT_EQ(comp->Outputs[i]->Position, QPoint(100 + c.width + 40, 200 + c.outY[i])) << "output " << i;
    }
}

TEST(ComponentLayout, MirroredSwapsSidesAndOrder)
{
    auto c = make(2, 3);
    c->X = 0;
    c->Y = 0;
    // No DoLayout follows, so SetMirrored itself has to place the pins again, using the X and Y
    // set before it.
    c->SetMirrored(true);
    // inputs on the right, last input at the top; outputs on the left, first output at the top
    // three outputs make the body 160 high; two inputs start at Round(8/3)*20 = 60
    EXPECT_EQ(c->Inputs[1]->Position, QPoint(140, 60));
    EXPECT_EQ(c->Inputs[0]->Position, QPoint(140, 100));
    EXPECT_EQ(c->Outputs[0]->Position, QPoint(-40, 40));
    EXPECT_EQ(c->Outputs[2]->Position, QPoint(-40, 120));
}

// The bounds lie 8 outside the body at top, bottom and a bare right side. A side with pins gets
// 68, which is the pin length of 40 plus 28.
TEST(ComponentLayout, BoundsWidenThePinSides)
{
    auto both = make(2, 1);
    both->X = 0;
    both->Y = 0;
    both->DoLayout();
    EXPECT_EQ(both->GetBounds(), (TRect{-68, -8, 168, 128}));
    auto none = make(0, 0);
    none->X = 0;
    none->Y = 0;
    none->DoLayout();
    // Without pins the right edge ends at 100 + 8, yet the left still reaches out 68.
    EXPECT_EQ(none->GetBounds(), (TRect{-68, -8, 108, 88}));
    auto outOnly = make(0, 1);
    outOnly->X = 0;
    outOnly->Y = 0;
    outOnly->SetMirrored(true);
    // Mirrored, the output is on the left, and the right side, where inputs would be, has only the
    // 8.
    EXPECT_EQ(outOnly->GetBounds(), (TRect{-68, -8, 108, 88}));
}

// Create is an ordinary virtual method, so a call from the base reaches GetDisplayName of the most
// derived class; inside a C++ constructor of the base the call would stop at the base's own
// version.
TEST(ComponentCreate, DefaultsAndLabelFromDisplayName)
{
    auto c = NewObject<TestComponent>();
    EXPECT_EQ(c->X, 300);
    EXPECT_EQ(c->Y, 300);
    EXPECT_EQ(c->HelpContext, 1000);
    // The label comes from the most derived class's display name during Create.
    EXPECT_EQ(c->GetLabel(), "Testbaustein");
    EXPECT_EQ(c->InputCount, 2);
    EXPECT_EQ(c->OutputCount, 1);
    EXPECT_EQ(c->Inputs[0]->Name, "E0");
    EXPECT_EQ(c->Outputs[0]->Name, "A0");
}

// Setting the count it already has announces OnChanging but leaves the pins alone, so inversion
// and source survive and OnChanged stays silent. Going from 2 to 3 replaces the old pins as well
// instead of adding one, which is why input 1 comes back without its inversion.
TEST(ComponentCreate, SameCountKeepsPinsAndCallsOnlyOnChanging)
{
    auto c = make(2, 1);
    c->Inputs[1]->Inverted = true;
    TBauteilPin dummy;
    c->Inputs[0]->BindSource(&dummy);
    int changing = 0, changed = 0;
    c->OnChanging = [&](TIOBauteil*) { ++changing; };
    c->OnChanged = [&](TIOBauteil*) { ++changed; };
    c->SetInputCount(2);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(c->Inputs[1]->Inverted);
    EXPECT_EQ(c->Inputs[0]->Source, &dummy);
    c->SetInputCount(3);
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(c->Inputs[1]->Inverted);
}

TEST(ComponentLabel, CarriageReturnsBecomeBlanks)
{
    auto c = make(1, 1);
    // GetInfoText separates its parts with \r, so a carriage return inside the label would look
    // like the start of another part. The line feed is kept.
    c->SetLabel("a\rb\nc");
    EXPECT_EQ(c->GetLabel(), "a b\nc");
}

TEST(ComponentInfo, DesignatorLabelAndDisplayName)
{
    auto c = make(1, 1);
    c->ShortName = "TST";
    c->SetNumber(3);
    // The label still equals the display name here and is listed once; a label of its own goes
    // between the two.
    EXPECT_EQ(c->GetInfoText(), "TST 3\rTestbaustein");
    c->SetLabel("Pumpe");
    EXPECT_EQ(c->GetInfoText(), "TST 3\rPumpe\rTestbaustein");
    EXPECT_EQ(c->Designator(), "TST3");
}

// ---- record -------------------------------------------------------------------------------------------------

TEST(ComponentRecord, ExactBytesAtCurrentVersion)
{
    // Integers that fit a signed byte are stored as 02 and that byte, 120 as 02 78. A boolean is
    // one byte, 08 for false and 09 for true, and the label is 06, its length and its characters.
    auto c = make(2, 1);
    c->X = 120;
    c->Y = 40;
    c->Tag = 0;
    // The inversion flags go out inputs first, then outputs, so inverting the second input alone
    // gives 08 09 08.
    c->Inputs[1]->Inverted = true;
    c->AdjustableAtRunTime = true;
    c->SetLabel("ab");
    const QByteArray expected = QByteArray::fromHex("0200"     // Tag
                                                    "0278"     // X 120
                                                    "0228"     // Y 40
                                                    "0202"     // inputs
                                                    "0201"     // outputs
                                                    "08"       // mirrored
                                                    "080908"   // inverted flags
                                                    "09"       // adjustable
                                                    "06026162" // label
    );
    EXPECT_EQ(record(*c).toHex(), expected.toHex());
}

TEST(ComponentRecord, RoundTripAtVersions)
{
    auto src = make(3, 2);
    // 1000 is too large for the one-byte integer form and -20 needs its sign, so the round trip
    // covers both.
    src->X = 1000;
    src->Y = -20;
    src->Tag = 7;
    src->Inputs[2]->Inverted = true;
    src->Outputs[0]->Inverted = true;
    src->AdjustableAtRunTime = true;
    src->SetLabel("Zähler");
    src->SetMirrored(true);
    const QByteArray bytes = record(*src);

    // Version 46 reads everything back and writes the same bytes.
    {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        auto dst = NewObject<TestComponent>();
        {
            TReader r(buf, kFileBufferSize);
            dst->LoadFromStream(r, 46);
        }
        EXPECT_EQ(buf.pos(), bytes.size());
        EXPECT_EQ(record(*dst), bytes);
        // Pin positions are not part of the record; equal positions mean that loading has laid the
        // pins out again.
        EXPECT_EQ(dst->Inputs[2]->Position, src->Inputs[2]->Position);
    }
}

// Both old records are loaded into a component that already holds other values. Fields the record
// lacks must go back to their defaults rather than keep those values.
TEST(ComponentRecord, OlderVersionsFillDefaults)
{
    // Version 2: no inversion flags, no flag and label.
    QBuffer v2;
    v2.open(QIODevice::WriteOnly);
    {
        TWriter w(v2, kFileBufferSize);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(100));
        w.WriteInteger(std::int32_t(200));
        w.WriteInteger(std::int32_t(2));
        w.WriteInteger(std::int32_t(1));
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t(12345)); // a marker behind the record
    }
    v2.close();
    // Opening the buffer again puts its position back to 0, so the reader starts at the first
    // byte.
    v2.open(QIODevice::ReadOnly);
    auto c = make(2, 1);
    // The record has the same pin counts as c, and equal counts keep the pins, so this inversion
    // would survive unless the load clears it.
    c->Inputs[0]->Inverted = true;
    c->AdjustableAtRunTime = true;
    c->SetLabel("x");
    {
        TReader r(v2, kFileBufferSize);
        c->LoadFromStream(r, 2);
        // Finding the marker next proves that the load took exactly its own fields; reading one
        // flag too many would have run into it.
        EXPECT_EQ(r.ReadInteger(), 12345);
    }
    EXPECT_FALSE(c->Inputs[0]->Inverted);
    EXPECT_FALSE(c->AdjustableAtRunTime);
    EXPECT_EQ(c->GetLabel(), "Testbaustein");

    // Version 39: inversion flags, but no flag and label.
    QBuffer v39;
    v39.open(QIODevice::WriteOnly);
    {
        TWriter w(v39, kFileBufferSize);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(100));
        w.WriteInteger(std::int32_t(200));
        w.WriteInteger(std::int32_t(1));
        w.WriteInteger(std::int32_t(1));
        w.WriteBoolean(false);
        w.WriteBoolean(true);
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t(777));
    }
    v39.close();
    v39.open(QIODevice::ReadOnly);
    auto d = make(1, 1);
    d->SetLabel("y");
    {
        TReader r(v39, kFileBufferSize);
        d->LoadFromStream(r, 39);
        EXPECT_EQ(r.ReadInteger(), 777);
    }
    EXPECT_TRUE(d->Inputs[0]->Inverted);
    EXPECT_EQ(d->GetLabel(), "Testbaustein");
}

TEST(ComponentRecord, LibraryReadingKeepsOwnLabel)
{
    auto src = make(1, 1);
    src->SetLabel("stored");
    const QByteArray bytes = record(*src);
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    auto dst = NewObject<TestComponent>();
    {
        // The scope object has to be alive during the load: under it dst keeps the label from
        // Create and does not take over the stored one.
        LibraryReadScope scope;
        TReader r(buf, kFileBufferSize);
        dst->LoadFromStream(r, 46);
    }
    EXPECT_EQ(dst->GetLabel(), "Testbaustein");
}

TEST(ComponentRecord, AbsurdPinCountIsRejected)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(0));
        // A count like this must end in an EStreamError, not in an attempt to create 100 million
        // pins.
        w.WriteInteger(std::int32_t(100000000));
        w.WriteInteger(std::int32_t(1));
    }
    buf.close();
    buf.open(QIODevice::ReadOnly);
    auto c = make(1, 1);
    TReader r(buf, kFileBufferSize);
    EXPECT_THROW(c->LoadFromStream(r, 46), EStreamError);
}

// ---- registry -------------------------------------------------------------------------------------------------

TEST(ClassRegistry, CaseInsensitiveWithAncestors)
{
    // Registering the one class has to make its base classes known as well, and lookups ignore
    // case.
    RegisterClass<TestComponent>();
    EXPECT_NE(FindClass("testcomponent"), nullptr);
    EXPECT_NE(FindClass("TIOBAUTEIL"), nullptr);
    EXPECT_NE(FindClass("TBauteil"), nullptr);
    RegisterClass<TestComponent>(); // a repeated registration does nothing
    auto obj = CreateObjectByName("TESTCOMPONENT");
    ASSERT_NE(obj, nullptr);
    // The object reports the declared spelling of its class, not the one used in the request.
    EXPECT_EQ(obj->ClassName(), "TestComponent");
    auto* comp = dynamic_cast<TIOBauteil*>(obj.get());
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(comp->InputCount, 2); // the virtual constructor ran
    // Catching by hand gives access to the message, which repeats the name as it was asked for.
    try {
        CreateObjectByName("TNoSuchClass");
        FAIL() << "expected an error";
    } catch (const EClassError& e) {
        EXPECT_STREQ(e.what(), "Klasse TNoSuchClass nicht gefunden");
    }
}

// ---- components with a panel element ------------------------------------------------------------------------

namespace {
class TestFrontComponent : public TBTFront {
    MX_CLASS(TestFrontComponent, TBTFront)
public:
    TestFrontComponent() = default;
    void Create() override
    {
        // The base runs first, so the counts and short name set after it are the ones that remain.
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(0);
        ShortName = "LED";
    }
    AnsiString GetDisplayName() const override { return "Leuchtdiode"; }
};
MX_CLASS_IMPL(TestFrontComponent)
} // namespace

TEST(FrontComponent, ColoursHelpAndElementCaptionInInfo)
{
    auto c = NewObject<TestFrontComponent>();
    EXPECT_EQ(c->BodyColorLeft, 0xEAEAEA);
    EXPECT_EQ(c->BodyColorRight, 0xCAA0A0);
    EXPECT_EQ(c->HelpContext, 17900);
    c->SetNumber(2);
    EXPECT_EQ(c->GetInfoText(), "LED 2\rLeuchtdiode");
    mx::test::FakeElement element;
    c->SetFrontElement(&element);
    EXPECT_EQ(c->GetInfoText(), "LED 2\rLeuchtdiode"); // empty caption adds nothing
    // The caption changes after SetFrontElement, so the info text has to read it from the element
    // at each call and not from a copy taken earlier.
    element.caption = "Pumpe an";
    EXPECT_EQ(c->GetInfoText(), "LED 2\rLeuchtdiode\r\"Pumpe an\"");
}
