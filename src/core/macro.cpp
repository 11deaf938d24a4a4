#include "core/macro.h"

#include <QBuffer>
#include <QFileDevice>

#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TMakro)
MX_CLASS_IMPL(TBTPin)

// ---- TMakro ---------------------------------------------------------------------------------------------------

TMakro::TMakro() : m_inner(std::make_unique<TPlatine>()) { m_inner->OwnerMacro = this; }

TMakro::~TMakro() = default;

void TMakro::Create()
{
    inherited::Create();
    Sheet = m_inner.get();
    SetMacroPinCount(2);
    HasPropertyPage = true;
    HelpContext = 13010;
    ShortName = "MCR";
}

void TMakro::SetMacroPinCount(int k)
{
    if (k < 0)
        k = 0;
    if (k % 2 != 0)
        ++k;
    PinTotal = k;
    SetInputCount(k / 2);
    SetOutputCount(k / 2);
}

void TMakro::SetMacroPinName(int i, const AnsiString& name)
{
    const AnsiString cut = name.substr(0, 10);
    if (i >= 1 && i <= PinTotal / 2 && i - 1 < InputCount)
        Inputs[i - 1]->Name = cut;
    else if (i > PinTotal / 2 && i - 1 - InputCount >= 0 && i - 1 - InputCount < OutputCount)
        Outputs[i - 1 - InputCount]->Name = cut;
}

AnsiString TMakro::GetDisplayName() const
{
    if (!Name.empty())
        return Name;
    return LanguageIndex() == 0 ? "Makro" : "Macro";
}

AnsiString TMakro::GetInfoText() const
{
    return GetDisplayName() + " " + std::to_string(Number) + "\r" + Name;
}

void TMakro::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Name);
    if (OnSave) {
        OnSave(this, writer);
        return;
    }
    // Without a panel the design block still keeps its shape: form -2, no element, empty bounds.
    writer.WriteInteger(std::int32_t(-2));
    writer.WriteInteger(std::int32_t(0));
    writer.WriteBoolean(false);
    for (int i = 0; i < 5; ++i)
        writer.WriteInteger(std::int32_t(0));
    m_inner->WriteSheet(writer.Stream(), writer, false);
}

void TMakro::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    Name = reader.ReadString().substr(0, 10);
    if (OnLoad) {
        OnLoad(this, reader, version);
        return;
    }
    const int form = reader.ReadInteger();
    if (form == -2 || form == -1) {
        reader.ReadInteger();
        reader.ReadBoolean();
        for (int i = 0; i < 4; ++i)
            reader.ReadInteger();
        if (form == -2)
            reader.ReadInteger();
    } else {
        for (int i = 0; i < 3; ++i)
            reader.ReadInteger();
    }
    m_inner->ReadSheet(reader.Stream(), reader, version);
    m_inner->SelectAll(false);
    int pins = 0;
    for (auto& obj : m_inner->Objects())
        if (dynamic_cast<TBTPin*>(obj.get()))
            ++pins;
    SetMacroPinCount(pins);
    for (auto& obj : m_inner->Objects())
        if (auto* pin = dynamic_cast<TBTPin*>(obj.get()))
            SetMacroPinName(pin->Number, pin->Name);
    Sheet = m_inner.get();
}

// ---- TBTPin -----------------------------------------------------------------------------------------------------

void TBTPin::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    HasPropertyPage = true;
    ShortName = "Pin";
    HelpContext = 18520;
}

void TBTPin::NameInputs()
{
    for (auto& pin : Inputs)
        pin->Name.clear();
}

AnsiString TBTPin::GetDisplayName() const
{
    return Lang3("Pin (Makros)", "Macro pin", "Broche macro");
}

AnsiString TBTPin::GetInfoText() const
{
    AnsiString text = inherited::GetInfoText();
    if (!Name.empty())
        text += "\r" + Name;
    return text;
}

void TBTPin::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Name);
}

void TBTPin::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    Name = reader.ReadString().substr(0, 5);
}

} // namespace mx
