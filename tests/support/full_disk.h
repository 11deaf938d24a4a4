#pragma once
// A folder on which writes fail for lack of space. As root it is a small tmpfs filled up to the last few
// bytes; otherwise the process's file-size limit makes every write beyond a few bytes fail (EFBIG), which a
// buffered file sees only at its flush, just like a full disk.

#include <QString>

namespace mx::test {

class FullDisk {
public:
    // `folder` must exist and be empty. `mayMount` false takes the file-size limit also as root.
    explicit FullDisk(const QString& folder, bool mayMount = true);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Whether the folder could be prepared (a tmpfs mount, or the file-size limit).
    bool Ready() const { return m_ready; }
    bool OnTmpfs() const { return m_mounted; }
    const QString& Folder() const { return m_folder; }
    // From now on writes of more than a few bytes fail.
    void Fill();
    // Space comes back (the filler goes, the limit is lifted).
    void Free();

private:
    QString m_folder;
    bool m_ready = false;
    bool m_mounted = false;
    bool m_limited = false;
    unsigned long long m_previousLimit = 0;
};

} // namespace mx::test
