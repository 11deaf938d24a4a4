#pragma once
// Component library files (".bib"): the five-byte file header, then a sheet block in library mode (no
// has-element Booleans). Reading creates every entry by its class name and drops the labels stored with the
// entries, so each component keeps the label its constructor gave it. A trailer after the records is ignored.

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/component.h"

class QIODevice;

namespace mx {

class TPlatine;
class TReader;
class TWriter;

inline constexpr int kFileEdition = 2;
inline constexpr int kFileEditionCode = 0;
inline constexpr int kCurrentFileVersion = 46;
inline constexpr int kFileHeaderSize = 5;

// The library panel's header: the five header bytes, never a prefix; answers byte 3 (the low byte of the
// version). Like project files, a header of another edition or of a newer version throws EFileFormatError
// (core/project_file.h); too few bytes throw EStreamError.
int ReadLibraryHeader(TReader& reader);
// Edition 2, edition code 0, version 46.
void WriteLibraryHeader(TWriter& writer);

// Installed by the hardware layer: false for a hardware component whose device lacks its driver or library.
// Empty means every component is available.
std::function<bool(const TBauteil*)>& HardwareAvailability();
// A component that carries a device.
bool IsHardwareComponent(const TBauteil* obj);
// False only for a hardware component that the availability query rejects.
bool IsEntryAvailable(const TBauteil* obj);

// Display name of an entry (empty for objects without pins); a "\r" splits it into two lines.
AnsiString EntryDisplayName(const TBauteil* obj);
// The display name with its first carriage return replaced by a blank.
AnsiString DisplayNameOneLine(const TBauteil* obj);

// The one-object block that placing an entry pastes: Integer 1, the class name, the record written with X and
// Y at 0, and Boolean false for has-element (components only). Readable by TPlatine::ReadSheet at the current
// version from a memory stream.
QByteArray EntryPasteBlock(TBauteil* obj);

class TLibrary {
public:
    TLibrary() = default;
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    // File name of the library last loaded.
    QString FileName;
    // Byte 3 of the header read, handed to every entry's record reader.
    int Version = kCurrentFileVersion;

    const std::vector<std::unique_ptr<TBauteil>>& Entries() const { return m_entries; }
    int Count() const { return int(m_entries.size()); }
    TBauteil* Entry(int i) const { return m_entries[std::size_t(i)].get(); }
    int IndexOf(const TBauteil* obj) const;
    void Clear() { m_entries.clear(); }

    // Frees the entries, reads the file, then moves the unavailable hardware components to the end (keeping
    // their order). A file of 0 or 1 byte gives an empty library. Errors throw, and the entries read before
    // the error stay: EStreamError (missing file, damaged or truncated contents), EClassError (unknown
    // class), EFileFormatError (a header of another edition or a newer version).
    void LoadFromFile(const QString& path);
    // Header and records from a stream positioned at the header (library mode, no trailer read).
    void ReadLibrary(QIODevice& stream);
    // Unavailable hardware components last, in their order.
    void MoveUnavailableLast();

private:
    std::vector<std::unique_ptr<TBauteil>> m_entries;
};

// Writes a library: header, then the sheet's block in library mode (every object but pin stubs). Written to a
// file the block ends with the sheet's print settings, which readers of library files ignore.
void WriteLibrary(QIODevice& stream, TPlatine& sheet);
// Creates (replaces) the file; failure throws EStreamError "Datei "%s" kann nicht erstellt werden. %s".
void WriteLibraryFile(const QString& path, TPlatine& sheet);

} // namespace mx
