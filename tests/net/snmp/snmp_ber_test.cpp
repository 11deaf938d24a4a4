// The SNMPv1 codec byte for byte: requests as the devices build them, replies of every value type the agents
// send, and datagrams that are not whole messages.

#include <gtest/gtest.h>

#include "net/snmp/snmp_ber.h"

using namespace mx;

namespace {

// Spaces are there for reading. QByteArray::fromHex skips characters that are not hex digits, so a
// typing error shortens the bytes without a message.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// 1.3.6.1.4.1.38783.3.4.0 as an OID TLV.
const char* const kRelay3Oid = "06 0B 2B 06 01 04 01 82 AE 7F 03 04 00";

// A GetResponse (id 0x1234, no error) with one binding of the OID above and the given value TLV.
QByteArray response(const QByteArray& value, const QByteArray& oid = hex(kRelay3Oid))
{
    // The length is written as a single byte, so the content must stay below 128 bytes; from 0x80
    // on the byte would mean a long form length.
    const auto tlv = [](char tag, const QByteArray& content) {
        return QByteArray(1, tag) + char(content.size()) + content;
    };
    // Built from the inside out so that each length fits its content. With the value 02 01 01 the
    // binding holds 16 bytes, the PDU 30 and the whole message 43, which makes 45 with its own
    // header.
    const QByteArray binding = tlv(0x30, oid + value);
    const QByteArray pdu = tlv(char(0xA2), hex("02 02 12 34 02 01 00 02 01 00") + tlv(0x30, binding));
    return tlv(0x30, hex("02 01 00 04 06") + "public" + pdu);
}

} // namespace

TEST(SnmpBer, RequestsAreEncodedByteForByte)
{
    SnmpMessage get;
    get.community = "public";
    get.pduType = kPduGetRequest;
    get.requestId = 0x1234;
    // The first two arcs share a byte, 1 * 40 + 3 = 0x2B. 38783 is 2 * 16384 + 46 * 128 + 127 and
    // becomes 82 AE 7F, with the top bit set on all but its last byte.
    get.bindings = {{"1.3.6.1.4.1.38783.3.4.0", "", kAsnNull}};
    QByteArray bytes;
    ASSERT_TRUE(EncodeSnmpMessage(get, bytes));
    EXPECT_EQ(bytes.toHex(' '), hex("30 2A 02 01 00 04 06 70 75 62 6C 69 63 A0 1D 02 02 12 34 02 01 00 02 01 00"
                                    " 30 11 30 0F 06 0B 2B 06 01 04 01 82 AE 7F 03 04 00 05 00")
                                    .toHex(' '));

    SnmpMessage set;
    set.community = "private";
    set.pduType = kPduSetRequest;
    set.requestId = 5;
    // The text "1" is written as the integer 02 01 01. That is one byte more than the NULL above,
    // but the request id takes one less, so the PDU length stays 1D.
    set.bindings = {{"1.3.6.1.4.1.38783.3.4.0", "1", kAsnInteger}};
    ASSERT_TRUE(EncodeSnmpMessage(set, bytes));
    EXPECT_EQ(bytes.toHex(' '), hex("30 2B 02 01 00 04 07 70 72 69 76 61 74 65 A3 1D 02 01 05 02 01 00 02 01 00"
                                    " 30 12 30 10 06 0B 2B 06 01 04 01 82 AE 7F 03 04 00 02 01 01")
                                    .toHex(' '));
}

TEST(SnmpBer, IntegersTakeTheirShortestForm)
{
    struct Case {
        std::int32_t requestId;
        const char* encoded;
    };
    // The sign decides the length: 128 needs a leading 00, since 80 alone would be -128, and -129
    // needs FF 7F because one byte ends at -128.
    for (const Case& c : {Case{0, "02 01 00"}, Case{127, "02 01 7F"}, Case{128, "02 02 00 80"},
                          Case{0xFFFF, "02 03 00 FF FF"}, Case{-1, "02 01 FF"}, Case{-129, "02 02 FF 7F"}}) {
        SnmpMessage m;
        m.requestId = c.requestId;
        QByteArray bytes;
        ASSERT_TRUE(EncodeSnmpMessage(m, bytes));
        // The zero error status, zero error index and empty binding list after the id tie the
        // match to the request id field.
        EXPECT_TRUE(bytes.contains(hex(c.encoded) + hex("02 01 00 02 01 00 30 00"))) << c.requestId;
        SnmpMessage back;
        ASSERT_TRUE(DecodeSnmpMessage(bytes, back));
        EXPECT_EQ(back.requestId, c.requestId);
    }
}

TEST(SnmpBer, LongMessagesUseLongLengths)
{
    SnmpMessage m;
    m.pduType = kPduGetResponse;
    m.community = "public";
    // Each binding takes 21 bytes, 13 for the OID, 6 for the text and 2 for its header. Forty make
    // 840, more than one length byte can express.
    for (int i = 0; i < 40; ++i)
        m.bindings.push_back({"1.3.6.1.4.1.38783.3." + std::to_string(i) + ".0", "text", kAsnOctetString});
    QByteArray bytes;
    ASSERT_TRUE(EncodeSnmpMessage(m, bytes));
    EXPECT_EQ(std::uint8_t(bytes[1]), 0x82); // two length bytes
    SnmpMessage back;
    ASSERT_TRUE(DecodeSnmpMessage(bytes, back));
    ASSERT_EQ(back.bindings.size(), 40u);
    EXPECT_EQ(back.bindings[39].oid, "1.3.6.1.4.1.38783.3.39.0");
    EXPECT_EQ(back.bindings[39].value, "text");
}

TEST(SnmpBer, ReplyValuesBecomeTexts)
{
    struct Case {
        const char* value;
        std::uint8_t type;
        AnsiString text;
    };
    // The text loses the kind of value, so the type is checked beside it. The gauge has five
    // bytes: a leading 00 keeps FF FF FF FF positive, which gives 4294967295 and not -1.
    for (const Case& c : {Case{"02 01 01", kAsnInteger, "1"}, Case{"02 01 FF", kAsnInteger, "-1"},
                          Case{"02 02 01 00", kAsnInteger, "256"}, Case{"04 04 32 33 2E 35", kAsnOctetString, "23.5"},
                          Case{"05 00", kAsnNull, ""}, Case{"40 04 7F 00 00 01", kAsnIpAddress, "127.0.0.1"},
                          Case{"06 03 2B 06 01", kAsnObjectId, "1.3.6.1"},
                          Case{"42 05 00 FF FF FF FF", kAsnGauge32, "4294967295"},
                          Case{"41 01 07", kAsnCounter32, "7"}, Case{"43 02 01 2C", kAsnTimeTicks, "300"}}) {
        SnmpMessage m;
        ASSERT_TRUE(DecodeSnmpMessage(response(hex(c.value)), m)) << c.value;
        EXPECT_EQ(m.pduType, kPduGetResponse);
        EXPECT_EQ(m.community, "public");
        EXPECT_EQ(m.requestId, 0x1234);
        ASSERT_EQ(m.bindings.size(), 1u);
        EXPECT_EQ(m.bindings[0].oid, "1.3.6.1.4.1.38783.3.4.0");
        EXPECT_EQ(m.bindings[0].type, c.type) << c.value;
        EXPECT_EQ(m.bindings[0].value, c.text) << c.value;
    }
}

TEST(SnmpBer, DatagramsThatAreNoWholeMessageAreRefused)
{
    const QByteArray good = response(hex("02 01 01"));
    SnmpMessage m;
    ASSERT_TRUE(DecodeSnmpMessage(good, m));
    // Every truncation.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(DecodeSnmpMessage(good.left(n), m)) << n;
    QByteArray patched = good;
    patched[1] = char(0x80); // indefinite length
    EXPECT_FALSE(DecodeSnmpMessage(patched, m));
    patched = good;
    patched[1] = char(0x84); // four length bytes that claim far more than there is
    EXPECT_FALSE(DecodeSnmpMessage(patched, m));
    patched = good;
    patched[0] = 0x31; // not a sequence
    EXPECT_FALSE(DecodeSnmpMessage(patched, m));
    EXPECT_FALSE(DecodeSnmpMessage(good + char(0), m)); // trailing byte
    // response computes the outer lengths to fit, so the fault lies in the value alone.
    for (const char* value : {"05 01 00",             // NULL with content
                              "02 05 01 00 00 00 00", // INTEGER beyond 32 bits
                              "02 00",                // INTEGER without bytes
                              "42 01 80",             // negative gauge
                              "40 03 7F 00 01"})      // short address
        EXPECT_FALSE(DecodeSnmpMessage(response(hex(value)), m)) << value;
    // 86 has its top bit set and so announces another byte of the arc, but the OID ends there.
    EXPECT_FALSE(DecodeSnmpMessage(response(hex("02 01 01"), hex("06 02 2B 86")), m)); // OID cut in an arc
    EXPECT_FALSE(DecodeSnmpMessage(response(hex("02 01 01"), hex("06 00")), m));       // empty OID
    QByteArray trap = good;
    // The first A2 is the PDU tag, as no byte before it has that value. A4 marks an SNMPv1 trap,
    // whose fields are laid out differently.
    trap[trap.indexOf(char(0xA2))] = char(0xA4);
    EXPECT_FALSE(DecodeSnmpMessage(trap, m));
    // Read as a header, 30 30 is a sequence of 48 bytes, which does not account for the 70000 that
    // came.
    EXPECT_FALSE(DecodeSnmpMessage(QByteArray(70000, '\x30'), m));
}

TEST(SnmpBer, BindingsThatCannotBeWrittenRefuseTheMessage)
{
    struct Case {
        AnsiString oid, value;
        std::uint8_t type;
    };
    // The OID cases fail for one arc only, no arcs, a letter, empty arcs, a first arc above 2, a
    // second arc of 40 under 1, and an arc beyond 32 bits. The value cases fail for text, overflow
    // and emptiness in an integer, and for Counter32, which is decoded from replies but not
    // encoded.
    for (const Case& c : {Case{"1", "", kAsnNull}, Case{"", "", kAsnNull}, Case{"1.3.x", "", kAsnNull},
                          Case{"1..3", "", kAsnNull}, Case{"1.3.", "", kAsnNull}, Case{"3.1", "", kAsnNull},
                          Case{"1.40", "", kAsnNull}, Case{"1.3.4294967296", "", kAsnNull},
                          Case{"1.3.6", "abc", kAsnInteger}, Case{"1.3.6", "99999999999", kAsnInteger},
                          Case{"1.3.6", "", kAsnInteger}, Case{"1.3.6", "1", kAsnCounter32}}) {
        SnmpMessage m;
        m.bindings = {{c.oid, c.value, c.type}};
        // Filled beforehand, so the check below shows that a refusal clears the output.
        QByteArray bytes("x");
        EXPECT_FALSE(EncodeSnmpMessage(m, bytes)) << c.oid << " " << c.value;
        EXPECT_TRUE(bytes.isEmpty());
    }
    SnmpMessage m;
    // The largest values that still pass: under 2 the second arc may exceed 39, so 2 * 40 + 999 =
    // 1079 takes two bytes, and 4294967295 is the highest 32-bit arc.
    m.bindings = {{"2.999.4294967295", "-5", kAsnInteger}};
    QByteArray bytes;
    ASSERT_TRUE(EncodeSnmpMessage(m, bytes));
    SnmpMessage back;
    ASSERT_TRUE(DecodeSnmpMessage(bytes, back));
    EXPECT_EQ(back.bindings[0].oid, "2.999.4294967295");
    EXPECT_EQ(back.bindings[0].value, "-5");
}
