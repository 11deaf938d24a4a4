/*
 * Maps an input value to an output along straight lines between the points of a sorted list. The
 * stream, the editor and the text import all fill such a list point by point and then call
 * MakeUsable, which drops the later of two neighbours with equal input and fills a short list up
 * to two points. The interpolation depends on this, since it indexes two points without checking
 * the count. The editor is reached through a hook that is installed from outside.
 */
#include "components/analog/correction.h"

#include <utility>

#include <QFile>

#include "components/analog/analog_common.h"
#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"

namespace mx {

MX_CLASS_IMPL(TBTKorrekturtabelle)

namespace {

CorrectionEditorHook& EditorHook()
{
    // A function-local static is built on first use, so a hook can be installed even while other
    // globals are still being initialised.
    static CorrectionEditorHook hook;
    return hook;
}

// The most characters of an output text that an import line gives.
constexpr std::size_t kMaxOutputText = 1000;

} // namespace

// ---- point list
// -----------------------------------------------------------------------------------------------

void TKorrekturwerte::AddPoint(Extended input, Extended output)
{
    m_points.push_back({input, output});
    Sort();
}

void TKorrekturwerte::SetPoint(int index, Extended input, Extended output)
{
    // An index outside the list is ignored. A caller that changes an input this way has to call
    // Sort before interpolating, as the search expects ascending inputs.
    if (index >= 0 && index < Count())
        m_points[std::size_t(index)] = {input, output};
}

void TKorrekturwerte::Sort()
{
    // This exchange sort does not keep equal inputs in their order: adding (1, c) to (5, a), (5,
    // b) gives (1, c), (5, b), (5, a). Another sort could therefore change which of two equal
    // inputs MakeUsable keeps.
    const std::size_t n = m_points.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (m_points[j].Input < m_points[i].Input)
                std::swap(m_points[i], m_points[j]);
}

void TKorrekturwerte::DeletePoint(int index)
{
    if (index >= 0 && index < Count())
        m_points.erase(m_points.begin() + index);
}

void TKorrekturwerte::ResetPoints()
{
    m_points = {{0, 0}, {1, 1}};
}

int TKorrekturwerte::FindIndex(Extended x) const
{
    for (int i = 0; i < Count(); ++i)
        if (x <= m_points[std::size_t(i)].Input)
            return i;
    // Reached when x lies beyond the last input; an empty list gives -1.
    return Count() - 1;
}

void TKorrekturwerte::AssignFrom(const TKorrekturwerte& other)
{
    const std::vector<TKorrekturwert> source = other.m_points; // other may be this list
    m_points.clear();
    for (const TKorrekturwert& p : source)
        AddPoint(p.Input, p.Output);
}

void TKorrekturwerte::completeShortList()
{
    // The two tests run one after the other, so an empty list receives both default points.
    // AddPoint sorts, so a lone (3, 7) becomes (1, 1), (3, 7).
    if (m_points.empty())
        AddPoint(0, 0);
    if (m_points.size() == 1)
        AddPoint(1, 1);
}

void TKorrekturwerte::MakeUsable()
{
    completeShortList();
    // Runs from the back so that an erase does not move the pairs still to be compared: inputs 1,
    // 1, 1, 2 shrink to 1, 2. The list has at least two points here, so size() - 1 cannot wrap.
    for (std::size_t i = m_points.size() - 1; i >= 1; --i)
        if (m_points[i].Input == m_points[i - 1].Input)
            m_points.erase(m_points.begin() + std::ptrdiff_t(i));
    // Removing duplicates can leave a single point: (3, 7), (3, 8) shrinks to (3, 7) and is filled
    // up again.
    completeShortList();
}

void TKorrekturwerte::SaveToStream(TWriter& writer) const
{
    writer.WriteInteger(std::int32_t(m_points.size()));
    for (const TKorrekturwert& p : m_points) {
        writer.WriteFloat(p.Input);
        writer.WriteFloat(p.Output);
    }
}

void TKorrekturwerte::LoadFromStream(TReader& reader)
{
    const std::int32_t n = reader.ReadInteger();
    // Checked before the list is cleared, so a negative count leaves the present points in place.
    if (n < 0)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    m_points.clear();
    // No reserve(n): a damaged count ends in a read error, not in a huge allocation.
    for (std::int32_t i = 0; i < n; ++i) {
        // Read in two statements because C++ does not fix the order in which function arguments
        // are evaluated, and the input comes first in the stream.
        const Extended input = reader.ReadFloat();
        const Extended output = reader.ReadFloat();
        AddPoint(input, output);
    }
}

Extended InterpolateCorrection(const TKorrekturwerte& points, Extended x)
{
    const int n = points.Count();
    int lo, hi;
    // Beyond either end the outermost two points are used, so their line simply continues; this
    // needs n to be at least 2.
    if (x > points[n - 1].Input) {
        lo = n - 2;
        hi = n - 1;
    } else if (x < points[0].Input) {
        lo = 0;
        hi = 1;
    } else {
        lo = 0;
        hi = n - 1;
        // Halves the range until lo and hi are neighbours, moving hi down when x is at most the
        // middle input. With inputs 0, 1, 3, 7 and x = 3, mid = 1 raises lo to 1, mid = 2 lowers
        // hi to 2, and the segment is 1 to 3.
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (x <= points[mid].Input)
                hi = mid;
            else
                lo = mid;
        }
    }
    const TKorrekturwert& p = points[lo];
    const TKorrekturwert& q = points[hi];
    // The line is anchored at the upper point: between (1, 10) and (3, 20) the slope is 5, and x =
    // 2 gives 20 - 15 + 10 = 15.
    const Extended s = (q.Output - p.Output) / (q.Input - p.Input);
    return q.Output - s * q.Input + s * x;
}

TKorrekturwert ParseCorrectionLine(const AnsiString& line)
{
    const std::size_t semicolon = line.find(';');
    // A line without a semicolon is taken as the output text, and the input is converted from an
    // empty text.
    if (semicolon == AnsiString::npos)
        return {StrToValue(""), StrToValue(line.substr(0, kMaxOutputText))};
    // Only the first semicolon separates, so "1;2;3" gives the output text "2;3".
    return {StrToValue(line.substr(0, semicolon)), StrToValue(line.substr(semicolon + 1, kMaxOutputText))};
}

void ImportCorrectionFile(const QString& path, TKorrekturwerte& points)
{
    // Cleared before opening, so a file that cannot be opened leaves an empty list, which
    // MakeUsable turns into the default points.
    points.Clear();
    QFile file(path);
    if (OpenPlainFile(file, QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // Lines end at LF, CR LF or CR; a last line break ends the last line rather than starting another.
        std::size_t start = 0;
        const std::size_t n = std::size_t(bytes.size());
        while (start < n) {
            std::size_t end = start;
            while (end < n && bytes[qsizetype(end)] != '\n' && bytes[qsizetype(end)] != '\r')
                ++end;
            const TKorrekturwert p = ParseCorrectionLine(AnsiString(bytes.constData() + start, end - start));
            points.AddPoint(p.Input, p.Output);
            // Steps over the LF of a CR LF pair, which would otherwise count as an empty line and
            // add a point. In "1;2", CR, LF, "3;4", end moves from 3 to 4 and the next line starts
            // at 5.
            if (end < n && bytes[qsizetype(end)] == '\r' && end + 1 < n && bytes[qsizetype(end + 1)] == '\n')
                ++end;
            start = end + 1;
        }
    }
    points.MakeUsable();
}

CorrectionEditorHook SetCorrectionEditorHook(CorrectionEditorHook hook)
{
    // Handing back the old hook lets a caller put it back later.
    return std::exchange(EditorHook(), std::move(hook));
}

// ---- component
// ------------------------------------------------------------------------------------------------

void TBTKorrekturtabelle::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = Lang3("KT", "CT", "TC");
    HasPropertyPage = true;
    HelpContext = kHelpContext;
    Points.ResetPoints();
}

AnsiString TBTKorrekturtabelle::GetDisplayName() const
{
    return Lang3("Korrekturtabelle", "Correction table", "Table de\rcorrection");
}

void TBTKorrekturtabelle::NameInputs()
{
    SetInputNames({"E"});
}

void TBTKorrekturtabelle::NameOutputs()
{
    SetOutputNames({"A"});
}

void TBTKorrekturtabelle::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkAt(canvas, *this, QString::fromLatin1(Lang3("KT", "CT", "TC").c_str()), 40, -32, -34);
}

int TBTKorrekturtabelle::EditProperties()
{
    CorrectionEditorData data;
    data.caption = GetLabel();
    // The editor works on a copy, so the component stays unchanged unless the result is OK.
    data.points.AssignFrom(Points);
    data.adjustableAtRunTime = AdjustableAtRunTime;
    data.runtimeBoxVisible = analog::StructuralRowsShown();
    const CorrectionEditorHook& hook = EditorHook();
    const int result = hook ? hook(data) : kPropCancel;
    if (result == kPropOk) {
        AdjustableAtRunTime = data.adjustableAtRunTime;
        // Two equal inputs would make a segment of zero width; the import's rule removes the later one.
        Points.AssignFrom(data.points);
        Points.MakeUsable();
    }
    return result;
}

void TBTKorrekturtabelle::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Points.SaveToStream(writer);
}

void TBTKorrekturtabelle::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
    Points.LoadFromStream(reader);
    // The stream may hold fewer than two points or equal inputs, so the list is repaired before a
    // step can use it.
    Points.MakeUsable();
}

void TBTKorrekturtabelle::ResetRun()
{
    WriteOutputAnalog(0, 0);
}

void TBTKorrekturtabelle::Calculate()
{
    WriteOutputAnalog(0, InterpolateCorrection(Points, ReadInputAnalog(0)));
}

} // namespace mx
