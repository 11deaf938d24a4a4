/*
 * Four instruments share one pattern: the port's step adds received bytes to a text member, and
 * once a frame or line is complete it is decoded, written to the pins and cleared. The AN-80 and
 * IR-365 ports only listen. The P500 is asked by a window timer that runs from SimStart to SimStop
 * of its device, the MXG-9810A by its own step, one request at a time. Text left from an earlier
 * run is cleared at the start, so that a new run does not begin in the middle of a frame.
 */
#include "drivers/instruments/serial_devices/single_port_instruments.h"

#include "core/numtext.h"
#include "core/translation.h"
#include "drivers/instruments/meters/meter_model.h"
#include "drivers/instruments/serial_devices/serial_instrument.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TSinglePortInstrument)
MX_CLASS_IMPL(TAN80Port)
MX_CLASS_IMPL(TAN80)
MX_CLASS_IMPL(TIR365RFPort)
MX_CLASS_IMPL(TIR365RF)
MX_CLASS_IMPL(TP500InPort)
MX_CLASS_IMPL(TP500)
MX_CLASS_IMPL(TVoltcraft_MXG9810AStatusPort)
MX_CLASS_IMPL(TVoltcraft_MXG9810A)

namespace {

constexpr double kOn = 5.0;

// Positions count from 1. A start beyond the end gives an empty text, where substr would throw; a
// count that runs past the end is shortened.
AnsiString Sub(const AnsiString& s, int from, int count)
{
    if (from < 1 || std::size_t(from) > s.size())
        return {};
    return s.substr(std::size_t(from - 1), std::size_t(count));
}

} // namespace

void TSinglePortInstrument::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    WriteComByte(writer, ComNumber());
}

void TSinglePortInstrument::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    SelectComPort(ReadComByte(reader));
}

// ---- AN-80 ------------------------------------------------------------------------------------------------

bool DecodeAn80Frame(const AnsiString& frame, An80Reading& reading)
{
    // Positions 4 and 5 hold the code, 6 the sign, 7 the number of decimals and 8 to 15 the
    // digits; the others are not examined. Code "01", sign '0', decimals '1' and digits "00000235"
    // give code 1 and value 23.5.
    if (frame.size() != 16)
        return false;
    const AnsiString digits = Sub(frame, 8, 8);
    double value = 0;
    for (const char c : digits) {
        // A refused frame leaves the caller's reading untouched, since it is filled only further
        // down.
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    switch (frame[6]) {
    case '1': value /= 10; break;
    case '2': value /= 100; break;
    case '3': value /= 1000; break;
    case '4': value /= 10000; break;
    default: break;
    }
    if (frame[5] == '1')
        value = -value;
    const AnsiString code = Sub(frame, 4, 2);
    if (code.size() != 2 || code[0] < '0' || code[0] > '9' || code[1] < '0' || code[1] > '9')
        reading.code = -1;
    else
        reading.code = (code[0] - '0') * 10 + (code[1] - '0');
    reading.value = value;
    return true;
}

void TAN80Port::Create()
{
    inherited::Create();
    Name = "Data";
    AddPin("Speed", "V", 0, 10000, false);
    AddPin("Temp.", "T", 0, 10000, false);
    AddPin("Unit", "U", 0, 10000, false);
    AddPin("\xB0" "C/F", "\xB0" "C/F", 0, 10000, false);
    SetIsInput(true);
}

void TAN80Port::SimStart()
{
    TIOPort::SimStart();
    m_frame.clear();
    if (comm)
        comm->PurgeIn();
}

void TAN80Port::MachEsJetzt()
{
    m_frame += ReadQueued(comm.get());
    // Fewer than 16 characters wait for the next step.
    if (m_frame.size() <= 15)
        return;
    An80Reading r;
    if (DecodeAn80Frame(m_frame, r)) {
        enum { Speed, Temp, Unit, CF };
        // The code selects both the pin and the unit: 1 and 2 are temperatures, 8 to 12 speeds
        // with their unit as a number from 0 to 4. The other quantity's pins keep their last
        // values.
        switch (r.code) {
        case 1: Pin(Temp).SetValue(r.value); Pin(CF).SetValue(kOn); break;
        case 2: Pin(Temp).SetValue(r.value); Pin(CF).SetValue(0); break;
        case 8: Pin(Speed).SetValue(r.value); Pin(Unit).SetValue(0); break;
        case 9: Pin(Speed).SetValue(r.value); Pin(Unit).SetValue(3); break;
        case 10: Pin(Speed).SetValue(r.value); Pin(Unit).SetValue(4); break;
        case 11: Pin(Speed).SetValue(r.value); Pin(Unit).SetValue(2); break;
        case 12: Pin(Speed).SetValue(r.value); Pin(Unit).SetValue(1); break;
        default: break;
        }
    }
    // Also discards a frame the decoder refused, including one of more than 16 characters, so that
    // collecting starts anew with the next bytes.
    m_frame.clear();
}

void TAN80::Create()
{
    inherited::Create();
    Name = "Voltcraft AN-80";
    OutputCount = 0;
    GeneralHelpTopic = true;
    AddPort<TAN80Port>();
    BuildFlatPinList();
}

void TAN80::ConfigurePort()
{
    ConfigureInstrumentLine(*this, TBaudRate::br9600, TDataBits::_8, TParity::None, TStopBits::_1, false);
}

// ---- IR-365 RF --------------------------------------------------------------------------------------------

Ir365Reading DecodeIr365Nibbles(const AnsiString& nibbles)
{
    // Nibbles count from 1 and are not checked against the length; the text needs at least 10 of
    // them, and the port passes exactly 14.
    const auto n = [&](int i) { return int(static_cast<unsigned char>(nibbles[std::size_t(i - 1)])); };
    Ir365Reading r;
    r.mode = n(2);
    // Two bytes in tenths of a degree, the low byte in nibbles 5 and 6, the high byte in 7 and 8,
    // each with its upper nibble first. 14 in nibble 5, 11 in nibble 6 and zeros after them give
    // 235, so 23.5. Bit 0 of nibble 10 is the sign.
    r.temperature = (n(6) + 16 * n(5) + 256 * n(8) + 4096 * n(7)) / 10.0;
    if (n(10) & 1)
        r.temperature = -r.temperature;
    r.fahrenheit = (n(10) & 4) != 0;
    return r;
}

void TIR365RFPort::Create()
{
    inherited::Create();
    Name = "Data";
    AddPin("Temp.", "T", -50, 1050, false);
    AddPin("\xB0" "C/\xB0" "F", "C/F", 0, 5, false);
    AddPin("Mode", "MOD", 0, 15, false);
    SetIsInput(true);
}

void TIR365RFPort::SimStart()
{
    TIOPort::SimStart();
    m_nibbles.clear();
    if (comm)
        comm->PurgeIn();
}

void TIR365RFPort::MachEsJetzt()
{
    for (const char c : ReadQueued(comm.get())) {
        const unsigned char b = static_cast<unsigned char>(c);
        m_nibbles += char(b & 0x0F);
        // A byte of 0xE0 or more ends a frame, but its low nibble is data as well and is stored
        // before the check. An end mark among the first 13 bytes is passed over and collecting
        // goes on.
        if (b < 0xE0 || m_nibbles.size() <= 13)
            continue;
        // A longer run means that an end mark was missed or came at the wrong place; it is dropped
        // without decoding, which brings the port back in step with the sender.
        if (m_nibbles.size() == 14) {
            const Ir365Reading r = DecodeIr365Nibbles(m_nibbles);
            Pin(0).SetValue(r.temperature);
            Pin(1).SetValue(r.fahrenheit ? kOn : 0.0);
            Pin(2).SetValue(r.mode);
        }
        m_nibbles.clear();
    }
    // Bytes without an end mark are noise; the text stays bounded.
    if (m_nibbles.size() > 1024)
        m_nibbles.clear();
}

void TIR365RF::Create()
{
    inherited::Create();
    Name = "Voltcraft IR-365 RF";
    OutputCount = 0;
    AddPort<TIR365RFPort>();
    BuildFlatPinList();
}

void TIR365RF::ConfigurePort()
{
    ConfigureInstrumentLine(*this, TBaudRate::br2400, TDataBits::_8, TParity::None, TStopBits::_1, false);
}

// ---- P500 -------------------------------------------------------------------------------------------------

TP500InPort::TP500InPort() : m_timer(std::make_unique<TWindowTimer>())
{
    m_timer->SetInterval(1000);
    // The callback captures this, so it must not outlive the port; the destructor switches the
    // timer off and removes it. The tick only sends the request, and the answer is picked up by
    // MachEsJetzt.
    m_timer->OnTimer = [this] {
        if (comm && comm->IsOpen()) {
            try {
                comm->Write("A");
            } catch (const std::exception&) {
                // Asked again at the next tick.
            }
        }
    };
}

TP500InPort::~TP500InPort()
{
    m_timer->SetEnabled(false);
    m_timer->OnTimer = nullptr;
}

void TP500InPort::Create()
{
    inherited::Create();
    Name = LangText("Temperaturfühler", "Temperature sensors", "Capteurs de température");
    TPin& pin = AddPin(LangText("Temperatur 1", "Temperature 1", "Température 1"), "T1", 0, 5, false);
    pin.RawMax = 255;
    SetIsInput(true);
}

void TP500InPort::MachEsJetzt()
{
    if (!comm || comm->InQueCount() <= 0)
        return;
    // Takes one byte per step, so an answer of seven characters needs seven steps before the pin
    // changes.
    char c = 0;
    if (comm->Read(&c, 1) != 1)
        return;
    m_line += c;
    if (c == '\n') {
        Pin(0).SetValue(ParseNumber(m_line));
        m_line.clear();
    } else {
        DropOverlong(m_line, kP500LineBound); // a noisy line without LF
    }
}

void TP500::Create()
{
    inherited::Create();
    Name = LangText("Dostmann Thermometer", "Dostmann thermometer", "Thermomètre Dostmann");
    OutputCount = 0;
    GeneralHelpTopic = true;
    AddPort<TP500InPort>();
    BuildFlatPinList();
}

AnsiString TP500::BiboName() const
{
    return LangText("Dostmann\rThermometer", "Dostmann\rthermometer", "Thermomètre\rDostmann");
}

void TP500::SimStart()
{
    inherited::SimStart();
    const auto port = SharedComPort();
    // The timer starts only with an open port. Clearing the line drops a partial answer from an
    // earlier run.
    if (port->IsOpen()) {
        port->SetRTS(true);
        port->SetDTR(false);
        // The cast relies on Create having added a TP500InPort as the first port.
        auto& in = static_cast<TP500InPort&>(*Ports.at(0));
        in.Timer().SetEnabled(true);
        in.ClearLine();
    }
}

void TP500::SimStop()
{
    // Stopped before the inherited part and without asking whether the port is open, so no tick
    // sends a request after the run.
    static_cast<TP500InPort&>(*Ports.at(0)).Timer().SetEnabled(false);
    inherited::SimStop();
}

void TP500::ConfigurePort()
{
    // The only device in this group with two stop bits.
    ConfigureInstrumentLine(*this, TBaudRate::br2400, TDataBits::_8, TParity::None, TStopBits::_2, false);
}

// ---- MXG-9810A --------------------------------------------------------------------------------------------

void TVoltcraft_MXG9810AStatusPort::Create()
{
    inherited::Create();
    Name = "Status";
    AddPin(LangText("Frequenz", "Frequency", "Fréquence"), "FRQ", 0, 0, false);
    AddPin(LangText("Torzeit", "Gate time", "Gate time"), "GT", 0, 10, false);
    AddPin(LangText("Kanal A/B", "Channel A/B", "Canal A/B"), "A/B", 0, 5, false);
    AddPin(LangText("Halten", "Hold", "Hold"), "HLD", 0, 5, false);
    AddPin(LangText("Abschwächer", "Attenuator", "Atténuateur"), "ATT", 0, 5, false);
    SetIsInput(true);
}

void TVoltcraft_MXG9810AStatusPort::SimStart()
{
    TIOPort::SimStart();
    m_line.clear();
    // With 0 as the last read time, the first step normally reads at once instead of waiting 200
    // ms.
    m_lastRead = 0;
    m_outstanding = false;
}

void TVoltcraft_MXG9810AStatusPort::MachEsJetzt()
{
    if (!comm || !comm->IsOpen())
        return;
    if (!m_outstanding) {
        try {
            comm->Write("D");
        } catch (const std::exception&) {
        }
        // Set after a failed write too, so the request is not repeated in every step.
        m_outstanding = true;
    }
    const std::uint32_t now = GetClock().TickCount();
    // The unsigned difference holds across a wrap of the tick count: from 4294967200 to 104 it is
    // 200, and the port is read.
    if (now - m_lastRead < 200)
        return;
    m_lastRead = now;
    // A zero byte cuts off the rest of this read, not the text already kept.
    m_line += TextUpToZero(ReadQueued(comm.get(), 1000));
    // Works through all complete lines in one step. Once one of them has answered the request,
    // useLine ignores the others.
    for (auto cr = m_line.find('\r'); cr != AnsiString::npos; cr = m_line.find('\r')) {
        const AnsiString line = m_line.substr(0, std::min<std::size_t>(cr, 50));
        m_line.erase(0, cr + 1);
        useLine(line);
    }
    if (m_line.size() > 4096) // a counter that never ends a line
        m_line.clear();
}

void TVoltcraft_MXG9810AStatusPort::useLine(const AnsiString& line)
{
    if (!m_outstanding || line.size() != 23)
        return;
    // Any line of 23 characters counts as the answer, even one without "FRQ"; the next step then
    // asks again while the pins keep their values.
    m_outstanding = false;
    if (Sub(line, 18, 3) != "FRQ")
        return;
    double factor = 1;
    // Indexes in brackets count from 0 and Sub from 1, so line[10] is the character right after
    // the ten of the number. A number field of 123.456 followed by 'M' gives 123456000.
    switch (line[10]) {
    case 'G': factor = 1e9; break;
    case 'M': factor = 1e6; break;
    case 'K': factor = 1e3; break;
    default: break;
    }
    Pin(0).SetValue(ParseNumber(Sub(line, 1, 10)) * factor);
    Pin(1).SetValue(ParseNumber(Sub(line, 16, 2)));
    Pin(2).SetValue(line[13] == 'A' ? kOn : 0.0);
    Pin(3).SetValue(line[20] == 'H' ? kOn : 0.0);
    // Either of two neighbouring positions switches the attenuator pin on, each with its own
    // letter.
    Pin(4).SetValue((line[21] == 'A' || line[22] == 'B') ? kOn : 0.0);
}

void TVoltcraft_MXG9810A::Create()
{
    inherited::Create();
    Name = "Voltcraft MXG-9810A";
    OutputCount = 0;
    AddPort<TVoltcraft_MXG9810AStatusPort>();
    BuildFlatPinList();
}

void TVoltcraft_MXG9810A::ConfigurePort()
{
    // The only device in this group that sets the port's multimeter option.
    ConfigureInstrumentLine(*this, TBaudRate::br9600, TDataBits::_8, TParity::None, TStopBits::_1, true);
}

} // namespace mx
