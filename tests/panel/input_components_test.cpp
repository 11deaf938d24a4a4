// The input components with their real elements: what reaches the pins on acceptance, on index changes and
// at run start, the selection list's output modes, the settings list's outputs, and the panel activation
// component's falling edge.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QBuffer>
#include <QListWidget>
#include <QPainter>
#include <QTabBar>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "panel/bt_inputs.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/input_fields.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/page_driver.h"
#include "panel/test_elements.h"
#include "panel/web_link.h"
#include "support/message_capture.h"
#include "support/step_runner.h"
#include "support/symbol_pixels.h"

using namespace mx;
using namespace mx::test;

namespace {

// Members are destroyed in reverse order of declaration, so the components in the vector go before
// the design d whose elements they are bound to.
class InputComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelTestClasses();
        RegisterInputClasses();
        // Panel() is shared by the whole process; the fresh value keeps settings of an earlier
        // test from reaching this one.
        Panel() = PanelSettings{};
    }

    // Makes a component with number 1, hands it to the vector and binds it to its element in d,
    // which is enabled at once. The raw pointer stays valid when more components are added,
    // because the vector moves only the owning pointers, not the objects.
    template <class C> C* component()
    {
        auto owned = NewObject<C>();
        C* c = owned.get();
        c->SetNumber(1);
        components.push_back(std::move(owned));
        BindFrontElement(d, *c)->SetElementEnabled(true);
        return c;
    }

    // Pin names in pin order, so one comparison checks the number, the names and the sequence of
    // the outputs.
    static std::vector<std::string> names(const TIOBauteil& c)
    {
        std::vector<std::string> out;
        for (auto& pin : c.Outputs)
            out.push_back(pin->Name);
        return out;
    }

    TDesign d;
    std::vector<std::unique_ptr<TBauteil>> components;
};


} // namespace

TEST_F(InputComponentTest, NumericInputWritesAtRunStartAndOnEachAcceptanceOnly)
{
    auto* ne = component<TBTNumEingabe>();
    ASSERT_NE(ne->Field(), nullptr);
    EXPECT_EQ(ne->Designator(), "NE1"); // the German prefix
    EXPECT_EQ(names(*ne), (std::vector<std::string>{"A"}));
    StepRunner r(*ne);
    ne->Field()->SetFieldText("2,5"); // typed before the run
    r.Reset();
    // The decimal comma is read as such: "2,5" becomes 2.5. This value and 1.25 below are exact in
    // binary, so comparing for equality is sound.
    EXPECT_EQ(r.Out(0), 2.5L);
    // A marker no field text here stands for: had one of the three steps written the field's
    // value, 2.5 would be back on the pin.
    ne->Outputs[0]->Value = -1;
    r.Step(3); // no per-step work: the output keeps what it holds
    EXPECT_EQ(r.Out(0), -1);
    ne->Field()->SetFieldText("8");
    ne->Field()->AcceptInput();
    EXPECT_EQ(r.Out(0), 8);
    // WebSubmit sets the text and accepts it in one call; no AcceptInput follows.
    ne->Field()->WebSubmit("1,25");
    EXPECT_EQ(r.Out(0), 1.25L);

    auto* ed = component<TBTStrEdit>();
    EXPECT_EQ(ed->Designator(), "$EDT1");
    StepRunner er(*ed);
    ed->Field()->SetFieldText("Hallo");
    er.Reset();
    EXPECT_EQ(er.OutText(0), "Hallo");
    ed->Field()->WebSubmit("Welt");
    EXPECT_EQ(er.OutText(0), "Welt");

    // An element that is bound elsewhere no longer reports to the component.
    TNumEingabe* field = ne->Field();
    // The expected 1.25 is what the web submission left on the pin; a report from the unbound
    // field would show as 99.
    UnbindElement(*field);
    field->SetFieldText("99");
    field->AcceptInput();
    EXPECT_EQ(r.Out(0), 1.25L);
}

TEST_F(InputComponentTest, SelectionListOutputModesFollowTheEntries)
{
    // A new list has no entries: "$" and two bits.
    auto* li = component<TBTAuswahlliste>();
    EXPECT_EQ(names(*li), (std::vector<std::string>{"$", "D1", "D0"}));
    struct Case {
        int entries, outputs;
    };
    // One text output plus as many bits as the highest index needs, but at least two. Five entries
    // have indices 0 to 4, so three bits and four outputs; 16 entries end at index 15 and need
    // four bits, 17 end at 16 and need five.
    for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{4, 3}, Case{5, 4}, Case{8, 4}, Case{9, 5}, Case{16, 5},
                          Case{17, 6}}) {
        std::vector<AnsiString> items;
        for (int i = 0; i < c.entries; ++i)
            items.push_back("e" + std::to_string(i));
        li->List()->SetItems(items);
        li->AdjustOutputs();
        EXPECT_EQ(li->OutputCount, c.outputs) << c.entries;
    }

    // Analog: "$" and "Z"; entry changes leave the two outputs.
    {
        // The driver fills in the page that EditProperties opens, so it has to exist before that
        // call; the braces end it before the next one is made. Row 0 is the combo for the output
        // mode: 0 is digital, 1 analog.
        PageDriver driver([](TPropPage& page) {
            EXPECT_EQ(page.HelpContext, 18125);
            static_cast<TComboProp*>(page.RowList[0].get())->ItemIndex = 1;
        });
        EXPECT_EQ(li->EditProperties(), kPropOk);
    }
    EXPECT_EQ(names(*li), (std::vector<std::string>{"$", "Z"}));
    // In digital mode ten entries would need five outputs; the count of 2 shows that the mode
    // decides before the number of entries does.
    li->List()->SetItems({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    li->AdjustOutputs();
    EXPECT_EQ(li->OutputCount, 2);
    // Back to digital with 10 entries: "$", "D3" .. "D0".
    {
        PageDriver driver([](TPropPage& page) { static_cast<TComboProp*>(page.RowList[0].get())->ItemIndex = 0; });
        li->EditProperties();
    }
    EXPECT_EQ(names(*li), (std::vector<std::string>{"$", "D3", "D2", "D1", "D0"}));
    // The element's dialog recounts the outputs through the component's binding.
    {
        PageDriver driver([](TPropPage& page) {
            for (auto& row : page.RowList)
                if (row->Kind() == TPropKind::Memo)
                    static_cast<TMemoProp*>(row.get())->Lines = {"x", "y", "z"};
        });
        li->List()->EditElementProperties();
    }
    EXPECT_EQ(names(*li), (std::vector<std::string>{"$", "D1", "D0"}));
}

// Pages left without a change keep every output, so the wires on them stay: a list read from an older project
// with five outputs and no entries, its element's page and its own page left with OK and with Abbrechen.
TEST_F(InputComponentTest, SelectionListPagesLeftWithoutAChangeKeepTheOutputs)
{
    auto* li = component<TBTAuswahlliste>();
    // Five outputs do not match an empty list, for which a recount gives three. A page that
    // recounted without a change would therefore drop D3 and D2 and show up here.
    li->SetOutputCount(5);
    li->NameOutputs();
    const std::vector<std::string> five = {"$", "D3", "D2", "D1", "D0"};
    ASSERT_EQ(names(*li), five);
    const struct {
        const char* what;
        std::function<int()> open;
    } pages[] = {
        {"the element's page", [li] { return li->List()->EditElementProperties(); }},
        {"the component's page", [li] { return li->EditProperties(); }},
    };
    for (const auto& page : pages)
        for (const int result : {kPropOk, kPropCancel}) {
            PageDriver driver([](TPropPage&) {}, result);
            EXPECT_EQ(page.open(), result);
            EXPECT_EQ(names(*li), five) << page.what << (result == kPropOk ? ", OK" : ", Abbrechen");
        }
    // Entries changed on the element's page but the page cancelled: nothing changes either.
    {
        // One entry would bring the outputs down to three if the cancelled page were applied in
        // spite of the result.
        PageDriver driver(
            [](TPropPage& page) { PageDriver::row<TMemoProp>(page, TPropKind::Memo)->Lines = {"a"}; },
            kPropCancel);
        li->List()->EditElementProperties();
    }
    EXPECT_EQ(names(*li), five);
    EXPECT_TRUE(li->List()->Items().empty());
}

TEST_F(InputComponentTest, SelectionListPutsOutTheIndexWhenItChanges)
{
    auto* li = component<TBTAuswahlliste>();
    li->List()->SetItems({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    li->AdjustOutputs();
    StepRunner r(*li);
    // Reads the pins after "$" from D3 down to D0, highest bit first, so index 6 appears as 0, 1,
    // 1, 0. The loop follows the current OutputCount.
    auto bits = [&] {
        std::vector<bool> out;
        for (int i = 1; i < li->OutputCount; ++i)
            out.push_back(r.OutLogic(i));
        return out;
    };
    li->List()->SetIndex(6);
    li->List()->SelectedIndex = 6;
    r.Reset();
    EXPECT_EQ(r.OutText(0), "g");
    r.Step();
    EXPECT_EQ(bits(), (std::vector<bool>{false, true, true, false}));
    // Output 4 is D0, which is low for index 6. Forced high, it would fall back if the step wrote
    // the bits again.
    li->Outputs[4]->Value = kHigh; // unchanged index: nothing is written
    r.Step();
    EXPECT_TRUE(r.OutLogic(4));
    li->List()->SetIndex(-1);
    li->List()->SelectedIndex = -1;
    r.Step();
    // No selection, index -1, sets all four bits, and the text output becomes empty.
    EXPECT_EQ(bits(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(r.OutText(0), "");

    {
        PageDriver driver([](TPropPage& page) { static_cast<TComboProp*>(page.RowList[0].get())->ItemIndex = 1; });
        li->EditProperties();
    }
    // The change to analog has replaced the five pins with two, so a new runner is made for the
    // new set. Output 1 is now "Z" and carries the index itself as a number.
    StepRunner a(*li);
    li->List()->SetIndex(3);
    li->List()->SelectedIndex = 3;
    a.Reset();
    a.Step();
    EXPECT_EQ(a.Out(1), 3);
    EXPECT_EQ(a.OutText(0), "d");
}

TEST_F(InputComponentTest, SettingsListPutsOutItsSelectionEveryStep)
{
    auto* sl = component<TBTSetliste>();
    EXPECT_EQ(names(*sl), (std::vector<std::string>{"$", "i"}));
    StepRunner r(*sl);
    // The entry goes straight into the list widget; the next step alone, without a Reset, brings
    // the index and its text to the pins.
    sl->List()->List->addItem(QStringLiteral("Abend"));
    sl->List()->SetIndex(0);
    r.Step();
    EXPECT_EQ(r.Out(1), 0);
    EXPECT_EQ(r.OutText(0), "Abend");
    sl->List()->SetIndex(-1); // the user left the list
    r.Step();
    EXPECT_EQ(r.Out(1), -1);
    EXPECT_EQ(r.OutText(0), "");
}

TEST_F(InputComponentTest, RecordsKeepTheirClassLayout)
{
    for (const char* name : {"TBTNumEingabe", "TBTStrEdit", "TBTSetliste", "TBTAuswahlliste", "TBTFPActivate"}) {
        auto c = CreateStoredObject(name);
        auto* io = dynamic_cast<TIOBauteil*>(c.get());
        ASSERT_NE(io, nullptr) << name;
        EXPECT_NO_THROW(io->CheckStoredPins()) << name;
        // One input more than the class has stands for a record whose pins do not fit; the check
        // must throw instead of accepting it.
        io->SetInputCount(io->InputCount + 1);
        EXPECT_THROW(io->CheckStoredPins(), EStreamError) << name;
    }
    auto a = NewObject<TBTFPActivate>();
    // The low part is the panel number counted from 1, and 0x1000 is the print flag: 0x1003 means
    // panel 3, printed.
    a->PanelSelect = 0x1003;
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        TWriter w(b, 4096);
        a->SaveToStream(w);
        // The writer collects its output in a buffer of 4096 bytes, so this short record reaches
        // the byte array only with the flush.
        w.FlushBuffer();
    }
    auto back = NewObject<TBTFPActivate>();
    {
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        TReader r(b, 4096);
        back->LoadFromStream(r, 46);
    }
    EXPECT_EQ(back->PanelSelect, 0x1003);
    // PanelSelect ends the record, low byte first: 0x1003 is stored as 03 10.
    EXPECT_EQ(bytes.right(3), QByteArray("\x03\x03\x10", 3)); // a 16-bit Integer
    EXPECT_NE(back->GetInfoText().find("\r# 3"), AnsiString::npos);
}

// ---- panel activation

class ActivationTest : public InputComponentTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it registers the classes and resets the panel settings
        // before the window is created.
        InputComponentTest::SetUp();
        SetWebLinkAllowed(false);
        SetRuntimeMode(false);
        window = std::make_unique<TFrontplatte>();
        // The window starts with one tab and each click adds one, which makes four; panel 40 in
        // the test below is thus beyond the last.
        for (int i = 0; i < 3; ++i)
            window->NeueFrontplatte1Click();
        activate = NewObject<TBTFPActivate>();
    }
    // Releases the window before the message capture, the component and the base fixture's design
    // are destroyed.
    void TearDown() override { window.reset(); }
    std::unique_ptr<TFrontplatte> window;
    std::unique_ptr<TBTFPActivate> activate;
    MessageCapture messages;
};

TEST_F(ActivationTest, FallingEdgeSelectsThePanel)
{
    ASSERT_GE(window->TabCount(), 3);
    // The number is 0 because this component is made directly and not through component(), which
    // would give it 1.
    EXPECT_EQ(activate->Designator(), "FPA0");
    EXPECT_EQ(activate->Inputs[0]->Name, "|CLK");
    activate->PanelSelect = 2;
    int prints = 0;
    StepRunner r(*activate);
    window->SetTabIndex(0);
    r.Reset();
    r.Step(); // unconnected: reads high, no edge
    EXPECT_EQ(window->TabIndex(), 0);
    r.StepWith({kLow}); // from high (unconnected) to low
    EXPECT_EQ(window->TabIndex(), 1);
    // Back to the first tab, so that a second selection of panel 2 by the held low level would be
    // noticed.
    window->SetTabIndex(0);
    r.StepWith({kLow}); // held low: nothing more
    r.StepWith({kHigh}); // a rising edge does nothing
    EXPECT_EQ(window->TabIndex(), 0);

    activate->PanelSelect = 0x1003;
    // A preview would count 100 and a plain print 1, so the sum of 1 proves a single print without
    // preview.
    window->OnPrint = [&prints](bool preview) { prints += preview ? 100 : 1; };
    r.StepWith({kLow});
    EXPECT_EQ(window->TabIndex(), 2);
    EXPECT_EQ(prints, 1); // printed without the preview

    activate->PanelSelect = 40; // no such panel: nothing changes
    // The input is still low from the last selection; it must go high first, or the next low would
    // be no edge and the test would prove nothing.
    r.StepWith({kHigh});
    r.StepWith({kLow});
    EXPECT_EQ(window->TabIndex(), 2);
    // The handler refers to the local variable prints, while the window lives on until TearDown.
    window->OnPrint = nullptr;
}

TEST_F(ActivationTest, DialogKeepsThePrintFlagEvenWhenCancelled)
{
    activate->PanelSelect = 0x1005;
    {
        PageDriver driver(
            [](TPropPage& page) {
                EXPECT_EQ(page.HelpContext, 18580);
                auto* spin = static_cast<TSpinProp*>(page.RowList[0].get());
                // The page shows only the panel number: 0x1005 appears as 5, the flag having its
                // own row.
                EXPECT_EQ(spin->Value, 5);
                spin->Value = 9;
            },
            kPropCancel);
        activate->EditProperties();
    }
    EXPECT_EQ(activate->PanelSelect, 0x1005);
    {
        PageDriver driver([](TPropPage& page) {
            static_cast<TSpinProp*>(page.RowList[0].get())->Value = 7;
            static_cast<TCheckProp*>(page.RowList[1].get())->Checked = false;
        });
        activate->EditProperties();
    }
    // With the check box cleared, 0x1000 is gone and only the panel number remains.
    EXPECT_EQ(activate->PanelSelect, 7);
}

// ---- symbols

TEST_F(InputComponentTest, SymbolsDrawTheirPictures)
{
    auto near = [](QColor want) {
        // The wanted colour is captured by copy, since the returned function outlives the
        // parameter. Each channel may be off by up to 11.
        return [want](const QColor& px) {
            return std::abs(px.red() - want.red()) < 12 && std::abs(px.green() - want.green()) < 12 &&
                   std::abs(px.blue() - want.blue()) < 12;
        };
    };
    const QColor silver(192, 192, 192), grey(128, 128, 128);
    // The counts are lower bounds, which leaves room for lettering that is drawn slightly
    // differently from one system to another.
    EXPECT_GT(CountSymbolPixels("TBTNumEingabe", 0x00FF00, false, near(silver)), 40); // "1.234" outside a run
    EXPECT_GT(CountSymbolPixels("TBTAuswahlliste", 0x00FF00, false, near(silver)), 2000); // the list box
    for (const char* name : {"TBTAuswahlliste", "TBTSetliste"})
        EXPECT_GT(CountSymbolPixels(name, 0x00FF00, false, near(grey)), 40) << name; // "HEX", "SET"
    // "$EDT" and "FPA" in the symbol colour, beyond what the plain symbol has.
    const int plain = CountSymbolPixels("TBTSetliste", 0x00FF00, false, IsGreenInk);
    // The settings list has its lettering in grey, so its green pixels serve as the measure of a
    // symbol without green text; the lettering must add more than the given margin.
    EXPECT_GT(CountSymbolPixels("TBTStrEdit", 0x00FF00, false, IsGreenInk), plain + 60);
    EXPECT_GT(CountSymbolPixels("TBTFPActivate", 0x00FF00, false, IsGreenInk), plain + 40);
}
