/*
 * Runs three text components: a first-in, first-out character buffer, a multiplexer and a hold
 * stage. The buffer acts on falling edges and therefore remembers the last input levels, while the
 * hold stage follows the level of its control input. Both keep their text in an ini section of
 * their own, and loading also rewrites the outputs so that they match the restored text before the
 * next calculation. The multiplexer stores no text; its channel setting is derived from the number
 * of inputs.
 */
#include "components/text/text_buffer.h"

#include <algorithm>
#include <string>

#include "core/property_page.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTStrBuffer)
MX_CLASS_IMPL(TBTStrMux)
MX_CLASS_IMPL(TBTStrHold)

const TextDesc TBTStrBuffer::kDesc{"$BUF", "$Buffer", "BUFFER", 5, 2, false};
const TextDesc TBTStrMux::kDesc{"$MUX", "$Multiplexer", "MUX", 4, 1, true};
const TextDesc TBTStrHold::kDesc{"$HLD", "$Hold", "HOLD", 2, 1, false};

namespace {

// Saving and loading must build the same name: sheet path "Main" and designator "U1" give
// "Main.U1".
QString Section(const AnsiString& sheetPath, const TIOBauteil& c) { return AnsiToQ(sheetPath + "." + c.Designator()); }

AnsiString ReadKey(IniFile& file, const QString& section, const char* key)
{
    return QToAnsi(file.ReadString(section, QString::fromLatin1(key)));
}

// One enable input, k select inputs and 2^k data inputs: 1+1+2, 1+2+4, 1+3+8 and 1+4+16.
constexpr int kMuxInputs[4] = {4, 7, 12, 21};

} // namespace

// ---- buffer

void TBTStrBuffer::NameInputs() { SetInputNames({"$", "|W", "|R", "/CLR", "N"}); }
void TBTStrBuffer::NameOutputs() { SetOutputNames({"$Buf", "$Data"}); }

void TBTStrBuffer::ResetRun()
{
    BufferText.clear();
    DataText.clear();
    PreviousWrite = false;
    PreviousRead = false;
    WriteOutputString(0, {});
    WriteOutputString(1, {});
}

void TBTStrBuffer::Calculate()
{
    const bool w = ReadInputLogic(kWrite);
    const bool r = ReadInputLogic(kRead);
    const int n = ReadInputWord(kCount);
    // Clear comes before both edges and also forgets their levels. A write input that is HIGH when
    // clear ends counts as a rising edge, so its next fall appends text.
    if (!ReadInputLogic(kClear)) {
        ResetRun();
        return;
    }
    if (w != PreviousWrite) {
        // The level is noted on both edges; otherwise the next fall would go unnoticed.
        PreviousWrite = w;
        if (!w)
            BufferText += ReadInputString(kText);
    }
    if (r != PreviousRead) {
        PreviousRead = r;
        if (!r) {
            // With "ABCDE" and N = 3 a read gives "ABC" and leaves "DE"; the next gives "DE".
            // Writing is handled first, so text appended in the same step can be read at once.
            const std::size_t take = std::min(std::size_t(n), BufferText.size());
            DataText = BufferText.substr(0, take);
            WriteOutputString(1, DataText);
            BufferText.erase(0, take);
        }
    }
    // Written after the read, so the output shows what remains.
    WriteOutputString(0, BufferText);
}

void TBTStrBuffer::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = Section(sheetPath, *this);
    file.WriteString(section, QStringLiteral("Buffer"), AnsiToQ(BufferText));
    file.WriteString(section, QStringLiteral("Data"), AnsiToQ(DataText));
}

void TBTStrBuffer::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = Section(sheetPath, *this);
    BufferText = ReadKey(file, section, "Buffer");
    DataText = ReadKey(file, section, "Data");
    WriteOutputString(0, BufferText);
    WriteOutputString(1, DataText);
}

// ---- multiplexer

void TBTStrMux::Create()
{
    inherited::Create();
    SetChannels(0);
}

AnsiString TBTStrMux::GetDisplayName() const
{
    return LanguageIndex() == kFrench ? QToAnsi(QStringLiteral("$Multipléxeur")) : AnsiString("$Multiplexer");
}

int TBTStrMux::SelectCount() const
{
    for (int k = 0; k < 4; ++k)
        if (InputCount == kMuxInputs[k])
            return k + 1;
    // 0 marks an input count that fits none of the four sizes; NameInputs then leaves the names
    // alone.
    return 0;
}

void TBTStrMux::SetChannels(int index)
{
    index = std::clamp(index, 0, 3);
    SetOutputCount(1);
    if (InputCount != kMuxInputs[index])
        SetInputCount(kMuxInputs[index]);
    // The names follow the pin count, because NameInputs works out the layout from it.
    NameInputs();
    NameOutputs();
}

void TBTStrMux::NameInputs()
{
    const int k = SelectCount();
    if (k == 0)
        return;
    Inputs[0]->Name = "EN";
    for (int i = 0; i < k; ++i)
        Inputs[1 + i]->Name = "S" + std::to_string(i);
    for (int j = 0; 1 + k + j < InputCount; ++j)
        Inputs[1 + k + j]->Name = "$" + std::to_string(j);
}

void TBTStrMux::NameOutputs() { SetOutputNames({"$"}); }

void TBTStrMux::ResetRun() { WriteOutputString(0, {}); }

void TBTStrMux::Calculate()
{
    const int k = SelectCount();
    const bool enabled = ReadInputLogic(0);
    int d = 0;
    // S0 has weight 1. With k = 2 and only S1 HIGH, d is 2 and input 1 + 2 + 2 = 5 is read, the
    // one named "$2".
    for (int i = 0; i < k; ++i)
        if (ReadInputLogic(1 + i))
            d |= 1 << i;
    WriteOutputString(0, enabled ? ReadInputString(1 + k + d) : AnsiString());
}

int TBTStrMux::EditProperties()
{
    int index = std::max(SelectCount() - 1, 0);
    TPropPage page;
    page.Caption = ShortName;
    page.HelpContext = HelpContext;
    // Without this row index keeps the present setting, so SetChannels leaves a valid pin count
    // unchanged.
    if (!TextPageLimited())
        page.AddComboRow(TranslateU("Kanäle"), index, {"2", "4", "8", "16"}, 64);
    const int result = page.ShowModal();
    SetChannels(index);
    return result;
}

// ---- hold

void TBTStrHold::NameInputs() { SetInputNames({"$", "/Hld"}); }
void TBTStrHold::NameOutputs() { SetOutputNames({"$"}); }

void TBTStrHold::ResetRun()
{
    WriteOutputString(0, {});
    HeldText.clear();
}

void TBTStrHold::Calculate()
{
    // While "/Hld" is HIGH the text passes through; LOW freezes the last one.
    if (ReadInputLogic(1))
        HeldText = ReadInputString(0);
    WriteOutputString(0, HeldText);
}

void TBTStrHold::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteString(Section(sheetPath, *this), QStringLiteral("Hold"), AnsiToQ(HeldText));
}

void TBTStrHold::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    HeldText = ReadKey(file, Section(sheetPath, *this), "Hold");
    // Shows the restored text even if "/Hld" is LOW and no new text is taken.
    WriteOutputString(0, HeldText);
}

} // namespace mx
