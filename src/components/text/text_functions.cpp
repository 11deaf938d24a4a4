/*
 * Implements byte-string operations as free functions and wraps them in components that read their
 * pins, call one operation and write the result. The functions turn positions into 0-based offsets
 * and deal with out-of-range values before touching the string, since the standard library throws
 * for a start beyond the end. Outputs depend on the present inputs alone. The join component also
 * has a variable pin count, chosen on its page and held to its own limits when a sheet is loaded.
 */
#include "components/text/text_functions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/property_page.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTStrPlus)
MX_CLASS_IMPL(TBTStrCopy)
MX_CLASS_IMPL(TBTStrReplace)
MX_CLASS_IMPL(TBTStrCompare)
MX_CLASS_IMPL(TBTStrInsert)
MX_CLASS_IMPL(TBTStrLength)
MX_CLASS_IMPL(TBTStrPos)
MX_CLASS_IMPL(TBTStrTrim)
MX_CLASS_IMPL(TBTStrUpper)
MX_CLASS_IMPL(TBTStrIndex)
MX_CLASS_IMPL(TBTStrDelete)

const TextDesc TBTStrPlus::kDesc{"$ADD", "$Add", "ADD", 2, 1, true};
const TextDesc TBTStrCopy::kDesc{"$C", "$Copy", "COPY", 3, 1, false};
const TextDesc TBTStrReplace::kDesc{"$RPL", "$Replace", "RPLCE", 5, 1, false};
const TextDesc TBTStrCompare::kDesc{"$CMP", "$Compare", "CMP", 2, 3, false};
const TextDesc TBTStrInsert::kDesc{"$INS", "$Insert", "INS", 3, 1, false};
const TextDesc TBTStrLength::kDesc{"$LEN", "$Length", "LEN", 1, 1, false};
const TextDesc TBTStrPos::kDesc{"$POS", "$Position", "POS", 2, 1, false};
const TextDesc TBTStrTrim::kDesc{"$TRM", "$Trim", "TRIM", 3, 1, false};
const TextDesc TBTStrUpper::kDesc{"$UPP", "$Upper", "UPP", 2, 1, false};
const TextDesc TBTStrIndex::kDesc{"$Idx", "$Index", "INDX", 2, 1, false};
const TextDesc TBTStrDelete::kDesc{"$DEL", "$Delete", "DEL", 3, 1, false};

// ---- byte operations

namespace text {

// Copy("ABCDE", 2, 3) gives "BCD"; a count running past the end is cut there by substr. The
// position must not be negative, because only 0 is mapped to 1.
AnsiString Copy(const AnsiString& s, int position, int count)
{
    // Zeroing the count makes the function return before substr, which would throw for a start
    // beyond the end.
    if (int(s.size()) < position)
        count = 0;
    if (position == 0)
        position = 1;
    if (count <= 0)
        return {};
    return s.substr(std::size_t(position - 1), std::size_t(count));
}

AnsiString Insert(const AnsiString& s, const AnsiString& ins, int position)
{
    // The position is clamped rather than refused: 0 or less inserts in front, and one beyond the
    // end appends. Insert("ABC", "x", 2) gives "AxBC".
    const std::size_t at = std::min(std::size_t(std::max(position, 1) - 1), s.size());
    AnsiString r = s;
    r.insert(at, ins);
    return r;
}

AnsiString Delete(const AnsiString& s, int position, int count)
{
    // Out-of-range positions leave the text as it is and keep erase from throwing. A count past
    // the end is allowed: erase stops there. Delete("ABCDE", 2, 3) gives "AE".
    if (position <= 0 || count <= 0 || std::size_t(position) > s.size())
        return s;
    AnsiString r = s;
    r.erase(std::size_t(position - 1), std::size_t(count));
    return r;
}

AnsiString Replace(const AnsiString& s, const AnsiString& from, const AnsiString& to, bool all,
                   bool caseSensitive)
{
    if (from.empty() || s.empty())
        return s;
    // The case-insensitive search compares the locale's upper-case forms; the copied text keeps its case.
    const AnsiString hay = caseSensitive ? s : AnsiUpperCase(s);
    // Hits are found in hay but used as offsets into s, so the upper-cased form has to match s
    // byte for byte in length.
    const AnsiString needle = caseSensitive ? from : AnsiUpperCase(from);
    AnsiString out;
    std::size_t at = 0;
    while (at <= hay.size()) {
        const std::size_t hit = hay.find(needle, at);
        if (hit == AnsiString::npos)
            break;
        out.append(s, at, hit - at);
        out += to;
        // The search resumes behind the match in the source, so inserted text is not searched
        // again and the loop ends even if to contains from. Replacing all "aa" by "a" in "aaaa"
        // takes hits at 0 and 2 and gives "aa".
        at = hit + needle.size();
        if (!all)
            break;
    }
    // Appends what follows the last hit, which is the whole text when nothing was found.
    out.append(s, std::min(at, s.size()), AnsiString::npos);
    return out;
}

int Pos(const AnsiString& sub, const AnsiString& s)
{
    // find would report an empty text at offset 0, which would become position 1. Otherwise the
    // offset is raised by one: "LL" in "HELLO" is found at 2 and gives 3.
    if (sub.empty())
        return 0;
    const std::size_t at = s.find(sub);
    return at == AnsiString::npos ? 0 : int(at) + 1;
}

AnsiString Trim(const AnsiString& s, bool left, bool right)
{
    // Blank covers the space and all control bytes, including 0. Without the unsigned cast, bytes
    // from 128 up could be negative and be trimmed too.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t b = 0;
    std::size_t e = s.size();
    if (left)
        while (b < e && blank(s[b]))
            ++b;
    // The bound is b, not 0, so an all-blank text already consumed from the left gives an empty
    // result instead of a negative length.
    if (right)
        while (e > b && blank(s[e - 1]))
            --e;
    return s.substr(b, e - b);
}

// Only the 26 unaccented letters change, independent of the locale, unlike the upper-casing used
// by Replace.
AnsiString AsciiCase(const AnsiString& s, bool upper)
{
    AnsiString r = s;
    for (char& c : r) {
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return r;
}

} // namespace text

// ---- join

void TBTStrPlus::NameInputs() { NameNumbered(Inputs, "$", 1); }
void TBTStrPlus::NameOutputs() { SetOutputNames({"$"}); }

bool TBTStrPlus::InputsFit() const
{
    // Replaces the base check for one exact count, since any number of inputs in this range is
    // valid.
    return InputCount >= kMinInputs && InputCount <= kMaxInputs;
}

int TBTStrPlus::EditProperties()
{
    std::vector<AnsiString> items;
    for (int i = kMinInputs; i <= kMaxInputs; ++i)
        items.push_back(std::to_string(i));
    // The list starts at kMinInputs, so 5 inputs select index 3, and adding kMinInputs afterwards
    // gives 5 again.
    int index = std::clamp(InputCount - kMinInputs, 0, kMaxInputs - kMinInputs);
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    // Without this row the index cannot change, so the count computed below equals a valid
    // InputCount and the pins stay untouched.
    if (!TextPageLimited())
        page.AddComboRow(TranslateU("Eingänge"), index, items, 64);
    const int result = page.ShowModal();
    // Applied whatever the result: a cancelled page left the index as it was.
    const int count = std::clamp(index, 0, kMaxInputs - kMinInputs) + kMinInputs;
    if (count != InputCount)
        SetInputCount(count);
    return result;
}

void TBTStrPlus::Calculate()
{
    AnsiString s;
    // Joins in pin order, over the pins present, with no separator; empty inputs add nothing.
    for (int k = 0; k < int(Inputs.size()); ++k)
        s += ReadInputString(k);
    WriteOutputString(0, s);
}

// ---- copy

void TBTStrCopy::NameInputs() { SetInputNames({"$", "P", "N"}); }
void TBTStrCopy::NameOutputs() { SetOutputNames({"$"}); }
void TBTStrCopy::Calculate()
{
    const AnsiString s = ReadInputString(0);
    const int p = ReadInputWord(1);
    const int n = ReadInputWord(2);
    WriteOutputString(0, text::Copy(s, p, n));
}

// ---- replace

void TBTStrReplace::NameInputs() { SetInputNames({"$", "$Old", "$New", "All", "CS"}); }
void TBTStrReplace::NameOutputs() { SetOutputNames({"$"}); }
void TBTStrReplace::Calculate()
{
    const AnsiString s = ReadInputString(0);
    const AnsiString from = ReadInputString(1);
    const AnsiString to = ReadInputString(2);
    const bool all = ReadInputLogic(3);
    const bool cs = ReadInputLogic(4);
    WriteOutputString(0, text::Replace(s, from, to, all, cs));
}

// ---- compare

void TBTStrCompare::NameInputs() { SetInputNames({"$A", "$B"}); }
void TBTStrCompare::NameOutputs() { SetOutputNames({"A>B", "A=B", "A<B"}); }
void TBTStrCompare::Calculate()
{
    // std::string compares by unsigned byte value (char_traits<char>::compare uses memcmp semantics).
    const int c = ReadInputString(0).compare(ReadInputString(1));
    // Exactly one of the three outputs is HIGH. A text that is the beginning of a longer one
    // counts as smaller, so "AB" against "ABC" sets "A<B".
    WriteOutputLogic(0, c > 0);
    WriteOutputLogic(1, c == 0);
    WriteOutputLogic(2, c < 0);
}

// ---- insert

void TBTStrInsert::NameInputs() { SetInputNames({"$", "$Ins", "Pos"}); }
void TBTStrInsert::NameOutputs() { SetOutputNames({"$"}); }
void TBTStrInsert::Calculate()
{
    const AnsiString s = ReadInputString(0);
    const AnsiString ins = ReadInputString(1);
    WriteOutputString(0, text::Insert(s, ins, ReadInputWord(2)));
}

// ---- length

void TBTStrLength::NameInputs() { SetInputNames({"$"}); }
void TBTStrLength::NameOutputs() { SetOutputNames({"L"}); }
// Counts bytes, including any zero bytes inside the text.
void TBTStrLength::Calculate() { WriteOutputAnalog(0, Extended(ReadInputString(0).size())); }

// ---- position

void TBTStrPos::NameInputs() { SetInputNames({"$M", "$S"}); }
void TBTStrPos::NameOutputs() { SetOutputNames({"Pos"}); }
void TBTStrPos::Calculate()
{
    const AnsiString m = ReadInputString(0);
    // The pins name the searched text first, whereas text::Pos takes the sought text first, hence
    // the swapped order.
    WriteOutputAnalog(0, text::Pos(ReadInputString(1), m));
}

// ---- trim

void TBTStrTrim::NameInputs() { SetInputNames({"$", "L", "R"}); }
void TBTStrTrim::NameOutputs() { SetOutputNames({"$"}); }
void TBTStrTrim::Calculate()
{
    const AnsiString s = ReadInputString(0);
    const bool left = ReadInputLogic(1);
    const bool right = ReadInputLogic(2);
    WriteOutputString(0, text::Trim(s, left, right));
}

// ---- case

void TBTStrUpper::NameInputs() { SetInputNames({"$", "U/L"}); }
void TBTStrUpper::NameOutputs() { SetOutputNames({"$"}); }
void TBTStrUpper::Calculate()
{
    const AnsiString s = ReadInputString(0);
    // HIGH on "U/L" selects upper case, LOW lower case.
    WriteOutputString(0, text::AsciiCase(s, ReadInputLogic(1)));
}

// ---- index

void TBTStrIndex::NameInputs() { SetInputNames({"$", "[i]"}); }
void TBTStrIndex::NameOutputs() { SetOutputNames({"$Chr"}); }
void TBTStrIndex::Calculate()
{
    const AnsiString s = ReadInputString(0);
    const int i = ReadInputWord(1);
    // An index of 0 or beyond the length gives an empty text. The lower bound is tested first, so
    // i - 1 is not formed from 0.
    WriteOutputString(0, i >= 1 && std::size_t(i) <= s.size() ? AnsiString(1, s[std::size_t(i - 1)])
                                                               : AnsiString());
}

// ---- delete

void TBTStrDelete::NameInputs() { SetInputNames({"$", "P", "N"}); }
void TBTStrDelete::NameOutputs() { SetOutputNames({"$"}); }
void TBTStrDelete::Calculate()
{
    const AnsiString s = ReadInputString(0);
    const int p = ReadInputWord(1);
    // Position 0 passes the text unchanged (unlike Copy); N is read only otherwise.
    if (p == 0) {
        WriteOutputString(0, s);
        return;
    }
    // Positions past the end and a count of 0 are handled in text::Delete, which returns the text
    // unchanged.
    WriteOutputString(0, text::Delete(s, p, ReadInputWord(2)));
}

} // namespace mx
