// The main window as the front-panel window's host: run requests, configuration dialogs, the circuit's hot-key
// receivers, the project file and the settings-file dialog.

#include <QAction>
#include <QFileInfo>

#include "core/file_filter.h"
#include "core/folders.h"
#include "core/translation.h"
#include "panel/bt_hotkey_receiver.h"
#include "shell/main_window.h"
#include "shell/shell_tools.h"

namespace mx {

void TForm1::PanelStopRequest()
{
    m_run->StopRunFromKey();
}

void TForm1::PanelStartRequest()
{
    m_run->StartRunFromKey();
}

void TForm1::PanelHardwareConfig()
{
    HardwareHook();
}

void TForm1::PanelAppConfig()
{
    // The object list, with the devices released around it during a run.
    if (m_tools)
        m_tools->ApplicationHook();
}

void TForm1::PanelCloseRequest()
{
    // Only a compiled program asks: closing its panel closes the program.
    close();
}

void TForm1::PanelReceiverKeyDown(std::uint16_t key, std::uint8_t shift)
{
    // Keys of a run reach the circuit's hot-key receivers.
    ReceiverKeyDown(key, shift);
}

void TForm1::PanelReceiverKeyUp(std::uint16_t key)
{
    ReceiverKeyUp(key);
}

QString TForm1::PanelProjectFileName() const
{
    return m_project.FileName();
}

TPlatine* TForm1::PanelMainSheet() const
{
    return m_project.MainSheet();
}

QString TForm1::PanelSettingsFileDialog(bool save, const QString& proposed)
{
    FileDialogRequest request;
    request.kind = save ? FileDialogKind::SaveSettings : FileDialogKind::OpenSettings;
    request.filter =
        QtFileFilter(Lang3Q("Einstellungen (*.EST)|*.EST", "Settings (*.EST)|*.EST", "Réglages (*.EST)|*.EST"));
    request.defaultSuffix = QStringLiteral("EST");
    // A bare name starts in the project's folder.
    const QString folder = QFileInfo(m_project.FileName()).absolutePath();
    request.folder = proposed.isEmpty() || QFileInfo(proposed).isAbsolute() || m_project.FileName().isEmpty()
                         ? proposed
                         : folder + QLatin1Char('/') + proposed;
    if (request.folder.isEmpty())
        request.folder = ProjectFolder();
    return fileDialog(request);
}

} // namespace mx
