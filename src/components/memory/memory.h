#pragma once
// RAM and ROM of 256 bytes to 64 KB with 8-bit data. The image lives in the component and is stored with it
// in the project; optionally it is replaced at every run start and stop by a hexadecimal text file (one line
// "FF" per byte). The RAM writes on the HIGH-to-LOW edge of "|R/W" and reads while it is HIGH.

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "core/grundbt.h"

namespace mx {

constexpr int kMemoryImageSize = 65536;
constexpr int kMinAddressLines = 8;
constexpr int kMaxAddressLines = 16;

// The hexadecimal text reader: the name goes through ResolveDataFile; the first `size` bytes of the image are
// cleared and filled from pairs of upper-case hexadecimal digits, line by line (any other character, a
// lower-case digit or a single digit is skipped; a byte 0 ends the text). Returns the number of bytes read; a
// file that cannot be opened reads as empty.
int LoadMemoryHexText(const QString& fileName, std::uint8_t* image, int size);
// One line of two upper-case digits per byte, CR LF after each. False when the file cannot be written.
bool SaveMemoryHexText(const QString& path, const std::uint8_t* image, int size);

// What the memory contents editor shows and changes.
struct MemoryEditorData {
    int sizeIndex = 0; // memory size 2^(sizeIndex + 8)
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(kMemoryImageSize, 0);
    bool loadAtStart = false;
    AnsiString fileName;
    int displayMode = 0; // 0 hexadecimal, 1 single bits, 2 decimal
    int helpContext = 0;
    AnsiString caption;
    bool adjustableAtRunTime = false;
    // During a run and in a compiled program the size cannot change and the run-time flag is hidden.
    bool limited = false;
};

// The editor lives with the widgets; the shell installs it. The hook returns the dialog's modal result (1 OK,
// 2 cancel) and changes the data only on OK. Without a hook the page answers cancel.
using MemoryEditorHook = std::function<int(MemoryEditorData& data)>;
// Installs the hook and returns the previous one.
MemoryEditorHook SetMemoryEditorHook(MemoryEditorHook hook);

// Shared behaviour of RAM and ROM; not a class of its own in the registry.
class TBTMemoryBase : public TGrundBT {
public:
    static constexpr int kDataBits = 8;

    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;

    // Number of address lines, from the input count.
    virtual int AddressLines() const = 0;
    int MemorySize() const { return 1 << AddressLines(); }
    // The hexadecimal file run start loads: the stored name as ResolveDataFile finds it (the compiler copies
    // the same).
    QString DataFile() const;

    std::int32_t LastOutput = -1;
    std::vector<std::uint8_t> Image = std::vector<std::uint8_t>(kMemoryImageSize, 0);
    std::uint8_t DisplayMode = 0;
    bool LoadAtStart = false;
    AnsiString FileName;

protected:
    TBTMemoryBase() = default;
    // The input count for k address lines.
    virtual int InputCountFor(int addressLines) const = 0;
    // Refuses a base record whose counts give no memory of 256 bytes to 64 KB.
    void CheckCounts() const;
    int ReadAddress() const;
    void ShowValue(int value);
    void WriteImage(TWriter& writer) const;
    void ReadImage(TReader& reader);
};

class TBTRAM : public TBTMemoryBase {
    MX_CLASS(TBTRAM, TBTMemoryBase)
public:
    static constexpr int kHelpContext = 18385;
    TBTRAM() = default;
    void Create() override;
    AnsiString GetDisplayName() const override { return "RAM"; }
    void NameInputs() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    int AddressLines() const override { return InputCount - 9; }
    int RwInput() const { return InputCount - 1; }

    bool PreviousRw = false;

protected:
    int InputCountFor(int addressLines) const override { return addressLines + 9; }
};

class TBTROM : public TBTMemoryBase {
    MX_CLASS(TBTROM, TBTMemoryBase)
public:
    static constexpr int kHelpContext = 18390;
    TBTROM() = default;
    void Create() override;
    AnsiString GetDisplayName() const override { return "ROM"; }
    void NameInputs() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    int AddressLines() const override { return InputCount; }

protected:
    int InputCountFor(int addressLines) const override { return addressLines; }
};

} // namespace mx
