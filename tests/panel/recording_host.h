#pragma once
// A front-panel host for tests of the panel window alone: counts the requests, names a project file and
// answers the settings-file dialog with a prepared path.

#include <cstdint>
#include <vector>

#include <QString>

#include "panel/front_host.h"

namespace mx::test {

class RecordingHost : public IFrontHost {
public:
    int stops = 0, starts = 0, hardware = 0, appConfig = 0, closes = 0;
    std::vector<std::uint16_t> keysDown, keysUp;
    QString projectFile;
    QString dialogAnswer;   // the path the settings-file dialog returns ("" = Cancel)
    QString lastProposed;   // what the dialog was opened with
    bool lastSave = false;

    void PanelStopRequest() override { ++stops; }
    void PanelStartRequest() override { ++starts; }
    void PanelHardwareConfig() override { ++hardware; }
    void PanelAppConfig() override { ++appConfig; }
    void PanelCloseRequest() override { ++closes; }
    void PanelReceiverKeyDown(std::uint16_t key, std::uint8_t) override { keysDown.push_back(key); }
    void PanelReceiverKeyUp(std::uint16_t key) override { keysUp.push_back(key); }
    QString PanelProjectFileName() const override { return projectFile; }
    TPlatine* PanelMainSheet() const override { return nullptr; }
    QString PanelSettingsFileDialog(bool save, const QString& proposed) override
    {
        lastSave = save;
        lastProposed = proposed;
        return dialogAnswer;
    }
};

} // namespace mx::test
