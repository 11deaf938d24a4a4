/*
 * Reads eight ten-bit analogue channels over a serial line without waiting inside a step. The box
 * owns one port, and each port step either writes the request or takes whatever bytes have
 * arrived; Outstanding decides which. Reply gathers a partial answer across steps, and once it is
 * complete the eight pins are set together and the next step asks again.
 */
#include "drivers/makers/htronic/htronic_usb.h"

#include <algorithm>

#include "core/registry.h"
#include "drivers/makers/htronic/htronic_bluetooth.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(THTronic_USB_ModulAInPort)
MX_CLASS_IMPL(THTronic_USB_Modul)

namespace {

constexpr FixedLine kLine{TBaudRate::br115200, TParity::None, TDataBits::_8, TStopBits::_1};

} // namespace

void THTronic_USB_ModulAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    FreePins();
    for (int n = 0; n < 8; ++n) {
        const std::string k = std::to_string(n);
        TPin& pin = AddPin(LangText(("Kanal " + k).c_str(), ("Channel " + k).c_str(), ("Canal " + k).c_str()),
                           "IN" + k, 0, 2.047L, false);
        pin.RawMin = 0;
        pin.RawMax = 1023;
    }
    SetIsInput(true);
}

void THTronic_USB_ModulAInPort::SimStart()
{
    Reply.clear();
    TIOPort::SimStart();
    // An answer still queued from an earlier run would be taken for the start of the new block and
    // shift its channels.
    if (comm && comm->IsOpen())
        comm->PurgeIn();
    Outstanding = false;
}

void THTronic_USB_ModulAInPort::MachEsJetzt()
{
    if (!comm || !comm->IsOpen())
        return;
    if (!Outstanding)
        SendRequest();
    else
        ReceiveBytes();
}

void THTronic_USB_ModulAInPort::SendRequest()
{
    comm->Write("s9", 2);
    Outstanding = true;
}

void THTronic_USB_ModulAInPort::ReceiveBytes()
{
    const int n = std::min(comm->InQueCount(), int(kHTronicBlock));
    if (n < 1)
        return;
    char buffer[kHTronicBlock];
    const int got = comm->Read(buffer, n);
    // Bytes beyond the block are dropped; more than a block stays queued for the next reply.
    const std::size_t room = kHTronicBlock - Reply.size();
    Reply.append(buffer, std::min<std::size_t>(room, std::size_t(std::max(got, 0))));
    if (Reply.size() != kHTronicBlock)
        return;
    // Two bytes per channel, high part first: 0x02 and 0x10 give 2 * 256 + 16 = 528. The mask
    // drops the upper six bits, which keeps the value within RawMin..RawMax. The seventeenth byte
    // only completes the block and is not evaluated.
    for (int i = 0; i < 8; ++i) {
        const auto high = std::uint8_t(Reply[std::size_t(2 * i)]) & 3;
        const auto low = std::uint8_t(Reply[std::size_t(2 * i + 1)]);
        Pin(i).SetRawValue(std::uint16_t(high * 256 + low));
    }
    Reply.clear();
    Outstanding = false;
}

void THTronic_USB_Modul::Create()
{
    inherited::Create();
    Name = "H-TRONIC USB";
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<THTronic_USB_ModulAInPort>();
    BuildFlatPinList();
}

void THTronic_USB_Modul::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void THTronic_USB_Modul::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void THTronic_USB_Modul::ConfigurePort()
{
    ConfigureFixedLine(*this, kLine);
}

void RegisterHTronicDevices()
{
    RegisterClass<THTronic_USB_Modul>();
    RegisterHTronicBluetoothDevices();
}

} // namespace mx
