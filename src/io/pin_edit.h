#pragma once
// The model of the pins-and-ports panel of the property dialog: a device hands it its port list while its
// page is open; the panel lists the ports, the pins of the selected port, and edits a configurable pin's
// range or direction. The shell shows it when the dialog's pins button is pressed.

#include <functional>
#include <vector>

#include "platform/types.h"

namespace mx {

class TIOPort;
class TPin;
class TPropPage;

class TPinEdit {
public:
    // The ports of the device whose page is open; selects the first port. An empty list is ignored.
    void SetPortliste(const std::vector<TIOPort*>& ports);
    void Clear();

    const std::vector<TIOPort*>& Ports() const { return m_ports; }
    int SelectedPort() const { return m_selected; }
    void SelectPort(int index);

    std::vector<AnsiString> PortNames() const;
    // One line per pin of the selected port: Name [Label], and for configurable pins the range and the
    // direction ("Bit 0 [A0] 0 ... 5 (output)").
    std::vector<AnsiString> PinLines() const;
    bool CanConfigure(int pin) const;
    // Edits the pin through a property page: its direction when its third driver byte is 1, else its range.
    // `interact` shows the page (default: the shared dialog). Returns the modal result.
    int ConfigurePin(int pin, const std::function<int(TPropPage&)>& interact = {});

    // After the port list changed or a pin was configured (the view refreshes).
    std::function<void()> OnChanged;

private:
    TPin* pinAt(int pin) const;
    std::vector<TIOPort*> m_ports;
    int m_selected = -1;
};

// The program's one panel (only one device page is open at a time).
TPinEdit& PinEditor();

// Shorthand used by drivers from their getKonfigData.
inline void SetPortliste(const std::vector<TIOPort*>& ports)
{
    PinEditor().SetPortliste(ports);
}

} // namespace mx
