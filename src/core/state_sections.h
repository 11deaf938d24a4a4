#pragma once
// Where the run-state file holds the state of a component or panel element. The file's sections are named
// after the object's place (sheet path and designator; panel title, macro designs and designator), which a
// delete, a renumbering or a rename changes while the object stays the same. So each component notes the
// section that holds its state and its element's (`StateSectionNote`): a run start reads the state from
// there, and the stop and a save move it to the name the object has now, the name a save and a new read give
// it (`StateHolder::key`). A deleted or cut object's section is kept aside until the project is saved
// without it: a paste of the cut object takes it back, and edits thrown away move it, with the others, back
// to the names of the saved project, so that file and saved project still go together.

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace mx {

class IniFile;
class TPlatine;

struct StateSectionNote {
    QString Held;  // the section that holds the state; empty: the file holds none of it (a new object)
    QString Saved; // its section in the saved project; empty: the saved project does not have the object
    std::uint64_t Ticket = 0; // names the note to a paste of a copy of its object (`StateNoteTicket`); 0: none
    // An element's, the panel's: its section's lines as noted unedited (none for one placed since), and as
    // the element showed them when it left the project (a paste that takes the note back shows them again).
    std::optional<QStringList> Unedited;
    std::optional<QStringList> Shown;
    bool Empty() const { return Held.isEmpty() && Saved.isEmpty(); }
};

// An object's note and the section it belongs under now.
struct StateHolder {
    StateSectionNote* note = nullptr;
    QString key;
};

enum class StateTarget {
    Current, // where the objects belong now (a stop); the dropped objects' sections are kept aside
    Saving,  // as Current, and the dropped objects' sections go: the project is stored without them
    Saved,   // where the saved project has them (edits thrown away)
};

// Moves the holders' sections, and those of the dropped (deleted) objects, to the target's names, all at once
// (every section is read before any is written, so two objects may swap names), and notes the new places.
// A section that stays where it is is not touched: a file with nothing to move keeps every byte. A dropped
// object's section is kept under a name no object can have; a save or edits thrown away leave none such.
// Only sections as this program last saw them are moved, overwritten or removed (`NoteRunStateView`): where
// another program wrote the source or the target since, nothing moves there, and the object takes what its
// new name holds.
void MoveStateSections(IniFile& file, const std::vector<StateHolder>& holders,
                       std::vector<StateSectionNote>& dropped, StateTarget target);

// The note's ticket, given on its first copy: a paste after the object left the project takes its note back
// with it (`ClaimDroppedState`).
std::uint64_t StateNoteTicket(StateSectionNote& note);
// The dropped note with the ticket goes to `into`; false when none has it (the copied object is still in the
// project, or an earlier paste took it).
bool ClaimDroppedState(std::vector<StateSectionNote>& dropped, std::uint64_t ticket, StateSectionNote& into);

// "key=value" lines written into a section.
void WriteSectionLines(IniFile& file, const QString& section, const QStringList& lines);
// The "key=value" lines of a section written into another (of the same or another file); the first of
// duplicate keys counts, as a read of the section would take it.
void CopySection(const IniFile& from, const QString& fromSection, IniFile& to, const QString& toSection);
// The "key=value" lines of `now` that differ from `noted`, each with the lines that hold one value with it
// (`group` names a key's group; nullptr: each key alone).
QStringList EditedLines(const QStringList& now, const QStringList& noted, QString (*group)(const QString&));

// What this program last read from or wrote into a run-state file (by `IniFile::FileName`), section by
// section. Another program on the same project may write the file meanwhile: a section it changed since is
// not this one's to move or remove (`MoveStateSections`). Noted when the project is read or saved, when a run
// reads its states, and with every write (`UpdateRunStateFile`).
void NoteRunStateView(const IniFile& file);
// Writes the file when anything changed (`IniFile::UpdateFile`) and notes what it holds then as seen.
bool UpdateRunStateFile(IniFile& file);
// The file is gone (removed, or replaced by a copy whose bytes were noted anew).
void ForgetRunStateView(const QString& file);

// The components of the project with their sections (`TPlatine::CollectStateHolders`), then the panel's
// elements (`IFrontPanel::CollectElementStates`).
std::vector<StateHolder> ProjectStateHolders(TPlatine& top);
// The project is as stored (read, or saved) under `projectPath`: each state is where the stored project names
// it, and the run-state file is seen as it is now.
void NoteStoredStateSections(TPlatine& top, const QString& projectPath);
// Moves the sections of the project's run-state file (named after `projectPath`) to the target. Empty when
// done, else the message for the user (the file and why it could not be written). Unnoted, the notes keep
// the places they had (they go with a copy of the file made before).
enum class StateNoting { Noted, Unnoted };
QString MoveProjectStateSections(TPlatine& top, const QString& projectPath, StateTarget target,
                                 StateNoting noting = StateNoting::Noted);

} // namespace mx
