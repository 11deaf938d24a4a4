/*
 * Runs the H-TRONIC modules over one serial line, one request and its answer at a time. The
 * device's MachEsJetzt is the step function: the output port has its turn first, the input port
 * only while no output answer is pending. Each port alternates between Request, which sets
 * Waiting, and Collect, which gathers the answer over several turns. Collect raises Error after
 * the silence limit, and the device restarts the connection on its next turn.
 */
#include "drivers/makers/htronic/htronic_bluetooth.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/serial/serial_box.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(THTronic_BT_Exchange)
MX_CLASS_IMPL(THTronic_BT_ModulAInPort)
MX_CLASS_IMPL(THTronic_BT_ModulDOutPort)
MX_CLASS_IMPL(THTronic_BT_Modul)
MX_CLASS_IMPL(THTronic_HB627)
MX_CLASS_IMPL(THTronic_HB628)

namespace {

constexpr FixedLine kLine{TBaudRate::br9600, TParity::None, TDataBits::_8, TStopBits::_1};
constexpr std::size_t kInputAnswer = 17;
constexpr std::size_t kOutputAnswer = 6;

} // namespace

// ---- exchanges ----------------------------------------------------------------------------------------------

bool THTronic_BT_Exchange::Request(const std::string& bytes)
{
    // Waiting and the time are set even if nothing can be written, so a closed port or a short
    // write also runs into the silence limit and a restart.
    Waiting = true;
    Tick = GetClock().TickCount();
    return comm && comm->IsOpen() && comm->Write(bytes) == int(bytes.size());
}

bool THTronic_BT_Exchange::Collect(std::size_t size)
{
    if (GetClock().TickCount() - Tick > kSilenceMs)
        Error = true;
    if (!comm || !comm->IsOpen() || comm->InQueCount() < 1)
        return false;
    char buffer[32];
    // Reads no further than this answer: with size 17, 10 bytes held and 12 queued, 7 are read.
    // The size must not exceed the 32 bytes of the buffer.
    const int n = std::min<int>(int(size - std::min(Reply.size(), size)), comm->InQueCount());
    const int got = n > 0 ? comm->Read(buffer, n) : 0;
    Reply.append(buffer, std::size_t(std::max(got, 0)));
    return Reply.size() >= size;
}

void THTronic_BT_ModulAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    FreePins();
    for (int i = 0; i < 8; ++i) {
        const std::string k = std::to_string(i);
        TPin& pin = AddPin(LangText(("Kanal " + k).c_str(), ("Channel " + k).c_str(), ("Canal " + k).c_str()),
                           "AIN" + k, 0, 4.095L, false);
        pin.RawMin = 0;
        pin.RawMax = 4095;
    }
    SetIsInput(true);
}

void THTronic_BT_ModulAInPort::SimStart()
{
    Waiting = false;
    Error = false;
    Tick = GetClock().TickCount();
    Reply.clear();
    inherited::SimStart();
    // Late bytes of an earlier exchange would shift the byte pairs of the next answer.
    if (comm && comm->IsOpen())
        comm->PurgeIn();
}

void THTronic_BT_ModulAInPort::MachEsJetzt()
{
    if (!Running)
        return;
    if (!Waiting) {
        Request("c09");
        return;
    }
    if (!Collect(kInputAnswer))
        return;
    for (int i = 0; i < 8; ++i) {
        // A channel is a high byte, of which the lower four bits count, then a low byte: 0x37,
        // 0x10 gives 7 * 256 + 16 = 1808. The eight pairs take 16 of the 17 bytes; the last one is
        // not evaluated.
        const auto high = std::uint8_t(Reply[std::size_t(2 * i)]) & 15;
        const auto low = std::uint8_t(Reply[std::size_t(2 * i + 1)]);
        Pin(i).SetRawValue(std::uint16_t(high * 256 + low));
    }
    Reply.clear();
    Waiting = false;
}

void THTronic_BT_ModulDOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    FreePins();
    for (int i = 0; i < 8; ++i)
        AddPin(Translate("Kanal") + " " + std::to_string(i), "DO" + std::to_string(i), 0, kHigh, false);
    SetIsInput(false);
}

void THTronic_BT_ModulDOutPort::SimStart()
{
    // Run start and every restart of the connection: the module's outputs are unknown, the next turn sends.
    Sent.Forget();
    Waiting = false;
    Error = false;
    Tick = GetClock().TickCount();
    Reply.clear();
    inherited::SimStart();
    if (comm && comm->IsOpen())
        comm->PurgeIn();
}

void THTronic_BT_ModulDOutPort::MachEsJetzt()
{
    if (!Running)
        return;
    if (!Waiting) {
        // A message that did not leave is sent again at the next turn (its answer never comes, so the
        // silence limit restarts the connection meanwhile).
        Sent.Update(std::uint8_t(ReadWord16() & 0xFF), [this](std::uint8_t b) {
            // The last byte is the complement of the output byte: b = 5 sends 99, 49, 57, 5, 250.
            // If no request is made, Waiting stays false and the inputs get the turn.
            return Request(std::string{char(99), char(49), char(57), char(b), char(~b)});
        });
        return;
    }
    if (!Collect(kOutputAnswer))
        return;
    Reply.clear();
    Waiting = false;
}

// ---- devices ------------------------------------------------------------------------------------------------

void THTronic_BT_Modul::Create()
{
    inherited::Create();
    Name = BiboName();
    FreePorts();
    // Inputs and Outputs find the ports by position, so the input port has to be added first.
    AddPort<THTronic_BT_ModulAInPort>();
    AddPort<THTronic_BT_ModulDOutPort>();
    BuildFlatPinList();
}

THTronic_BT_ModulAInPort& THTronic_BT_Modul::Inputs() const
{
    return static_cast<THTronic_BT_ModulAInPort&>(*Ports.at(0));
}

THTronic_BT_ModulDOutPort* THTronic_BT_Modul::Outputs() const
{
    return Ports.size() > 1 ? dynamic_cast<THTronic_BT_ModulDOutPort*>(Ports[1].get()) : nullptr;
}

void THTronic_BT_Modul::Restart()
{
    // SimStart is virtual, so a restarted HB628 also sends its watchdog request again. The pause
    // blocks the calling thread for 100 ms.
    SimStop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SimStart();
}

void THTronic_BT_Modul::MachEsJetzt()
{
    THTronic_BT_ModulDOutPort* outputs = Outputs();
    if (Inputs().Error || (outputs && outputs->Error)) {
        Restart();
        return;
    }
    try {
        if (outputs) {
            // The outputs hold back while an input answer is pending. When an output answer
            // completes here, the next input poll goes out in the same turn.
            if (!Inputs().Waiting)
                outputs->MachEsJetzt();
            if (outputs->Waiting)
                return;
        }
        Inputs().MachEsJetzt();
    } catch (const std::exception&) {
        Restart();
    }
}

void THTronic_BT_Modul::ConfigurePort()
{
    ConfigureFixedLine(*this, kLine);
    const auto port = SharedComPort();
    port->SetReadTimeout(3000);
    port->SetWriteTimeout(3000);
}

void THTronic_BT_Modul::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void THTronic_BT_Modul::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void THTronic_HB627::Create()
{
    inherited::Create();
    // The base has already added both ports; they are replaced by the inputs alone, so Outputs
    // returns nullptr and the device only polls.
    FreePorts();
    AddPort<THTronic_BT_ModulAInPort>();
    BuildFlatPinList();
}

void THTronic_HB628::SimStart()
{
    // The base start comes first because the output port's own start clears Waiting, which would
    // drop the exchange opened below.
    inherited::SimStart();
    if (THTronic_BT_ModulDOutPort* outputs = Outputs(); outputs && SharedComPort()->IsOpen())
        outputs->Request(Watchdog ? "c101" : "c100"); // its 6-byte answer is taken by the output port
}

void THTronic_HB628::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        Dialog->AddCheckRow("Watchdog [3s]", Watchdog);
}

void THTronic_HB628::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteBoolean(Watchdog);
}

void THTronic_HB628::readFromStream(TReader& r)
{
    // Same order as in writeToStream: the base record, then the flag.
    inherited::readFromStream(r);
    Watchdog = r.ReadBoolean();
}

void RegisterHTronicBluetoothDevices()
{
    RegisterClass<THTronic_BT_Modul>();
    RegisterClass<THTronic_HB627>();
    RegisterClass<THTronic_HB628>();
}

} // namespace mx
