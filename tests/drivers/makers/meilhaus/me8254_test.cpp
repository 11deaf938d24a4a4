/*
 * Tests the 8254 counter device, which serves three card types through three libraries. The
 * fixture's counter() builds a device with counter 4 on card 1, and the tests then move |LD and
 * compare the logged calls. A change of |LD from high to low loads the start value; the count is
 * read in each step, after any load. Card type decides the library, the form of the mode code and
 * whether a clock source is set at the start.
 */
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/me8254.h"
#include "me_fixture.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class ME8254Run : public MeilhausFixture {
protected:
    TME8254& counter(int cardType, int mode, int source = 0)
    {
        auto& d = make<TME8254>();
        d.CardType = cardType;
        d.Counter = 4;
        d.Mode = mode;
        d.Source = source;
        d.BaseAddress = 1;
        // The ports keep copies of these settings, so they have to be updated after the fields
        // were set directly.
        d.UpdatePorts();
        return d;
    }
};

} // namespace

TEST_F(ME8254Run, LoadsTheClampedStartValueOnAFallingEdge)
{
    FakeMe fake(mx::test::FakeLibPath("mx_fake_me4000"));
    install(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000");
    counter(1, 3);
    set("I", 70000);
    set("|LD", kLow);
    fake.Set("cnt4", -7);
    h->Start();
    // Low from the start: nothing is loaded; the count is read in every step.
    const std::uint32_t t0 = clock.tick;
    h->Step();
    // The whole log is compared, so it also shows that the run start makes no call for this card
    // type.
    EXPECT_EQ(fake.Take(), (Calls{"me4000CntRead(1,4)"}));
    EXPECT_EQ(out("Z"), -7);
    EXPECT_GE(clock.tick - t0, 10u); // every step waits 10 ms for the counter port

    struct Case {
        Extended start;
        int loaded;
    };
    // Values are limited to 0..65535 and rounded to a whole number. 12.6 becomes 13, while 12.5
    // becomes 12: a half goes to the even neighbour.
    const Case cases[] = {{70000, 65535}, {-5, 0}, {12.6L, 13}, {12.5L, 12}};
    for (const Case& c : cases) {
        set("I", c.start);
        set("|LD", kHigh);
        h->Step(2); // a rise only records the state
        set("|LD", kLow);
        // The second step finds |LD still low, and there is no second write.
        h->Step(2); // loaded once
        EXPECT_EQ(fake.Take({"me4000CntWrite"}),
                  (Calls{"me4000CntWrite(1,4,0x50104," + std::to_string(c.loaded) + ")"}))
            << double(c.start);
    }
    h->Stop();
}

TEST_F(ME8254Run, CardTypesChooseLibraryModeCodeAndSource)
{
    FakeMe me1400(mx::test::FakeLibPath("mx_fake_me1400"));
    FakeMe me8100(mx::test::FakeLibPath("mx_fake_me8100"));
    install(mx::test::FakeLibPath("mx_fake_me1400"), "ME1400");
    install(mx::test::FakeLibPath("mx_fake_me8100"), "ME8100");

    // Card type 0 uses ME1400. Both libraries are installed, and each has its own log, so a call
    // to the wrong one would be noticed.
    counter(0, 3, 2);
    set("I", 100);
    set("|LD", kHigh);
    h->Start();
    h->Step();
    set("|LD", kLow);
    h->Step();
    h->Stop();
    // Source 2 is set once at the start and the mode goes out as plain 3. In the second step the
    // load comes before the read.
    EXPECT_EQ(me1400.Take(), (Calls{"me1400CntInitSrc(1,4,2)", "me1400CntRead(1,4)", "me1400CntWrite(1,4,0x3,100)",
                                    "me1400CntRead(1,4)"}));

    // Card type 2 uses ME8100 with the plain mode 5. Source is 2 here too, but no source call is
    // made for this card.
    counter(2, 5, 2);
    set("I", 1);
    set("|LD", kHigh);
    h->Start();
    h->Step();
    set("|LD", kLow);
    h->Step();
    h->Stop();
    EXPECT_EQ(me8100.Take(), (Calls{"me8100CntRead(1,4)", "me8100CntWrite(1,4,0x5,1)", "me8100CntRead(1,4)"}));
}

TEST_F(ME8254Run, MissingLibraryWarnsAtRunStartButTheDialogOpens)
{
    MessageCapture messages;
    // Starts as an ME-4600 and is switched to ME-1400 on the page; neither library is there.
    auto& d = counter(1, 0);
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* type = PageRecorder::Find<TComboProp>(page, Translate("Typ"));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->Items, (std::vector<AnsiString>{"ME-1400", "ME-4600", "ME-8100"}));
        type->ItemIndex = 0;
        PageRecorder::Find<TComboProp>(page, "Source")->ItemIndex = 3;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(d.CardType, 0);
    EXPECT_EQ(d.Source, 3);
    // OK also hands the new card type to the port, which does the counter calls.
    EXPECT_EQ(static_cast<TME8254Port&>(*d.Ports[0]).CardType, 0);
    set("|LD", kHigh);
    h->Start();
    h->Step();
    set("|LD", kLow);
    h->Step();
    h->Stop();
    // One message for the run, although the second step has a falling edge that would load the
    // counter.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, AnsiToQ(d.Name));
    // Once the library is there the next run uses it.
    FakeMe fake(mx::test::FakeLibPath("mx_fake_me1400"));
    install(mx::test::FakeLibPath("mx_fake_me1400"), "ME1400");
    h->Start();
    // No step is needed: the source is set at the start, with the 3 chosen on the page.
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"me1400CntInitSrc(1,4,3)"}));
}

TEST(ME8254, LayoutAndRecord)
{
    ScopedLanguage english(kEnglish);
    auto d = NewObject<TME8254>();
    EXPECT_EQ(d->Name, "Meilhaus 8254 counter");
    EXPECT_EQ(d->BiboName(), "Meilhaus\r8254 counter");
    EXPECT_EQ(d->Ports[0]->Name, "Load register");
    EXPECT_EQ(d->GetOutputPinLabel(0), "I");
    EXPECT_EQ(d->GetOutputPinLabel(1), "|LD");
    EXPECT_EQ(d->GetInputPinLabel(0), "Z");
    EXPECT_EQ(d->GetInputPinName(0), "Count");
    d->CardType = 2;
    d->Counter = 29;
    d->Mode = 5;
    d->Source = 1;
    auto copy = roundTrip(*d);
    EXPECT_EQ(copy->CardType, 2);
    EXPECT_EQ(copy->Counter, 29);
    EXPECT_EQ(copy->Mode, 5);
    EXPECT_EQ(copy->Source, 1);
    // The port receives its counter number when the record is read, without a separate call to
    // UpdatePorts().
    EXPECT_EQ(static_cast<TME8254Port&>(*copy->Ports[1]).Counter, 29);
    // Card type 1 adds the mode to a base, 0x50101 + 3 = 0x50104; card type 0 passes the 3
    // unchanged.
    EXPECT_EQ(Me8254ModeCode(1, 3), 0x50104);
    EXPECT_EQ(Me8254ModeCode(0, 3), 3);
}
