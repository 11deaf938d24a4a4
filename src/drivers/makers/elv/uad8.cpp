/*
 * Reads eight analog channels by turns of request and reply. MachEsJetzt sends the request for
 * Channel and sets Waiting; a later step gathers the bytes in Reply, and with six or more it
 * stores a well-formed value and moves on to the next channel. SimStart resets this state and
 * opens the box before the base class starts the run.
 */
#include "drivers/makers/elv/uad8.h"

#include <algorithm>

namespace mx {

MX_CLASS_IMPL(TUAD8AINPort)
MX_CLASS_IMPL(TUAD8)

namespace {
constexpr std::uint32_t kMaxRead = 90;
}

void TUAD8AINPort::Create()
{
    inherited::Create();
    Name = "ELV-UAD 8";
    SetIsInput(true);
    for (int n = 0; n < 8; ++n)
        AddPin("AD " + std::to_string(n), "AD" + std::to_string(n), 0, 2.5L, false);
}

void TUAD8::Create()
{
    inherited::Create();
    LoadFtd2xx();
    Name = "ELV-UAD 8";
    GeneralHelpTopic = true;
    AddPort<TUAD8AINPort>();
    OutputCount = 0;
    BaseAddress = 0;
    BuildFlatPinList();
    UpdatePorts();
}

void TUAD8::SimStart()
{
    Inert = !CheckDriver();
    if (Inert)
        return; // stopped for this run
    OpenDevice();
    Waiting = false;
    Reply.clear();
    Channel = 1;
    inherited::SimStart();
    UpdatePorts();
    if (Opened) {
        Ftd2xx().Baud(Handle, 38400);
        Ftd2xx().DataCharacteristics(Handle, 8, 0, 2);
        Ftd2xx().WriteBytes(Handle, std::string("\x02k/\x03", 4));
    }
}

void TUAD8::SimStop()
{
    inherited::SimStop();
    if (CheckDriver())
        CloseDevice();
}

void TUAD8::MachEsJetzt()
{
    if (!Ftd2xxLoaded() || !Opened)
        return;
    if (Waiting)
        ReceiveReply();
    else
        RequestChannel();
}

void TUAD8::RequestChannel()
{
    const std::string frame{'\x02', char('0' + Channel), '\x03'};
    Ftd2xx().WriteBytes(Handle, frame);
    Waiting = true;
}

void TUAD8::ReceiveReply()
{
    std::uint32_t queued = 0;
    Ftd2xx().QueueStatus(Handle, queued);
    // Limits one read to kMaxRead bytes; the rest stays queued.
    queued = std::min(queued, kMaxRead);
    if (queued == 0)
        return; // still waiting
    std::string got;
    Ftd2xx().ReadBytes(Handle, queued, got);
    if (got.empty())
        return;
    Waiting = false; // the next step asks again, even while the reply is incomplete
    for (char c : got)
        if (c != '\0')
            Reply += c;
    // A short reply is kept and the channel stays, so the next step requests the same channel
    // again.
    if (Reply.size() < 6)
        return;
    if (Reply.find('\x02') == 0 && Reply.find('\x03') == 5)
        StoreChannelValue();
    Reply.clear();
    // Runs 1 to 8 and wraps: 8 % 8 + 1 is 1.
    Channel = Channel % 8 + 1;
}

void TUAD8::StoreChannelValue()
{
    int millivolts = 0;
    for (int i = 1; i <= 4; ++i) {
        const char c = Reply[std::size_t(i)];
        if (c < '0' || c > '9')
            return; // not a number: the pin keeps its value
        // The digits 1, 2, 5, 0 build up 1250, which sets the pin to 1.25 volts. Channel 1 belongs
        // to pin 0.
        millivolts = millivolts * 10 + (c - '0');
    }
    Ports.at(0)->Pin(Channel - 1).SetValue(Extended(millivolts) / 1000);
}

} // namespace mx
