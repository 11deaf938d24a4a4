/*
 * Drives the property pages of the text components without a dialog, then paints the symbol of
 * each registered text class. EditProperties() builds a page, PageRecorder keeps it, the fill
 * callback changes rows as a user would and the answer ends the page; the tests then read the
 * component back. Rows are looked up by their German captions, so the translation table and
 * language are set first. Whether a run is active decides which rows a page offers.
 */
#include <gtest/gtest.h>

#include "components/text/text_buffer.h"
#include "components/text/text_convert.h"
#include "components/text/text_functions.h"
#include "components/text/text_info.h"
#include "components/text/text_parts.h"
#include "core/folders.h"
#include "core/persistent.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "platform/text.h"
#include "support/device_harness.h"

namespace mx {
namespace {

using test::PageRecorder;

// Keeps the page's order, so one comparison covers which rows exist and how they are arranged.
std::vector<AnsiString> Captions(const PageRecorder::Page& page)
{
    std::vector<AnsiString> out;
    for (const auto& row : page.rows)
        out.push_back(row.caption);
    return out;
}

// Row captions are 8-bit texts.
AnsiString A(const char* utf8) { return Utf8ToAnsi(utf8); }

// The destructor frees the table even when an ASSERT leaves the test early.
struct TranslationScope {
    TranslationScope() { BuildTranslationTable(); }
    ~TranslationScope() { FreeTranslationTable(); }
};

TEST(TextPages, CountsAndSeparatorsAreAppliedAfterThePage)
{
    TranslationScope table;
    // Declared after the table, so the language is restored before the table is freed.
    ScopedLanguage german(kGerman);
    SetRunActive(false);
    SetRuntimeMode(false);
    PageRecorder rec;
    using V = std::vector<AnsiString>;

    auto parts = NewObject<TBTStrParts>();
    // An ASSERT inside this callback leaves only the callback; the checks after EditProperties()
    // still run.
    rec.fill = [](TPropPage& page) {
        auto* sep = PageRecorder::Find<TComboProp>(page, "Trennzeichen");
        ASSERT_NE(sep, nullptr);
        EXPECT_EQ(sep->Items.size(), 256u);
        // The list has one entry for each byte value, so the entry's index is the character code:
        // 59 for the semicolon.
        EXPECT_EQ(sep->ItemIndex, ';');
        EXPECT_EQ(sep->Width, 120);
        sep->ItemIndex = ',';
        PageRecorder::Find<TComboProp>(page, A("Ausgänge"))->ItemIndex = 5;
    };
    EXPECT_EQ(parts->EditProperties(), kPropOk);
    EXPECT_EQ(Captions(rec.pages.back()),
              (V{"Trennzeichen", A("Ausgänge"), "Optionen", "Name", "Zur Laufzeit einstellbar"}));
    EXPECT_EQ(parts->Separator, ',');
    // The list of counts begins at two, so entry 5 means 7 outputs. Names run backwards, which
    // puts "$1" on the last one.
    EXPECT_EQ(parts->OutputCount, 7);
    EXPECT_EQ(parts->Outputs[6]->Name, "$1");

    // During a run only the separator can change.
    SetRunActive(true);
    // The callback stays set between pages. The previous one would look for the output row, which
    // this page lacks.
    rec.fill = nullptr;
    parts->EditProperties();
    EXPECT_EQ(Captions(rec.pages.back()), (V{"Trennzeichen"}));
    auto bytes = NewObject<TBTStrBytes>();
    bytes->EditProperties();
    EXPECT_TRUE(rec.pages.back().rows.empty());
    SetRunActive(false);

    rec.fill = [](TPropPage& page) {
        auto* in = PageRecorder::Find<TSpinProp>(page, A("Eingänge"));
        auto* out = PageRecorder::Find<TSpinProp>(page, A("Ausgänge"));
        ASSERT_TRUE(in && out);
        in->SetValue(1);
        out->SetValue(0); // a spin edit holds 1 at least
    };
    bytes->EditProperties();
    // The spin edits count byte pins, and each side has a text pin besides: 1 + 1 inputs, and 1 +
    // 1 outputs after the 0 was raised to 1.
    EXPECT_EQ(bytes->InputCount, 2);
    EXPECT_EQ(bytes->OutputCount, 2);

    // The join and the multiplexer apply their count whatever the page answers.
    auto plus = NewObject<TBTStrPlus>();
    rec.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, A("Eingänge"))->ItemIndex = 14; };
    plus->EditProperties();
    EXPECT_EQ(Captions(rec.pages.back()), (V{A("Eingänge")}));
    EXPECT_EQ(rec.pages.back().caption, "$Add");
    EXPECT_EQ(plus->InputCount, 16);
    rec.answer = kPropCancel;
    rec.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, A("Eingänge"))->ItemIndex = 0; };
    plus->EditProperties();
    // After the cancelled page the count is still the 16 set before, although the callback chose
    // another entry.
    EXPECT_EQ(plus->InputCount, 16);

    auto mux = NewObject<TBTStrMux>();
    // The answer also stays set, so the cancel from the page before must be taken back.
    rec.answer = kPropOk;
    rec.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, A("Kanäle"))->ItemIndex = 2; };
    mux->EditProperties();
    EXPECT_EQ(rec.pages.back().caption, "$MUX");
    EXPECT_EQ(mux->InputCount, 12);

    auto fest = NewObject<TBT_Str_Fest>();
    fest->SetLabel("Gruss");
    rec.fill = [](TPropPage& page) { PageRecorder::Find<TEditProp>(page, "String")->Text = "Hallo"; };
    fest->EditProperties();
    // A label, once set, becomes the page's caption; the join without one showed "$Add".
    EXPECT_EQ(rec.pages.back().caption, "Gruss");
    EXPECT_EQ(fest->Text, "Hallo");

    auto info = NewObject<TBTStrInfo>();
    rec.fill = [](TPropPage& page) {
        auto* row = dynamic_cast<TComboProp*>(page.RowList.front().get());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Items.size(), 80u);
        EXPECT_EQ(row->Width, 200);
        row->ItemIndex = TBTStrInfo::kCpuCount;
    };
    info->EditProperties();
    EXPECT_EQ(rec.pages.back().caption, "$Info");
    EXPECT_EQ(info->ItemIndex, TBTStrInfo::kCpuCount);
}

} // namespace
} // namespace mx

#include <QImage>
#include <QPainter>

#include "components/text/register_text.h"
#include "core/registry.h"

namespace mx {
namespace {

TEST(TextSymbols, EveryClassPaintsItsSymbolAtAnyPinCount)
{
    // Classes must be registered before CreateObjectByName can find them by name.
    RegisterTextComponents();
    const char* const classes[] = {"TBT_Str_Fest", "TBT_Str_Value", "TBTStrFormat", "TBTStrChr",  "TBTStrASCII",
                                   "TBTStrPlus",   "TBTStrCopy",    "TBTStrReplace", "TBTStrCompare",
                                   "TBTStrInsert", "TBTStrLength",  "TBTStrPos",     "TBTStrTrim", "TBTStrUpper",
                                   "TBTStrIndex",  "TBTStrDelete",  "TBTStrBuffer",  "TBTStrMux",  "TBTStrHold",
                                   "TBTStrInfo",   "TBTStrParts",   "TBTStrCSV",     "TBTStrBytes", "TBTStrCRC"};
    for (const char* name : classes) {
        std::unique_ptr<TPersistent> obj = CreateObjectByName(name);
        auto* c = dynamic_cast<TBTTextBase*>(obj.get());
        // The pointer is used right below, so a class that cannot be created ends the test here.
        ASSERT_NE(c, nullptr) << name;
        // The class info names TGrundBT as the direct parent, although the C++ cast goes through
        // TBTTextBase.
        EXPECT_EQ(c->ClassInfo().parent, &TGrundBT::StaticClassInfo()) << name;
        EXPECT_EQ(c->HelpContext, std::string(name) == "TBTStrCRC" ? 35012 : 35010) << name;
        QImage image(600, 1600, QImage::Format_ARGB32);
        // Declared after the image, so the painter is destroyed first, as Qt requires of a paint
        // device. The pixels are not compared; painting just has to complete, unselected and
        // selected.
        QPainter p(&image);
        c->PaintSymbol(p);
        c->SetSelected(true);
        c->PaintSymbol(p);
    }
}

} // namespace
} // namespace mx
