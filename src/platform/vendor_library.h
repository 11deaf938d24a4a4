#pragma once
// Binding of device makers' libraries at run time. A library that the makers name "X.dll" is a shared object
// here, looked for as "libX.so", then "X.so", each first as written and then in lower case:
//   1. in the program's drivers folder (ProgramFolder() + "drivers/", or the folder SetDriversFolder chose);
//   2. by the dynamic loader's own search (LD_LIBRARY_PATH, the loader cache, the system folders).
// The current folder (and with it a project folder) is never searched: a relative or empty LD_LIBRARY_PATH
// entry that holds the library makes the loader search skip that name, so a library planted next to a
// project is never run.
//
// A binding unit keeps one VendorLibrary, resolves its entry points by name after a successful Load and
// checks each pointer before calling it (a library that lacks a name leaves that pointer null). Load answers
// false while the library is missing, so every later call tries again (the drivers folder at once, the
// loader's search once a few seconds have passed since it last missed that name). Bindings that the program
// frees at exit install `[] { lib.Unload(); }` with SetLibraryUnloader (core/library_unload.h).

#include <string>
#include <vector>

#include <QString>

namespace mx {

class VendorLibrary {
public:
    // The maker's file name, for example "K8055D.dll".
    explicit VendorLibrary(std::string makerName);
    ~VendorLibrary(); // leaves the library loaded: bindings outlive their users until the program ends
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;

    // True at once when bound; otherwise searches and loads the library (false when it is not found or does
    // not load).
    bool Load();
    bool Loaded() const { return m_handle != nullptr; }
    // Frees the library; the next Load binds it again. Entry points taken before are invalid afterwards.
    void Unload();

    // The entry point of that name, or null (not bound, or the library lacks it).
    void* Symbol(const char* name) const;
    template <class F> F Resolve(const char* name) const { return reinterpret_cast<F>(Symbol(name)); }

    const std::string& MakerName() const { return m_makerName; }
    // The file that was loaded ("/opt/x/drivers/libK8055D.so", or the bare name the loader found).
    const std::string& LoadedFrom() const { return m_loadedFrom; }
    // Why the last Load failed (the loader's message of the last attempt), empty after a success.
    const std::string& LastError() const { return m_lastError; }

    // "K8055D.dll" → "libK8055D.so", "K8055D.so", "libk8055d.so", "k8055d.so" (duplicates dropped). A name
    // with a folder part gives none.
    static std::vector<std::string> CandidateNames(const std::string& makerName);

private:
    bool tryPath(const std::string& path);
    std::string m_makerName;
    void* m_handle = nullptr;
    std::string m_loadedFrom;
    std::string m_lastError;
};

// True when a loader search path (LD_LIBRARY_PATH's form, ':'-separated) would find the file through an empty
// or relative entry, that is, relative to the current folder.
bool SearchPathReachesCurrentFolder(const std::string& fileName, const char* searchPath);

// The folder searched first (ends with '/').
QString DriversFolder();
// Replaces the drivers folder (tests and tools); an empty or relative text returns to the program's own.
void SetDriversFolder(const QString& folder);

} // namespace mx
