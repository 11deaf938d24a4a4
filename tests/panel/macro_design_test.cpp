#include <gtest/gtest.h>

#include <QBuffer>

#include "core/core_classes.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "panel/design.h"
#include "panel/macro_design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"

using namespace mx;

namespace {

// A sheet and its design, bound as the program binds them: the main sheet to the root design, a macro's
// inner sheet to the macro's own design.
struct Bound {
    TPlatine sheet;
    TDesign root;
    Bound() { bind(sheet); }
    void bind(TPlatine& s)
    {
        PanelSheetBinding b;
        b.designOf = [this](TPlatine* p) -> TDesign* {
            return p && p->OwnerMacro ? DesignOf(*p->OwnerMacro) : &root;
        };
        b.activePanel = [] { return 0; };
        b.prepareMacroSheet = [this](TPlatine& inner) { bind(inner); };
        InstallPanelHooks(s, b);
    }
};

QByteArray writeBlock(TPlatine& sheet)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        sheet.WriteSheet(buf, w, false);
    }
    return buf.data();
}

void readBlock(TPlatine& sheet, const QByteArray& data)
{
    QByteArray copy = data;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    sheet.ReadSheet(buf, r, kCurrentFileVersion);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Integer by the stream's smallest form (values used here fit 8 or 16 bits).
QByteArray integer(int v)
{
    if (v >= -128 && v <= 127)
        return bytes({2, v & 0xFF});
    return bytes({3, v & 0xFF, (v >> 8) & 0xFF});
}

const QByteArray kFalse = bytes({8});
const QByteArray kTrue = bytes({9});

// The panel block of a design without decorations, with the fields a fresh nested design has: no border,
// bevel width 1, no bevels, background and frame in the panel colour 14215660 (4-byte Integer), both taken
// from the panel, web order 0, published when an element in it is, title row on, no HTML lines.
QByteArray emptyPanelBlock(bool published = false)
{
    return integer(0) + integer(0) + integer(1) + integer(0) + integer(0) + bytes({4, 0xEC, 0xE9, 0xD8, 0}) +
           bytes({4, 0xEC, 0xE9, 0xD8, 0}) + kTrue + kTrue + integer(0) + (published ? kTrue : kFalse) + kTrue + integer(0) +
           integer(0);
}

QByteArray head(int form, int id, bool transparent, QRect r, int panel)
{
    QByteArray out;
    if (form != 0)
        out += integer(form) + integer(id) + (transparent ? kTrue : kFalse);
    out += integer(r.x()) + integer(r.y()) + integer(r.width()) + integer(r.height());
    if (form == -2)
        out += integer(panel);
    return out;
}

class MacroDesign : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterPanelClasses();
        Panel() = PanelSettings{};
    }

    // The record of a macro up to its design block, as the sheet writes it (count 1, class name, the
    // component record and the name).
    static QByteArray recordPrefix(const AnsiString& name)
    {
        TPlatine s;
        auto* m = s.AddNew<TMakro>();
        m->Name = name;
        m->RefreshMacroPins(); // an inner sheet without macro pins: no pins
        s.OnWriteMacro = [](TMakro*, TWriter&) {};
        QByteArray data = writeBlock(s);
        data.chop(1); // the has-element Boolean after the record
        return data;
    }
};

// The design block of a macro with an empty circuit, byte for byte, and of one with an LED whose element lies
// on the macro's design; both read back into the same tree and write the same bytes again.
TEST_F(MacroDesign, RecordCarriesTheDesignBlock)
{
    for (const bool withLed : {false, true}) {
        Bound a;
        auto* macro = a.sheet.AddNew<TMakro>();
        macro->Name = "Ampel";
        TDesign* design = AttachNewMacroDesign(*macro, a.root, 0);
        a.bind(*macro->InnerSheet());
        TIOBauteil* led = nullptr;
        if (withLed) {
            led = static_cast<TIOBauteil*>(macro->InnerSheet()->Add(CreateStoredObject("TBTLed")));
            // Placing a component binds its element to the sheet's design: the macro's.
            macro->InnerSheet()->OnObjectLoaded(led, kCurrentFileVersion);
            ASSERT_NE(ElementOf(*led), nullptr);
            EXPECT_EQ(ElementOf(*led)->OwnerDesign, design);
            ElementOf(*led)->ElementId = 7; // renumbered when written
        }
        macro->RefreshMacroPins();
        design->setGeometry(40, 50, 200, 120);
        EXPECT_EQ(design->ElementName, "Makro 1: Ampel");
        EXPECT_EQ(design->OwnerDesign, &a.root);

        const QByteArray data = writeBlock(a.sheet);
        if (withLed) {
            EXPECT_EQ(ElementOf(*led)->ElementId, 1);
        }
        QByteArray inner;
        {
            QBuffer buf(&inner);
            buf.open(QIODevice::WriteOnly);
            TWriter w(buf, kFileBufferSize);
            macro->WriteInnerSheet(w);
        }
        const QByteArray expectedBlock =
            head(-2, 1, false, QRect(40, 50, 200, 120), 0) + inner + emptyPanelBlock(withLed) + kFalse;
        if (!withLed) {
            EXPECT_EQ(inner.toHex(), integer(0).toHex());
        }
        EXPECT_EQ(data.toHex().toStdString(), (recordPrefix("Ampel") + expectedBlock).toHex().toStdString()) << withLed;

        Bound b;
        readBlock(b.sheet, data);
        auto* back = dynamic_cast<TMakro*>(b.sheet.Object(0));
        ASSERT_NE(back, nullptr);
        TDesign* backDesign = DesignOf(*back);
        ASSERT_NE(backDesign, nullptr);
        EXPECT_EQ(backDesign->OwnerDesign, &b.root);
        EXPECT_EQ(b.root.ElementCount(), 1);
        EXPECT_EQ(backDesign->ElementName, "Makro 1: Ampel");
        EXPECT_EQ(backDesign->geometry(), QRect(40, 50, 200, 120));
        EXPECT_EQ(backDesign->ElementId, 1);
        EXPECT_EQ(backDesign->ElementCount(), withLed ? 1 : 0);
        if (withLed) {
            auto* backLed = dynamic_cast<TIOBauteil*>(back->InnerSheet()->Object(0));
            ASSERT_NE(backLed, nullptr);
            ASSERT_NE(ElementOf(*backLed), nullptr);
            EXPECT_EQ(ElementOf(*backLed)->OwnerDesign, backDesign);
            EXPECT_EQ(ElementOf(*backLed)->OwnerComponent, backLed);
            EXPECT_EQ(ElementOf(*backLed)->ElementName, "LED1");
        }
        // A design that holds elements is shown; one that holds nothing is not.
        EXPECT_EQ(backDesign->GetisVisible(), withLed);
        b.sheet.SelectAll(false);
        EXPECT_EQ(writeBlock(b.sheet).toHex(), data.toHex());
    }
}

// The three forms of the head: -2 with the panel (applied only from files), -1 without it, and the oldest,
// which begins with Left and numbers the design after the containing design's elements.
TEST_F(MacroDesign, ThreeHeadFormsAreRead)
{
    struct Case {
        int form;
        int expectedId;
        bool expectedTransparent;
    } cases[] = {{-2, 3, true}, {-1, 3, true}, {0, 2, false}};
    for (const Case& c : cases) {
        Bound b;
        b.root.AddElement("TRahmen"); // the containing design holds one element already
        const QByteArray data = recordPrefix("Alt") + head(c.form, 3, true, QRect(8, 9, 300, 200), 1) +
                                integer(0) + emptyPanelBlock() + kFalse;
        readBlock(b.sheet, data);
        auto* m = dynamic_cast<TMakro*>(b.sheet.Object(0));
        ASSERT_NE(m, nullptr) << c.form;
        TDesign* d = DesignOf(*m);
        ASSERT_NE(d, nullptr) << c.form;
        EXPECT_EQ(m->DesignHeader.Form, c.form);
        EXPECT_EQ(d->ElementId, c.expectedId) << c.form;
        EXPECT_EQ(d->GetBisteTransparent(), c.expectedTransparent) << c.form;
        EXPECT_EQ(d->geometry(), QRect(8, 9, 300, 200)) << c.form;
        EXPECT_EQ(d->FrontplattenNR(), 0) << c.form; // a memory stream: the active panel
        EXPECT_EQ(b.root.ElementCount(), 2);
        // Restacked by element number: id 3 lies above the decoration's id 1.
        EXPECT_EQ(b.root.IndexOfElement(d), 1) << c.form;
    }
}

// A damaged design block fails the read; nothing of the macro stays on the containing design.
TEST_F(MacroDesign, DamagedBlockFailsAndLeavesNoDesign)
{
    Bound a;
    auto* macro = a.sheet.AddNew<TMakro>();
    AttachNewMacroDesign(*macro, a.root, 0);
    a.bind(*macro->InnerSheet());
    auto* led = static_cast<TIOBauteil*>(macro->InnerSheet()->Add(CreateStoredObject("TBTLed")));
    macro->InnerSheet()->OnObjectLoaded(led, kCurrentFileVersion);
    QByteArray data = writeBlock(a.sheet);
    data.chop(6); // into the panel block
    Bound b;
    EXPECT_THROW(readBlock(b.sheet, data), EStreamError);
    EXPECT_EQ(b.sheet.ObjectCount(), 0);
    EXPECT_EQ(b.root.ElementCount(), 0);
}

// Deleting a macro takes its design, with the elements on it, off the containing design.
TEST_F(MacroDesign, DeletingTheMacroRemovesItsDesign)
{
    Bound a;
    auto* macro = a.sheet.AddNew<TMakro>();
    AttachNewMacroDesign(*macro, a.root, 0);
    ASSERT_EQ(a.root.ElementCount(), 1);
    a.sheet.SelectAllObjects(false);
    a.sheet.SelectObject(macro, true);
    a.sheet.DeleteSelected();
    EXPECT_EQ(a.sheet.ObjectCount(), 0);
    EXPECT_EQ(a.root.ElementCount(), 0);
}

} // namespace

namespace {

// Editing several macros at once: the edited macro's whole record, design block included, replaces each
// receiver's; the receiver's own circuit and design go first.
TEST_F(MacroDesign, MultiEditCopiesTheCircuitAndDesignOnce)
{
    Bound a;
    auto* source = a.sheet.AddNew<TMakro>();
    auto* receiver = a.sheet.AddNew<TMakro>();
    for (TMakro* m : {source, receiver}) {
        AttachNewMacroDesign(*m, a.root, 0);
        a.bind(*m->InnerSheet());
        auto* led = static_cast<TIOBauteil*>(m->InnerSheet()->Add(CreateStoredObject("TBTLed")));
        m->InnerSheet()->OnObjectLoaded(led, kCurrentFileVersion);
    }
    source->Name = "Quelle";
    DesignOf(*source)->setGeometry(1, 2, 30, 40);
    receiver->X = 900;
    a.sheet.SelectObject(source, true);
    a.sheet.SelectObject(receiver, true);
    a.sheet.CopyPropertiesToSelected(source);

    EXPECT_EQ(receiver->Name, "Quelle");
    EXPECT_EQ(receiver->X, 900);
    TDesign* now = DesignOf(*receiver);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(a.root.ElementCount(), 2); // the receiver's old design went
    EXPECT_EQ(now->ElementCount(), 1);
    EXPECT_EQ(now->geometry(), QRect(1, 2, 30, 40));
    int leds = 0;
    for (const auto& obj : receiver->InnerSheet()->Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && ElementOf(*c)) {
            ++leds;
            EXPECT_EQ(ElementOf(*c)->OwnerDesign, now);
        }
    EXPECT_EQ(leds, 1);
}

} // namespace
