// The panel's settings files ("*.EST", F2 and F3) and the window section of the run-state file. Element
// sections are named "MainModul.<panel title>[.<macro design>].<element>" and may hold ".", ":" and blanks,
// so they go through the program's own INI class.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>

#include <memory>

#include "core/project_file.h"
#include "core/run_state.h"
#include "core/state_sections.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_globals.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/atomic_file.h"

namespace mx {

namespace {

const QString kSection = QStringLiteral("Marlivox");
const char* const kPrefix = "MainModul";
const QString kProjectKey = QStringLiteral("Project");
const QString kInvalid = QStringLiteral("ERROR");

} // namespace

QString TFrontplatte::ProjectFileName() const
{
    return m_host ? m_host->PanelProjectFileName() : QString();
}

void TFrontplatte::SaveBtnClick()
{
    if (!m_host)
        return;
    QString proposed = ProjectBaseName(ProjectFileName());
    if (proposed.isEmpty())
        proposed = Lang3Q("Neues_Projekt", "New_project", "Nouveau_projet");
    const QString start = m_lastSettingsFile.isEmpty() ? proposed + QStringLiteral(".EST") : m_lastSettingsFile;
    const QString file = m_host->PanelSettingsFileDialog(true, start);
    if (!file.isEmpty())
        SaveSettingsFile(file);
}

void TFrontplatte::OpenBtnClick()
{
    if (!m_host)
        return;
    const QString file = m_host->PanelSettingsFileDialog(false, m_lastSettingsFile);
    if (file.isEmpty())
        return;
    m_lastSettingsFile = file;
    LoadSettingsFile(file);
}

bool TFrontplatte::SaveSettingsFile(const QString& fileName)
{
    IniFile file(fileName);
    for (const QString& section : file.ReadSections())
        file.EraseSection(section);
    file.WriteString(kSection, kProjectKey, ProjectBaseName(ProjectFileName()));
    WriteWindowOptions(file);
    m_root->SaveSettings(file, kPrefix);
    if (file.UpdateFile())
        return true;
    ShowMessage(Lang3Q("Die Datei %1 kann nicht geschrieben werden.", "The file %1 cannot be written.",
                       "Le fichier %1 ne peut pas être écrit.")
                        .arg(FileNameForMessage(fileName)) +
                    QLatin1Char('\n') + file.ErrorString(),
                windowTitle(), MB_OK | MB_ICONWARNING);
    return false;
}

namespace {

// A settings file is text: one with a byte 0 near its start (a picture, a recording) is no settings file, and
// is refused before it is read whole.
bool TextHead(const QString& fileName)
{
    QFile file(fileName);
    // A name that is no file (a FIFO, a device) is read no more than one that is not there.
    return OpenPlainFile(file, QIODevice::ReadOnly) && !file.read(64 * 1024).contains('\0');
}

} // namespace

bool TFrontplatte::LoadSettingsFile(const QString& fileName, QString* refusal)
{
    // Kept as read for the answer to the question below, which may come later.
    const auto file = std::make_shared<IniFile>(TextHead(fileName) ? fileName : QString());
    const auto refuse = [&](const QString& text) {
        if (refusal)
            *refusal = text;
        else
            ShowMessage(FileMessageText(QString(), text, fileName), windowTitle(), MB_OK | MB_ICONWARNING);
        return false;
    };
    if (file->ReadString(kSection, kProjectKey, kInvalid) == kInvalid)
        return refuse(Lang3Q("Diese Datei enthält keine gültigen Einstellungen!", "No valid setting found in this file!",
                             "Aucun réglage valide trouvé dans ce fichier !"));
    // A tool bar mode or a window state the panel does not know is refused, as the project's reader refuses
    // it: taken in, it would make the project unreadable once saved.
    const auto unknown = [&](const AnsiString& field, int value) {
        return refuse(QString::fromUtf8(
            EStreamError::UnknownValue(field, std::to_string(value)).ForObject(Title).what()));
    };
    if (const int mode = file->ReadInteger(kSection, QStringLiteral("ToolbarMode"), 1); mode < 0 || mode > 2)
        return unknown(TranslateU("Werkzeugleiste"), mode);
    if (const int state = file->ReadInteger(kSection, QString::fromLatin1(kWindowStateKey), 0);
        state < 0 || state > 2)
        return unknown(kWindowStateKey, state);
    // A window place no larger than the window's frame leaves no room inside it: the window system would
    // take the panel off the screen for the rest of the session.
    const QMargins& frame = decoration();
    for (const auto& [key, least] : {std::pair{"Width", frame.left() + frame.right()},
                                     std::pair{"Height", frame.top() + frame.bottom()}}) {
        const QString name = QString::fromLatin1(key);
        if (!file->ValueExists(kSection, name))
            continue;
        if (const int size = file->ReadInteger(kSection, name, least + 1); size <= least)
            return unknown(key, size);
    }
    bool match = true;
    for (const QString& section : file->ReadSections()) {
        if (section.compare(kSection, Qt::CaseInsensitive) == 0)
            continue;
        if (!m_root->MatchSettingsName(kPrefix, QToAnsi(section))) {
            match = false;
            break;
        }
    }
    if (match)
        match = m_root->LoadSettings(*file, kPrefix, true);
    if (match) {
        applySettingsFile(*file, false);
        return true;
    }
    if (refusal) {
        // Nobody at the station is asked on behalf of a web request: the file is refused.
        *refusal = Lang3Q("Die Einstellungsdatei stimmt nicht mit dem Projekt überein.",
                          "The setting in this file does not match the project.",
                          "Les réglages de ce fichier ne correspondent pas à ce fichier.");
        return false;
    }
    // During a run the answer may come when the run that asked has ended: then it loads nothing.
    const bool running = RunActive();
    const unsigned run = RunsStarted();
    const bool listLoading = Panel().SetListLoading;
    const auto loaded = std::make_shared<bool>(false);
    AskMessage(
        {.text = Lang3Q("Die Einstellungsdatei stimmt nicht mit dem Projekt überein.\rDas Laden kann zu "
                        "unerwarteten Einstellungen führen.\r\rMöchten Sie die Einstellung trotzdem laden?",
                        "The setting in this file does not match the project.\rUnexpected settings can "
                        "occur.\r\rLoad setting file anyway?",
                        "Les réglages de ce fichier ne correspondent pas à ce fichier.\rDes réglages "
                        "inappropriés peuvent survenir.\r\rCharger tout de même les réglages ?"),
         .caption = Lang3Q("Warnung", "Warning", "Warning"),
         .flags = MB_YESNO | MB_ICONWARNING,
         .cause = MessageCause(this, "settings file")},
        [panel = QPointer<TFrontplatte>(this), file, running, run, listLoading, loaded](int answer) {
            if (answer != IDYES || !panel || (running && (!RunActive() || RunsStarted() != run)))
                return;
            const bool wasListLoading = Panel().SetListLoading;
            Panel().SetListLoading = listLoading;
            panel->applySettingsFile(*file, true);
            Panel().SetListLoading = wasListLoading;
            *loaded = true;
        });
    return *loaded;
}

void TFrontplatte::applySettingsFile(IniFile& file, bool afterWarning)
{
    ReadWindowOptions(file);
    m_root->LoadSettings(file, kPrefix, false);
    if (afterWarning)
        ShowMessage(
            Lang3Q("Bitte überprüfen Sie die Einstellungen und\rspeichern Sie die Einstellungsdatei neu ab.",
                   "Please verify all settings and \rsave the setting file again.",
                   "Vérifiez s´il vous plait tous les réglages et \rsauvegardez à nouveau le fichier des "
                   "réglages."),
            Lang3Q("Hinweis", "Information", "Information"), MB_OK | MB_ICONINFORMATION);
}

void TFrontplatte::SaveDefaultOptions(const QString& projectPath)
{
    const std::unique_ptr<IniFile> file = OpenRunStateFile(projectPath);
    writeEditedWindow(*file);
    UpdateRunStateFile(*file); // like the profile functions, a failed write goes unreported
}

QString TFrontplatte::ProgramFolderCopy(const AnsiString& fileName)
{
    // Stored names are Windows paths.
    const QString name = QFileInfo(FromStoredPath(AnsiToQ(fileName))).fileName();
    if (name.isEmpty())
        return {};
    const QString local = ResolveCaseInsensitive(ProgramFolder() + name);
    return QFileInfo(local).isFile() ? local : QString();
}

QString TFrontplatte::OptionFile(const AnsiString& fileName)
{
    if (fileName.empty())
        return {};
    const QString local = ProgramFolderCopy(fileName);
    return local.isEmpty() ? ResolveCaseInsensitive(FromStoredPath(AnsiToQ(fileName))) : local;
}

void TFrontplatte::LoadIcon(const AnsiString& fileName)
{
    // The name stays as the user chose it, also when the file is not there now or is no icon: the window then
    // shows the program's icon.
    Options.IconFile = fileName;
    const QString path = OptionFile(fileName);
    const QIcon icon = path.isEmpty() || !QFileInfo(path).isFile() ? QIcon() : QIcon(path);
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        setWindowIcon(icon);
    else
        setWindowIcon(QApplication::windowIcon());
}

} // namespace mx
