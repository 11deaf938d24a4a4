#include "core/state_sections.h"

#include <algorithm>
#include <map>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "core/front_services.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "platform/ini_file.h"
#include "platform/installed_copies.h"

namespace mx {

namespace {

bool sameSection(const QString& a, const QString& b)
{
    return IniFoldCase(a) == IniFoldCase(b);
}

// A removed object's section is kept under its name then behind this mark: no place begins with it.
const QString kAside = QStringLiteral("Removed.");

bool isAside(const QString& section)
{
    return section.startsWith(kAside, Qt::CaseInsensitive);
}

// A name for a removed object's section that the file, the notes and the moves under way leave free.
QString asideName(const IniFile& file, const QString& held, const QStringList& taken)
{
    QString name = kAside + held;
    for (int n = 2; file.SectionExists(name) || taken.contains(IniFoldCase(name)); ++n)
        name = kAside + QString::number(n) + QLatin1Char('.') + held;
    return name;
}

// Per run-state file: each section's lines as this program last read or wrote them (by folded name).
using RunStateView = QHash<QString, QStringList>;

std::map<QString, RunStateView>& views()
{
    static std::map<QString, RunStateView> map;
    return map;
}

QString viewKey(const QString& file)
{
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

const RunStateView* viewOf(const IniFile& file)
{
    if (file.FileName().isEmpty())
        return nullptr;
    const auto it = views().find(viewKey(file.FileName()));
    return it == views().end() ? nullptr : &it->second;
}

} // namespace

void NoteRunStateView(const IniFile& file)
{
    if (file.FileName().isEmpty())
        return;
    RunStateView& view = views()[viewKey(file.FileName())];
    view.clear();
    for (const QString& section : file.ReadSections())
        view.insert(IniFoldCase(section), file.ReadSectionValues(section));
}

bool UpdateRunStateFile(IniFile& file)
{
    // A compiled program whose folder got another compilation while it ran leaves that one's run state alone
    // (written nowhere, its changes dropped): its own states belong to a circuit no start runs any more.
    if (!InstalledAsAtStart()) {
        file.Reload();
        return true;
    }
    if (!file.UpdateFile())
        return false;
    NoteRunStateView(file);
    return true;
}

void ForgetRunStateView(const QString& file)
{
    views().erase(viewKey(file));
}

void MoveStateSections(IniFile& file, const std::vector<StateHolder>& holders,
                       std::vector<StateSectionNote>& dropped, StateTarget target)
{
    struct Move {
        StateSectionNote* note;
        QString to;
    };
    std::vector<Move> moves;
    QStringList taken;
    for (const StateHolder& h : holders) {
        moves.push_back({h.note, target == StateTarget::Saved ? h.note->Saved : h.key});
        taken << IniFoldCase(h.note->Held) << IniFoldCase(moves.back().to);
    }
    for (const StateSectionNote& note : dropped)
        taken << IniFoldCase(note.Held);
    for (StateSectionNote& note : dropped) {
        // Kept until the project is saved without the object: a paste may take it back, and the saved
        // project still has it.
        QString to;
        if (target == StateTarget::Saved)
            to = note.Saved;
        else if (target == StateTarget::Current && !note.Held.isEmpty())
            to = isAside(note.Held) ? note.Held : asideName(file, note.Held, taken);
        taken << IniFoldCase(to);
        moves.push_back({&note, to});
    }

    // A section is this program's to move or remove while it holds what this program last saw there (another
    // program on the project may have written it since). A file never seen is this program's alone.
    const RunStateView* view = viewOf(file);
    auto ours = [&](const QString& section) {
        return !view || view->value(IniFoldCase(section)) == file.ReadSectionValues(section);
    };
    QStringList vacated;
    for (const Move& m : moves)
        if (!m.note->Held.isEmpty() && !sameSection(m.note->Held, m.to) && ours(m.note->Held))
            vacated << IniFoldCase(m.note->Held);

    // Every section read before any goes: a name one object leaves may be the name another one takes.
    struct Pending {
        QString to;
        QStringList lines;
    };
    std::vector<Pending> pending;
    QStringList gone;
    for (const Move& m : moves) {
        if (sameSection(m.note->Held, m.to))
            continue;
        const bool fromOurs = m.note->Held.isEmpty() || vacated.contains(IniFoldCase(m.note->Held));
        const bool toOurs = m.to.isEmpty() || vacated.contains(IniFoldCase(m.to)) || ours(m.to);
        QStringList lines;
        if (!m.note->Held.isEmpty() && fromOurs) {
            lines = file.ReadSectionValues(m.note->Held);
            gone << m.note->Held;
        }
        // What the new name held belongs to no one now (a deleted object's state, or one moved away). Written
        // by another program since, it is that program's newer state: the object takes it. The state another
        // program wrote where the object was is that program's: the object starts without it.
        if (!m.to.isEmpty() && toOurs) {
            gone << m.to;
            if (fromOurs)
                pending.push_back({m.to, lines});
        }
        m.note->Held = m.to;
    }
    // Stored, or taken back to the saved project, the file keeps no removed object's state of this program.
    if (target != StateTarget::Current)
        for (const QString& name : file.ReadSections())
            if (isAside(name) && ours(name))
                gone << name;
    for (const QString& name : gone)
        if (file.SectionExists(name))
            file.EraseSection(name);
    for (const Pending& p : pending)
        WriteSectionLines(file, p.to, p.lines);
}

std::uint64_t StateNoteTicket(StateSectionNote& note)
{
    static std::uint64_t last = 0;
    if (note.Ticket == 0)
        note.Ticket = ++last;
    return note.Ticket;
}

bool ClaimDroppedState(std::vector<StateSectionNote>& dropped, std::uint64_t ticket, StateSectionNote& into)
{
    const auto it = std::find_if(dropped.begin(), dropped.end(),
                                 [ticket](const StateSectionNote& note) { return note.Ticket == ticket; });
    if (ticket == 0 || it == dropped.end())
        return false;
    into = *it;
    dropped.erase(it);
    return true;
}

void WriteSectionLines(IniFile& file, const QString& section, const QStringList& lines)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        file.WriteString(section, line.left(eq), line.mid(eq + 1));
    }
}

void CopySection(const IniFile& from, const QString& fromSection, IniFile& to, const QString& toSection)
{
    if (!toSection.isEmpty())
        WriteSectionLines(to, toSection, from.ReadSectionValues(fromSection));
}

QStringList EditedLines(const QStringList& now, const QStringList& noted, QString (*group)(const QString&))
{
    auto groupOf = [group](const QString& line) {
        const QString key = line.left(line.indexOf(QLatin1Char('=')));
        return group ? group(key) : key;
    };
    QStringList changed;
    for (const QString& line : now)
        if (!noted.contains(line))
            changed << groupOf(line);
    QStringList edited;
    for (const QString& line : now)
        if (changed.contains(groupOf(line)))
            edited << line;
    return edited;
}

std::vector<StateHolder> ProjectStateHolders(TPlatine& top)
{
    std::vector<StateHolder> holders;
    top.CollectStateHolders(holders);
    if (IFrontPanel* panel = FrontPanel())
        panel->CollectElementStates(holders);
    return holders;
}

void NoteStoredStateSections(TPlatine& top, const QString& projectPath)
{
    for (const StateHolder& h : ProjectStateHolders(top))
        h.note->Held = h.note->Saved = h.key;
    top.DroppedStates.clear();
    NoteRunStateView(*OpenRunStateFile(projectPath));
}

QString MoveProjectStateSections(TPlatine& top, const QString& projectPath, StateTarget target, StateNoting noting)
{
    const std::unique_ptr<IniFile> file = OpenRunStateFile(projectPath);
    std::vector<StateHolder> holders = ProjectStateHolders(top);
    if (noting == StateNoting::Noted) {
        MoveStateSections(*file, holders, top.DroppedStates, target);
    } else {
        std::vector<StateSectionNote> notes;
        notes.reserve(holders.size());
        for (StateHolder& h : holders) {
            notes.push_back(*h.note);
            h.note = &notes.back();
        }
        std::vector<StateSectionNote> dropped = top.DroppedStates;
        MoveStateSections(*file, holders, dropped, target);
    }
    if (UpdateRunStateFile(*file))
        return {};
    return RunStateWriteError(file->FileName(), file->ErrorString());
}

} // namespace mx
