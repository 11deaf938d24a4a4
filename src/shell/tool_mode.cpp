/*
 * Finds a stand-alone tool in a fixed table by the executable's name and runs its window as the
 * whole program. RunToolProgram prepares language and shared dialog before the window is made,
 * then stays in the message loop until the window or the timer ends it.
 */
#include "shell/tool_mode.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "net/corvel/dravo18_config.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/select_corvel_dlg.h"
#include "shell/startup.h"

namespace mx {

namespace {

const ToolProgram kTools[] = {
    {kDravo18ToolName, &MakeDravo18ConfigTool},
};

} // namespace

const ToolProgram* FindToolProgram(const QString& executableFileName)
{
    QString name = executableFileName.toUpper();
    if (name.endsWith(QLatin1String(".EXE")))
        name.chop(4);
    for (const ToolProgram& tool : kTools)
        if (name == QLatin1String(tool.name))
            return &tool;
    return nullptr;
}

int RunToolProgram(const ToolProgram& tool)
{
    InitLanguage();
    const std::unique_ptr<TSelectCorvelDlg> corvelDialog = InstallCorvelSelectDialog();
    std::unique_ptr<QWidget> window = tool.make();
    auto quit = [] { QCoreApplication::exit(0); };
    // A dialog can also end through accept or reject, so its finished signal leaves the loop
    // explicitly.
    if (auto* dialog = qobject_cast<QDialog*>(window.get()))
        QObject::connect(dialog, &QDialog::finished, dialog, quit);
    window->show();
    if (const int ms = ExitAfterMs())
        QTimer::singleShot(ms, window.get(), [&] { window->close(); });
    const int rc = QCoreApplication::exec();
    // The window goes first, while corvelDialog still exists.
    window.reset();
    return rc;
}

} // namespace mx
