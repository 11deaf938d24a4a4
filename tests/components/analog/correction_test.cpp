/*
 * Checks the correction table: the point list with its interpolation, the import from text files,
 * the component's step and record, and the hook that stands in for its editor. The list is built
 * with List or Imported and compared as a plain vector of points. Import, record loading and
 * editor all have to end in a usable list, sorted by input, without equal inputs and with at least
 * two points. The expected values repeat that rule, so a change to it shows in several tests.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "components/analog/correction.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// A new TKorrekturwerte already holds (0,0) and (1,1), so it is cleared first; otherwise those two
// would mix with the given points.
TKorrekturwerte List(std::initializer_list<TKorrekturwert> points)
{
    TKorrekturwerte list;
    list.Clear();
    for (const TKorrekturwert& p : points)
        list.AddPoint(p.Input, p.Output);
    return list;
}

// Writes the content to a temporary file and gives back the points read from it. The file is
// closed before the import so that its bytes have reached the disk. The points are returned as a
// copy, since the list and the directory end with this function. The open is checked with EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::vector<TKorrekturwert> Imported(const QByteArray& content)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("points.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    TKorrekturwerte points;
    ImportCorrectionFile(path, points);
    return points.Points();
}

using Points = std::vector<TKorrekturwert>;

} // namespace

TEST(CorrectionTable, InterpolatesAndExtrapolates)
{
    struct Case {
        TKorrekturwerte points;
        Extended x, y;
    };
    // Outside the list the nearest segment is continued. With (1,1) and (2,4) the slope is 3, so
    // 1.5 gives 1 + 0.5 * 3 = 2.5 and 3 gives 4 + 3 = 7.
    const Case cases[] = {
        {List({{0, 0}, {10, 100}}), 5, 50},
        {List({{0, 0}, {10, 100}}), -1, -10},
        {List({{0, 0}, {10, 100}}), 20, 200},
        {List({{0, 0}, {1, 1}, {2, 4}}), 1.5L, 2.5L},
        {List({{0, 0}, {1, 1}, {2, 4}}), 3, 7},
        {List({{0, 0}, {1, 1}, {2, 4}}), 1, 1},
        {List({{0, 0}, {1, 1}, {2, 4}}), 2, 4},
        {List({{0, 5}, {1, 1}, {2, 4}, {3, 9}, {4, 16}}), 3.5L, 12.5L},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterpolateCorrection(c.points, c.x), c.y) << double(c.x);
}

TEST(CorrectionTable, ListOperations)
{
    TKorrekturwerte list;
    EXPECT_EQ(list.Points(), (Points{{0, 0}, {1, 1}}));
    list.AddPoint(0.5L, 7);
    EXPECT_EQ(list.Points(), (Points{{0, 0}, {0.5L, 7}, {1, 1}}));
    // The index is that of the first point whose input is not below the value: 0.2 and 0.5 both
    // find the point at 0.5. A value beyond the last point gives the last index.
    EXPECT_EQ(list.FindIndex(0.2L), 1);
    EXPECT_EQ(list.FindIndex(0.5L), 1);
    EXPECT_EQ(list.FindIndex(5), 2);
    // SetPoint does not sort; AssignFrom does.
    list.SetPoint(0, 3, 3);
    // An index outside the list changes nothing, here as in DeletePoint(-1) below.
    list.SetPoint(7, 9, 9);
    EXPECT_EQ(list.Points(), (Points{{3, 3}, {0.5L, 7}, {1, 1}}));
    TKorrekturwerte copy;
    copy.AssignFrom(list);
    EXPECT_EQ(copy.Points(), (Points{{0.5L, 7}, {1, 1}, {3, 3}}));
    copy.DeletePoint(1);
    copy.DeletePoint(-1);
    EXPECT_EQ(copy.Points(), (Points{{0.5L, 7}, {3, 3}}));
    copy.ResetPoints();
    EXPECT_EQ(copy.Points(), (Points{{0, 0}, {1, 1}}));
}

TEST(CorrectionTable, ImportFromFiles)
{
    // Of two lines with the same input the first one stays, so 5;55 is dropped, and the rest is
    // sorted by input.
    EXPECT_EQ(Imported("5;50\r\n0;0\r\n5;55\r\n"), (Points{{0, 0}, {5, 50}}));
    EXPECT_EQ(Imported(""), (Points{{0, 0}, {1, 1}}));
    // A single point is not enough for a segment, so (1,1) is added to it.
    EXPECT_EQ(Imported("2;3"), (Points{{1, 1}, {2, 3}}));
    // A comma is taken as the decimal sign, and a number with a leading $ is read as hexadecimal:
    // $10 is 16.
    EXPECT_EQ(Imported("1,5;2\n3;$10\n"), (Points{{1.5L, 2}, {3, 16}}));
    // A line without ";" is the output at input 0; a bad number reads 0.
    EXPECT_EQ(Imported("7\nx;4\n"), (Points{{0, 7}, {1, 1}}));
    TKorrekturwerte points = List({{4, 4}, {5, 5}, {6, 6}});
    // The list starts with three other points to show that a file that cannot be opened resets it
    // instead of leaving it as it was.
    ImportCorrectionFile("/nonexistent/points.txt", points);
    EXPECT_EQ(points.Points(), (Points{{0, 0}, {1, 1}}));
}

TEST(CorrectionTable, ComponentShapeStepAndReset)
{
    auto c = NewObject<TBTKorrekturtabelle>();
    EXPECT_EQ(c->ShortName, "KT");
    EXPECT_EQ(c->HelpContext, 18410);
    EXPECT_EQ(c->Inputs[0]->Name, "E");
    EXPECT_EQ(c->Outputs[0]->Name, "A");
    c->Points = List({{0, 0}, {10, 100}});
    StepRunner run(*c);
    run.StepWith({20});
    EXPECT_EQ(run.Out(0), 200);
    run.StepWith({-1});
    EXPECT_EQ(run.Out(0), -10);
    c->StopRun();
    EXPECT_EQ(run.Out(0), 0);
}

TEST(CorrectionTable, RecordAndUnusableStoredLists)
{
    auto c = NewObject<TBTKorrekturtabelle>();
    c->Points = List({{0, 0}, {2, 4}, {1, 1}});
    const QByteArray bytes = RecordBytes(*c);
    // Integer 3 (tag 2), then tagged extended pairs.
    EXPECT_EQ(bytes.right(3 * 22 + 2).left(3), QByteArray::fromHex("020305"));
    EXPECT_EQ(LoadRecordBytes<TBTKorrekturtabelle>(bytes)->Points.Points(), (Points{{0, 0}, {1, 1}, {2, 4}}));

    // Equal inputs and short lists are made usable as an import makes them.
    c->Points.Clear();
    c->Points.AddPoint(3, 30);
    c->Points.AddPoint(3, 40);
    EXPECT_EQ(LoadRecordBytes<TBTKorrekturtabelle>(RecordBytes(*c))->Points.Points(), (Points{{1, 1}, {3, 30}}));
    c->Points.Clear();
    EXPECT_EQ(LoadRecordBytes<TBTKorrekturtabelle>(RecordBytes(*c))->Points.Points(), (Points{{0, 0}, {1, 1}}));

    QByteArray negative = RecordBytes(*c);
    // The list is empty here, so no points follow the count and the last byte of the record is the
    // count itself.
    negative[negative.size() - 1] = char(-1);
    EXPECT_THROW(LoadRecordBytes<TBTKorrekturtabelle>(negative), EStreamError);
    c->Points.AddPoint(5, 5);
    QByteArray cut = RecordBytes(*c);
    // The cut falls inside the output value of the last point, so the count promises more than the
    // record holds.
    cut.chop(4);
    EXPECT_THROW(LoadRecordBytes<TBTKorrekturtabelle>(cut), EStreamError);
}

TEST(CorrectionTable, EditorHookChangesPointsOnlyOnOk)
{
    auto c = NewObject<TBTKorrekturtabelle>();
    c->SetLabel("Sensor");
    int answer = 2;
    CorrectionEditorData seen;
    // The hook changes its data in the same way on both calls, and answer, captured by reference,
    // decides whether the component takes them over. After the two AddPoint calls the list is
    // (2,7), (5,1), so SetPoint on index 0 makes it (5,9), (5,1). Tidying keeps (5,9) and adds
    // (1,1).
    auto previous = SetCorrectionEditorHook([&](CorrectionEditorData& data) {
        seen = data;
        data.points.Clear();
        data.points.AddPoint(5, 1);
        data.points.AddPoint(2, 7);
        data.points.SetPoint(0, 5, 9); // equal inputs: the later one goes
        data.adjustableAtRunTime = true;
        return answer;
    });
    EXPECT_EQ(c->EditProperties(), 2);
    EXPECT_EQ(seen.caption, "Sensor");
    EXPECT_EQ(c->Points.Points(), (Points{{0, 0}, {1, 1}}));
    EXPECT_FALSE(c->AdjustableAtRunTime);
    answer = 1;
    EXPECT_EQ(c->EditProperties(), 1);
    EXPECT_EQ(c->Points.Points(), (Points{{1, 1}, {5, 9}}));
    EXPECT_TRUE(c->AdjustableAtRunTime);
    // The hook refers to local variables of this test, so the previous one has to be back in place
    // before they go out of scope.
    SetCorrectionEditorHook(previous);
}
