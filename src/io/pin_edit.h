#pragma once
// The model of the pins-and-ports panel: a device hands it its port list while its configuration page is
// open; the panel lists the ports, the pins of the current port with their editable descriptions, shows the
// current pin's range or direction and configures it. The shell's "Pins & Ports" dialog is its view.
//
// A device whose pins need pages of their own sets OnConfigure: the configure button then calls it with the
// editor (CurrentPin() is the pin to edit) instead of the built-in direction or range page. The device's
// dialog scope clears the handlers and the port list when the device dialog ends (DeviceDialogClosed), so no
// handler or port outlives its device.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace mx {

class TIOPort;
class TPin;
class TPropPage;

class TPinEdit {
public:
    // The ports of the device whose page is open: port 0 becomes current and its first pin is shown. An empty
    // list is ignored.
    void SetPortliste(const std::vector<TIOPort*>& ports);
    void Clear();
    // The device dialog ended: port list, OnConfigure and OnChange are dropped.
    void DeviceDialogClosed();

    const std::vector<TIOPort*>& Ports() const { return m_ports; }
    int SelectedPort() const { return m_selected; }
    TIOPort* CurrentPort() const;
    // Makes a port current (its pins shown, the first pin current); out-of-range indexes are ignored.
    void SelectPort(int index);

    std::vector<AnsiString> PortNames() const;
    int PinCount() const;
    // Column 0 (the pin's name) and column 1 (its description) of a pin of the current port.
    AnsiString PinName(int pin) const;
    AnsiString PinDescription(int pin) const;
    void SetPinDescription(int pin, const AnsiString& text);

    // The pin shown in the group box (nullptr: none) and its row in the current port (-1: none).
    TPin* CurrentPin() const { return m_currentPin; }
    int CurrentRow() const { return m_currentRow; }
    // Shows a pin of the current port (-1 or out of range: none); fires OnChange.
    void ShowPin(int pin);
    // Group-box caption: description + " [" + name + "]"; empty without a pin.
    AnsiString PinCaption() const;
    // Range text of a pin: "min ... max (Eingang)" / "(Ausgang)" by its direction, both numbers fixed-point
    // with 3 decimals and at most 12 significant digits; empty for a pin without a range.
    static AnsiString RangeText(const TPin& pin);
    // The range label: the device's own note when its OnChange set one, else the pin's range text.
    AnsiString CurrentRangeText() const
    {
        if (!RangeNote.empty())
            return RangeNote;
        return m_currentPin ? RangeText(*m_currentPin) : AnsiString();
    }
    // Set by a device's OnChange to describe the current pin's settings; cleared at every pin display.
    AnsiString RangeNote;
    bool CanConfigureCurrent() const;

    // One line per pin of the current port: "name [description]" and, for a pin with a range, its range text.
    std::vector<AnsiString> PinLines() const;
    bool CanConfigure(int pin) const;
    // Configures a pin of the current port: OnConfigure when set (then OnChange); else its direction when it
    // can be chosen, else its range (general number texts; a text left unchanged keeps its value exactly, a
    // text that is not a number gives 0 ... 5). `interact` shows the page (default: the shared dialog).
    // Returns the modal result (1 after OnConfigure).
    int ConfigurePin(int pin, const std::function<int(TPropPage&)>& interact = {});
    // The same for the current pin.
    int ConfigureCurrent(const std::function<int(TPropPage&)>& interact = {});

    // The device's page was opened during a run or in a compiled program (`TIOPort::LayoutFixed`): a pin's
    // page offers no direction, which would move the pin between the device's outputs and inputs. Set by the
    // hardware component with the device's page, cleared when it closes.
    bool LayoutFixed = false;

    // The pins dialog opens: every pin of the ports is kept as it is now.
    void KeepPins();
    // The pins dialog left without OK: each pin kept that the ports still hold gets back its description,
    // range, direction and settings, so that nothing done in the dialog reaches the device's page.
    void GiveBackPins();

    // Set by devices whose pins need their own pages.
    std::function<void(TPinEdit&)> OnConfigure;
    // After every pin display.
    std::function<void(TPinEdit&)> OnChange;
    // The view: the port list changed (a device passed a new list while the dialog is open).
    std::function<void()> OnChanged;

private:
    TPin* pinAt(int pin) const;
    std::vector<TIOPort*> m_ports;
    std::vector<std::pair<TPin*, std::unique_ptr<TPin>>> m_kept;
    int m_selected = -1;
    int m_currentRow = -1;
    TPin* m_currentPin = nullptr;
};

// Value → text as the range label shows it: fixed-point, 3 decimals, at most 12 significant digits (beyond
// them the exponent form), with the locale's decimal separator.
AnsiString FixedText12(Extended value);

// The program's one panel (only one device page is open at a time).
TPinEdit& PinEditor();

// Shorthand used by drivers from their getKonfigData.
inline void SetPortliste(const std::vector<TIOPort*>& ports)
{
    PinEditor().SetPortliste(ports);
}
// The same for a device's own port list.
inline void SetPortliste(const std::vector<std::unique_ptr<TIOPort>>& ports)
{
    std::vector<TIOPort*> list;
    for (const auto& p : ports)
        list.push_back(p.get());
    PinEditor().SetPortliste(list);
}

} // namespace mx
