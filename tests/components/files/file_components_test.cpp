#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "components/files/file_components.h"
#include "components/files/files_fixture.h"
#include "core/registry.h"
#include "platform/text.h"
#include "support/bytes_read.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

using FileComponents = FilesFixture;

int DataByte(const StepRunner& run)
{
    int b = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (run.OutLogic(TBTFileRead::DataOutput(bit)))
            b |= 1 << bit;
    return b;
}

// One clock period from HIGH: the falling edge reads.
void ClockDown(StepRunner& run)
{
    run.SetLogic(TBTFileRead::kClk, false);
    run.Step();
    run.SetLogic(TBTFileRead::kClk, true);
    run.Step();
}

// Clock periods from LOW: each rising edge writes a byte.
void WriterClock(StepRunner& run, int periods)
{
    for (int i = 0; i < periods; ++i) {
        run.SetLogic(TBTFileWrite::kClk, true);
        run.Step();
        run.SetLogic(TBTFileWrite::kClk, false);
        run.Step();
    }
}

} // namespace

TEST_F(FileComponents, ReaderGivesEachByteOnFallingEdgesThenEndAndRewinds)
{
    WriteFile(DataPath("Bytes.txt"), QByteArray("\x01\xA5\xFF", 3));
    auto c = NewObject<TBTFileRead>();
    c->FileName = "Bytes.txt";
    StepRunner run(*c);
    run.Reset();
    run.SetLogic(TBTFileRead::kRst, true);
    run.SetLogic(TBTFileRead::kClk, true);
    run.Step();
    for (int expected : {0x01, 0xA5, 0xFF}) {
        ClockDown(run);
        EXPECT_TRUE(run.OutLogic(TBTFileRead::kEof));
        EXPECT_EQ(DataByte(run), expected);
    }
    ClockDown(run);
    EXPECT_FALSE(run.OutLogic(TBTFileRead::kEof));
    EXPECT_EQ(DataByte(run), 0);
    // The file was found in the Data folder; the project keeps the name as the user chose it.
    EXPECT_EQ(c->FileName, "Bytes.txt");

    // "/RST" LOW over several clock edges rewinds once and reads nothing.
    run.SetLogic(TBTFileRead::kRst, false);
    for (int i = 0; i < 3; ++i)
        ClockDown(run);
    EXPECT_EQ(DataByte(run), 0);
    run.SetLogic(TBTFileRead::kRst, true);
    run.Step();
    ClockDown(run);
    EXPECT_TRUE(run.OutLogic(TBTFileRead::kEof));
    EXPECT_EQ(DataByte(run), 0x01);
}

TEST_F(FileComponents, ReaderOfAMissingFileReportsEndAtOnce)
{
    auto c = NewObject<TBTFileRead>();
    c->FileName = "Nothing.bin";
    StepRunner run(*c);
    run.Reset();
    run.SetLogic(TBTFileRead::kClk, true);
    run.Step();
    ClockDown(run);
    EXPECT_FALSE(run.OutLogic(TBTFileRead::kEof));
    EXPECT_EQ(DataByte(run), 0);
}

TEST_F(FileComponents, WriterAppendsOnRisingEdgesAndEmptiesOnReset)
{
    auto c = NewObject<TBTFileWrite>();
    c->FileName = QToAnsi(ProjectPath("out.bin"));
    StepRunner run(*c);
    run.Reset();
    auto edge = [&](bool high) {
        run.SetLogic(TBTFileWrite::kClk, high);
        run.Step();
    };
    // Open data inputs read HIGH: 255. The file did not exist and is made on the first write.
    edge(true);
    edge(false);
    EXPECT_EQ(ReadFile(ProjectPath("out.bin")), QByteArray("\xFF", 1));
    for (int bit = 0; bit < 8; ++bit)
        run.SetLogic(bit, (0x5A >> bit) & 1);
    edge(true);
    EXPECT_EQ(ReadFile(ProjectPath("out.bin")), QByteArray("\xFF\x5A", 2));
    // A falling clock edge with "/RST" newly LOW empties the file; the next rising edge writes nothing.
    run.SetLogic(TBTFileWrite::kRst, false);
    edge(false);
    EXPECT_EQ(ReadFile(ProjectPath("out.bin")), QByteArray());
    edge(true);
    EXPECT_EQ(ReadFile(ProjectPath("out.bin")), QByteArray());
    run.SetLogic(TBTFileWrite::kRst, true);
    edge(false);
    edge(true);
    EXPECT_EQ(ReadFile(ProjectPath("out.bin")), QByteArray("\x5A", 1));
}

// A fresh program folder has no "Data" folder: the writer makes it on its first byte.
TEST_F(FileComponents, WriterMakesTheDataFolderOnAFreshInstall)
{
    struct Case {
        const char* name; // as stored; empty: the default name
        const char* file; // where the bytes land, in the Data folder
    };
    for (const Case& k : {Case{"", "BYTES.TXT"}, Case{"out.bin", "out.bin"}, Case{"C:\\Mess\\log.bin", "log.bin"}}) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(QDir(DataPath(QString())).removeRecursively());
        MessageCapture messages;
        auto c = NewObject<TBTFileWrite>();
        if (*k.name)
            c->FileName = k.name;
        StepRunner run(*c);
        run.Reset();
        WriterClock(run, 2);
        EXPECT_EQ(ReadFile(DataPath(k.file)), QByteArray("\xFF\xFF", 2));
        EXPECT_EQ(c->FileName, *k.name ? AnsiString(k.name) : AnsiString("DATA\\BYTES.TXT"))
            << "the stored name";
        EXPECT_TRUE(messages.empty());
    }
}

// A byte that cannot be written (here the name is a folder's) is told once a run.
TEST_F(FileComponents, WriterThatCannotWriteTellsItOncePerRun)
{
    ASSERT_TRUE(QDir().mkpath(ProjectPath("out.bin")));
    MessageCapture messages;
    auto c = NewObject<TBTFileWrite>();
    c->FileName = QToAnsi(ProjectPath("out.bin"));
    StepRunner run(*c);
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE(r);
        run.Reset();
        WriterClock(run, 3);
        ASSERT_EQ(messages.messages().size(), std::size_t(r));
        EXPECT_TRUE(messages.lastText().contains(": In die Datei kann nicht geschrieben werden:\n" + ProjectPath("out.bin")))
            << messages.lastText().toStdString();
    }
    EXPECT_TRUE(QFileInfo(ProjectPath("out.bin")).isDir());
}

TEST(FileLines, SplitAtEveryLineEnd)
{
    struct Case {
        QByteArray text;
        std::vector<AnsiString> lines;
    };
    const Case cases[] = {
        {QByteArray("a\r\nb\r\nc"), {"a", "b", "c"}}, {QByteArray("a\r\nb\r\nc\r\n"), {"a", "b", "c"}},
        {QByteArray("a\nb\rc\n"), {"a", "b", "c"}},   {QByteArray("a\n\nb"), {"a", "", "b"}},
        {QByteArray("a\nb\0c\nd", 7), {"a", "b"}},    {QByteArray(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitTextLines(c.text), c.lines);
    }
}

TEST_F(FileComponents, LineReaderPicksTheRoundedIndex)
{
    WriteFile(ProjectPath("Lines.txt"), "a\r\nb\r\nc\r\n");
    auto c = NewObject<TBTFileReadLine>();
    c->FileName = "Lines.txt";
    StepRunner run(*c);
    run.Reset();
    struct Case {
        Extended index;
        bool inRange;
        const char* line;
    };
    for (const Case& k : {Case{0, true, "a"}, Case{2, true, "c"}, Case{3, false, ""}, Case{-1, false, ""},
                          Case{1.5, true, "c"}, Case{0.5, true, "a"}}) {
        SCOPED_TRACE(double(k.index));
        run.Set(TBTFileReadLine::kIndex, k.index);
        run.Step();
        EXPECT_EQ(run.OutLogic(TBTFileReadLine::kEof), k.inRange);
        EXPECT_EQ(run.OutText(TBTFileReadLine::kLine), k.line);
    }
    // The stored name is not replaced by the look-up.
    EXPECT_EQ(c->FileName, "Lines.txt");

    // A falling "|RST" loads the file again.
    WriteFile(ProjectPath("Lines.txt"), "x\n");
    run.Set(TBTFileReadLine::kIndex, 0);
    run.SetLogic(TBTFileReadLine::kRst, true);
    run.Step();
    EXPECT_EQ(run.OutText(TBTFileReadLine::kLine), "a");
    run.SetLogic(TBTFileReadLine::kRst, false);
    run.Step();
    EXPECT_EQ(run.OutText(TBTFileReadLine::kLine), "x");
}

// A text file the user wrote on this desktop is UTF-8 (with or without a byte-order mark); one in the code
// page (an older file, bytes a run wrote) keeps its bytes. Each line reads as written; a character the code
// page lacks becomes "?".
TEST_F(FileComponents, LineReaderReadsTextFilesOfTheDesktopAndOfTheCodePage)
{
    struct Case {
        const char* what;
        QByteArray file;
        std::vector<const char*> lines; // UTF-8
    };
    const Case cases[] = {
        {"UTF-8",
         QByteArray("Z\xC3\xA4hlerstand: 42 \xC2\xB0"
                    "C\r\nMeter reading: \xE2\x80\x9C"
                    "fine\xE2\x80\x9D\r\n"
                    "Temp\xC3\xA9rature : \xC2\xAB C\xC5\x93ur \xC3\xA0 l\xE2\x80\x99\xC5\x93uvre \xC2\xBB 5 "
                    "\xE2\x82\xAC\r\n"),
         {"Zählerstand: 42 °C", "Meter reading: “fine”", "Température : « Cœur à l’œuvre » 5 €"}},
        {"UTF-8 with a byte-order mark",
         QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                    "e\n\xC3\x89t\xC3\xA9\n"),
         {"Grüße", "Été"}},
        {"code page",
         QByteArray("Z\xE4hlerstand\r\nC\x9Cur \xE0 l\x92\x9Cuvre \x80\r\n"),
         {"Zählerstand", "Cœur à l’œuvre €"}},
        {"outside the code page", QByteArray("\xCE\xA9 = 5 k\xCE\xA9\n"), {"? = 5 k?"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        WriteFile(ProjectPath("Lines.txt"), k.file);
        auto c = NewObject<TBTFileReadLine>();
        c->FileName = "Lines.txt";
        StepRunner run(*c);
        run.Reset();
        for (std::size_t i = 0; i < k.lines.size(); ++i) {
            run.Set(TBTFileReadLine::kIndex, Extended(i));
            run.Step();
            EXPECT_EQ(AnsiToUtf8(run.OutText(TBTFileReadLine::kLine)), k.lines[i]) << i;
        }
        EXPECT_EQ(c->Lines().size(), k.lines.size());
    }
}

TEST_F(FileComponents, LineReaderOfMissingAndUnreadableFiles)
{
    auto c = NewObject<TBTFileReadLine>();
    c->FileName = "Missing.txt";
    StepRunner run(*c);
    run.Reset();
    EXPECT_TRUE(c->Lines().empty());
    run.Step();
    EXPECT_FALSE(run.OutLogic(TBTFileReadLine::kEof));

    // A name that exists but cannot be read as a file (file rights do not stop every user, a folder does).
    ASSERT_TRUE(QDir(ProjectPath(QString())).mkdir(QStringLiteral("Locked.txt")));
    c->FileName = "Locked.txt";
    run.Reset();
    run.Set(TBTFileReadLine::kIndex, 0);
    run.Step();
    EXPECT_EQ(run.OutText(TBTFileReadLine::kLine), TBTFileReadLine::kReadFailedLine);
}

// A byte 0 ends the text: a file that is no text is read no further than its first one, however large.
TEST_F(FileComponents, LineReaderReadsNoFurtherThanAByteZero)
{
    const QString folder = ProjectPath(QString());
    const struct {
        const char* what;
        QByteArray head;
        qint64 size;
        std::vector<AnsiString> lines;
    } cases[] = {
        {"a text with a byte 0", QByteArray("a\r\nb\0c\r\n", 8), 8, {"a", "b"}},
        {"a picture of 400 MB", "PK\x03\x04", 400LL * 1024 * 1024, {"PK\x03\x04"}},
        {"a text of 200 KB without a line break", QByteArray(200 * 1024, 'x'), 200 * 1024,
         {AnsiString(200 * 1024, 'x')}},
    };
    auto c = NewObject<TBTFileReadLine>();
    StepRunner run(*c);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const QString path = test::SparseFile(folder + "/Zeilen.txt", k.head, k.size);
        ASSERT_FALSE(path.isEmpty());
        c->FileName = QToAnsi(path);
        const qint64 before = test::BytesReadByProcess();
        run.Reset();
        EXPECT_LT(test::BytesReadByProcess() - before, k.head.size() + 1024 * 1024);
        EXPECT_EQ(c->Lines(), k.lines);
    }
}

TEST_F(FileComponents, RecordsKeepTheNameAndRefuseOtherPinCounts)
{
    auto c = NewObject<TBTFileWrite>();
    c->FileName = "C:\\Mess\\log.bin";
    auto back = LoadRecordBytes<TBTFileWrite>(RecordBytes(*c));
    EXPECT_EQ(back->FileName, c->FileName);
    EXPECT_NE(back->GetInfoText().find("\rlog.bin"), AnsiString::npos);

    c->SetInputCount(4);
    EXPECT_THROW(LoadRecordBytes<TBTFileWrite>(RecordBytes(*c)), EStreamError);
}
