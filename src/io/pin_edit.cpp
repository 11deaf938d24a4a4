#include "io/pin_edit.h"

#include <QLocale>
#include <QString>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/io_port.h"

namespace mx {

namespace {
// The whole text as a number (comma or point as decimal separator), else the default.
Extended strictNumber(AnsiString text, Extended def)
{
    for (char& c : text)
        if (c == ',')
            c = '.';
    const auto first = text.find_first_not_of(' ');
    if (first == AnsiString::npos)
        return def;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    bool ok = false;
    const double v = QLocale::c().toDouble(QString::fromLatin1(text.c_str()), &ok);
    return ok ? Extended(v) : def;
}
} // namespace

TPinEdit& PinEditor()
{
    static TPinEdit editor;
    return editor;
}

void TPinEdit::SetPortliste(const std::vector<TIOPort*>& ports)
{
    if (ports.empty())
        return;
    m_ports = ports;
    m_selected = 0;
    if (OnChanged)
        OnChanged();
}

void TPinEdit::Clear()
{
    m_ports.clear();
    m_selected = -1;
}

void TPinEdit::SelectPort(int index)
{
    if (index >= 0 && index < int(m_ports.size()))
        m_selected = index;
}

std::vector<AnsiString> TPinEdit::PortNames() const
{
    std::vector<AnsiString> out;
    for (TIOPort* port : m_ports)
        out.push_back(port->Name);
    return out;
}

TPin* TPinEdit::pinAt(int pin) const
{
    if (m_selected < 0 || m_selected >= int(m_ports.size()))
        return nullptr;
    TIOPort* port = m_ports[m_selected];
    if (pin < 0 || pin >= int(port->Pins.size()))
        return nullptr;
    return port->Pins[pin].get();
}

std::vector<AnsiString> TPinEdit::PinLines() const
{
    std::vector<AnsiString> out;
    if (m_selected < 0 || m_selected >= int(m_ports.size()))
        return out;
    for (auto& pin : m_ports[m_selected]->Pins) {
        AnsiString line = pin->Name + " [" + pin->Label + "]";
        if (pin->Configurable)
            line += " " + ValueToStr(pin->Min) + " ... " + ValueToStr(pin->Max) + " " +
                    (pin->IsOutput ? Lang3("(Ausgang)", "(output)", "(sortie)")
                                   : Lang3("(Eingang)", "(input)", "(entrée)"));
        out.push_back(line);
    }
    return out;
}

bool TPinEdit::CanConfigure(int pin) const
{
    const TPin* p = pinAt(pin);
    return p && p->Configurable;
}

int TPinEdit::ConfigurePin(int pin, const std::function<int(TPropPage&)>& interact)
{
    TPin* p = pinAt(pin);
    if (!p || !p->Configurable)
        return kPropCancel;
    TPropPage page;
    page.Caption = p->Name;
    int direction = p->IsOutput ? 1 : 0;
    AnsiString minText = ValueToStr(p->Min), maxText = ValueToStr(p->Max);
    const bool editsDirection = p->DriverFlags[2] == 1;
    if (editsDirection)
        page.AddComboRow(TranslateU("Richtung"), direction, {TranslateU("Eingang"), TranslateU("Ausgang")},
                         120);
    else
        page.AddRangeRow(TranslateU("Bereich") + " [min/max]", minText, maxText);
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result != kPropOk)
        return result;
    if (editsDirection) {
        p->IsOutput = direction == 1;
    } else {
        p->Min = strictNumber(minText, 0);
        p->Max = strictNumber(maxText, kHigh);
    }
    if (OnChanged)
        OnChanged();
    return result;
}

} // namespace mx
