/*
 * Converts between texts, numbers and character codes. The constant writes its output in ResetRun,
 * while the other components read their single input in Calculate and write their single output on
 * each call. The constant's text and the number format are the only settings stored here, each
 * placed directly after the inherited record. Loading therefore has to read in the same order as
 * saving.
 */
#include "components/text/text_convert.h"

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBT_Str_Fest)
MX_CLASS_IMPL(TBT_Str_Value)
MX_CLASS_IMPL(TBTStrFormat)
MX_CLASS_IMPL(TBTStrChr)
MX_CLASS_IMPL(TBTStrASCII)

const TextDesc TBT_Str_Fest::kDesc{"$CNST", "$Const", "CNST", 0, 1, true};
const TextDesc TBT_Str_Value::kDesc{"$VAL", "$Value", "VAL", 1, 1, false};
const TextDesc TBTStrFormat::kDesc{"$FMT", "$Format", "FMT", 1, 1, true};
const TextDesc TBTStrChr::kDesc{"$CHR", "$Character", "CHR", 1, 1, false};
const TextDesc TBTStrASCII::kDesc{"$ASC", "$ASCII", "ASC", 1, 1, false};

// ---- constant

void TBT_Str_Fest::NameOutputs() { SetOutputNames({"$"}); }

// With no Calculate to refresh the output, this write supplies the text for the run.
void TBT_Str_Fest::ResetRun() { WriteOutputString(0, Text); }

int TBT_Str_Fest::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddEditRow(TranslateU("String"), Text, 0, 200);
    AddOptionsTail(page);
    return page.ShowModal();
}

void TBT_Str_Fest::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Text);
}

void TBT_Str_Fest::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The inherited load comes first because it consumes the base record and refuses unsuitable
    // pin counts before the text is read.
    Text = reader.ReadString();
}

AnsiString TBT_Str_Fest::GetInfoText() const { return inherited::GetInfoText() + "\r= \"" + Text + "\""; }

// ---- text to number

void TBT_Str_Value::NameInputs() { SetInputNames({"$"}); }
void TBT_Str_Value::NameOutputs() { SetOutputNames({"V"}); }

void TBT_Str_Value::Calculate() { WriteOutputAnalog(0, StrToValue(ReadInputString(0))); }

// ---- number format

void TBTStrFormat::NameInputs() { SetInputNames({"V"}); }
void TBTStrFormat::NameOutputs() { SetOutputNames({"$"}); }

int TBTStrFormat::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddFormatRow(TranslateU("Format"), Format);
    AddOptionsTail(page);
    return page.ShowModal();
}

void TBTStrFormat::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Format.WriteToStream(writer);
}

void TBTStrFormat::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Format reads back what its own WriteToStream wrote; changing one side alone would shift
    // everything read after it.
    Format.ReadFromStream(reader);
}

void TBTStrFormat::Calculate() { WriteOutputString(0, Format.FormatValue(double(ReadInputAnalog(0)))); }

// ---- character codes

void TBTStrChr::NameInputs() { SetInputNames({"ASC"}); }
void TBTStrChr::NameOutputs() { SetOutputNames({"$CHR"}); }

// The mask keeps the low byte, so a word of 321 (256 + 65) gives "A".
void TBTStrChr::Calculate()
{
    // Code 0 gives a one-byte text holding 0, not an empty text.
    WriteOutputString(0, AnsiString(1, char(ReadInputWord(0) & 0xFF)));
}

void TBTStrASCII::NameInputs() { SetInputNames({"$CHR"}); }
void TBTStrASCII::NameOutputs() { SetOutputNames({"ASC"}); }

void TBTStrASCII::Calculate()
{
    const AnsiString s = ReadInputString(0);
    // An empty text gives 0, the same as a text starting with byte 0. The unsigned cast keeps high
    // bytes positive: 0xE4 gives 228, not -28.
    WriteOutputAnalog(0, s.empty() ? 0 : Extended(static_cast<unsigned char>(s[0])));
}

} // namespace mx
