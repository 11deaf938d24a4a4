#pragma once
// The circuit component that carries one device. Its inputs feed the device's output pins, its outputs show
// the device's input pins in reverse order; every step it pushes its inputs into the device, lets the device
// talk to the hardware (MachEsJetzt) and pulls the device's inputs back, without double buffering.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/grundbt.h"
#include "core/sheet.h"
#include "io/io_interface.h"

namespace mx {

// The component class names of older files, in which every device was a component class of its own: the
// device class for a legacy name, an empty name for "TBTHardware" (no device yet), nothing for any other
// name. Case is ignored.
std::optional<std::string> LegacyHardwareClass(const std::string& componentClass);
// The 75 entries (component class, device class; "" for the placeholder).
const std::vector<std::pair<const char*, const char*>>& LegacyHardwareTable();

class TBTHardware : public TGrundBT, public IHardwareComponent {
    MX_CLASS(TBTHardware, TGrundBT)
public:
    TBTHardware() = default;
    ~TBTHardware() override;

    // Owned; none only between construction for "TBTHardware" and the loading or setting of a device.
    std::unique_ptr<TIOInterface> Device;
    AnsiString Caption; // the device's Beschriftung, drawn vertically on the symbol

    // A component for a name the legacy map answers (callers check that first); the device class must be
    // registered.
    static std::unique_ptr<TBTHardware> CreateForClass(const std::string& name);
    // Takes a device: designator prefix, caption, pin counts and names, help context.
    void SetDevice(std::unique_ptr<TIOInterface> device);

    void Create() override;

    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    void StopRun() override;
    AnsiString GetDisplayName() const override;
    AnsiString GetLabel() const override;
    void SetLabel(const AnsiString& text) override;
    void PaintPinLine(QPainter& canvas, const TBauteilPin& pin, bool isInput, bool high) override;

    // IHardwareComponent
    void SetIdleCallback(std::function<void()> callback) override;
    void ScanDevices() override;

private:
    void fail(const char* where, const char* what);
    void adoptDevicePins();
    AnsiString m_scanFailure;
    AnsiString m_storedLabel; // the label read before the device existed
};

} // namespace mx
