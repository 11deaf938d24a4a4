#include "components/files/sampler.h"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "components/analog/analog_common.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTSampler)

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
    SampleFileName = QToAnsi(ProgramFolder() + QStringLiteral("DATA/SAMPLE.SMP"));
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
    const int result = page.ShowModal();
    SetChannelCount(std::clamp(ChannelCount, 1, kMaxChannels));
    SampleInterval = std::clamp(SampleInterval, 1, 1000);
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
    const int channels = reader.ReadInteger();
    // The step indexes the pins by the channel count.
    if (channels < 1 || channels > kMaxChannels)
        analog::RefuseRecord();
    SetChannelCount(channels);
    SampleInterval = reader.ReadInteger();
    UseFile = reader.ReadBoolean();
    Loop = reader.ReadBoolean();
    SampleFileName = reader.ReadString();
}

AnsiString TBTSampler::GetInfoText() const
{
    AnsiString s = inherited::GetInfoText();
    const AnsiString name = files::FilePart(SampleFileName);
    if (UseFile && !name.empty())
        s += "\r" + name;
    return s + "\rT = " + std::to_string(SampleInterval) + " ms";
}

void TBTSampler::reportCopy(const QString& file)
{
    m_report.Report(Lang3Q("Die Sample-Datei kann nicht kopiert werden:\n",
                           "The sample file cannot be copied:\n",
                           "Le fichier d'échantillons ne peut pas être copié :\n") +
                    file);
}

namespace {

// Copies the whole of one file into another, made anew; false when anything failed.
bool CopyWhole(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = in.readAll();
    return in.error() == QFileDevice::NoError && out.write(bytes) == bytes.size() && out.flush();
}

} // namespace

void TBTSampler::SaveRecording()
{
    const QString target = files::HostPath(SampleFileName);
    // A recording the working file did not take whole must not replace the last good sample file.
    if (m_recordFailed) {
        reportCopy(target);
        return;
    }
    QFile in(TempFileName);
    QString error;
    if (!in.open(QIODevice::ReadOnly)) {
        reportCopy(target);
        return;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || !WriteFileAtomically(target, bytes, &error))
        reportCopy(target + (error.isEmpty() ? QString() : QStringLiteral("\n") + error));
}

void TBTSampler::LoadRecording()
{
    SampleFileName = files::ResolvedName(SampleFileName);
    const QString source = files::HostPath(SampleFileName);
    QFile fresh(TempFileName);
    if (fresh.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fresh.close();
    if (!CopyWhole(source, TempFileName))
        reportCopy(source);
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
                m_report.Report(
                    Lang3Q("Die Arbeitsdatei des Samplers kann nicht geöffnet werden:\n",
                           "The sampler's working file cannot be opened:\n",
                           "Le fichier de travail de l'échantillonneur ne peut pas être ouvert :\n") +
                    TempFileName);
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
    if (LastSampleTime != 0 &&
        Extended(t - LastSampleTime) / Extended(PerfFrequency()) * 1000 < SampleInterval)
        return;
    LastSampleTime = t;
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
                m_report.Report(Lang3Q("Die Aufzeichnung des Samplers kann nicht geschrieben werden:\n",
                                       "The sampler's recording cannot be written:\n",
                                       "L'enregistrement de l'échantillonneur ne peut pas être écrit :\n") +
                                TempFileName);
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
