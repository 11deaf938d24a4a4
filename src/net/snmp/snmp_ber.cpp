/*
 * Translates SNMP messages between the SnmpMessage structure and their BER byte form. Encoding
 * works from the inside out, because each element carries its length in front: bindings, then the
 * list, the PDU and the outer sequence. Decoding goes the other way, with nested BerReader spans
 * that point into the datagram and copy nothing until a value is stored. Both directions give up
 * with false at the first part they can't handle; a failed encode leaves the output empty, while a
 * failed decode may leave the message partly filled.
 */
#include "net/snmp/snmp_ber.h"

#include <charconv>
#include <limits>
#include <string>

namespace mx {

namespace {

// ---- encoding
// ---------------------------------------------------------------------------------------------

void putLength(QByteArray& out, qsizetype n)
{
    // Lengths up to 127 take one byte. Longer ones start with 0x80 plus the number of length
    // bytes, high byte first: 300 becomes 82 01 2C.
    if (n < 0x80) {
        out.append(char(n));
        return;
    }
    QByteArray bytes;
    for (qsizetype v = n; v > 0; v >>= 8)
        bytes.prepend(char(v & 0xFF));
    out.append(char(0x80 | bytes.size()));
    out.append(bytes);
}

void putTlv(QByteArray& out, std::uint8_t tag, const QByteArray& content)
{
    out.append(char(tag));
    putLength(out, content.size());
    out.append(content);
}

// Two's complement in the fewest bytes.
QByteArray integerContent(std::int64_t v)
{
    QByteArray bytes;
    for (;;) {
        bytes.prepend(char(v & 0xFF));
        const std::int64_t rest = v >> 8; // arithmetic shift keeps the sign
        const bool signBit = (bytes.front() & 0x80) != 0;
        // Stops only when the top bit of the front byte agrees with the sign of the number. 128
        // thus needs a leading zero (00 80), -128 fits in one byte (80), and -129 becomes FF 7F.
        if ((rest == 0 && !signBit) || (rest == -1 && signBit))
            return bytes;
        v = rest;
    }
}

void putInteger(QByteArray& out, std::int64_t v)
{
    putTlv(out, kAsnInteger, integerContent(v));
}

// Takes plain digits that fit 32 bits and nothing else: a sign, a space, an empty part or trailing
// characters as in "12a" fail.
bool parseArc(std::string_view text, std::uint32_t& arc)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), arc);
    return ec == std::errc() && end == text.data() + text.size();
}

// Turns dotted text into OID content. Empty text, a leading dot and a double dot fail as well, the
// latter two because they yield an empty arc.
bool oidContent(const AnsiString& oid, QByteArray& out)
{
    std::vector<std::uint32_t> arcs;
    std::string_view rest(oid);
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        std::uint32_t arc = 0;
        if (!parseArc(rest.substr(0, dot), arc))
            return false;
        arcs.push_back(arc);
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
        if (rest.empty())
            return false; // a trailing dot
    }
    // The first two arcs share one number, first * 40 + second, so the second must stay below 40
    // under 0 and 1 or it would read back as another OID. "1.3" becomes 43.
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40))
        return false;
    // Base 128, high group first, with the top bit set on all bytes but the last: 311 is 2 * 128 +
    // 55 and becomes 82 37. The parameter has 64 bits because 80 plus a large second arc can
    // exceed 32.
    const auto putArc = [&out](std::uint64_t v) {
        QByteArray bytes;
        bytes.prepend(char(v & 0x7F));
        for (v >>= 7; v > 0; v >>= 7)
            bytes.prepend(char(0x80 | (v & 0x7F)));
        out.append(bytes);
    };
    putArc(std::uint64_t(arcs[0]) * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i)
        putArc(arcs[i]);
    return true;
}

bool parseInt32(const AnsiString& text, std::int32_t& v)
{
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    // from_chars does not accept a plus sign, so it is skipped here; a lone "+" then fails the
    // empty check.
    if (b < e && text[b] == '+')
        ++b;
    if (b == e)
        return false;
    const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    return ec == std::errc() && end == text.data() + e;
}

// Covers fewer types than valueText: a decoded counter or address can't be encoded again, and one
// such binding makes the whole message fail.
bool putValue(QByteArray& out, const SnmpVarBind& vb)
{
    switch (vb.type) {
    case kAsnInteger: {
        std::int32_t v = 0;
        if (!parseInt32(vb.value, v))
            return false;
        putInteger(out, v);
        return true;
    }
    case kAsnOctetString:
        putTlv(out, kAsnOctetString, QByteArray(vb.value.data(), qsizetype(vb.value.size())));
        return true;
    case kAsnNull:
        putTlv(out, kAsnNull, {});
        return true;
    default:
        return false;
    }
}

// ---- decoding
// ---------------------------------------------------------------------------------------------

// Reads TLVs off a span of the datagram; every length is checked against what is left.
class BerReader {
public:
    // The reader owns no bytes, so the datagram must outlive it and every content span taken from
    // it.
    BerReader(const char* begin, const char* end) : m_pos(begin), m_end(end) {}

    bool AtEnd() const { return m_pos == m_end; }

    // The next TLV: its tag and the span of its content.
    bool Next(std::uint8_t& tag, BerReader& content)
    {
        if (m_end - m_pos < 2)
            return false;
        tag = std::uint8_t(*m_pos++);
        std::size_t length = std::uint8_t(*m_pos++);
        if (length & 0x80) {
            const int n = int(length & 0x7F);
            // After the 0x80 flag come at most four length bytes, which must all be present; 82 01
            // 2C gives 300.
            if (n == 0 || n > 4 || m_end - m_pos < n)
                return false; // indefinite or absurd lengths
            length = 0;
            for (int i = 0; i < n; ++i)
                length = (length << 8) | std::uint8_t(*m_pos++);
        }
        // Compares with the bytes left before any pointer moves on, so a content span can't reach
        // past its parent.
        if (length > std::size_t(m_end - m_pos))
            return false;
        content = BerReader(m_pos, m_pos + length);
        m_pos += length;
        return true;
    }

    // Moves past the element even when the tag is another one, so it can't be used to try out
    // alternatives.
    bool Expect(std::uint8_t wanted, BerReader& content)
    {
        std::uint8_t tag = 0;
        return Next(tag, content) && tag == wanted;
    }

    const char* Begin() const { return m_pos; }
    std::size_t Size() const { return std::size_t(m_end - m_pos); }

private:
    const char* m_pos;
    const char* m_end;
};

bool signedValue(const BerReader& c, std::size_t maxBytes, std::int64_t& v)
{
    const std::size_t n = c.Size();
    if (n == 0 || n > maxBytes)
        return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.Begin());
    // Starts with all ones for a negative number, so that the shifts below extend the sign: FF 7F
    // gives -129, while 00 80 gives 128.
    std::uint64_t u = (p[0] & 0x80) ? ~std::uint64_t(0) : 0;
    for (std::size_t i = 0; i < n; ++i)
        u = (u << 8) | p[i];
    v = std::int64_t(u);
    return true;
}

// Unsigned types may carry one leading zero byte beyond their width.
bool unsignedValue(const BerReader& c, int bits, std::uint64_t& v)
{
    std::size_t n = c.Size();
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.Begin());
    if (n == 0)
        return false;
    if (p[0] & 0x80)
        return false; // negative
    // For 32 bits, 00 FF FF FF FF is accepted as 4294967295, but five bytes with any other first
    // byte are out of range.
    if (n > std::size_t(bits / 8) + 1 || (n == std::size_t(bits / 8) + 1 && p[0] != 0))
        return false;
    v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return true;
}

bool readInt32(BerReader& in, std::int32_t& v)
{
    BerReader c(nullptr, nullptr);
    std::int64_t wide = 0;
    if (!in.Expect(kAsnInteger, c) || !signedValue(c, 4, wide))
        return false;
    v = std::int32_t(wide);
    return true;
}

bool oidText(const BerReader& c, AnsiString& text)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.Begin());
    const std::size_t n = c.Size();
    // A last byte with its top bit set announces another byte that isn't there.
    if (n == 0 || (p[n - 1] & 0x80))
        return false;
    text.clear();
    std::uint64_t arc = 0;
    bool first = true;
    for (std::size_t i = 0; i < n; ++i) {
        arc = (arc << 7) | (p[i] & 0x7F);
        // The first number may reach 80 above the 32-bit limit, because it includes 2 * 40.
        // Testing on every byte also keeps the shift from overflowing on a long run of
        // continuation bytes.
        if (arc > std::numeric_limits<std::uint32_t>::max() + std::uint64_t(80))
            return false;
        if (p[i] & 0x80)
            continue;
        if (first) {
            // Undoes the merging of the first two arcs: 43 gives "1.3". From 80 on the first arc
            // is 2 whatever the size, so 1079 gives "2.999".
            const std::uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
            text = std::to_string(top) + "." + std::to_string(arc - top * 40);
            first = false;
        } else {
            // Later arcs have no such extra 80 and must fit 32 bits exactly.
            if (arc > std::numeric_limits<std::uint32_t>::max())
                return false;
            text += "." + std::to_string(arc);
        }
        arc = 0;
    }
    return true;
}

// The text alone does not tell the types apart, since an integer 5 and the string "5" look the
// same; DecodeSnmpMessage keeps the tag in the binding for that.
bool valueText(std::uint8_t tag, const BerReader& c, AnsiString& text)
{
    switch (tag) {
    case kAsnInteger: {
        std::int64_t v = 0;
        if (!signedValue(c, 4, v))
            return false;
        text = std::to_string(v);
        return true;
    }
    case kAsnCounter32:
    case kAsnGauge32:
    case kAsnTimeTicks:
    case kAsnCounter64: {
        std::uint64_t v = 0;
        if (!unsignedValue(c, tag == kAsnCounter64 ? 64 : 32, v))
            return false;
        text = std::to_string(v);
        return true;
    }
    case kAsnNull:
        text.clear();
        return c.Size() == 0;
    case kAsnObjectId:
        return oidText(c, text);
    case kAsnIpAddress: {
        if (c.Size() != 4)
            return false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.Begin());
        text = std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." +
               std::to_string(p[3]);
        return true;
    }
    default:
        // Strings, opaque data and anything else: the bytes as they came.
        text.assign(c.Begin(), c.Size());
        return true;
    }
}

} // namespace

// The output is written only in the last step, after all bindings have been accepted. An empty
// binding list is valid and gives an empty sequence.
bool EncodeSnmpMessage(const SnmpMessage& m, QByteArray& out)
{
    out.clear();
    QByteArray list;
    for (const SnmpVarBind& vb : m.bindings) {
        QByteArray oid, binding;
        if (!oidContent(vb.oid, oid))
            return false;
        putTlv(binding, kAsnObjectId, oid);
        if (!putValue(binding, vb))
            return false;
        putTlv(list, kAsnSequence, binding);
    }
    QByteArray pdu;
    putInteger(pdu, m.requestId);
    putInteger(pdu, m.errorStatus);
    putInteger(pdu, m.errorIndex);
    putTlv(pdu, kAsnSequence, list);
    QByteArray body;
    putInteger(body, m.version);
    putTlv(body, kAsnOctetString, QByteArray(m.community.data(), qsizetype(m.community.size())));
    putTlv(body, m.pduType, pdu);
    putTlv(out, kAsnSequence, body);
    return true;
}

bool DecodeSnmpMessage(const QByteArray& bytes, SnmpMessage& m)
{
    if (bytes.isEmpty() || bytes.size() > kMaxSnmpMessage)
        return false;
    BerReader datagram(bytes.constData(), bytes.constData() + bytes.size());
    BerReader body(nullptr, nullptr), community(nullptr, nullptr), pdu(nullptr, nullptr),
        list(nullptr, nullptr);
    // Each level must be used up completely; bytes left over after the outer sequence, the PDU,
    // the binding list or a binding make the message invalid.
    if (!datagram.Expect(kAsnSequence, body) || !datagram.AtEnd())
        return false;
    if (!readInt32(body, m.version) || !body.Expect(kAsnOctetString, community))
        return false;
    m.community.assign(community.Begin(), community.Size());
    std::uint8_t pduTag = 0;
    if (!body.Next(pduTag, pdu) || !body.AtEnd())
        return false;
    if (pduTag < kPduGetRequest || pduTag > kPduSetRequest)
        return false; // traps and anything else a request/reply cycle never gets
    m.pduType = pduTag;
    if (!readInt32(pdu, m.requestId) || !readInt32(pdu, m.errorStatus) || !readInt32(pdu, m.errorIndex))
        return false;
    if (!pdu.Expect(kAsnSequence, list) || !pdu.AtEnd())
        return false;
    // Old bindings are dropped only here, so a failure before this point leaves those of the
    // caller's message in place next to new header fields.
    m.bindings.clear();
    while (!list.AtEnd()) {
        BerReader binding(nullptr, nullptr), oid(nullptr, nullptr), value(nullptr, nullptr);
        std::uint8_t tag = 0;
        SnmpVarBind vb;
        if (!list.Expect(kAsnSequence, binding) || !binding.Expect(kAsnObjectId, oid) || !oidText(oid, vb.oid))
            return false;
        if (!binding.Next(tag, value) || !binding.AtEnd() || !valueText(tag, value, vb.value))
            return false;
        vb.type = tag;
        m.bindings.push_back(std::move(vb));
    }
    return true;
}

} // namespace mx
