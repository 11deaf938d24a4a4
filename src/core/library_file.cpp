/*
 * Reads library files into a list of owned components and writes a sheet out as such a file.
 * Loading checks the header, takes a record count, then builds each component from its stored
 * class name and lets it read its own data; afterwards entries whose hardware is not available
 * move to the end. Writing puts the same header in front and leaves the rest to the sheet, which
 * is in library mode meanwhile. Availability comes from one process-wide query that other code
 * installs, so it should be in place before a library is loaded.
 */
#include "core/library_file.h"

#include <algorithm>

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include "core/project_file.h"
#include "core/project_tables.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "platform/atomic_file.h"

namespace mx {

namespace {

// The object a stored class name stands for, created as the sheet reader does: a legacy hardware name or a
// device class becomes a hardware component carrying the device.
// Exception messages are UTF-8, like the stream's own.
std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Puts a sheet into library mode for the time of a write, also when the write fails.
class NoElementsScope {
public:
    // Remembers the earlier flag instead of assuming false, so a sheet already in library mode
    // stays in it afterwards.
    explicit NoElementsScope(TPlatine& sheet) : m_sheet(sheet), m_previous(sheet.NoElements)
    {
        sheet.NoElements = true;
    }
    ~NoElementsScope() { m_sheet.NoElements = m_previous; }
    NoElementsScope(const NoElementsScope&) = delete;
    NoElementsScope& operator=(const NoElementsScope&) = delete;

private:
    TPlatine& m_sheet;
    bool m_previous;
};

} // namespace

int ReadLibraryHeader(TReader& reader)
{
    std::uint8_t header[kFileHeaderSize];
    reader.Read(header, sizeof header);
    // The version is stored low byte first: bytes 0x2C 0x01 would give 0x2C + 0x100 = 300. Older
    // versions pass, and the caller hands the number on to each record's loader.
    const int version = header[3] | (header[4] << 8);
    if (header[0] != kFileEdition || version > kCurrentFileVersion)
        throw EFileFormatError();
    return header[3];
}

void WriteLibraryHeader(TWriter& writer)
{
    const std::uint8_t header[kFileHeaderSize] = {
        std::uint8_t(kFileEdition), std::uint8_t(kFileEditionCode & 0xFF),
        std::uint8_t(kFileEditionCode >> 8), std::uint8_t(kCurrentFileVersion & 0xFF),
        std::uint8_t(kCurrentFileVersion >> 8)};
    writer.Write(header, sizeof header);
}

std::function<bool(const TBauteil*)>& HardwareAvailability()
{
    // Being a function-local static, the query exists from the first call on, whichever source
    // file makes it. It stays empty until a caller assigns through the returned reference.
    static std::function<bool(const TBauteil*)> query;
    return query;
}

bool IsHardwareComponent(const TBauteil* obj)
{
    return dynamic_cast<const IHardwareComponent*>(obj) != nullptr;
}

bool IsEntryAvailable(const TBauteil* obj)
{
    // Ordinary components count as available without asking; so does hardware while no query is
    // installed.
    if (!IsHardwareComponent(obj))
        return true;
    const auto& query = HardwareAvailability();
    return !query || query(obj);
}

AnsiString EntryDisplayName(const TBauteil* obj)
{
    auto* comp = dynamic_cast<const TIOBauteil*>(obj);
    return comp ? comp->GetDisplayName() : AnsiString();
}

AnsiString DisplayNameOneLine(const TBauteil* obj)
{
    // Works on a copy, so the component keeps its two-line name: "ABC\rDEF" is listed as "ABC
    // DEF".
    AnsiString name = EntryDisplayName(obj);
    if (const auto cr = name.find('\r'); cr != AnsiString::npos)
        name[cr] = ' ';
    return name;
}

QByteArray EntryPasteBlock(TBauteil* obj)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        TWriter writer(buffer, kFileBufferSize);
        writer.WriteInteger(std::int32_t(1));
        writer.WriteString(obj->ClassName());
        const int x = obj->X;
        const int y = obj->Y;
        // The block must store position 0,0, but the object is the caller's own. Its coordinates
        // are therefore put back on both the normal and the throwing path.
        obj->X = 0;
        obj->Y = 0;
        try {
            obj->SaveToStream(writer);
        } catch (...) {
            obj->X = x;
            obj->Y = y;
            throw;
        }
        obj->X = x;
        obj->Y = y;
        if (dynamic_cast<TIOBauteil*>(obj))
            writer.WriteBoolean(false);
        writer.FlushBuffer();
    }
    return data;
}

int TLibrary::IndexOf(const TBauteil* obj) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].get() == obj)
            return int(i);
    return -1;
}

void TLibrary::LoadFromFile(const QString& path)
{
    // The name is set and the old entries dropped before the file is opened, so a failed open
    // leaves an empty library that already carries the new path.
    FileName = path;
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EStreamError(EStreamError::ReadError,
                           utf8(QStringLiteral("Datei %1 kann nicht ge\u00f6ffnet werden. %2")
                                    .arg(path, file.errorString())));
    // The records are read from the file itself: a macro entry's inner sheet carries the trailer that file
    // streams have.
    try {
        ReadLibrary(file);
    } catch (...) {
        // Records read before the error stay in the library, so they are put in the same order as
        // after a full load.
        MoveUnavailableLast();
        throw;
    }
    MoveUnavailableLast();
}

void TLibrary::ReadLibrary(QIODevice& stream)
{
    const bool sized = !stream.isSequential();
    // A stream with at most one byte left counts as an empty library, not as damage; Version keeps
    // its former value.
    if (sized && stream.size() - stream.pos() <= 1)
        return;
    TReader reader(stream, kFileBufferSize);
    Version = ReadLibraryHeader(reader);
    const int n = reader.ReadInteger();
    // Every record takes at least two bytes: a count beyond the stream is damage, not a request to allocate.
    if (n < 0 || (sized && n > (stream.size() - reader.GetPosition()) / 2))
        throw EStreamError(EStreamError::ReadError, kStreamReadError);
    LibraryReadScope libraryReading;
    ProjectTablesAside preview(ProjectTablesAside::Reading::Preview);
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TBauteil> obj = CreateStoredObject(reader.ReadString());
        obj->LoadFromStream(reader, Version);
        // Appended only once fully loaded: a record that throws is freed here and never becomes an
        // entry.
        m_entries.push_back(std::move(obj));
    }
}

void TLibrary::MoveUnavailableLast()
{
    // The partition is stable, so file order survives within both halves: A, b, C, d with b and d
    // unavailable becomes A, C, b, d. Indexes taken before this call may no longer fit.
    std::stable_partition(m_entries.begin(), m_entries.end(),
                          [](const std::unique_ptr<TBauteil>& e) { return IsEntryAvailable(e.get()); });
}

void WriteLibrary(QIODevice& stream, TPlatine& sheet)
{
    TWriter writer(stream, kFileBufferSize);
    WriteLibraryHeader(writer);
    NoElementsScope libraryMode(sheet);
    sheet.WriteSheet(stream, writer, false);
    writer.FlushBuffer();
}

void WriteLibraryFile(const QString& path, TPlatine& sheet)
{
    AtomicFile file(path);
    if (!file.Open())
        throw EStreamError(EStreamError::WriteError, FileNotCreatedText(path, file.ErrorString()));
    try {
        WriteLibrary(file.Device(), sheet);
    } catch (const EStreamError& e) {
        // Write errors are reworded to name the target path; other stream errors pass through
        // unchanged. Either way Commit is not reached.
        if (e.kind() != EStreamError::WriteError)
            throw;
        throw EStreamError(EStreamError::WriteError, FileNotCreatedText(path, QString::fromUtf8(e.what())));
    }
    if (!file.Commit())
        throw EStreamError(EStreamError::WriteError, FileNotCreatedText(path, file.ErrorString()));
}

} // namespace mx
