#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "platform/installed_copies.h"

namespace mx {

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes the rename itself durable; a folder that cannot be synced is no reason to fail the save.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The target by its own name: "a/b/" names the file b, whatever a folder's path may end with.
AtomicFile::AtomicFile(const QString& path) : m_path(QDir::cleanPath(QFileInfo(path).absoluteFilePath())) {}

AtomicFile::~AtomicFile()
{
    Cancel();
}

bool AtomicFile::fail(const QString& error)
{
    m_error = error;
    Cancel();
    return false;
}

bool AtomicFile::Open()
{
    Cancel();
    m_error.clear();
    const QFileInfo target(m_path);
    // A folder where the file goes is never replaced: told as what it is, before anything is written.
    if (target.isDir())
        return fail(errnoText(EISDIR));
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QLatin1String("/.") + target.fileName() +
                                           QLatin1String(".XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errnoText(errno));
    // The new file gets the old one's permissions, or those a plain new file would get.
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(m_path).constData(), &st) == 0 ? (st.st_mode & 07777)
                                                                                : (0666 & ~currentUmask());
    ::fchmod(fd, mode);
    m_temp = QFile::decodeName(pattern);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(m_file.errorString());
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (!m_file.isOpen())
        return fail(m_error.isEmpty() ? QStringLiteral("not open") : m_error);
    // Any earlier write that failed left its mark on the device, even when a later one went through.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    if (::fsync(m_file.handle()) != 0)
        return fail(errnoText(errno));
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    const QByteArray from = QFile::encodeName(m_temp);
    const QByteArray to = QFile::encodeName(m_path);
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(errnoText(errno));
    m_temp.clear();
    syncFolder(QFileInfo(m_path).absolutePath());
    // A per-user copy is noted with the installation its bytes now come from.
    NoteCopyWritten(m_path);
    return true;
}

void AtomicFile::Cancel()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_temp.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_temp).constData());
    m_temp.clear();
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    AtomicFile file(path);
    bool ok = file.Open();
    if (ok && file.Device().write(bytes) != bytes.size()) {
        const QString text = file.Device().errorString();
        file.Cancel();
        if (error)
            *error = text;
        return false;
    }
    ok = ok && file.Commit();
    if (!ok && error)
        *error = file.ErrorString();
    return ok;
}

bool CopyFileAtomically(const QString& source, const QString& path, QString* error)
{
    QFile in(source);
    if (!OpenPlainFile(in, QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    AtomicFile file(path);
    if (!file.Open()) {
        if (error)
            *error = file.ErrorString();
        return false;
    }
    // A block at a time: a recording of hours is never held whole.
    for (;;) {
        const QByteArray block = in.read(1024 * 1024);
        if (block.isEmpty())
            break;
        if (file.Device().write(block) != block.size()) {
            const QString text = file.Device().errorString();
            file.Cancel();
            if (error)
                *error = text;
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        file.Cancel();
        if (error)
            *error = in.errorString();
        return false;
    }
    if (!file.Commit()) {
        if (error)
            *error = file.ErrorString();
        return false;
    }
    return true;
}

namespace {

// A character device takes what is written at once or says why (a printer, /dev/null, a full disk's stand-in);
// a FIFO or a socket may wait for a peer that never comes, and nothing but a plain file is read.
bool refusedForOpening(const QString& name, QIODevice::OpenMode mode)
{
    const QFileInfo info(name);
    if (!info.exists() || info.isFile())
        return false;
    struct stat st {};
    return (mode & QIODevice::ReadOnly) || ::stat(QFile::encodeName(name).constData(), &st) != 0 ||
           !S_ISCHR(st.st_mode);
}

} // namespace

bool OpenPlainFile(QFile& file, QIODevice::OpenMode mode)
{
    if (refusedForOpening(file.fileName(), mode))
        return false;
    return file.open(mode);
}

QString PlainFileError(const QFile& file)
{
    const QFileInfo info(file.fileName());
    if (!file.isOpen() && file.error() == QFileDevice::NoError && info.exists() && !info.isFile())
        return errnoText(info.isDir() ? EISDIR : ENOTSUP);
    return file.errorString();
}

QByteArray FileContentStamp(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

} // namespace mx
