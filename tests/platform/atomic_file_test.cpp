/*
 * Checks that a file is replaced whole or not at all, by comparing bytes, permissions and the
 * folder's listing after writes that succeed, are abandoned or meet a full disk. The helpers read
 * this back through Qt, apart from the code under test. The full-disk test writes the old file
 * while there is room, and only then fills the disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "support/full_disk.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    // The marker text tells a file that cannot be opened from an empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& folder)
{
    // Hidden files count too, so a leftover temporary file with a leading dot would show.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.prj");
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(WriteFileAtomically(path, "second"));
    EXPECT_EQ(bytesOf(path), "second");
    // The mask drops Qt's bits for the current user (0x0700), which would otherwise break the
    // comparison; 0x6040 remains.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, // owner, group, others
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(entries(dir.path()), QStringList{"a.prj"});

    // Abandoned halfway: nothing changes and nothing is left behind.
    {
        AtomicFile f(path);
        ASSERT_TRUE(f.Open());
        f.Device().write("third, never committed");
    }
    EXPECT_EQ(bytesOf(path), "second");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.prj"});

    QString error;
    EXPECT_FALSE(WriteFileAtomically(dir.filePath("no/such/folder/a.prj"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A small write on a full disk fails only when the buffer is flushed: it must be reported, and the old file
// must stay whole. Both ways of filling the disk are tried where the test may mount.
TEST(AtomicFile, FullDiskIsReportedAndTheOldFileStays)
{
    for (const bool mayMount : {true, false}) {
        SCOPED_TRACE(mayMount ? "tmpfs where possible" : "file-size limit");
        QTemporaryDir dir;
        const QString folder = dir.filePath("disk");
        ASSERT_TRUE(QDir().mkpath(folder));
        FullDisk disk(folder, mayMount);
        ASSERT_TRUE(disk.Ready());
        const QString path = folder + "/Backup.prj";
        const QByteArray old(40, 'o');
        ASSERT_TRUE(WriteFileAtomically(path, old));
        disk.Fill();

        QString error;
        EXPECT_FALSE(WriteFileAtomically(path, QByteArray(540, 'n'), &error));
        EXPECT_FALSE(error.isEmpty());
        AtomicFile f(path);
        // Open may already fail on a full disk; once it succeeds, Commit has to report the
        // failure.
        if (f.Open()) {
            f.Device().write(QByteArray(540, 'n'));
            EXPECT_FALSE(f.Commit());
            EXPECT_FALSE(f.ErrorString().isEmpty());
        }
        IniFile ini(folder + "/States.set");
        ini.WriteString("MAIN.Z8BIN1", "Z", QString(200, '7'));
        EXPECT_FALSE(ini.UpdateFile());
        // The last write below needs the room back.
        disk.Free();

        EXPECT_EQ(bytesOf(path), old);
        QStringList left = entries(folder);
        // The filler lies in the same folder; without it only the old file may remain, so the
        // failed States.set must have left nothing.
        left.removeAll(".filler");
        EXPECT_EQ(left, QStringList{"Backup.prj"});
        EXPECT_TRUE(WriteFileAtomically(path, QByteArray(540, 'n')));
    }
}
