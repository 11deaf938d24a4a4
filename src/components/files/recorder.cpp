/*
 * Appends a text line of channel values to a record file when the add input falls while the reset
 * input is high. ResetRun() arms the failure report, takes FilePath from NextFilePath() and
 * empties that file; Calculate() then adds what BuildLine() gives and renews the file when the
 * reset input goes low. FilePath links these steps and no file stays open between them, so
 * ResetRun() must come before the first Calculate(). The channel pins come first and the two
 * control pins last, hence the recurring InputCount - 2.
 */
#include "components/files/recorder.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "components/analog/analog_common.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/atomic_file.h"

namespace mx {

MX_CLASS_IMPL(TBTMesswertRecorder)

namespace {

constexpr int kFormatVersion = 40;

} // namespace

void TBTMesswertRecorder::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(0);
    ShortName = "REC";
    HasPropertyPage = true;
    HelpContext = 18560;
    ChannelCount = 1;
    FilePrefix = Lang3("Datei", "File", "Fichier");
    // Sets the entries beyond the one channel in use too, so a channel added later starts with the
    // same format.
    for (TFormat& f : Formats) {
        f.KindBits = fkFixed;
        f.DigitCount = 4;
        f.DecimalCount = 2;
    }
}

AnsiString TBTMesswertRecorder::GetDisplayName() const
{
    return Lang3("Messwert-\rRekorder", "Data recorder", "Enregistreur\rde données");
}

void TBTMesswertRecorder::NameInputs()
{
    // Counted from the pins, not from ChannelCount: five inputs are named E1, E2, E3, "|Add" and
    // "/RST".
    std::vector<AnsiString> names;
    for (int i = 1; i <= InputCount - 2; ++i)
        names.push_back("E" + std::to_string(i));
    names.push_back("|Add");
    names.push_back("/RST");
    analog::NamePins(Inputs, names);
}

void TBTMesswertRecorder::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkAt(canvas, *this, Lang3Q("MWR", "REC", "REC"), 36, -38, -32);
}

int TBTMesswertRecorder::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    if (analog::StructuralRowsShown())
        page.AddSpinRow(TranslateU("Kanäle"), ChannelCount, 1, kMaxChannels, 64);
    page.AddEditRow(TranslateU("Dateipräfix"), FilePrefix, 0, 120);
    page.AddCheckRow(TranslateU("Datei überschreiben"), OverwriteFile);
    page.AddCheckRow(TranslateU("Zeit aufzeichnen"), RecordTime);
    page.AddCheckRow(TranslateU("Datum aufzeichnen"), RecordDate);
    page.AddCaptionRow(TranslateU("Format"));
    std::vector<TFormatProp*> formatRows;
    // A format given to every channel: the rows show it, OK writes it (the channels without a row too).
    std::optional<TFormat> forAll;
    for (int i = 0; i < ChannelCount; ++i) {
        TFormatProp* row = page.AddFormatRow(TranslateU("Kanal") + " " + std::to_string(i + 1), Formats[i]);
        // Called while the page is up, when formatRows is complete, so the rows added after this
        // one change too. The locals it refers to outlive the page.
        row->OnApplyToAll = [&formatRows, &forAll](const TFormat& f) {
            forAll = f;
            for (TFormatProp* each : formatRows)
                each->SetFormat(f);
        };
        formatRows.push_back(row);
    }
    analog::AddComponentOptions(page, *this);
    // Taken before the page opens: the spin row can change ChannelCount, while the format rows
    // stay those built above.
    const int shownChannels = ChannelCount;
    const int result = page.ShowModal();
    // With 3 rows shown, indexes 3 to 64 get the format. The shown channels are left to their
    // rows, so one edited after apply-to-all keeps its own value.
    if (result == kPropOk && forAll)
        ApplyFormatToAll(*forAll, shownChannels);
    SetInputCount(ChannelCount + 2);
    return result;
}

void TBTMesswertRecorder::ApplyFormatToAll(const TFormat& format, int firstChannel)
{
    // The copy keeps the source unchanged even when the caller passes an element of Formats.
    const TFormat copy = format;
    for (std::size_t i = std::size_t(std::max(0, firstChannel)); i < Formats.size(); ++i)
        Formats[i].AssignFormat(copy);
}

void TBTMesswertRecorder::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // The count goes before the formats because LoadFromStream() needs it to know how many follow.
    writer.WriteInteger(std::int32_t(ChannelCount));
    writer.WriteString(FilePrefix);
    writer.WriteBoolean(RecordDate);
    writer.WriteBoolean(RecordTime);
    writer.WriteBoolean(OverwriteFile);
    for (int i = 0; i < ChannelCount; ++i)
        Formats[i].WriteToStream(writer);
}

void TBTMesswertRecorder::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The step finds "|Add" and "/RST" behind the channels.
    const int channels = ReadChoice(reader, 1, kMaxChannels, UnknownChoice::Refuse, TranslateU("Kanäle"));
    // ChannelCount is set only after the pin check, so it does not run ahead of the pins: 3
    // channels need 5 inputs.
    RequireFittingPins(*this, channels + 2, 0);
    ChannelCount = channels;
    FilePrefix = reader.ReadString();
    RecordDate = reader.ReadBoolean();
    RecordTime = reader.ReadBoolean();
    OverwriteFile = reader.ReadBoolean();
    // In a lower version no formats are read, and the channels keep those they have, such as the
    // ones from Create().
    if (version >= kFormatVersion)
        for (int i = 0; i < ChannelCount; ++i)
            Formats[i].ReadFromStream(reader);
}

AnsiString TBTMesswertRecorder::GetInfoText() const
{
    AnsiString s = inherited::GetInfoText();
    if (!FilePrefix.empty())
        s += "\r\"" + FilePrefix + "\"";
    return s;
}

QString TBTMesswertRecorder::NextFilePath() const
{
    const QString prefix = QStringLiteral("Data/") + AnsiToQ(FilePrefix);
    if (OverwriteFile)
        return ResolveCaseInsensitive(WritableProgramPath(prefix + QStringLiteral(".TXT")));
    // With numbers 1 and 3 taken the result is 2: the first gap counts, not the highest number.
    // Nothing is reserved, so a second call gives the same path until the file is created.
    for (int k = 1;; ++k) {
        const QString path =
            ResolveCaseInsensitive(WritableProgramPath(prefix + QString::number(k) + ".TXT"));
        if (!QFileInfo::exists(path))
            return path;
    }
}

void TBTMesswertRecorder::createFile()
{
    // The result is not looked at: without the folder the open below fails and is reported.
    QDir().mkpath(QFileInfo(FilePath).absolutePath());
    QFile file(FilePath);
    if (!OpenPlainFile(file, QIODevice::WriteOnly | QIODevice::Truncate))
        m_report.Report(*this,
                        Lang3Q("Die Messwert-Datei kann nicht angelegt werden:", "The record file cannot be created:",
                               "Le fichier d'enregistrement ne peut pas être créé :"),
                        FilePath, PlainFileError(file));
}

void TBTMesswertRecorder::appendLine(const AnsiString& line)
{
    QFile file(FilePath);
    // A text file for the desktop's programs (a spreadsheet, an editor): UTF-8.
    const std::string bytes = AnsiToUtf8(line) + "\r\n";
    // The flush belongs to the test because QFile buffers: a full disk may show only there. A file
    // that did open has its error in errorString(), otherwise PlainFileError() gives the reason.
    if (!OpenPlainFile(file, QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush())
        m_report.Report(*this,
                        Lang3Q("In die Messwert-Datei kann nicht geschrieben werden:",
                               "The record file cannot be written:",
                               "Impossible d'écrire dans le fichier d'enregistrement :"),
                        FilePath, file.isOpen() ? file.errorString() : PlainFileError(file));
}

AnsiString TBTMesswertRecorder::BuildLine() const
{
    AnsiString line;
    for (int i = 0; i < InputCount - 2; ++i) {
        if (i > 0)
            line += ";";
        const TFormat& f = Formats[std::size_t(i)];
        line += (f.KindBits & fkUnformatted) ? ReadInputString(i) : f.FormatValue(double(ReadInputAnalog(i)));
    }
    // Read once, so that time and date belong to the same moment, also around midnight. Two
    // channels with both switches on give "value;value;time;date".
    const QDateTime now = GetClock().Now();
    if (RecordTime)
        line += ";" + LongTimeText(now.time());
    if (RecordDate)
        line += ";" + ShortDateText(now.date());
    return line;
}

void TBTMesswertRecorder::startFile()
{
    // The path comes first: createFile() empties whatever FilePath names, which until now is the
    // previous recording.
    FilePath = NextFilePath();
    createFile();
}

void TBTMesswertRecorder::ResetRun()
{
    // Armed before startFile(), which can already report; otherwise a failure told in the last run
    // would silence this one.
    m_report.Arm();
    startFile();
}

void TBTMesswertRecorder::Calculate()
{
    const bool add = ReadInputLogic(addInput());
    const bool rst = ReadInputLogic(resetInput());
    // The reset input works low: add edges count only while it is high, and its own falling edge
    // renews the file. If both inputs fall in the same step, no line is written.
    if (rst) {
        if (LastAdd && !add)
            appendLine(BuildLine());
    } else if (rst != LastReset) {
        // With overwriting on, the name is fixed and the same file is emptied; otherwise recording
        // goes on in the next free number and the old file stays.
        if (OverwriteFile)
            createFile();
        else
            startFile();
    }
    // Kept up to date during a reset too, so an add edge that falls in it is not made up for
    // afterwards.
    LastAdd = add;
    LastReset = rst;
}

} // namespace mx
