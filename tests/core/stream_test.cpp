/*
 * Checks TWriter and TReader from both ends: the exact bytes for given values, the values for
 * given bytes, and the error raised for broken input. written() runs a callback on a writer over a
 * memory buffer and returns the bytes; withReader() goes the other way, and failureOf() builds on
 * it to return the kind of error. Several tests repeat their work with buffers as small as one
 * byte, so that values are cut by buffer boundaries. Others move the position, patch earlier
 * bytes, or hand the unread rest of a file to a second reader. The last one covers ReadChoice and
 * the wording of EStreamError.
 */
#include "core/stream.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace mx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes toBytes(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}
QByteArray toArray(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Returns what the callback wrote. The writer sits in an inner block because its destructor has to
// pass the buffered rest on to the QBuffer before data is copied; without the block the tail of
// the output would be lacking.
Bytes written(const std::function<void(TWriter&)>& write, int bufferSize = kFileBufferSize)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        TWriter writer(buffer, bufferSize);
        write(writer);
    }
    return toBytes(data);
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs f on a reader over the given bytes.
template <typename F> auto withReader(const Bytes& bytes, F f, int bufferSize = kFileBufferSize)
{
    // The bytes, the QBuffer and the reader live just as long as this call, so f must return a
    // value and not a reference into any of them.
    QByteArray data = toArray(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, bufferSize);
    return f(reader);
}

// One value and its expected encoding; name appears in the failure message.
struct EncodingCase {
    const char* name;
    std::function<void(TWriter&)> write;
    Bytes bytes;
};

const std::string k300(300, 'x');

// Integers are stored little-endian in the narrowest form that holds them, whatever the argument
// type: tag 0x02 has one data byte, 0x03 two, 0x04 four and 0x13 eight. The cases sit on both
// sides of each limit: 127 gives 02 7F, while 128 needs 03 80 00. Plain text up to 255 characters
// has tag 0x06 and a length byte; 300 characters take 0x0C and a four-byte length, 2C 01 00 00.
// Characters beyond ASCII switch to 0x14 with UTF-8, whose length counts bytes: 0x80, the euro
// sign, becomes three.
std::vector<EncodingCase> encodingCases()
{
    return {
        {"127", [](TWriter& w) { w.WriteInteger(127); }, {0x02, 0x7F}},
        {"128", [](TWriter& w) { w.WriteInteger(128); }, {0x03, 0x80, 0x00}},
        {"-128", [](TWriter& w) { w.WriteInteger(-128); }, {0x02, 0x80}},
        {"-129", [](TWriter& w) { w.WriteInteger(-129); }, {0x03, 0x7F, 0xFF}},
        {"32767", [](TWriter& w) { w.WriteInteger(32767); }, {0x03, 0xFF, 0x7F}},
        {"32768", [](TWriter& w) { w.WriteInteger(32768); }, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {"-32769", [](TWriter& w) { w.WriteInteger(-32769); }, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
        {"-1", [](TWriter& w) { w.WriteInteger(-1); }, {0x02, 0xFF}},
        {"int64 small", [](TWriter& w) { w.WriteInteger(std::int64_t{-1}); }, {0x02, 0xFF}},
        {"int64 32-bit",
         [](TWriter& w) { w.WriteInteger(std::int64_t{INT32_MIN}); },
         {0x04, 0x00, 0x00, 0x00, 0x80}},
        {"int64 2^31",
         [](TWriter& w) { w.WriteInteger(std::int64_t{0x80000000LL}); },
         {0x13, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {"int64 -2^31-1",
         [](TWriter& w) { w.WriteInteger(std::int64_t{-0x80000001LL}); },
         {0x13, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"true", [](TWriter& w) { w.WriteBoolean(true); }, {0x09}},
        {"false", [](TWriter& w) { w.WriteBoolean(false); }, {0x08}},
        {"abc", [](TWriter& w) { w.WriteString("abc"); }, {0x06, 0x03, 0x61, 0x62, 0x63}},
        {"empty", [](TWriter& w) { w.WriteString(""); }, {0x06, 0x00}},
        {"255 chars", [](TWriter& w) { w.WriteString(std::string(255, 'y')); },
         concat({0x06, 0xFF}, Bytes(255, 'y'))},
        {"300 chars", [](TWriter& w) { w.WriteString(k300); },
         concat({0x0C, 0x2C, 0x01, 0x00, 0x00}, Bytes(300, 'x'))},
        {"ae", [](TWriter& w) { w.WriteString("\xE4"); }, {0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA4}},
        {"euro", [](TWriter& w) { w.WriteString("\x80"); }, {0x14, 0x03, 0x00, 0x00, 0x00, 0xE2, 0x82, 0xAC}},
        {"char", [](TWriter& w) { w.WriteChar('Z'); }, {0x06, 0x01, 0x5A}},
        {"1.0", [](TWriter& w) { w.WriteFloat(1.0L); }, {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {"-2.0", [](TWriter& w) { w.WriteFloat(-2.0L); }, {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {"raw extended",
         [](TWriter& w) { w.WriteExtendedRaw(1.0L); },
         {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {"raw bytes", [](TWriter& w) { w.Write("\x01\x02\x03", 3); }, {0x01, 0x02, 0x03}},
    };
}

// Buffer sizes 1 and 7 are smaller than many of the encodings, so a value is spread over several
// flushes; the resulting bytes must not depend on that.
TEST(Stream, WritesExactBytesForEveryBufferSize)
{
    for (const auto& c : encodingCases())
        for (int size : {1, 7, kFileBufferSize})
            EXPECT_EQ(written(c.write, size), c.bytes) << c.name << " buffer " << size;
}

// Every value kind, many times, spanning many buffer loads.
void writeMixed(TWriter& w)
{
    // The values vary with i to reach different encodings. The 64-bit product is 0 for i = 0,
    // which takes one data byte, and exceeds 32 bits from i = 1 on. Text lengths run from 0 to 299
    // and so cross the 255 limit between the short and the long form.
    for (int i = 0; i < 400; ++i) {
        w.WriteInteger(i * 97 - 20000);
        w.WriteInteger(static_cast<std::int64_t>(i * 0x123456789LL));
        w.WriteBoolean(i % 3 == 0);
        w.WriteFloat(static_cast<Extended>(i) / 7.0L);
        w.WriteString(std::string(static_cast<std::size_t>(i % 300), char('a' + i % 26)));
        // The literal is split because e is a hex digit: written in one piece, it would become
        // part of the escape \xDF.
        w.WriteString(i % 5 == 0 ? "Gr\xFC\xDF"
                                   "e"
                                 : "x");
        w.WriteChar(char('A' + i % 26));
        w.WriteExtendedRaw(static_cast<Extended>(i) * 1e300L);
    }
}

// Mirrors writeMixed call for call, so a change there needs the same change here. Floats are
// compared exactly, as the ten-byte form must not lose a bit. The function returns void because
// ASSERT_EQ leaves it with a bare return; the caller then carries on.
void readMixed(TReader& r)
{
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(r.ReadInteger(), i * 97 - 20000);
        ASSERT_EQ(r.ReadInt64(), static_cast<std::int64_t>(i * 0x123456789LL));
        ASSERT_EQ(r.ReadBoolean(), i % 3 == 0);
        ASSERT_EQ(r.ReadFloat(), static_cast<Extended>(i) / 7.0L);
        ASSERT_EQ(r.ReadString(), std::string(static_cast<std::size_t>(i % 300), char('a' + i % 26)));
        ASSERT_EQ(r.ReadString(), i % 5 == 0 ? "Gr\xFC\xDF"
                                               "e"
                                             : "x");
        ASSERT_EQ(r.ReadChar(), char('A' + i % 26));
        ASSERT_EQ(r.ReadExtendedRaw(), static_cast<Extended>(i) * 1e300L);
    }
}

TEST(Stream, RoundTripAcrossBufferLoads)
{
    const Bytes reference = written(writeMixed, kFileBufferSize);
    // Guards the test itself: with a shorter stream, the largest buffer would be refilled too
    // seldom to prove anything about crossing loads.
    ASSERT_GT(reference.size(), 10u * kFileBufferSize);
    for (int size : {1, 7, 64, kFileBufferSize}) {
        EXPECT_EQ(written(writeMixed, size), reference) << "writer buffer " << size;
        withReader(
            reference,
            [&](TReader& r) {
                readMixed(r);
                EXPECT_EQ(r.GetPosition(), std::int64_t(reference.size()));
                // With the position at the end, one more read must throw instead of giving back
                // old buffer content.
                EXPECT_THROW(r.ReadValue(), EStreamError);
                return 0;
            },
            size);
    }
}

TEST(Stream, ReadsFloatFromOtherKinds)
{
    struct Case {
        Bytes bytes;
        Extended value;
    };
    // ReadFloat widens whatever number it meets. In the Int64 case the fifth data byte is 1, which
    // gives 2^32 = 4294967296. The double ends in F8 3F, which is 1.5; the extended has exponent
    // 0x4000 and mantissa top byte 0xC0, so 1.5 * 2 = 3.
    const Case cases[] = {
        {{0x03, 0x80, 0x00}, 128.0L},                          // Int16 where a float is expected
        {{0x02, 0xFE}, -2.0L},                                 // Int8
        {{0x04, 0x00, 0x00, 0x01, 0x00}, 65536.0L},            // Int32
        {{0x13, 0, 0, 0, 0, 1, 0, 0, 0}, 4294967296.0L},       // Int64
        {{0x15, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5L},          // Double
        {{0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}, 3.0L}, // Extended
    };
    for (const auto& c : cases)
        for (int size : {1, 7, kFileBufferSize})
            EXPECT_EQ(withReader(
                          c.bytes, [](TReader& r) { return r.ReadFloat(); }, size),
                      c.value);
}

TEST(Stream, ReadsTextsOfEveryTag)
{
    struct Case {
        Bytes bytes;
        AnsiString text;
    };
    // The length counts bytes for tag 0x14 but UTF-16 units for 0x12: there, length 2 covers the
    // four bytes E4 00 AC 20 and yields two characters. What the code page lacks becomes one
    // question mark per character, not per byte, as the three-byte CJK case shows.
    const Case cases[] = {
        {{0x06, 0x02, 'h', 'i'}, "hi"},
        {{0x0C, 0x02, 0x00, 0x00, 0x00, 'h', 'i'}, "hi"},
        {{0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA4}, "\xE4"},
        {{0x14, 0x03, 0x00, 0x00, 0x00, 0xE2, 0x82, 0xAC}, "\x80"},
        {{0x14, 0x03, 0x00, 0x00, 0x00, 0xE4, 0xB8, 0xAD}, "?"}, // CJK: not in the code page
        {{0x12, 0x02, 0x00, 0x00, 0x00, 0xE4, 0x00, 0xAC, 0x20}, "\xE4\x80"},
        {{0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0xD8}, "?"}, // lone surrogate
        {{0x12, 0x00, 0x00, 0x00, 0x00}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withReader(
                      c.bytes, [](TReader& r) { return r.ReadString(); }, 7),
                  c.text);
}

TEST(Stream, ReadBooleanNeverFailsOnATag)
{
    // 0x02 and 0x14 are tags of an integer and a text. ReadBoolean gives false for them and
    // consumes just the tag, which the fifth call proves by finding the final 0x09.
    const Bytes bytes{0x09, 0x08, 0x02, 0x14, 0x09};
    withReader(bytes, [](TReader& r) {
        EXPECT_TRUE(r.ReadBoolean());
        EXPECT_FALSE(r.ReadBoolean());
        EXPECT_FALSE(r.ReadBoolean());
        EXPECT_FALSE(r.ReadBoolean());
        EXPECT_TRUE(r.ReadBoolean());
        return 0;
    });
}

TEST(Stream, ReadChar)
{
    // A character is stored as a text of length one. An empty text reads as the null character,
    // and the length check applies after decoding: C3 A4 is two bytes but one character.
    EXPECT_EQ(withReader({0x06, 0x01, 'q'}, [](TReader& r) { return r.ReadChar(); }), 'q');
    EXPECT_EQ(withReader({0x06, 0x00}, [](TReader& r) { return r.ReadChar(); }), '\0');
    EXPECT_EQ(withReader({0x14, 0x02, 0, 0, 0, 0xC3, 0xA4}, [](TReader& r) { return r.ReadChar(); }), '\xE4');
}

// Returns the kind of error that read raises on the bytes. It runs once with a one-byte buffer and
// once with the full size, and both runs must throw; the kind and the message are taken from the
// second. If that run does not throw, the result is WriteError, which no caller expects, so the
// comparison there fails as well.
EStreamError::Kind failureOf(const Bytes& bytes, const std::function<void(TReader&)>& read)
{
    for (int size : {1, kFileBufferSize}) {
        try {
            withReader(
                bytes,
                [&](TReader& r) {
                    read(r);
                    return 0;
                },
                size);
        } catch (const EStreamError& e) {
            if (size == kFileBufferSize) {
                const std::string message = e.what();
                if (e.kind() == EStreamError::InvalidValue) {
                    EXPECT_EQ(message, "Ung\xC3\xBCltiger Eigenschaftswert");
                } else if (e.kind() == EStreamError::ReadError) {
                    EXPECT_EQ(message, "Stream-Lesefehler");
                }
                return e.kind();
            }
            continue;
        }
        ADD_FAILURE() << "no error";
    }
    return EStreamError::WriteError;
}

TEST(Stream, ReadErrors)
{
    const auto invalid = EStreamError::InvalidValue;
    const auto readError = EStreamError::ReadError;
    // The kinds differ by cause: InvalidValue when a complete value has the wrong type or length
    // for the call, ReadError when the stream ends too early. For example, 04 01 02 announces four
    // data bytes but holds two.
    EXPECT_EQ(failureOf({0x02, 0x05}, [](TReader& r) { r.ReadString(); }), invalid);
    EXPECT_EQ(failureOf({0x06, 0x00}, [](TReader& r) { r.ReadInteger(); }), invalid);
    EXPECT_EQ(failureOf({0x06, 0x00, 0, 0, 0, 0}, [](TReader& r) { r.ReadInteger(); }), invalid); // fast path
    EXPECT_EQ(failureOf({0x09}, [](TReader& r) { r.ReadFloat(); }), invalid);
    EXPECT_EQ(failureOf({0x06, 0x02, 'a', 'b'}, [](TReader& r) { r.ReadChar(); }), invalid);
    EXPECT_EQ(failureOf({}, [](TReader& r) { r.ReadBoolean(); }), readError);
    EXPECT_EQ(failureOf({0x04, 0x01, 0x02}, [](TReader& r) { r.ReadInteger(); }), readError);
    EXPECT_EQ(failureOf({0x05, 0x01}, [](TReader& r) { r.ReadFloat(); }), readError);
    EXPECT_EQ(failureOf({0x06, 0x05, 'a'}, [](TReader& r) { r.ReadString(); }), readError);
    EXPECT_EQ(failureOf({0x02, 0x01},
                        [](TReader& r) {
                            r.ReadInteger();
                            r.ReadInteger();
                        }),
              readError);
    EXPECT_EQ(failureOf({0x01, 0x02},
                        [](TReader& r) {
                            char b[3];
                            r.Read(b, 3);
                        }),
              readError);
}

TEST(Stream, AbsurdLengthsFailBeforeAllocating)
{
    const auto readError = EStreamError::ReadError;
    for (std::uint8_t tag : {0x0C, 0x12, 0x14}) {
        // Longer than the stream, negative, and far beyond any text.
        EXPECT_EQ(failureOf({tag, 0x10, 0x00, 0x00, 0x00, 'a'}, [](TReader& r) { r.ReadString(); }),
                  readError);
        EXPECT_EQ(failureOf({tag, 0xFF, 0xFF, 0xFF, 0xFF}, [](TReader& r) { r.ReadString(); }), readError);
        // 0x7FFFFFFF is the largest positive 32-bit length. For tag 0x12, with two bytes per unit,
        // it stands for 4294967294 bytes, so a byte count kept in 32 signed bits would overflow.
        EXPECT_EQ(failureOf({tag, 0xFF, 0xFF, 0xFF, 0x7F}, [](TReader& r) { r.ReadString(); }), readError);
    }
}

// A device that accepts nothing, or reads strictly sequentially.
class RefusingDevice : public QIODevice {
protected:
    // Returning -1 is how a QIODevice reports failure. The device can therefore be opened
    // normally, and the error first appears on a transfer.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

TEST(Stream, WriteErrors)
{
    RefusingDevice device;
    device.open(QIODevice::WriteOnly);
    TWriter writer(device, 4);
    // The integer takes two bytes and fits the buffer of four, so nothing reaches the device yet;
    // this call stands outside the try and must not throw. The text takes 22 bytes and forces a
    // flush.
    writer.WriteInteger(1);
    try {
        writer.WriteString("long enough to flush");
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.kind(), EStreamError::WriteError);
        EXPECT_EQ(std::string(e.what()), "Stream-Schreibfehler");
    }

    QByteArray data;
    QBuffer readOnly(&data);
    readOnly.open(QIODevice::ReadOnly);
    TWriter refused(readOnly, 100);
    refused.WriteInteger(5);
    // Two bytes wait in a buffer of 100, so the refusal of the read-only QBuffer first shows when
    // they are flushed.
    EXPECT_THROW(refused.FlushBuffer(), EStreamError);
}

TEST(Stream, ReaderDestructorRewindsFileOverReadAhead)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    {
        TWriter writer(file, kFileBufferSize);
        writeMixed(writer);
    }
    // The writer is gone by now, so its bytes are in the file and the file position equals the
    // full length.
    const qint64 total = file.pos();
    ASSERT_GT(total, 3 * kFileBufferSize);
    ASSERT_TRUE(file.seek(0));

    std::int64_t expected = 0;
    {
        TReader reader(file, kFileBufferSize);
        EXPECT_TRUE(reader.IsFileStream());
        // Reads the 37 rounds 0 to 36 in the order of writeMixed. The ReadInteger after the loop
        // takes the first value of round 37, which leaves the reader in the middle of a round.
        for (int i = 0; i < 37; ++i)
            reader.ReadInteger(), reader.ReadInt64(), reader.ReadBoolean(), reader.ReadFloat(),
                reader.ReadString(), reader.ReadString(), reader.ReadChar(), reader.ReadExtendedRaw();
        reader.ReadInteger();
        expected = reader.GetPosition();
        EXPECT_GT(file.pos(), expected); // read ahead
    }
    // The reader had fetched more than it handed out. Its destructor must move the file back to
    // the logical position, or the next user of the file would skip the bytes read ahead.
    EXPECT_EQ(file.pos(), expected);

    // A second reader carries on exactly there.
    TReader next(file, 7);
    // The next value is the 64-bit one of round 37, hence the factor 37.
    EXPECT_EQ(next.ReadInt64(), static_cast<std::int64_t>(37 * 0x123456789LL));
}

TEST(Stream, ReaderSetPosition)
{
    const Bytes bytes = written([](TWriter& w) {
        for (int i = 0; i < 100; ++i)
            w.WriteInteger(100000 + i); // 5 bytes each
    });
    withReader(
        bytes,
        [](TReader& r) {
            // 200 lies far outside the 16 bytes of one buffer load, so the reader has to seek in
            // the stream. At five bytes a value, the 40th from zero starts there: 100040.
            r.SetPosition(5 * 40);
            EXPECT_EQ(r.GetPosition(), 200);
            EXPECT_EQ(r.ReadInteger(), 100040);
            r.SetPosition(0);
            EXPECT_EQ(r.ReadInteger(), 100000);
            EXPECT_EQ(r.ReadInteger(), 100001);
            EXPECT_EQ(r.GetPosition(), 10);
            EXPECT_FALSE(r.IsFileStream());
            return 0;
        },
        16);
}

TEST(Stream, WriterPositionAndPatching)
{
    for (int size : {1, 7, 16, kFileBufferSize}) {
        const Bytes bytes = written(
            [](TWriter& w) {
                EXPECT_EQ(w.GetPosition(), 0);
                // A patch must have the same encoded width as its placeholder. 100000 and 200000
                // both take five bytes; a small number would take two and leave three old bytes
                // behind. With six two-byte integers after it, the end is 5 + 12 = 17.
                w.WriteInteger(100000); // placeholder, 5 bytes
                for (int i = 0; i < 6; ++i)
                    w.WriteInteger(i);
                const std::int64_t end = w.GetPosition();
                EXPECT_EQ(end, 17);
                w.SetPosition(0); // inside or outside the buffer, depending on its size
                w.WriteInteger(200000);
                EXPECT_EQ(w.GetPosition(), 5);
                w.SetPosition(end);
                w.WriteBoolean(true);
                EXPECT_EQ(w.GetPosition(), 18);
            },
            size);
        const Bytes expected{0x04, 0x40, 0x0D, 0x03, 0x00, 2, 0, 2, 1, 2, 2, 2, 3, 2, 4, 2, 5, 0x09};
        EXPECT_EQ(bytes, expected) << "buffer " << size;
    }
}

TEST(Stream, WriterSetPositionBeyondEnd)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        TWriter w(buffer, 64);
        w.WriteBoolean(true);
        // One byte is written, then the position skips to 4. The gap at 1 to 3 must come out as
        // zeros, and the next byte lands at 4, which makes the position 5.
        w.SetPosition(4);
        w.WriteBoolean(false);
        EXPECT_EQ(w.GetPosition(), 5);
    }
    EXPECT_EQ(toBytes(data), (Bytes{0x09, 0, 0, 0, 0x08}));
}

TEST(Stream, WriterStartsAtStreamPosition)
{
    QByteArray data("HEADR");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(5);
    {
        TWriter w(buffer, 3);
        // Positions count from the start of the stream, not from where the writer began. The text
        // adds a tag, a length byte and three characters: 5 + 5 = 10.
        EXPECT_EQ(w.GetPosition(), 5);
        w.WriteString("abc");
        EXPECT_EQ(w.GetPosition(), 10);
    }
    EXPECT_EQ(data, QByteArray("HEADR\x06\x03"
                               "abc"));
}

// A stored choice beyond its list: kept as read, or refused naming the field and the value; the object read
// for is put in front, the outer one of a macro before it.
TEST(Stream, StoredChoices)
{
    struct Case {
        std::int32_t value;
        UnknownChoice rule;
        const char* refused; // the message, or nullptr when the value comes back
    };
    // The list "Stil" holds 0..6.
    const Case cases[] = {
        {0, UnknownChoice::Refuse, nullptr},
        {6, UnknownChoice::Refuse, nullptr},
        {7, UnknownChoice::Refuse, "Ung\xC3\xBCltiger Eigenschaftswert: Stil = 7"},
        {-1, UnknownChoice::Refuse, "Ung\xC3\xBCltiger Eigenschaftswert: Stil = -1"},
        {7, UnknownChoice::Keep, nullptr},
        {-1, UnknownChoice::Keep, nullptr},
        {70000, UnknownChoice::Keep, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Bytes bytes = written([&](TWriter& w) { w.WriteInteger(c.value); });
        try {
            // The second argument is the number of choices, so 7 allows 0 to 6. Under Keep, even
            // 70000 must come back unchanged.
            EXPECT_EQ(withReader(bytes, [&](TReader& r) { return ReadChoice(r, 7, c.rule, "Stil"); }),
                      c.value);
            // Reached when nothing was thrown; a case that expects a message fails here.
            EXPECT_EQ(c.refused, nullptr) << "not refused";
        } catch (const EStreamError& e) {
            ASSERT_NE(c.refused, nullptr) << e.what();
            EXPECT_EQ(e.kind(), EStreamError::InvalidValue);
            EXPECT_STREQ(e.what(), c.refused);
            const EStreamError named = e.ForObject("LED1 \"Pumpe \xE4\"");
            // Skips the common prefix of c.refused, which leaves "Stil = 7", and sets the object
            // between prefix and field. The object name goes in with the code page byte E4 and
            // comes out as UTF-8 C3 A4.
            EXPECT_EQ(std::string(named.what()),
                      std::string("Ung\xC3\xBCltiger Eigenschaftswert: LED1 \"Pumpe \xC3\xA4\", ") +
                          (c.refused + std::string("Ung\xC3\xBCltiger Eigenschaftswert: ").size()));
            EXPECT_TRUE(std::string(named.ForObject("M1").what())
                            .starts_with("Ung\xC3\xBCltiger Eigenschaftswert: M1 / LED1 "));
        }
    }
    // A refusal without a field names the object alone.
    const EStreamError plain(EStreamError::InvalidValue, kInvalidPropertyValue);
    EXPECT_STREQ(plain.ForObject("AND1").what(), "Ung\xC3\xBCltiger Eigenschaftswert: AND1");
}

} // namespace
} // namespace mx
