#pragma once
// Screens of a character LCD. A screen is a list of inserts, each placing one formatted item (a fixed text,
// a number of one of eight inputs in one of several notations, a logic word, a bar, the time, the date or an
// input's text) at a row and column; rendering lays them into four lines of 50 characters, later inserts over
// earlier ones.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;

enum TInsertKind : std::uint8_t {
    ikText,
    ikInt,
    ikFixed,
    ikFloat,
    ikExp,
    ikHex,
    ikBool,
    ikBin,
    ikBar,
    ikTime,
    ikDate,
    ikString,
    kInsertKindCount
};

// The kind list's names, by kind index.
const std::array<const char*, kInsertKindCount>& InsertKindNames();

class TInsert {
public:
    std::int32_t Row = 1;
    std::int32_t Column = 1;
    std::uint8_t Kind = ikText;
    // The bound input during a run; unbound inserts show their kind's widest sample.
    std::function<Extended()> Value;
    std::function<AnsiString()> Text;
    AnsiString FixedText = "ABC";
    std::int32_t Channel = 0;
    std::int32_t Digits = 5;
    bool ZeroFill = false;
    bool Signed = true;
    bool RightAlign = true;
    std::int32_t Decimals = 2;
    AnsiString HighText = "HIGH";
    AnsiString LowText = "LOW";

    void Assign(const TInsert& source) { *this = source; }
    // The text the insert shows (may store defaults for empty BIN and %BAR texts).
    AnsiString FormatText();
    AnsiString Describe() const;
    // Row 1-4, column from 1, channel 0-7: anything else comes only from a damaged file and is not drawn.
    bool Placeable() const;
    void WriteToStream(TWriter& writer) const;
    void ReadFromStream(TReader& reader);
};

class TLCDScreen {
public:
    TLCDScreen();
    std::array<AnsiString, 4> Lines; // derived from the inserts by Render, never stored
    std::vector<std::unique_ptr<TInsert>> Inserts;

    void Assign(const TLCDScreen& source);
    void ClearInserts() { Inserts.clear(); }
    // Lays the inserts into Lines; `owners`, when given, gets for each character the insert that wrote it
    // (null where no insert did).
    using LineOwners = std::array<std::vector<const TInsert*>, 4>;
    void Render(LineOwners* owners = nullptr);
    void WriteInserts(TWriter& writer) const;
    void ReadInserts(TReader& reader);
    // Inserts that cannot be drawn (see TInsert::Placeable).
    int UnplaceableCount() const;
};

struct LcdType {
    const char* name;
    int rows;
    int columns;
};
const std::array<LcdType, 13>& LcdTypes();
int LcdTypeRows(int type);
int LcdTypeColumns(int type);
// Display-memory address of row 1-4 for the type.
std::uint8_t LcdLineAddress(int type, int row);

} // namespace mx
