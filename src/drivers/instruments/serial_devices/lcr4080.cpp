/*
 * Polls the meter in a request and reply cycle driven by the port's step: sendRequest clears the
 * old text and asks, later steps collect the queued bytes, and a reply of full length goes through
 * DecodeLcr4080 to the pins in applyReply. m_outstanding tells which half of the cycle is running,
 * and m_time lets a silent meter be asked again. The decoder keeps no state: it combines digit
 * fields with decimal places and unit factors chosen by the mode, frequency and range characters.
 * Pins are addressed by their order of creation.
 */
#include "drivers/instruments/serial_devices/lcr4080.h"

#include "drivers/instruments/serial_devices/serial_instrument.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TLCR4080DataPort)
MX_CLASS_IMPL(TLCR4080)

namespace {

constexpr double kOn = 5.0;

// Takes positions counted from 1 and does not check them, so the reply must be long enough: the
// decoder reads up to position 27, applyReply up to 37.
char At(const AnsiString& s, int n)
{
    return s[std::size_t(n - 1)];
}

// Digits from their low nibbles, a point before digit p (1 … count; beyond: none), read up to the first
// character that does not fit a number.
double DigitValue(const AnsiString& reply, int from, int count, int p)
{
    AnsiString text;
    for (int i = 0; i < count; ++i) {
        if (i + 1 == p)
            text += '.';
        // Keeping the low nibble and setting 0x30 maps every character into '0' to '?'. The
        // nibbles 10 to 15 become ':' to '?', which end the number in the loop below.
        text += char((At(reply, from + i) & 0x0F) | 0x30);
    }
    double value = 0, scale = 0;
    for (const char c : text) {
        if (c == '.') {
            scale = 1;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (scale > 0) {
            // scale is 0 until the point is met; from then on it shrinks by ten per digit, so the
            // first decimal counts 0.1 and the second 0.01.
            scale /= 10;
            value += (c - '0') * scale;
        } else
            value = value * 10 + (c - '0');
    }
    return value;
}

// Yields the digit before which the point stands, for frequency letter f, mode m and range r. It
// belongs with MainFactor: for 'A', 'C' and r = 1 the point comes before digit 3 and the factor is
// 1e-9, so 12345 reads as 12.345e-9 farad.
int MainPoint(char f, char m, int r)
{
    static const int kCL_A[] = {5, 3, 4, 5, 3, 4, 5};
    static const int kR[] = {3, 4, 5, 3, 4, 5, 3};
    static const int kL_B[] = {3, 4, 5, 3, 4, 5, 6};
    // Guards the table accesses: the range is a character minus '0' and can be negative or above 6
    // in a garbled reply.
    if (r < 0 || r > 6)
        return 1;
    if (f == 'A' && (m == 'C' || m == 'L'))
        return kCL_A[r];
    if ((f == 'A' && m == 'R') || (f == 'B' && (m == 'C' || m == 'R')))
        return kR[r];
    if (f == 'B' && m == 'L')
        return kL_B[r];
    return 1;
}

// Scales the displayed number to the base unit. Ranges or modes without an entry keep factor 1.
double MainFactor(char f, char m, int r)
{
    if (m == 'R' && (f == 'A' || f == 'B'))
        return (r >= 3 && r <= 5) ? 1e3 : r == 6 ? 1e6 : 1;
    if (f == 'A' && m == 'C')
        return r == 0 ? 1e-12 : (r >= 1 && r <= 3) ? 1e-9 : (r >= 4 && r <= 6) ? 1e-6 : 1;
    if (f == 'A' && m == 'L')
        return r == 0 ? 1e-6 : (r >= 1 && r <= 3) ? 1e-3 : 1;
    if (f == 'B' && m == 'C')
        return (r >= 0 && r <= 2) ? 1e-9 : (r >= 3 && r <= 5) ? 1e-6 : r == 6 ? 1e-3 : 1;
    if (f == 'B' && m == 'L')
        return (r >= 0 && r <= 2) ? 1e-3 : 1;
    return 1;
}

// For the digits 1234 the range '1' gives 123.4, '2' gives 12.34, '3' gives 1.234 and every other
// character 0.1234.
int FourDigitPoint(char rangeChar)
{
    switch (rangeChar - '0') {
    case 1: return 4;
    case 2: return 3;
    case 3: return 2;
    default: return 1;
    }
}

// The order must match the AddPin calls in Create, because applyReply uses these values as pin
// indexes. A pin inserted in one place only would shift all later readings.
enum Pin {
    MainValue, MainOL, LMode, CMode, RMode, SubValue, SubOL, QMode, DMode, RSubMode, QValue, QOL, DValue, DOL,
    Freq, ParSer, AutoMenu, Set, Fuse, Hold, ValueType, Rel, Limits, Tol, Backlight, Adapter, LowBat
};

} // namespace

Lcr4080Reading DecodeLcr4080(const AnsiString& reply)
{
    Lcr4080Reading r;
    const char m = At(reply, 1), f = At(reply, 3);
    const int range = At(reply, 11) - '0';
    r.main = DigitValue(reply, 6, 5, MainPoint(f, m, range)) * MainFactor(f, m, range);
    // The main value signals overload by a 9 in its first digit, while the three secondary fields
    // do so by the range character '9'. The numbers are decoded in either case, so the overload
    // flags must be looked at with them.
    r.mainOverload = (At(reply, 6) & 0x0F) == 9;
    r.sub = DigitValue(reply, 12, 4, FourDigitPoint(At(reply, 16)));
    const int subRange = At(reply, 16) - '0';
    // A resistance in the secondary field is shown in kilo units in these ranges: 1234 with range
    // '4' is 0.1234, times 1000 gives 123.4.
    if (At(reply, 2) == 'R' && subRange >= 3 && subRange <= 5)
        r.sub *= 1e3;
    r.subOverload = At(reply, 16) == '9';
    r.d = DigitValue(reply, 18, 4, FourDigitPoint(At(reply, 22)));
    r.dOverload = At(reply, 22) == '9';
    r.q = DigitValue(reply, 23, 4, FourDigitPoint(At(reply, 27)));
    r.qOverload = At(reply, 27) == '9';
    return r;
}

void TLCR4080DataPort::Create()
{
    inherited::Create();
    Name = "Data";
    AddPin("Main value", "MV", 0, 10000, false);
    AddPin("Main value OL", "MOL", 0, 5, false);
    AddPin("L  mode", "L", 0, 5, false);
    AddPin("C  mode", "C", 0, 5, false);
    AddPin("R  mode", "R", 0, 5, false);
    AddPin("Sub value", "SV", 0, 1000, false);
    AddPin("Sub value OL", "SOL", 0, 5, false);
    AddPin("Q  mode", "Q", 0, 5, false);
    AddPin("D  mode", "D", 0, 5, false);
    AddPin("R  mode", "R", 0, 5, false);
    AddPin("Q value", "QV", 0, 1000, false);
    AddPin("Q value OL", "QOL", 0, 5, false);
    AddPin("D value", "DV", 0, 1000, false);
    AddPin("D value OL", "DOL", 0, 5, false);
    AddPin("A(1kHz)/B(120Hz)", "A/B", 0, 5, false);
    AddPin("PAL/SER", "P/S", 0, 5, false);
    AddPin("AUTO/MENU", "A/M", 0, 5, false);
    AddPin("SET", "SET", 0, 5, false);
    AddPin("FUSE", "FUSE", 0, 5, false);
    AddPin("HOLD", "HOLD", 0, 5, false);
    AddPin("VALUE TYPE", "VT", 0, 5, false);
    AddPin("REL", "REL", 0, 5, false);
    AddPin("LIMITS", "LIM", 0, 5, false);
    AddPin("TOL", "TOL", 0, 5, false);
    AddPin("BACKLIGHT", "BKL", 0, 5, false);
    AddPin("ADAPTER INSERT", "AI", 0, 5, false);
    AddPin("LOW BAT", "BAT", 0, 5, false);
    SetIsInput(true);
}

void TLCR4080DataPort::SimStart()
{
    // Calls the TIOPort version by name, not the direct base class. Clearing the flag afterwards
    // makes the first step of the run send a fresh request.
    TIOPort::SimStart();
    m_outstanding = false;
    m_reply.clear();
    if (comm)
        comm->PurgeIn();
}

void TLCR4080DataPort::sendRequest()
{
    m_reply.clear();
    m_time = GetClock().TickCount();
    if (comm) {
        // Leftovers of an earlier reply must go before the request, since the decoder relies on
        // the reply starting at position 1.
        comm->PurgeIn();
        try {
            comm->Write("N\r\n");
        } catch (const std::exception&) {
            // Unanswered: asked again after the time-out.
        }
    }
    // Set even when there is no port or the write failed, so that the next attempt waits for the
    // time-out instead of coming in every step.
    m_outstanding = true;
}

void TLCR4080DataPort::MachEsJetzt()
{
    if (!m_outstanding)
        sendRequest();
    else if (comm && comm->InQueCount() > 0) {
        // Each arriving part restarts the time-out, which therefore measures silence and not the
        // length of the whole reply.
        m_time = GetClock().TickCount();
        m_reply += ReadQueued(comm.get());
        // The reply may arrive over several steps. Anything beyond the 39 characters is dropped
        // with the clear below.
        if (m_reply.size() >= 39) {
            applyReply(m_reply);
            m_reply.clear();
            m_outstanding = false;
            WaitMs(100);
        }
    }
    const std::uint32_t now = GetClock().TickCount();
    // Both differences are unsigned and survive a wrap of the tick count. Checking the reverse one
    // too keeps a time stamp slightly ahead of now from counting as a huge delay: with m_time 5 ms
    // ahead, since is enormous but before is 5, so no time-out follows.
    const std::uint32_t since = now - m_time, before = m_time - now;
    if (since > 2000 && before > 2000)
        m_outstanding = false;
}

void TLCR4080DataPort::applyReply(const AnsiString& reply)
{
    const Lcr4080Reading r = DecodeLcr4080(reply);
    const auto flag = [&](int pin, bool on) { Pin(pin).SetValue(on ? kOn : 0.0); };
    const auto is = [&](int n, char c) { return At(reply, n) == c; };
    Pin(MainValue).SetValue(r.main);
    flag(MainOL, r.mainOverload);
    flag(LMode, is(1, 'L'));
    flag(CMode, is(1, 'C'));
    flag(RMode, is(1, 'R'));
    Pin(SubValue).SetValue(r.sub);
    flag(SubOL, r.subOverload);
    flag(QMode, is(2, 'Q'));
    flag(DMode, is(2, 'D'));
    flag(RSubMode, is(2, 'R'));
    Pin(QValue).SetValue(r.q);
    flag(QOL, r.qOverload);
    Pin(DValue).SetValue(r.d);
    flag(DOL, r.dOverload);
    flag(Freq, is(3, 'A'));
    flag(ParSer, is(4, 'P'));
    flag(AutoMenu, is(5, 'A'));
    flag(Set, is(28, 'S'));
    flag(Fuse, is(29, 'F'));
    flag(Hold, is(30, 'H'));
    // This pin, like Rel and Tol, carries the character code itself instead of 0 or 5; a space,
    // for instance, gives 32.
    Pin(ValueType).SetValue(static_cast<unsigned char>(At(reply, 31)));
    Pin(Rel).SetValue(static_cast<unsigned char>(At(reply, 32)));
    flag(Limits, is(33, 'L'));
    Pin(Tol).SetValue(static_cast<unsigned char>(At(reply, 34)));
    flag(Backlight, is(35, 'B'));
    flag(Adapter, is(36, 'A'));
    flag(LowBat, is(37, 'B'));
}

void TLCR4080::Create()
{
    inherited::Create();
    Name = "Voltcraft LCR 4080";
    OutputCount = 0;
    AddPort<TLCR4080DataPort>();
    BuildFlatPinList();
}

void TLCR4080::ConfigurePort()
{
    ConfigureInstrumentLine(*this, TBaudRate::br1200, TDataBits::_7, TParity::Even, TStopBits::_1, false);
}

void TLCR4080::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // The COM byte follows the inherited record, and readFromStream must take both in the same
    // order.
    WriteComByte(writer, ComNumber());
}

void TLCR4080::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    SelectComPort(ReadComByte(reader));
}

} // namespace mx
