#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <string>

#include "app/sheet_builder.h"
#include "core/library_categories.h"
#include "io/hardware_component.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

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

// Where a saved project differs from the one saved before: the first differing byte and the bytes around it
// ("the same bytes" when none does).
inline std::string SavedDifference(const QByteArray& now, const QByteArray& before)
{
    if (now == before)
        return "the same bytes";
    qsizetype at = 0;
    while (at < now.size() && at < before.size() && now[at] == before[at])
        ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 24);
    return "byte " + std::to_string(at) + " of " + std::to_string(before.size()) + ", after \"" +
           before.mid(from, at - from).toStdString() + "\": \"" + now.mid(at, 24).toStdString() +
           "\" instead of \"" + before.mid(at, 24).toStdString() + "\"";
}

// Types the text into the edit key by key and presses Return.
inline void TypeKeys(QLineEdit* edit, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &down);
    }
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(edit, &ret);
}

// The class is in the seed list of the library category.
inline bool SeededIn(int category, const std::string& className)
{
    const auto& seeds = DefaultLibraryClasses(category);
    return std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return s == className; }) != seeds.end();
}

// Saves the form's project as `file` in the program folder and opens it again (the question about the changed
// project answered No); the first hardware component of the opened sheet, or nullptr when a step failed.
inline TBTHardware* SaveAndReopen(TForm1& form, ManualProgram& program, MessageCapture& messages,
                                  const char* file)
{
    const QString project = program.dir.filePath(QString::fromUtf8(file));
    if (!form.SaveProject(project))
        return nullptr;
    messages.answer(IDNO);
    if (!form.OpenProject(project))
        return nullptr;
    return FindFirst<TBTHardware>(*form.MainSheet());
}

// Fires the run timer until the peer on the pty received `count` bytes or `tries` steps passed, each waiting
// up to `wait` for the bytes before the next step; then waits for the bytes of the steps that ran, however late
// they come. What the peer received.
inline std::string FireUntilReceived(ManualRunTimer& sim, const Pty& pty, std::size_t count, int tries,
                                     std::chrono::milliseconds wait)
{
    std::string received;
    for (int i = 0; i < tries && received.size() < count; ++i) {
        sim.Fire();
        received += pty.receive(count - received.size(), wait);
    }
    if (received.size() < count)
        received += pty.receive(count - received.size());
    return received;
}

// Places a hardware component of the serial device class on the form's main sheet, its device on COM `com`;
// false when the class makes no serial device.
inline bool AddSerialDevice(TForm1& form, const char* className, int com)
{
    std::unique_ptr<TBauteil> stored = CreateStoredObject(className);
    auto* hw = dynamic_cast<TBTHardware*>(stored.get());
    auto* dev = hw ? dynamic_cast<TSerialInterface*>(hw->Device.get()) : nullptr;
    if (!dev)
        return false;
    dev->SelectComPort(com);
    dev->UpdatePorts();
    form.MainSheet()->Add(std::move(stored));
    return true;
}

} // namespace mx::test
