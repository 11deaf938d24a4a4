/*
 * Tests how a macro on an outer sheet mirrors the macro pins of its inner sheet, and how it is
 * named, edited, streamed and painted. Pins placed on the inner sheet become the macro's own
 * inputs and outputs when RefreshMacroPins runs, so most tests build the inner pins first and then
 * look at the outer ones. Streaming tests write a sheet to memory and read it into a second sheet,
 * with or without hooks for the design block. Dialog tests replace the property page services for
 * the life of a local object, so no window is needed.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "core/core_classes.h"
#include "core/macro.h"
#include "core/property_page.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Installs page services whose dialog types `text` into the first text row and answers `result`.
class FakePage {
public:
    FakePage(AnsiString text, int result)
    {
        PropPageServices s;
        // The lambda keeps `this` and writes its findings into the object, so the object must stay
        // at its address while the services are installed; that is why copying is deleted.
        s.showPage = [this, text, result](TPropPage& page) {
            shown = true;
            caption = page.Caption;
            for (auto& row : page.RowList)
                if (auto* edit = dynamic_cast<TEditProp*>(row.get())) {
                    // The row's caption and limit are recorded but not applied to the typed text.
                    // A text longer than `maxLength` therefore goes into the row uncut, and the
                    // tests can see that the stored name is still shortened.
                    rowCaption = edit->RowCaption;
                    maxLength = edit->MaxLength;
                    edit->Text = text;
                    break;
                }
            return result;
        };
        // The services in force before are kept and put back by the destructor, so fakes that
        // follow or enclose each other must end in reverse order of their creation.
        m_previous = SetPropPageServices(std::move(s));
    }
    ~FakePage() { SetPropPageServices(m_previous); }
    FakePage(const FakePage&) = delete;
    FakePage& operator=(const FakePage&) = delete;

    bool shown = false;
    AnsiString caption;
    AnsiString rowCaption;
    // Stays -1 when no text row was met, which no expected limit equals.
    int maxLength = -1;

private:
    PropPageServices m_previous;
};

class Macro : public ::testing::Test {
protected:
    // GoogleTest calls this before each test, so registration and table building are repeated
    // within one process and have to tolerate that.
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
        BuildTranslationTable();
    }

    // A macro on `top` whose inner sheet holds macro pins with the given names.
    static TMakro* macroWithPins(TPlatine& top, std::initializer_list<const char*> names)
    {
        auto* m = top.AddNew<TMakro>();
        int y = 0;
        for (const char* n : names) {
            auto* pin = m->InnerSheet()->AddNew<TBTPin>();
            pin->Name = n;
            // Pins are placed 200 units apart, at 0, 200, 400 and so on. The position is set
            // before the layout and the stubs are rebuilt after it, so that the stubs start from
            // the final place.
            pin->Y = y;
            pin->DoLayout();
            m->InnerSheet()->RecreatePinStubs(pin);
            y += 200;
        }
        // One refresh after the last pin is enough: it carries count and names from the inner
        // sheet to the macro's Inputs and Outputs. The returned pointer is for use while `top`
        // exists.
        m->RefreshMacroPins();
        return m;
    }

    static QByteArray writeBlock(TPlatine& sheet)
    {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        {
            // The writer lives in its own block so that it is finished with its buffer before the
            // bytes are taken from `buf`.
            TWriter w(buf, kFileBufferSize);
            sheet.WriteSheet(buf, w, false);
        }
        return buf.data();
    }

    static void readBlock(TPlatine& sheet, const QByteArray& data, int version = 46)
    {
        // QBuffer needs a modifiable array and works on it directly, so it gets a local copy that
        // outlives it. Errors raised while reading pass through to the calling test.
        QByteArray copy = data;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        sheet.ReadSheet(buf, r, version);
    }
};

// Three names are rounded up to four pins, and the first half become inputs: a and b go in, c
// comes out, and the fourth pin exists without a name.
TEST_F(Macro, ThreeMacroPinsGiveTwoInputsAndTwoOutputs)
{
    TPlatine top;
    TMakro* m = macroWithPins(top, {"a", "b", "c"});
    EXPECT_EQ(m->PinTotal, 4);
    EXPECT_EQ(m->InputCount, 2);
    EXPECT_EQ(m->OutputCount, 2);
    EXPECT_EQ(m->Inputs[0]->Name, "a");
    EXPECT_EQ(m->Inputs[1]->Name, "b");
    EXPECT_EQ(m->Outputs[0]->Name, "c");
    EXPECT_EQ(m->Outputs[1]->Name, "");
    // The outer sheet's stubs follow the new pins.
    for (auto* list : {&m->Inputs, &m->Outputs})
        for (auto& pin : *list) {
            // An ASSERT, not an EXPECT, because the next line dereferences the segment.
            ASSERT_NE(pin->Segment, nullptr);
            EXPECT_EQ(pin->Segment->P1, pin->Position);
        }
}

TEST_F(Macro, PinNumbersWithAGapLeaveEmptyNames)
{
    TPlatine top;
    TMakro* m = macroWithPins(top, {"p1", "p2", "p5"});
    TBTPin* third = nullptr;
    for (auto& o : m->InnerSheet()->Objects())
        if (auto* p = dynamic_cast<TBTPin*>(o.get()); p && p->Name == "p5")
            third = p;
    ASSERT_NE(third, nullptr);
    // Numbers count from 1 over inputs and then outputs. The total still follows the number of
    // pins, 3 rounded up to 4, so number 5 has no place on the macro and pins 3 and 4 are left
    // without names.
    third->Number = 5;
    m->RefreshMacroPins();
    EXPECT_EQ(m->PinTotal, 4);
    EXPECT_EQ(m->Inputs[0]->Name, "p1");
    EXPECT_EQ(m->Inputs[1]->Name, "p2");
    EXPECT_EQ(m->Outputs[0]->Name, "");
    EXPECT_EQ(m->Outputs[1]->Name, "");
}

TEST_F(Macro, PinCountIsMadeEvenAndNamesAreCut)
{
    TPlatine top;
    auto* m = top.AddNew<TMakro>();
    struct Case {
        int k, total, inputs;
    } cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 2, 1}, {3, 4, 2}, {7, 8, 4}};
    // The same macro is resized each time, so growing from nothing is covered as well. An odd
    // count gains one pin, as 7 gives 8 with 4 on each side, while 0 stays 0.
    for (const Case& c : cases) {
        m->SetMacroPinCount(c.k);
        EXPECT_EQ(m->PinTotal, c.total) << c.k;
        EXPECT_EQ(m->InputCount, c.inputs) << c.k;
        EXPECT_EQ(m->OutputCount, c.inputs) << c.k;
    }
    m->SetMacroPinCount(4);
    // With four pins, number 2 is the second input and number 3 the first output. The fourteen
    // letters are cut to ten.
    m->SetMacroPinName(2, "ABCDEFGHIJKLMN");
    m->SetMacroPinName(3, "Out");
    m->SetMacroPinName(9, "none"); // beyond the pins: ignored
    EXPECT_EQ(m->Inputs[1]->Name, "ABCDEFGHIJ");
    EXPECT_EQ(m->Outputs[0]->Name, "Out");
}

TEST_F(Macro, DefaultsAndTexts)
{
    TPlatine top;
    auto* m = top.AddNew<TMakro>();
    // A new macro has one pin on each side although its inner sheet holds no macro pin yet.
    EXPECT_EQ(m->InputCount, 1);
    EXPECT_EQ(m->OutputCount, 1);
    EXPECT_EQ(m->ShortName, "MCR");
    EXPECT_EQ(m->HelpContext, 13010);
    EXPECT_TRUE(m->HasPropertyPage);
    {
        ScopedLanguage de(kGerman);
        EXPECT_EQ(m->GetDisplayName(), "Makro");
        EXPECT_EQ(m->GetInfoText(), "Makro 1\r");
    }
    {
        ScopedLanguage fr(kFrench);
        EXPECT_EQ(m->GetDisplayName(), "Macro");
    }
    m->Name = "Filter";
    // A given name takes the place of the word Makro in the first line and is repeated after the
    // carriage return.
    EXPECT_EQ(m->GetInfoText(), "Filter 1\rFilter");

    auto* pin = m->InnerSheet()->AddNew<TBTPin>();
    EXPECT_EQ(pin->InputCount, 1);
    EXPECT_EQ(pin->OutputCount, 0);
    EXPECT_EQ(pin->Inputs[0]->Name, "");
    EXPECT_EQ(pin->HelpContext, 18520);
    ScopedLanguage en(kEnglish);
    EXPECT_EQ(pin->GetDisplayName(), "Macro pin");
    // The text without a name is taken first, so the check below covers just what the name
    // appends, whatever the rest says.
    const AnsiString plain = pin->GetInfoText();
    pin->Name = "CLK";
    EXPECT_EQ(pin->GetInfoText(), plain + "\rCLK");
}

TEST_F(Macro, RenamingAMacroPinKeepsFiveCharactersAndRenamesTheMacroPin)
{
    TPlatine top;
    TMakro* m = macroWithPins(top, {"in", "out"});
    TBTPin* second = nullptr;
    for (auto& o : m->InnerSheet()->Objects())
        if (auto* p = dynamic_cast<TBTPin*>(o.get()); p && p->Number == 2)
            second = p;
    ASSERT_NE(second, nullptr);
    int hook = 0;
    second->OnNameChanged = [&](TBTPin*) { ++hook; };
    // The language must be set before the page is built, because the row caption is compared with
    // its German text.
    ScopedLanguage de(kGerman);
    FakePage page("Ausgang", kPropOk);
    EXPECT_EQ(second->EditProperties(), kPropOk);
    EXPECT_TRUE(page.shown);
    EXPECT_EQ(page.rowCaption, "Bezeichnung");
    EXPECT_EQ(page.maxLength, 5);
    EXPECT_EQ(second->Name, "Ausga");
    // The test makes no refresh itself: editing the inner pin has to pass the shortened name on.
    // With two pins, number 2 is the first output.
    EXPECT_EQ(m->Outputs[0]->Name, "Ausga");
    EXPECT_EQ(hook, 1);
}

TEST_F(Macro, MacroPageEditsTheNameAndCallsTheHook)
{
    TPlatine top;
    auto* m = top.AddNew<TMakro>();
    int hook = 0;
    m->OnNameChanged = [&](TMakro*) { ++hook; };
    {
        // The block removes this fake before the cancelling one is installed. Of the sixteen
        // letters typed, the macro keeps ten.
        FakePage page("Temperaturregler", kPropOk);
        EXPECT_EQ(m->EditProperties(), kPropOk);
        EXPECT_EQ(page.maxLength, 10);
        EXPECT_EQ(page.caption, "Makro");
    }
    EXPECT_EQ(m->Name, "Temperatur");
    EXPECT_EQ(hook, 1);
    // The fake still types into the row, so an unchanged name shows that the answer decides, not
    // the row's content.
    FakePage cancel("Other", kPropCancel);
    m->EditProperties();
    EXPECT_EQ(m->Name, "Temperatur");
}

// The record of a macro written with each form of the design block head; reading without a panel accepts all
// three and writing gives the newest form.
TEST_F(Macro, DesignBlockFormsRoundTrip)
{
    struct Case {
        int form;
        TMacroDesignHeader expected;
    } cases[] = {
        {-2, {-2, 4, true, 10, 20, 300, 200, 3}},
        {-1, {-1, 4, true, 10, 20, 300, 200, 0}},
        {0, {0, 1, false, 10, 20, 300, 200, 0}}, // oldest: numbered after the (no) elements
    };
    for (const Case& c : cases) {
        TPlatine a;
        TMakro* m = macroWithPins(a, {"x", "y", "z"});
        m->Name = "Form";
        a.OnWriteMacro = [&c](TMakro* mac, TWriter& w) {
            // Forms -2 and -1 open with their own marker, a number and a flag. The oldest form
            // starts straight with the four values, so its first integer is 10 rather than a
            // negative marker.
            if (c.form != 0) {
                w.WriteInteger(std::int32_t(c.form));
                w.WriteInteger(std::int32_t(4));
                w.WriteBoolean(true);
            }
            for (int v : {10, 20, 300, 200})
                w.WriteInteger(std::int32_t(v));
            if (c.form == -2)
                w.WriteInteger(std::int32_t(3));
            mac->WriteInnerSheet(w);
        };
        const QByteArray data = writeBlock(a);

        // No read hook is installed on `b`, so the block goes through the built-in reading.
        TPlatine b;
        readBlock(b, data);
        auto* mb = dynamic_cast<TMakro*>(b.Object(0));
        ASSERT_NE(mb, nullptr) << c.form;
        EXPECT_EQ(mb->DesignHeader, c.expected) << c.form;
        EXPECT_EQ(mb->Name, "Form");
        EXPECT_EQ(mb->InputCount, 2);
        EXPECT_EQ(mb->Outputs[0]->Name, "z");
        EXPECT_EQ(mb->InnerSheet()->Parent, &b);
        EXPECT_EQ(mb->Sheet, mb->InnerSheet());
        EXPECT_FALSE(mb->InnerSheet()->AnySelected());

        // Written again without a panel: form -2 with the same values, and stable from then on.
        const QByteArray second = writeBlock(b);
        TPlatine c2;
        readBlock(c2, second);
        auto* mc = dynamic_cast<TMakro*>(c2.Object(0));
        ASSERT_NE(mc, nullptr);
        // Apart from the form, the values must survive. The byte comparison below then shows that
        // a further reading and writing changes nothing; hexadecimal text makes a difference
        // readable.
        TMacroDesignHeader newest = c.expected;
        newest.Form = -2;
        EXPECT_EQ(mc->DesignHeader, newest);
        EXPECT_EQ(writeBlock(c2).toHex(), second.toHex());
    }
}

TEST_F(Macro, InstalledHooksReadAndWriteTheWholeDesignBlock)
{
    TPlatine a;
    macroWithPins(a, {"i", "o"});
    // A panel that adds its own block after the inner sheet.
    a.OnWriteMacro = [](TMakro* m, TWriter& w) {
        TMacroDesignHeader h;
        h.ElementNumber = 2;
        h.PanelNumber = 1;
        WriteMacroDesignHeader(w, h);
        m->WriteInnerSheet(w);
        w.WriteString("panel block");
    };
    const QByteArray data = writeBlock(a);
    TPlatine b;
    AnsiString panel;
    // Differs from the stored 2 on purpose: the check on ElementNumber would fail if the number
    // were derived from this count instead of being read from the block.
    int elements = 5;
    // The reading order must match the writing hook exactly, head, inner sheet, then string, since
    // each read continues where the last one stopped.
    b.OnReadMacro = [&](TMakro* m, TReader& r, int version) {
        m->DesignHeader = ReadMacroDesignHeader(r, elements);
        m->ReadInnerSheet(r, version);
        panel = r.ReadString();
    };
    readBlock(b, data);
    auto* mb = dynamic_cast<TMakro*>(b.Object(0));
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(panel, "panel block");
    EXPECT_EQ(mb->DesignHeader.ElementNumber, 2);
    EXPECT_EQ(mb->DesignHeader.PanelNumber, 1);
    EXPECT_EQ(mb->InputCount, 1);
    EXPECT_EQ(mb->Inputs[0]->Name, "i");
}

TEST_F(Macro, ATruncatedDesignBlockFailsWithAStreamError)
{
    TPlatine a;
    macroWithPins(a, {"i", "o"});
    QByteArray data = writeBlock(a);
    // Removes the last third of the bytes, so that the sheet begins properly and then ends too
    // early.
    data.chop(data.size() / 3);
    TPlatine b;
    EXPECT_THROW(readBlock(b, data), EStreamError);
}

TEST_F(Macro, SymbolHasANotchedBlackBodyAndPins)
{
    TPlatine top;
    TMakro* m = macroWithPins(top, {"a", "b"});
    m->X = 200;
    m->Y = 200;
    // The layout runs after the move, so that the body and pin positions used for sampling belong
    // to 200, 200.
    m->DoLayout();
    m->Name = "MAK";
    // One pixel per sheet unit, so that positions read directly.
    QImage img(600, 500, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter ends with its block, before the image's pixels are read.
        QPainter p(&img);
        m->PaintSymbol(p);
    }
    // A reference, so it follows the body if a later call lays the macro out again. The middle
    // `cx` is 250; the notch is sampled at 250, 208 and the solid edge beside it at 220, 208.
    const TRect& b = m->Body; // 200..300 x 200..280
    const int cx = (b.Left + b.Right) / 2;
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 60; };
    EXPECT_TRUE(dark(b.Left + 15, b.Top + 30));
    EXPECT_TRUE(dark(b.Right - 15, b.Bottom - 10));
    // The notch in the middle of the top edge stays white.
    EXPECT_FALSE(dark(cx, b.Top + 8));
    EXPECT_TRUE(dark(cx - 30, b.Top + 8));
    // Unconnected pin lines are silver.
    const QPoint in = m->Inputs[0]->Position;
    const QColor line = img.pixelColor(in.x() + 20, in.y());
    EXPECT_EQ(line, QColor(0xC0, 0xC0, 0xC0));

    // Mirrored, the notch moves to the bottom edge.
    m->SetMirrored(true);
    // The picture is cleared before each painting, or pixels of the earlier symbol would show
    // through in the new notch.
    img.fill(Qt::white);
    {
        QPainter p(&img);
        m->PaintSymbol(p);
    }
    EXPECT_FALSE(dark(cx, b.Bottom - 8));
    EXPECT_TRUE(dark(cx, b.Top + 8));

    // Live states: an input without a driver is high while a run is on.
    m->SetMirrored(false);
    m->ShowStates = true;
    top.Running = true;
    img.fill(Qt::white);
    {
        QPainter p(&img);
        m->PaintSymbol(p);
    }
    // Samples just inside the left edge of the body at the height of the first input, where the
    // live state is painted green for high.
    EXPECT_EQ(img.pixelColor(b.Left + 2, m->Inputs[0]->Position.y()), QColor(0, 255, 0));
    top.Running = false;
}

} // namespace
