#pragma once
// The three Modbus lists a request-sequence device carries and the request-list editor edits: device presets,
// request presets and the request sequence. Stored as the filer's typed values without a header: an Integer
// count and that many records for each list, in that order ("*.mbdef" files and the device's project record
// share this layout). Reading goes into fresh lists that join the open ones only when the whole read
// succeeded, so a damaged file changes nothing.

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "net/modbus/modbus_engine.h"

namespace mx {

struct ModbusLists {
    std::vector<std::unique_ptr<TModbusConnectData>> Devices;
    std::vector<std::unique_ptr<TModbusRequest>> Presets; // TPreset objects
    std::vector<std::unique_ptr<TModbusRequest>> Sequence;

    void Clear();
    // Moves every item of `other` to the end of the matching list.
    void Append(ModbusLists&& other);
    // Copies of every device definition and request, in order.
    ModbusLists Copy() const;
};

void WriteModbusLists(TWriter& writer, const ModbusLists& lists);
// Appends the three parts to `lists`; on any error (EStreamError) `lists` is left as it was.
void ReadModbusLists(TReader& reader, ModbusLists& lists);

// "Modbus Definition|*.mbdef"
extern const char* const kMbdefFilter;
// The shared data folder + "Zetrix/Vexaro/", created when missing.
QString MbdefFolder();
// Empty on success, else the error text; a failed write leaves no half-written file.
AnsiString SaveMbdef(const QString& path, const ModbusLists& lists);
// Open (append false: the file's lists replace the open ones) or Import (append true). Empty on success, else
// the error text and `lists` unchanged.
AnsiString LoadMbdef(const QString& path, ModbusLists& lists, bool append);

// Runs every sequence request once on the calling thread with its default write value, logging the lines of
// the test window ("n. name: "result"", then "Done.").
void RunModbusTestSequence(const std::vector<std::unique_ptr<TModbusRequest>>& sequence,
                           const std::function<void(const AnsiString& line)>& log);

} // namespace mx
