#include "app/program_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QProcessEnvironment>

namespace mx::test {

QString ProgramBinary()
{
    const QString fromEnv = qEnvironmentVariable("MX_APP_BINARY");
    return fromEnv.isEmpty() ? QStringLiteral(MX_APP_BINARY_DEFAULT) : fromEnv;
}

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
    const std::uint16_t port = probe.serverPort();
    probe.close();
    return port;
}

ProgramRun::ProgramRun(const QString& folder, const QString& name, Binary binary)
    : m_binary(folder + "/" + name)
{
    if (binary == Binary::Copy) {
        m_copied = QFile::copy(ProgramBinary(), m_binary);
        const QString built = QFileInfo(ProgramBinary()).absolutePath() + "/";
        for (const char* plugin : {"libmxplayer.so", "libmxbrowser.so"})
            QFile::copy(built + plugin, folder + "/" + plugin);
        QFile::setPermissions(m_binary, QFile::permissions(m_binary) | QFileDevice::ExeOwner);
    } else {
        m_copied = QFileInfo(m_binary).isExecutable();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", folder + "/home");
    env.insert("XDG_DATA_HOME", folder + "/home/.local/share");
    env.insert("XDG_RUNTIME_DIR", folder + "/home/run");
    QDir().mkpath(folder + "/home/run");
    QFile::setPermissions(folder + "/home/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(folder);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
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

} // namespace mx::test
