#pragma once
// Writing a file so that a failure anywhere (write, flush, sync, rename) is reported and the old file stays
// whole. The bytes go to a temporary file beside the target; only a complete, synced file replaces it.
// QSaveFile alone is not enough: on a full disk its commit can succeed after the buffered flush failed.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace mx {

class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile(); // an uncommitted file is discarded; the target stays as it was
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false with ErrorString() when that fails.
    bool Open();
    // The device to write to; valid between Open and Commit or Cancel.
    QFile& Device() { return m_file; }
    // Flushes, checks the device, syncs, closes and renames over the target; false with ErrorString() on any
    // failure, and then the target is untouched.
    bool Commit();
    void Cancel();
    QString ErrorString() const { return m_error; }
    const QString& Path() const { return m_path; }

private:
    bool fail(const QString& error);

    QString m_path;
    QString m_temp; // the temporary file while one exists
    QFile m_file;
    QString m_error;
};

// The whole file in one go; false with the error text in `error` (when given).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// A copy of `source` written the same way, a block at a time; false with the error text of the read or the
// write.
bool CopyFileAtomically(const QString& source, const QString& path, QString* error = nullptr);

// What a file holds now, to tell later whether someone wrote it since: a digest of its bytes; empty when there is
// no plain file to read (absent, a folder, unreadable).
QByteArray FileContentStamp(const QString& path);

// Opens `file` (its name set) only when its name is a plain file, not yet taken, or, for writing only, a
// character device: a FIFO or a socket named where a file is meant is refused, since opening, reading or
// writing one may wait for a peer that never comes, and a device is never read. False when refused or when the
// open failed.
bool OpenPlainFile(QFile& file, QIODevice::OpenMode mode);
// The reason OpenPlainFile failed, in the system's words.
QString PlainFileError(const QFile& file);

} // namespace mx
