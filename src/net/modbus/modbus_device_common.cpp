/*
 * Builds the data pins for a Modbus function, makes the request PDU from them and writes a reply
 * PDU back to them. The number of pins is the item count in both directions, so the port must have
 * been built for the same function before a request is made or a reply applied. Framing, unit
 * number and checksum are left to the caller.
 */
#include "net/modbus/modbus_device_common.h"

#include <algorithm>
#include <cstdio>

#include "core/translation.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TModbusTCPDataPort)
MX_CLASS_IMPL(TModbusRTUDataPort)

void TModbusTCPDataPort::Create()
{
    inherited::Create();
    Name = "Transfer Data";
}

void TModbusTCPDataPort::BuildPins(int fn, int count)
{
    RebuildPins(*this, [&] { addPins(fn, count); });
}

void TModbusTCPDataPort::addPins(int fn, int count)
{
    // A count of 0 or less still gives one pin, and 64 is the upper end. At 64 registers the data
    // is 128 bytes, which fits the one-byte length in ModbusPinPdu.
    count = std::clamp(count, 1, 64);
    const bool input = fn >= 1 && fn <= 4;
    for (int n = 1; n <= count; ++n) {
        const AnsiString k = std::to_string(n);
        switch (fn) {
        case 1:
            AddPin("Coil status " + k, "CL" + k, 0, kHigh, false);
            break;
        case 2:
            AddPin("Input status " + k, "IN" + k, 0, kHigh, false);
            break;
        case 3:
        case 4:
            AddPin("Register status " + k, "REG" + k, 0, 65535, false);
            break;
        case 5:
            AddPin("Coil status", "CL", 0, kHigh, false);
            // Functions 5 and 6 write one item whatever the count says; this ends the loop after
            // the first pin.
            n = count;
            break;
        case 6:
            AddPin("Register status", "REG", 0, 65535, false);
            n = count;
            break;
        case 15:
            AddPin("Coil status " + k, "CL" + k, 0, 65535, false);
            break;
        default:
            AddPin("Register status " + k, "REG" + k, 0, 65535, false);
            break;
        }
    }
    SetIsInput(input);
}

AnsiString ModbusFunctionText(int fn)
{
    switch (fn) {
    case 1:
        return "01 Read Coils";
    case 2:
        return "02 Read Discrete Inputs";
    case 3:
        return "03 Read Holding Registers";
    case 4:
        return "04 Read Input Registers";
    case 5:
        return "05 Write Single Coil";
    case 6:
        return "06 Write Single Register";
    case 15:
        return "15 Write Multiple Coils";
    case 16:
        return "16 Write Multiple Registers";
    default:
        return "Unsupported function " + std::to_string(fn);
    }
}

AnsiString ModbusFunctionCaption(int fn)
{
    const AnsiString t = ModbusFunctionText(fn);
    // Cuts the two digits and the space, so "05 Write Single Coil" becomes "Write Single Coil".
    return t.size() > 3 ? t.substr(3) : t;
}

AnsiString ModbusBiboName(int fn)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", fn % 100);
    return Translate("Funktion") + " " + digits + "\r" + ModbusFunctionCaption(fn);
}

std::uint16_t ModbusWireAddress(std::int32_t startAddress)
{
    // Address 1 goes out as 0 and 40 as 39; 0 wraps round to 65535.
    return std::uint16_t(std::uint32_t(startAddress - 1) & 0xFFFFu);
}

namespace {

void putBe16(QByteArray& b, std::uint16_t w)
{
    b.append(char(w >> 8));
    b.append(char(w & 0xFF));
}

std::uint16_t pinWord(const TPin& pin)
{
    // The pin's number is limited, not wrapped: -5 is sent as 0 and 70000 as 65535.
    return std::uint16_t(std::clamp<std::int64_t>(pin.GetRounded(), 0, 65535));
}

} // namespace

QByteArray ModbusPinPdu(int fn, std::int32_t startAddress, const TIOPort& data)
{
    QByteArray p;
    p.append(char(fn));
    putBe16(p, ModbusWireAddress(startAddress));
    const int count = int(data.Pins.size());
    switch (fn) {
    case 1:
    case 2:
    case 3:
    case 4:
        putBe16(p, std::uint16_t(count));
        break;
    case 5:
        // Modbus knows just two values for a single coil, 0xFF00 for on and 0 for off. A port
        // without pins sends off.
        putBe16(p, count > 0 && data.Pin(0).IsHigh() ? 0xFF00 : 0x0000);
        break;
    case 6:
        putBe16(p, count > 0 ? pinWord(data.Pin(0)) : 0);
        break;
    case 15: {
        putBe16(p, std::uint16_t(count));
        // Rounded up to whole bytes: 10 coils take 2.
        const int bytes = (count + 7) / 8;
        p.append(char(bytes));
        QByteArray coils(bytes, '\0');
        // The first coil is the lowest bit of the first byte; pin index 9 lands in bit 1 of the
        // second byte.
        for (int i = 0; i < count; ++i)
            if (data.Pin(i).IsHigh())
                coils[i / 8] = char(std::uint8_t(coils[i / 8]) | (1u << (i % 8)));
        p.append(coils);
        break;
    }
    case 16:
        putBe16(p, std::uint16_t(count));
        p.append(char(count * 2));
        for (int i = 0; i < count; ++i)
            putBe16(p, pinWord(data.Pin(i)));
        break;
    default:
        break;
    }
    return p;
}

int ModbusApplyPinReply(int fn, const QByteArray& pdu, TIOPort& data)
{
    if (pdu.isEmpty())
        return kModbusStatusNothingRead;
    const int got = std::uint8_t(pdu[0]);
    // An exception reply repeats the function with its top bit set. For function 3 that is 0x83,
    // and exception code 2 gives status 258.
    if (got == (fn | 0x80))
        return pdu.size() >= 2 ? kModbusStatusException + std::uint8_t(pdu[1]) : kModbusStatusNothingRead;
    if (got != fn)
        return kModbusStatusNothingRead;
    const int count = int(data.Pins.size());
    switch (fn) {
    case 1:
    case 2: {
        if (pdu.size() < 2)
            return kModbusStatusNothingRead;
        const int bc = std::uint8_t(pdu[1]);
        // Both the announced and the real length are tested before the first pin changes, so a
        // short reply leaves no half-updated port. Surplus bytes are accepted.
        if (bc < (count + 7) / 8 || pdu.size() < 2 + bc)
            return kModbusStatusNothingRead;
        for (int i = 0; i < count; ++i)
            data.Pin(i).SetLogic((std::uint8_t(pdu[2 + i / 8]) >> (i % 8)) & 1);
        return kModbusStatusOk;
    }
    case 3:
    case 4: {
        if (pdu.size() < 2)
            return kModbusStatusNothingRead;
        const int bc = std::uint8_t(pdu[1]);
        if (bc < 2 * count || pdu.size() < 2 + bc)
            return kModbusStatusNothingRead;
        for (int i = 0; i < count; ++i)
            data.Pin(i).SetValue((std::uint8_t(pdu[2 + 2 * i]) << 8) | std::uint8_t(pdu[3 + 2 * i]));
        return kModbusStatusOk;
    }
    default:
        // A write reply is the function plus two 16-bit words. Its length is tested, but the words
        // are not compared with the request.
        return pdu.size() >= 5 ? kModbusStatusOk : kModbusStatusNothingRead;
    }
}

bool ModbusFallingEdge(const TPin& pin, RunEdge& clock)
{
    return clock.Feed(pin.IsHigh()) == RunEdge::Falling;
}

} // namespace mx
