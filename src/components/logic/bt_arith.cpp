/*
 * Reads groups of logic pins as unsigned numbers and turns them into a sum, a comparison, a set of
 * passed lines or a range hit. The adder and comparator bases hold the whole behaviour; their
 * concrete classes supply the width, the names and the caption. That width is set during creation
 * and not read from the project, so creation has to come before loading, which checks the pins
 * against it. The bus driver and the decoder take their width from the current pin counts instead.
 * Pin names and calculations share one index order and must be changed together.
 */
#include "components/logic/bt_arith.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/hex_text.h"
#include "components/logic/logic_common.h"
#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTADD2)
MX_CLASS_IMPL(TBTADD4)
MX_CLASS_IMPL(TBTADD8)
MX_CLASS_IMPL(TBTVGL4)
MX_CLASS_IMPL(TBTVGL8)
MX_CLASS_IMPL(TBTBustreiber)
MX_CLASS_IMPL(TBTAdressdekoder)

namespace {

// Names "<prefix>0".."<prefix>(n-1)" appended to the list.
void AppendNumbered(std::vector<AnsiString>& names, const char* prefix, int n)
{
    for (int i = 0; i < n; ++i)
        names.push_back(prefix + std::to_string(i));
}

// IntToHex with at least four upper-case digits.
AnsiString Hex4(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

// The largest address group the decoder accepts from a file (the page offers up to 16).
constexpr int kMaxAddressInputs = 16;
// Upper limit for a loaded bus driver, equal to the largest choice on its page.
constexpr int kMaxBusChannels = 16;

} // namespace

// ---- adders
// ---------------------------------------------------------------------------------------------------

void TBTAdderBase::SetupAdder(int bits, const char* shortName)
{
    // The width is stored first because both naming methods read it. With 4 bits there are 9
    // inputs (two numbers and the carry in) and 5 outputs (the carry out and four sum bits).
    m_bits = bits;
    SetInputCount(2 * bits + 1);
    SetOutputCount(bits + 1);
    NameInputs();
    NameOutputs();
    ShortName = shortName;
    HasPropertyPage = false;
    HelpContext = 18375;
}

void TBTAdderBase::NameInputs()
{
    // For 4 bits the order is A0..A3 at 0..3, B0..B3 at 4..7 and C0 at 8, which are the indices
    // Calculate reads.
    std::vector<AnsiString> names;
    AppendNumbered(names, "A", m_bits);
    AppendNumbered(names, "B", m_bits);
    names.push_back("C0");
    logic::NamePins(Inputs, names);
}

void TBTAdderBase::NameOutputs()
{
    // Highest weight first: 4 bits give C4, S3, S2, S1, S0. Calculate relies on sum bit i sitting
    // at output m_bits - i.
    std::vector<AnsiString> names{"C" + std::to_string(m_bits)};
    for (int i = m_bits - 1; i >= 0; --i)
        names.push_back("S" + std::to_string(i));
    logic::NamePins(Outputs, names);
}

void TBTAdderBase::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Calculate indexes the pins by m_bits, so the loaded counts have to match the width of the
    // class exactly, such as 5 inputs and 3 outputs for 2 bits.
    RequireFittingPins(*this, 2 * m_bits + 1, m_bits + 1);
}

void TBTAdderBase::Calculate()
{
    const std::uint32_t a = logic::ReadInputNumber(*this, 0, m_bits);
    const std::uint32_t b = logic::ReadInputNumber(*this, m_bits, m_bits);
    // The sum needs one bit more than the operands and no further: with 8 bits the largest is 255
    // + 255 + 1 = 511, nine bits. With 4 bits, 9 + 8 + 1 = 18 is binary 10010, so C4 and S1 go
    // HIGH, and S1 is output 4 - 1 = 3.
    const std::uint32_t sum = a + b + (ReadInputLogic(2 * m_bits) ? 1u : 0u);
    // Output 0 is the carry, then "S(bits-1)" down to "S0".
    for (int i = 0; i < m_bits; ++i)
        WriteOutputLogic(m_bits - i, ((sum >> i) & 1u) != 0);
    WriteOutputLogic(0, ((sum >> m_bits) & 1u) != 0);
}

void TBTAdderBase::ResetRun()
{
    for (int j = 0; j < OutputCount; ++j)
        WriteOutputLogic(j, false);
}

void TBTAdderBase::PaintCaption(QPainter& canvas, const AnsiString& caption)
{
    // The body is painted first so that the caption lies on top; an empty caption leaves the plain
    // symbol.
    inherited::PaintSymbol(canvas);
    if (!caption.empty())
        DrawVerticalCaption(canvas, *this, caption, kClBlack);
}

void TBTADD2::Create()
{
    inherited::Create();
    SetupAdder(2, "2ADD");
}
AnsiString TBTADD2::GetDisplayName() const
{
    return Lang3("2-bit-Volladdierer", "Full adder (2 bit)", "Additionneur\rcomplet 2 bits");
}
void TBTADD2::PaintSymbol(QPainter& canvas)
{
    PaintCaption(canvas, logic::CaptionByLanguage("Addierer (2)", "Full Adder", "Additionneur"));
}

void TBTADD4::Create()
{
    inherited::Create();
    SetupAdder(4, "4ADD");
}
AnsiString TBTADD4::GetDisplayName() const
{
    return Lang3("4-bit-Volladdierer", "Full adder (4 bit)", "Additionneur\rcomplet 4 bits");
}
void TBTADD4::PaintSymbol(QPainter& canvas)
{
    PaintCaption(canvas, logic::CaptionByLanguage("Addierer (4)", "Full adder (4)", "Additionneur (4)"));
}

void TBTADD8::Create()
{
    inherited::Create();
    SetupAdder(8, "8ADD");
}
AnsiString TBTADD8::GetDisplayName() const
{
    return Lang3("8-bit-Volladdierer", "Full adder (8 bit)", "Additionneur\rcomplet 8 bits");
}
void TBTADD8::PaintSymbol(QPainter& canvas)
{
    PaintCaption(canvas, logic::CaptionByLanguage("Addierer (8)", "Full Adder (8)", "Additionneur (8)"));
}

// ---- comparators
// ----------------------------------------------------------------------------------------------

void TBTComparatorBase::SetupComparator(int bits)
{
    // Stored before the naming calls, which read it. With 4 bits there are 11 inputs: two numbers
    // and three cascade inputs.
    m_bits = bits;
    SetInputCount(2 * bits + 3);
    SetOutputCount(3);
    NameInputs();
    NameOutputs();
    // The prefix follows the language at creation.
    ShortName = Lang3("VGL", "CMP", "CMP");
    HasPropertyPage = false;
    HelpContext = 18380;
}

void TBTComparatorBase::NameInputs()
{
    std::vector<AnsiString> names;
    AppendNumbered(names, "A", m_bits);
    AppendNumbered(names, "B", m_bits);
    // The cascade inputs start at 2 * m_bits in the order less, greater, equal. The outputs run
    // the other way, equal, greater, less, so blocks are chained by pin name and not by position.
    names.insert(names.end(), {"A<B", "A>B", "A=B"});
    logic::NamePins(Inputs, names);
}

void TBTComparatorBase::NameOutputs()
{
    // This order has to match kOutEqual, kOutGreater and kOutLess.
    SetOutputNames({"A=B", "A>B", "A<B"});
}

void TBTComparatorBase::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The cascade inputs are found by counting from m_bits, so a different pin count would shift
    // them.
    RequireFittingPins(*this, 2 * m_bits + 3, 3);
}

void TBTComparatorBase::Calculate()
{
    const std::uint32_t a = logic::ReadInputNumber(*this, 0, m_bits);
    const std::uint32_t b = logic::ReadInputNumber(*this, m_bits, m_bits);
    // All three outputs are cleared first, so each branch below only has to set the one that
    // holds.
    WriteOutputLogic(kOutEqual, false);
    WriteOutputLogic(kOutGreater, false);
    WriteOutputLogic(kOutLess, false);
    if (a < b) {
        WriteOutputLogic(kOutLess, true);
    } else if (a > b) {
        WriteOutputLogic(kOutGreater, true);
    } else {
        // Equal numbers: the cascade decides; "A=B" wins over "A>B", which wins over "A<B".
        const int c = 2 * m_bits;
        // Exactly one output ends up HIGH for each of the eight combinations. All three LOW count
        // as equal, so a block without a cascade signal still reports equality; less and greater
        // together, without equal, give greater.
        const bool less = ReadInputLogic(c), greater = ReadInputLogic(c + 1), equal = ReadInputLogic(c + 2);
        if (equal || (!less && !greater))
            WriteOutputLogic(kOutEqual, true);
        if (less && !equal && !greater)
            WriteOutputLogic(kOutLess, true);
        if (greater && !equal)
            WriteOutputLogic(kOutGreater, true);
    }
}

void TBTComparatorBase::ResetRun()
{
    for (int j = 0; j < OutputCount; ++j)
        WriteOutputLogic(j, false);
}

void TBTVGL4::Create()
{
    inherited::Create();
    SetupComparator(4);
}
AnsiString TBTVGL4::GetDisplayName() const
{
    return Lang3("4-bit Vergleicher", "Comparator (4 bit)", "Comparateur\r4 bits");
}
void TBTVGL4::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const AnsiString caption =
        logic::CaptionByLanguage("Vergleicher (4)", "Comparator (4)", "Comparateur (4)");
    if (!caption.empty())
        DrawVerticalCaption(canvas, *this, caption, kClBlack);
}

void TBTVGL8::Create()
{
    inherited::Create();
    SetupComparator(8);
}
AnsiString TBTVGL8::GetDisplayName() const
{
    return Lang3("8-bit Vergleicher", "Comparator (8 bit)", "Comparateur\r8 bits");
}
void TBTVGL8::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const AnsiString caption =
        logic::CaptionByLanguage("Vergleicher (8)", "Comparator (8)", "Comparateur (8)");
    if (!caption.empty())
        DrawVerticalCaption(canvas, *this, caption, kClBlack);
}

// ---- bus driver
// -----------------------------------------------------------------------------------------------

void TBTBustreiber::Create()
{
    inherited::Create();
    // Eight data inputs and "EN" behind them.
    SetInputCount(8 + 1);
    SetOutputCount(8);
    ShortName = "DBus";
    HasPropertyPage = true;
    HelpContext = 18360;
}

AnsiString TBTBustreiber::GetDisplayName() const
{
    return Lang3("Bustreiber\rdigital", "Digital bus\rdriver", "Driver\rbus digital");
}

void TBTBustreiber::NameInputs()
{
    // "D0".. up, then "EN" (the channel count follows the input count while the pins are recreated).
    std::vector<AnsiString> names;
    AppendNumbered(names, "D", InputCount - 1);
    names.push_back("EN");
    logic::NamePins(Inputs, names);
}

void TBTBustreiber::NameOutputs()
{
    std::vector<AnsiString> names;
    // The outputs are named from the highest channel down, the reverse of the inputs: with 8
    // channels output 0 is "D7" and input 0 is "D0".
    for (int i = OutputCount - 1; i >= 0; --i)
        names.push_back("D" + std::to_string(i));
    logic::NamePins(Outputs, names);
}

void TBTBustreiber::SetChannelCount(int m)
{
    // "EN" is the extra input. Both counts are set before the names, which are built from them.
    SetInputCount(m + 1);
    SetOutputCount(m);
    NameInputs();
    NameOutputs();
}

void TBTBustreiber::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The step needs m data inputs, "EN" and m outputs.
    const int m = OutputCount;
    // The channel count is not stored separately but follows from the loaded outputs; 16 outputs,
    // for example, call for 17 inputs.
    RequireFittingPins(*this, InputCount == m + 1, m >= 1 && m <= kMaxBusChannels);
}

void TBTBustreiber::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "DBus", kClBlack);
}

int TBTBustreiber::EditProperties()
{
    int index;
    // The input count includes "EN", so 3 means 2 channels and 17 means 16. Every other count, 9
    // among them, selects the entry "8".
    switch (InputCount) {
    case 3:
        index = 0;
        break;
    case 5:
        index = 1;
        break;
    case 17:
        index = 3;
        break;
    default:
        index = 2;
    }
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    // Changing the channels recreates pins, so the row is offered only outside a run and outside
    // runtime mode. Without the row the index stays as found above.
    if (!logic::PageRunActive() && !logic::PageRuntimeMode())
        page.AddComboRow(TranslateU("Kanäle"), index, {"2", "4", "8", "16"}, 64);
    const int result = page.ShowModal();
    // Keeps the table access below in range if the page hands back no valid selection.
    if (index < 0 || index > 3)
        index = 2;
    const int m = logic::kPowerChoices[index];
    // A cancelled page keeps the index; the same count keeps the pins and their wiring.
    SetChannelCount(m);
    return result;
}

void TBTBustreiber::disable()
{
    // A logic write of the pin's own inversion flag puts 0.0 on it either way, so a disabled driver adds
    // nothing to a net it shares.
    for (int j = 0; j < OutputCount; ++j)
        WriteOutputLogic(j, Outputs[j]->Inverted);
}

void TBTBustreiber::Calculate()
{
    const int m = OutputCount;
    // "EN" is input m, right behind the data inputs 0..m - 1. The early return keeps the data from
    // being written over the disabled state.
    if (!ReadInputLogic(m)) {
        disable();
        return;
    }
    // Mirrors the index because inputs count up and outputs count down: with 8 channels input 0
    // goes to output 7 and input 7 to output 0, so each "D" keeps its number.
    for (int k = 0; k < m; ++k)
        WriteOutputLogic(m - 1 - k, ReadInputLogic(k));
}

void TBTBustreiber::ResetRun()
{
    // Resetting leaves the same state as a LOW "EN".
    disable();
}

// ---- address decoder
// ------------------------------------------------------------------------------------------

void TBTAdressdekoder::Create()
{
    inherited::Create();
    SetInputCount(8);
    SetOutputCount(1);
    ShortName = "ADEC";
    HasPropertyPage = true;
    HelpContext = 18365;
    // With both ends at 0 a new decoder answers to address 0 alone.
    Low = 0;
    High = 0;
}

AnsiString TBTAdressdekoder::GetDisplayName() const
{
    return Lang3("Adressdekoder", "Address decoder", "Décodeur\rd´adresses");
}

void TBTAdressdekoder::NameInputs()
{
    std::vector<AnsiString> names;
    // The number in the name is the bit position: "A0" weighs 1, "A3" weighs 8.
    AppendNumbered(names, "A", InputCount);
    logic::NamePins(Inputs, names);
}

void TBTAdressdekoder::NameOutputs()
{
    SetOutputNames({"CS"});
}

void TBTAdressdekoder::SetAddressCount(int k)
{
    SetInputCount(k);
    SetOutputCount(1);
    NameInputs();
    NameOutputs();
}

void TBTAdressdekoder::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "ADEC", kClBlack);
}

AnsiString TBTAdressdekoder::GetInfoText() const
{
    // Bounds of 16 and 255 appear as "h0010 - hFF" padded to four digits, that is "h0010 - h00FF".
    return inherited::GetInfoText() + "\rh" + Hex4(Low) + " - h" + Hex4(High);
}

void TBTAdressdekoder::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // Low goes out before High, each as four bytes with the lowest first, whatever the machine's
    // own byte order. 0x1234 is written as 34 12 00 00. LoadFromStream depends on this order and
    // size.
    for (std::uint32_t v : {Low, High}) {
        const std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                       std::uint8_t(v >> 24)};
        writer.Write(bytes, 4);
    }
}

void TBTAdressdekoder::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    std::uint32_t values[2];
    for (std::uint32_t& v : values) {
        std::uint8_t b[4];
        reader.Read(b, 4);
        // Each byte is widened before its shift; as a plain int, a top byte of 128 or more shifted
        // by 24 would not fit.
        v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
            std::uint32_t(b[3]) << 24;
    }
    Low = values[0];
    High = values[1];
    // Any address count up to 16 works.
    RequireFittingPins(*this, InputCount >= 1 && InputCount <= kMaxAddressInputs, OutputCount == 1);
}

int TBTAdressdekoder::EditProperties()
{
    // Decided once before the page opens, so that the row shown and the change applied afterwards
    // follow the same answer.
    const bool structural = !logic::PageRunActive() && !logic::PageRuntimeMode();
    int index = logic::PowerChoiceIndex(InputCount);
    AnsiString lowText = Hex4(Low), highText = Hex4(High);
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    if (structural)
        page.AddComboRow(TranslateU("Eingänge"), index, {"2", "4", "8", "16"}, 64);
    page.AddRangeRow(Translate("Adressbereich") + " [hex]", lowText, highText);
    page.AddOptionsSection(
        VarRef<AnsiString>([this] { return GetLabel(); }, [this](const AnsiString& s) { SetLabel(s); }),
        AdjustableAtRunTime, logic::PageRunActive, logic::PageRuntimeMode);
    const int result = page.ShowModal();
    // The address count is applied whatever way the page was closed, whereas the bounds below need
    // an OK. An index outside the four choices leaves the pins as they are.
    if (structural && index >= 0 && index <= 3) {
        SetAddressCount(logic::kPowerChoices[index]);
    }
    // Only the last four characters of each text count, so both ends lie in 0..65535.
    if (result == kPropOk) {
        Low = HexToWord(lowText);
        High = HexToWord(highText);
    }
    return result;
}

void TBTAdressdekoder::Calculate()
{
    const std::uint32_t a = logic::ReadInputNumber(*this, 0, InputCount);
    // Both ends belong to the range: with 0x10 to 0x1F, address 0x1F sets "CS" and 0x20 clears it.
    // If Low is greater than High, no address matches.
    WriteOutputLogic(0, Low <= a && a <= High);
}

} // namespace mx
