/*
 * Loads one shared library at a time through the dynamic loader and looks up its entry points,
 * keeping the reason of a failed load as text.
 */
#include "platform/user_library.h"

#include <dlfcn.h>

#include <string>

#include <QFileInfo>

namespace mx {

bool UserLibrary::Open(const QString& path)
{
    Close();
    m_error.clear();
    if (path.isEmpty() || !path.contains(QLatin1Char('/'))) {
        m_error = QStringLiteral("no library path");
        return false;
    }
    // The loader gets an absolute path, so a relative one is resolved against the current folder
    // here.
    const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    m_handle = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror() may return null and clears its message, so it is called once.
        const char* e = dlerror();
        m_error = e ? QString::fromLocal8Bit(e) : QStringLiteral("cannot load");
        return false;
    }
    return true;
}

void UserLibrary::Close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void* UserLibrary::Resolve(const char* name) const
{
    if (!m_handle)
        return nullptr;
    if (void* p = dlsym(m_handle, name))
        return p;
    // "Open" is tried again as "_Open".
    const std::string underscored = std::string("_") + name;
    return dlsym(m_handle, underscored.c_str());
}

} // namespace mx
