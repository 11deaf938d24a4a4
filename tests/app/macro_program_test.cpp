// The real program opens and runs a project whose circuit lies inside macros, each macro's design block
// written in one of the three forms a reader accepts.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/gates_project.h"
#include "app/program_runner.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

// The panel block of a design without decorations: count, border, bevel width, inner and outer bevel,
// background and frame colour, both taken from the panel, web order, published, title row, no HTML lines.
void writeEmptyPanelBlock(TWriter& w)
{
    for (int v : {0, 0, 1, 0, 0, 14215660, 14215660})
        w.WriteInteger(std::int32_t(v));
    w.WriteBoolean(true);
    w.WriteBoolean(true);
    w.WriteInteger(std::int32_t(0));
    w.WriteBoolean(false);
    w.WriteBoolean(true);
    w.WriteInteger(std::int32_t(0));
    w.WriteInteger(std::int32_t(0));
}

// Three macros, each holding the gates circuit with its counter; the first macro's block has form -2, the
// second -1, the third the oldest form that begins with the bounds.
void writeMacroProject(const QString& path)
{
    RegisterComponentClasses();
    TProject project;
    TPlatine& sheet = *project.MainSheet();
    int form = -2;
    for (int i = 0; i < 3; ++i, ++form) {
        auto* macro = sheet.AddNew<TMakro>();
        macro->Name = "Zaehler";
        macro->InnerSheet()->Parent = &sheet;
        BuildGatesCircuit(*macro->InnerSheet());
        macro->RefreshMacroPins();
        macro->OnSave = [form, i](TMakro* m, TWriter& w) {
            if (form < 0) {
                w.WriteInteger(std::int32_t(form));
                w.WriteInteger(std::int32_t(i + 1));
                w.WriteBoolean(false);
            }
            for (int v : {10 + 100 * i, 10, 90, 60})
                w.WriteInteger(std::int32_t(v));
            if (form == -2)
                w.WriteInteger(std::int32_t(0));
            m->WriteInnerSheet(w);
            writeEmptyPanelBlock(w);
        };
    }
    sheet.UpdateSheetPath();
    sheet.SelectAll(false);
    project.SaveProject(path);
}

} // namespace

TEST(MacroProgram, OpensMacrosOfEveryFormRunsAndSavesTheirStates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    QDir().mkpath(dir.filePath("proj"));
    writeMacroProject(dir.filePath("proj/Macros.prj"));

    ASSERT_TRUE(program.Run({dir.filePath("proj/Macros.prj"), "/RUN"}, 60000, 5000)) << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);
    const QString states = dir.filePath("proj/MACROS_Default.set");
    ASSERT_TRUE(QFileInfo::exists(states)) << program.Output().toStdString();
    // Every macro's counter ran in the same steps until the stop request of the exit; the sections are named
    // after the macro's sheet path.
    IniFile file(states);
    const int count = file.ReadInteger("MAIN_MCR1.Z16BIN1", "Z", -1);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 65535);
    for (const char* section : {"MAIN_MCR2.Z16BIN1", "MAIN_MCR3.Z16BIN1"})
        EXPECT_EQ(file.ReadInteger(section, "Z", -1), count) << section;
}
