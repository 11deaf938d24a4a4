/*
 * Operates a frequency counter, ADC inputs, digital lines and three generators through one
 * fixed-size command and one fixed-size reply, over a serial port or UDP. Both device classes
 * share the port layout, the option rows and a FreqLogic object that turns pins into command bytes
 * and reply bytes into pins. A step either sends a command or polls for its reply. Each
 * BuildCommand needs one Answered call after it, because the reset and trigger edges are taken
 * from the pins once and are carried over only when the exchange failed.
 */
#include "net/corvel/freq.h"

#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "net/corvel/portix18.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TFreqNetPort)
MX_CLASS_IMPL(TFreqSerialPort)
MX_CLASS_IMPL(TZetrixFreq)
MX_CLASS_IMPL(TZetrixFreqNet)

namespace {

constexpr int kStartDelayMs = 100;
constexpr int kPollGapMs = 15;
// Divided by 256 this is the rate of the reply's timestamps, so one of their ticks lasts about
// 13.9 microseconds.
constexpr Extended kTimeBase = 18432000.0L;

// These values are pin indexes and must follow the order of the pin() calls in addFreqPorts. kTH2s
// and kTL2s are the computed times, whose labels repeat TH2 and TL2.
enum CounterPin { kF = 0, kT = 1, kTE = 2, kCNT = 3, kGT = 4, kRES = 5 };
enum Gen1Pin { kSC1 = 0, kMD1 = 1, kCP1 = 2, kEC1 = 3, kF1 = 4, kPW1 = 5 };
enum Gen2Pin { kTB2 = 0, kTH2 = 1, kTL2 = 2, kCT2 = 3, kTG2 = 4, kTH2s = 5, kTL2s = 6, kPW2 = 7 };
enum Gen3Pin { kCP3 = 0, kPW3 = 1 };

void pin(TIOPort& port, const AnsiString& name, const AnsiString& label, Extended max, bool output)
{
    // The flag is set for each pin because one port can mix both kinds: true marks pins that feed
    // the command, false those filled with readings or computed values.
    port.AddPin(name, label, 0, max, false).IsOutput = output;
}

template <class Port> void addFreqPorts(TIOInterface& device)
{
    // The order of the AddPort calls fixes the port indexes the kFreq constants stand for. The B,
    // C and D inputs must stay adjacent, since ApplyReply reaches C and D as kFreqReadB + 1 and +
    // 2.
    device.FreePorts();
    TIOPort& counter = *device.AddPort<Port>();
    counter.Name = Translate("Zähler");
    counter.SetIsInput(true);
    pin(counter, "Frequency value [Hz]", "F", kHigh, false);
    pin(counter, "Period [s]", "T", kHigh, false);
    pin(counter, "Time ellapsed [s]", "TE", kHigh, false);
    pin(counter, "Counter value", "CNT", kHigh, false);
    pin(counter, "Gate select", "GT", kHigh, true);
    pin(counter, "Counter Reset", "|RES", kHigh, true);
    BuildPortixAdcPort(*device.AddPort<Port>(), 1.1L);
    for (char code : {'B', 'C', 'D'})
        BuildPortixCodePort(*device.AddPort<Port>(), code);
    TIOPort& dout = *device.AddPort<Port>();
    dout.Name = "Digital OUT";
    dout.SetIsInput(false);
    // The list position is the line's bit in the output word, from B2 at bit 0 to D7 at bit 5.
    // BuildCommand sends D7 apart from the other five.
    for (const char* line : {"B2", "B3", "B5", "D3", "D6", "D7"})
        pin(dout, AnsiString("DOUT ") + line, line, kHigh, true);
    TIOPort& gen1 = *device.AddPort<Port>();
    gen1.Name = "Generator 1 @D6";
    gen1.SetIsInput(false);
    pin(gen1, "Clock Source select", "SC1", 7, true);
    pin(gen1, "Mode select", "MD1", 3, true);
    pin(gen1, "Compare value", "CP1", 255, true);
    pin(gen1, "Ext. clock enable", "EC1", 255, true);
    pin(gen1, "Frequency {Hz]", "F1", 255, false);
    pin(gen1, "Pulse width [%]", "PW1", 255, false);
    TIOPort& gen2 = *device.AddPort<Port>();
    gen2.Name = "Generator 2 @D3 Pulse";
    gen2.SetIsInput(false);
    pin(gen2, "Timebase select", "TB2", 3, true);
    pin(gen2, "Time High", "TH2", 65535, true);
    pin(gen2, "Time Low", "TL2", 65535, true);
    pin(gen2, "Cont./Single shot", "CT2", kHigh, true);
    pin(gen2, "Trigger/ Sync", "|TG2", kHigh, true);
    pin(gen2, "Time high [s]", "TH2", 255, false);
    pin(gen2, "Time low [s]", "TL2", 255, false);
    pin(gen2, "Pulse width [%]", "PW2", 255, false);
    TIOPort& gen3 = *device.AddPort<Port>();
    gen3.Name = "Generator 3 @B3) 72KHz PWM";
    gen3.SetIsInput(false);
    pin(gen3, "Compare value", "CP3", 255, true);
    pin(gen3, "Pulse width [%]", "PW3", 255, false);
    device.OutputCount = 8;
    device.BuildFlatPinList();
    device.BaseAddress = 0;
    device.UpdatePorts();
}

std::int64_t rounded(TIOInterface& device, int port, int index)
{
    // A pin that does not exist counts as 0, so callers need no check of their own.
    const TPin* p = PinAt(*device.Ports.at(std::size_t(port)), index);
    return p ? RoundEven(p->GetValue()) : 0;
}

bool high(TIOInterface& device, int port, int index)
{
    const TPin* p = PinAt(*device.Ports.at(std::size_t(port)), index);
    return p && p->IsHigh();
}

void setPin(TIOInterface& device, int port, int index, Extended value)
{
    if (TPin* p = PinAt(*device.Ports.at(std::size_t(port)), index))
        p->SetValue(value);
}

void addCommonRows(TPropPage& page, FreqLogic& logic, std::int32_t& delay)
{
    page.AddCaptionRow("ADC VREF");
    page.AddComboRow("SOURCE", logic.refSource, CorvelReferenceItems(), 120);
    page.AddSpinRow("VREF [mV] ", logic.refVoltage, 0, 5300, 120);
    page.AddCaptionRow(Translate("Konfiguration"));
    page.AddCheckRow("B0 = RESET input (Counter)", logic.optB0Reset);
    page.AddCheckRow("B4 = ENABLE input (Counter) ", logic.optB4Enable);
    page.AddCheckRow("B1 = SYNC/TRG input (Generator 2)", logic.optB1Sync);
    page.AddCheckRow("D7 = CLOCK output (Gate)", logic.optD7Clock);
    page.AddCaptionRow(Translate("Optionen"));
    page.AddSpinRow("Request Delay [ms] ", delay, 0, 5300, 90);
}

void writeOptions(TWriter& w, const FreqLogic& logic, std::int32_t delay)
{
    // readOptions must take these seven values in the same order.
    w.WriteBoolean(logic.optB0Reset);
    w.WriteBoolean(logic.optB4Enable);
    w.WriteBoolean(logic.optB1Sync);
    w.WriteBoolean(logic.optD7Clock);
    w.WriteInteger(std::int32_t(delay));
    w.WriteInteger(std::int32_t(logic.refSource));
    w.WriteInteger(std::int32_t(logic.refVoltage));
}

void readOptions(TReader& r, FreqLogic& logic, std::int32_t& delay)
{
    logic.optB0Reset = r.ReadBoolean();
    logic.optB4Enable = r.ReadBoolean();
    logic.optB1Sync = r.ReadBoolean();
    logic.optD7Clock = r.ReadBoolean();
    delay = r.ReadInteger();
    logic.refSource = ReadCorvelReference(r);
    logic.refVoltage = r.ReadInteger();
}

// Falling edge since the previous command within this run.
bool fellSinceCommand(TIOInterface& device, int port, int index, RunEdge& edge)
{
    // The level is sampled only when a command is built, so a low pulse that starts and ends
    // between two commands is not seen.
    const TPin* p = PinAt(*device.Ports.at(std::size_t(port)), index);
    return p && edge.Feed(p->IsHigh()) == RunEdge::Falling;
}

std::uint32_t le32(const std::uint8_t* b)
{
    // Low byte first: 00 01 00 00 gives 256. Widening each byte before its shift keeps a high top
    // byte out of the sign bit of int.
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

bool pollDue(std::int64_t& lastPoll)
{
    const std::int64_t now = GetClock().PerformanceCounter();
    // A counter that ran backwards restarts the gap from now instead of holding polls back until
    // it catches up.
    if (now < lastPoll)
        lastPoll = now;
    const std::int64_t frequency = PerfFrequency();
    // Multiplying out avoids a rounded division: at 10 MHz, 150000 ticks are exactly the 15 ms and
    // give 150000000 on both sides. Without a usable frequency every poll is due.
    return frequency <= 0 || (now - lastPoll) * 1000 >= std::int64_t(kPollGapMs) * frequency;
}

} // namespace

Extended FreqGeneratorFrequency(int sc1, int md1, int cp1)
{
    // Compare value 255 stops the output in every mode, and so do clock selects outside 1 to 5.
    // Otherwise only mode 2 divides by the compare value: select 5 with compare 99 gives 18000 / 2
    // / 100 = 90 Hz.
    if (cp1 == 255)
        return 0;
    Extended base = 0;
    switch (sc1) {
    case 1:
        base = 18432000;
        break;
    case 2:
        base = 2304000;
        break;
    case 3:
        base = 288000;
        break;
    case 4:
        base = 72000;
        break;
    case 5:
        base = 18000;
        break;
    default:
        base = 0;
        break;
    }
    switch (md1) {
    case 0:
        return base / 512;
    case 1:
        return base / 2 / 255;
    case 2:
        return base / 2 / Extended(cp1 + 1);
    default:
        return base / 256;
    }
}

int FreqSignificantDigits(int gate, Extended f)
{
    // The gate picks a table column and the decade of f the row. Gates without a column give 7
    // digits, and a result of 0 tells ApplyReply not to round.
    if (f < 0.1L)
        return 7;
    int column = 0;
    switch (gate) {
    case 0:
        return 0;
    case 3:
    case 7:
        column = 0;
        break;
    case 15:
        column = 1;
        break;
    case 31:
        column = 2;
        break;
    case 63:
        column = 3;
        break;
    case 127:
        column = 4;
        break;
    case 255:
        column = 5;
        break;
    default:
        return 7;
    }
    static const int table[8][6] = {{5, 5, 5, 5, 5, 5}, {4, 4, 4, 4, 4, 4}, {3, 3, 3, 3, 3, 3},
                                    {2, 2, 2, 3, 3, 3}, {2, 2, 2, 3, 3, 4}, {3, 3, 4, 4, 4, 5},
                                    {3, 4, 4, 5, 5, 6}, {3, 4, 4, 4, 5, 7}};
    // Each decade from 1 up moves one row down, ending at row 7 for a million and more. 1500
    // passes 1, 10, 100 and 1000 and lands in row 4, which at gate 255 means 4 digits.
    int row = 0;
    for (Extended limit = 1; row < 7 && f >= limit; limit *= 10)
        ++row;
    return table[row][column];
}

std::array<std::uint8_t, kFreqCommandSize> FreqLogic::BuildCommand(TIOInterface& d, bool readOnly)
{
    std::array<std::uint8_t, kFreqCommandSize> c{};
    gateSelect = std::int32_t(rounded(d, kFreqCounter, kGT));
    const std::uint16_t dout = d.Ports.at(kFreqDigitalOut)->ReadWord16();
    // Outputs 0 to 4 take bits 3 to 7 and the gate is added below them: outputs 0 and 2 high with
    // gate 3 give 0x28 + 3 = 0x2B.
    c[0] = std::uint8_t(((dout << 3) & 0xF8) + (gateSelect & 0xFF));
    c[1] = std::uint8_t(rounded(d, kFreqGen1, kCP1) & 0xFF);
    c[2] = std::uint8_t(rounded(d, kFreqGen3, kCP3) & 0xFF);
    // The edge is fed before the pending flag is looked at. The other way round, || would skip
    // Feed and the remembered level would go stale.
    const bool reset = fellSinceCommand(d, kFreqCounter, kRES, resetEdge) || resetPending;
    resetInFlight = reset;
    resetPending = false;
    // Clock select 5, a reset, mode 2 and timebase 1 pack to 5 + 8 + 32 + 64 = 0x6D.
    c[3] = std::uint8_t((rounded(d, kFreqGen1, kSC1) & 7) | (reset ? 0x08 : 0) |
                        ((rounded(d, kFreqGen1, kMD1) & 3) << 4) | ((rounded(d, kFreqGen2, kTB2) & 3) << 6));
    // Both times are cut to 16 bits and sent low byte first: 1000 becomes E8 03.
    const auto th = std::uint16_t(rounded(d, kFreqGen2, kTH2) & 0xFFFF);
    const auto tl = std::uint16_t(rounded(d, kFreqGen2, kTL2) & 0xFFFF);
    c[4] = std::uint8_t(th & 0xFF);
    c[5] = std::uint8_t(th >> 8);
    c[6] = std::uint8_t(tl & 0xFF);
    c[7] = std::uint8_t(tl >> 8);
    const bool trigger = fellSinceCommand(d, kFreqGen2, kTG2, triggerEdge) || triggerPending;
    triggerInFlight = trigger;
    triggerPending = false;
    // Bit 5 is inverted: it is set while EC1 is low. Bit 7 carries digital output 5, which has no
    // room in byte 0.
    c[8] = std::uint8_t((optB0Reset ? 0x01 : 0) | (optB1Sync ? 0x02 : 0) | (optB4Enable ? 0x04 : 0) |
                        (high(d, kFreqGen2, kCT2) ? 0x08 : 0) | (trigger ? 0x10 : 0) |
                        (high(d, kFreqGen1, kEC1) ? 0 : 0x20) | (optD7Clock ? 0x40 : 0) |
                        (high(d, kFreqDigitalOut, 5) ? 0x80 : 0));
    c[9] = std::uint8_t(CorvelReferenceCode(refSource) + (readOnly ? 0x80 : 0));

    // The generators as the command sets them.
    const int sc1 = c[3] & 7, md1 = (c[3] >> 4) & 3, tb2 = c[3] >> 6;
    const int cp1 = c[1], cp3 = c[2];
    setPin(d, kFreqGen1, kF1, FreqGeneratorFrequency(sc1, md1, cp1));
    // Modes 1 and 3 take the width from the compare value, where 64 gives 25 %; the other modes
    // show 50 %.
    setPin(d, kFreqGen1, kPW1,
           md1 == 1 || md1 == 3 ? Extended(RoundEven(Extended(cp1) / 255.0L * 100.0L)) : 50.0L);
    static const Extended timeBases[4] = {0.000125L, 0.0005L, 0.005L, 0.5L};
    // One time of 0 is enough to clear all three displays. With timebase 0, a high time of 1000
    // and a low time of 3000 show 0.125 s, 0.375 s and 25 %.
    if (th != 0 && tl != 0) {
        setPin(d, kFreqGen2, kTH2s, Extended(th) * timeBases[tb2]);
        setPin(d, kFreqGen2, kTL2s, Extended(tl) * timeBases[tb2]);
        setPin(d, kFreqGen2, kPW2, Extended(RoundEven(Extended(th) / Extended(th + tl) * 100.0L)));
    } else {
        setPin(d, kFreqGen2, kTH2s, 0);
        setPin(d, kFreqGen2, kTL2s, 0);
        setPin(d, kFreqGen2, kPW2, 0);
    }
    setPin(d, kFreqGen3, kPW3, Extended(RoundEven(Extended(cp3) / 255.0L * 100.0L)));
    return c;
}

void FreqLogic::Answered(bool answered)
{
    if (!answered) {
        // Edges that were under way become pending again, so the next command repeats them; flags
        // already pending are kept.
        resetPending = resetPending || resetInFlight;
        triggerPending = triggerPending || triggerInFlight;
    }
    resetInFlight = triggerInFlight = false;
}

void FreqLogic::Restart()
{
    // Forgets the levels and edges of the previous run, so its last pin state cannot pass for an
    // edge in this one.
    resetEdge.Reset();
    triggerEdge.Reset();
    resetPending = triggerPending = false;
    resetInFlight = triggerInFlight = false;
}

void FreqLogic::ApplyReply(TIOInterface& d, const std::uint8_t* r) const
{
    // Timestamps and count fill bytes 0 to 15, the inputs start at 16, the gate is byte 19 and the
    // ADC readings start at 20.
    const std::uint32_t t0 = le32(r), t1 = le32(r + 4), t2 = le32(r + 8), count = le32(r + 12);
    const int gate = r[19];
    // Unsigned subtraction survives a wrapped timestamp: from 0xFFFFFFF0 to 0x10 is 32 ticks. A
    // difference of 72 gives 0.001 s.
    const Extended period = Extended(std::uint32_t(t1 - t0)) / kTimeBase * 256.0L;
    const Extended elapsed = Extended(std::uint32_t(t2 - t1)) / kTimeBase * 256.0L;
    Extended f = 0;
    // The gate counts in hundredths of a second, so 310 pulses at gate 31 give 1000 Hz. A measured
    // period, when there is one, replaces this value.
    if (gate != 0)
        f = Extended(count) / (Extended(gate) / 100.0L);
    if (period > 0)
        f = 1.0L / period;
    // Once more than ten periods have elapsed F shows 0, while f itself is kept for the T and TE
    // pins below.
    if (elapsed > 10.0L * period) {
        setPin(d, kFreqCounter, kF, 0);
    } else {
        const int digits = FreqSignificantDigits(gate, f);
        setPin(d, kFreqCounter, kF, digits > 0 ? RoundSignificant(digits, f) : f);
    }
    setPin(d, kFreqCounter, kCNT, gate == 0 ? Extended(count) : 0);
    // Without a frequency there is no reciprocal to form: T becomes 0 and TE keeps its previous
    // value.
    if (f != 0) {
        setPin(d, kFreqCounter, kT, 1.0L / f);
        setPin(d, kFreqCounter, kTE, elapsed);
    } else {
        setPin(d, kFreqCounter, kT, 0);
    }
    ApplyAdcReadings(*d.Ports.at(kFreqAdc), r + 20, false, refVoltage);
    ApplyPortixInputs(*d.Ports.at(kFreqReadB), *d.Ports.at(kFreqReadB + 1), *d.Ports.at(kFreqReadB + 2), r + 16);
}

// ---- USB ----------------------------------------------------------------------------------------------------

void TZetrixFreq::Create()
{
    inherited::Create();
    Name = "Zetrix Pondra / FREQ";
    addFreqPorts<TFreqSerialPort>(*this);
}

void TZetrixFreq::ConfigurePort()
{
    const auto port = SharedComPort();
    // A selected port is given up before the line is configured. The catch does not return, so the
    // line settings are applied after a failure too.
    try {
        if (port->Port() != 0)
            port->SetPort(0);
        port->SetDozavIZI(false);
    } catch (const std::exception&) {
        // Left closed, as a port that does not open.
    }
    ConfigurePondraLine(*port);
}

void TZetrixFreq::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    addCommonRows(*Dialog, Logic, RequestDelay);
}

void TZetrixFreq::writeToStream(TWriter& w)
{
    // Calls TIOInterface's writer by name instead of the inherited one and stores the COM number
    // itself; readFromStream mirrors this.
    TIOInterface::writeToStream(w);
    w.WriteInteger(std::int32_t(ComNumber()));
    writeOptions(w, Logic, RequestDelay);
}

void TZetrixFreq::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    const std::int32_t com = ReadComNumber(r);
    readOptions(r, Logic, RequestDelay);
    SelectComPort(com);
    UpdatePorts();
}

void TZetrixFreq::SimStart()
{
    inherited::SimStart();
    Waiting = false;
    Logic.Restart();
    // Every command carries every output: the first step's command writes what the circuit computed in it.
    LastCommand = kCorvelDueNow;
    SettlePondraPort(*SharedComPort());
}

void TZetrixFreq::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (Busy || !Running || !port->IsOpen())
        return;
    const std::uint32_t now = GetClock().TickCount();
    if (!Waiting) {
        if (!CorvelDue(now, LastCommand, RequestDelay, 0))
            return;
        // Stamped before the write, so a failed write is tried again only after the request delay.
        LastCommand = now;
        Command = Logic.BuildCommand(*this, false);
        if (port->Write(Command.data(), kFreqCommandSize) != kFreqCommandSize) {
            Logic.Answered(false);
            return;
        }
        Waiting = true;
        m_sentTick = now;
        return;
    }
    if (!pollDue(LastPoll))
        return;
    // Nothing is read until the whole reply is queued, so a step does not wait for missing bytes.
    if (port->InQueCount() >= kFreqReplySize) {
        std::array<std::uint8_t, kFreqReplySize> reply{};
        const bool read = port->Read(reply.data(), kFreqReplySize) == kFreqReplySize;
        if (read)
            Logic.ApplyReply(*this, reply.data());
        Logic.Answered(read);
        Waiting = false;
    } else if (std::uint32_t(now - m_sentTick) >= kReplyTimeoutMs) {
        // The bytes of a partial reply are discarded, or they would be taken for the start of the
        // next one. The unsigned difference above stays right when the tick count wraps.
        port->PurgeIn();
        Logic.Answered(false);
        Waiting = false;
    }
    // Taken at the end, so the gap runs from the finished poll.
    LastPoll = GetClock().PerformanceCounter();
}

// ---- network ------------------------------------------------------------------------------------------------

void TZetrixFreqNet::Create()
{
    inherited::Create();
    Name = "Corvel / FREQ";
    addFreqPorts<TFreqNetPort>(*this);
}

void TZetrixFreqNet::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(CorvelPortList(*this));
    if (!Dialog)
        return;
    Link.AddRows(*Dialog, 3);
    addCommonRows(*Dialog, Logic, RequestDelay);
    Dialog->AddCheckRow(ProhibitWriteCaption(), ProhibitWrite);
}

void TZetrixFreqNet::ApplyConfig()
{
    inherited::ApplyConfig();
    Link.Apply();
}

void TZetrixFreqNet::writeToStream(TWriter& w)
{
    // Base data, link, options and the write lock follow each other without tags; readFromStream
    // depends on this order.
    inherited::writeToStream(w);
    Link.Write(w);
    writeOptions(w, Logic, RequestDelay);
    w.WriteBoolean(ProhibitWrite);
}

void TZetrixFreqNet::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Link.Read(r);
    readOptions(r, Logic, RequestDelay);
    ProhibitWrite = r.ReadBoolean();
    UpdatePorts();
}

void TZetrixFreqNet::SimStart()
{
    Link.PointClient();
    inherited::SimStart();
    Waiting = false;
    Logic.Restart();
    CorvelRestartPacing(LastCommand, BackOff);
    SleepMs(kStartDelayMs);
}

void TZetrixFreqNet::MachEsJetzt()
{
    if (Busy || !Running)
        return;
    if (!Waiting) {
        const std::uint32_t now = CorvelMsClock();
        if (!CorvelDue(now, LastCommand, RequestDelay, BackOff))
            return;
        LastCommand = now;
        // The write lock only marks the command as read-only; outputs and edges are packed all the
        // same.
        Command = Logic.BuildCommand(*this, ProhibitWrite);
        if (CorvelSendRequest(Link.Client, Command.data(), kFreqCommandSize, kFreqReplySize)) {
            Waiting = true;
        } else {
            // No reply is awaited after a failed send, so the edges go back to pending at once and
            // the back-off delays the next attempt.
            Logic.Answered(false);
            BackOff = kCorvelBackOffMs;
        }
        return;
    }
    if (!pollDue(LastPoll))
        return;
    std::array<std::uint8_t, kFreqReplySize> reply{};
    // Unlike on the serial port, one failed receive ends the exchange; the same command is not
    // polled for again.
    if (CorvelReceiveReply(Link.Client, reply.data(), kFreqReplySize)) {
        Logic.ApplyReply(*this, reply.data());
        Logic.Answered(true);
        BackOff = 0;
    } else {
        Logic.Answered(false);
        BackOff = kCorvelBackOffMs;
    }
    Waiting = false;
    LastPoll = GetClock().PerformanceCounter();
}

} // namespace mx
