#include "drivers/makers/elv/uda7.h"

#include <algorithm>

#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TUDA7AOutPort)
MX_CLASS_IMPL(TUDA7)

void TUDA7AOutPort::Create()
{
    inherited::Create();
    Name = "ELV-UDA 7";
    SetIsInput(false);
    for (int i = 0; i < 8; ++i)
        AddPin("DA " + std::to_string(i), "DA" + std::to_string(i), 0, 2.55L, false);
}

void TUDA7::Create()
{
    inherited::Create();
    Name = "ELV-UDA 7";
    LoadFtd2xx(); // creating a block binds the library
    AddPort<TUDA7AOutPort>();
    OutputCount = 8;
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

std::string TUDA7::Frame(int channel, Extended volts)
{
    const Extended x = volts > 2.55L ? 2.55L : volts < 0 ? 0 : volts;
    const auto value = std::uint8_t(std::clamp<std::int64_t>(RoundEven(x * 100), 0, 255));
    std::string frame{'\x02'};
    for (const std::uint8_t b : {std::uint8_t('0' + channel), value}) {
        if (b == 2 || b == 3 || b == 5) {
            frame += '\x05';
            frame += char(b + 16);
        } else {
            frame += char(b);
        }
    }
    frame += '\x03';
    return frame;
}

void TUDA7::SimStart()
{
    Inert = !CheckDriver();
    if (Inert)
        return;
    OpenDevice();
    Channel = 1;
    inherited::SimStart();
    UpdatePorts();
    if (Opened) {
        Ftd2xx().Baud(Handle, 19200);
        Ftd2xx().DataCharacteristics(Handle, 8, 0, 2);
    }
    // Every channel is sent once in the run: the base start left each pin's sent record unknown.
}

void TUDA7::SimStop()
{
    inherited::SimStop();
    if (CheckDriver()) // the message again when the library is missing
        CloseDevice();
}

void TUDA7::MachEsJetzt()
{
    if (!Ftd2xxLoaded() || !Opened)
        return;
    Channel = Channel % 8 + 1; // the first step of a run serves channel 2
    TPin& pin = Ports.at(0)->Pin(Channel - 1);
    const Extended v = pin.GetValue();
    if (!pin.NeedsSend(v))
        return;
    // A frame the box did not take goes again at the channel's next turn.
    const std::string frame = Frame(Channel, v);
    std::uint32_t written = 0;
    if (Ftd2xx().WriteBytes(Handle, frame, &written) == kFtOk && written == frame.size())
        pin.MarkSent(v);
}

} // namespace mx
