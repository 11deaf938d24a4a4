// Components run by the real program. A byte writer with its default name "DATA\BYTES.TXT" in a program folder
// that has no "Data" folder yet (as after a fresh install): the run makes the folder and the file, and goes on
// unattended until its stop component ends it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "core/project_file.h"
#include "core/translation.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

// A count that rises by one a step stops the run at 10 (the comparator's "A<B" falls); an inverter fed back on
// itself clocks the writer, whose open data inputs read HIGH: one byte 255 on every rising edge.
void WriteByteWriterProject(const QString& path)
{
    RegisterComponentClasses();
    ScopedLanguage german(0);
    TProject project;
    TPlatine& sheet = *project.MainSheet();
    SheetBuilder b(sheet);
    auto* count = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 0));
    count->Formula = "E0+1";
    auto* limit = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, 400));
    limit->Value = 10;
    TIOBauteil* comparator = b.Place("TBTAnalogVgl", 800, 0);
    TIOBauteil* stop = b.Place("TBTStop", 1400, 1300);
    TIOBauteil* inverter = b.Place("TBTInverter", 200, 1600);
    TIOBauteil* writer = b.Place("TBTFileWrite", 800, 1600);

    const QPoint countNode = b.FeedBack(count);
    const QPoint compareIn = comparator->Inputs[0]->Position;
    b.Wire({countNode, QPoint(countNode.x(), compareIn.y()), compareIn});
    b.Net(limit, 0, {{comparator, 1}}, 700);
    b.Net(comparator, TBTAnalogVgl::kLess, {{stop, 0}}, 1300);
    const QPoint clockNode = b.FeedBack(inverter);
    const QPoint writerClock = writer->Inputs[8]->Position;
    b.Wire({clockNode, QPoint(clockNode.x(), writerClock.y()), writerClock});
    sheet.SelectAll(false);
    project.SaveProject(path);
}

} // namespace

TEST(ByteWriterProgram, AFreshProgramFolderGetsItsDataFolderAndTheRunEndsUnattended)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("proj"));
    WriteByteWriterProject(dir.filePath("proj/Bytes.prj"));
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    ASSERT_FALSE(QFileInfo::exists(dir.filePath("Data")));

    ASSERT_TRUE(program.Run({dir.filePath("proj/Bytes.prj"), "/RUN"}, 60000, 5000))
        << program.Output().toStdString();
    // Ten steps, five rising clock edges: the stop came, so no step waited for anyone.
    EXPECT_EQ(ReadFileBytes(dir.filePath("Data/BYTES.TXT")), QByteArray(5, '\xFF'))
        << program.Output().toStdString();
}
