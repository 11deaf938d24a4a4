/*
 * Drives a power supply over a serial line with three-byte frames, using a set port that talks and
 * a read-back port that listens. In each step the set port first asks for the supply's type and,
 * if replies came lately, goes on with key lock, queries, limits, voltage and a changed output
 * switch. The read-back port turns replies into pin values and refills ReplyCounter, which the set
 * port counts down; that counter and SupplyType are the state the two share. The device object
 * builds and links both ports, and at stop it sends closing frames on a port of its own.
 */
#include "drivers/instruments/supplies/psp_supply.h"

#include <cmath>
#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "drivers/instruments/supplies/lab_supplies.h"
#include "io/io_services.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TPSVCGetPort)
MX_CLASS_IMPL(TPSVCSetPort)
MX_CLASS_IMPL(TPSVC)

namespace {

// The command is the first byte of a frame in both directions: the read-back port recognises a
// reply by the code of its query, which it does for kVoltage, kCurrent, kStatus and kType.
enum : std::uint8_t {
    kSetVoltage = 0xAA,
    kOutput = 0xAB,
    kSetCurrentLimit = 0xAC,
    kSetVoltageLimit = 0xAD,
    kVoltage = 0xAE,
    kCurrent = 0xAF,
    kKeyLock = 0xB0,
    kStatus = 0xB1,
    kType = 0xB2,
};

constexpr int kFrameWaitMs = 100;

} // namespace

// The value 1234 (0x04D2) under kSetVoltage becomes the bytes AA 04 D2.
std::string PspFrame(std::uint8_t command, std::uint16_t value)
{
    std::string f;
    f += char(command);
    f += char(value >> 8);
    f += char(value & 0xFF);
    return f;
}

const PspScaling& PspScalingOf(int type)
{
    static const PspScaling kTable[] = {
        {500, 100, 10, 100, 100, 100, 1000}, // none reported
        {40, 5, 10, 100, 100, 100, 1000},
        {20, 10, 20, 50, 200, 200, 500},
        {80, 2.5L, 10, 100, 100, 100, 1000},
    };
    // A type outside 1..3 falls back to row 0, so the index never leaves the table.
    return kTable[type >= 1 && type <= 3 ? type : 0];
}

// ---- read-back port ---------------------------------------------------------------------------------------

void TPSVCGetPort::Create()
{
    inherited::Create();
    Name = "READ";
    FreePins();
    AddPin("U", "U", 0, kHigh, false);
    AddPin("I", "I", 0, kHigh, false);
    AddPin("TEMP PROTECTION", "TP", 0, kHigh, false).DriverFlags[2] = 1;
    AddPin("DEVICE ID", "DEV", 0, kHigh, false);
    AddPin("ERROR", "ERR", 0, kHigh, false).DriverFlags[2] = 1;
    SetIsInput(true);
}

void TPSVCGetPort::SimStart()
{
    ReplyCounter = 0;
    inherited::SimStart();
    // Left-over bytes would shift the three-byte grid in which the replies are read, so the queue
    // is emptied first.
    if (SupplyPortOpen(*this))
        comm->PurgeIn();
}

void TPSVCGetPort::MachEsJetzt()
{
    if (ReplyCounter != 0) {
        Pin(4).SetValue(0);
    } else {
        // Without a recent reply the readings, the temperature flag and the type show 0; pin 4 is
        // left to the set port, which raises it.
        for (int n = 0; n < 4; ++n)
            Pin(n).SetValue(0);
    }
    if (!SupplyPortOpen(*this) || !Running)
        return;
    const PspScaling* scaling = &PspScalingOf(SupplyType);
    // Only whole frames are taken; one or two bytes stay in the queue until the rest has come.
    while (Running && comm->InQueCount() >= 3) {
        std::uint8_t f[3];
        if (comm->Read(f, 3) != 3)
            break;
        const unsigned value = unsigned(f[1]) * 256u + f[2];
        switch (f[0]) {
        case kVoltage:
            Pin(0).SetValue(Extended(value) / scaling->voltageReadDivisor);
            break;
        case kCurrent:
            Pin(1).SetValue(Extended(value) / scaling->currentReadDivisor);
            break;
        case kStatus:
            Pin(2).SetValue(f[1] == 1 ? kHigh : kLow);
            break;
        case kType:
            if (f[1] >= 1 && f[1] <= 3) {
                SupplyType = f[1];
                // Switched at once, so a voltage frame behind this one in the queue already gets
                // the new scaling: raw 1234 is 12.34 for type 1 but 6.17 for type 2.
                scaling = &PspScalingOf(SupplyType);
            }
            Pin(3).SetValue(SupplyType);
            break;
        default:
            // This also skips the refill below, so such a frame does not count as an answer.
            continue; // an unlisted frame is dropped
        }
        ReplyCounter = kPspReplySteps;
    }
}

// ---- set port ---------------------------------------------------------------------------------------------

void TPSVCSetPort::Create()
{
    inherited::Create();
    Name = "WRITE";
    FreePins();
    AddPin("U out", "UO", 0, kHigh, false);
    AddPin("U max", "UM", 0, kHigh, false);
    AddPin("I  max", "IM", 0, kHigh, false);
    AddPin("OUTPUT ENABLE", "OE", 0, kHigh, false).DriverFlags[2] = 1;
    AddPin("KEYLOCK", "LCK", 0, kHigh, false).DriverFlags[2] = 1;
    SetIsInput(false);
}

void TPSVCSetPort::SimStart()
{
    inherited::SimStart();
    // Done before the port check, so the switch state is unknown even when the run starts with the
    // port closed.
    Output.Forget();
    if (!SupplyPortOpen(*this))
        return;
    comm->PurgeIn();
    SleepMs(20);
}

bool TPSVCSetPort::send(std::uint8_t command, std::uint16_t value, bool* reached)
{
    const std::string frame = PspFrame(command, value);
    const bool went = comm->Write(frame) == int(frame.size());
    if (reached)
        *reached = went;
    // The pause follows each frame, so a full step of eight or nine frames takes about 0.8 to 0.9
    // s.
    WaitMs(kFrameWaitMs);
    return Running;
}

std::uint16_t TPSVCSetPort::limitedValue(int pin, Extended max, Extended factor)
{
    TPin& p = Pin(pin);
    const Extended x = p.GetValue();
    // Written as a negation so that NaN, which fails every ordered comparison, also ends at 0.
    // With type 1, a voltage limit of 45 is set back to 40 on the pin and yields 40 * 10 = 400.
    if (!(x >= 0))
        p.SetValue(0);
    else if (x > max)
        p.SetValue(max);
    const std::int64_t n = RoundEven(p.GetValue() * factor);
    return std::uint16_t(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n);
}

void TPSVCSetPort::MachEsJetzt()
{
    TPSVCGetPort& rb = *ReadBack;
    // Counts down from kPspReplySteps since the last reply; the error pin rises on the step from 1
    // to 0.
    if (rb.ReplyCounter > 0) {
        --rb.ReplyCounter;
        if (rb.ReplyCounter == 0)
            rb.Pin(4).SetValue(kHigh);
    }
    if (!SupplyPortOpen(*this)) {
        rb.ReplyCounter = 0;
        rb.Pin(4).SetValue(kHigh);
        return;
    }
    if (!send(kType, 0))
        return;
    if (rb.ReplyCounter == 0)
        return; // a silent supply is only asked for its type
    // 0x100 puts a 1 into the high byte of the value, the byte in which the status reply also
    // carries its flag.
    if (!send(kKeyLock, Pin(4).IsHigh() ? 0x100 : 0))
        return;
    for (std::uint8_t query : {kVoltage, kCurrent, kStatus})
        if (!send(query, 0))
            return;
    const PspScaling& s = PspScalingOf(rb.SupplyType);
    if (!send(kSetVoltageLimit, limitedValue(1, s.voltageClamp, s.voltageLimitFactor)))
        return;
    if (!send(kSetCurrentLimit, limitedValue(2, s.currentClamp, s.currentLimitFactor)))
        return;
    if (!send(kSetVoltage, limitedValue(0, s.voltageClamp, s.voltageSetFactor)))
        return;
    const bool output = Pin(3).IsHigh();
    if (!Output.Differs(output))
        return;
    // The record is renewed only when the whole frame was written, so a switch that did not leave
    // still differs and is sent again by a later step.
    bool reached = false;
    send(kOutput, output ? 0x100 : 0, &reached);
    if (reached)
        Output.Took(output);
}

// ---- device -----------------------------------------------------------------------------------------------

void TPSVC::Create()
{
    inherited::Create();
    Name = "PSP";
    BaseAddress = 0;
    GeneralHelpTopic = true;
    FreePorts();
    auto* set = AddPort<TPSVCSetPort>();
    // The set port uses ReadBack without a check, so it is linked here. The order of the two calls
    // matters too, as SetPort() and GetPort() take ports 0 and 1.
    set->ReadBack = AddPort<TPSVCGetPort>();
    BuildFlatPinList();
    UpdatePorts();
}

void TPSVC::ConfigurePort()
{
    SetSupplyLine(*this, TBaudRate::br2400, false, false);
}

void TPSVC::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        Dialog->AddCheckRow("Auto OFF", AutoOff);
}

void TPSVC::writeToStream(TWriter& w)
{
    // Calls TIOInterface directly instead of the inherited method, so the COM number and AutoOff
    // follow right after that part; readFromStream must take them in the same order.
    TIOInterface::writeToStream(w);
    w.WriteInteger(std::int32_t(ComNumber()));
    w.WriteBoolean(AutoOff);
}

void TPSVC::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    SelectComPort(ReadComNumber(r));
    AutoOff = r.ReadBoolean();
    UpdatePorts();
    BuildFlatPinList();
}

void TPSVC::SimStart()
{
    inherited::SimStart();
}

void TPSVC::SimStop()
{
    const int com = ComNumber();
    inherited::SimStop();
    SleepMs(200);
    // The shared port is closed for every device now; the stop frames go out on a port of their own.
    {
        TCate port;
        try {
            port.SetBaudRate(TBaudRate::br2400);
            port.SetDatabits(TDataBits::_8);
            port.SetParity(TParity::None);
            port.SetStopbits(TStopBits::_1);
            port.SetMultimeter(false);
            port.SetDozavIZI(false);
            port.SetPort(com);
        } catch (const std::exception&) {
        }
        SleepMs(200);
        // If opening threw, this test skips the frames. Otherwise each frame goes out twice,
        // output off before the key release, and the stop lasts at least 0.8 s, or 1 s with
        // AutoOff.
        if (port.IsOpen()) {
            try {
                if (AutoOff)
                    for (int n = 0; n < 2; ++n) {
                        port.Write(PspFrame(kOutput, 0));
                        SleepMs(100);
                    }
                for (int n = 0; n < 2; ++n) {
                    port.Write(PspFrame(kKeyLock, 0));
                    SleepMs(100);
                }
            } catch (const std::exception&) {
                // A failing port at stop leaves the supply as it is.
            }
        }
        SleepMs(200);
    }
    SetPort().Output.Forget();
}

} // namespace mx
