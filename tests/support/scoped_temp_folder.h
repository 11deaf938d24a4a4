#pragma once
// The system's temporary folder (TMPDIR) moved into a folder of the test's own while alive: the program keeps
// some files there under fixed names (the help copy), which tests running at the same time must not share.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace mx::test {

class ScopedTempFolder {
public:
    ScopedTempFolder() { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    ~ScopedTempFolder()
    {
        if (m_hadPrevious)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

private:
    const bool m_hadPrevious = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray m_previous = qgetenv("TMPDIR");
    QTemporaryDir m_dir; // made in the folder that was the temporary one
};

} // namespace mx::test
