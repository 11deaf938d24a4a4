#include "components/files/register_files.h"

#include "components/files/audio.h"
#include "components/files/file_components.h"
#include "components/files/program_start.h"
#include "components/files/recorder.h"
#include "components/files/sampler.h"
#include "components/files/sys_time.h"
#include "core/compiler.h"
#include "core/registry.h"

namespace mx {

namespace {

// The file a component reads, as it finds it; none without a name.
QStringList NamedFile(const AnsiString& name, const QString& found)
{
    return name.empty() ? QStringList{} : QStringList{found};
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

    // The compiler copies the files that the readers read, the sound module plays and a sampler plays back,
    // each found where the component finds it.
    RegisterCompileFiles("TBTFileRead", [](const TBauteil& c) {
        const auto& r = static_cast<const TBTFileRead&>(c);
        return NamedFile(r.FileName, r.SourceFile());
    });
    RegisterCompileFiles("TBTFileReadLine", [](const TBauteil& c) {
        const auto& r = static_cast<const TBTFileReadLine&>(c);
        return NamedFile(r.FileName, r.SourceFile());
    });
    RegisterCompileFiles("TBTSound", [](const TBauteil& c) {
        const auto& s = static_cast<const TBTSound&>(c);
        return NamedFile(s.WaveFile, s.SoundFile());
    });
    RegisterCompileFiles("TBTSampler", [](const TBauteil& c) {
        const auto& s = static_cast<const TBTSampler&>(c);
        return s.UseFile ? NamedFile(s.SampleFileName, s.RecordingSource()) : QStringList{};
    });
}

} // namespace mx
