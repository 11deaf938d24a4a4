/*
 * Moves the editor's options between TEditorSettings and the sections of an INI file, keeps the
 * recent-file list in the same format, and runs a configuration command between a release and a
 * reset of the devices. Load starts from Defaults and lets each stored key override its default;
 * Save writes the same keys back. SaveChanges calls Save twice, into scratch copies, to learn
 * which keys this program changed. A key added to Load therefore also needs its line in Save, or
 * neither way of saving will store it.
 */
#include "core/settings.h"

#include <QFileInfo>

#include "core/component.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace mx {

namespace {

const QString kDirectories = QStringLiteral("DIRECTORIES");
const QString kOptions = QStringLiteral("OPTIONS");
const QString kMainWindow = QStringLiteral("HAUPTFENSTER");
const QString kHistory = QStringLiteral("History");

// Turns a zero-based position into a key that counts from one: 0 gives "D1", 3 gives "D4".
QString historyKey(int i)
{
    return QStringLiteral("D") + QString::number(i + 1);
}

void resetComponents(TPlatine& sheet)
{
    // A macro is itself a TIOBauteil, so it has to be tested for first: in the other order the
    // component branch would take it and the sheet inside would never be reached. The recursion
    // covers macros nested to any depth.
    for (const auto& obj : sheet.Objects()) {
        if (auto* macro = dynamic_cast<TMakro*>(obj.get())) {
            macro->ResetRun();
            resetComponents(*macro->InnerSheet());
        } else if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get())) {
            comp->ResetRun();
        }
    }
}

} // namespace

QString TEditorSettings::DefaultMacroFolder()
{
    const QString program = IncludeBackslash(ProgramFolder());
    // The folder is looked up without regard to case, so that a differently spelled folder is
    // still found on a case-sensitive file system.
    const QString ttl = ResolveCaseInsensitive(program + QStringLiteral("Makros/TTL"));
    if (QFileInfo(ttl).isDir())
        return IncludeBackslash(ttl);
    return program;
}

TEditorSettings TEditorSettings::Defaults(const QRect& currentMain)
{
    TEditorSettings s;
    s.MacroFolder = DefaultMacroFolder();
    s.ProjectFolder = IncludeBackslash(ProgramFolder());
    s.MainGeometry = currentMain;
    return s;
}

void TEditorSettings::Load(const IniFile& file, const QRect& currentMain)
{
    // The fallback for the keys below, so a file with only some of them gives a mix of stored and
    // default values.
    const TEditorSettings d = Defaults(currentMain);
    MacroFolder = file.ReadString(kDirectories, QStringLiteral("MACROS"), d.MacroFolder);
    ProjectFolder = file.ReadString(kDirectories, QStringLiteral("PROJECTS"), d.ProjectFolder);

    Raster = file.ReadBool(kOptions, QStringLiteral("RASTER"), d.Raster);
    FPGridVisible = file.ReadBool(kOptions, QStringLiteral("FPGridVisible"), d.FPGridVisible);
    FPGridColor = file.ReadInteger(kOptions, QStringLiteral("FPGridColor"), d.FPGridColor);
    FPGrid = file.ReadInteger(kOptions, QStringLiteral("FPGrid"), d.FPGrid);
    UpdateInfo = file.ReadBool(kOptions, QStringLiteral("UpdateInfo"), d.UpdateInfo);
    TextOnly = file.ReadBool(kOptions, QStringLiteral("TextOnly"), d.TextOnly);
    ComponentHint = file.ReadBool(kOptions, QStringLiteral("COMPONENTHINT"), d.ComponentHint);
    Hint = file.ReadBool(kOptions, QStringLiteral("HINT"), d.Hint);
    // FPMAX and FPX..FPH are the panel window's to read; kept here so that a save writes them back unchanged.
    FPMax = file.ReadBool(kOptions, QStringLiteral("FPMAX"), d.FPMax);
    FPGeometry = QRect(file.ReadInteger(kOptions, QStringLiteral("FPX"), 0),
                       file.ReadInteger(kOptions, QStringLiteral("FPY"), 0),
                       file.ReadInteger(kOptions, QStringLiteral("FPW"), 0),
                       file.ReadInteger(kOptions, QStringLiteral("FPH"), 0));

    MainMax = file.ReadBool(kMainWindow, QStringLiteral("MAX"), d.MainMax);
    // Each of the four numbers falls back on its own: a file holding only W keeps that width and
    // takes position and height from currentMain. The last two are width and height, not the right
    // and bottom edges, matching what Save writes.
    MainGeometry = QRect(file.ReadInteger(kMainWindow, QStringLiteral("X"), currentMain.left()),
                         file.ReadInteger(kMainWindow, QStringLiteral("Y"), currentMain.top()),
                         file.ReadInteger(kMainWindow, QStringLiteral("W"), currentMain.width()),
                         file.ReadInteger(kMainWindow, QStringLiteral("H"), currentMain.height()));
}

void TEditorSettings::Save(IniFile& file) const
{
    // SaveChanges collects its values through this method too, so this test also keeps it from
    // gathering settings in runtime mode.
    if (IsRuntimeMode())
        return;
    file.WriteInteger(kOptions, QStringLiteral("FPGridColor"), FPGridColor);
    file.WriteBool(kOptions, QStringLiteral("FPGridVisible"), FPGridVisible);
    file.WriteInteger(kOptions, QStringLiteral("FPGrid"), FPGrid);
    file.WriteBool(kOptions, QStringLiteral("UpdateInfo"), UpdateInfo);
    file.WriteBool(kOptions, QStringLiteral("RASTER"), Raster);
    file.WriteBool(kOptions, QStringLiteral("TextOnly"), TextOnly);
    file.WriteBool(kOptions, QStringLiteral("HINT"), Hint);
    file.WriteBool(kOptions, QStringLiteral("COMPONENTHINT"), ComponentHint);
    file.WriteBool(kOptions, QStringLiteral("FPMAX"), FPMax);
    file.WriteInteger(kOptions, QStringLiteral("FPX"), FPGeometry.left());
    file.WriteInteger(kOptions, QStringLiteral("FPY"), FPGeometry.top());
    file.WriteInteger(kOptions, QStringLiteral("FPW"), FPGeometry.width());
    file.WriteInteger(kOptions, QStringLiteral("FPH"), FPGeometry.height());
    file.WriteBool(kMainWindow, QStringLiteral("MAX"), MainMax);
    file.WriteInteger(kMainWindow, QStringLiteral("X"), MainGeometry.left());
    file.WriteInteger(kMainWindow, QStringLiteral("Y"), MainGeometry.top());
    file.WriteInteger(kMainWindow, QStringLiteral("W"), MainGeometry.width());
    file.WriteInteger(kMainWindow, QStringLiteral("H"), MainGeometry.height());
    file.WriteString(kDirectories, QStringLiteral("MACROS"), MacroFolder);
    file.WriteString(kDirectories, QStringLiteral("PROJECTS"), ProjectFolder);
}

// Both states pass through Save, so they are compared as stored text, and a key newly added to
// Save takes part without a change here. `asRead` must be the state as loaded, not a copy taken
// after edits.
void TEditorSettings::SaveChanges(IniFile& file, const TEditorSettings& asRead) const
{
    IniFile before{QString()};
    IniFile now{QString()};
    asRead.Save(before);
    Save(now);
    for (const QString& section : now.ReadSections())
        for (const QString& key : now.ReadSection(section)) {
            const QString value = now.ReadString(section, key);
            // Say FPGrid was 16 at the start and another editor has since stored 32. If it is
            // still 16 here, the 32 stays; if it was changed to 8 here, 8 replaces it.
            if (!file.ValueExists(section, key) || before.ReadString(section, key) != value)
                file.WriteString(section, key, value);
        }
}

int TEditorSettings::FPGridButton(int grid)
{
    switch (grid) {
    case 4:
        return 0;
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 3;
    // Only exact sizes match: 12 gives -1, not the nearest button.
    default:
        return -1;
    }
}

QStringList ReadHistory(const IniFile& file)
{
    QStringList recent;
    for (int i = 0; i < kHistoryCount; ++i) {
        const QString entry = file.ReadString(kHistory, historyKey(i));
        // Gaps close up: with D1 and D3 filled and D2 empty, the D3 entry becomes the second in
        // the list.
        if (!entry.isEmpty())
            recent.append(entry);
    }
    return recent;
}

void WriteHistory(IniFile& file, const QStringList& recent)
{
    if (IsRuntimeMode())
        return;
    // All four keys are written even for a shorter list, so older entries do not linger behind it:
    // two files fill D1 and D2 and blank D3 and D4. Entries past the fourth are not stored.
    for (int i = 0; i < kHistoryCount; ++i)
        file.WriteString(kHistory, historyKey(i), i < recent.size() ? recent.at(i) : QString());
}

std::unique_ptr<IniFile> OpenEditorSettings()
{
    return OpenProgramIni(QLatin1String(kEditorSettingsFile));
}

void RunConfigurationCommand(TPlatine& top, const std::function<void()>& command)
{
    // Asked for inside a step, the run's start or its stop (a device's wait lets the key through): the
    // devices are released once that returned; a run that ended meanwhile has released them already. The
    // command is a dialog: it waits for other work, and for the run's own loop.
    if (StepUnderWay()) {
        // `command` is captured by copy because the caller's object may be gone when this runs;
        // `top` is captured by reference and must still exist then.
        WindowAfterStep([&top, command] {
            if (RunActive())
                RunConfigurationCommand(top, command);
            else if (command)
                command();
        });
        return;
    }
    // Releasing and restarting the devices are a stop and a start: what their waits let through waits for
    // them, and a stop asked during the release leaves its waits alone, as during the run's stop.
    const bool running = RunActive();
    {
        // The braces end this scope before the waiting work and the command run, so neither counts
        // as part of the stop.
        StopScope releasing;
        top.FinishSimulation();
        top.DevicesReleased = running;
    }
    RunWorkAfterStep();
    if (command)
        command();
    // A run that stopped meanwhile (Esc under the dialog) has no devices to start again.
    if (!running || RunActive()) {
        // Without a run at the start the components are reset as well; the reset is skipped only
        // when a run was active before and has ended since.
        StepScope restarting;
        // Cleared before the first component is reset, so that a stop arriving during the restart
        // again finds devices to stop.
        top.DevicesReleased = false;
        resetComponents(top);
    }
    RunWorkAfterStep();
}

} // namespace mx
