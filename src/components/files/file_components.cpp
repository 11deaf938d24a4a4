/*
 * Lets a circuit read a file byte by byte, append bytes to a file, and look up numbered lines of a
 * text. The byte components act on clock edges: Calculate compares the clock with the level kept
 * from the step before and does nothing when it has not changed. The reader keeps its own offset
 * because its file is opened anew for each byte, while the writer appends at the end. The line
 * component loads its text in ResetRun and then only indexes the list in memory. ResetRun must
 * come first in a run, as it sets up the levels, offset and lines.
 */
#include "components/files/file_components.h"

#include <QDir>
#include <QFileInfo>

#include "components/analog/analog_common.h"
#include "components/files/files_common.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTFileRead)
MX_CLASS_IMPL(TBTFileWrite)
MX_CLASS_IMPL(TBTFileReadLine)

namespace {

void PaintFileMark(QPainter& canvas, const TIOBauteil& c, const char* text)
{
    analog::DrawMarkAt(canvas, c, QString::fromLatin1(text), 40, -20, -34);
}

// The page of all three: one file row and the options tail.
int EditFilePage(TIOBauteil& c, AnsiString& fileName, bool saveRow)
{
    TPropPage page;
    page.Caption = c.GetLabel();
    page.HelpContext = c.HelpContext;
    const AnsiString caption = TranslateU("Datei") + " [*.*]";
    const AnsiString filter = TranslateU("Datei") + " (*.*)|*.*";
    if (saveRow)
        page.AddSaveFileRow(caption, fileName, 0, 250, filter, "");
    else
        page.AddFileRow(caption, fileName, 0, 250, filter, "");
    analog::AddComponentOptions(page, c);
    return page.ShowModal();
}

AnsiString InfoWithFile(const AnsiString& base, const AnsiString& fileName)
{
    const AnsiString part = files::FilePart(fileName);
    return part.empty() ? base : base + "\r" + part;
}

} // namespace

// ---- byte reader
// ----------------------------------------------------------------------------------------------

void TBTFileRead::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(9);
    ShortName = "FileRead";
    HasPropertyPage = true;
    HelpContext = 18585;
    FileName = QToAnsi(ProgramFolder() + QStringLiteral("Data/Bytes.txt"));
}

AnsiString TBTFileRead::GetDisplayName() const
{
    return Lang3("Datei\rBytes lesen", "File\rRead bytes", "Fichier\rLecture octets");
}

void TBTFileRead::NameInputs()
{
    SetInputNames({"|CLK", "/RST"});
}

void TBTFileRead::NameOutputs()
{
    SetOutputNames({"/EOF", "D7", "D6", "D5", "D4", "D3", "D2", "D1", "D0"});
}

void TBTFileRead::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintFileMark(canvas, *this, "RD");
}

int TBTFileRead::EditProperties()
{
    const int result = EditFilePage(*this, FileName, false);
    m_file.close();
    return result;
}

void TBTFileRead::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(FileName);
}

void TBTFileRead::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 9);
    FileName = reader.ReadString();
}

AnsiString TBTFileRead::GetInfoText() const
{
    return InfoWithFile(inherited::GetInfoText(), FileName);
}

QString TBTFileRead::SourceFile() const
{
    return ResolveDataFile(FileName);
}

// Opens the file at the offset reached so far, which a fresh opening would otherwise set back to
// 0. After a failure m_file stays closed: atEnd then reports the end and readByte gives 0.
void TBTFileRead::open()
{
    m_file.close();
    // The stored name stays as the user chose it; each opening looks the file up.
    const QString path = SourceFile();
    m_file.setFileName(path);
    if (!OpenPlainFile(m_file, QIODevice::ReadOnly))
        return;
    m_file.seek(m_position);
}

// The size is asked for each time. A file of 3 bytes is at its end at offset 3, but gives data
// again once another program has let it grow to 4.
bool TBTFileRead::atEnd() const
{
    return !m_file.isOpen() || m_position >= m_file.size();
}

std::uint8_t TBTFileRead::readByte()
{
    if (!m_file.isOpen())
        return 0;
    char b = 0;
    const qint64 n = m_file.read(&b, 1);
    if (n <= 0)
        return 0;
    // The offset moves only after a successful read, so a failed one is tried again at the same
    // place.
    m_position += std::int32_t(n);
    return std::uint8_t(b);
}

// Bit 7 goes to output 1 and bit 0 to output 8: 0x41 sets D6 and D0, which are outputs 2 and 8.
// With valid false all eight go LOW, whatever b holds.
void TBTFileRead::writeData(std::uint8_t b, bool valid)
{
    for (int bit = 0; bit < 8; ++bit)
        WriteOutputLogic(DataOutput(bit), valid && ((b >> bit) & 1u));
}

void TBTFileRead::ResetRun()
{
    writeData(0, false);
    m_lastClock = false;
    m_lastReset = true;
    m_position = 0;
    m_file.close();
}

void TBTFileRead::StopRun()
{
    m_file.close();
}

// A falling clock reads a byte if "/RST" is HIGH; a rising clock looks for a newly LOW "/RST" and
// rewinds. A LOW that is gone again by the rising edge does not rewind. With a two-byte file, the
// first two falling edges give the bytes with "/EOF" HIGH, and the third sets "/EOF" and all data
// LOW.
void TBTFileRead::Calculate()
{
    const bool c = ReadInputLogic(kClk);
    const bool r = ReadInputLogic(kRst);
    if (c == m_lastClock)
        return;
    if (!c) {
        if (r) {
            open();
            // Asked before readByte moves the offset; afterwards the last valid byte would already
            // count as past the end.
            const bool end = atEnd();
            WriteOutputLogic(kEof, !end);
            const std::uint8_t b = readByte();
            writeData(b, !end);
            m_file.close();
        }
    } else if (r != m_lastReset) {
        if (!r) {
            writeData(0, false);
            m_file.close();
            m_position = 0;
        }
        m_lastReset = r;
    }
    m_lastClock = c;
}

// ---- byte writer
// ----------------------------------------------------------------------------------------------

void TBTFileWrite::Create()
{
    inherited::Create();
    SetInputCount(10);
    SetOutputCount(0);
    ShortName = "FileWrite";
    HasPropertyPage = true;
    HelpContext = 18590;
    FileName = "DATA\\BYTES.TXT";
}

AnsiString TBTFileWrite::GetDisplayName() const
{
    return Lang3("Datei\rBytes schreiben", "File\rWrite bytes", "Ecriture octets\rdans fichier");
}

void TBTFileWrite::NameInputs()
{
    // D0 to D7 have to stay inputs 0 to 7, because Calculate uses the bit number as the input
    // index.
    SetInputNames({"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "|CLK", "/RST"});
}

void TBTFileWrite::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintFileMark(canvas, *this, "WR");
}

int TBTFileWrite::EditProperties()
{
    const int result = EditFilePage(*this, FileName, true);
    // After a reset the old file can still be open, and Calculate opens nothing while it is.
    // Closing it here sends the next byte to the file now chosen.
    m_file.close();
    return result;
}

void TBTFileWrite::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(FileName);
}

void TBTFileWrite::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 10, 0);
    FileName = reader.ReadString();
}

AnsiString TBTFileWrite::GetInfoText() const
{
    return InfoWithFile(inherited::GetInfoText(), FileName);
}

QString TBTFileWrite::targetFile() const
{
    return ResolveCaseInsensitive(files::HostPath(files::WritableName(FileName)));
}

// Opens an existing target, or has clear create a missing one and call back here. With no name, or
// when creating fails, m_file stays closed and Calculate counts the byte as not written.
void TBTFileWrite::openForAppend()
{
    m_file.close();
    if (FileName.empty())
        return;
    const QString target = targetFile();
    if (QFileInfo::exists(target)) {
        m_file.setFileName(target);
        OpenPlainFile(m_file, QIODevice::WriteOnly | QIODevice::Append);
    } else {
        clear();
    }
}

void TBTFileWrite::clear()
{
    m_file.close();
    const QString target = targetFile();
    // Only a file is emptied: a device or a FIFO named here is neither removed nor opened.
    const QFileInfo info(target);
    if (info.exists() && !info.isFile())
        return;
    // If removing fails, opening with WriteOnly can still cut the file to zero length. The folder
    // comes first, since QFile creates files but no directories.
    QFile::remove(target);
    files::MakeDataFolderFor(target);
    QFile created(target);
    if (created.open(QIODevice::WriteOnly))
        created.close();
    // Going on only when the file exists ends the mutual calls: openForAppend then takes its other
    // branch and does not come back here.
    if (QFileInfo::exists(target))
        openForAppend();
}

// The target is not emptied, so a new run appends to what is there. As m_armed starts true, the
// first rising edge writes before any falling edge has looked at "/RST".
void TBTFileWrite::ResetRun()
{
    m_report.Arm();
    m_lastClock = false;
    m_armed = true;
    m_lastReset = true;
    m_file.close();
}

void TBTFileWrite::StopRun()
{
    m_file.close();
}

// A rising clock writes; a falling one samples "/RST" for the next rising one. If "/RST" is LOW at
// two falling edges and HIGH at the third, the first empties the file, the second changes nothing,
// the rising edges between write no byte, and the third arms writing again.
void TBTFileWrite::Calculate()
{
    const bool c = ReadInputLogic(kClk);
    if (c == m_lastClock)
        return;
    if (c) {
        if (m_armed) {
            // Input n becomes bit n: D0 and D6 HIGH give 1 + 64 = 0x41.
            char b = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (ReadInputLogic(bit))
                    b = char(std::uint8_t(b) | (1u << bit));
            if (!m_file.isOpen())
                openForAppend();
            // Every byte is checked at once (a full disk shows at the flush). A lost byte is told once a run,
            // in a box that does not hold the run.
            const bool written = m_file.isOpen() && m_file.write(&b, 1) == 1 && m_file.flush();
            // Read before the close, which can reset the error.
            const QString why = !m_file.isOpen()                         ? PlainFileError(m_file)
                                : m_file.error() == QFileDevice::NoError ? QString()
                                                                         : m_file.errorString();
            m_file.close();
            if (!written && !FileName.empty())
                m_report.Report(*this,
                                Lang3Q("In die Datei kann nicht geschrieben werden:", "The file cannot be written:",
                                       "Impossible d'écrire dans le fichier :"),
                                targetFile(), why);
        }
    } else {
        m_armed = ReadInputLogic(kRst);
        if (m_armed != m_lastReset) {
            if (!m_armed)
                clear();
            m_lastReset = m_armed;
        }
    }
    m_lastClock = c;
}

// ---- line reader
// ----------------------------------------------------------------------------------------------

std::vector<AnsiString> SplitTextLines(const QByteArray& bytes)
{
    std::vector<AnsiString> lines;
    AnsiString line;
    bool open = false; // a line has begun that no break has ended yet
    // Each break stores the line so far, even an empty one: "a", LF, LF, "b" gives "a", "" and
    // "b".
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (ch == '\0')
            break;
        if (ch == '\r' || ch == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            // Without this skip the LF of a CR LF would add an empty line.
            if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            continue;
        }
        line += ch;
        open = true;
    }
    if (open)
        lines.push_back(line);
    return lines;
}

void TBTFileReadLine::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(2);
    ShortName = "RDLN";
    HasPropertyPage = true;
    HelpContext = 18591;
    FileName = QToAnsi(ProgramFolder() + QStringLiteral("Data/Lines.txt"));
}

AnsiString TBTFileReadLine::GetDisplayName() const
{
    return Lang3("Datei\rReadLine", "File\rReadLine", "Fichier\rReadLine");
}

void TBTFileReadLine::NameInputs()
{
    SetInputNames({"i", "|RST"});
}

void TBTFileReadLine::NameOutputs()
{
    SetOutputNames({"/EOF", "$LN"});
}

void TBTFileReadLine::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintFileMark(canvas, *this, "RD");
}

int TBTFileReadLine::EditProperties()
{
    return EditFilePage(*this, FileName, false);
}

void TBTFileReadLine::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(FileName);
}

void TBTFileReadLine::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 2);
    FileName = reader.ReadString();
}

AnsiString TBTFileReadLine::GetInfoText() const
{
    return InfoWithFile(inherited::GetInfoText(), FileName);
}

QString TBTFileReadLine::SourceFile() const
{
    return ResolveDataFile(FileName);
}

void TBTFileReadLine::ResetRun()
{
    m_lines.clear();
    const QString path = SourceFile();
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (OpenPlainFile(file, QIODevice::ReadOnly)) {
            // A byte 0 ends the text: a file that is no text (a picture, a recording) is read no further.
            QByteArray bytes;
            for (;;) {
                const QByteArray block = file.read(64 * 1024);
                if (const qsizetype zero = block.indexOf('\0'); zero >= 0) {
                    bytes += block.left(zero);
                    break;
                }
                if (block.isEmpty())
                    break;
                bytes += block;
            }
            // An empty block comes at the end and on an error alike; only error() tells them
            // apart. After an error the part already read is dropped.
            if (file.error() == QFileDevice::NoError) {
                // A text file made on this desktop is UTF-8; one in the code page (an older file, bytes a run
                // wrote) is not valid UTF-8 and keeps its bytes.
                const AnsiString text = QToAnsi(DecodeTextFile(bytes));
                m_lines = SplitTextLines(QByteArray(text.data(), qsizetype(text.size())));
            } else {
                m_lines = {kReadFailedLine};
            }
        } else {
            m_lines = {kReadFailedLine};
        }
    }
    m_lastIndex = -1;
}

void TBTFileReadLine::Calculate()
{
    const Extended x = ReadInputAnalog(kIndex);
    const bool r = ReadInputLogic(kRst);
    if (r != m_lastReset) {
        m_lastReset = r;
        if (!r)
            ResetRun();
    }
    const std::int64_t n = RoundEven(x);
    const bool out = n < 0 || n > std::int64_t(m_lines.size()) - 1;
    WriteOutputLogic(kEof, !out);
    WriteOutputString(kLine, out ? AnsiString() : m_lines[std::size_t(n)]);
    m_lastIndex = int(n);
}

} // namespace mx
