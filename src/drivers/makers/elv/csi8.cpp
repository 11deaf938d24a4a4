/*
 * Runs the box as a two-phase state machine that MachEsJetzt moves on by one small step per call.
 * Phase 0 sends the output byte if it changed and then discards answer bytes until the closing 4;
 * phase 1 sends the request, gathers the answer in Received up to its 4 and sets the input pins
 * from it. The Waiting flag of the port being served holds the phase until receiveByte clears it,
 * and SimStart resets this state for each run.
 */
#include "drivers/makers/elv/csi8.h"

#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TELV_CSI8_DOUT_Port)
MX_CLASS_IMPL(TELV_CSI8_DIN_Port)
MX_CLASS_IMPL(TELV_CSI8)

namespace {

constexpr std::uint8_t kStart = 1;
constexpr std::uint8_t kEnd = 4;
constexpr std::uint8_t kEscape = 16;

void appendEscaped(std::string& frame, std::uint8_t b)
{
    // Unescaped, a data byte of 1 or 4 would look like the start or end of a frame. A 4 therefore
    // goes out as 16, 20, while a 5 goes out as it is.
    if (b == kStart || b == kEnd || b == kEscape) {
        frame += char(kEscape);
        frame += char(b + 16);
    } else {
        frame += char(b);
    }
}

} // namespace

void TELV_CSI8_DOUT_Port::Create()
{
    inherited::Create();
    Name = TranslateU("Ausgänge");
    SetIsInput(false);
    for (int n = 1; n <= 8; ++n)
        AddPin(Translate("Ausgang") + " " + std::to_string(n), "OUT" + std::to_string(n), 0, kHigh, false);
}

void TELV_CSI8_DIN_Port::Create()
{
    inherited::Create();
    Name = TranslateU("Eingänge");
    SetIsInput(true);
    for (int n = 1; n <= 8; ++n)
        AddPin(Translate("Eingang") + " " + std::to_string(n), "IN" + std::to_string(n), 0, kHigh, false);
}

void TELV_CSI8::Create()
{
    inherited::Create();
    Name = "ELV-CSI 8";
    DescriptionFilter = "ELV CSI 8";
    // outPort and inPort fetch the ports by index with an unchecked cast, so the output port has
    // to be added first.
    AddPort<TELV_CSI8_DOUT_Port>();
    AddPort<TELV_CSI8_DIN_Port>();
    OutputCount = 8;
    BuildFlatPinList();
    UpdatePorts();
}

TELV_CSI8_DOUT_Port& TELV_CSI8::outPort() const
{
    return static_cast<TELV_CSI8_DOUT_Port&>(*Ports.at(0));
}

TELV_CSI8_DIN_Port& TELV_CSI8::inPort() const
{
    return static_cast<TELV_CSI8_DIN_Port&>(*Ports.at(1));
}

std::string TELV_CSI8::OutputFrame(std::uint8_t b)
{
    std::string frame{char(kStart), 'A'};
    appendEscaped(frame, b);
    // The second byte is the first with bit 6 flipped and needs its own escaping: 68 goes out
    // plain, but 68 ^ 64 = 4 becomes 16, 20.
    appendEscaped(frame, std::uint8_t(b ^ 64));
    frame += char(kEnd);
    return frame;
}

void TELV_CSI8::SimStart()
{
    Inert = !CheckD2XX();
    if (Inert)
        return;
    inherited::SimStart();
    if (Handle) {
        const D2xxApi& api = D2xx();
        api.Reset(Handle);
        api.Timeouts(Handle, 100, 100);
        api.Baud(Handle, 38400);
        api.DataCharacteristics(Handle, 8, 2, 1);
        api.PurgeQueues(Handle, kFtPurgeTx);
        api.PurgeQueues(Handle, kFtPurgeRx);
    }
    // Bytes left from an earlier run would stand before the new answer, whose state is read from
    // the front.
    Received.clear();
    outPort().Waiting = false;
    outPort().Sent.Forget();
    inPort().Waiting = false;
    Phase = 1;
}

bool TELV_CSI8::sendBytes(const std::string& bytes)
{
    if (!Handle)
        return false;
    for (char c : bytes) { // one call per byte
        std::uint32_t written = 0;
        if (D2xx().WriteBytes(Handle, std::string(1, c), &written) != kFtOk || written != 1)
            return false;
    }
    return true;
}

void TELV_CSI8::receiveByte()
{
    if (!Running || !Handle)
        return;
    std::string got;
    D2xx().ReadBytes(Handle, 1, got);
    // With nothing received Waiting stays set, so the next step reads again.
    if (got.empty())
        return;
    const auto b = std::uint8_t(got[0]);
    if (Phase == 0) {
        if (b == kEnd)
            outPort().Waiting = false;
        return;
    }
    Received += char(b);
    if (b != kEnd) {
        DropOverlong(Received, kCsi8AnswerBound); // noise without the closing 4
        return;
    }
    // The closing 4 is already in Received here. The answer 16, 32, 4 gives state 16, which sets
    // Pin(4) high and the other seven low.
    auto state = std::uint8_t(Received[0]);
    if (state == kEscape && Received.size() > 1) {
        switch (std::uint8_t(Received[1])) {
        case 17: state = 1; break;
        case 20: state = 4; break;
        case 32: state = 16; break;
        default: break;
        }
    }
    for (int i = 0; i < 8; ++i)
        inPort().Pin(i).SetValue((state >> i) & 1 ? kHigh : kLow);
    inPort().Waiting = false;
    Received.clear();
}

void TELV_CSI8::MachEsJetzt()
{
    if (!Running || !IntervalElapsed(10))
        return;
    if (Phase == 0) {
        TELV_CSI8_DOUT_Port& out = outPort();
        if (out.Waiting) {
            receiveByte();
        } else {
            // A frame the box did not take is not waited for; the next output phase sends it again.
            out.Sent.Update(std::uint8_t(out.ReadWord16() & 0xFF), [&](std::uint8_t b) {
                out.Waiting = sendBytes(OutputFrame(b));
                return out.Waiting;
            });
        }
        // An unchanged byte leaves Waiting false, so the phase ends in this same step.
        if (!out.Waiting)
            Phase = 1;
    } else {
        TELV_CSI8_DIN_Port& in = inPort();
        if (in.Waiting) {
            receiveByte();
        } else {
            // A request that did not leave is not waited for: the next input phase asks again.
            in.Waiting = sendBytes(std::string{char(kStart), 'D', 'E', char(kEnd)});
        }
        // A failed request also ends the phase, so the outputs still get their turn.
        if (!in.Waiting)
            Phase = 0;
    }
}

} // namespace mx
