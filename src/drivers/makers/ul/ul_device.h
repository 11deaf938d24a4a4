#pragma once
// What every Universal Library device shares (the PMD device pattern): the board number in the base address,
// chosen in the board row from the board list; the "Device" key of the connection file; the driver check
// that refuses the configuration dialog and makes the ports idle while the library is missing; the 2 ms pause
// after a library call.
//
// ULDevice is an implementation base only: it has no class name of its own, so the devices' stored and
// registered class parents stay TIOInterface.

#include <initializer_list>
#include <memory>

#include "io/io_interface.h"

namespace mx {

class TPinEdit;

constexpr double kUlPause = 2; // ms, with the message pump

class ULDevice : public TIOInterface {
public:
    // Without the library: the driver-missing message and 2, no dialog.
    int ShowConfigDialog() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    // Binds the library when it can; otherwise shows the driver-missing message with the device name.
    bool DriverPresent();
    int Board() const { return BaseAddress; }

protected:
    // The board row: "Gerät (InstaCal Bd#)", items the board list, variable the dialog address field.
    void addBoardRow(int width);
    // Hands all ports to the pins-and-ports panel.
    void passPortList();
    // Installs the pin page handler of the pins-and-ports panel (called with the panel's current pin).
    void setPinPageHandler(void (*edit)(TPin& pin));
    bool anyPortBusy() const;
    // Runs the ports of these indexes in this order; nothing when any port is inside its pause.
    void runPorts(std::initializer_list<int> order);
    template <class P> P& port(int index) const { return static_cast<P&>(*Ports.at(std::size_t(index))); }
};

// A pin's own page: caption the pin name, no help, no pins button.
std::unique_ptr<TPropPage> NewPinPage(const TPin& pin);
// The direction page of a digital line ("Richtung": input, output); OK sets the pin's direction.
void EditLineDirection(TPin& pin, int width);
// A pin range -max..max.
void SetSymmetricRange(TPin& pin, Extended max);

// The pin classes the pin pages tell apart (setting byte 3).
constexpr std::uint8_t kPinAnalog = 0, kPinDigitalLine = 1, kPinTemperature = 2;
inline std::uint8_t PinClass(const TPin& pin)
{
    return pin.DriverFlags[2];
}

} // namespace mx
