// A recorder project run by the real program: the count of a formula reaches the constant 3, the comparator's
// "A<B" falls, the recorder appends the constant to its file in the program's Data folder and the stop
// component ends the run in the same step. The second run writes the next numbered file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "components/files/recorder.h"
#include "core/project_file.h"
#include "core/translation.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

void WriteRecorderProject(const QString& path)
{
    RegisterComponentClasses();
    ScopedLanguage german(0);
    TProject project;
    TPlatine& sheet = *project.MainSheet();
    SheetBuilder b(sheet);
    auto* formula = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 0));
    formula->Formula = "E0+1";
    auto* limit = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, 400));
    limit->Value = 3;
    TIOBauteil* comparator = b.Place("TBTAnalogVgl", 800, 0);
    auto* recorder = dynamic_cast<TBTMesswertRecorder*>(b.Place("TBTMesswertRecorder", 1400, 800));
    recorder->OverwriteFile = false;
    recorder->RecordTime = false;
    recorder->FilePrefix = "Lauf";
    TIOBauteil* stop = b.Place("TBTStop", 1400, 1300);

    const QPoint out = formula->Outputs[0]->Position;
    const QPoint in = formula->Inputs[0]->Position;
    const QPoint node(out.x() + 60, out.y());
    const int top = formula->Body.Top - 60;
    b.Wire({out, node, QPoint(node.x(), top), QPoint(in.x() - 60, top), QPoint(in.x() - 60, in.y()), in});
    const QPoint compareIn = comparator->Inputs[0]->Position;
    b.Wire({node, QPoint(node.x(), compareIn.y()), compareIn});
    b.Net(limit, 0, {{comparator, 1}, {recorder, 0}}, 700);
    b.Net(comparator, TBTAnalogVgl::kLess, {{recorder, 1}, {stop, 0}}, 1300);
    sheet.SelectAll(false);
    project.SaveProject(path);
}

} // namespace

TEST(RecorderProgram, EachRunAppendsToTheNextNumberedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("proj"));
    WriteRecorderProject(dir.filePath("proj/Record.prj"));
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(program.Run({dir.filePath("proj/Record.prj"), "/RUN"}, 60000, 5000))
            << program.Output().toStdString();
        const QString file = dir.filePath(QStringLiteral("Data/Lauf%1.TXT").arg(run));
        ASSERT_TRUE(QFileInfo::exists(file)) << program.Output().toStdString();
        const QByteArray text = ReadFileBytes(file);
        EXPECT_EQ(text.count("\r\n"), 1) << text.toStdString();
        EXPECT_TRUE(text.contains("0003")) << text.toStdString();
    }
}
