// The real program runs a text pipeline: a constant split at ";" and joined again, its CRC-8, a system fact
// and a ROM bit read from its hexadecimal file, each held in a text hold whose text lands in the run-state file
// at the stop. The library seeds of the text, integer and memory classes come from the same registration.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/memory/memory.h"
#include "components/text/text_convert.h"
#include "components/text/text_info.h"
#include "components/text/text_parts.h"
#include "core/library_categories.h"
#include "core/project_file.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

TBT_Str_Fest* Constant(SheetBuilder& b, int x, int y, const AnsiString& text)
{
    auto* c = dynamic_cast<TBT_Str_Fest*>(b.Place("TBT_Str_Fest", x, y));
    c->Text = text;
    return c;
}

void WriteTextProject(const QString& path)
{
    RegisterComponentClasses();
    ScopedLanguage german(0);
    TProject project;
    TPlatine& sheet = *project.MainSheet();
    SheetBuilder b(sheet);
    // Each column sits 20 units lower than the one before, so no output row meets an input row.
    TIOBauteil* text = Constant(b, 0, 0, "1234;56789");
    auto* parts = dynamic_cast<TBTStrParts*>(b.Place("TBTStrParts", 400, 20));
    parts->SetOutputCount(2);
    b.Relayout(parts);
    TIOBauteil* join = b.Place("TBTStrPlus", 800, 40);
    TIOBauteil* width = Constant(b, 800, 640, "8");
    TIOBauteil* poly = Constant(b, 800, 840, "7");
    TIOBauteil* crc = b.Place("TBTStrCRC", 1200, 60);
    auto* info = dynamic_cast<TBTStrInfo*>(b.Place("TBTStrInfo", 1200, 660));
    info->ItemIndex = TBTStrInfo::kCompiled;
    TIOBauteil* hold = b.Place("TBTStrHold", 1600, 80);
    TIOBauteil* factHold = b.Place("TBTStrHold", 1600, 680);
    // A 1 KB ROM read from "rom.hex" beside the project at run start; its open address inputs read HIGH.
    auto* rom = dynamic_cast<TBTROM*>(b.Place("TBTROM", 1200, 1060));
    rom->LoadAtStart = true;
    rom->FileName = "rom.hex";
    TIOBauteil* romHold = b.Place("TBTStrHold", 1600, 1080);

    b.Net(text, 0, {{parts, 0}}, 220);
    b.Net(parts, 1, {{join, 0}}, 620); // "$1"
    b.Net(parts, 0, {{join, 1}}, 660); // "$2"
    b.Net(join, 0, {{crc, 0}}, 1000);
    b.Net(width, 0, {{crc, 1}}, 1040);
    b.Net(poly, 0, {{crc, 2}}, 1080);
    b.Net(crc, 0, {{hold, 0}}, 1420);
    b.Net(info, 1, {{factHold, 0}}, 1460);
    b.Net(rom, 7, {{romHold, 0}}, 1500); // "D0"
    sheet.SelectAll(false);
    project.SaveProject(path);
}

} // namespace

TEST(TextProgram, PipelineRunsAndItsHoldsKeepTheResults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("proj"));
    WriteTextProject(dir.filePath("proj/Texts.prj"));
    {
        // Address 1023 holds 01.
        QFile hex(dir.filePath("proj/rom.hex"));
        ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
        for (int i = 0; i < 1023; ++i)
            hex.write("00\r\n");
        hex.write("01\r\n");
    }
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    ASSERT_TRUE(program.Run({dir.filePath("proj/Texts.prj"), "/RUN"}, 60000, 2500)) << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);
    const QString states = dir.filePath("proj/TEXTS_Default.set");
    ASSERT_TRUE(QFileInfo::exists(states)) << program.Output().toStdString();
    IniFile file(states);
    // CRC-8 of "123456789".
    EXPECT_EQ(file.ReadString("MAIN.$HLD1", "Hold"), "244");
    EXPECT_EQ(file.ReadString("MAIN.$HLD2", "Hold"), "False");
    EXPECT_EQ(file.ReadString("MAIN.$HLD3", "Hold"), "5"); // "D0" HIGH
}

TEST(TextProgram, LibrarySeedsHoldTheTextIntegerAndMemoryClasses)
{
    RegisterComponentClasses();
    QTemporaryDir dir;
    ASSERT_GT(WriteMissingLibraries(dir.path()), 0);
    struct Seed {
        const char* file;
        const char* classes[3];
    };
    const Seed seeds[] = {
        {"Strings.bib", {"TBTStrCRC", "TBTStrInfo", "TBT_Str_Fest"}},
        {"digital.bib", {"TBTIntConv", "TBTIntCheckBit", "TBTIntToBytes"}},
        {"ramrom.bib", {"TBTRAM", "TBTROM", "TBTROM"}},
    };
    for (const Seed& s : seeds) {
        QFile f(dir.filePath(s.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s.file;
        const QByteArray bytes = f.readAll();
        for (const char* cls : s.classes)
            EXPECT_TRUE(bytes.contains(cls)) << s.file << " " << cls;
    }
}
