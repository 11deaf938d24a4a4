/*
 * Components that treat pin values as whole numbers of up to 32 bits. Each concrete class has a
 * static descriptor, from which the shared base takes pin counts, pin names, type name and whether
 * there is a page. A step reads its pins, turns analog values into a 32-bit word with IntPattern,
 * and writes the result back as a non-negative number. The format converter is the exception and
 * calculates on the value itself. Settings follow the base part of a record, and loading must read
 * them in the order in which saving wrote them.
 */
#include "components/memory/int_ops.h"

#include <cmath>
#include <string>

#include <QFontMetricsF>
#include <QPainter>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTIntConv)
MX_CLASS_IMPL(TBTIntOp)
MX_CLASS_IMPL(TBTIntToBytes)
MX_CLASS_IMPL(TBTIntFromBytes)
MX_CLASS_IMPL(TBTIntBit)
MX_CLASS_IMPL(TBTIntCheckBit)

const IntDesc TBTIntConv::kDesc{"INTC", "Integer Format", {"INT"}, {"INT"}, true};
const IntDesc TBTIntOp::kDesc{"INTOP", "Integer Operation", {"INT", "INT"}, {"INT"}, true};
// The byte order differs between the two byte classes: B3 comes first here, B0 first in the next
// one. The pin indexes in their Calculate methods depend on it.
const IntDesc TBTIntToBytes::kDesc{"Int2Byt", "Integer to Bytes", {"INT"}, {"B3", "B2", "B1", "B0"}, false};
const IntDesc TBTIntFromBytes::kDesc{"Byt2Int", "Bytes to Integer", {"B0", "B1", "B2", "B3"}, {"INT"}, false};
const IntDesc TBTIntBit::kDesc{"INTBIT", "Integer Bit", {"EN"}, {"INT"}, true};
const IntDesc TBTIntCheckBit::kDesc{"CHKB", "Check Bit", {"INT"}, {"D"}, true};

std::uint32_t IntPattern(Extended x)
{
    constexpr Extended kMax = 4294967295.0L;
    // Limiting comes before the conversion, because a value outside the target type's range has no
    // defined result when cast.
    if (x > kMax)
        x = kMax;
    if (!(x >= 0)) {
        if (x < -2147483648.0L)
            x = -2147483648.0L;
        // Adding 2^32 gives the two's complement pattern: -2 becomes 4294967294, which is
        // FFFFFFFE.
        x += 4294967296.0L;
    }
    // The 64-bit step is needed for small negatives: -0.25 has become 4294967295.75 and rounds to
    // 2^32, which does not fit 32 bits; the second cast wraps it to 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(RoundEven(x)));
}

// ---- shared shape

void TBTIntBase::Create()
{
    TGrundBT::Create();
    // The counts come from the name lists, so adding a name to a descriptor adds a pin and also
    // changes which records LoadFromStream accepts.
    SetInputCount(int(m_desc->inputs.size()));
    SetOutputCount(int(m_desc->outputs.size()));
    ShortName = m_desc->shortName;
    HasPropertyPage = m_desc->page;
    WantsTick = false;
    HelpContext = kHelpContext;
}

AnsiString TBTIntBase::GetDisplayName() const { return m_desc->typeName; }

void TBTIntBase::NameInputs()
{
    // Bounded by both lists, so a pin count that does not match the descriptor never reads past
    // its names.
    for (std::size_t i = 0; i < Inputs.size() && i < m_desc->inputs.size(); ++i)
        Inputs[i]->Name = m_desc->inputs[i];
}

void TBTIntBase::NameOutputs()
{
    for (std::size_t i = 0; i < Outputs.size() && i < m_desc->outputs.size(); ++i)
        Outputs[i]->Name = m_desc->outputs[i];
}

namespace {

TColor Ink(const TIOBauteil& c) { return c.Monochrome ? kClBlack : c.Selected ? kClRed : c.SymbolColor; }

// Text in Arial of the height with its top-left corner at (x, y).
void DrawAt(QPainter& canvas, double x, double y, const QString& text, int height, TColor ink)
{
    canvas.save();
    canvas.setFont(SymbolFont(height));
    canvas.setPen(WinColor(ink));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawText(QPointF(x, y + QFontMetricsF(canvas.font()).ascent()), text);
    canvas.restore();
}

double TextWidth(const QString& text, int height) { return QFontMetricsF(SymbolFont(height)).horizontalAdvance(text); }

} // namespace

void TBTIntBase::PaintSymbol(QPainter& canvas)
{
    TGrundBT::PaintSymbol(canvas);
    const QString text = AnsiToQ(SymbolText());
    if (text.isEmpty())
        return;
    const double cx = (Body.Left + Body.Right) / 2.0;
    const double cy = (Body.Top + Body.Bottom) / 2.0;
    DrawAt(canvas, cx - TextWidth(text, 30) / 2, cy - 18, text, 30, Ink(*this));
}

void TBTIntBase::LoadFromStream(TReader& reader, int version)
{
    TGrundBT::LoadFromStream(reader, version);
    // Checked after the base has read the pins and before a derived class reads its settings; the
    // Calculate methods use fixed pin indexes without a test.
    RequireFittingPins(*this, int(m_desc->inputs.size()), int(m_desc->outputs.size()));
}

void TBTIntBase::ResetRun()
{
    // Clears what the previous run left on the outputs until the first step writes them.
    for (int i = 0; i < int(Outputs.size()); ++i)
        WriteOutputAnalog(i, 0);
}

int TBTIntBase::ShowPage(const std::function<void(TPropPage&)>& rows)
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    // The callback runs once, before the dialog opens, so it need not outlive this call.
    rows(page);
    return page.ShowModal();
}

int TBTIntBase::ReadBitNumber(TReader& reader)
{
    // Only the page's 32 choices exist; a damaged number would shift beyond the word.
    return ReadChoice(reader, 32, UnknownChoice::Refuse, "Bit #");
}

std::vector<AnsiString> TBTIntBase::BitItems()
{
    std::vector<AnsiString> items;
    // The position in the list equals the bit number, so the chosen index can serve as BitNumber
    // directly.
    for (int i = 0; i < 32; ++i)
        items.push_back("BIT" + std::to_string(i));
    return items;
}

// ---- format converter

AnsiString TBTIntConv::FormatName(int bits, int isSigned)
{
    return (isSigned ? "INT" : "UINT") + std::to_string(bits);
}

// An empty text makes the base stop after the frame, which leaves the body free for the two format
// names.
AnsiString TBTIntConv::SymbolText() const { return {}; }

void TBTIntConv::PaintSymbol(QPainter& canvas)
{
    TBTIntBase::PaintSymbol(canvas);
    const double cy = (Body.Top + Body.Bottom) / 2.0;
    const QString in = AnsiToQ(FormatName(InputBits, InputSigned));
    const QString out = AnsiToQ(FormatName(OutputBits, OutputSigned));
    DrawAt(canvas, Body.Left + 8, cy - 34, in, 22, Ink(*this));
    // Right-aligned by its measured width, so "UINT32" and "INT8" both end 8 units before the body
    // edge.
    DrawAt(canvas, Body.Right - 8 - TextWidth(out, 22), cy - 10, out, 22, Ink(*this));
}

int TBTIntConv::EditProperties()
{
    return ShowPage([this](TPropPage& page) {
        page.AddCaptionRow("Input Integer Format");
        page.AddComboRow("Signed/Unsigned", InputSigned, {"Unsigned", "Signed"}, 80);
        page.AddSpinRow("Bits", InputBits, 2, 32, 80);
        page.AddCaptionRow("Output Integer Format");
        page.AddComboRow("Signed/Unsigned", OutputSigned, {"Unsigned", "Signed"}, 80);
        page.AddSpinRow("Bits", OutputBits, 2, 32, 80);
    });
}

void TBTIntConv::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // Both widths come first, then both signs; LoadFromStream relies on this order.
    writer.WriteInteger(std::int32_t(InputBits));
    writer.WriteInteger(std::int32_t(OutputBits));
    writer.WriteInteger(std::int32_t(InputSigned));
    writer.WriteInteger(std::int32_t(OutputSigned));
}

void TBTIntConv::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The step scales by these: a width or kind the page lacks cannot be converted.
    InputBits = ReadChoice(reader, 2, 32, UnknownChoice::Refuse, "Bits");
    OutputBits = ReadChoice(reader, 2, 32, UnknownChoice::Refuse, "Bits");
    InputSigned = ReadChoice(reader, 2, UnknownChoice::Refuse, "Signed/Unsigned");
    OutputSigned = ReadChoice(reader, 2, UnknownChoice::Refuse, "Signed/Unsigned");
    NameInputs();
    NameOutputs();
}

void TBTIntConv::Calculate()
{
    // Works on the value itself: a fraction in range passes through.
    Extended x = ReadInputAnalog(0);
    // The number of values each width can hold: 8 bits give 256, so signed runs from -128 to 127
    // and unsigned from 0 to 255.
    const Extended m = std::ldexp(Extended(1), InputBits);
    const Extended n = std::ldexp(Extended(1), OutputBits);
    if (InputSigned) {
        x = std::clamp(x, -m / 2, m / 2 - 1);
        // Negatives are reinterpreted in the input's width, not the output's: -1 from signed 8
        // bits becomes 255 even when the output has 16 unsigned bits.
        if (!OutputSigned && x < 0)
            x += m;
    } else {
        x = std::clamp(x, Extended(0), m - 1);
    }
    if (OutputSigned) {
        // The upper half wraps once by the output's range, then the limit applies. To signed 8
        // bits, 200 gives -56, while 65535 from 16 unsigned bits gives 65279 and is limited to
        // 127.
        if (!InputSigned && x > n / 2 - 1)
            x -= n;
        x = std::clamp(x, -n / 2, n / 2 - 1);
    } else {
        // A narrower output limits and does not cut off high bits: 300 to unsigned 8 bits gives
        // 255, not 44.
        x = std::clamp(x, Extended(0), n - 1);
    }
    WriteOutputAnalog(0, x);
}

// ---- bitwise operation

AnsiString TBTIntOp::SymbolText() const
{
    static const char* const names[] = {"AND", "OR", "NAND", "NOR", "XOR"};
    // The range test protects the table; a number outside it gives no text, and Calculate then
    // writes 0.
    return Operation >= 0 && Operation <= 4 ? names[Operation] : "";
}

int TBTIntOp::EditProperties()
{
    return ShowPage([this](TPropPage& page) {
        page.AddCaptionRow("Integer Operation");
        page.AddComboRow("Operation", Operation, {"AND", "OR", "NAND", "NOR", "XOR"}, 80);
    });
}

void TBTIntOp::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(Operation));
}

void TBTIntOp::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // An operation the list lacks gives 0.
    Operation = ReadKeptChoice(reader);
}

void TBTIntOp::Calculate()
{
    const std::uint32_t a = IntPattern(ReadInputAnalog(0));
    const std::uint32_t b = IntPattern(ReadInputAnalog(1));
    std::uint32_t r = 0;
    switch (Operation) {
    case kAnd:
        r = a & b;
        break;
    case kOr:
        r = a | b;
        break;
    case kNand:
        // Inverts all 32 bits, so 0 and 0 give 4294967295.
        r = ~(a & b);
        break;
    case kNor:
        r = ~(a | b);
        break;
    case kXor:
        r = a ^ b;
        break;
    default:
        break;
    }
    // The result is written as unsigned: -1 AND -1 gives 4294967295, not -1.
    WriteOutputAnalog(0, Extended(r));
}

// ---- bytes

AnsiString TBTIntToBytes::SymbolText() const { return "Bytes"; }

void TBTIntToBytes::Calculate()
{
    // Input 258 gives B1 = 1 and B0 = 2; input -1 gives 255 on all four outputs.
    const std::uint32_t v = IntPattern(ReadInputAnalog(0));
    for (int i = 0; i < 4; ++i)
        WriteOutputAnalog(3 - i, Extended((v >> (8 * i)) & 0xFF)); // "B3" first
}

AnsiString TBTIntFromBytes::SymbolText() const { return "INT"; }

void TBTIntFromBytes::Calculate()
{
    // Only the low 8 bits of each input count, so 256 adds nothing and -1 adds 255. B0 = 2 and B1
    // = 1 give 258.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (IntPattern(ReadInputAnalog(i)) & 0xFF) << (8 * i); // "B0" first
    WriteOutputAnalog(0, Extended(v));
}

// ---- bits

int TBTIntBitBase::EditProperties()
{
    return ShowPage([this](TPropPage& page) {
        page.AddCaptionRow("Integer Bit");
        page.AddComboRow("Bit #", BitNumber, BitItems(), 80);
    });
}

void TBTIntBitBase::SaveToStream(TWriter& writer)
{
    TBTIntBase::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(BitNumber));
}

void TBTIntBitBase::LoadFromStream(TReader& reader, int version)
{
    TBTIntBase::LoadFromStream(reader, version);
    // The number follows the base part in the record, so it can only be read after it.
    BitNumber = ReadBitNumber(reader);
}

AnsiString TBTIntBit::SymbolText() const { return "BIT" + std::to_string(BitNumber); }

void TBTIntBit::Calculate()
{
    // Calculated as a floating value, so bit 31 gives +2147483648 and not a negative number; bit 3
    // gives 8.
    WriteOutputAnalog(0, ReadInputLogic(0) ? std::ldexp(Extended(1), BitNumber) : Extended(0));
}

AnsiString TBTIntCheckBit::SymbolText() const { return "BIT" + std::to_string(BitNumber) + "?"; }

void TBTIntCheckBit::Calculate()
{
    // The mask keeps the shift below 32, since BitNumber is a public field that can be set without
    // the loader's check. Input 5 has bits 0 and 2 set.
    WriteOutputLogic(0, ((IntPattern(ReadInputAnalog(0)) >> (BitNumber & 31)) & 1u) != 0);
}

} // namespace mx
