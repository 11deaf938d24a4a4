/*
 * Keeps the state behind a panel that lists a device's ports, shows one pin at a time and edits
 * its direction or range. SetPortliste takes the ports and selects the first, SelectPort changes
 * the port, and ShowPin sets the current pin and row together and then calls OnChange.
 * ConfigurePin either hands the pin to the device's OnConfigure or runs a property page and writes
 * the result straight into the pin. The port pointers are borrowed, so Clear or DeviceDialogClosed
 * has to run before the device frees its ports. KeepPins before an editing session lets
 * GiveBackPins undo it.
 */
#include "io/pin_edit.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QString>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/io_port.h"

namespace mx {

namespace {
// A typed range number: the whole text, with "," or "." as the decimal point; false when it is not one.
bool rangeNumber(AnsiString text, Extended& value)
{
    // "2,5" reaches the number reader as "2.5"; the text is this function's own copy, so the
    // caller's string stays as typed.
    std::replace(text.begin(), text.end(), ',', '.');
    return ReadTypedNumber(text, value);
}
} // namespace

AnsiString FixedText12(Extended value)
{
    const double v = double(value);
    QString text;
    // From 1e12 on, the exponent form with 11 decimals gives 12 significant digits. Smaller values
    // are rounded to 12 significant digits first and then printed with 3 decimals: 1234567890.126
    // becomes 1234567890.13 and is shown as 1234567890.130.
    if (!std::isfinite(v) || std::fabs(v) >= 1e12)
        text = QString::number(v, 'E', 11);
    else
        text = QString::number(QString::number(v, 'g', 12).toDouble(), 'f', 3);
    // A small negative value such as -0.0004 rounds to "-0.000"; the sign is dropped.
    if (text == QLatin1String("-0.000"))
        text = QStringLiteral("0.000");
    AnsiString out = text.toStdString();
    for (char& c : out)
        if (c == '.')
            c = DecimalSeparator();
    return out;
}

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
    m_selected = -1;
    // This ends in ShowPin, so OnChange fires before OnChanged and the view finds the current pin
    // already set.
    SelectPort(0);
    if (OnChanged)
        OnChanged();
}

void TPinEdit::Clear()
{
    m_ports.clear();
    m_selected = -1;
    m_currentRow = -1;
    m_currentPin = nullptr;
    RangeNote.clear();
}

void TPinEdit::DeviceDialogClosed()
{
    // OnChanged is kept, since it belongs to the view and not to the device whose dialog ended.
    OnConfigure = nullptr;
    OnChange = nullptr;
    LayoutFixed = false;
    m_kept.clear();
    Clear();
}

void TPinEdit::KeepPins()
{
    m_kept.clear();
    for (TIOPort* port : m_ports)
        for (const auto& pin : port->Pins) {
            // The live pin's address serves as the key and the copy holds its values. Edits go
            // directly into the live pin, so undoing them needs a separate object.
            auto copy = std::make_unique<TPin>();
            copy->Assign(*pin);
            m_kept.emplace_back(pin.get(), std::move(copy));
        }
}

void TPinEdit::GiveBackPins()
{
    std::set<const TPin*> held;
    for (TIOPort* port : m_ports)
        for (const auto& pin : port->Pins)
            held.insert(pin.get());
    // A device may have passed a new list since KeepPins, so a kept address is followed only when
    // a port still holds that pin.
    for (const auto& [pin, kept] : m_kept)
        if (held.count(pin))
            pin->Assign(*kept);
    m_kept.clear();
}

TIOPort* TPinEdit::CurrentPort() const
{
    return m_selected >= 0 && m_selected < int(m_ports.size()) ? m_ports[std::size_t(m_selected)] : nullptr;
}

void TPinEdit::SelectPort(int index)
{
    if (index < 0 || index >= int(m_ports.size()))
        return;
    m_selected = index;
    m_currentRow = -1;
    if (PinCount() > 0) {
        ShowPin(0);
    } else {
        m_currentPin = nullptr;
        // A port without pins still goes through ShowPin, so the old note is cleared and OnChange
        // fires.
        ShowPin(-1);
    }
}

std::vector<AnsiString> TPinEdit::PortNames() const
{
    std::vector<AnsiString> out;
    for (TIOPort* port : m_ports)
        out.push_back(port->Name);
    return out;
}

int TPinEdit::PinCount() const
{
    const TIOPort* port = CurrentPort();
    return port ? int(port->Pins.size()) : 0;
}

TPin* TPinEdit::pinAt(int pin) const
{
    const TIOPort* port = CurrentPort();
    if (!port || pin < 0 || pin >= int(port->Pins.size()))
        return nullptr;
    return port->Pins[std::size_t(pin)].get();
}

// The panel's name column is the pin's Label; the Name field holds the description the user can
// edit.
AnsiString TPinEdit::PinName(int pin) const
{
    const TPin* p = pinAt(pin);
    return p ? p->Label : AnsiString();
}

AnsiString TPinEdit::PinDescription(int pin) const
{
    const TPin* p = pinAt(pin);
    return p ? p->Name : AnsiString();
}

void TPinEdit::SetPinDescription(int pin, const AnsiString& text)
{
    if (TPin* p = pinAt(pin))
        p->Name = text;
}

void TPinEdit::ShowPin(int pin)
{
    m_currentPin = pinAt(pin);
    m_currentRow = m_currentPin ? pin : -1;
    // Cleared before OnChange, so a note the handler sets belongs to this pin and survives the
    // call.
    RangeNote.clear();
    if (OnChange)
        OnChange(*this);
}

AnsiString TPinEdit::PinCaption() const
{
    return m_currentPin ? m_currentPin->Name + " [" + m_currentPin->Label + "]" : AnsiString();
}

AnsiString TPinEdit::RangeText(const TPin& pin)
{
    if (!pin.Configurable)
        return {};
    return FixedText12(pin.Min) + " ... " + FixedText12(pin.Max) + " " +
           (pin.IsOutput ? Lang3("(Ausgang)", "(output)", "(Sortie)") : Lang3("(Eingang)", "(input)", "(Entrée)"));
}

bool TPinEdit::CanConfigureCurrent() const
{
    return m_currentPin && m_currentPin->Configurable;
}

std::vector<AnsiString> TPinEdit::PinLines() const
{
    std::vector<AnsiString> out;
    const TIOPort* port = CurrentPort();
    if (!port)
        return out;
    for (auto& pin : port->Pins) {
        AnsiString line = pin->Name + " [" + pin->Label + "]";
        if (pin->Configurable)
            line += " " + RangeText(*pin);
        out.push_back(line);
    }
    return out;
}

bool TPinEdit::CanConfigure(int pin) const
{
    const TPin* p = pinAt(pin);
    return p && p->Configurable;
}

int TPinEdit::ConfigureCurrent(const std::function<int(TPropPage&)>& interact)
{
    return ConfigurePin(m_currentRow, interact);
}

int TPinEdit::ConfigurePin(int pin, const std::function<int(TPropPage&)>& interact)
{
    TPin* p = pinAt(pin);
    if (!p)
        return kPropCancel;
    // Tested before Configurable: a device with its own pages also gets pins that have no built-in
    // range page.
    if (OnConfigure) {
        m_currentPin = p;
        m_currentRow = pin;
        // While the run holds the device's pins, a pin's own page (a mode that makes it an output) leaves
        // every pin on its side of the device.
        std::vector<std::pair<TPin*, bool>> sides;
        if (LayoutFixed)
            for (TIOPort* port : m_ports)
                for (auto& each : port->Pins)
                    sides.emplace_back(each.get(), each->IsOutput);
        // Copies: the device's page may pass a new port list, which must not free the running handlers.
        const auto configure = OnConfigure;
        configure(*this);
        for (const auto& [each, output] : sides)
            each->IsOutput = output;
        if (auto change = OnChange)
            change(*this);
        return kPropOk;
    }
    if (!p->Configurable)
        return kPropCancel;
    TPropPage page;
    page.Caption = p->Name;
    page.HelpContext = 0;
    int direction = p->IsOutput ? 1 : 0;
    // A text left as shown keeps its value exactly: the general text has 15 digits, the value 80 bits.
    const AnsiString minShown = FloatToStr(p->Min), maxShown = FloatToStr(p->Max);
    AnsiString minText = minShown, maxText = maxShown;
    const bool editsDirection = p->DriverFlags[2] == 1;
    // Direction is the one thing this pin's page would offer, so with a fixed layout no page opens
    // at all.
    if (editsDirection && LayoutFixed)
        return kPropCancel;
    if (editsDirection)
        page.AddComboRow(TranslateU("Richtung"), direction, {TranslateU("Eingang"), TranslateU("Ausgang")},
                         200);
    else
        page.AddRangeRow(TranslateU("Bereich") + " [min/max]", minText, maxText);
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result != kPropOk)
        return result;
    if (editsDirection) {
        p->IsOutput = direction != 0;
    } else {
        Extended lo = p->Min, hi = p->Max;
        // An unchanged text skips parsing and keeps the pin's exact value. Both numbers go through
        // lo and hi, so the pin is not touched until both texts are accepted.
        if ((minText == minShown || rangeNumber(minText, lo)) &&
            (maxText == maxShown || rangeNumber(maxText, hi))) {
            p->Min = lo;
            p->Max = hi;
        } else {
            // One unreadable text resets both ends: "abc" with a maximum of "10" gives 0 ... 5,
            // and the result is still OK.
            p->Min = 0;
            p->Max = 5;
        }
    }
    ShowPin(pin);
    return result;
}

} // namespace mx
