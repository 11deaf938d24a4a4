#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/manual_run_timer.h"

namespace mx::test {

// The main window's set-up for a project run by hand: program and user folders in a fresh temporary folder,
// slow mode (the test drives the steps), manual display and run timers, and no file dialog.
struct ManualProgram {
    QTemporaryDir dir;
    ManualRunTimer display, sim;
    MainWindowOptions options;

    ManualProgram()
    {
        if (!dir.isValid())
            return;
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        options.displayTimer = &display;
        options.simTimer = &sim;
        options.fileDialog = [](const FileDialogRequest&) { return QString(); };
    }
};

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace mx::test
