/*
 * Turns a TGrfDocument into a text recording with one item per line, and back. Apart from the
 * version marker nothing in the text names its fields, so WriteGrf and readDocument must go
 * through the same fields in the same order, each list led by its count. Saving formats the whole
 * document in memory and commits it through AtomicFile; loading tests the head of a longer file
 * first, then reads the rest and passes the bytes to ReadGrf. Parse errors travel as ReadError
 * exceptions inside and reach the caller as false plus a translated message.
 */
#include "instruments/grf_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <QFile>

#include "core/numtext.h"
#include "core/project_file.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

constexpr const char* kVersionMarker = "#FileVersion";

// ---- writing

class LineWriter {
public:
    void text(const AnsiString& s)
    {
        // A line break inside a text would shift every later line of the file.
        for (char c : s)
            m_out.append(c == '\r' || c == '\n' ? ' ' : c);
        m_out.append("\r\n");
    }
    void integer(long long v) { text(std::to_string(v)); }
    void real(Extended v) { text(FormatGrfFloat(v)); }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// ---- reading

struct ReadError {
    // Thrown by LineReader and the read functions, caught in ReadGrf and headRefusal; a new caller
    // of these readers has to catch it as well.
    QString message;
};

// Each getter consumes exactly one line, whatever its type, so one call too many or too few shifts
// everything read after it.
class LineReader {
public:
    // Only a reference is kept: the bytes must outlive the reader, so pass a named array and no
    // temporary.
    explicit LineReader(const QByteArray& bytes) : m_bytes(bytes) {}

    AnsiString text()
    {
        if (m_pos >= m_bytes.size()) {
            m_ranOut = true;
            throw ReadError{Lang3Q("Die Datei endet vorzeitig: Zeile %1 fehlt.",
                                   "The file ends early: line %1 is missing.",
                                   "Le fichier se termine trop tôt : la ligne %1 manque.")
                                .arg(m_line + 1)};
        }
        // The last line may lack its line break and then runs to the end of the bytes. Since a
        // '\r' is cut off only when present, both "\n" and "\r\n" endings are read.
        qsizetype end = m_bytes.indexOf('\n', m_pos);
        const qsizetype next = end < 0 ? m_bytes.size() : end + 1;
        if (end < 0)
            end = m_bytes.size();
        if (end > m_pos && m_bytes[end - 1] == '\r')
            --end;
        AnsiString line(m_bytes.constData() + m_pos, std::size_t(end - m_pos));
        m_pos = next;
        ++m_line;
        return line;
    }

    long long integer(long long lo = std::numeric_limits<int>::min(),
                      long long hi = std::numeric_limits<int>::max())
    {
        const AnsiString line = text();
        const char* p = skipBlanks(line.c_str());
        const char* end = line.c_str() + line.size();
        // std::from_chars accepts a minus sign but no plus, so the plus is stepped over here.
        if (*p == '+')
            ++p;
        long long v = 0;
        const auto [rest, ec] = std::from_chars(p, end, v);
        // Only the start of the line has to be a number: "12 abc" gives 12. An empty line fails
        // here, and so does a number too large for long long, before the range test can see it.
        if (ec != std::errc() || rest == p)
            throw notANumber(line, Lang3Q("eine ganze Zahl", "an integer", "un nombre entier"));
        if (v < lo || v > hi)
            throw ReadError{Lang3Q("Zeile %1 der Datei enthält %2, ausserhalb des Bereichs %3 bis %4.",
                                   "Line %1 of the file holds %2, outside the range %3 to %4.",
                                   "La ligne %1 du fichier contient %2, hors de la plage %3 à %4.")
                                .arg(m_line)
                                .arg(v)
                                .arg(lo)
                                .arg(hi)};
        return v;
    }

    Extended real()
    {
        // The form tested below is 23 characters wide, with the separator at index 2 and the E at
        // index 17: " 1,50000000000000E+0003" is read as 1500. A comma in a line of another shape
        // is left alone.
        AnsiString line = text();
        // Earlier versions wrote this form with the desktop's decimal comma; read as meant, not as one digit.
        if (line.size() == 23 && line[2] == ',' && line[17] == 'E')
            line[2] = '.';
        // Denormal underflow reads as 0, overflow as the largest value of its sign.
        Extended v = 0;
        if (ReadMachineNumber(line, v) == 0)
            throw notANumber(line, Lang3Q("eine Zahl", "a number", "un nombre"));
        return v;
    }

    // A count of following items: negative counts mean none.
    long long count()
    {
        const long long n = integer();
        return n < 0 ? 0 : n;
    }

    int lineNumber() const { return m_line; }
    // A line was asked for beyond the last one.
    bool ranOut() const { return m_ranOut; }

private:
    static const char* skipBlanks(const char* p)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        return p;
    }

    ReadError notANumber(const AnsiString& line, const QString& kind) const
    {
        return ReadError{Lang3Q("Zeile %1 der Datei sollte %2 enthalten, lautet aber \"%3\".",
                                "Line %1 of the file should hold %2 but reads \"%3\".",
                                "La ligne %1 du fichier devrait contenir %2 mais contient \"%3\".")
                             .arg(m_line)
                             .arg(kind)
                             .arg(AnsiToQ(line.substr(0, 60)))};
    }

    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
    int m_line = 0;
    bool m_ranOut = false;
};

// "StrToInt" of the version text: optional blanks and sign, then only digits.
bool strictInteger(const AnsiString& s, int& out)
{
    // Stricter than LineReader::integer: anything behind the digits fails, so " 40" gives 40 but
    // "40 " is refused, as is an empty text. On failure `out` keeps its value.
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end && *p == ' ')
        ++p;
    if (p < end && *p == '+')
        ++p;
    int v = 0;
    const auto [rest, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || rest != end || rest == p)
        return false;
    out = v;
    return true;
}

// The head: units, view, limits, title and version (the first twelve or thirteen lines).
void readHead(LineReader& in, TGrfDocument& doc)
{
    // 1-2: time base index, or (older files) directly the x-unit caption.
    const AnsiString first = in.text();
    const Extended parsed = ParseNumber(first);
    // The bound lies just below the largest 64-bit integer, about 9.22e18, so the rounded value
    // fits into rounded.
    const bool convertible = std::isfinite(parsed) && std::fabs(parsed) < 9.2e18L;
    const std::int64_t rounded = convertible ? RoundEven(parsed) : 0;
    // A zero counts as an index only when the line is exactly "0"; "0.3" also rounds to 0 but is
    // taken as a caption. With "5" the index is 5 and the caption follows on the next line; in the
    // older form this line is itself the caption, so no further line may be read for it.
    if (!convertible || (rounded == 0 && first != "0")) {
        doc.LegacyForm = true;
        doc.TimebaseIndex = kGrfLegacyTimebase;
        doc.XUnit = first;
    } else {
        doc.LegacyForm = false;
        // Keeps the low 16 bits and reads them as signed: 65537 becomes 1, and 40000 becomes
        // -25536.
        doc.TimebaseIndex = static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded & 0xFFFF));
        doc.XUnit = in.text();
    }
    doc.YUnit = in.text();
    doc.View.XMin = in.real();
    doc.View.XMax = in.real();
    doc.View.YMin = in.real();
    doc.View.YMax = in.real();
    doc.Limits.XMin = double(in.real());
    doc.Limits.XMax = double(in.real());
    doc.Limits.YMin = double(in.real());
    doc.Limits.YMax = double(in.real());

    const AnsiString titleLine = in.text();
    const std::size_t p = titleLine.find(kVersionMarker);
    // Without a marker the version is 0, which makes readDocument skip the lines that exist from
    // version 40 on.
    if (p == AnsiString::npos) {
        doc.Title = titleLine;
        doc.Version = 0;
    } else {
        doc.Title = titleLine.substr(0, p);
        // Takes at most ten characters behind the marker: "Pump#FileVersion40" gives the title
        // "Pump" and the version 40.
        const AnsiString versionText = titleLine.substr(p + std::strlen(kVersionMarker), 10);
        if (!strictInteger(versionText, doc.Version))
            throw ReadError{
                Lang3Q("Zeile %1 der Datei nennt keine gültige Dateiversion (\"%2\").",
                       "Line %1 of the file names no valid file version (\"%2\").",
                       "La ligne %1 du fichier ne nomme aucune version de fichier valide (\"%2\").")
                    .arg(in.lineNumber())
                    .arg(AnsiToQ(versionText))};
    }
}

void readDocument(LineReader& in, int maxCurves, TGrfDocument& doc)
{
    readHead(in, doc);
    // Older recordings lack these two lines; reading them regardless would swallow the comment
    // count. TimeMode and StartZeit then keep the values the caller's document came with.
    if (doc.Version >= 40) {
        // The range is checked before the cast, so only numbers from tmNone to tmUhrzeit become a
        // TTimeMode.
        doc.TimeMode = static_cast<TTimeMode>(in.integer(tmNone, tmUhrzeit));
        doc.StartZeit = double(in.real());
    }

    doc.CommentLines.clear();
    for (long long n = in.count(); n > 0; --n)
        doc.CommentLines.push_back(in.text());

    const long long curves = in.count();
    // Checked before the curves are allocated, so a count from the file cannot demand more than
    // maxCurves of them.
    if (curves > maxCurves)
        throw ReadError{Lang3Q("Die Datei enthält %1 Kurven, der Schreiber hat aber nur %2 Kanäle.",
                               "The file holds %1 curves, but the recorder has only %2 channels.",
                               "Le fichier contient %1 courbes, mais l'enregistreur n'a que %2 canaux.")
                            .arg(curves)
                            .arg(maxCurves)};
    doc.Curves.assign(std::size_t(curves), TGrfCurve{});
    for (TGrfCurve& curve : doc.Curves) {
        curve.Note = in.text();
        curve.Name = in.text();
        // The range covers signed and unsigned 32-bit notation, so both -1 and 4294967295 are
        // accepted.
        curve.Color = static_cast<TColor>(
            in.integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max()));
        // No memory is reserved from this count. Samples are added as their two lines are read, so
        // a count larger than the file ends in the "ends early" error instead of one huge
        // allocation.
        const long long m = in.count();
        curve.Samples.clear();
        for (long long k = 0; k < m; ++k) {
            const Extended t = in.real();
            const Extended y = in.real();
            curve.Samples.push_back({double(t), double(y)});
        }
    }

    doc.Annotations.clear();
    for (long long n = in.count(); n > 0; --n) {
        TGrfAnnotation a;
        a.Text = in.text();
        a.LabelX = in.real();
        a.LabelY = in.real();
        a.PointX = in.real();
        a.PointY = in.real();
        doc.Annotations.push_back(std::move(a));
    }
}

} // namespace

AnsiString FormatGrfFloat(Extended value)
{
    // Non-finite values are padded on the left to 23 characters, the width LineReader::real()
    // looks for: "INF" gets 20 blanks, "-INF" 19.
    if (!std::isfinite(value)) {
        const char* word = std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
        return AnsiString(23 - std::strlen(word), ' ') + word;
    }
    return ExponentNumberText(value);
}

// Writes the current form whatever the document was read from. A document with LegacyForm set gets
// its time base index on a line of its own, so it is no longer in the older form when read back.
QByteArray WriteGrf(const TGrfDocument& doc)
{
    LineWriter out;
    out.integer(doc.TimebaseIndex);
    out.text(doc.XUnit);
    out.text(doc.YUnit);
    out.real(doc.View.XMin);
    out.real(doc.View.XMax);
    out.real(doc.View.YMin);
    out.real(doc.View.YMax);
    out.real(doc.Limits.XMin);
    out.real(doc.Limits.XMax);
    out.real(doc.Limits.YMin);
    out.real(doc.Limits.YMax);
    // The reader expects the time mode and start time below only from version 40 on, so
    // kGrfVersion must not drop under 40 while they are written.
    out.text(doc.Title + kVersionMarker + std::to_string(kGrfVersion));
    out.integer(int(doc.TimeMode));
    out.real(doc.StartZeit);
    out.integer(static_cast<long long>(doc.CommentLines.size()));
    for (const AnsiString& line : doc.CommentLines)
        out.text(line);
    out.integer(static_cast<long long>(doc.Curves.size()));
    for (const TGrfCurve& curve : doc.Curves) {
        out.text(curve.Note);
        out.text(curve.Name);
        out.integer(curve.Color);
        out.integer(static_cast<long long>(curve.Samples.size()));
        for (const TSample& s : curve.Samples) {
            out.real(s.t);
            out.real(s.y);
        }
    }
    out.integer(static_cast<long long>(doc.Annotations.size()));
    for (const TGrfAnnotation& a : doc.Annotations) {
        out.text(a.Text);
        out.real(a.LabelX);
        out.real(a.LabelY);
        out.real(a.PointX);
        out.real(a.PointY);
    }
    return out.take();
}

// The document is filled in place while reading, so after false it may hold a mixture of new and
// earlier values; use it only after true.
bool ReadGrf(const QByteArray& bytes, int maxCurves, TGrfDocument& doc, QString& error)
{
    LineReader in(bytes);
    try {
        readDocument(in, maxCurves, doc);
    } catch (const ReadError& e) {
        error = e.message;
        return false;
    } catch (const std::bad_alloc&) {
        error = Lang3Q("Die Datei ist zu gross, um gelesen zu werden.", "The file is too large to be read.",
                       "Le fichier est trop grand pour être lu.");
        return false;
    }
    error.clear();
    return true;
}

bool SaveGrfFile(const QString& path, const TGrfDocument& doc, QString& error)
{
    // A failed write never leaves a truncated recording behind.
    AtomicFile file(path);
    if (!file.Open()) {
        error = Lang3Q("Datei \"%1\" kann nicht erstellt werden. %2", "The file \"%1\" cannot be created: %2",
                       "Impossible de créer le fichier \"%1\". %2")
                    .arg(FileNameForMessage(path), file.ErrorString());
        return false;
    }
    const QByteArray bytes = WriteGrf(doc);
    // A short write counts as a failure, and Commit() is then not reached.
    if (file.Device().write(bytes) != bytes.size() || !file.Commit()) {
        // The reason may be known to the AtomicFile or only to its device, so the device's text
        // serves when the first is empty.
        const QString why = file.ErrorString().isEmpty() ? file.Device().errorString() : file.ErrorString();
        error = Lang3Q("Datei \"%1\" kann nicht geschrieben werden. %2",
                       "The file \"%1\" cannot be written: %2", "Impossible d'écrire le fichier \"%1\". %2")
                    .arg(FileNameForMessage(path), why);
        return false;
    }
    error.clear();
    return true;
}

namespace {

// A file's head is looked at before the rest is read: a file that is no recording is refused without reading
// it whole.
constexpr qint64 kHeadBytes = 64 * 1024;

// The reason the first block of a longer file refuses it; empty when its whole lines begin with a recording's
// head. A head of a dozen short lines that does not fit into the block is no head.
QString headRefusal(const QByteArray& block)
{
    // The block may end in the middle of a line, and half a number would still parse, so only
    // whole lines are kept. With no line break at all, lastIndexOf gives -1, nothing is left and
    // the block is refused.
    const QByteArray lines = block.left(block.lastIndexOf('\n') + 1);
    LineReader in(lines);
    TGrfDocument head;
    try {
        readHead(in, head);
    } catch (const ReadError& e) {
        // Running out here means the end of the block, not of the file, so the "ends early"
        // message would be untrue; the general format error replaces it.
        return in.ranOut() ? EFileFormatError::Text() : e.message;
    }
    return {};
}

QString notLoaded(const QString& path, const QString& why)
{
    return Lang3Q("Datei \"%1\" kann nicht geladen werden. %2", "The file \"%1\" cannot be loaded. %2",
                  "Impossible de charger le fichier \"%1\". %2")
        .arg(FileNameForMessage(path), why);
}

} // namespace

bool LoadGrfFile(const QString& path, int maxCurves, TGrfDocument& doc, QString& error)
{
    QFile file(path);
    if (!OpenPlainFile(file, QIODevice::ReadOnly)) {
        error = Lang3Q("Datei %1 kann nicht geöffnet werden. %2", "The file \"%1\" cannot be opened: %2",
                       "Impossible d'ouvrir le fichier \"%1\". %2")
                    .arg(FileNameForMessage(path), PlainFileError(file));
        return false;
    }
    QByteArray bytes = file.read(kHeadBytes);
    // Only a file longer than the block gets the head test; a shorter one is already complete and
    // goes straight to ReadGrf. The test fills a document of its own, so a refusal here leaves the
    // caller's unchanged.
    if (file.error() == QFileDevice::NoError && !file.atEnd()) {
        if (const QString refusal = headRefusal(bytes); !refusal.isEmpty()) {
            error = notLoaded(path, refusal);
            return false;
        }
        bytes += file.readAll();
    }
    // Covers both reads: a failure in the first skips the block above and ends here too.
    if (file.error() != QFileDevice::NoError) {
        error = Lang3Q("Datei \"%1\" kann nicht gelesen werden. %2", "The file \"%1\" cannot be read: %2",
                       "Impossible de lire le fichier \"%1\". %2")
                    .arg(FileNameForMessage(path), file.errorString());
        return false;
    }
    if (!ReadGrf(bytes, maxCurves, doc, error)) {
        // notLoaded builds a new string before the assignment, so `error` can be both the reason
        // passed in and the target.
        error = notLoaded(path, error);
        return false;
    }
    return true;
}

} // namespace mx
