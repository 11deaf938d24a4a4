// What the program keeps between starts and what it asks: a compiled program's connections, the save question
// of an untouched project, and the panel files a compilation carries along.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>

#include "app/gates_project.h"
#include "app/program_folders.h"
#include "app/program_runner.h"
#include "app/tcp_link_projects.h"
#include "core/compiler.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "io/hardware_component.h"
#include "io/hardware_connections.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

using ProgramSettings = ProgramFoldersTest;

} // namespace

// The copied program runs twice on one HARDWARE.INI: the changed base address must survive both
// closes, while the section without a component must go.
TEST_F(ProgramSettings, CompiledProgramKeepsAChangedConnectionAcrossTwoStarts)
{
    const std::uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    ProgramRun program(dir.filePath("prog"), "station");
    ASSERT_TRUE(program.Copied());
    WriteLoneTcpLinkServerProgram(dir.filePath("prog/comp.mod"), port);
    QString section;
    {
        // The project is opened here only to learn the section name the program will look up. The
        // block closes it and ends the mode before the program starts.
        ScopedCompModMode compMod;
        TProject project;
        project.OpenProject(dir.filePath("prog/comp.mod"));
        for (const auto& obj : project.MainSheet()->Objects())
            if (auto* hw = dynamic_cast<TBTHardware*>(obj.get()))
                section = HardwareSectionName(1, *hw);
    }
    // An empty name would mean that no hardware component was found, and the entries below would
    // belong to nothing.
    ASSERT_FALSE(section.isEmpty());
    // The connection as the hardware dialog of the compiled program left it, and a section of a component
    // that no longer exists.
    {
        IniFile ini(dir.filePath("prog/Settings/HARDWARE.INI"));
        ini.WriteString(section, "Name", "TCP link");
        ini.WriteString(section, "Basisadresse", "0300");
        ini.WriteString("9.GONE1", "Basisadresse", "0378");
        // Written to disk before the program starts, as the other process sees only the file.
        ASSERT_TRUE(ini.UpdateFile());
    }
    // The first start reads what the test wrote, the second what the first wrote at its close; an
    // address lost in saving shows up in one of the two.
    for (int start = 1; start <= 2; ++start) {
        // The program is asked to end after 40 s and killed after 60 s, which leaves 20 s for
        // starting up and closing in the normal way. The file is written at that close, so a
        // killed run would prove nothing.
        ASSERT_TRUE(program.Run({}, 60000, 40000)) << program.Output().toStdString();
        EXPECT_EQ(program.Process().exitCode(), 0);
        IniFile ini(dir.filePath("prog/Settings/HARDWARE.INI"));
        EXPECT_EQ(ini.ReadString(section, "Basisadresse", ""), "0300") << "start " << start;
        // Comparing the whole list shows both that "9.GONE1" was dropped and that no other section
        // was added.
        EXPECT_EQ(ini.ReadSections(), QStringList{section}) << "written afresh at close";
    }
}

TEST_F(ProgramSettings, ProjectOpenedAndClosedUntouchedAsksNothing)
{
    const QString file = dir.filePath("work/Gates.prj");
    RegisterComponentClasses();
    WriteGatesProject(file);
    form = std::make_unique<TForm1>();
    form->FormShow({file});
    ASSERT_EQ(form->Project().FileName(), file);
    ASSERT_GT(form->MainSheet()->ObjectCount(), 0);
    // Drops whatever was reported while opening, so that the check below sees only what closing
    // asks.
    messages.clear();
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();

    // The same project changed asks, and Cancel keeps the window.
    form = std::make_unique<TForm1>();
    form->FormShow({file});
    TPlatine* sheet = form->MainSheet();
    for (const auto& obj : sheet->Objects())
        if (auto* component = dynamic_cast<TIOBauteil*>(obj.get())) {
            // One selected component is enough for a change. It is deleted after the loop, since
            // deleting inside would alter the list being walked.
            sheet->SelectObject(component, true);
            break;
        }
    sheet->DeleteSelected();
    // The sheet must still hold something, so that the question is asked about a changed circuit
    // and not an emptied one.
    ASSERT_GT(sheet->ObjectCount(), 0);
    messages.clear();
    // The answer is set before close(), which asks its question and returns only once it has been
    // answered.
    messages.answer(IDCANCEL);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "Möchten Sie die aktuelle Schaltung speichern?");
    // Answering No lets the window close without saving, so the test ends with no question left
    // open.
    messages.answer(IDNO);
    EXPECT_TRUE(form->close());
}

// A picture, a help file and an icon named by the panel must arrive beside the compiled program,
// each with its line in the log.
TEST_F(ProgramSettings, CompiledFolderListsThePanelFiles)
{
    RegisterComponentClasses();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.filePath("work/Logo.bmp"), "BMP"));
    // One byte is enough for these two, as only their presence and log lines are checked. Each
    // QFile closes at the end of its turn, so the byte is on disk before the compilation.
    for (const char* name : {"work/Station.chm", "work/Station.ico"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    form = std::make_unique<TForm1>();
    TFrontplatte* panel = form->Frontplatte();
    ASSERT_NE(panel, nullptr);
    auto* logo = dynamic_cast<TLogo*>(panel->RootDesign()->AddElement("TLogo"));
    ASSERT_NE(logo, nullptr);
    logo->FileName = QToAnsi(dir.filePath("work/Logo.bmp"));
    panel->Options.HelpFile = QToAnsi(dir.filePath("work/Station.chm"));
    panel->Options.IconFile = QToAnsi(dir.filePath("work/Station.ico"));
    // The panel has to be complete by now, because this call saves the project and then compiles
    // it.
    const QString program = compileStation();
    ASSERT_FALSE(program.isEmpty()) << compileLog().join('\n').toStdString();
    const QString folder = QFileInfo(program).absolutePath() + "/";
    const QStringList log = compileLog();
    for (const QString name : {"Logo.bmp", "Station.chm", "Station.ico"}) {
        EXPECT_TRUE(QFileInfo::exists(folder + name)) << name.toStdString();
        // The log has names in lower case while the file keeps its own: "Logo.bmp" is looked for
        // in the folder, "logo.bmp ... OK" in the log.
        EXPECT_TRUE(log.contains(name.toLower() + " ... OK")) << log.join('\n').toStdString();
    }
}
