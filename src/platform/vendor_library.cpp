#include "platform/vendor_library.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <dlfcn.h>
#include <sys/stat.h>

#include <QDir>

#include "platform/paths.h"

namespace mx {

namespace {

QString& driversOverride()
{
    static QString folder;
    return folder;
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool SearchPathReachesCurrentFolder(const std::string& name, const char* searchPath)
{
    if (!searchPath)
        return false;
    const std::string list(searchPath);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find_first_of(":;", start);
        const std::string entry =
            list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.empty() || entry.front() != '/') {
            const std::string path = entry.empty() ? name : entry + "/" + name;
            if (isFile(path))
                return true;
        }
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

namespace {

// Names the loader's own search did not find a moment ago. Reading the library files at start-up makes
// hundreds of devices that each look for their maker's library, and every failed search maps and unmaps the
// loader's cache, which makes every processor of the program flush its address translations: a miss is not
// searched again for a few seconds unless a library was bound meanwhile (its soname answers the search).
constexpr auto kMissKept = std::chrono::seconds(5);
std::mutex g_missesLock;
std::unordered_map<std::string, std::chrono::steady_clock::time_point> g_misses;

bool missedLately(const std::string& name)
{
    const std::lock_guard<std::mutex> lock(g_missesLock);
    const auto it = g_misses.find(name);
    return it != g_misses.end() && std::chrono::steady_clock::now() - it->second < kMissKept;
}

void noteMiss(const std::string& name)
{
    const std::lock_guard<std::mutex> lock(g_missesLock);
    g_misses[name] = std::chrono::steady_clock::now();
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

VendorLibrary::VendorLibrary(std::string makerName) : m_makerName(std::move(makerName)) {}

VendorLibrary::~VendorLibrary() = default;

std::vector<std::string> VendorLibrary::CandidateNames(const std::string& makerName)
{
    if (makerName.empty() || makerName.find('/') != std::string::npos ||
        makerName.find('\\') != std::string::npos)
        return {};
    std::string base = makerName;
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    if (base.empty() || base == "." || base == "..")
        return {};
    std::vector<std::string> names;
    for (const std::string& b : {base, lower(base)})
        for (const std::string& n : {"lib" + b + ".so", b + ".so"}) {
            bool seen = false;
            for (const std::string& m : names)
                seen = seen || m == n;
            if (!seen)
                names.push_back(n);
        }
    return names;
}

bool VendorLibrary::tryPath(const std::string& path)
{
    // Local binding: makers' libraries export common names (OpenDevice, CloseDevice) that must not resolve
    // into one another.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        m_lastError = error ? error : path + ": cannot be loaded";
        return false;
    }
    m_handle = handle;
    m_loadedFrom = path;
    {
        const std::lock_guard<std::mutex> lock(g_missesLock);
        g_misses.clear();
    }
    m_lastError.clear();
    return true;
}

bool VendorLibrary::Load()
{
    if (m_handle)
        return true;
    const std::vector<std::string> names = CandidateNames(m_makerName);
    if (names.empty()) {
        m_lastError = m_makerName + ": not a library name";
        return false;
    }
    m_lastError = m_makerName + ": not found";
    const std::string folder = DriversFolder().toStdString();
    for (const std::string& name : names) {
        const std::string path = folder + name;
        if (isFile(path) && tryPath(path))
            return true;
    }
    for (const std::string& name : names) {
        // The loader takes an empty or relative LD_LIBRARY_PATH entry relative to the current folder.
        if (SearchPathReachesCurrentFolder(name, std::getenv("LD_LIBRARY_PATH")))
            continue;
        if (missedLately(name))
            continue;
        if (tryPath(name))
            return true;
        noteMiss(name);
    }
    return false;
}

void VendorLibrary::Unload()
{
    if (!m_handle)
        return;
    ::dlclose(m_handle);
    m_handle = nullptr;
    m_loadedFrom.clear();
}

void* VendorLibrary::Symbol(const char* name) const
{
    if (!m_handle || !name)
        return nullptr;
    return ::dlsym(m_handle, name);
}

QString DriversFolder()
{
    const QString& folder = driversOverride();
    if (!folder.isEmpty())
        return folder;
    return ProgramFolder() + QStringLiteral("drivers/");
}

void SetDriversFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        driversOverride().clear();
        return;
    }
    driversOverride() = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace mx
