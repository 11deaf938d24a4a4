/*
 * Runs a user's own library as a circuit component: its entry points are bound by name, and in a
 * step the pins are copied into arrays, the library works on them and the results go back to the
 * pins. Two calling styles share one state, packed 10-byte values for the plain entries and
 * doubles for the C ones. UserValues is the stored master; userToC and cToUser carry it over and
 * back around the C calls. Loading a project asks for the user's consent before existing library
 * code is opened in the editor, then binds, initialises, restores the stored values and counts the
 * pins again.
 */
#include "components/comm/user_dll.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QFileInfo>

#include "core/folders.h"
#include "core/project_tables.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/extended.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTDLL)

namespace {

// Created at the first call, so a hook can be installed whatever the order of static
// initialisation. It starts empty, and callers test it before use.
UserLibraryDialogHook& DialogHook()
{
    static UserLibraryDialogHook hook;
    return hook;
}

UserLibraryConfirmHook& ConfirmHook()
{
    static UserLibraryConfirmHook hook;
    return hook;
}

const QString kConfirmedFile = QStringLiteral("Settings\\UserLibraries.ini");
const QString kConfirmedSection = QStringLiteral("Confirmed");

// Makes different spellings of one file compare equal. Qt gives an empty canonical path for a file
// that does not exist, hence the fall back to the absolute path.
QString canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? info.absoluteFilePath() : c;
}

// A count as the program takes it: the low byte, at most the array size.
int countOf(int raw)
{
    // A raw 300 gives 44 and 256 gives 0; -1 gives 255, which is then held to kUserSlots.
    return std::min(raw & 0xFF, kUserSlots);
}

// Names are cut to ten characters: a length of 200 still takes ten.
AnsiString nameFromBuffer(const char* buffer, std::size_t length)
{
    return AnsiString(buffer, std::min<std::size_t>(length, 10));
}

} // namespace

UserLibraryDialogHook SetUserLibraryDialogHook(UserLibraryDialogHook hook)
{
    // The previous hook is handed back, so a caller can restore it later.
    return std::exchange(DialogHook(), std::move(hook));
}

UserLibraryConfirmHook SetUserLibraryConfirmHook(UserLibraryConfirmHook hook)
{
    return std::exchange(ConfirmHook(), std::move(hook));
}

// The list is read from the file at each call. Entries are matched by the path after the "="; the
// key before it plays no part.
bool UserLibraryConfirmed(const QString& path)
{
    const QString want = canonical(path);
    const IniFile ini(ProgramPath(kConfirmedFile));
    for (const QString& line : ini.ReadSectionValues(kConfirmedSection)) {
        // Splitting at the first "=" keeps a path that itself contains "=" whole.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.mid(eq + 1) == want)
            return true;
    }
    return false;
}

void ConfirmUserLibrary(const QString& path)
{
    if (UserLibraryConfirmed(path))
        return;
    IniFile ini(WritableProgramPath(kConfirmedFile), ProgramPath(kConfirmedFile));
    // Keys are running numbers: with two entries in the list the new path gets the key 3.
    const int n = int(ini.ReadSection(kConfirmedSection).size());
    ini.WriteString(kConfirmedSection, QString::number(n + 1), canonical(path));
    // A failed write is only logged. The library still binds this time, but the question comes
    // again at the next load.
    if (!ini.UpdateFile())
        qWarning("%s not written", qUtf8Printable(ini.FileName()));
}

bool ConfirmUserLibraryOnce(const QString& path)
{
    if (UserLibraryConfirmed(path))
        return true;
    // A program launched to run asks nobody on its way there: a library nobody allowed yet stays unbound for
    // that run, and the run says so.
    if (RunOnItsWay()) {
        ShowMessage(Lang3Q("Das Projekt verwendet die Bibliothek\n%1\nIhr Code wird erst ausgeführt, wenn er im "
                           "Editor erlaubt wurde.",
                           "The project uses the library\n%1\nIts code runs only once it was allowed in the editor.",
                           "Le projet utilise la bibliothèque\n%1\nSon code ne sera exécuté qu'une fois autorisé "
                           "dans l'éditeur.")
                        .arg(canonical(path)),
                    QStringLiteral("DLL-Import"), MB_ICONWARNING);
        return false;
    }
    const UserLibraryConfirmHook& ask = ConfirmHook();
    // Without an installed hook the answer is no. A refusal is not stored, so the next load asks
    // again.
    if (!ask || !ask(canonical(path)))
        return false;
    ConfirmUserLibrary(path);
    return true;
}

// Values lie 10 bytes apart without padding, so slot 3 starts at byte 30.
Extended PackedExtendedArray::Get(int i) const
{
    return DecodeExtended(bytes.data() + 10 * i);
}

void PackedExtendedArray::Set(int i, Extended v)
{
    const Extended10 e = EncodeExtended(v);
    std::memcpy(bytes.data() + 10 * i, e.data(), 10);
}

// Starts from empty entries, so a library that did not open leaves them all null. The callers test
// an entry before calling it.
void UserLibraryEntries::Bind(const UserLibrary& lib)
{
    *this = UserLibraryEntries{};
    if (!lib.IsOpen())
        return;
    // The slot's own type decides the cast, so the signature declared for a member must match the
    // function exported under that name.
    auto get = [&lib](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(lib.Resolve(name));
    };
    get(InitValues, "InitValues");
    get(InputName, "InputName");
    get(OutputName, "OutputName");
    get(Configure, "Configure");
    get(SimStart, "SimStart");
    get(SimStop, "SimStop");
    get(Calculate, "Calculate");
    get(CalculateEx, "CalculateEx");
    get(NumInputsEx, "NumInputsEx");
    get(NumOutputsEx, "NumOutputsEx");
    get(CInitValues, "CInitValues");
    get(GetInputName, "GetInputName");
    get(GetOutputName, "GetOutputName");
    get(CConfigure, "CConfigure");
    get(CSimStart, "CSimStart");
    get(CSimStop, "CSimStop");
    get(CCalculate, "CCalculate");
    get(CCalculateEx, "CCalculateEx");
    get(CNumInputsEx, "CNumInputsEx");
    get(CNumOutputsEx, "CNumOutputsEx");
    get(NumInputs, "NumInputs");
    get(NumOutputs, "NumOutputs");
}

// ---- component

void TBTDLL::Create()
{
    inherited::Create();
    ShortName = "DLL";
    HelpContext = kHelpContext;
    HasPropertyPage = true;
    // Tag 5 marks a stream that carries the user values after the file name; LoadFromStream
    // decides by it whether to read them.
    Tag = 5;
    for (int k = 0; k < kUserSlots; ++k)
        TextPointers[k] = TextBuffers[k].data();
}

AnsiString TBTDLL::GetDisplayName() const
{
    return Lang3("DLL-Import", "DLL import", "Import DLL");
}

void TBTDLL::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // Only the last suffix goes: "my.filter.dll" is drawn as "my.filter".
    const QString file = QFileInfo(FromStoredPath(AnsiToQ(DllFileName))).completeBaseName();
    DrawVerticalCaption(canvas, *this, QToAnsi(file), SymbolColor);
}

AnsiString TBTDLL::GetInfoText() const
{
    const QString file = QFileInfo(FromStoredPath(AnsiToQ(DllFileName))).fileName();
    AnsiString s = inherited::GetInfoText();
    if (!file.isEmpty())
        s += "\r" + QToAnsi(file);
    return s;
}

// Handles both naming styles. InputName fills a length byte followed by the characters, so the
// text starts at buffer + 1; GetInputName fills a zero-terminated text. When a library exports
// both, the second loop's names stay.
void TBTDLL::NameInputs()
{
    if (!Bound())
        return;
    char buffer[kUserNameBuffer];
    if (m_entries.InputName)
        for (int i = 0; i < InputCount; ++i) {
            // Cleared for each pin, so an entry that writes nothing gives an empty name and not
            // the previous pin's.
            std::memset(buffer, 0, sizeof buffer);
            m_entries.InputName(i, reinterpret_cast<unsigned char*>(buffer));
            Inputs[i]->Name = nameFromBuffer(buffer + 1, static_cast<unsigned char>(buffer[0]));
        }
    if (m_entries.GetInputName)
        for (int i = 0; i < InputCount; ++i) {
            std::memset(buffer, 0, sizeof buffer);
            m_entries.GetInputName(i, buffer);
            Inputs[i]->Name = nameFromBuffer(buffer, strnlen(buffer, kUserNameBuffer - 1));
        }
}

void TBTDLL::NameOutputs()
{
    if (!Bound())
        return;
    char buffer[kUserNameBuffer];
    if (m_entries.OutputName)
        for (int j = 0; j < OutputCount; ++j) {
            std::memset(buffer, 0, sizeof buffer);
            m_entries.OutputName(j, reinterpret_cast<unsigned char*>(buffer));
            Outputs[outputPin(j)]->Name = nameFromBuffer(buffer + 1, static_cast<unsigned char>(buffer[0]));
        }
    if (m_entries.GetOutputName)
        for (int j = 0; j < OutputCount; ++j) {
            std::memset(buffer, 0, sizeof buffer);
            m_entries.GetOutputName(j, buffer);
            Outputs[outputPin(j)]->Name = nameFromBuffer(buffer, strnlen(buffer, kUserNameBuffer - 1));
        }
}

void TBTDLL::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(DllFileName);
    // All slots are written, used or not, because the reader takes the same fixed number.
    for (int k = 0; k < kUserSlots; ++k)
        writer.WriteFloat(UserValues.Get(k));
}

void TBTDLL::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    const AnsiString stored = reader.ReadString();
    // Below 5 no values follow the name, and reading them would take bytes that belong to whatever
    // comes next in the stream.
    const bool hasValues = Tag >= 5;
    // The values go into a copy because binding runs InitValues, which may write to UserValues.
    // They are read before the decision to bind, so the stream position is right even when the
    // library stays unbound.
    PackedExtendedArray values = UserValues;
    if (hasValues)
        for (int k = 0; k < kUserSlots; ++k)
            values.Set(k, reader.ReadFloat());
    // Saving writes the values in any case, so the mark is raised to match.
    Tag = 5;
    DllFileName = stored;
    // A preview never runs a library's code nor asks to.
    bool bind = !LibraryReading() && !ReadingPreview() && !stored.empty();
    QString path;
    if (bind) {
        path = LibraryFile();
        // A missing file runs nothing: binding only finds no entry points. An existing one runs only when
        // the user agreed to it (a compiled program runs its own).
        bind = !QFileInfo(path).isFile() || IsRuntimeMode() || ConfirmUserLibraryOnce(path);
    }
    if (bind) {
        LoadUserDll(path);
        // LoadUserDll put the resolved path here; the stored spelling comes back so that saving
        // the project does not change it.
        DllFileName = stored;
    }
    // Stored values replace what InitValues set.
    if (hasValues)
        UserValues = values;
    // The C count entries read the doubles, so these must hold the stored values before the pins
    // are counted again. An unbound component skips the count, which would set its pins to zero,
    // and keeps those the inherited load gave it.
    userToC();
    if (bind)
        UpdatePinCounts();
}

void TBTDLL::LoadUserDll(const QString& path)
{
    m_library.Close();
    // The old pointers lead into the library just closed and must not outlive it.
    m_entries = UserLibraryEntries{};
    m_library.Open(path);
    DllFileName = QToAnsi(path);
    m_entries.Bind(m_library);
    // This count comes before the init entries have set their values; both callers count again
    // once the final values are in place.
    UpdatePinCounts();
    if (m_entries.InitValues)
        m_entries.InitValues(OutValues.Data(), UserValues.Data());
    if (m_entries.CInitValues) {
        // The C init starts from what InitValues left, and its own changes are then copied back to
        // the master.
        userToC();
        m_entries.CInitValues(COutValues.data(), CUserValues.data());
        cToUser();
    }
}

// Later entries override earlier ones: if NumInputs answers 4 and CNumInputsEx answers 6, there
// are 6 inputs. With nothing bound both counts end at zero. CUserValues must be current before the
// call.
void TBTDLL::UpdatePinCounts()
{
    SetInputCount(0);
    SetOutputCount(0);
    const UserLibraryEntries& e = m_entries;
    if (e.NumInputs)
        SetInputCount(countOf(e.NumInputs()));
    if (e.NumOutputs)
        SetOutputCount(countOf(e.NumOutputs()));
    if (e.NumInputsEx)
        SetInputCount(countOf(e.NumInputsEx(UserValues.Data())));
    if (e.NumOutputsEx)
        SetOutputCount(countOf(e.NumOutputsEx(UserValues.Data())));
    if (e.CNumInputsEx)
        SetInputCount(countOf(e.CNumInputsEx(CUserValues.data())));
    if (e.CNumOutputsEx)
        SetOutputCount(countOf(e.CNumOutputsEx(CUserValues.data())));
    // Naming runs over InputCount and OutputCount, so it has to follow the counting.
    NameInputs();
    NameOutputs();
    DoLayout();
}

void TBTDLL::userToC()
{
    for (int k = 0; k < kUserSlots; ++k)
        CUserValues[k] = double(UserValues.Get(k));
}

// Values that went through a C entry come back with double precision at most.
void TBTDLL::cToUser()
{
    for (int k = 0; k < kUserSlots; ++k)
        UserValues.Set(k, CUserValues[k]);
}

// Fills both number formats at once, so either calling style can follow. Texts are copied only for
// the Ex entries, cut to kUserTextLength and zero-terminated.
void TBTDLL::readInputs(bool texts)
{
    const int n = std::min(InputCount, kUserSlots);
    for (int i = 0; i < n; ++i) {
        const Extended v = ReadInputLevel(i);
        InValues.Set(i, v);
        CInValues[i] = double(v);
        if (texts) {
            const AnsiString s = ReadInputString(i);
            const std::size_t len = std::min<std::size_t>(s.size(), kUserTextLength);
            // The pointer may have been moved by the library; the buffer behind it is only trusted when it is ours.
            char* target = TextBuffers[i].data();
            TextPointers[i] = target;
            std::memcpy(target, s.data(), len);
            target[len] = '\0';
        }
    }
    // Slot 100 carries the component's number. Setting it here, before any userToC, lets both
    // styles see it and replaces whatever the library left there.
    UserValues.Set(100, Number);
}

void TBTDLL::writeOutputs(bool fromC, bool texts)
{
    const int n = std::min(OutputCount, kUserSlots);
    for (int j = 0; j < n; ++j) {
        if (texts) {
            // Input and output texts share the slots: if the library neither writes nor repoints
            // slot j, output j repeats the text of input j. A null pointer gives an empty text.
            const char* t = TextPointers[j];
            WriteOutputString(outputPin(j), t ? AnsiString(t) : AnsiString());
        }
        WriteOutputAnalog(outputPin(j), fromC ? Extended(COutValues[j]) : OutValues.Get(j));
    }
}

// The plain entry runs first, and its user values reach the C entry through userToC. If both
// exist, the C results are the ones left on the outputs.
void TBTDLL::runPair(UserLibraryEntries::PlainRun plain, UserLibraryEntries::CRun c)
{
    if (plain) {
        plain(InValues.Data(), OutValues.Data(), UserValues.Data());
        writeOutputs(false, false);
    }
    if (c) {
        userToC();
        c(CInValues.data(), COutValues.data(), CUserValues.data());
        writeOutputs(true, false);
        cToUser();
    }
}

// Every exported calculate entry runs in this order within one step, on inputs read once, so the
// last one present decides the outputs. Texts are written only after the Ex variants.
void TBTDLL::Calculate()
{
    readInputs(true);
    runPair(m_entries.Calculate, m_entries.CCalculate);
    if (m_entries.CalculateEx) {
        m_entries.CalculateEx(InValues.Data(), OutValues.Data(), UserValues.Data(), TextPointers.data());
        writeOutputs(false, true);
    }
    if (m_entries.CCalculateEx) {
        userToC();
        m_entries.CCalculateEx(CInValues.data(), COutValues.data(), CUserValues.data(), TextPointers.data());
        writeOutputs(true, true);
        cToUser();
    }
}

void TBTDLL::ResetRun()
{
    // The library may have pointed slots at its own memory during the last run; a new run starts
    // from the component's buffers.
    for (int k = 0; k < kUserSlots; ++k)
        TextPointers[k] = TextBuffers[k].data();
    readInputs(false);
    runPair(m_entries.SimStart, m_entries.CSimStart);
}

void TBTDLL::StopRun()
{
    // The stop entry gets the current input levels, and what it returns is still written to the
    // outputs.
    readInputs(false);
    runPair(m_entries.SimStop, m_entries.CSimStop);
}

QString TBTDLL::LibraryFile() const
{
    return DllFileName.empty() ? QString() : ResolveDataFile(DllFileName);
}

void TBTDLL::SetNumber(int number)
{
    inherited::SetNumber(number);
    // Keeps slot 100 in step with a renumbering outside a run as well, as the count entries may
    // read it.
    UserValues.Set(100, number);
}

int TBTDLL::EditProperties()
{
    UserValues.Set(100, Number);
    UserLibraryDialogData data;
    data.chosenFileName = LibraryFile();
    userToC();
    // The library's own configuration writes into copies: only OK gives them to the component.
    PackedExtendedArray userValues = UserValues;
    std::array<double, kUserSlots> cUserValues = CUserValues;
    data.userValues = &userValues;
    data.cUserValues = &cUserValues;
    const UserLibraryDialogHook& hook = DialogHook();
    // 1 means OK. Without an installed dialog the result is 2, which changes nothing.
    const int result = hook ? hook(data) : 2;
    if (result == 1) {
        UserValues = userValues;
        CUserValues = cUserValues;
        // Choosing the library in the dialog and pressing OK is the user's agreement to run it.
        if (QFileInfo(data.chosenFileName).isFile())
            ConfirmUserLibrary(data.chosenFileName);
        // Closes and reopens the library even if the file is the same, and runs its init entries
        // on the accepted values. DllFileName takes the chosen path here.
        LoadUserDll(data.chosenFileName);
        if (m_entries.CConfigure)
            cToUser();
        // The init entries or the copy above may have changed values on which the Ex counts
        // depend.
        UpdatePinCounts();
    }
    return result;
}

} // namespace mx
