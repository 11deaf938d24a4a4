/*
 * Lays out the real program or an already compiled one in a test folder, runs it as a child
 * process, and reads or changes the files around it. A ProgramRun fixes the binary, working folder
 * and base environment when it is built; UseHome, AsUnprivilegedUser and Start then each fetch the
 * process environment, change it and set it back, so their settings add up. UseHome belongs before
 * AsUnprivilegedUser, which hands over the home current at that moment, and both belong before
 * Start, since a running child keeps the environment it was started with.
 */
#include "app/program_runner.h"
#include "support/test_paths.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QProcessEnvironment>

namespace mx::test {

QString ProgramBinary()
{
    const QString fromEnv = qEnvironmentVariable("MX_APP_BINARY");
    return fromEnv.isEmpty() ? QString::fromUtf8(mx::test::BuildPath("bin/marlivox40")) : fromEnv;
}

// A file that cannot be opened gives the same empty array as an empty file, so check for existence
// separately where the difference matters.
QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::uint16_t FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Read while the server still listens; after close() the port would be reported as 0.
    const std::uint16_t port = probe.serverPort();
    probe.close();
    return port;
}

std::map<QString, QByteArray> FilesBelow(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = ReadFileBytes(path);
    }
    return files;
}

void SetWritable(const QString& folder, bool writable)
{
    // The iterator yields only what lies below the folder, so the folder itself is put in first.
    QStringList paths{folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    const QFile::Permissions write =
        QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    for (const QString& path : paths) {
        const QFile::Permissions p = QFile::permissions(path);
        // Owner and user bits go together because on Unix either one keeps the owner's write bit
        // set. Mode 0775 becomes 0555, and giving the permission back makes it 0755: group write
        // does not return.
        QFile::setPermissions(path,
                              writable ? p | QFileDevice::WriteOwner | QFileDevice::WriteUser : p & ~write);
    }
}

ProgramRun::ProgramRun(const QString& folder, const QString& name, Binary binary)
    : m_binary(folder + "/" + name)
{
    if (binary == Binary::Copy) {
        // QFile::copy does not overwrite, so a second copy under the same name in one folder
        // leaves Copied() false.
        m_copied = QFile::copy(ProgramBinary(), m_binary);
        const QString built = QFileInfo(ProgramBinary()).absolutePath() + "/";
        for (const char* plugin : {"libmxplayer.so", "libmxbrowser.so"})
            QFile::copy(built + plugin, folder + "/" + plugin);
        QFile::setPermissions(m_binary, QFile::permissions(m_binary) | QFileDevice::ExeOwner);
    } else {
        m_copied = QFileInfo(m_binary).isExecutable();
    }
    // Must come before UseHome: adding variables to an environment that was not set would leave
    // the child with those variables alone, without PATH and the rest.
    m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    UseHome(folder + "/home");
    m_process.setWorkingDirectory(folder);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

void ProgramRun::UseHome(const QString& home)
{
    m_home = home;
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    QDir().mkpath(home + "/run");
    // The runtime folder has to be the owner's alone (0700), which Qt checks before using it.
    QFile::setPermissions(home + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_process.setProcessEnvironment(env);
}

void ProgramRun::AsUnprivilegedUser()
{
    if (::geteuid() != 0)
        return;
    // Looked up here in the parent, because the modifier below runs between fork and exec, where
    // such library calls are not allowed; it captures plain numbers.
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert("TMPDIR", m_home + "/tmp");
    m_process.setProcessEnvironment(env);
    QDir().mkpath(m_home + "/tmp");
    // Collected after "tmp" is made, so that it changes hands with the rest. lchown changes a link
    // itself, not the file it points to.
    QStringList owned{m_home};
    QDirIterator it(m_home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        owned << it.next();
    for (const QString& path : owned)
        if (::lchown(QFile::encodeName(path).constData(), uid, gid) != 0)
            qWarning("%s cannot be handed over", qPrintable(path));
    m_process.setChildProcessModifier([uid, gid] {
        // Groups and group id go first, as the right to change them is lost with setuid. If a step
        // fails, the child leaves by _exit, without the parent's exit handlers, rather than
        // running the program as root.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

bool ProgramRun::Start(const QStringList& args, int exitAfterMs)
{
    QProcessEnvironment env = m_process.processEnvironment();
    if (exitAfterMs > 0)
        env.insert("MX_EXIT_AFTER_MS", QString::number(exitAfterMs));
    else
        env.remove("MX_EXIT_AFTER_MS");
    m_process.setProcessEnvironment(env);
    m_process.start(m_binary, args);
    return m_process.waitForStarted(10000);
}

// The limit counts from the moment the program has started. With timeoutMs 60000 a call can take
// about 75 s: 10 s for the start, 60 s for the run and 5 s after the kill.
bool ProgramRun::Run(const QStringList& args, int timeoutMs, int exitAfterMs)
{
    if (!Start(args, exitAfterMs))
        return false;
    if (m_process.waitForFinished(timeoutMs))
        return true;
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

QString ProgramRun::Stacks()
{
    if (m_process.state() != QProcess::Running)
        return QStringLiteral("the program has ended");
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {"-p", QString::number(m_process.processId()), "-batch", "-nx", "-ex",
                                      "thread apply all bt 25"});
    constexpr int kLimitMs = 60000;
    if (!gdb.waitForStarted(kLimitMs))
        return QStringLiteral("no stacks: gdb did not start");
    if (!gdb.waitForFinished(kLimitMs)) {
        gdb.kill();
        gdb.waitForFinished(5000);
    }
    // Keeps the thread headings and frame lines and drops gdb's other output. The result is empty
    // when gdb could not attach.
    QStringList frames;
    for (const QString& line : QString::fromLocal8Bit(gdb.readAll()).split('\n'))
        if (line.startsWith(QLatin1String("Thread ")) || line.startsWith('#'))
            frames << line;
    return frames.join('\n');
}

} // namespace mx::test
