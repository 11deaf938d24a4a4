/*
 * Lets a simulation call single functions of the CH341 library: one port carries the arguments, a
 * clock and the results as pins. MachEsJetzt watches the clock, and a falling edge runs
 * CallFunction, which picks the entry point by the Function index. A Call object turns pins into
 * arguments, holds the text and the transfer buffer for that one call, writes results back and
 * finally sets the error pin. The library is opened at run start and closed at run stop.
 */
#include "drivers/makers/ch341/ch341a.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/ch341/ch341_binding.h"
#include "drivers/makers/ch341/ch341_device_base.h"

namespace mx {

MX_CLASS_IMPL(TCH341APort)
MX_CLASS_IMPL(TCH341A)

namespace {

constexpr const char* kCaption = "CH341A";

struct PinDef {
    const char* name;
    const char* label;
    bool output;
};

// The port adds its pins in this order and the ch341pin constants address them by position, so
// both must change together. The entries ra to rd must stay adjacent, because status() counts up
// from ra.
constexpr PinDef kPins[] = {
    {"wa", "wa", true},  {"wb", "wb", true},  {"wc", "wc", true},  {"wd", "wd", true},
    {"$w1", "$w", true}, {"Clock", "|CLK", true}, {"ra", "ra", false}, {"rb", "rb", false},
    {"rc", "rc", false}, {"rd", "rd", false}, {"$r1", "$r", false}, {"Error", "ERR", false},
};

bool driverCheck()
{
    return CheckCH341Driver(LoadCH341Library, kCaption);
}

// One call's arguments and results over the port's pins.
class Call {
public:
    explicit Call(TIOPort& port) : m_port(port)
    {
        // The text is copied because the library takes a writable pointer. The added zero byte
        // keeps text() usable for an empty text and is left out of textLength().
        const AnsiString& text = port.Pin(ch341pin::w1).Text;
        m_text.assign(text.begin(), text.end());
        m_text.push_back('\0');
    }

    std::int64_t integer(int pin) const { return m_port.Pin(pin).GetRounded(); }
    std::uint32_t u32(int pin) const { return std::uint32_t(integer(pin)); }
    // Keeps the low eight bits: 0x150 becomes 0x50.
    std::uint8_t byte(int pin) const { return std::uint8_t(integer(pin) & 0xFF); }

    // A length from a pin, bounded by the buffer and, for data to write, by the text; a cut request marks the
    // call as failed.
    std::uint32_t length(int pin, bool write)
    {
        // With the text "abc" and a request of 5 the length becomes 3; a request of -2 becomes 0.
        // The call still goes out with the shortened length, but finish() then raises the error
        // pin even if the library reports success.
        const std::int64_t asked = integer(pin);
        std::int64_t limit = kCH341BufferSize;
        if (write)
            limit = std::min<std::int64_t>(limit, std::int64_t(textLength()));
        const std::int64_t bounded = std::clamp<std::int64_t>(asked, 0, limit);
        if (bounded != asked)
            m_cut = true;
        return std::uint32_t(bounded);
    }

    char* text() { return m_text.data(); }
    std::size_t textLength() const { return m_text.size() - 1; }
    char* buffer() { return m_buffer.data(); }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(m_buffer.data()); }

    // "$r1" := the first n bytes of the transfer buffer (zero bytes included).
    void readText(std::uint32_t n)
    {
        // The count may come back from the library, so it is bounded again before the buffer is
        // read.
        n = std::min<std::uint32_t>(n, kCH341BufferSize);
        m_port.Pin(ch341pin::r1).Text.assign(m_buffer.data(), n);
    }
    void status(std::uint32_t s)
    {
        // Lowest byte first: 0x12345678 gives 0x78 on ra, 0x56 on rb, 0x34 on rc and 0x12 on rd,
        // while "$r1" shows "12345678".
        for (int i = 0; i < 4; ++i)
            m_port.Pin(ch341pin::ra + i).SetValue(Extended((s >> (8 * i)) & 0xFF));
        // Eight digits and the closing zero.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", unsigned(s));
        m_port.Pin(ch341pin::r1).Text = hex;
    }
    void result(int pin, Extended value) { m_port.Pin(pin).SetValue(value); }
    void finish(bool ok) { m_port.Pin(ch341pin::error).SetLogic(!ok || m_cut); }

private:
    TIOPort& m_port;
    std::vector<char> m_text;
    // Zeroed for each call, so the SPI streams send zeros and a read that delivers nothing shows
    // no leftovers from an earlier call.
    std::array<char, kCH341BufferSize> m_buffer{};
    bool m_cut = false;
};

} // namespace

const std::vector<AnsiString>& CH341FunctionNames()
{
    // The position is the value of Function, the case number in CallFunction and the number stored
    // in the stream. Inserting or reordering names would make saved devices call something else;
    // new ones belong at the end, with a matching case.
    static const std::vector<AnsiString> names = {
        "MemWriteAddr0", "MemWriteAddr1", "MemReadAddr0", "MemReadAddr1", "EPPWriteData", "EPPWriteAddr",
        "EPPReadData",   "EPPReadAddr",   "EPPSetAddr",   "GetStatus",    "GetInput",     "SetOutput",
        "Set_D5_D0",     "StreamI2C",     "ReadI2C",      "WriteI2C",     "ReadEEPROM",   "WriteEEPROM",
        "SetStream",     "BitStreamSPI",  "StreamSPI4",   "StreamSPI3"};
    return names;
}

void TCH341APort::Create()
{
    inherited::Create();
    Name = Translate("Parameter");
    SetIsInput(false);
    // The port as a whole is set to output, but the table gives each pin its own direction, so
    // arguments and results share one port.
    for (const PinDef& p : kPins)
        AddPin(p.name, p.label, 0, kHigh, false).IsOutput = p.output;
}

void TCH341A::Create()
{
    inherited::Create();
    // The answer is not needed here: the device is created without the library too, and the
    // message comes from the page or from run start.
    LoadCH341Library();
    Name = "CH341A";
    Port = AddPort<TCH341APort>();
    BuildFlatPinList();
}

void TCH341A::MachEsJetzt()
{
    if (!CH341Loaded() || !Running)
        return;
    // A fall within this run calls the function; the level the run starts with is only remembered.
    if (Clock.Feed(Port->Pin(ch341pin::clock).IsHigh()) == RunEdge::Falling)
        CallFunction();
}

void TCH341A::CallFunction()
{
    using namespace ch341pin;
    const CH341Api& api = CH341();
    const auto index = std::uint32_t(BaseAddress);
    Call c(*Port);
    bool ok = false;
    // An entry point the library lacks is never called: the call counts as failed and no result is written.
    auto transfer = [&](CH341Api::TransferFn fn, bool write) {
        // n goes in as the length asked for and comes back as the count transferred, which then
        // sets how much of the buffer a read shows. "$r1" is also updated when the library reports
        // failure; the error pin tells the two apart.
        std::uint32_t n = c.length(wa, write);
        if (!fn)
            return;
        ok = fn(index, write ? static_cast<void*>(c.text()) : c.buffer(), &n) != 0;
        if (!write)
            c.readText(n);
    };
    auto status = [&](CH341Api::StatusFn fn) {
        // Starts at 0, so a failing call that leaves it untouched shows zeros on the result pins.
        std::uint32_t s = 0;
        if (!fn)
            return;
        ok = fn(index, &s) != 0;
        c.status(s);
    };
    auto spi = [&](CH341Api::StreamSPIFn fn) {
        // The buffer goes out as it is (zero bytes); only the bit stream sends the text.
        const std::uint32_t n = c.length(wb, false);
        if (!fn)
            return;
        // One buffer serves both directions: the library's reply replaces what was sent, and
        // readText shows it.
        ok = fn(index, c.u32(wa), n, c.buffer()) != 0;
        c.readText(n);
    };
    switch (Function) {
    case 0: transfer(api.MemWriteAddr0, true); break;
    case 1: transfer(api.MemWriteAddr1, true); break;
    case 2: transfer(api.MemReadAddr0, false); break;
    case 3: transfer(api.MemReadAddr1, false); break;
    case 4: transfer(api.EppWriteData, true); break;
    case 5: transfer(api.EppWriteAddr, true); break;
    case 6: transfer(api.EppReadData, false); break;
    case 7: transfer(api.EppReadAddr, false); break;
    case 8:
        if (api.EppSetAddr)
            ok = api.EppSetAddr(index, c.u32(wa)) != 0;
        break;
    case 9: status(api.GetStatus); break;
    case 10: status(api.GetInput); break;
    case 11:
        if (api.SetOutput)
            ok = api.SetOutput(index, c.u32(wa), c.u32(wb), c.u32(wc)) != 0;
        break;
    case 12:
        if (api.Set_D5_D0)
            ok = api.Set_D5_D0(index, c.u32(wa), c.u32(wb)) != 0;
        break;
    case 13: {
        // The two lengths have different limits: what is sent ends with the text, what is read
        // with the buffer. A cut in either marks the call as failed.
        const std::uint32_t out = c.length(wa, true);
        const std::uint32_t in = c.length(wb, false);
        if (!api.StreamI2C)
            break;
        ok = api.StreamI2C(index, out, c.text(), in, c.buffer()) != 0;
        c.readText(in);
        break;
    }
    case 14:
        if (!api.ReadI2C)
            break;
        ok = api.ReadI2C(index, c.byte(wa), c.u32(wb), c.bytes()) != 0;
        // The one byte is shown twice: 0x41 appears as "A" on "$r1" and as 65 on ra.
        c.readText(1);
        c.result(ra, Extended(c.bytes()[0]));
        break;
    case 15:
        if (api.WriteI2C)
            ok = api.WriteI2C(index, c.byte(wa), c.u32(wb), c.u32(wc)) != 0;
        break;
    case 16: {
        const std::uint32_t n = c.length(wc, false);
        if (!api.ReadEEPROM)
            break;
        ok = api.ReadEEPROM(index, c.byte(wa), c.u32(wb), n, c.buffer()) != 0;
        c.readText(n);
        break;
    }
    case 17: {
        const std::uint32_t n = c.length(wc, true);
        if (api.WriteEEPROM)
            ok = api.WriteEEPROM(index, c.byte(wa), c.u32(wb), n, c.text()) != 0;
        break;
    }
    case 18:
        if (api.SetStream)
            ok = api.SetStream(index, c.u32(wa)) != 0;
        break;
    case 19: {
        // Bounded by the buffer and not by the text: with "ab" and a request of 4 the buffer
        // starts with a, b, 0, 0 and the call does not count as cut.
        const std::uint32_t n = c.length(wa, false);
        if (!api.BitStreamSPI)
            break;
        std::copy_n(c.text(), std::min<std::size_t>(n, c.textLength()), c.buffer());
        ok = api.BitStreamSPI(index, n, c.buffer()) != 0;
        c.readText(n);
        break;
    }
    case 20: spi(api.StreamSPI4); break;
    case 21: spi(api.StreamSPI3); break;
    default: break; // an index no function has (a damaged record): nothing to call
    }
    // Reached for each function, since the returns above leave only their lambdas. An unknown
    // index or a missing entry point arrives with ok still false and raises the error pin.
    c.finish(ok);
}

void TCH341A::getKonfigData()
{
    inherited::getKonfigData();
    // Shows the message when the library is missing; the rows are added all the same, so the
    // device can be set up without it.
    driverCheck();
    AddCH341DeviceRows(*this, 255);
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Funktion"), Function, CH341FunctionNames(), 250);
}

void TCH341A::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyCH341DeviceIndex(*this);
}

void TCH341A::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(Function);
}

void TCH341A::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    Function = reader.ReadInteger();
}

void TCH341A::SimStart()
{
    // Forgets the level of the previous run, so a clock that ended high and now starts low is not
    // taken for a falling edge.
    Clock.Reset();
    if (OpenCH341Device(*this, kCaption))
        inherited::SimStart();
}

void TCH341A::SimStop()
{
    // Does not call the inherited stop, because CloseCH341Device already runs the base's stop
    // before it closes the bridge.
    CloseCH341Device(*this);
}

} // namespace mx
