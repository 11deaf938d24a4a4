/*
 * Drives property pages through a recorder that stands in for the dialog, fills in rows and
 * answers OK or Cancel, and then checks what reached the component. A second part creates the
 * memory and integer components by name and paints them, which needs their registration first.
 * That part compares no pixels; it checks the parent class and that painting runs through.
 */
#include <gtest/gtest.h>

#include "components/memory/int_ops.h"
#include "core/persistent.h"
#include "core/property_page.h"
#include "support/device_harness.h"

namespace mx {
namespace {

using test::PageRecorder;

TEST(IntPages, FixedEnglishRowsWithoutOptions)
{
    PageRecorder rec;
    auto conv = NewObject<TBTIntConv>();
    // Rows are picked by position because the captions "Signed/Unsigned" and "Bits" occur twice.
    // Row 0 is the heading, so rows 1 and 2 belong to the input format.
    rec.fill = [](TPropPage& page) {
        auto* in = dynamic_cast<TComboProp*>(page.RowList[1].get());
        auto* bits = dynamic_cast<TSpinProp*>(page.RowList[2].get());
        ASSERT_TRUE(in && bits);
        in->ItemIndex = 1;
        // 40 is above the largest width; 32 must be stored.
        bits->SetValue(40);
    };
    conv->EditProperties();
    using V = std::vector<AnsiString>;
    std::vector<AnsiString> captions;
    for (const auto& row : rec.pages.back().rows)
        captions.push_back(row.caption);
    EXPECT_EQ(captions, (V{"Input Integer Format", "Signed/Unsigned", "Bits", "Output Integer Format",
                           "Signed/Unsigned", "Bits"}));
    EXPECT_EQ(rec.pages.back().caption, "Integer Format");
    EXPECT_EQ(rec.pages.back().helpContext, 18465);
    EXPECT_EQ(conv->InputSigned, 1);
    EXPECT_EQ(conv->InputBits, 32);
    EXPECT_EQ(TBTIntConv::FormatName(conv->InputBits, conv->InputSigned), "INT32");

    auto bit = NewObject<TBTIntCheckBit>();
    // The same edit is made twice. With Cancel the bit number has to stay 0, and with OK it
    // becomes 7.
    rec.answer = kPropCancel;
    rec.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, "Bit #")->ItemIndex = 7; };
    bit->EditProperties();
    EXPECT_EQ(bit->BitNumber, 0);
    rec.answer = kPropOk;
    bit->EditProperties();
    EXPECT_EQ(bit->BitNumber, 7);
    auto* items = &rec.pages.back();
    EXPECT_EQ(items->rows.size(), 2u);
}

} // namespace
} // namespace mx

#include <QImage>
#include <QPainter>

#include "components/memory/memory.h"
#include "components/memory/register_memory.h"
#include "core/registry.h"

namespace mx {
namespace {

TEST(MemorySymbols, EveryClassPaintsItsSymbol)
{
    RegisterMemoryComponents();
    for (const char* name :
         {"TBTIntConv", "TBTIntOp", "TBTIntToBytes", "TBTIntFromBytes", "TBTIntBit", "TBTIntCheckBit", "TBTRAM",
          "TBTROM"}) {
        std::unique_ptr<TPersistent> obj = CreateObjectByName(name);
        auto* c = dynamic_cast<TGrundBT*>(obj.get());
        ASSERT_NE(c, nullptr) << name;
        // The class infos are compared by address, so the parent must be that very object.
        EXPECT_EQ(c->ClassInfo().parent, &TGrundBT::StaticClassInfo()) << name;
        QImage image(600, 1200, QImage::Format_ARGB32);
        QPainter p(&image);
        c->PaintSymbol(p);
        c->SetSelected(true);
        c->PaintSymbol(p);
    }
}

} // namespace
} // namespace mx
