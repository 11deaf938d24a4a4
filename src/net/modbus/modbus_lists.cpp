/*
 * Copies, merges, stores and test-runs the three Modbus lists. One stream format serves saving and
 * loading: SaveMbdef writes it to memory and then to the file, and LoadMbdef reads it back.
 * Reading fills separate lists first and merges them through Append only once everything has been
 * read.
 */
#include "net/modbus/modbus_lists.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/folders.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

const char* const kMbdefFilter = "Modbus Definition|*.mbdef";

void ModbusLists::Clear()
{
    Devices.clear();
    Presets.clear();
    Sequence.clear();
}

// Moves the owning pointers, so the items keep their addresses. The moved-from slots hold null,
// hence the final Clear.
void ModbusLists::Append(ModbusLists&& other)
{
    for (auto& d : other.Devices)
        Devices.push_back(std::move(d));
    for (auto& p : other.Presets)
        Presets.push_back(std::move(p));
    for (auto& s : other.Sequence)
        Sequence.push_back(std::move(s));
    other.Clear();
}

ModbusLists ModbusLists::Copy() const
{
    ModbusLists copy;
    for (const auto& d : Devices) {
        auto c = std::make_unique<TModbusConnectData>();
        c->Assign(*d);
        copy.Devices.push_back(std::move(c));
    }
    for (const auto& p : Presets)
        copy.Presets.push_back(p->Clone());
    for (const auto& s : Sequence)
        copy.Sequence.push_back(s->Clone());
    return copy;
}

// Each list is a count followed by its records. ReadModbusLists depends on this order of devices,
// presets and sequence, as no marker separates them.
void WriteModbusLists(TWriter& w, const ModbusLists& lists)
{
    w.WriteInteger(std::int32_t(lists.Devices.size()));
    for (const auto& d : lists.Devices)
        d->SaveTo(w);
    w.WriteInteger(std::int32_t(lists.Presets.size()));
    for (const auto& p : lists.Presets)
        p->SaveTo(w);
    w.WriteInteger(std::int32_t(lists.Sequence.size()));
    for (const auto& s : lists.Sequence)
        s->SaveTo(w);
}

namespace {

// A count that is negative, or larger than the bytes left could hold (every record takes well over one
// byte), is refused before anything is allocated for it.
std::int32_t readCount(TReader& r)
{
    const std::int32_t n = r.ReadInteger();
    if (n < 0)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    const QIODevice& s = r.Stream();
    // Counts one byte per record as the least possible: with 10 bytes left, 11 is refused. A
    // sequential device can't tell its size, so the test is skipped there.
    if (!s.isSequential() && std::int64_t(n) > s.size() - r.GetPosition())
        throw EStreamError(EStreamError::ReadError, kStreamReadError);
    return n;
}

// T decides which class is created and loaded, though both kinds are stored as TModbusRequest. An
// item joins the list only after loading without an exception.
template <class T> void readRequests(TReader& r, std::vector<std::unique_ptr<TModbusRequest>>& into)
{
    const std::int32_t n = readCount(r);
    for (std::int32_t i = 0; i < n; ++i) {
        auto item = std::make_unique<T>();
        item->LoadFrom(r);
        into.push_back(std::move(item));
    }
}

} // namespace

void ReadModbusLists(TReader& r, ModbusLists& lists)
{
    // If a record throws, these partial lists are dropped and the caller's stay unchanged.
    ModbusLists read;
    const std::int32_t devices = readCount(r);
    for (std::int32_t i = 0; i < devices; ++i) {
        auto d = std::make_unique<TModbusConnectData>();
        d->LoadFrom(r);
        read.Devices.push_back(std::move(d));
    }
    readRequests<TPreset>(r, read.Presets);
    readRequests<TModbusRequest>(r, read.Sequence);
    lists.Append(std::move(read));
}

QString MbdefFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = ProgramFolder();
    const QString folder = IncludeBackslash(base) + QStringLiteral("Zetrix/Vexaro/");
    QDir().mkpath(folder);
    return folder;
}

AnsiString SaveMbdef(const QString& path, const ModbusLists& lists)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        TWriter w(buffer, 4000);
        WriteModbusLists(w, lists);
    }
    QString error;
    if (!WriteFileAtomically(path, buffer.data(), &error))
        return QToAnsi(error);
    return {};
}

AnsiString LoadMbdef(const QString& path, ModbusLists& lists, bool append)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QToAnsi(file.errorString());
    ModbusLists read;
    try {
        TReader r(file, 4000);
        ReadModbusLists(r, read);
    } catch (const std::exception& e) {
        return Utf8ToAnsi(e.what()); // exception texts are UTF-8, the returned text is of the code page
    }
    // Clearing waits until the file has been read completely, so a failed load keeps the old
    // lists. An empty answer means success.
    if (!append)
        lists.Clear();
    lists.Append(std::move(read));
    return {};
}

// Runs in the calling thread and returns after the last request. The sequence is const but its
// requests are not: their WriteText stays cleared afterwards.
void RunModbusTestSequence(const std::vector<std::unique_ptr<TModbusRequest>>& sequence,
                           const std::function<void(const AnsiString& line)>& log)
{
    const bool de = LanguageIndex() == 0;
    log("");
    log(std::to_string(sequence.size()) +
        (de ? " Abfrage(n) in Ablaufsequenz..." : " request(s) in sequence..."));
    log("");
    int n = 0;
    for (const auto& request : sequence) {
        ++n;
        request->WriteText.clear(); // the default write value is written
        const AnsiString result = request->Execute();
        log(std::to_string(n) + ". " + request->RequestName + ": \"" + result + "\"");
        // Closed before the next request starts, which may need the same COM port through its own
        // Device.
        if (request->Device)
            request->Device->Close();
    }
    log("");
    log(de ? "Fertig." : "Done.");
}

} // namespace mx
