#pragma once
// SNMP version 1 messages in BER, as the polling devices need them: one message = version, community and one
// PDU (request id, error status, error index, variable bindings). Identifiers are numeric dotted texts
// without a leading dot ("1.3.6.1.4.1.38783.3.4.0"); values travel as texts with their ASN.1 type, the way
// the devices fill and read them.

#include <cstdint>
#include <vector>

#include <QByteArray>

#include "platform/types.h"

namespace mx {

// ASN.1 types of values and PDUs.
enum SnmpType : std::uint8_t {
    kAsnInteger = 0x02,
    kAsnOctetString = 0x04,
    kAsnNull = 0x05,
    kAsnObjectId = 0x06,
    kAsnSequence = 0x30,
    kAsnIpAddress = 0x40,
    kAsnCounter32 = 0x41,
    kAsnGauge32 = 0x42,
    kAsnTimeTicks = 0x43,
    kAsnOpaque = 0x44,
    kAsnCounter64 = 0x46,
};

enum SnmpPdu : std::uint8_t {
    kPduGetRequest = 0xA0,
    kPduGetNextRequest = 0xA1,
    kPduGetResponse = 0xA2,
    kPduSetRequest = 0xA3,
};

// A received message longer than this is not decoded (a UDP datagram of an agent is far smaller).
constexpr int kMaxSnmpMessage = 65507;

struct SnmpVarBind {
    AnsiString oid;   // dotted, no leading dot
    AnsiString value; // decimal for the integer types, the bytes of a string, dotted for identifiers/addresses
    std::uint8_t type = kAsnNull;
};

struct SnmpMessage {
    std::int32_t version = 0; // 0 = SNMP version 1
    AnsiString community;
    std::uint8_t pduType = kPduGetRequest;
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    std::vector<SnmpVarBind> bindings;
};

// The message in BER. False (and `out` empty) when an identifier is not numeric with at least two arcs, or a
// value cannot be written as its type (INTEGER from a text that is no whole number in 32 bits; types other
// than INTEGER, OCTET STRING and NULL).
bool EncodeSnmpMessage(const SnmpMessage& message, QByteArray& out);

// Decodes one message. False for anything that is not one whole, well-formed SNMPv1 message (truncated,
// lengths beyond the datagram, wrong tags, trailing bytes, integers wider than their type); `message` is
// undefined then.
bool DecodeSnmpMessage(const QByteArray& bytes, SnmpMessage& message);

} // namespace mx
