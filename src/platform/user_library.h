#pragma once
// A library of the user's own, opened by its full path (never searched for) and kept local to its users, so
// that two libraries exporting the same names do not see each other's symbols.

#include <QString>

namespace mx {

class UserLibrary {
public:
    UserLibrary() = default;
    ~UserLibrary() { Close(); }
    UserLibrary(const UserLibrary&) = delete;
    UserLibrary& operator=(const UserLibrary&) = delete;

    // Frees a library opened before, then opens `path`; false (with Error()) when it cannot be loaded. An
    // empty path or one without a folder part is refused: bare names would go through the loader's search.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    // The entry point under its name, else under the name with a leading underscore; nullptr when neither.
    void* Resolve(const char* name) const;
    const QString& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace mx
