// The sampler and the byte writer on a full disk: the last good sample file stays whole, every lost byte is
// noticed, and it is told once per run. Both ways of filling the disk
// are tried where the test may mount (a full tmpfs; the process's file-size limit, which also stops the
// sampler's own recording).

#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFileInfo>

#include "components/files/file_components.h"
#include "components/files/files_fixture.h"
#include "components/files/sampler.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/full_disk.h"
#include "support/message_capture.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray Frame(float first)
{
    QByteArray bytes;
    for (int k = 0; k < 4; ++k) {
        const float v = first + float(k);
        char b[4];
        std::memcpy(b, &v, 4);
        bytes.append(b, 4);
    }
    return bytes;
}

class FullDiskFiles : public FilesFixture {
protected:
    // An empty folder of its own for each way of filling.
    QString diskFolder(bool mayMount)
    {
        const QString folder = m_disk.filePath(mayMount ? QStringLiteral("tmpfs") : QStringLiteral("limit"));
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder;
    }
    FakeClock clock;
    ScopedClock scopedClock{&clock};
    QTemporaryDir m_disk;
};

} // namespace

TEST_F(FullDiskFiles, AFailedSampleSaveKeepsTheLastGoodFile)
{
    for (const bool mayMount : {true, false}) {
        SCOPED_TRACE(mayMount ? "tmpfs where possible" : "file-size limit");
        const QString folder = diskFolder(mayMount);
        FullDisk disk(folder, mayMount);
        ASSERT_TRUE(disk.Ready());
        const QString sample = QDir(folder).filePath(QStringLiteral("keep.smp"));
        MessageCapture messages;

        auto c = NewObject<TBTSampler>();
        c->UseFile = true;
        c->SampleFileName = QToAnsi(sample);
        StepRunner run(*c);
        run.Reset();
        auto record = [&](float first, int frames, bool fillFirst) {
            for (int k = 0; k < 4; ++k)
                run.Set(TBTSampler::kFirstData + k, first + float(k));
            run.SetLogic(TBTSampler::kPlayRecord, true);
            run.SetLogic(TBTSampler::kRun, true);
            if (fillFirst)
                disk.Fill();
            run.Step();
            for (int f = 1; f < frames; ++f) {
                clock.AdvanceMs(1000);
                run.Step();
            }
        };
        record(1, 1, false);
        run.SetLogic(TBTSampler::kRun, false);
        run.Step();
        ASSERT_EQ(FilesFixture::ReadFile(sample), Frame(1));

        // Six frames (96 bytes) recorded; the disk fills before they are saved (with the file-size limit it
        // already stops the recording itself).
        record(7, 6, !mayMount);
        if (mayMount)
            disk.Fill();
        run.SetLogic(TBTSampler::kRun, false);
        run.Step();
        disk.Free();
        EXPECT_EQ(FilesFixture::ReadFile(sample), Frame(1)) << "the last good recording stays whole";
        ASSERT_EQ(messages.messages().size(), 1u) << messages.lastText().toStdString();
        // The save, or with the file-size limit the recording itself.
        EXPECT_TRUE(messages.lastText().contains(": Die Sample-Datei kann nicht geschrieben werden:\n") ||
                    messages.lastText().contains(": Die Aufnahme kann nicht geschrieben werden:\n"))
            << messages.lastText().toStdString();
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{QStringLiteral("keep.smp")}) << "no half-written file is left behind";

        // Space again: the next recording is saved.
        run.Reset();
        record(20, 2, false);
        run.SetLogic(TBTSampler::kRun, false);
        run.Step();
        EXPECT_EQ(FilesFixture::ReadFile(sample), Frame(20) + Frame(20));
    }
}

TEST_F(FullDiskFiles, TheByteWriterTellsLostBytesOncePerRun)
{
    for (const bool mayMount : {true, false}) {
        SCOPED_TRACE(mayMount ? "tmpfs where possible" : "file-size limit");
        const QString folder = diskFolder(mayMount);
        FullDisk disk(folder, mayMount);
        ASSERT_TRUE(disk.Ready());
        const QString path = QDir(folder).filePath(QStringLiteral("out.bin"));
        QFile::remove(path);
        MessageCapture messages;

        auto c = NewObject<TBTFileWrite>();
        c->FileName = QToAnsi(path);
        StepRunner run(*c);
        run.Reset();
        auto edges = [&](int n) {
            for (int i = 0; i < n; ++i) {
                run.SetLogic(TBTFileWrite::kClk, true);
                run.Step();
                run.SetLogic(TBTFileWrite::kClk, false);
                run.Step();
            }
        };
        edges(3);
        ASSERT_EQ(QFileInfo(path).size(), 3);
        EXPECT_TRUE(messages.empty());

        // More bytes than the disk takes (on tmpfs the file's page still has room for some).
        disk.Fill();
        edges(5000);
        disk.Free();
        const qint64 kept = QFileInfo(path).size();
        EXPECT_LT(kept, 5003);
        ASSERT_EQ(messages.messages().size(), 1u) << "one message for the run, not one per byte";
        EXPECT_TRUE(messages.lastText().contains(": In die Datei kann nicht geschrieben werden:\n" + path))
            << messages.lastText().toStdString();

        // The next run writes again and would report again.
        run.Reset();
        edges(2);
        EXPECT_EQ(QFileInfo(path).size(), kept + 2);
        EXPECT_EQ(messages.messages().size(), 1u);
    }
}
