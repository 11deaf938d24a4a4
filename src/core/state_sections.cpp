#include "core/state_sections.h"

#include <memory>

#include "core/front_services.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "platform/ini_file.h"

namespace mx {

namespace {

bool sameSection(const QString& a, const QString& b)
{
    return IniFoldCase(a) == IniFoldCase(b);
}

} // namespace

void MoveStateSections(IniFile& file, const std::vector<StateHolder>& holders,
                       std::vector<StateSectionNote>& dropped, StateTarget target)
{
    struct Move {
        StateSectionNote* note;
        QString to;
    };
    std::vector<Move> moves;
    for (const StateHolder& h : holders)
        moves.push_back({h.note, target == StateTarget::Current ? h.key : h.note->Saved});
    for (StateSectionNote& note : dropped)
        moves.push_back({&note, target == StateTarget::Current ? QString() : note.Saved});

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
        QStringList lines;
        if (!m.note->Held.isEmpty()) {
            lines = file.ReadSectionValues(m.note->Held);
            gone << m.note->Held;
        }
        // What the new name held belongs to no one now (a deleted object's state, or one moved away).
        if (!m.to.isEmpty()) {
            gone << m.to;
            pending.push_back({m.to, lines});
        }
        m.note->Held = m.to;
    }
    for (const QString& name : gone)
        if (file.SectionExists(name))
            file.EraseSection(name);
    for (const Pending& p : pending)
        WriteSectionLines(file, p.to, p.lines);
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

void NoteStoredStateSections(TPlatine& top)
{
    for (const StateHolder& h : ProjectStateHolders(top))
        h.note->Held = h.note->Saved = h.key;
    top.DroppedStates.clear();
}

QString MoveProjectStateSections(TPlatine& top, const QString& projectPath, StateTarget target)
{
    const std::unique_ptr<IniFile> file = OpenRunStateFile(projectPath);
    MoveStateSections(*file, ProjectStateHolders(top), top.DroppedStates, target);
    if (!file->IsModified() || file->UpdateFile())
        return {};
    return RunStateWriteError(file->FileName(), file->ErrorString());
}

} // namespace mx
