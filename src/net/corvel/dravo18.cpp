/*
 * Keeps a local copy of the module's channel table and brings it in step with the module one frame
 * at a time. The operations go through exchange, which sends with SendFrame and then collects one
 * answer with ReadReply over whichever transport is set. Reads replace a block or a name with the
 * answer; writes send the table's content and then take the answered bytes back in its place, so
 * the table must be filled before a write. The static text functions turn the raw mode, parameter
 * and source bytes into what the user sees.
 */
#include "net/corvel/dravo18.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/numtext.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel.h"

namespace mx {

namespace {

struct ModeTexts {
    const char* de;
    const char* en;
};

// The index is the mode number held in Modes. isServoMode, isEdgeTriggered, ValueText and
// TriggerText repeat these numbers, so inserting or moving a row means changing them as well.
const ModeTexts kModes[kDravo18MaxMode + 1] = {
    {"DEAKTIVIERT", "DISABLED"},
    {"ADC-EINGANG", "ADC INPUT"},
    {"DIGITAL-EINGANG (5V-LOGIK)", "DIGITAL INPUT (5V LOGIC)"},
    {"DIGITAL-EINGANG (PULLUP)", "DIGITAL INPUT (PULLUP)"},
    {"DIGITAL-AUSGANG (5V-LOGIK)", "DIGITAL OUTPUT (5V LOGIC)"},
    {"PWM AUSGANG(8 BIT, 50 Hz)", "PWM OUTPUT(8 BIT, 50 Hz)"},
    {"SERVO-AUSGANG (PWM 50Hz; 1...2ms)", "SERVO OUTPUT (PWM 50Hz; 1...2ms)"},
    {"BLINK-AUSGANG (T = 2n * 100ms)", "BLINK OUTPUT (T = 2n * 100ms)"},
    {"BLINK-AUSGANG (T = 2n * 1s)", "BLINK OUTPUT (T = 2n * 1s)"},
    {"PULS-AUSGANG (TH = n * 100ms)", "PULSE OUTPUT (TH = n * 100ms)"},
    {"PULSE-AUSGANG (TH = (n * 1s)", "PULSE OUTPUT (TH = (n * 1s)"},
    {"PWM RAMPE AUFW\xC4RTS (1x)", "PWM UP  RAMP (ONE SHOT)"},
    {"PWM RAMPE AUFW\xC4RTS (DAUERND)", "PWM UP SWEEP (CONTINIOUS)"},
    {"SERVO RAMPE AUFW\xC4RTS(1x)", "SERVO UP RAMP (ONE SHOT)"},
    {"SERVO RAMPE AUFW\xC4RTS (DAUERND)", "SERVO UP  SWEEP (CONTINIOUS)"},
    {"PWM RAMPE ABW\xC4RTS (1x)", "PWM DOWN RAMP (ONE SHOT)"},
    {"PWM RAMPE ABW\xC4RTS (DAUERND)", "PWM DOWN SWEEP (CONTINIOUS)"},
    {"SERVO RAMPE ABW\xC4RTS (1x)", "SERVO DOWN RAMP (ONE SHOT)"},
    {"SERVO RAMPE (DAUERND)", "SERVO DOWN SWEEP (CONTINIOUS)"},
    {"PWM RAMPE AUF/AB (1x)", "PWM UP/DOWN RAMP (ONE SHOT)"},
    {"PWM RAMPE AUF/AB (DAUERND)", "PWM UP/DOWN SWEEP (CONTINIOUS)"},
    {"SERVO RAMPE AUF/AB (1x)", "SERVO UP/DOWN RAMPS (ONE SHOT)"},
    {"SERVO RAMPE AUF/AB (DAUERND)", "SERVO UP/DOWN SWEEPS (CONTINIOUS)"},
};

bool isServoMode(int mode)
{
    return mode == 6 || mode == 13 || mode == 14 || mode == 17 || mode == 18 || mode == 21 || mode == 22;
}

// True for the two pulse modes and the one-shot ramps, which are the odd numbers from 11 to 21;
// the continuous sweeps between them have no trigger.
bool isEdgeTriggered(int mode)
{
    switch (mode) {
    case 9:
    case 10:
    case 11:
    case 13:
    case 15:
    case 17:
    case 19:
    case 21:
        return true;
    default:
        return false;
    }
}

AnsiString trimmed(const AnsiString& s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == AnsiString::npos)
        return {};
    // Some character is not a space here, so the second search cannot fail; in "  AB " the text
    // runs from 2 to 3 and has length 2.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A value in seconds with one decimal and the system's separator.
AnsiString seconds(double value)
{
    return LocalizeDecimalSeparator(MachineNumberText(value, std::chars_format::fixed, 1)) + " s";
}

// Wire numbers start at 1 and the arrays at 0, so this check has to come before an index of wire -
// 1.
bool validWire(int wire)
{
    return wire >= 1 && wire <= kDravo18Channels;
}

} // namespace

TDravo18::TDravo18()
{
    for (auto& name : ChannelNames)
        name.fill(0);
}

// ---- texts ------------------------------------------------------------------------------------------------

AnsiString TDravo18::ChannelId(int wire)
{
    if (wire >= 1 && wire <= 6)
        return "B" + std::to_string(wire - 1);
    if (wire >= 7 && wire <= 12)
        return "C" + std::to_string(wire - 7);
    // The D lines begin at D2, so 13 - 11 gives D2 and 18 - 11 gives D7.
    if (wire >= 13 && wire <= 18)
        return "D" + std::to_string(wire - 11);
    return {};
}

bool TDravo18::ModeAllowed(int wire, int mode)
{
    if (wire == 0)
        return true;
    if (mode == 1)
        return wire >= 7 && wire <= 12;
    if (isServoMode(mode))
        return wire >= 13 && wire <= 18;
    return true;
}

AnsiString TDravo18::ModeName(int wire, int mode, bool shortForm, int language)
{
    if (!ModeAllowed(wire, mode))
        return "-";
    if (language != kGerman && language != kEnglish)
        return "-";
    // ModeAllowed lets unknown mode numbers through, so the table index is checked here.
    if (mode < 0 || mode > kDravo18MaxMode)
        return {};
    AnsiString text = language == kGerman ? kModes[mode].de : kModes[mode].en;
    // Without a bracket, find returns npos and the whole text stays. The cut drops the time unit,
    // so modes 7 and 8 read the same in short form.
    if (shortForm)
        text = trimmed(text.substr(0, text.find('(')));
    return text;
}

AnsiString TDravo18::ValueText(int mode, int p)
{
    const bool timed = mode >= 7 && mode <= 10;
    if (timed && p == 0)
        return "---";
    switch (mode) {
    case 1:
        return "MSB=" + std::to_string(p);
    case 2:
    case 3:
    case 4:
        return p != 0 ? "HIGH" : "LOW";
    case 5:
        return "VAL=" + std::to_string(p);
    case 6:
        return "POS=" + std::to_string(p);
    case 7:
        // The parameter is half a period in tenths of a second: 5 gives T=1.0 s here and T=10.0 s
        // in mode 8, which counts whole seconds.
        return "T=" + seconds(2.0 * p / 10.0);
    case 8:
        return "T=" + seconds(2.0 * p);
    case 9:
        return "TH=" + seconds(p / 10.0);
    case 10:
        return "TH=" + seconds(p);
    default:
        if (mode >= 11 && mode <= kDravo18MaxMode)
            return "D=" + seconds(p + 1.0);
        return {};
    }
}

AnsiString TDravo18::TriggerText(int mode, int source, int language)
{
    if (source < 0 || source > 6)
        return {};
    if (mode == 5 || mode == 6) {
        if (source == 0)
            return "Software";
        // Source 0 is the software, so source 1 becomes ADC0 on C0 and source 6 ADC5 on C5.
        const AnsiString k = std::to_string(source - 1);
        return "ADC" + k + " (C" + k + ")";
    }
    if (isEdgeTriggered(mode)) {
        if (source == 0)
            return "Software";
        const char* suffix = language == kEnglish ? " falling" : language == kGerman ? " fallend" : "";
        return "B" + std::to_string(source - 1) + suffix;
    }
    return {};
}

// ---- names ------------------------------------------------------------------------------------------------

AnsiString TDravo18::ChannelName(int wire) const
{
    if (!validWire(wire))
        return {};
    const auto& field = ChannelNames[std::size_t(wire - 1)];
    AnsiString name;
    // The last byte is left out, so a name that came from the module without a terminator still
    // ends inside the field.
    for (int i = 0; i < kDravo18NameSize - 1 && field[std::size_t(i)] != 0; ++i)
        name += char(field[std::size_t(i)]);
    return name;
}

void TDravo18::SetChannelName(int wire, const AnsiString& name)
{
    if (!validWire(wire))
        return;
    auto& field = ChannelNames[std::size_t(wire - 1)];
    // Clearing first removes the tail of a longer old name and leaves the last byte zero as
    // terminator.
    field.fill(0);
    std::memcpy(field.data(), name.data(), std::min<std::size_t>(name.size(), kDravo18NameSize - 1));
}

// ---- transport --------------------------------------------------------------------------------------------

bool TDravo18::SendFrame(const Dravo18Frame& request)
{
    bool ok = false;
    if (ComPort) {
        try {
            // Bytes left over from an earlier exchange would otherwise be read as the start of
            // this reply.
            ComPort->PurgeIn();
            ok = ComPort->Write(request.data(), kDravo18FrameSize) == kDravo18FrameSize;
            // Cleared even after a short write; the ReadReply that follows in exchange settles the
            // outcome.
            NoResponse = false;
        } catch (const std::exception&) {
            NoResponse = true;
            return false;
        }
    } else if (Client) {
        ok = CorvelSendRequest(*Client, request.data(), kDravo18FrameSize, kDravo18FrameSize);
    } else {
        NoResponse = true;
        return false;
    }
    SleepMs(kDravo18SendPauseMs);
    return ok;
}

bool TDravo18::ReadReply(Dravo18Frame& reply)
{
    bool ok = false;
    if (ComPort) {
        try {
            ComPort->SetReadTimeout(kDravo18SerialReadTimeoutMs);
            // A partial serial read stays in this buffer, and the caller's frame changes only when
            // all 20 bytes came.
            Dravo18Frame buffer{};
            ok = ComPort->Native().ReadWait(buffer.data(), kDravo18FrameSize) == kDravo18FrameSize;
            if (ok)
                reply = buffer;
        } catch (const std::exception&) {
            ok = false;
        }
    } else if (Client) {
        ok = CorvelReceiveReply(*Client, reply.data(), kDravo18FrameSize);
    }
    // With no transport ok is still false, so that counts as no response too.
    NoResponse = !ok;
    return ok;
}

bool TDravo18::exchange(char letter, std::uint8_t byte1, const std::uint8_t* data, Dravo18Frame& reply, int pause)
{
    // Zeroed, so a request without data carries 18 zero bytes behind the letter and the channel
    // byte.
    Dravo18Frame request{};
    request[0] = std::uint8_t(letter);
    request[1] = byte1;
    if (data)
        std::memcpy(request.data() + 2, data, kDravo18Channels);
    // The result is ignored because the reply alone decides whether the exchange succeeded.
    SendFrame(request);
    if (pause > 0)
        SleepMs(pause);
    return ReadReply(reply);
}

// ---- operations -------------------------------------------------------------------------------------------

bool TDravo18::ReadName(int wire)
{
    if (!validWire(wire))
        return false;
    Dravo18Frame reply{};
    if (!exchange('O', std::uint8_t(wire), nullptr, reply))
        return false;
    std::memcpy(ChannelNames[std::size_t(wire - 1)].data(), reply.data() + 2, kDravo18NameSize);
    return true;
}

bool TDravo18::WriteName(int wire)
{
    if (!validWire(wire))
        return false;
    Dravo18Frame reply{};
    if (!exchange('N', std::uint8_t(wire), ChannelNames[std::size_t(wire - 1)].data(), reply))
        return false;
    std::memcpy(ChannelNames[std::size_t(wire - 1)].data(), reply.data() + 2, kDravo18NameSize);
    return true;
}

namespace {

// The callers run exchange in the argument list. This works in either evaluation order because
// reply is a reference, already filled when the body reads it.
bool takeBlock(bool ok, const Dravo18Frame& reply, std::array<std::uint8_t, kDravo18Channels>& block)
{
    if (ok)
        std::memcpy(block.data(), reply.data() + 2, kDravo18Channels);
    return ok;
}

} // namespace

bool TDravo18::ReadModes()
{
    Dravo18Frame reply{};
    return takeBlock(exchange('E', 0, nullptr, reply), reply, Modes);
}

// All 18 modes go out whichever wire is named, and the answer replaces all 18, so the whole block
// should be current before the call.
bool TDravo18::WriteModes(int wire)
{
    Dravo18Frame reply{};
    return takeBlock(exchange('D', std::uint8_t(wire), Modes.data(), reply), reply, Modes);
}

bool TDravo18::ReadParams()
{
    Dravo18Frame reply{};
    return takeBlock(exchange('T', 0, nullptr, reply), reply, Params);
}

bool TDravo18::WriteParams(int wire)
{
    Dravo18Frame reply{};
    return takeBlock(exchange('S', std::uint8_t(wire), Params.data(), reply), reply, Params);
}

bool TDravo18::ReadSources()
{
    Dravo18Frame reply{};
    return takeBlock(exchange('G', 0, nullptr, reply), reply, Sources);
}

bool TDravo18::WriteSources(int wire)
{
    Dravo18Frame reply{};
    return takeBlock(exchange('F', std::uint8_t(wire), Sources.data(), reply), reply, Sources);
}

bool TDravo18::ReadVref()
{
    Dravo18Frame reply{};
    if (!exchange('W', 0, nullptr, reply))
        return false;
    // The answer sits in the second byte, not in the data. The limit turns the module's code 3
    // into table value 2, while 0 and 1 pass unchanged.
    Vref = std::min<std::uint8_t>(reply[1], 2);
    return true;
}

bool TDravo18::WriteVref()
{
    // The module's code for 1.1 V is 3; the table keeps the code until the module is read again.
    if (Vref == 2)
        Vref = 3;
    Dravo18Frame reply{};
    return exchange('V', Vref, nullptr, reply);
}

bool TDravo18::SaveAndExit()
{
    Dravo18Frame reply{};
    const bool ok = exchange('Y', 0, nullptr, reply, kDravo18SavePauseMs);
    // A missing answer to the save is not kept as a communication failure; only the return value
    // tells of it. Exit, in contrast, leaves NoResponse set.
    NoResponse = false;
    return ok;
}

bool TDravo18::Exit()
{
    Dravo18Frame reply{};
    return exchange('X', 0, nullptr, reply, kDravo18ExitPauseMs);
}

void TDravo18::ReadAll()
{
    for (int index = 0; index < kDravo18Channels; ++index) {
        // A failed name does not stop the loop, so afterwards NoResponse speaks for the last
        // channel only.
        ReadName(index + 1);
        if (Progress) {
            // Runs from 100 / 17, rounded to 6, up to 1800 / 17, rounded to 106, so the receiver
            // must accept values above 100.
            Progress(int(std::lround((index * 100.0 + 100.0) / 17.0)));
            for (int i = 0; i < kDravo18PumpsPerChannel; ++i)
                PumpMessages();
        }
    }
    if (Progress)
        Progress(0);
}

} // namespace mx
