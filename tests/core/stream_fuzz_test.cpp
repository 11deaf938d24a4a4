// Damaged streams: whatever the bytes, a read ends with values or EStreamError, never a crash or a huge
// allocation (run under ASan/UBSan to see the latter).

#include "core/stream.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace mx {
namespace {

// One random Read* call; every kind the reader offers.
void randomRead(TReader& r, std::mt19937& rng)
{
    // The values read are dropped, as the caller looks at the position and the type of exception.
    // The default case jumps to 0..63, which can lie past the end of a short stream; readRandomly
    // rejects a position beyond the data, so such a jump has to end in EStreamError.
    switch (rng() % 11) {
    case 0:
        r.ReadValue();
        break;
    case 1:
        r.NextValue();
        break;
    case 2:
        r.ReadInteger();
        break;
    case 3:
        r.ReadInt64();
        break;
    case 4:
        r.ReadBoolean();
        break;
    case 5:
        r.ReadFloat();
        break;
    case 6:
        r.ReadString();
        break;
    case 7:
        r.ReadChar();
        break;
    case 8:
        r.ReadExtendedRaw();
        break;
    case 9: {
        char b[37];
        // Asks for 0 to 36 bytes, so the 37-byte array cannot be overrun and an empty read is
        // tried too.
        r.Read(b, rng() % sizeof b);
        break;
    }
    default:
        r.SetPosition(static_cast<std::int64_t>(rng() % 64));
        break;
    }
}

// Reads until an error; returns true when the read ended with EStreamError (the only permitted way out).
bool readRandomly(const QByteArray& bytes, std::mt19937& rng, int bufferSize)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, bufferSize);
    try {
        // The cap keeps the loop finite, since SetPosition can jump back again and again. Getting
        // through 200 calls without an error also counts as success.
        for (int i = 0; i < 200; ++i) {
            const std::int64_t before = reader.GetPosition();
            randomRead(reader, rng);
            if (reader.GetPosition() < 0 || reader.GetPosition() > data.size() || before < 0)
                return false;
        }
    } catch (const EStreamError&) {
    }
    return true;
}

QByteArray validStream()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    TWriter w(buffer, 13);
    w.WriteInteger(7);
    w.WriteInteger(-300);
    w.WriteInteger(std::int64_t{1} << 40);
    w.WriteString("Fl\xFC"
                  "ssigkeit");
    w.WriteString(std::string(280, 'k'));
    w.WriteFloat(-0.125L);
    w.WriteBoolean(true);
    w.WriteChar('x');
    w.WriteInteger(100000);
    // Flushed by hand because data is returned while w is still alive and may hold the last bytes.
    w.FlushBuffer();
    return data;
}

// The value kinds in validStream, read in order.
void readValid(TReader& r)
{
    // The calls must stay in step with validStream. Its third value, 2^40, does not fit 32 bits
    // and so needs ReadInt64.
    r.ReadInteger();
    r.ReadInteger();
    r.ReadInt64();
    r.ReadString();
    r.ReadString();
    r.ReadFloat();
    r.ReadBoolean();
    r.ReadChar();
    r.ReadInteger();
}

TEST(StreamFuzz, RandomBytesNeverCrash)
{
    std::mt19937 rng(12345);
    // Bias the bytes towards valid tags so that reads get past the first value.
    const std::uint8_t tags[] = {2, 3, 4, 5, 6, 8, 9, 12, 18, 19, 20, 21, 0xFF, 0x7F, 0};
    for (int iteration = 0; iteration < 3000; ++iteration) {
        QByteArray bytes(static_cast<qsizetype>(rng() % 80), '\0');
        for (auto& b : bytes)
            b = static_cast<char>(rng() % 2 ? tags[rng() % sizeof tags] : rng() % 256);
        // Sizes of 1 to 20 let a value, such as a float with its ten data bytes, straddle two
        // buffer loads.
        const int bufferSize = 1 + static_cast<int>(rng() % 20);
        ASSERT_TRUE(readRandomly(bytes, rng, bufferSize)) << "iteration " << iteration;
    }
}

TEST(StreamFuzz, EveryTruncationFailsCleanly)
{
    const QByteArray full = validStream();
    std::mt19937 rng(777);
    // The last round, cut == full.size(), is the uncut stream and the one case where readValid may
    // finish. The stream ends with a five-byte integer, so even a single missing byte must be
    // noticed.
    for (qsizetype cut = 0; cut <= full.size(); ++cut) {
        const QByteArray part = full.left(cut);
        for (int bufferSize : {1, 5, kFileBufferSize}) {
            QByteArray data = part;
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            bool complete = false;
            try {
                TReader reader(buffer, bufferSize);
                readValid(reader);
                complete = true;
            } catch (const EStreamError& e) {
                // The bytes that remain are valid, so a cut must show up as a read error and not
                // as an invalid value.
                EXPECT_EQ(e.kind(), EStreamError::ReadError) << "cut " << cut;
            }
            EXPECT_EQ(complete, cut == full.size()) << "cut " << cut;
        }
        ASSERT_TRUE(readRandomly(part, rng, 1 + static_cast<int>(rng() % 9)));
    }
}

TEST(StreamFuzz, FlippedBytesNeverCrash)
{
    const QByteArray full = validStream();
    std::mt19937 rng(4242);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        QByteArray bytes = full;
        // Positions may coincide and a new byte may equal the old one, so up to three bytes
        // differ. Hence both outcomes below pass: values, or EStreamError.
        for (int k = 0; k < 3; ++k)
            bytes[static_cast<qsizetype>(rng() % bytes.size())] = static_cast<char>(rng() % 256);
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        try {
            TReader reader(buffer, 1 + static_cast<int>(rng() % 30));
            readValid(reader);
        } catch (const EStreamError&) {
        }
    }
}

} // namespace
} // namespace mx
