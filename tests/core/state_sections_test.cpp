#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <QTemporaryDir>

#include "core/state_sections.h"
#include "platform/ini_file.h"

using namespace mx;

namespace {

using Sections = std::map<QString, QString>; // section → its "Z" value

Sections ZValues(const IniFile& file)
{
    Sections values;
    for (const QString& section : file.ReadSections())
        values[section] = file.ReadString(section, "Z");
    return values;
}

} // namespace

// Another program on the same project writes the run-state file between this program's look at it and this
// program's move of an object's state from "MAIN.A" to "MAIN.B" (a delete renumbered it; the state of the
// object deleted before, "MAIN.B", belongs to no one): a section moves, is overwritten or removed only while
// it holds what this program last read or wrote there.
TEST(StateSections, OnlySectionsAsThisProgramSawThemMoveOrGo)
{
    // The state of an object deleted earlier, kept aside until the project is saved without it.
    const std::pair<const QString, QString> kAside{"Removed.MAIN.P", "5"};
    struct Case {
        const char* why;
        Sections other; // what the other program writes after this program's look
        bool seen;      // this program noted the file as it read or wrote it
        StateTarget target;
        Sections after;
        const char* held; // where the object's state is afterwards
    } cases[] = {
        {"nobody else wrote", {}, true, StateTarget::Current, {{"MAIN.B", "1"}, {"Marlivox", "w"}, kAside},
         "MAIN.B"},
        {"a file never seen is this program's alone", {{"MAIN.A", "7"}}, false, StateTarget::Current,
         {{"MAIN.B", "7"}, {"Marlivox", "w"}, kAside}, "MAIN.B"},
        {"the other wrote the object's section", {{"MAIN.A", "7"}}, true, StateTarget::Current,
         {{"MAIN.A", "7"}, {"Marlivox", "w"}, kAside}, "MAIN.B"},
        {"the other wrote the new name", {{"MAIN.B", "8"}}, true, StateTarget::Current,
         {{"MAIN.B", "8"}, {"Marlivox", "w"}, kAside}, "MAIN.B"},
        {"the other wrote a section of its own", {{"Marlivox", "x"}}, true, StateTarget::Current,
         {{"MAIN.B", "1"}, {"Marlivox", "x"}, kAside}, "MAIN.B"},
        {"back to the saved names, the other's removed object kept", {{"Removed.MAIN.Q", "3"}}, true,
         StateTarget::Saved, {{"MAIN.B", "1"}, {"Marlivox", "w"}, {"Removed.MAIN.Q", "3"}}, "MAIN.B"},
        {"saved, this program's removed object goes", {}, true, StateTarget::Saving,
         {{"MAIN.B", "1"}, {"Marlivox", "w"}}, "MAIN.B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        const QString path = dir.filePath("DEMO_Default.set");
        {
            IniFile file(path);
            file.WriteString("MAIN.A", "Z", "1");
            file.WriteString("MAIN.B", "Z", "9");
            file.WriteString("Marlivox", "Z", "w");
            file.WriteString("Removed.MAIN.P", "Z", "5");
            ASSERT_TRUE(c.seen ? UpdateRunStateFile(file) : file.UpdateFile());
        }
        {
            IniFile other(path);
            for (const auto& [section, value] : c.other)
                other.WriteString(section, "Z", value);
            ASSERT_TRUE(other.UpdateFile());
        }
        IniFile file(path);
        StateSectionNote note;
        note.Held = "MAIN.A";
        note.Saved = "MAIN.B";
        std::vector<StateSectionNote> dropped(1);
        dropped.front().Held = "Removed.MAIN.P";
        MoveStateSections(file, {{&note, "MAIN.B"}}, dropped, c.target);
        EXPECT_EQ(ZValues(file), c.after);
        EXPECT_EQ(note.Held, c.held);
        ForgetRunStateView(path);
    }
}
