/*
 * Makes writes fail for lack of space, by a way chosen once in the constructor: m_mounted sends
 * Fill and Free to the filler file, otherwise they work on the file-size limit. That limit holds
 * for the whole process, so files outside the folder are affected as well until Free.
 */
#include "support/full_disk.h"

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>

namespace mx::test {

namespace {
constexpr const char* kFiller = "/.filler";
constexpr rlim_t kLimitBytes = 64;
} // namespace

FullDisk::FullDisk(const QString& folder, bool mayMount) : m_folder(folder)
{
    if (mayMount && ::geteuid() == 0 &&
        ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=2m,mode=0755") == 0)
        m_mounted = true;
    m_ready = true;
}

FullDisk::~FullDisk()
{
    Free();
    // Detaching lets the unmount go through even if a file in the folder is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void FullDisk::Fill()
{
    if (m_mounted) {
        QFile filler(m_folder + QLatin1String(kFiller));
        if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
            // The blocks stop once a whole one no longer fits; single bytes then use up the rest.
            const QByteArray byte(1, 'x');
            while (filler.write(byte) == 1) {
            }
        }
        return;
    }
    // Without the right to mount: a file-size limit. SIGXFSZ would end the process; ignored, the write fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    m_previousLimit = lim.rlim_cur;
    // Only the soft limit is lowered, so Free can raise it again without special rights.
    lim.rlim_cur = kLimitBytes;
    m_limited = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

void FullDisk::Free()
{
    if (m_mounted)
        QFile::remove(m_folder + QLatin1String(kFiller));
    if (m_limited) {
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = m_previousLimit;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        m_limited = false;
    }
}

} // namespace mx::test
