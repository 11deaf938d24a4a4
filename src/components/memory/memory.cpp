/*
 * RAM and ROM components that keep their contents in a byte image, of which the number of address
 * lines decides how much is used. A run starts with ResetRun, which may fill the image from a
 * hexadecimal text file. Each step then forms an address from the input pins, and ShowValue puts
 * the byte on the outputs. Editing goes through one hook shared by all memories and works on a
 * copy until it is accepted. The two classes store image and file settings in different orders, so
 * their load and save methods must be changed in pairs.
 */
#include "components/memory/memory.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QFile>

#include "core/colors.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTRAM)
MX_CLASS_IMPL(TBTROM)

// ---- hexadecimal text

namespace {

// Accepts capital letters only; any other character gives -1, which LoadMemoryHexText treats as a
// separator.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

MemoryEditorHook& EditorHook()
{
    // Created at the first call, so the hook can be set whatever the order of static
    // initialisation.
    static MemoryEditorHook hook;
    return hook;
}

} // namespace

int LoadMemoryHexText(const QString& fileName, std::uint8_t* image, int size)
{
    // Cleared before the file is opened, so bytes the file does not supply are 0, also when it
    // cannot be opened.
    std::fill(image, image + size, std::uint8_t(0));
    QFile file(ResolveDataFile(fileName));
    if (!OpenPlainFile(file, QIODevice::ReadOnly))
        return 0;
    // Read a block at a time, not a line: a file that is no text may have no line break at all. A byte 0 ends
    // the text, so such a file is read no further.
    int n = 0;
    // Lives outside the block loop, so a pair split between two blocks is still joined.
    int high = -1; // a digit whose partner may follow
    while (n < size) {
        const QByteArray block = file.read(64 * 1024);
        if (block.isEmpty())
            break;
        for (qsizetype i = 0; i < block.size() && n < size; ++i) {
            if (block[i] == '\0')
                return n;
            const int digit = HexDigit(block[i]);
            // Two adjacent digits make a byte and a lone digit is dropped: "1A 2 3F" gives 26 and
            // 63.
            if (high >= 0 && digit >= 0) {
                image[n++] = std::uint8_t(high * 16 + digit);
                high = -1;
            } else {
                high = digit;
            }
        }
    }
    return n;
}

bool SaveMemoryHexText(const QString& path, const std::uint8_t* image, int size)
{
    static const char* const hex = "0123456789ABCDEF";
    QByteArray bytes;
    // Four characters for each byte: two digits, CR and LF.
    bytes.reserve(size * 4);
    for (int i = 0; i < size; ++i) {
        bytes += hex[image[i] >> 4];
        bytes += hex[image[i] & 15];
        bytes += "\r\n";
    }
    return WriteFileAtomically(path, bytes);
}

// Hands back the hook that was set before, so a caller can restore it later.
MemoryEditorHook SetMemoryEditorHook(MemoryEditorHook hook)
{
    MemoryEditorHook previous = std::move(EditorHook());
    EditorHook() = std::move(hook);
    return previous;
}

// ---- shared RAM/ROM behaviour

void TBTMemoryBase::Create()
{
    TGrundBT::Create();
    SetOutputCount(kDataBits);
    HasPropertyPage = true;
    WantsTick = false;
    LoadAtStart = false;
    FileName.clear();
    DisplayMode = 0;
    std::fill(Image.begin(), Image.end(), std::uint8_t(0));
}

void TBTMemoryBase::NameOutputs()
{
    // "D7" first.
    for (int i = 0; i < int(Outputs.size()); ++i)
        Outputs[i]->Name = "D" + std::to_string(int(Outputs.size()) - 1 - i);
}

void TBTMemoryBase::PaintSymbol(QPainter& canvas)
{
    TGrundBT::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, GetDisplayName(), Monochrome ? kClBlack : Selected ? kClRed : SymbolColor);
}

AnsiString TBTMemoryBase::GetInfoText() const
{
    AnsiString s = TGrundBT::GetInfoText() + "\r" + std::to_string(MemorySize()) + " Bytes";
    if (LoadAtStart) {
        // Both kinds of slash count, because the stored path may use either; without one the whole
        // name is shown.
        const std::size_t slash = FileName.find_last_of("\\/");
        const AnsiString name = slash == AnsiString::npos ? FileName : FileName.substr(slash + 1);
        if (!name.empty())
            s += "\r" + name;
    }
    return s;
}

int TBTMemoryBase::EditProperties()
{
    const MemoryEditorHook& hook = EditorHook();
    // Without an editor the result is 2, which differs from the accepting result 1, and nothing
    // changes.
    if (!hook)
        return 2;
    MemoryEditorData data;
    data.sizeIndex = AddressLines() - kMinAddressLines;
    data.loadAtStart = LoadAtStart;
    data.fileName = FileName;
    data.displayMode = DisplayMode;
    data.helpContext = HelpContext;
    data.caption = GetLabel();
    data.adjustableAtRunTime = AdjustableAtRunTime;
    data.limited = RunActive() || IsRuntimeMode();
    std::copy_n(Image.begin(), MemorySize(), data.image.begin());
    const int result = hook(data);
    // Only result 1 takes the copy over; otherwise the component stays as it was.
    if (result != 1)
        return result;
    AdjustableAtRunTime = data.adjustableAtRunTime;
    const int lines = std::clamp(data.sizeIndex + kMinAddressLines, kMinAddressLines, kMaxAddressLines);
    // Must come before the image is copied back, because MemorySize depends on the address lines
    // just chosen.
    SetInputCount(InputCountFor(lines));
    LoadAtStart = data.loadAtStart;
    FileName = data.fileName;
    std::copy_n(data.image.begin(), MemorySize(), Image.begin());
    DisplayMode = std::uint8_t(std::clamp(data.displayMode, 0, 2));
    return result;
}

QString TBTMemoryBase::DataFile() const
{
    return ResolveDataFile(FileName);
}

void TBTMemoryBase::ResetRun()
{
    // No byte equals -1, so the first byte shown in a run is written to all outputs.
    LastOutput = -1;
    if (LoadAtStart)
        LoadMemoryHexText(DataFile(), Image.data(), MemorySize());
}

void TBTMemoryBase::CheckCounts() const
{
    // The count decides how many image bytes the record holds: a damaged one must not reach beyond 64 KB.
    const int k = AddressLines();
    RequireFittingPins(*this, k >= kMinAddressLines && k <= kMaxAddressLines, OutputCount == kDataBits);
}

int TBTMemoryBase::ReadAddress() const
{
    int a = 0;
    // The first input has weight 1: HIGH on A0 and A3 gives address 9.
    for (int i = 0; i < AddressLines(); ++i)
        if (ReadInputLogic(i))
            a |= 1 << i;
    return a;
}

void TBTMemoryBase::ShowValue(int value)
{
    if (value == LastOutput)
        return;
    // Bit 0 goes to the last output, matching the names that NameOutputs gives from D7 down.
    for (int i = 0; i < kDataBits; ++i)
        WriteOutputLogic(kDataBits - 1 - i, (value >> i) & 1);
    LastOutput = value;
}

void TBTMemoryBase::WriteImage(TWriter& writer) const { writer.Write(Image.data(), std::size_t(MemorySize())); }

void TBTMemoryBase::ReadImage(TReader& reader) { reader.Read(Image.data(), std::size_t(MemorySize())); }

// ---- RAM

void TBTRAM::Create()
{
    inherited::Create();
    // The 9 inputs beyond the address lines are the data lines and |R/W.
    SetInputCount(kMinAddressLines + 9);
    ShortName = "RAM";
    HelpContext = kHelpContext;
}

void TBTRAM::NameInputs()
{
    const int k = AddressLines();
    if (k < 0)
        return;
    // ReadAddress and Calculate rely on this pin order: address lines, then data lines.
    for (int i = 0; i < k; ++i)
        Inputs[i]->Name = "A" + std::to_string(i);
    for (int i = 0; i < kDataBits; ++i)
        Inputs[k + i]->Name = "Di" + std::to_string(i);
    Inputs[RwInput()]->Name = "|R/W";
}

void TBTRAM::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteBoolean(LoadAtStart);
    writer.WriteString(FileName);
    WriteImage(writer);
}

void TBTRAM::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Must precede ReadImage, which takes its length from the pin count.
    CheckCounts();
    if (version < 2)
        return;
    LoadAtStart = reader.ReadBoolean();
    FileName = reader.ReadString();
    ReadImage(reader);
}

void TBTRAM::ResetRun()
{
    inherited::ResetRun();
    // A run that starts with the line LOW therefore writes nothing until it has been HIGH once.
    PreviousRw = false;
}

void TBTRAM::Calculate()
{
    const bool rw = ReadInputLogic(RwInput());
    // Keeping the last value makes ShowValue do nothing while the line is LOW. Levels 1, 0, 0 read
    // in the first step, write in the second and leave the memory alone in the third.
    int value = LastOutput;
    if (rw) {
        value = Image[std::size_t(ReadAddress())];
    } else if (PreviousRw) {
        // Written on the falling edge; the outputs do not show the written byte in this step.
        int data = 0;
        for (int i = 0; i < kDataBits; ++i)
            if (ReadInputLogic(AddressLines() + i))
                data |= 1 << i;
        Image[std::size_t(ReadAddress())] = std::uint8_t(data);
    }
    ShowValue(value);
    PreviousRw = rw;
}

// ---- ROM

void TBTROM::Create()
{
    inherited::Create();
    // All inputs are address lines here, so ten of them reach 1024 bytes.
    SetInputCount(10);
    ShortName = "ROM";
    HelpContext = kHelpContext;
}

void TBTROM::NameInputs()
{
    for (int i = 0; i < int(Inputs.size()); ++i)
        Inputs[i]->Name = "A" + std::to_string(i);
}

void TBTROM::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    WriteImage(writer);
    writer.WriteBoolean(LoadAtStart);
    writer.WriteString(FileName);
}

void TBTROM::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    CheckCounts();
    // The image is read for every version and comes before the file settings, which are read from
    // version 2 on; in the RAM record it comes last.
    ReadImage(reader);
    if (version < 2)
        return;
    LoadAtStart = reader.ReadBoolean();
    FileName = reader.ReadString();
}

// The byte is looked up in every step, but ShowValue writes the pins only when it differs from the
// last one.
void TBTROM::Calculate() { ShowValue(Image[std::size_t(ReadAddress())]); }

} // namespace mx
