#pragma once
// What the front-panel window needs of the main window. The main window implements every operation and
// installs itself once (TFrontplatte::SetHost), so a missing operation fails to compile.

#include <cstdint>

#include <QString>

namespace mx {

class TPlatine;

class IFrontHost {
public:
    virtual ~IFrontHost() = default;
    // Esc, and closing the window during a run in the editor.
    virtual void PanelStopRequest() = 0;
    // F9.
    virtual void PanelStartRequest() = 0;
    // F6 and the hardware button: the hardware connections dialog.
    virtual void PanelHardwareConfig() = 0;
    // The application configuration button: the component settings overview.
    virtual void PanelAppConfig() = 0;
    // Closing the window of a compiled program ends the program.
    virtual void PanelCloseRequest() = 0;
    // Keys in run mode for the circuit's hot-key receiving components.
    virtual void PanelReceiverKeyDown(std::uint16_t key, std::uint8_t shift) = 0;
    virtual void PanelReceiverKeyUp(std::uint16_t key) = 0;
    // The project file (empty for an unsaved project): settings files and the run-state file are named
    // after it.
    virtual QString PanelProjectFileName() const = 0;
    // The project's main sheet: the run-state notes of the components deleted since the project was stored.
    virtual TPlatine* PanelMainSheet() const = 0;
    // The file dialog for settings files ("*.EST"): the chosen path, or empty for Cancel.
    virtual QString PanelSettingsFileDialog(bool save, const QString& proposed) = 0;
};

} // namespace mx
