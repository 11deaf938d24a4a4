/*
 * Implements two components that read four inputs as one number and put it out in decoded form.
 * Both number their outputs in reverse, so output 0 belongs to the highest digit or to segment g,
 * and the naming methods and Calculate must keep to the same order. Create sets the pin counts
 * that the fixed indices in Calculate depend on, and LoadFromStream has them checked again after
 * loading. The BCD decoder writes its outputs in each call, while the 7-segment decoder remembers
 * the last code and skips the writes when it is unchanged.
 */
#include "components/logic/bt_decoders.h"

#include <string>
#include <vector>

#include "components/logic/logic_common.h"
#include "core/colors.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTBCDDekoder)
MX_CLASS_IMPL(TBTSeg7Decoder)

// ---- BCD decoder
// ----------------------------------------------------------------------------------------------

void TBTBCDDekoder::Create()
{
    inherited::Create();
    SetInputCount(4);
    SetOutputCount(10);
    ShortName = "BCD";
    HasPropertyPage = false;
    HelpContext = 18350;
}

AnsiString TBTBCDDekoder::GetDisplayName() const
{
    return Lang3("BCD-Dekoder", "BCD Decoder", "Décodeur BCD");
}

void TBTBCDDekoder::NameInputs()
{
    SetInputNames({"B0", "B1", "B2", "B3"});
}

void TBTBCDDekoder::NameOutputs()
{
    // Counting down puts "D9" at output 0 and "D0" at output 9, which Calculate mirrors with 9 -
    // i.
    std::vector<AnsiString> names;
    for (int i = 9; i >= 0; --i)
        names.push_back("D" + std::to_string(i));
    logic::NamePins(Outputs, names);
}

void TBTBCDDekoder::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 4, 10);
}

void TBTBCDDekoder::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const AnsiString caption = logic::CaptionByLanguage("BCD-Dekoder", "BCD Decoder", "Décodeur BCD");
    if (!caption.empty())
        DrawVerticalCaption(canvas, *this, caption, kClBlack);
}

void TBTBCDDekoder::Calculate()
{
    // With n = 3 the loop writes HIGH to output 9 - 3 = 6, the pin named "D3", and LOW to the
    // other nine.
    const int n = int(logic::ReadInputNumber(*this, 0, 4));
    // Output 0 is "D9", output 9 is "D0"; codes 10 to 15 leave every output LOW.
    for (int i = 0; i <= 9; ++i)
        WriteOutputLogic(9 - i, i == n);
}

void TBTBCDDekoder::ResetRun()
{
    for (int j = 0; j < OutputCount; ++j)
        WriteOutputLogic(j, true);
}

// ---- 7-segment decoder
// ----------------------------------------------------------------------------------------

namespace {
// Packs the flags into one byte with segment a in bit 0. With only b and c lit the result is 2 + 4
// = 6.
constexpr std::uint8_t seg(int a, int b, int c, int d, int e, int f, int g)
{
    return std::uint8_t(a | b << 1 | c << 2 | d << 3 | e << 4 | f << 5 | g << 6);
}
} // namespace

const std::array<std::uint8_t, 16> TBTSeg7Decoder::kSegments = {
    //   a  b  c  d  e  f  g
    seg(1, 1, 1, 1, 1, 1, 0), // 0
    seg(0, 1, 1, 0, 0, 0, 0), // 1
    seg(1, 1, 0, 1, 1, 0, 1), // 2
    seg(1, 1, 1, 1, 0, 0, 1), // 3
    seg(0, 1, 1, 0, 0, 1, 1), // 4
    seg(1, 0, 1, 1, 0, 1, 1), // 5
    seg(1, 0, 1, 1, 1, 1, 1), // 6: segment a lit
    seg(1, 1, 1, 0, 0, 0, 0), // 7: segment f dark
    seg(1, 1, 1, 1, 1, 1, 1), // 8
    seg(1, 1, 1, 1, 0, 1, 1), // 9: segment d lit
    0,
    0,
    0,
    0,
    0,
    0, // 10 to 15: blank
};

void TBTSeg7Decoder::Create()
{
    inherited::Create();
    SetInputCount(4);
    SetOutputCount(7);
    ShortName = "7SDEC";
    HasPropertyPage = false;
    HelpContext = 18355;
    LastCode = -1;
}

AnsiString TBTSeg7Decoder::GetDisplayName() const
{
    return Lang3("7-Segment-\rDekoder", "7-Segment\rDecoder", "Décodeur\r7 segments");
}

void TBTSeg7Decoder::NameInputs()
{
    SetInputNames({"S0", "S1", "S2", "S3"});
}

void TBTSeg7Decoder::NameOutputs()
{
    SetOutputNames({"g", "f", "e", "d", "c", "b", "a"});
}

void TBTSeg7Decoder::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 4, 7);
}

void TBTSeg7Decoder::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const AnsiString caption = logic::CaptionByLanguage("Seg7-Dekoder", "Seg7-Decoder", "Décodeur 7 seg.");
    if (!caption.empty())
        DrawVerticalCaption(canvas, *this, caption, kClBlack);
}

void TBTSeg7Decoder::Calculate()
{
    const int n = int(logic::ReadInputNumber(*this, 0, 4));
    // A code read from the inputs is never -1, so the first call after ResetRun passes this test
    // and writes all segments.
    if (n == LastCode)
        return;
    const std::uint8_t pattern = kSegments[std::size_t(n)];
    // Output 0 is "g", output 6 is "a".
    for (int s = 0; s < 7; ++s)
        WriteOutputLogic(6 - s, ((pattern >> s) & 1u) != 0);
    LastCode = n;
}

void TBTSeg7Decoder::ResetRun()
{
    for (int j = 0; j < OutputCount; ++j)
        WriteOutputLogic(j, true);
    // The outputs were just overwritten, so the remembered code no longer describes them. Without
    // this, a run starting on the same code would keep every segment HIGH.
    LastCode = -1;
}

} // namespace mx
