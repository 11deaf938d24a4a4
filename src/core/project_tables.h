#pragma once
// Program-wide tables that the objects of the open project fill while they are read: the shared COM ports,
// the hot-key receivers, the DDE items, the user libraries bound and confirmed. A read that is not the open
// project's own (a preview, a file that may fail) runs inside a ProjectTablesAside: the tables' entries stay
// aside and the read starts from empty ones, so nothing it reads reaches the project in place. When the scope
// ends the read's entries go and the project's come back, unless Keep() (the read replaced the project) or
// Join() (what was read was added to the project) said otherwise.
//
// The layers that own a table install its keeper at start-up, with the registration of their classes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mx {

// One table's entries set aside for the time of a read.
class TableAside {
public:
    virtual ~TableAside() = default;
    // The read's entries are dropped and the set-aside ones come back.
    virtual void Restore() = 0;
    // The read's entries stay, the set-aside ones are dropped.
    virtual void Keep() = 0;
    // Both stay; where both hold an entry for the same key the project's entry stays and takes over what
    // the read put into its own, as a read into the live table would have done.
    virtual void Join() = 0;
};

// Installs the keeper of a table: `setAside` moves the live entries into the object it answers and leaves
// the table empty. A second call with the same name replaces the first.
void InstallProjectTable(const std::string& name, std::function<std::unique_ptr<TableAside>()> setAside);

class ProjectTablesAside {
public:
    enum class Reading {
        // The read may become the project or a part of it (open, load library, import).
        Project,
        // The read is only looked at (library panel, macro list, parts list): its objects never join a
        // program-wide table and never bind or confirm a user library.
        Preview,
    };
    explicit ProjectTablesAside(Reading reading = Reading::Project);
    ~ProjectTablesAside();
    ProjectTablesAside(const ProjectTablesAside&) = delete;
    ProjectTablesAside& operator=(const ProjectTablesAside&) = delete;

    void Keep();
    void Join();

private:
    void finish(void (TableAside::*how)());

    std::vector<std::unique_ptr<TableAside>> m_aside;
    bool m_previous;
    bool m_done = false;
};

// True while a preview read runs (an object made now belongs to no project).
bool ReadingPreview();

} // namespace mx
