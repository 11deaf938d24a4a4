/*
 * Checks number parsing and message framing on literal inputs, without opening a socket. Two tests
 * cover integer and port texts, including the message a refused port raises. The other two hand
 * buffered bytes to the extractor, which reports a message, an incomplete buffer or an overflow,
 * and on a message how many bytes the caller has to drop.
 */
#include <gtest/gtest.h>

#include "net/net_helpers.h"
#include "net/raw_tcp.h"
#include "support/message_capture.h"

using namespace mx;

TEST(NetHelpers, IntegerTexts)
{
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Leading blanks pass but trailing ones do not. A "$" starts a hexadecimal number that may
    // fill all 32 bits, so $ffffffff reads as -1, while a decimal beyond the range is refused.
    const Case cases[] = {
        {"30000", true, 30000},    {"  42", true, 42},      {"-1", true, -1},
        {"$7530", true, 30000},    {"$ffffffff", true, -1}, {"", false, 0},
        {"12 ", false, 0},         {"1e3", false, 0},       {"abc", false, 0},
        {"99999999999", false, 0}, {"$", false, 0},         {"-", false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(ParseIntText(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(NetHelpers, PortTextKeepsSixteenBitsAndRefusesNonNumbers)
{
    test::MessageCapture messages;
    std::uint16_t port = 30000;
    // 65546 - 65536 = 10: only the low 16 bits are kept, without a message.
    EXPECT_TRUE(ApplyPortText("65546", port));
    EXPECT_EQ(port, 10);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(ApplyPortText("3o000", port));
    EXPECT_EQ(port, 10);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), QStringLiteral("'3o000' is not a valid integer value"));
}

TEST(RawExtract, MessagesByModeFromBufferedBytes)
{
    struct Case {
        const char* name;
        std::uint8_t mode;
        QByteArray delimiter;
        int fixed;
        QByteArray buffered;
        RawExtract result;
        QByteArray message;
        qsizetype consumed;
    };
    // The consumed count includes the delimiter: "AB\r\n" takes 4 bytes for a message of 2. An
    // empty delimiter yields single bytes, and a fixed length is held between 1 and a cap, so 5000
    // is met by 1000 buffered bytes. Binary rows pass explicit sizes because a zero byte would end
    // the literal.
    const Case cases[] = {
        {"line", RawDelimiter, "\r\n", 1, "AB\r\nCD", RawExtract::Message, "AB", 4},
        {"line incomplete", RawDelimiter, "\r\n", 1, "AB\r", RawExtract::Incomplete, "", 0},
        {"empty line", RawDelimiter, "\r", 1, "\rX", RawExtract::Message, "", 1},
        {"single byte", RawDelimiter, "", 1, "XYZ", RawExtract::Message, "X", 1},
        {"nothing", RawDelimiter, "", 1, "", RawExtract::Incomplete, "", 0},
        {"fixed 4 of 10", RawFixed, "\r", 4, "0123456789", RawExtract::Message, "0123", 4},
        {"fixed short", RawFixed, "", 4, "012", RawExtract::Incomplete, "", 0},
        {"fixed 0 reads 1", RawFixed, "", 0, "ab", RawExtract::Message, "a", 1},
        {"fixed above limit", RawFixed, "", 5000, QByteArray(1000, 'z'), RawExtract::Message,
         QByteArray(1000, 'z'), 1000},
        {"other mode is fixed", 2, "", 2, "abc", RawExtract::Message, "ab", 2},
        {"binary bytes", RawDelimiter, QByteArray("\0\x03", 2), 1, QByteArray("\x01\xFF\0\x03", 4),
         RawExtract::Message, QByteArray("\x01\xFF", 2), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawReceiveSettings s;
        s.mode = c.mode;
        s.delimiter = c.delimiter;
        s.fixedLength = c.fixed;
        QByteArray message;
        qsizetype consumed = -1;
        EXPECT_EQ(ExtractRawMessage(s, c.buffered, message, consumed), c.result);
        // Message and count are compared only when a message came out.
        if (c.result == RawExtract::Message) {
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(consumed, c.consumed);
        }
    }
}

TEST(RawExtract, LinesBeyondTheLimitAreRefused)
{
    // The mode keeps its default, which these results need to be the delimiter mode.
    RawReceiveSettings s;
    s.delimiter = "\r\n";
    QByteArray message;
    qsizetype consumed = 0;
    QByteArray atLimit(kMaxRawLine, 'a');
    EXPECT_EQ(ExtractRawMessage(s, atLimit + "\r\n", message, consumed), RawExtract::Message);
    EXPECT_EQ(message.size(), kMaxRawLine);
    // One byte over the limit is refused even though its delimiter has arrived.
    EXPECT_EQ(ExtractRawMessage(s, atLimit + "a\r\n", message, consumed), RawExtract::Overflow);
    // No delimiter yet: still incomplete until no delimiter could end the line within the limit.
    EXPECT_EQ(ExtractRawMessage(s, atLimit + "\r", message, consumed), RawExtract::Incomplete);
    EXPECT_EQ(ExtractRawMessage(s, atLimit + "ab", message, consumed), RawExtract::Overflow);
}
