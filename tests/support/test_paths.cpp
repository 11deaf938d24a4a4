/*
 * Finds the build tree by climbing from the running executable, reads the source tree's place from
 * that tree's CMakeCache.txt, and joins relative paths to either root. Each root is looked up on
 * first use and then held in a function-local static; the source root needs the build root first.
 * Results go through one mutex-guarded map of strings, so equal paths share one pointer.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace mx::test {

namespace {

namespace fs = std::filesystem;

bool IsBuildTree(const fs::path& folder)
{
    std::error_code ec;
    // With the error_code overload a missing or unreadable folder gives false instead of an
    // exception.
    return fs::is_regular_file(folder / "CMakeCache.txt", ec);
}

fs::path FindBuildTree()
{
    // A test program lives in the build tree's bin/; a sweep built elsewhere runs from the checkout.
    std::error_code ec;
    for (fs::path p = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && !p.empty();
         p = p.parent_path()) {
        if (IsBuildTree(p))
            return p;
        // The parent of a root path is the root itself, so the climb would not end without this
        // stop.
        if (p == p.root_path())
            break;
    }
    if (const char* named = std::getenv("MX_BUILD_DIR"); named && IsBuildTree(named))
        return named;
    const fs::path here = fs::current_path(ec);
    for (const fs::path& p : {here, here / "build"})
        if (IsBuildTree(p))
            return p;
    throw std::runtime_error("the test program is not inside a build tree (no CMakeCache.txt above it)");
}

fs::path FindSourceTree(const fs::path& build)
{
    std::ifstream cache(build / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    throw std::runtime_error("CMakeCache.txt names no source tree");
}

const fs::path& BuildTree()
{
    // If the search throws, the static stays unset and the next call searches again.
    static const fs::path tree = FindBuildTree();
    return tree;
}

const fs::path& SourceTree()
{
    static const fs::path tree = FindSourceTree(BuildTree());
    return tree;
}

// The returned texts live as long as the program, as the string literals they replace did.
const char* Keep(const fs::path& path)
{
    static std::mutex lock;
    static std::map<std::string, std::string> kept;
    const std::lock_guard guard(lock);
    const std::string text = path.lexically_normal().string();
    // Map nodes do not move and nothing is erased, so the pointer outlasts later insertions.
    return kept.try_emplace(text, text).first->second.c_str();
}

const char* Under(const fs::path& tree, const char* relative)
{
    const std::string rest = relative ? relative : "";
    return Keep(rest.empty() ? tree : tree / rest);
}

} // namespace

const char* SourcePath(const char* relative) { return Under(SourceTree(), relative); }

const char* BuildPath(const char* relative) { return Under(BuildTree(), relative); }

const char* FakeLibPath(const char* target)
{
    return Keep(BuildTree() / "fakelibs" / ("lib" + std::string(target) + ".so"));
}

} // namespace mx::test
