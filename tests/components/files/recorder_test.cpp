/*
 * Runs the measurement recorder against real files in the test's data folder and compares their
 * exact bytes. A run's Reset picks and creates the file, each falling "|Add" edge appends a line,
 * and a falling "/RST" edge empties the file or moves to the next number, depending on
 * OverwriteFile. A fake clock and a German number locale keep times, dates and decimal commas the
 * same on every machine. Further tests cover failure messages, stored records and channel formats.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "components/files/files_fixture.h"
#include "components/files/recorder.h"
#include "core/registry.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

class Recorder : public FilesFixture {
protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        // This instant is what the expected 14:05:09 and 10.03.2024 come from.
        clock.now = QDateTime(QDate(2024, 3, 10), QTime(14, 5, 9));
    }
    // A falling "|Add" edge with "/RST" HIGH.
    static void Add(StepRunner& run, const TBTMesswertRecorder& c)
    {
        // The control pins follow the data pins: with four inputs, 0 and 1 are data, 2 is "|Add"
        // and 3 is "/RST". Counting from the end keeps this right for any channel count.
        run.SetLogic(c.InputCount - 1, true);
        run.SetLogic(c.InputCount - 2, true);
        run.Step();
        run.SetLogic(c.InputCount - 2, false);
        run.Step();
    }

    FakeClock clock;
    // Declared after the clock it points to, so it is destroyed first and the clock outlives its
    // use.
    ScopedClock scopedClock{&clock};
    ScopedNumberLocale locale{QLocale(QLocale::German, QLocale::Germany)};
};

} // namespace

TEST_F(Recorder, FallingAddEdgeAppendsOneLinePerEdge)
{
    auto c = NewObject<TBTMesswertRecorder>();
    c->ChannelCount = 2;
    c->SetInputCount(4);
    c->OverwriteFile = false;
    // Channel 1 passes its text through as it is; channel 0 keeps the default number format, which
    // turns 1.5 into " 0001,50".
    c->Formats[1].KindBits = fkUnformatted;
    StepRunner run(*c);
    run.Reset();
    EXPECT_EQ(c->FilePath, DataPath("Datei1.TXT"));
    run.Set(0, 1.5);
    run.SetText(1, "abc");
    Add(run, *c);
    // A rising edge writes nothing.
    run.SetLogic(2, true);
    run.Step();
    clock.AdvanceMs(1000);
    // Switched on between two edges, so the second line alone gains the date: the options are read
    // when a line is written, not at Reset.
    c->RecordDate = true;
    run.SetLogic(2, false);
    run.Step();
    EXPECT_EQ(ReadFile(DataPath("Datei1.TXT")),
              " 0001,50;abc;14:05:09\r\n 0001,50;abc;14:05:10;10.03.2024\r\n");
}

// The record file is text for the desktop's programs: a text channel's accents, quotes and euro sign are
// written in UTF-8, each text whole.
TEST_F(Recorder, TextChannelsAreWrittenInUtf8)
{
    auto c = NewObject<TBTMesswertRecorder>();
    c->ChannelCount = 1;
    c->SetInputCount(3);
    c->RecordTime = false;
    c->Formats[0].KindBits = fkUnformatted;
    StepRunner run(*c);
    run.Reset();
    const char* const texts[] = {"Zählerstand: Grüße", "Meter “A” – 5 €", "Température : « Cœur à l’œuvre »"};
    std::string expected;
    for (const char* t : texts) {
        run.SetText(0, Utf8ToAnsi(t));
        Add(run, *c);
        expected += std::string(t) + "\r\n";
    }
    EXPECT_EQ(ReadFile(c->FilePath).toStdString(), expected);
}

TEST_F(Recorder, ResetStartsTheNextFileAndRunsNumberOnward)
{
    WriteFile(DataPath("Datei1.TXT"), "old");
    WriteFile(DataPath("Datei2.TXT"), "old");
    auto c = NewObject<TBTMesswertRecorder>();
    c->OverwriteFile = false;
    c->RecordTime = false;
    StepRunner run(*c);
    run.Reset();
    // Numbers 1 and 2 are taken, so the first free one is 3.
    EXPECT_EQ(c->FilePath, DataPath("Datei3.TXT"));
    run.Set(0, 2);
    Add(run, *c);
    // "/RST" LOW: "|Add" edges write nothing; its falling edge opens the next number.
    run.SetLogic(2, false);
    run.SetLogic(1, true);
    // "/RST" falls in this step and opens number 4. The "|Add" fall in the next step comes while
    // "/RST" is still LOW, so that file stays empty.
    run.Step();
    run.SetLogic(1, false);
    run.Step();
    EXPECT_EQ(c->FilePath, DataPath("Datei4.TXT"));
    EXPECT_EQ(ReadFile(DataPath("Datei4.TXT")), "");
    EXPECT_EQ(ReadFile(DataPath("Datei3.TXT")), " 0002,00\r\n");
    c->StopRun();
    // The next run starts the next number; the stop made no file.
    EXPECT_FALSE(QFileInfo::exists(DataPath("Datei5.TXT")));
    run.Reset();
    EXPECT_EQ(c->FilePath, DataPath("Datei5.TXT"));
}

TEST_F(Recorder, OverwritingRecorderEmptiesItsFile)
{
    WriteFile(DataPath("Datei.TXT"), "old");
    auto c = NewObject<TBTMesswertRecorder>();
    // OverwriteFile is left at its default, which uses the unnumbered name and clears the file
    // both at Reset and when "/RST" falls.
    c->RecordTime = false;
    StepRunner run(*c);
    run.Reset();
    EXPECT_EQ(ReadFile(DataPath("Datei.TXT")), "");
    run.Set(0, 1);
    Add(run, *c);
    EXPECT_EQ(ReadFile(DataPath("Datei.TXT")), " 0001,00\r\n");
    run.SetLogic(2, false);
    run.Step();
    EXPECT_EQ(ReadFile(DataPath("Datei.TXT")), "");
}

// A missing "Data" folder is made; a file that cannot be made or written is reported once per run.
TEST_F(Recorder, MissingFolderIsMadeAndFailuresReportedOncePerRun)
{
    QDir(DataPath(QString())).removeRecursively();
    auto c = NewObject<TBTMesswertRecorder>();
    StepRunner run(*c);
    MessageCapture messages;
    run.Reset();
    EXPECT_TRUE(QFileInfo::exists(DataPath("Datei.TXT")));
    EXPECT_EQ(int(messages.messages().size()), 0);

    // A folder where the file should be: nothing can be created or appended.
    QFile::remove(DataPath("Datei.TXT"));
    // A folder under the file's name makes opening fail even for root, which permission bits would
    // not.
    QDir().mkdir(DataPath("Datei.TXT"));
    run.Reset();
    Add(run, *c);
    Add(run, *c);
    // Reset and two "|Add" edges all fail, yet one message appears. The second Reset below starts
    // a new run and so reports again.
    ASSERT_EQ(int(messages.messages().size()), 1);
    EXPECT_TRUE(messages.lastText().contains(DataPath("Datei.TXT")));
    run.Reset();
    EXPECT_EQ(int(messages.messages().size()), 2);
}

TEST_F(Recorder, RecordCarriesFormatsFromVersion40)
{
    auto c = NewObject<TBTMesswertRecorder>();
    c->ChannelCount = 3;
    c->SetInputCount(5);
    c->FilePrefix = "Mess";
    c->RecordDate = true;
    c->Formats[2].KindBits = fkHexadecimal;
    const QByteArray bytes = RecordBytes(*c);
    auto back = LoadRecordBytes<TBTMesswertRecorder>(bytes, 46);
    EXPECT_EQ(back->ChannelCount, 3);
    EXPECT_EQ(back->FilePrefix, "Mess");
    EXPECT_TRUE(back->RecordDate);
    EXPECT_EQ(back->Formats[2].KindBits, fkHexadecimal);
    // Three data pins take 0 to 2, so "|Add" is input 3 of the five.
    EXPECT_EQ(back->Inputs[3]->Name, "|Add");
    EXPECT_NE(back->GetInfoText().find("\r\"Mess\""), AnsiString::npos);

    c->SetInputCount(3); // channel count 3 with pins for one channel
    EXPECT_THROW(LoadRecordBytes<TBTMesswertRecorder>(RecordBytes(*c)), EStreamError);
}

TEST_F(Recorder, ApplyToAllCopiesTheFormatIntoEveryChannel)
{
    auto c = NewObject<TBTMesswertRecorder>();
    TFormat f;
    f.KindBits = fkUnformatted;
    c->ApplyFormatToAll(f);
    // Goes through the whole format array, not just the channels in use, so a channel added later
    // has the format too.
    for (const TFormat& each : c->Formats)
        EXPECT_EQ(each.KindBits, fkUnformatted);
}
