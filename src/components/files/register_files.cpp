#include "components/files/register_files.h"

#include "components/files/audio.h"
#include "components/files/file_components.h"
#include "components/files/program_start.h"
#include "components/files/recorder.h"
#include "components/files/sampler.h"
#include "components/files/sys_time.h"
#include "core/compiler.h"
#include "core/registry.h"
#include "platform/text.h"

namespace mx {

namespace {

QStringList NamedFile(const AnsiString& name)
{
    return name.empty() ? QStringList{} : QStringList{AnsiToQ(name)};
}

} // namespace

void RegisterFileComponents()
{
    RegisterClass<TBTFileRead>();
    RegisterClass<TBTFileReadLine>();
    RegisterClass<TBTFileWrite>();
    RegisterClass<TBTSysTime>();
    RegisterClass<TBTSysDate>();
    RegisterClass<TBTMesswertRecorder>();
    RegisterClass<TBTSampler>();
    RegisterClass<TBTEXE>();
    RegisterClass<TBTEXEPARAM>();
    RegisterClass<TBTAudioTrigger>();
    RegisterClass<TBTSound>();

    // The compiler copies the files that the readers read, the sound module plays and a sampler keeps.
    RegisterCompileFiles("TBTFileRead", [](const TBauteil& c) {
        return NamedFile(static_cast<const TBTFileRead&>(c).FileName);
    });
    RegisterCompileFiles("TBTFileReadLine", [](const TBauteil& c) {
        return NamedFile(static_cast<const TBTFileReadLine&>(c).FileName);
    });
    RegisterCompileFiles(
        "TBTSound", [](const TBauteil& c) { return NamedFile(static_cast<const TBTSound&>(c).WaveFile); });
    RegisterCompileFiles("TBTSampler", [](const TBauteil& c) {
        const auto& s = static_cast<const TBTSampler&>(c);
        return s.UseFile ? NamedFile(s.SampleFileName) : QStringList{};
    });
}

} // namespace mx
