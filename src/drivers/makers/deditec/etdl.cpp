/*
 * Runs ETDL network modules as devices whose single port does one library transaction at a time.
 * The device loads the library, opens the connection at simulation start and copies the result
 * into its port; the port's MachEsJetzt then checks connection, shared lock and request delay
 * before calling the transact() of the concrete port. Inputs go from the module to the pins,
 * outputs from the pins to the module through a record of the last accepted byte. The address is
 * held as a number for the calls and as text for dialog and file, and the two are converted into
 * each other at those borders.
 */
#include "drivers/makers/deditec/etdl.h"

#include <algorithm>
#include <cstring>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/deditec/etdl_binding.h"
#include "io/device_helpers.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TETDLPort)
MX_CLASS_IMPL(TETDL_DINPort)
MX_CLASS_IMPL(TETDL_DOUTPort)
MX_CLASS_IMPL(TETDL_AINPort)
MX_CLASS_IMPL(TETDLInterface)
MX_CLASS_IMPL(TETDL_ReadDI)
MX_CLASS_IMPL(TETDL_WriteDO)
MX_CLASS_IMPL(TETDL_ReadAI)

namespace {

// TETDL_AINPort::Type() and Channel() read the same entries by literal index, so both places must
// change together.
constexpr int kTypeSlot = 0, kChannelSlot = 1; // DriverData of the analogue pin

// EtdlBusy for the length of one transaction, cleared however it ends.
struct BusyScope {
    // The flag does not count nesting: the destructor clears it outright, so a scope may be opened
    // only after EtdlBusy() was seen false, as MachEsJetzt does.
    BusyScope() { EtdlBusy() = true; }
    ~BusyScope() { EtdlBusy() = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

void addNumberedFrom0(TIOPort& port, int count, const char* name, const char* label)
{
    // Numbers are appended to both texts, so the digital inputs become "DATA IN0" to "DATA IN7"
    // with the labels "DI0" to "DI7".
    for (int n = 0; n < count; ++n)
        port.AddPin(name + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

} // namespace

// ---- ports

void TETDLPort::SimStart()
{
    // Counts the request delay from the start of the run, so the first transaction also waits for
    // it.
    LastTick = GetClock().TickCount();
    inherited::SimStart();
}

void TETDLPort::MachEsJetzt()
{
    if (!Connected || !Running || EtdlBusy() || !EtdlLoaded())
        return;
    const std::uint32_t now = GetClock().TickCount();
    // With LastTick 1000 and a delay of 50, ticks up to 1049 return here and 1050 goes on. A
    // negative delay counts as 0.
    if (std::uint64_t(now) < std::uint64_t(LastTick) + std::uint64_t(std::max(RequestDelay, 0)))
        return;
    // Taken before the transaction, so the sleeps inside transact() count towards the delay
    // instead of adding to it.
    LastTick = now;
    BusyScope busy;
    transact();
}

void TETDL_DINPort::Create()
{
    inherited::Create();
    Name = "Read Data";
    SetIsInput(true);
    addNumberedFrom0(*this, 8, "DATA IN", "DI");
}

void TETDL_DINPort::transact()
{
    const EtdlApi& api = Etdl();
    if (!api.ReadDigital)
        return;
    std::uint8_t value = 0;
    std::uint16_t result = 0;
    // The module answers the second of two reads reliably; only that one counts.
    for (int i = 0; i < 2; ++i) {
        // Cleared for each pass, so bits of the first read cannot pass for the result of the
        // second.
        value = 0;
        result = api.ReadDigital(Address, 0, module(), &value);
        SleepMs(2);
    }
    // A failed read leaves the pins at their previous levels.
    if (result != 0)
        return;
    // Bit n drives pin n: the value 0x05 sets DI0 and DI2 high and the other six low.
    for (int n = 0; n < 8; ++n)
        Pin(n).SetLogic(((value >> n) & 1U) != 0);
}

void TETDL_DOUTPort::Create()
{
    inherited::Create();
    Name = "Write Data";
    SetIsInput(false);
    addNumberedFrom0(*this, 8, "DATA OUT", "DO");
}

void TETDL_DOUTPort::SimStart()
{
    // Without this, a byte equal to the last one of the previous run would count as already sent.
    Sent.Forget();
    inherited::SimStart();
}

void TETDL_DOUTPort::transact()
{
    const EtdlApi& api = Etdl();
    if (!api.WriteDigital)
        return;
    // A byte the module refused both times is not sent: the next turn tries again.
    Sent.Update(std::uint8_t(ReadWord16() & 0xFF), [&](std::uint8_t byte) {
        bool accepted = false;
        for (int i = 0; i < 2; ++i) {
            // The call stands left of the ||, so the second write goes out even when the first was
            // accepted; one success out of two is enough.
            accepted = api.WriteDigital(Address, 0, module(), byte) == 0 || accepted;
            SleepMs(2);
        }
        return accepted;
    });
}

void TETDL_AINPort::Create()
{
    inherited::Create();
    Name = "Read Analog";
    SetIsInput(true);
    addNumberedFrom0(*this, 1, "Analog IN", "AI");
}

void TETDL_AINPort::SimStart()
{
    EtdlBusy() = false;
    inherited::SimStart();
}

void TETDL_AINPort::transact()
{
    const EtdlApi& api = Etdl();
    if (!api.ReadAnalog)
        return;
    // Zeroed and larger than the four bytes evaluated below, because the library receives only an
    // untyped pointer without a size.
    alignas(8) unsigned char result[64] = {};
    const std::uint16_t answer =
        api.ReadAnalog(Address, 0, std::uint8_t(Type()), module(), std::uint8_t(Channel()), result);
    SleepMs(10);
    if (answer != 0)
        return;
    float value = 0;
    // Copying the bytes avoids reading the char buffer through a float pointer, which the aliasing
    // rules forbid.
    std::memcpy(&value, result, sizeof value);
    Pin(0).SetValue(Extended(value));
}

// ---- devices

void TETDLInterface::Create()
{
    inherited::Create();
    // The result is ignored here: a block can be created without the library, and CheckETDL
    // reports the lack when the dialog opens or the simulation starts.
    LoadETDLLibrary();
    Name = "ETDL";
}

AnsiString TETDLInterface::Beschriftung() const
{
    // BiboName separates its two lines by a carriage return, so "ETDL\rRead DI" becomes "ETDL Read
    // DI".
    AnsiString text = BiboName();
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

bool TETDLInterface::CheckETDL()
{
    if (LoadETDLLibrary())
        return true;
    ShowDriverMissing("ETDL");
    return false;
}

int TETDLInterface::ShowConfigDialog()
{
    // Only for the message; the dialog opens even when the library is missing, so settings can
    // still be edited.
    CheckETDL();
    return inherited::ShowConfigDialog();
}

void TETDLInterface::getKonfigData()
{
    // The family's own class has no port (a record naming it can only come from a damaged file): it is
    // the plain device, with the plain device's page and record.
    if (Ports.empty())
        return inherited::getKonfigData();
    inherited::getKonfigData();
    SetPortliste({&Port()});
    if (!Dialog)
        return;
    TETDLPort& port = Port();
    Dialog->AddCaptionRow("ETDL");
    // The row edits this text copy, not the number; ApplyConfig parses it back into Address.
    port.AddressText = EtdlAddressText(port.Address);
    Dialog->AddEditRow("IP", port.AddressText, 15, 120);
    Dialog->AddSpinRow("Module", port.Module, 0, 255, 50);
    blockRows();
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", port.RequestDelay, 0, 5300, 50);
}

void TETDL_ReadAI::blockRows()
{
    TPin& pin = Port().Pin(0);
    Dialog->AddSpinRow("Type", pin.DriverData[kTypeSlot], 0, 255, 50);
    Dialog->AddSpinRow("Channel", pin.DriverData[kChannelSlot], 0, 255, 50);
}

void TETDLInterface::ApplyConfig()
{
    if (Ports.empty())
        return inherited::ApplyConfig();
    inherited::ApplyConfig();
    // Text that is not a full dotted address yields 0 here.
    Port().Address = EtdlParseAddress(Port().AddressText);
}

void TETDLInterface::writeToStream(TWriter& writer)
{
    if (Ports.empty())
        return inherited::writeToStream(writer);
    inherited::writeToStream(writer);
    TETDLPort& port = Port();
    // Refreshed from the number, so the file holds the address in use and not an unapplied edit.
    // Text, module and delay must keep the order in which readFromStream takes them.
    port.AddressText = EtdlAddressText(port.Address);
    writer.WriteString(port.AddressText);
    writer.WriteInteger(std::int32_t(port.Module));
    writer.WriteInteger(std::int32_t(port.RequestDelay));
}

void TETDLInterface::readFromStream(TReader& reader)
{
    if (Ports.empty())
        return inherited::readFromStream(reader);
    inherited::readFromStream(reader);
    TETDLPort& port = Port();
    port.AddressText = reader.ReadString();
    port.Module = reader.ReadInteger();
    port.RequestDelay = reader.ReadInteger();
    port.Address = EtdlParseAddress(port.AddressText);
}

void TETDLInterface::SimStart()
{
    if (!Connected && CheckETDL()) {
        const EtdlApi& api = Etdl();
        // Status and Connect read their results in opposite ways: a non-zero status means a
        // connection already exists and Connect is skipped, whereas Connect reports success with
        // 0.
        if (api.Status && api.Status() != 0)
            Connected = true;
        else
            Connected = api.Connect && api.Connect(Port().Address) == 0;
        SleepMs(Port().RequestDelay);
        // The ports keep their own flag, which MachEsJetzt tests before each transaction.
        for (auto& port : Ports)
            static_cast<TETDLPort&>(*port).Connected = Connected;
    }
    inherited::SimStart();
}

void TETDLInterface::SimStop()
{
    inherited::SimStop();
    if (!EtdlLoaded() || !Connected)
        return;
    // Device and port flags are cleared before Disconnect, so the next SimStart connects again.
    Connected = false;
    for (auto& port : Ports) {
        SleepMs(100);
        static_cast<TETDLPort&>(*port).Connected = false;
    }
    if (Etdl().Disconnect)
        Etdl().Disconnect();
}

void TETDL_ReadDI::Create()
{
    inherited::Create();
    Name = "ETDL - Read Digital Inputs";
    AddPort<TETDL_DINPort>();
    BuildFlatPinList();
}

void TETDL_WriteDO::Create()
{
    inherited::Create();
    Name = "ETDL - Write Digital Outputs";
    AddPort<TETDL_DOUTPort>();
    BuildFlatPinList();
}

void TETDL_ReadAI::Create()
{
    inherited::Create();
    Name = "ETDL - Read Analog Inputs";
    AddPort<TETDL_AINPort>();
    BuildFlatPinList();
}

} // namespace mx
