/*
 * Starts a program, or opens a document or address, on a falling edge of an input. Both components
 * keep the last level; at the edge their Calculate() fills a ShellRequest, one from stored
 * settings, the other from its pins, and hands it to ShellExecute(). That lets StartRequest()
 * choose between running the file, lp and xdg-open, and turns a false result into a run message.
 * The component with fixed settings looks its file up in ResetRun(), which therefore has to come
 * before the steps of a run.
 */
#include "components/files/program_start.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

#include "components/analog/analog_common.h"
#include "components/files/files_common.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTEXE)
MX_CLASS_IMPL(TBTEXEPARAM)

namespace {

// Tested on the text as given. "C:\Docs\a.txt" has no "://" and stays a file; "mailto:" needs its
// own test because no slashes follow it.
bool LooksLikeUrl(const QString& s)
{
    return s.contains(QLatin1String("://")) || s.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

// True means that the process came up, not that it did its work: a document xdg-open fails on
// later gives no message. The arguments go as a list, so a blank in a file name does not split it.
bool Detached(const QString& program, const QStringList& args, const QString& folder)
{
    return QProcess::startDetached(program, args, folder);
}

bool StartRequest(const ShellRequest& r)
{
    // An edge with an empty "$PRG" text ends here and is told like any failed start.
    if (r.file.isEmpty())
        return false;
    // The page lists "PRINT" and "EXPLORE" in capitals; lower case makes them match the names
    // below. A verb other than these two, an empty one included, falls through to the last two
    // returns.
    const QString verb = r.verb.trimmed().toLower();
    QString path = FromStoredPath(r.file);
    const bool url = LooksLikeUrl(r.file);
    // An address is no file and would fail the existence test.
    if (!url && !QFileInfo::exists(path)) {
        // A bare program name is looked up as a command line would: in the PATH.
        if (path.contains(QLatin1Char('/')))
            return false;
        path = QStandardPaths::findExecutable(path);
        if (path.isEmpty())
            return false;
    }
    const QString target = url ? r.file : path;
    // An address cannot be printed or have its folder shown, so either verb gives false for it, as
    // does printing without lp on the host.
    if (verb == QLatin1String("print")) {
        const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        return !url && !lp.isEmpty() && Detached(lp, {path}, r.folder);
    }
    if (verb == QLatin1String("explore")) {
        const QFileInfo info(path);
        // A folder opens itself, a file the folder it lies in: "/srv/a.txt" opens "/srv".
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        return !url && Detached(QStringLiteral("xdg-open"), {folder}, r.folder);
    }
    const QFileInfo info(path);
    // isFile() is needed because folders usually carry the execute permission too and would be run
    // instead of opened. The parameters are used here alone; what goes to xdg-open goes without
    // them.
    if (!url && info.isFile() && info.isExecutable())
        return Detached(info.absoluteFilePath(), QProcess::splitCommand(r.parameters), r.folder);
    return Detached(QStringLiteral("xdg-open"), {target}, r.folder);
}

void PaintStartMark(QPainter& canvas, const TIOBauteil& c)
{
    analog::DrawMarkAt(canvas, c, QStringLiteral("X"), 40, -10, -34);
}

} // namespace

// The message names the file as requested, not the path that was tried. Both Calculate() methods
// ignore the result, so the message is what tells the user.
bool ShellExecute(const ShellRequest& request, const TIOBauteil& who)
{
    const bool started = StartRequest(request);
    if (!started)
        ShowRunMessage(ProgramNotStartedText(ReporterName(who), request.file), QString(), MB_OK | MB_ICONERROR);
    return started;
}

// ---- fixed settings
// -------------------------------------------------------------------------------------------

void TBTEXE::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ShortName = "EXE";
    HasPropertyPage = true;
    HelpContext = 18555;
    Tag = kRecordVersion;
}

AnsiString TBTEXE::GetDisplayName() const
{
    return Lang3("Programm starten", "Execute", "Exécuter");
}

void TBTEXE::NameInputs()
{
    SetInputNames({"|E"});
}

void TBTEXE::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintStartMark(canvas, *this);
}

int TBTEXE::EditProperties()
{
    // Row index 0 is maximised, 1 normal, 2 minimised.
    static constexpr int kStateOfRow[3] = {2, 0, 1};
    // A state the list lacks shows no row and stays as read unless one is chosen.
    int row = WindowState == 2 ? 0 : WindowState == 1 ? 2 : WindowState == 0 ? 1 : -1;
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    const AnsiString filter = TranslateU("Datei") + " (*.*)|*.*";
    page.AddFileRow(TranslateU("Datei") + " [*.*]", FileName, 0, 300, filter, "");
    page.AddFileRow(TranslateU("Parameter"), Parameters, 0, 300, filter, "");
    page.AddComboRow(TranslateU("Fenster"), row,
                     {TranslateU("Maximiert"), TranslateU("Normal"), TranslateU("Minimiert")}, 80);
    page.AddEditComboRow(TranslateU("Aktion"), Verb, {"OPEN", "PRINT", "EXPLORE"}, 80);
    analog::AddComponentOptions(page, *this);
    const int result = page.ShowModal();
    // Written back whatever the page's result was: an untouched row gives its own state again, as
    // 2 shows as row 0 and row 0 gives 2.
    if (row >= 0 && row < 3)
        WindowState = kStateOfRow[row];
    return result;
}

void TBTEXE::SaveToStream(TWriter& writer)
{
    // LoadFromStream() picks its branch by Tag, so the tag is set to the layout written here
    // before the base part goes out. The writes must keep the order of the reads there.
    Tag = kRecordVersion;
    inherited::SaveToStream(writer);
    writer.WriteString(FileName);
    writer.WriteString(Parameters);
    writer.WriteInteger(std::int32_t(WindowState));
    writer.WriteString(Verb);
}

void TBTEXE::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 0);
    // Tag can be judged only after the base part was read. A record with 5 holds no verb and gets
    // an empty one.
    if (Tag >= 5) {
        FileName = reader.ReadString();
        Parameters = reader.ReadString();
        WindowState = ReadChoice(reader, 3, UnknownChoice::Keep, TranslateU("Fenster")); // another: no start
        Verb = Tag >= 6 ? reader.ReadString() : AnsiString();
    } else {
        // Older records hold one command line: a quoted file, a blank and the parameters.
        const AnsiString line = reader.ReadString();
        const std::size_t q = line.rfind('"');
        if (q == AnsiString::npos) {
            FileName = line;
            Parameters.clear();
        } else {
            // In "a.exe" -x the last quote is at index 6, so the name is the 5 characters from
            // index 1 and the parameters start at 8, past the blank. With q at 0 the subtraction
            // would wrap, so 0 gives an empty name, as 1 does.
            FileName = q > 1 ? line.substr(1, q - 1) : AnsiString();
            Parameters = q + 2 < line.size() ? line.substr(q + 2, 255) : AnsiString();
        }
        WindowState = 2;
        Verb.clear();
    }
    // The name stays as the user chose it, also when the file is not there now; each run looks it up.
    Tag = kRecordVersion;
}

AnsiString TBTEXE::GetInfoText() const
{
    const AnsiString part = files::FilePart(FileName);
    return part.empty() ? inherited::GetInfoText() : inherited::GetInfoText() + "\r" + part;
}

// With the last level false, an input that is low from the beginning starts nothing: it must be
// high in one step and low in a later one.
void TBTEXE::ResetRun()
{
    m_lastLevel = false;
    m_runFile = FoundDataFile(FileName);
}

void TBTEXE::Calculate()
{
    const bool e = ReadInputLogic(0);
    // Levels 0, 1, 1, 0 over four steps give one start, in the fourth.
    if (m_lastLevel && !e) {
        static constexpr int kShowOfState[3] = {5, 6, 3};
        if (WindowState >= 0 && WindowState <= 2)
            ShellExecute({AnsiToQ(Verb), m_runFile, AnsiToQ(Parameters), QString(), kShowOfState[WindowState]},
                         *this);
    }
    m_lastLevel = e;
}

// ---- settings from pins
// ---------------------------------------------------------------------------------------

void TBTEXEPARAM::Create()
{
    inherited::Create();
    SetInputCount(6);
    SetOutputCount(0);
    ShortName = "EXEC";
    HelpContext = 18555;
}

AnsiString TBTEXEPARAM::GetDisplayName() const
{
    return "ShellExecute";
}

void TBTEXEPARAM::NameInputs()
{
    // The order is that of enum Input, whose values Calculate() uses as pin numbers.
    SetInputNames({"$PRG", "$PAR", "$DIR", "$ACT", "WS", "|E"});
}

void TBTEXEPARAM::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintStartMark(canvas, *this);
}

void TBTEXEPARAM::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 6, 0);
}

void TBTEXEPARAM::ResetRun()
{
    m_lastLevel = false;
}

void TBTEXEPARAM::Calculate()
{
    const bool e = ReadInputLogic(kEnable);
    // The text pins are read only in the step of the falling edge; what they held before it does
    // not count.
    if (m_lastLevel && !e) {
        // Empty texts pass as nothing: the default action, the current folder.
        ShellExecute({AnsiToQ(ReadInputString(kVerb)), AnsiToQ(ReadInputString(kProgram)),
                      AnsiToQ(ReadInputString(kParameters)), AnsiToQ(ReadInputString(kFolder)),
                      int(RoundEven(ReadInputAnalog(kShow)))},
                     *this);
    }
    m_lastLevel = e;
}

} // namespace mx
