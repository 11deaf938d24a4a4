/*
 * Polls a module's auxiliary lines and LED in two alternating steps: one MachEsJetzt call sends
 * the outputs that need it and then the query, and a later call turns the reply into the READ
 * port's word. ReplyPending picks the step, while LastRequest, RequestDelay and BackOff decide
 * when the next request is due. Both steps address the ports by index, so Create has to build READ
 * first and WRITE second.
 */
#include "net/corvel/corvel_aux.h"

#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"

namespace mx {

MX_CLASS_IMPL(TZetrix_AUX_NET_DIO)
MX_CLASS_IMPL(TZetrix_AUX_NET)

namespace {

constexpr int kStartDelayMs = 100;
constexpr int kReplySize = 4;
constexpr int kLedPin = 6;

} // namespace

void TZetrix_AUX_NET_DIO::BuildPins(char letter)
{
    FreePins();
    const bool read = letter == 'R';
    Name = read ? "READ" : "WRITE";
    // Pin order is a contract: the READ pins follow the bits of ReadWord (C from 0, D from 6, LED
    // at 12), and without the C pins the WRITE port has its LED at index 6, which is kLedPin.
    if (read)
        for (int n = 0; n <= 5; ++n)
            AddPin("C" + std::to_string(n), "C" + std::to_string(n), 0, kHigh, false);
    for (int n = 2; n <= 7; ++n)
        AddPin("D" + std::to_string(n), "D" + std::to_string(n), 0, kHigh, false);
    AddPin("LED", "LED", 0, kHigh, false);
    SetIsInput(read);
}

void TZetrix_AUX_NET::Create()
{
    inherited::Create();
    Name = "Corvel / AUX";
    FreePorts();
    AddPort<TZetrix_AUX_NET_DIO>()->BuildPins('R');
    AddPort<TZetrix_AUX_NET_DIO>()->BuildPins('W');
    BuildFlatPinList();
    UpdatePorts();
}

void TZetrix_AUX_NET::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(CorvelPortList(*this));
    if (!Dialog)
        return;
    Link.AddRows(*Dialog, kCorvelTypeAll);
    // A derived class's page ends here, with the network rows.
    if (ClassName() != "TZetrix_AUX_NET")
        return;
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
    Dialog->AddCheckRow(ProhibitWriteCaption(), ProhibitWrite);
}

void TZetrix_AUX_NET::ApplyConfig()
{
    inherited::ApplyConfig();
    Link.Apply();
}

void TZetrix_AUX_NET::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    Link.Write(w);
    w.WriteInteger(std::int32_t(RequestDelay));
    w.WriteBoolean(ProhibitWrite);
}

void TZetrix_AUX_NET::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Link.Read(r);
    RequestDelay = r.ReadInteger();
    ProhibitWrite = r.ReadBoolean();
}

void TZetrix_AUX_NET::SimStart()
{
    Link.PointClient();
    inherited::SimStart();
    // A reply left pending by the previous run would make the first step wait for it instead of
    // sending.
    ReplyPending = false;
    CorvelRestartPacing(LastRequest, BackOff);
    SleepMs(kStartDelayMs);
}

std::uint16_t TZetrix_AUX_NET::ReadWord(std::uint32_t v)
{
    // Example: 0x3F05 gives 0x1000 from bit 0, 0x40 from bits 2 to 7 and 0x3F from bits 8 to 13,
    // together 0x107F; bit 1 is dropped.
    return std::uint16_t(((v & 1u) << 12) | ((v & 0xFCu) << 4) | ((v & 0x3F00u) >> 8));
}

void TZetrix_AUX_NET::MachEsJetzt()
{
    if (!Running)
        return;
    if (ReplyPending) {
        const auto reply = Link.Client.ReceiveReply(Link.Client.ReceiveTimeout);
        if (reply && reply->size() == kReplySize) {
            Ports.at(0)->WriteWord16(ReadWord(HexTextToNumber(reply->toStdString())));
            BackOff = 0;
        } else {
            // The module did not answer: it may be off, or may have lost what it was sent, so every output
            // goes out again with the next request that it answers.
            Ports.at(1)->ForgetSent();
            BackOff = kCorvelBackOffMs;
        }
        ReplyPending = false;
        return;
    }
    const std::uint32_t now = CorvelMsClock();
    if (!CorvelDue(now, LastRequest, RequestDelay, BackOff))
        return;
    LastRequest = now;
    // A failed send ends the request as an exception would: the rest waits for the next request.
    bool ok = true;
    if (!ProhibitWrite) {
        TIOPort& write = *Ports.at(1);
        for (int i = 0; ok && i < int(write.Pins.size()) && i <= kLedPin; ++i) {
            TPin& pin = write.Pin(i);
            const std::uint8_t state = pin.IsHigh() ? 1 : 0;
            if (!pin.NeedsSendState(state))
                continue;
            // Pin 0 is D2, hence the 2 added: pin 0 high sends AUXD2ON, pin 6 low sends LEDOFF.
            const AnsiString text = (i == kLedPin ? AnsiString("LED") : "AUXD" + std::to_string(i + 2)) +
                                    (state ? "ON" : "OFF");
            ok = Link.Client.Send(QByteArray::fromStdString(text));
            if (ok)
                pin.MarkSentState(state);
        }
    }
    if (ok) {
        Link.Client.Drain();
        ok = Link.Client.Send("GETAUX");
    }
    if (ok) {
        ReplyPending = true;
    } else {
        // Some outputs may already be marked as sent; forgetting them all makes the next request
        // repeat them.
        Ports.at(1)->ForgetSent();
        BackOff = kCorvelBackOffMs;
    }
}

} // namespace mx
