#include "components/system/bt_i2c_master.h"

#include <algorithm>
#include <utility>

#include "components/system/i2c_program.h"
#include "core/stream.h"
#include "platform/clock.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBT_I2C_Master)

namespace {

// Every master runs inside the step on the main thread, so a plain flag is enough.
bool g_busBusy = false;

I2CEditorHook& EditorHook()
{
    static I2CEditorHook hook;
    return hook;
}

constexpr const char* kTypeName = "I²C Master";

} // namespace

I2CEditorHook SetI2CEditorHook(I2CEditorHook hook)
{
    return std::exchange(EditorHook(), std::move(hook));
}

bool TBT_I2C_Master::BusBusy()
{
    return g_busBusy;
}
namespace {
constexpr int kBusInputs = 6;
constexpr int kBusOutputs = 5;
} // namespace

void TBT_I2C_Master::SetBusBusy(bool busy)
{
    g_busBusy = busy;
}

void TBT_I2C_Master::Create()
{
    inherited::Create();
    SetInputCount(kBusInputs);
    SetOutputCount(kBusOutputs);
    ShortName = "I2CM";
    HasPropertyPage = true;
    HelpContext = kHelpContext;
    Program.clear();
    InternalClock = true;
    LoopCount = 1;
}

AnsiString TBT_I2C_Master::GetDisplayName() const
{
    return Utf8ToAnsi(kTypeName);
}

void TBT_I2C_Master::NameInputs()
{
    SetInputNames({"SDA", "SCL", "ADR", "$WR", "CLK", "|NOW"});
}

void TBT_I2C_Master::NameOutputs()
{
    SetOutputNames({"ERR", "BSY", "$RD", "/SCL", "/SDA"});
}

void TBT_I2C_Master::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, Utf8ToAnsi(kTypeName), SymbolColor);
}

void TBT_I2C_Master::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteBoolean(InternalClock);
    writer.WriteInteger(std::int32_t(LoopCount));
    writer.WriteInteger(std::int32_t(Program.size()));
    for (int op : Program)
        writer.WriteInteger(std::int32_t(op));
}

void TBT_I2C_Master::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    InternalClock = reader.ReadBoolean();
    // The editor offers 1..100000; a larger stored count would only exhaust memory at the start.
    LoopCount = ReadChoice(reader, kMinLoops, kMaxLoops, UnknownChoice::Refuse, "Loops");
    const std::int32_t n = reader.ReadInteger();
    Program.clear();
    // No reserve(n): a damaged count must end in a read error, not a huge allocation.
    for (std::int32_t i = 0; i < n; ++i)
        Program.push_back(reader.ReadInteger());
}

void TBT_I2C_Master::CheckStoredPins() const
{
    // The program drives its bus pins by position.
    RequireFittingPins(*this, InputCount == kBusInputs, OutputCount == kBusOutputs);
}

int TBT_I2C_Master::EditProperties()
{
    I2CEditorData data{Program, InternalClock, LoopCount};
    const I2CEditorHook& hook = EditorHook();
    const int result = hook ? hook(data) : 2;
    if (result == 1) {
        Program = std::move(data.program);
        InternalClock = data.internalClock;
        LoopCount = std::clamp(data.loopCount, kMinLoops, kMaxLoops);
    }
    return result;
}

void TBT_I2C_Master::startProgram()
{
    g_busBusy = true;
    Extended adr = ReadInputAnalog(kAdr);
    if (!(adr >= 0)) // also NaN
        adr = 0;
    if (adr > 127)
        adr = 127;
    I2CExpansion st;
    st.address = std::uint8_t(RoundEven(adr) * 2);
    ReceivedText.clear();
    WriteText = ReadInputString(kWr);
    st.writeText = WriteText;
    st.writeIndex = 1;
    st.loopCount = LoopCount;
    st.loopCounter = LoopCounter;
    ExpandI2CProgram(Program, st, Queue);
    WriteIndex = st.writeIndex;
    LoopCounter = st.loopCounter;
    // An empty program starts nothing; the flag must not stay set for the rest of the run.
    if (Queue.empty())
        g_busBusy = false;
}

void TBT_I2C_Master::microStep()
{
    if (Queue.empty()) {
        WriteOutputString(kRd, ReceivedText);
        WriteOutputLogic(kBsy, false);
        if (g_busBusy) { // another master is running: let go of both lines
            WriteOutputLogic(kSclOut, false);
            WriteOutputLogic(kSdaOut, false);
        }
        return;
    }
    WriteOutputLogic(kBsy, true);
    const std::uint8_t m = Queue.front();
    bool done = true;
    switch (m) {
    case kMsSclLow:
        WriteOutputLogic(kSclOut, true);
        break;
    case kMsSclRelease:
        WriteOutputLogic(kSclOut, false);
        break;
    case kMsSdaLow:
        WriteOutputLogic(kSdaOut, true);
        break;
    case kMsSdaRelease:
        WriteOutputLogic(kSdaOut, false);
        break;
    case kMsWaitAck:
        if (!ReadInputLogic(kSdaIn)) {
            AckWaitStart = 0;
            WriteOutputLogic(kErr, false);
        } else {
            const std::uint32_t now = GetClock().TickCount();
            if (AckWaitStart == 0)
                AckWaitStart = now;
            // Unsigned difference: correct across the 49-day wrap of the tick count.
            if (now - AckWaitStart > kAckTimeoutMs) {
                WriteOutputLogic(kErr, true);
                // Each wait gets its own time-out, rather than the next one failing at once.
                AckWaitStart = 0;
            } else {
                done = false;
            }
        }
        break;
    default: { // 4..11: one received bit, most significant first; 4 ends the byte
        const int bit = m - kMsReadBit0;
        const std::uint8_t mask = std::uint8_t(1u << bit);
        ReceiveRegister = ReadInputLogic(kSdaIn) ? (ReceiveRegister | mask) : (ReceiveRegister & ~mask);
        if (bit == 0)
            ReceivedText += char(ReceiveRegister);
        break;
    }
    }
    if (done) {
        Queue.pop_front();
        if (Queue.empty())
            g_busBusy = false;
    }
}

void TBT_I2C_Master::Calculate()
{
    const bool start = ReadInputLogic(kNow);
    if (start != PreviousStart) {
        PreviousStart = start;
        if (!start && !g_busBusy)
            startProgram();
    }
    const bool clock = ReadInputLogic(kClk);
    if (clock != PreviousClock || InternalClock) {
        PreviousClock = clock;
        microStep();
    }
}

void TBT_I2C_Master::ResetRun()
{
    PreviousStart = false;
    PreviousClock = false;
    Queue.assign({kMsSclRelease, kMsSdaRelease});
    WriteOutputLogic(kErr, false);
    WriteOutputLogic(kBsy, false);
    AckWaitStart = 0;
    g_busBusy = false;
    LoopCounter = 0;
}

} // namespace mx
