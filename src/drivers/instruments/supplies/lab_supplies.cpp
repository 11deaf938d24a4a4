/*
 * Drives two kinds of laboratory power supply with text commands over a serial line. A control
 * port's step compares its pins with records of what was last written, so an unchanged value
 * causes no traffic and a failed write stays pending. The LPS-300 device alternates this with a
 * status port, which sends one of three queries per turn and turns the answer lines into pin
 * values. Clearing the records at run start forces a complete resend. Pins are addressed by index,
 * so the order of the AddPin calls and the indices in the send and parse code must change
 * together.
 */
#include "drivers/instruments/supplies/lab_supplies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TMotech_LPS305ControlPort)
MX_CLASS_IMPL(TMotech_LPS305StatusPort)
MX_CLASS_IMPL(TMotech_LPS305)
MX_CLASS_IMPL(TVoltcraft_Digi35CPUStatusPort)
MX_CLASS_IMPL(TVoltcraft_Digi35CPU)

namespace {

// Upper bound for one read; bytes beyond it are left for the status port's next turn.
constexpr int kReadBlock = 1000;
constexpr std::size_t kMaxLine = 50;
constexpr int kDrainPolls = 100;
constexpr int kDrainMs = 5; // a few bytes at the slowest rate used here

// Gives exactly 1 or 0, so that two pins can be combined into one number as a + 2 * b.
int switchState(const TPin& pin)
{
    return pin.IsHigh() ? 1 : 0;
}

// German texts give the 30 V range, English and French the 32 V one.
Extended voltageMax()
{
    return LanguageIndex() == 0 ? 30 : 32;
}

} // namespace

// Tries the general format first and rebuilds the number by hand only when that yields an
// exponent, which happens for very small or very large values. Example: 0.00001 comes as "1e-05",
// is split into digits "1" and exponent -5, and becomes "0.00001".
AnsiString SupplyNumberText(Extended value)
{
    const double v = double(value);
    // Infinity and NaN have no decimal form; they give an empty text.
    if (!std::isfinite(v))
        return {};
    const AnsiString general = MachineNumberText(v, std::chars_format::general, 15);
    if (general.find('e') == std::string::npos)
        return general;
    // Written out in fixed point from the 15 significant digits.
    const std::string text = MachineNumberText(v, std::chars_format::scientific, 14);
    // The mantissa before the 'e' supplies sign and digits, the part after it the power of ten;
    // stoi accepts both "+15" and "-05".
    const std::size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    std::string digits;
    bool negative = false;
    for (char c : text.substr(0, e)) {
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9')
            digits += c;
    }
    // Drops the zeros that the fixed 14 decimals append, but keeps one digit so that the text
    // cannot become empty.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out;
    if (exponent < 0) {
        // The first digit stands at decimal place -exponent, so one zero fewer goes before it:
        // exponent -5 gives four zeros.
        out = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        // Too few digits to reach the units place: zeros fill up to exponent + 1 places, so "1"
        // with exponent 15 becomes a 1 followed by 15 zeros.
        if (digits.size() <= std::size_t(exponent) + 1)
            out = digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0');
        else
            out = digits.substr(0, std::size_t(exponent) + 1) + "." + digits.substr(std::size_t(exponent) + 1);
    }
    return negative ? "-" + out : out;
}

// The result carries no decimal point, only tenths of the argument: 12.34 gives "123", 0.5 gives
// "005", and the tie 1.25 gives "012" because 12.5 rounds to the even 12.
AnsiString Digi35NumberText(Extended value)
{
    const std::int64_t n = RoundEven(value * 10);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(n));
    return buf;
}

void DrainOutput(TCate& port)
{
    // At most 100 polls with 1 ms sleeps, so a line that never empties cannot hold up the caller
    // for good. The sleep after the loop is for bytes that have left the queue but are still being
    // shifted out.
    for (int i = 0; i < kDrainPolls && port.OutQueCount() > 0; ++i)
        SleepMs(1);
    SleepMs(kDrainMs);
}

// The call is qualified with TIOInterface, so it runs that class's version directly and not the
// device's own override, which would call back into here. The COM number follows as the last byte;
// ReadDeviceWithComByte must keep the same order.
void WriteDeviceWithComByte(TSerialInterface& device, TWriter& writer)
{
    device.TIOInterface::writeToStream(writer);
    const auto com = std::uint8_t(device.ComNumber());
    writer.Write(&com, 1);
}

void ReadDeviceWithComByte(TSerialInterface& device, TReader& reader)
{
    device.TIOInterface::readFromStream(reader);
    // The COM number has to be selected before UpdatePorts runs, so that the ports are updated for
    // the line just loaded.
    device.SelectComPort(ReadComByte(reader));
    device.UpdatePorts();
}

// Sets 8 data bits, no parity and 1 stop bit, i.e. 10 bits per character on the wire. An exception
// ends the sequence at the failing call, skips the remaining settings and does not reach the
// caller.
void SetSupplyLine(TSerialInterface& device, TBaudRate baud, bool multimeter, bool dozavIzi)
{
    const auto port = device.SharedComPort();
    try {
        if (port->Port() != 0)
            port->SetPort(0);
        port->SetBaudRate(baud);
        port->SetDatabits(TDataBits::_8);
        port->SetParity(TParity::None);
        port->SetStopbits(TStopBits::_1);
        port->SetMultimeter(multimeter);
        port->SetDozavIZI(dozavIzi);
    } catch (const std::exception&) {
        // Left closed, as a port that does not open.
    }
}

// ---- LPS-300 control port ---------------------------------------------------------------------------------

void TMotech_LPS305ControlPort::Create()
{
    inherited::Create();
    Name = LangText("Steuerregister", "Control register", "Registre contôle");
    FreePins();
    const Extended vmax = voltageMax();
    AddPin(LangText("Spannung V1(+)", "Voltage V1(+)", "Tension V1(+)"), "V1+", 0, vmax, false);
    AddPin(LangText("Spannung V2(-)", "Voltage V2(-)", "Tension V2(-)"), "V2-", 0, vmax, false);
    AddPin(LangText("Ausgänge ein/aus", "Output Enable", "Sortie activée"), "OE", 0, kHigh, false);
    AddPin(LangText("Strom I1", "Current I1", "Courant I1"), "I1+", 0, 2.5L, false);
    AddPin(LangText("Strom I2", "Current I2", "Courant I2"), "I2-", 0, 2.5L, false);
    AddPin(LangText("Tracking K1", "Tracking CH1", "Tracking CH1"), "TR1", 0, kHigh, false);
    AddPin(LangText("Tracking K2", "Tracking CH2", "Tracking CH2"), "TR2", 0, kHigh, false);
    AddPin(LangText("Digitalausgang 3.3 V", "Digital voltage 3.3 V", "Tension digitale 3.3 V"), "VD3", 0, kHigh,
           false);
    AddPin(LangText("Digitalausgang 5 V", "Digital voltage 5 V", "Tension digitale 5 V"), "VD5", 0, kHigh, false);
    AddPin(LangText("Signalton ein/aus", "Beeper enable", "Bip activé"), "BPE", 0, kHigh, false);
    AddPin(LangText("CC Kompens. ein/aus", "CC output compensation", "Compensation sortie CC"), "LOW", 0, kHigh,
           false);
    SetIsInput(false);
}

// Returns true only if the whole line including its CR was accepted; a partial write counts as
// failed. At 2400 baud "VSET1 12.5" with CR is 11 characters or about 46 ms, which fits into the
// 100 ms wait.
bool TMotech_LPS305ControlPort::send(const std::string& command, int waitMs)
{
    const std::string line = command + "\r";
    if (comm->Write(line) != int(line.size()))
        return false; // closed, or the write timed out: not waited for, sent again next step
    WaitMs(waitMs);
    return true;
}

// Works through the pins in a fixed order and returns at the first failed write. Values already
// taken are skipped next time, so the following step resumes at the command that failed.
void TMotech_LPS305ControlPort::SendChanges()
{
    // The command of a value the supply did not get yet; false when it did not reach the port.
    auto put = [this](auto& record, auto value, const std::string& command, int waitMs) {
        if (!record.Differs(value))
            return true;
        if (!send(command, waitMs))
            return false;
        // Recorded only after a successful write; recording it earlier would make a lost command
        // look delivered and it would not be repeated.
        record.Took(value);
        return true;
    };
    const Extended v1 = Pin(0).GetValue();
    if (!put(V1, v1, "VSET1 " + SupplyNumberText(v1), 100))
        return;
    const Extended v2 = Pin(1).GetValue();
    if (!put(V2, v2, "VSET2 " + SupplyNumberText(v2), 100))
        return;
    const int output = switchState(Pin(2));
    // Written out instead of using put, because put also returns true for an unchanged value.
    // Forgetting Digital on that result would resend the digital command at every step while the
    // outputs are on. Digital is handled further down, so it is restored in this same pass.
    if (Output.Differs(output)) {
        if (!send(output ? "OUT1" : "OUT0", 80))
            return;
        Output.Took(output);
        // The supply switches its digital output off with the outputs: it is set again.
        if (output == 1)
            Digital.Forget();
    }
    const Extended i1 = Pin(3).GetValue();
    if (!put(I1, i1, "ISET1 " + SupplyNumberText(i1), 100))
        return;
    const Extended i2 = Pin(4).GetValue();
    if (!put(I2, i2, "ISET2 " + SupplyNumberText(i2), 100))
        return;
    // Pin 5 counts 1 and pin 6 counts 2. Both high gives 3, which selects TRACK0 just like both
    // low. The status word uses a different coding, see TakeLine.
    const int tracking = switchState(Pin(5)) + 2 * switchState(Pin(6));
    if (!put(Tracking, tracking, tracking == 1 ? "TRACK1" : tracking == 2 ? "TRACK2" : "TRACK0", 80))
        return;
    // Same scheme as tracking: 3.3 V alone is 1, 5 V alone is 2, and both together give 3, which
    // sends VDD0.
    const int digital = switchState(Pin(7)) + 2 * switchState(Pin(8));
    if (!put(Digital, digital, digital == 1 ? "VDD3" : digital == 2 ? "VDD5" : "VDD0", 80))
        return;
    const int beeper = switchState(Pin(9));
    if (!put(Beeper, beeper, beeper ? "BEEP1" : "BEEP0", 80))
        return;
    const int compensation = switchState(Pin(10));
    put(Compensation, compensation, compensation ? "LOWA1" : "LOWA0", 80);
}

void TMotech_LPS305ControlPort::MachEsJetzt()
{
    // While the port is closed the records stay untouched, so all pending values go out once it is
    // open.
    if (SupplyPortOpen(*this))
        SendChanges();
}

void TMotech_LPS305ControlPort::SimStart()
{
    inherited::SimStart();
    // The supply holds whatever the last run (or the front panel) left: every command goes out at the first
    // step, with the values the circuit computed in it. Nothing is sent before that.
    for (auto* record : {&V1, &V2, &I1, &I2})
        record->Forget();
    for (auto* record : {&Output, &Tracking, &Digital, &Beeper, &Compensation})
        record->Forget();
}

// ---- LPS-300 status port ----------------------------------------------------------------------------------

void TMotech_LPS305StatusPort::Create()
{
    inherited::Create();
    Name = LangText("Statusregister", "Status register", "Registre état");
    FreePins();
    const Extended vmax = voltageMax();
    AddPin(LangText("Spannung V1(+)", "Voltage V1(+)", "Tension V1(+)"), "V1+", 0, vmax, false);
    AddPin(LangText("Spannung V2(-)", "Voltage V2(-)", "Tension V2(-)"), "V2-", 0, vmax, false);
    struct Bit {
        const char *de, *en, *fr, *label;
    };
    // The rows become pins 2 to 12 in this order, and TakeLine writes to them by number; a row
    // moved or inserted here needs the same change there.
    static const Bit kBits[] = {
        {"CC/CV Modus K1", "CC/CV Mode CH1", "CC/CV Mode CH1", "CC1"},
        {"CC/CV Modus K2", "CC/CV Mode CH2", "CC/CV Mode CH2", "CC2"},
        {"Tracking K1", "Tracking CH1", "Tracking CH1", "TR1"},
        {"Tracking K2", "Tracking CH2", "Tracking CH2", "TR2"},
        {"Digitalausgang ein/aus", "Digital output enabled", "Sortie digital activée", "VDE"},
        {"Digitalausgang 3.3 V/5 V", "Digital voltage 3.3 V/5 V", "Tension digitale 3.3 V/5 V", "VD3"},
        {"Ausgang ein/aus", "Output enabled", "Sortie activée", "OE"},
        {"Digital Überlast", "Digital overload", "Surcharge digitale", "DOL"},
        {"Lüfter ein/aus", "Fan on/off", "Ventilateur on/off", "FAN"},
        {"Signalton ein/aus", "Beeper enabled", "Bip activé", "BPE"},
        {"CC Kompens. ein/aus", "CC output compensation", "Compensation sortie CC", "CCC"},
    };
    for (const Bit& b : kBits)
        AddPin(LangText(b.de, b.en, b.fr), b.label, 0, kHigh, false);
    SetIsInput(true);
}

void TMotech_LPS305StatusPort::SimStart()
{
    inherited::SimStart();
}

// Sends the query for the current QueryState, then collects whatever bytes have arrived and hands
// over each complete line. QueryState advances only in TakeLine, so an unanswered query is
// repeated on the next turn. Incomplete text stays in LineBuffer.
void TMotech_LPS305StatusPort::MachEsJetzt()
{
    if (!SupplyPortOpen(*this))
        return;
    static const char* const kQueries[] = {"VOUT1\r", "VOUT2\r", "STATUS\r"};
    comm->Write(std::string(kQueries[QueryState]));
    WaitMs(150);
    AnswerExpected = true;
    char buf[kReadBlock];
    const int n = comm->Read(buf, kReadBlock);
    if (n > 0) {
        std::string chunk(buf, std::size_t(n));
        // Drops a zero byte and everything after it in this chunk; text buffered earlier is kept.
        if (const std::size_t zero = chunk.find('\0'); zero != std::string::npos)
            chunk.erase(zero);
        LineBuffer += chunk;
    }
    std::size_t cr;
    while ((cr = LineBuffer.find('\r')) != std::string::npos) {
        // Only the first 50 characters of a line are evaluated, but the erase below removes the
        // line whole, so no remainder is taken for another answer.
        const std::string line = LineBuffer.substr(0, std::min(cr, kMaxLine));
        std::size_t cut = cr + 1;
        if (cut < LineBuffer.size() && LineBuffer[cut] == '\n')
            ++cut;
        LineBuffer.erase(0, cut);
        TakeLine(line);
    }
}

void TMotech_LPS305StatusPort::TakeLine(const AnsiString& raw)
{
    // A line feed that came late leads the next line.
    std::string line = raw;
    while (!line.empty() && (line.front() == '\n' || line.front() == ' '))
        line.erase(0, 1);
    // Lines with ERROR or OK carry no value. They leave both QueryState and AnswerExpected as they
    // are, so the real answer can still follow. After an accepted line AnswerExpected is false,
    // and further lines are ignored until the next query.
    if (!AnswerExpected || line.empty() || line.find("ERROR") != std::string::npos ||
        line.find("OK") != std::string::npos)
        return;
    switch (QueryState) {
    case 0:
        Pin(0).SetValue(ParseNumber(line));
        QueryState = 1;
        break;
    case 1:
        Pin(1).SetValue(ParseNumber(line));
        QueryState = 2;
        break;
    default: {
        // Bits 0 and 1 go to pins 2 and 3, the two-bit tracking field to pins 4 and 5, and bits 4
        // to 10 to pins 6 to 12. Example: 88 has bits 3, 4 and 6 set; the field is 2, so pin 4
        // goes high, as do pins 6 (VDE) and 8 (OE).
        const auto word = std::uint32_t(RoundEven(ParseNumber(line)));
        auto bit = [&](int n) { return (word >> n) & 1u; };
        Pin(2).SetLogic(bit(0));
        Pin(3).SetLogic(bit(1));
        const std::uint32_t tracking = (word >> 2) & 3u;
        Pin(4).SetLogic(tracking == 2);
        Pin(5).SetLogic(tracking == 3);
        for (int n = 4; n <= 10; ++n)
            Pin(n + 2).SetLogic(bit(n));
        QueryState = 0;
        break;
    }
    }
    AnswerExpected = false;
}

// ---- LPS-300 device ---------------------------------------------------------------------------------------

void TMotech_LPS305::Create()
{
    inherited::Create();
    Name = Beschriftung();
    GeneralHelpTopic = true;
    FreePorts();
    // Control must be added first: Turn 0 means the control port and Turn 1 the status port.
    AddPort<TMotech_LPS305ControlPort>();
    AddPort<TMotech_LPS305StatusPort>();
    BuildFlatPinList();
    UpdatePorts();
}

void TMotech_LPS305::SimStart()
{
    Turn = 0;
    inherited::SimStart();
}

// Turn changes only after a port has run. As each status turn sends one query, refreshing both
// voltages and the status word takes at least six steps.
void TMotech_LPS305::MachEsJetzt()
{
    TIOPort& port = *Ports.at(std::size_t(Turn));
    if (port.Busy)
        return;
    const int current = Turn;
    port.MachEsJetzt();
    Turn = 1 - current;
}

void TMotech_LPS305::writeToStream(TWriter& w)
{
    WriteDeviceWithComByte(*this, w);
}

void TMotech_LPS305::readFromStream(TReader& r)
{
    ReadDeviceWithComByte(*this, r);
}

AnsiString TMotech_LPS305::BiboName() const
{
    return LangText("MOTECH LPS\r300 Serie", "MOTECH LPS\r300 Series", "Série 300\rMOTECH LPS");
}

AnsiString TMotech_LPS305::Beschriftung() const
{
    return LangText("MOTECH LPS-300 Serie", "MOTECH LPS-300 Series", "Série MOTECH LPS-300");
}

void TMotech_LPS305::ConfigurePort()
{
    SetSupplyLine(*this, TBaudRate::br2400, false, false);
}

// ---- DIGI 35 ----------------------------------------------------------------------------------------------

void TVoltcraft_Digi35CPUStatusPort::Create()
{
    inherited::Create();
    Name = LangText("Steuerport", "Control port", "Contrôle port");
    FreePins();
    AddPin(LangText("Ausgangsspannung", "Output voltage", "Tension sortie"), "U", 0, 35, false);
    AddPin(LangText("Strombegrenzung", "Current control", "Contrôle ampérage"), "I", 0, 2.5L, false);
    AddPin(LangText("Tastaturentriegelung", "Keyboard enable", "Clavier actif"), "EN", 0, kHigh, false);
    SetIsInput(false);
}

void TVoltcraft_Digi35CPUStatusPort::SendChanges()
{
    // The negated comparison also catches NaN, so anything that is not a number of zero or more
    // becomes 0 and the text conversion gets a finite value.
    auto limited = [](Extended x, Extended max) {
        if (!(x >= 0))
            return Extended(0);
        return x > max ? max : x;
    };
    // One command when the value differs from what the supply got; false when it did not reach the port.
    auto put = [this](auto& record, auto value, const std::string& command) {
        if (!record.Differs(value))
            return true;
        if (comm->Write(command) != int(command.size()))
            return false;
        record.Took(value);
        WaitMs(75);
        return true;
    };
    // The record holds the pin's raw value, not the limited one: going from 36 to 40 sends "V350"
    // again.
    const Extended u = Pin(0).GetValue();
    if (!put(Voltage, u, "V" + Digi35NumberText(limited(u, 35)) + "\r\n"))
        return;
    const Extended i = Pin(1).GetValue();
    // The extra factor of 10 makes the current count in hundredths, where the voltage counts in
    // tenths: 1.5 gives "C150", the limit 2.5 gives "C250", while 12.3 V gives "V123".
    if (!put(Current, i, "C" + Digi35NumberText(limited(i, 2.5L) * 10) + "\r\n"))
        return;
    const int keyboard = switchState(Pin(2));
    put(Keyboard, keyboard, keyboard ? "E\r" : "L\r");
}

void TVoltcraft_Digi35CPUStatusPort::MachEsJetzt()
{
    if (SupplyPortOpen(*this))
        SendChanges();
}

void TVoltcraft_Digi35CPUStatusPort::SimStart()
{
    inherited::SimStart();
    // The first step sends voltage, current and keyboard with the circuit's values; nothing before it.
    Voltage.Forget();
    Current.Forget();
    Keyboard.Forget();
    // The records are cleared before this check, so a port that opens later in the run still gets
    // all three commands.
    if (!SupplyPortOpen(*this))
        return;
    comm->SetRTS(false);
    comm->SetDTR(false);
}

// The unlock command must go out before the inherited stop. It is written directly, past the
// Keyboard record, which SimStart clears anyway.
void TVoltcraft_Digi35CPUStatusPort::SimStop()
{
    // The supply's keys are given back to the user. The run stop purges what is still unsent, so the
    // command is given the time to leave.
    if (SupplyPortOpen(*this)) {
        comm->Write(std::string("E\r"));
        DrainOutput(*comm);
    }
    inherited::SimStop();
}

void TVoltcraft_Digi35CPU::Create()
{
    inherited::Create();
    Name = "Voltcraft DIGI 35 CPU";
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TVoltcraft_Digi35CPUStatusPort>();
    BuildFlatPinList();
    UpdatePorts();
}

void TVoltcraft_Digi35CPU::writeToStream(TWriter& w)
{
    WriteDeviceWithComByte(*this, w);
}

void TVoltcraft_Digi35CPU::readFromStream(TReader& r)
{
    ReadDeviceWithComByte(*this, r);
}

void TVoltcraft_Digi35CPU::ConfigurePort()
{
    SetSupplyLine(*this, TBaudRate::br9600, false, false);
    // RTS is set by hand in SimStart, so it must not be under the control of a hardware handshake.
    SharedComPort()->SetFlowControl(TFlowControl::fcNone);
}

} // namespace mx
