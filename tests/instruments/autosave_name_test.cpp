/*
 * Pins how an automatic recording name is built from a prefix, an overwrite flag and a time, and
 * that the resulting path stays directly inside the given data folder. Both tests pass the fixed
 * time kNow, so the expected strings can be exact.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/numtext.h"
#include "instruments/autosave_name.h"

namespace mx {
namespace {

const QDateTime kNow(QDate(2026, 12, 10), QTime(23, 30, 5));

TEST(RecorderAutoSave, NamesFollowPrefixDateAndTime)
{
    ScopedNumberLocale locale(QLocale(QLocale::German, QLocale::Germany));
    // Without overwriting, date and time join the prefix; the time parts use underscores because
    // Windows file names cannot hold a colon.
    EXPECT_EQ(RecorderAutoSaveFileName(QStringLiteral("Test"), false, kNow),
              QStringLiteral("Test 10.12.2026 23_30_05.GRF"));
    EXPECT_EQ(RecorderAutoSaveFileName(QStringLiteral("A:B"), true, kNow), QStringLiteral("A.B.GRF"));
    EXPECT_EQ(RecorderAutoSaveFileName(QString(), true, kNow), QString()) << "no prefix, no automatic save";
}

TEST(RecorderAutoSave, UserPrefixCannotLeaveTheDataFolder)
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("Data"));
    ASSERT_TRUE(QDir().mkpath(data));
    // The control-character literal is split in two because "\x01b" would be read as one longer
    // hex escape.
    const char* prefixes[] = {"../../etc/passwd",
                              "..\\..\\evil",
                              "/abs/path",
                              "..",
                              "a\x01"
                              "b",
                              "C:\\x"};
    for (const char* prefix : prefixes) {
        const QString path = RecorderAutoSavePath(QString::fromLatin1(prefix), true, kNow, data);
        ASSERT_FALSE(path.isEmpty()) << prefix;
        EXPECT_EQ(QFileInfo(path).absoluteDir(), QDir(data)) << prefix << " -> " << path.toStdString();
        EXPECT_FALSE(QFileInfo(path).fileName().contains(QLatin1Char('/'))) << prefix;
        EXPECT_TRUE(path.endsWith(QLatin1String(".GRF"))) << prefix;
    }
    // Separators turn into '_' and a colon into '.', so "C:\x" ends as "C._x" with no drive or
    // folder part left.
    EXPECT_EQ(QFileInfo(RecorderAutoSavePath(QStringLiteral("../x"), true, kNow, data)).fileName(),
              QStringLiteral(".._x.GRF"));
    EXPECT_EQ(QFileInfo(RecorderAutoSavePath(QStringLiteral("C:\\x"), true, kNow, data)).fileName(),
              QStringLiteral("C._x.GRF"));
}

} // namespace
} // namespace mx
