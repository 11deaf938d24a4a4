/*
 * Splits a text at a separator, joins several texts with one, and turns characters into byte
 * values and back. Splitter and joiner share a base that edits and stores the separator and checks
 * the pin counts, while the byte converter stands alone with one text pin besides the byte pins on
 * each side. Numbered outputs lie in reverse: index 0 bears the highest number, so the naming and
 * the calculation of a class must use the same mapping.
 */
#include "components/text/text_parts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TBTStrParts)
MX_CLASS_IMPL(TBTStrCSV)
MX_CLASS_IMPL(TBTStrBytes)

const TextDesc TBTStrParts::kDesc{"$Part", "$Part", "PART", 1, 4, true};
const TextDesc TBTStrCSV::kDesc{"$CSV", "$CSV", "$CSV", 4, 1, true};
const TextDesc TBTStrBytes::kDesc{"$BYTES", "$Bytes", "$Bytes", 9, 9, true};

std::vector<AnsiString> SeparatorItems()
{
    static const char* const hex = "0123456789ABCDEF";
    std::vector<AnsiString> items;
    items.reserve(256);
    // The position in this list is the character code: the dialog hands the chosen index straight
    // back as Separator, so all 256 codes must stay in order.
    for (int c = 0; c < 256; ++c) {
        AnsiString s = "$";
        s += hex[c >> 4];
        s += hex[c & 15];
        s += " - ";
        s += char(c);
        items.push_back(s);
    }
    return items;
}

namespace {

std::vector<AnsiString> CountItems(int from, int to)
{
    std::vector<AnsiString> items;
    for (int i = from; i <= to; ++i)
        items.push_back(std::to_string(i));
    return items;
}

} // namespace

// ---- separator and count

// One side has one pin, the other Count() pins.
bool TBTSeparatedText::InputsFit() const
{
    // A description with one output marks the joiner, whose inputs are counted; otherwise the
    // outputs are counted and exactly one input is required.
    return Desc().outputs != 1 ? InputCount == 1 : Count() >= kMinCount && Count() <= kMaxCount;
}

bool TBTSeparatedText::OutputsFit() const
{
    return Desc().outputs != 1 ? Count() >= kMinCount && Count() <= kMaxCount : OutputCount == 1;
}

int TBTSeparatedText::EditProperties()
{
    // Parts counts outputs (row width 120), CSV counts inputs (width 64).
    const bool outputs = Desc().outputs != 1;
    const int width = outputs ? 120 : 64;
    int sep = Separator;
    // The row works with an index from 0, so a count of 4 is shown as index 2.
    int index = std::clamp(Count() - kMinCount, 0, kMaxCount - kMinCount);
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddComboRow(TranslateU("Trennzeichen"), sep, SeparatorItems(), width);
    // On a limited page the index keeps its starting value, so a count within 2 to 16 comes back
    // unchanged and SetCount() is not called.
    if (!TextPageLimited()) {
        page.AddComboRow(TranslateU(outputs ? "Ausgänge" : "Eingänge"), index, CountItems(kMinCount, kMaxCount),
                         width);
        AddOptionsTail(page);
    }
    const int result = page.ShowModal();
    const int count = std::clamp(index, 0, kMaxCount - kMinCount) + kMinCount;
    if (count != Count())
        SetCount(count);
    Separator = std::clamp(sep, 0, 255);
    return result;
}

void TBTSeparatedText::SaveToStream(TWriter& writer)
{
    TBTTextBase::SaveToStream(writer);
    // The separator follows the data of the base class; LoadFromStream() reads in the same order.
    writer.WriteInteger(std::int32_t(Separator));
}

void TBTSeparatedText::LoadFromStream(TReader& reader, int version)
{
    TBTTextBase::LoadFromStream(reader, version);
    // A separator is a character code; anything else is a damaged record.
    Separator = ReadChoice(reader, 256, UnknownChoice::Refuse, TranslateU("Trennzeichen"));
}

// ---- parts

void TBTStrParts::NameInputs() { SetInputNames({"$"}); }

void TBTStrParts::NameOutputs()
{
    const int n = int(Outputs.size());
    // With four outputs, index 0 is named "$4" and index 3 is named "$1".
    for (int j = 0; j < n; ++j)
        Outputs[j]->Name = "$" + std::to_string(n - j);
}

void TBTStrParts::Calculate()
{
    const char sep = char(Separator);
    const int n = int(Outputs.size());
    AnsiString rest = ReadInputString(0);
    AnsiString part;
    // With ';' and three outputs, "a;b;c;d" gives "a" on $1, "b" on $2 and "c;d" on $3.
    for (int k = 1; k <= n; ++k) {
        const std::size_t p = rest.find(sep);
        if (p == AnsiString::npos) {
            part = rest;
            // With the rest emptied, the outputs after this one receive an empty text instead of
            // keeping an old part.
            rest.clear();
        } else {
            part = rest.substr(0, p);
            rest.erase(0, p + 1);
        }
        if (k == n && !rest.empty())
            part += sep + rest; // the last output takes everything that is left
        // "$k" is output n - k.
        WriteOutputString(n - k, part);
    }
}

// ---- CSV

void TBTStrCSV::NameInputs() { NameNumbered(Inputs, "$", 1); }
void TBTStrCSV::NameOutputs() { SetOutputNames({"$"}); }

void TBTStrCSV::Calculate()
{
    AnsiString s;
    for (int k = 0; k < int(Inputs.size()); ++k) {
        // The separator goes between inputs only, and an empty input keeps its place: "a", "" and
        // "b" give "a;;b".
        if (k > 0)
            s += char(Separator);
        s += ReadInputString(k);
    }
    WriteOutputString(0, s);
}

// ---- bytes

bool TBTStrBytes::InputsFit() const
{
    return InputCount >= 2 && InputCount <= kMaxBytes + 1;
}

bool TBTStrBytes::OutputsFit() const
{
    return OutputCount >= 2 && OutputCount <= kMaxBytes + 1;
}

void TBTStrBytes::NameInputs()
{
    if (Inputs.empty())
        return;
    Inputs[0]->Name = "$IN";
    for (int k = 1; k < int(Inputs.size()); ++k)
        Inputs[k]->Name = "B" + std::to_string(k);
}

void TBTStrBytes::NameOutputs()
{
    // The number of byte outputs is also the index of the text output, which comes last; it is -1
    // when there are no outputs.
    const int b = int(Outputs.size()) - 1;
    if (b < 0)
        return;
    Outputs[b]->Name = "$OUT";
    for (int j = 0; j < b; ++j)
        Outputs[j]->Name = "B" + std::to_string(b - j);
}

int TBTStrBytes::EditProperties()
{
    int inputs = std::clamp(ByteInputs(), 1, kMaxBytes);
    int outputs = std::clamp(ByteOutputs(), 1, kMaxBytes);
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    if (!TextPageLimited()) {
        page.AddSpinRow(TranslateU("Eingänge"), inputs, 1, kMaxBytes, 80);
        page.AddSpinRow(TranslateU("Ausgänge"), outputs, 1, kMaxBytes, 80);
        AddOptionsTail(page);
    }
    const int result = page.ShowModal();
    outputs = std::clamp(outputs, 1, kMaxBytes);
    inputs = std::clamp(inputs, 1, kMaxBytes);
    // The dialog counts byte pins only, so the text pin is added again here.
    if (outputs + 1 != OutputCount)
        SetOutputCount(outputs + 1);
    if (inputs + 1 != InputCount)
        SetInputCount(inputs + 1);
    return result;
}

void TBTStrBytes::Calculate()
{
    const int b = ByteOutputs();
    const int a = ByteInputs();
    const AnsiString s = ReadInputString(0);
    for (int i = 1; i <= b; ++i) {
        // Outputs past the end of the text give 0. The cast keeps codes above 127 positive: 0xE4
        // gives 228, not -28.
        const Extended code = std::size_t(i) <= s.size() ? static_cast<unsigned char>(s[std::size_t(i - 1)]) : 0;
        WriteOutputAnalog(b - i, code); // "Bi" is output b - i
    }
    AnsiString t;
    for (int k = 1; k <= a; ++k) {
        Extended v = ReadInputAnalog(k);
        if (v > 255)
            v = 255;
        // Written as a negation so that a value that is not a number also becomes 0 before it is
        // rounded.
        if (!(v >= 0))
            v = 0;
        // Each byte input adds one character, a 0 included, so the text is as long as the number
        // of byte inputs.
        t += char(RoundEven(v));
    }
    WriteOutputString(b, t);
}

} // namespace mx
