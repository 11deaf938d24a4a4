#pragma once
// Starts a copy of the real program offscreen, with its own home so that nothing lands in the user's folders.

#include <cstdint>
#include <map>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mx::test {

// The program under test: MX_APP_BINARY, else the one built beside the tests.
QString ProgramBinary();
QByteArray ReadFileBytes(const QString& path);
// A loopback port that was free a moment ago; 0 when none could be found.
std::uint16_t FreeLoopbackPort();
// Every file below a folder with its bytes, by its name relative to the folder.
std::map<QString, QByteArray> FilesBelow(const QString& folder);
// Takes the write permission from a folder and everything below it, or gives it back to the owner (for root,
// whom no permission bit stops, together with ProgramRun::AsUnprivilegedUser).
void SetWritable(const QString& folder, bool writable);

class ProgramRun {
public:
    enum class Binary { Copy, Existing };
    // Copies the program into `folder` under `name`, with the media plugins built beside it; the copy's name
    // decides editor or compiled program. With Binary::Existing the program already there (a compiled one) is
    // run as it is.
    ProgramRun(const QString& folder, const QString& name, Binary binary = Binary::Copy);
    // Runs to its end; false when it did not start or did not end within `timeoutMs` (it is then killed).
    // `exitAfterMs` asks the program to end by itself after that time (the editor stays open after a run).
    bool Run(const QStringList& args, int timeoutMs, int exitAfterMs = 0);
    // Starts it and returns at once; false when it did not start.
    bool Start(const QStringList& args, int exitAfterMs = 0);
    QString Output() { return QString::fromLocal8Bit(m_process.readAll()); }
    QProcess& Process() { return m_process; }
    bool Copied() const { return m_copied; }
    // Where each of the running program's threads is, for a failure's message (gdb's backtraces).
    QString Stacks();

    // Gives the program `home` (its data, runtime and temporary folders below it) instead of the one in its
    // own folder.
    void UseHome(const QString& home);
    // Runs it as an unprivileged user ("nobody") when the tests run as root, for whom no permission bit stops
    // a write: a folder made read-only is then read-only for the program too. Its home is handed to that
    // user.
    void AsUnprivilegedUser();

private:
    QString m_home;
    QString m_binary;
    QProcess m_process;
    bool m_copied = false;
};

} // namespace mx::test
