/*
 * Creates the logic components by name from the registry and paints them into off-screen images.
 * The class list is shared by the registry test and the painting test, and registration has to
 * come before objects are created by name. One further test reads single pixels to check the
 * colours of the ground symbol.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "components/logic/bt_supply.h"
#include "components/logic/register_logic.h"
#include "core/colors.h"
#include "core/component.h"
#include "core/registry.h"
#include "core/translation.h"

using namespace mx;

namespace {

// The list is kept by hand, so a newly registered class is not covered until its name is added
// here.
const char* const kClasses[] = {
    "TBTInverter", "TBTAnd",    "TBTOr",         "TBTNand",        "TBTNor",        "TBTExor",
    "TBTMasse",    "TBTVcc",    "TBTStop",       "TBTTestpunkt",   "TBTJump",       "TBTJumpTarget",
    "TBTMUX2",     "TBTMUX4",   "TBTMUX8",       "TBTMUX16",       "TBTDMUX2",      "TBTDMUX4",
    "TBTDMUX8",    "TBTDMUX16", "TBTBCDDekoder", "TBTSeg7Decoder", "TBTBustreiber", "TBTAdressdekoder",
    "TBTADD2",     "TBTADD4",   "TBTADD8",       "TBTVGL4",        "TBTVGL8",
};

} // namespace

TEST(LogicRegistry, EveryClassIsCreatedByName)
{
    BuildTranslationTable();
    RegisterLogicComponents();
    RegisterLogicComponents(); // idempotent
    for (const char* name : kClasses) {
        auto obj = CreateObjectByName(name);
        ASSERT_NE(obj, nullptr) << name;
        EXPECT_EQ(obj->ClassName(), name);
        auto* c = dynamic_cast<TIOBauteil*>(obj.get());
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(int(c->Inputs.size()), c->InputCount);
        EXPECT_FALSE(c->GetDisplayName().empty()) << name;
        // The intermediate implementation classes never reach the registry.
        EXPECT_STREQ(c->ClassInfo().parent->name, "TGrundBT") << name;
    }
    // Lookup by name ignores case.
    EXPECT_NE(CreateObjectByName("tbtand"), nullptr);
}

TEST(LogicSymbols, EveryClassPaintsInEveryState)
{
    BuildTranslationTable();
    RegisterLogicComponents();
    for (const char* name : kClasses) {
        auto obj = CreateObjectByName(name);
        auto* c = static_cast<TIOBauteil*>(obj.get());
        // Bit 0 mirrors and bit 1 selects, so variant 3 is mirrored, selected and shows states. No
        // pixel is compared; the test passes when painting runs through.
        for (int variant = 0; variant < 4; ++variant) {
            c->SetMirrored(variant & 1);
            c->SetSelected(variant & 2);
            c->ShowStates = variant == 3;
            QImage image(800, 1200, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.translate(-200, -200);
            c->PaintSymbol(p);
            p.end();
        }
    }
}

TEST(LogicSymbols, GroundBarsUseTheInk)
{
    auto gnd = NewObject<TBTMasse>();
    gnd->SymbolColor = 0x00FF00; // green ink while not selected
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.translate(-200, -200);
        gnd->PaintSymbol(p);
    }
    // The painter was shifted by -200 on both axes, so the same 200 comes off the sheet
    // coordinates to give the pixel.
    const int cx = (gnd->Body.Left + gnd->Body.Right) / 2 - 200;
    const int cy = (gnd->Body.Top + gnd->Body.Bottom) / 2 - 200;
    EXPECT_EQ(image.pixelColor(cx, cy - 10), WinColor(0x00FF00));      // vertical bar
    EXPECT_EQ(image.pixelColor(cx + 20, cy + 14), WinColor(0x00FF00)); // horizontal bar
    gnd->SetSelected(true);
    {
        // This paints over the first picture without clearing it, so the pixel checked below has
        // to change from green to red.
        QPainter p(&image);
        p.translate(-200, -200);
        gnd->PaintSymbol(p);
    }
    EXPECT_EQ(image.pixelColor(cx, cy - 10), WinColor(kClRed));
}
