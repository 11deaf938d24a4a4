#pragma once
// Where the run-state file holds the state of a component or panel element. The file's sections are named
// after the object's place (sheet path and designator; panel title, macro designs and designator), which a
// delete, a renumbering or a rename changes while the object stays the same. So each component notes the
// section that holds its state and its element's (`StateSectionNote`): a run start reads the state from
// there, and the stop and a save move it to the name the object has now, the name a save and a new read give
// it (`StateHolder::key`). A deleted object's section goes at the next stop or save; edits thrown away move
// the states back to the names of the saved project, so that file and saved project still go together.

#include <vector>

#include <QString>
#include <QStringList>

namespace mx {

class IniFile;
class TPlatine;

struct StateSectionNote {
    QString Held;  // the section that holds the state; empty: the file holds none of it (a new object)
    QString Saved; // its section in the saved project; empty: the saved project does not have the object
    bool Empty() const { return Held.isEmpty() && Saved.isEmpty(); }
};

// An object's note and the section it belongs under now.
struct StateHolder {
    StateSectionNote* note = nullptr;
    QString key;
};

enum class StateTarget {
    Current, // where the objects belong now; the dropped objects' sections go
    Saved,   // where the saved project has them
};

// Moves the holders' sections, and those of the dropped (deleted) objects, to the target's names, all at once
// (every section is read before any is written, so two objects may swap names), and notes the new places.
// A section that stays where it is is not touched: a file with nothing to move keeps every byte.
void MoveStateSections(IniFile& file, const std::vector<StateHolder>& holders,
                       std::vector<StateSectionNote>& dropped, StateTarget target);

// "key=value" lines written into a section.
void WriteSectionLines(IniFile& file, const QString& section, const QStringList& lines);
// The "key=value" lines of a section written into another (of the same or another file); the first of
// duplicate keys counts, as a read of the section would take it.
void CopySection(const IniFile& from, const QString& fromSection, IniFile& to, const QString& toSection);
// The "key=value" lines of `now` that differ from `noted`, each with the lines that hold one value with it
// (`group` names a key's group; nullptr: each key alone).
QStringList EditedLines(const QStringList& now, const QStringList& noted, QString (*group)(const QString&));

// The components of the project with their sections (`TPlatine::CollectStateHolders`), then the panel's
// elements (`IFrontPanel::CollectElementStates`).
std::vector<StateHolder> ProjectStateHolders(TPlatine& top);
// The project is as stored (read, or saved): each state is where the stored project names it.
void NoteStoredStateSections(TPlatine& top);
// Moves the sections of the project's run-state file (named after `projectPath`) to the target. Empty when
// done, else the message for the user (the file and why it could not be written).
QString MoveProjectStateSections(TPlatine& top, const QString& projectPath, StateTarget target);

} // namespace mx
