#include "components/files/sampler.h"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "components/analog/analog_common.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/catch_up_timer.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTSampler)

namespace {

// The default as older versions stored it: their program folder + "DATA/SAMPLE.SMP", written just so. Read as
// the default, so that the program that runs the project keeps the file in its own Data folder. Only a folder
// that really is a program folder (this program's, or one that holds the editor) counts: the same name in a
// folder of the user's was chosen by the user.
bool IsOldDefaultName(const AnsiString& name)
{
    const QString tail = QStringLiteral("/DATA/SAMPLE.SMP");
    const QString path = AnsiToQ(name);
    if (!QDir::isAbsolutePath(path) || !path.endsWith(tail))
        return false;
    const QString folder = path.chopped(tail.size() - 1);
    return folder == ProgramFolder() || QFileInfo(folder + QLatin1String(kEditorExecutableName)).isFile();
}

} // namespace

QString MakeSamplerWorkFile()
{
    QString folder;
    try {
        folder = GetTempFolder();
    } catch (const std::system_error&) {
        return {};
    }
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("SMPXXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return QFile::decodeName(pattern);
}

TBTSampler::~TBTSampler()
{
    m_stream.close();
    if (!TempFileName.isEmpty())
        QFile::remove(TempFileName);
}

void TBTSampler::Create()
{
    inherited::Create();
    ShortName = "SMP";
    HasPropertyPage = true;
    HelpContext = 18575;
    ChannelCount = 4;
    SampleInterval = 1000;
    Loop = true;
    UseFile = false;
    SampleFileName = kDefaultSampleFile;
    SetChannelCount(ChannelCount);
    TempFileName = MakeSamplerWorkFile();
}

AnsiString TBTSampler::GetDisplayName() const
{
    return Lang3("Sampler", "Sampler", "Sampleur");
}

void TBTSampler::NameInputs()
{
    std::vector<AnsiString> names{"RUN", "P/R"};
    for (int k = 1; k <= InputCount - kFirstData; ++k)
        names.push_back("E" + std::to_string(k));
    analog::NamePins(Inputs, names);
}

void TBTSampler::NameOutputs()
{
    if (OutputCount < kFirstData)
        return;
    std::vector<AnsiString> names(Outputs.size());
    names[RecOutput()] = "REC";
    names[PlyOutput()] = "PLY";
    for (int k = 0; k < OutputCount - kFirstData; ++k)
        names[DataOutput(k)] = "A" + std::to_string(k + 1);
    analog::NamePins(Outputs, names);
}

void TBTSampler::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkAt(canvas, *this, QStringLiteral("SMP"), 36, -38, -32);
}

void TBTSampler::SetChannelCount(int n)
{
    ChannelCount = n;
    SetInputCount(n + kFirstData);
    SetOutputCount(n + kFirstData);
}

int TBTSampler::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    if (analog::StructuralRowsShown())
        page.AddSpinRow(TranslateU("Kanäle"), ChannelCount, 1, kMaxChannels, 64);
    page.AddSpinRow(TranslateU("Abtastrate") + " [ms]", SampleInterval, 1, 1000, 64);
    page.AddCheckRow(TranslateU("Wiedergabeschleife"), Loop);
    page.AddCheckRow(TranslateU("Aufzeichnung in Datei"), UseFile);
    page.AddSaveFileRow(TranslateU("Datei") + " [*.smp]", SampleFileName, 0, 200, "Sample (*.smp)|*.smp",
                        "SMP");
    analog::AddComponentOptions(page, *this);
    // The spin rows give values of their ranges; a value read from a file outside them stays as it was when
    // its row is left alone, whatever the page's result.
    const int result = page.ShowModal();
    SetChannelCount(ChannelCount);
    return result;
}

void TBTSampler::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(ChannelCount));
    writer.WriteInteger(std::int32_t(SampleInterval));
    writer.WriteBoolean(UseFile);
    writer.WriteBoolean(Loop);
    writer.WriteString(SampleFileName);
}

void TBTSampler::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The step indexes the pins by the channel count, which the pins read must already have.
    const int channels = ReadChoice(reader, 1, kMaxChannels, UnknownChoice::Refuse, TranslateU("Kanäle"));
    RequireFittingPins(*this, channels + 2, channels + 2);
    SetChannelCount(channels);
    SampleInterval = reader.ReadInteger();
    UseFile = reader.ReadBoolean();
    Loop = reader.ReadBoolean();
    SampleFileName = reader.ReadString();
    if (IsOldDefaultName(SampleFileName))
        SampleFileName = kDefaultSampleFile;
}

AnsiString TBTSampler::GetInfoText() const
{
    AnsiString s = inherited::GetInfoText();
    const AnsiString name = files::FilePart(SampleFileName);
    if (UseFile && !name.empty())
        s += "\r" + name;
    return s + "\rT = " + std::to_string(SampleInterval) + " ms";
}

namespace {

QString recordingFailure()
{
    return Lang3Q("Die Aufnahme kann nicht geschrieben werden:", "The recording cannot be written:",
                  "Impossible d'écrire l'enregistrement :");
}

} // namespace

void TBTSampler::reportFailure(const QString& what, const QString& file, const QString& error)
{
    m_report.Report(*this, what, file, error);
}

QString TBTSampler::RecordingSource() const
{
    return ResolveDataFile(SampleFileName);
}

QString TBTSampler::RecordingTarget() const
{
    return ResolveCaseInsensitive(files::HostPath(files::WritableName(SampleFileName)));
}

void TBTSampler::SaveRecording()
{
    const QString target = RecordingTarget();
    const QString what =
        Lang3Q("Die Sample-Datei kann nicht geschrieben werden:", "The sample file cannot be written:",
               "Impossible d'écrire le fichier d'échantillons :");
    // A recording the working file did not take whole must not replace the last good sample file; the failure
    // that cut it short was told when it happened.
    if (m_recordFailed)
        return;
    if (target.isEmpty()) {
        reportFailure(what, target);
        return;
    }
    QString error;
    files::MakeDataFolderFor(target);
    if (!CopyFileAtomically(TempFileName, target, &error))
        reportFailure(what, target, error);
}

void TBTSampler::LoadRecording()
{
    // The stored name stays as given: resolved, it would tie the project to this program's folder.
    const QString source = RecordingSource();
    QString error;
    // The working file holds the last recording: only a whole copy replaces it. A sample file nothing was
    // recorded into yet is no failure.
    if (TempFileName.isEmpty() || !QFileInfo::exists(source))
        return;
    if (!CopyFileAtomically(source, TempFileName, &error))
        reportFailure(Lang3Q("Die Sample-Datei kann nicht gelesen werden:", "The sample file cannot be read:",
                             "Impossible de lire le fichier d'échantillons :"),
                      source, error);
}

void TBTSampler::writeState(bool playRecord)
{
    WriteOutputLogic(PlyOutput(), Active && !playRecord);
    WriteOutputLogic(RecOutput(), Active && playRecord);
}

void TBTSampler::ResetRun()
{
    LastRun = false;
    m_report.Arm();
}

void TBTSampler::StopRun()
{
    inherited::StopRun();
    Active = false;
    Recording = false;
    WriteOutputLogic(RecOutput(), false);
    WriteOutputLogic(PlyOutput(), false);
    m_stream.close();
}

void TBTSampler::Calculate()
{
    const bool run = ReadInputLogic(kRun);
    const bool pr = ReadInputLogic(kPlayRecord);
    if (run != LastRun) {
        LastRun = run;
        Active = run;
        LastSampleTime = 0;
        if (!run) {
            m_stream.close();
            if (Recording && UseFile)
                SaveRecording();
            Recording = false;
        } else if (pr) {
            m_stream.close();
            m_stream.setFileName(TempFileName);
            m_recordFailed = false;
            if (!m_stream.open(QIODevice::WriteOnly | QIODevice::Truncate))
                reportFailure(recordingFailure(), TempFileName, m_stream.errorString());
            Recording = true;
        } else {
            if (UseFile)
                LoadRecording();
            m_stream.close();
            m_stream.setFileName(TempFileName);
            m_stream.open(QIODevice::ReadOnly);
        }
        writeState(pr);
    }
    if (!Active || Recording)
        for (int k = 0; k < ChannelCount; ++k)
            WriteOutputAnalog(DataOutput(k), ReadInputAnalog(kFirstData + k));
    if (Active)
        sampleFrame(pr);
}

void TBTSampler::sampleFrame(bool playRecord)
{
    const std::int64_t t = GetClock().PerformanceCounter();
    // 0 stands for "no sample since the edge": the first one follows at once, however young the counter is.
    // After it the frames keep to their due times (one interval after the last one's), so that a late step
    // costs no frame: the steps after it catch up, one frame each.
    const std::int64_t frequency = PerfFrequency();
    if (LastSampleTime == 0)
        LastSampleTime = t;
    else if (!PeriodPassed(LastSampleTime, std::int64_t(SampleInterval) * frequency / 1000, t,
                           std::int64_t(kCatchUpLimitMs) * frequency / 1000))
        return;
    if (Recording) {
        for (int k = 0; k < ChannelCount; ++k) {
            const float v = float(ReadInputAnalog(kFirstData + k));
            char bytes[4];
            std::memcpy(bytes, &v, 4); // little-endian hosts only, as the file is
            if (m_stream.isOpen())
                m_stream.write(bytes, 4);
        }
        // A full disk shows at the flush at the latest; the recording is then incomplete.
        if (!m_stream.isOpen() || !m_stream.flush() || m_stream.error() != QFileDevice::NoError) {
            if (!m_recordFailed)
                reportFailure(recordingFailure(), TempFileName, m_stream.errorString());
            m_recordFailed = true;
        }
        return;
    }
    for (int k = 0; k < ChannelCount; ++k) {
        char bytes[4];
        if (!m_stream.isOpen() || m_stream.read(bytes, 4) < 4) {
            if (Loop)
                m_stream.seek(0);
            else
                Active = false;
            writeState(playRecord);
            return;
        }
        float v;
        std::memcpy(&v, bytes, 4);
        WriteOutputAnalog(DataOutput(k), v);
    }
}

} // namespace mx
