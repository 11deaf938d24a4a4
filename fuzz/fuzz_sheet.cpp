// A project file as the program opens it: header, sheet block (with the classes of the core and the
// component families) and, when that was read, a run: preparation, run states, a few steps and the stop.
// Whatever the bytes, the read ends with the objects or an error, and a loaded sheet runs.
#include <cstddef>
#include <cstdint>
#include <exception>

#include <QBuffer>
#include <QByteArray>

#include "components/counters/register_counters.h"
#include "components/logic/register_logic.h"
#include "components/sequential/register_sequential.h"
#include "components/system/register_system.h"
#include "core/core_classes.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "platform/ini_file.h"

namespace {

bool registerOnce()
{
    mx::RegisterCoreClasses();
    mx::RegisterLogicComponents();
    mx::RegisterSequentialComponents();
    mx::RegisterCounterComponents();
    mx::RegisterSystemComponents();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = registerOnce();
    (void)registered;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    mx::TPlatine sheet;
    sheet.NoElements = false;
    bool loaded = false;
    try {
        mx::TReader reader(buffer, mx::kFileBufferSize);
        const int version = mx::ReadFileHeader(reader);
        sheet.ReadSheet(buffer, reader, version);
        loaded = true;
    } catch (const std::exception&) {
        // Stream, class and format errors end the read; what was read stays on the sheet.
    }
    if (!loaded)
        return 0;
    // Run states come from a file the run wrote; here they are whatever the sheet's own stop left.
    mx::IniFile states(QString{});
    sheet.PrepareSimulation();
    sheet.LoadStates(states);
    for (int i = 0; i < 4; ++i)
        sheet.StepSheet();
    sheet.SaveStates(states);
    sheet.LoadStates(states);
    sheet.StepSheet();
    sheet.FinishSimulation();
    return 0;
}
