#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "platform/atomic_file.h"
#include "platform/hw_backends.h"
#include "support/bytes_read.h"

using mx::test::BytesReadByProcess;

using namespace mx;

// The machine's sound backend on a computer that may have no sound card: listing, a refused device and a
// sound without a player all come back at once with an answer instead of failing.
TEST(AlsaAudioTest, WorksWithoutASoundCard)
{
    AlsaAudio audio;
    const std::vector<QString> devices = audio.InputDevices();
    EXPECT_FALSE(audio.OpenInput(int(devices.size())).isEmpty());
    char buffer[64];
    EXPECT_EQ(audio.ReadInput(buffer, sizeof buffer), 0u);
    audio.StartInput();
    audio.StopInput();
    audio.CloseInput();
    audio.PlaySound(QStringLiteral("/nonexistent/ding.wav"));
}

TEST(AlsaAudioTest, ScopedBackendIsRestored)
{
    AudioBackend* before = &GetAudioBackend();
    {
        FakeAudio fake;
        ScopedAudio scoped(&fake);
        EXPECT_EQ(&GetAudioBackend(), &fake);
        fake.AddFrame(1, -1);
        fake.OpenInput(0);
        fake.StartInput();
        char b[8] = {};
        EXPECT_EQ(GetAudioBackend().ReadInput(b, sizeof b), 4u);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(std::uint8_t(b[2]), 0xFF);
    }
    EXPECT_EQ(&GetAudioBackend(), before);
}

namespace {

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(v, b.data());
    return b;
}

// A "fmt " chunk: format tag, channels, rate, bytes per second, block alignment, bits.
QByteArray fmtChunk(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = quint16(channels * bits / 8);
    return "fmt " + le32(16) + le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) +
           le16(bits);
}

QByteArray riff(const QByteArray& chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

} // namespace

// The head of a sound file tells its format and where its samples lie; anything that is no PCM WAV file of 8 or
// 16 bits is refused.
TEST(WaveHead, FormatAndSamplesComeFromTheHead)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool ok;
        unsigned rate;
        int channels, bits;
        qint64 offset, size;
    } cases[] = {
        {"16-bit stereo after a LIST chunk of odd size",
         riff(fmtChunk(1, 2, 44100, 16) + "LIST" + le32(3) + "abc" + QByteArray(1, '\0') + "data" + le32(8) +
              QByteArray(8, '\1')),
         true, 44100, 2, 16, 12 + 24 + 12 + 8, 8},
        {"8-bit mono", riff(fmtChunk(1, 1, 8000, 8) + "data" + le32(4) + "abcd"), true, 8000, 1, 8, 12 + 24 + 8, 4},
        {"samples cut short by the end of the file", riff(fmtChunk(1, 2, 22050, 16) + "data" + le32(1000) + "abcd"),
         true, 22050, 2, 16, 12 + 24 + 8, 4},
        {"no RIFF", QByteArray("ID3\x04") + QByteArray(100, '\0'), false, 0, 0, 0, 0, 0},
        {"RIFF of another kind", "RIFF" + le32(4) + "AVI " + QByteArray(40, '\0'), false, 0, 0, 0, 0, 0},
        {"samples before the format", riff("data" + le32(4) + "abcd" + fmtChunk(1, 2, 44100, 16)), false, 0, 0, 0,
         0, 0},
        {"compressed", riff(fmtChunk(2, 2, 44100, 16) + "data" + le32(4) + "abcd"), false, 0, 0, 0, 0, 0},
        {"24 bits", riff(fmtChunk(1, 2, 44100, 24) + "data" + le32(6) + "abcdef"), false, 0, 0, 0, 0, 0},
        {"a chunk beyond the end", riff(fmtChunk(1, 2, 44100, 16) + "LIST" + le32(5000) + "abc"), false, 0, 0, 0, 0,
         0},
        {"only the RIFF head", riff(QByteArray()), false, 0, 0, 0, 0, 0},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(dir.filePath("sound.wav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        WaveFormat format;
        ASSERT_EQ(ReadWaveHead(f.fileName(), format), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(format.rate, c.rate);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.bits, c.bits);
        EXPECT_EQ(format.dataOffset, c.offset);
        EXPECT_EQ(format.dataSize, c.size);
    }
    WaveFormat format;
    EXPECT_FALSE(ReadWaveHead(QString(), format));
    EXPECT_FALSE(ReadWaveHead(dir.filePath("missing.wav"), format));
}

// A file of 400 MB is looked at by its head only, a sound file with hours of samples as well as one that is no
// sound file.
TEST(WaveHead, AHugeFileIsNotReadWhole)
{
    constexpr qint64 kSize = 400LL * 1024 * 1024;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        QByteArray head;
        bool ok;
    } cases[] = {
        {"hours of samples", riff(fmtChunk(1, 2, 44100, 16)) + "data" + le32(0xFFFFFFF0u), true},
        {"no sound file", QByteArray("PK\x03\x04"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = mx::test::SparseFile(dir.filePath("huge.wav"), c.head, kSize);
        ASSERT_FALSE(file.isEmpty());
        const qint64 before = BytesReadByProcess();
        WaveFormat format;
        EXPECT_EQ(ReadWaveHead(file, format), c.ok);
        EXPECT_LT(BytesReadByProcess() - before, 1024 * 1024);
        if (c.ok) {
            EXPECT_EQ(format.dataOffset, 12 + 24 + 8);
            EXPECT_EQ(format.dataSize, kSize - (12 + 24 + 8));
        }
    }
}

// The sound a circuit asks for is the file as it is at the ask: named without a folder, it plays from the folder
// current then, also when the current folder changes at once (a project opened) and the file is replaced by a
// new one, as the program's writers replace a file. The machine's sound output is a file here (ALSA's file
// plugin over its null device).
TEST(AlsaAudioTest, PlaysTheFileAsItWasWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString played = dir.filePath(QStringLiteral("played.raw"));
    {
        QFile conf(dir.filePath(QStringLiteral("asound.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("pcm.!default { type file slave.pcm { type null } file \"" + QFile::encodeName(played) +
                   "\" format \"raw\" }\n");
    }
    const QByteArray previousConfig = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(dir.filePath(QStringLiteral("asound.conf"))));
    // 2000 frames of 16-bit stereo, every sample the same value.
    const auto sound = [](quint16 value) {
        QByteArray samples;
        for (int i = 0; i < 4000; ++i)
            samples += le16(value);
        return riff(fmtChunk(1, 2, 44100, 16) + "data" + le32(quint32(samples.size())) + samples);
    };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(QDir().mkpath(dir.filePath("own")) && QDir().mkpath(dir.filePath("other")));
    ASSERT_TRUE(write(dir.filePath("own/ding.wav"), sound(1111)));
    ASSERT_TRUE(write(dir.filePath("other/ding.wav"), sound(2222)));
    const QString previousDir = QDir::currentPath();
    {
        AlsaAudio audio;
        QDir::setCurrent(dir.filePath("own"));
        audio.PlaySound(QStringLiteral("ding.wav"));
        QDir::setCurrent(dir.filePath("other"));
        ASSERT_TRUE(WriteFileAtomically(dir.filePath("own/ding.wav"), sound(3333)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(played).size() >= 8000; }, 30000))
            << QFileInfo(played).size() << " bytes played";
    }
    QDir::setCurrent(previousDir);
    if (previousConfig.isNull())
        qunsetenv("ALSA_CONFIG_PATH");
    else
        qputenv("ALSA_CONFIG_PATH", previousConfig);
    QFile out(played);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray samples = out.readAll();
    ASSERT_EQ(samples.size(), 8000);
    int own = 0;
    for (int i = 0; i < samples.size(); i += 2)
        own += qFromLittleEndian<quint16>(samples.constData() + i) == 1111 ? 1 : 0;
    EXPECT_EQ(own, 4000);
}
