/*
 * Drives a module of three byte-wide ports through one shared serial line. At run start the device
 * clears each port's run state, and each port then sends its direction. Every device step first
 * writes the output patterns that need it and then gives one port its turn to be read. PollIndex
 * holds that turn, and ReadPending in the port tells whether its request is already out.
 */
#include "drivers/makers/ravar/usb_io24.h"

#include "core/property_page.h"
#include "core/registry.h"
#include "core/translation.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TRavar_USB_IO24_Port)
MX_CLASS_IMPL(TRavar_USB_IO24)

// ---- port

void TRavar_USB_IO24_Port::Create()
{
    inherited::Create();
    SetLetter('A');
    SetIsInput(true);
}

void TRavar_USB_IO24_Port::SetLetter(char letter)
{
    m_letter = std::uint8_t(letter);
    // The direction is kept over the rebuild and applied again at the end, once the new pins
    // exist.
    const bool input = IsInput;
    FreePins();
    for (int n = 0; n < 8; ++n)
        AddPin(AnsiString("Port ") + letter + "; Bit " + std::to_string(n), letter + std::to_string(n), 0,
               kHigh, false);
    SetIsInput(input);
}

void TRavar_USB_IO24_Port::SimStart()
{
    inherited::SimStart();
    if (!comm)
        return;
    // The line settings come first, because the direction command below already leaves with them.
    ApplyFixedLine(*comm, FixedLine{});
    // Port B as an input sends '!', 'B', 0xFF.
    const std::uint8_t command[3] = {'!', m_letter, std::uint8_t(IsInput ? 0xFF : 0x00)};
    comm->Write(command, 3);
}

void TRavar_USB_IO24_Port::ClearPins()
{
    // With the pattern forgotten, the next step writes an output port even if its pins have not
    // changed.
    Sent.Forget();
    ReadPending = false;
}

// ---- device

void TRavar_USB_IO24::Create()
{
    inherited::Create();
    Name = "USB I/O 24 II";
    FreePorts();
    for (char letter : {'A', 'B', 'C'}) {
        auto* port = AddPort<TRavar_USB_IO24_Port>();
        port->Name = AnsiString("Port ") + letter;
        port->SetLetter(letter);
    }
    BuildFlatPinList();
    UpdatePorts();
    PollIndex = 0;
}

void TRavar_USB_IO24::SetPortInput(int i, bool input)
{
    Port(i).SetIsInput(input);
    BuildFlatPinList();
}

void TRavar_USB_IO24::ConfigurePort()
{
    ConfigureFixedLine(*this, FixedLine{});
}

void TRavar_USB_IO24::getKonfigData()
{
    inherited::getKonfigData(); // snapshot, pins panel, "COM" row
    if (DirectionItems.empty())
        DirectionItems = {Translate("Eingang"), Translate("Ausgang")};
    // Filled before the early return below, because ApplyConfig reads all three choices even when
    // no direction rows were shown; the ports then keep their directions.
    for (int i = 0; i < 3; ++i)
        DialogChoice[i] = Port(i).IsInput ? 0 : 1;
    // A port's direction moves its pins between the component's sides: not during a run.
    if (!Dialog || LayoutFixed())
        return;
    Dialog->AddCaptionRow(Translate("Digital"));
    for (int i = 0; i < 3; ++i)
        Dialog->AddComboRow(AnsiString("Port ") + char('A' + i), DialogChoice[i], DirectionItems, 120);
}

void TRavar_USB_IO24::ApplyConfig()
{
    inherited::ApplyConfig();
    for (int i = 0; i < 3; ++i)
        Port(i).SetIsInput(DialogChoice[i] == 0);
    BuildFlatPinList();
}

void TRavar_USB_IO24::SimStart()
{
    // Forget the last run's patterns and pending reads first: reopening the port afterwards could drop the
    // direction commands before they left.
    ClearPins();
    inherited::SimStart();
}

void TRavar_USB_IO24::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
    BuildFlatPinList();
}

void TRavar_USB_IO24::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void TRavar_USB_IO24::writeOutputs(TCate& port)
{
    for (int i = 0; i < 3; ++i) {
        TRavar_USB_IO24_Port& out = Port(i);
        if (out.IsInput)
            continue;
        // The lambda reports success only when both bytes left; pattern 5 on port B goes out as
        // 'B', 5.
        out.Sent.Update(std::uint8_t(out.ReadWord16() & 0xFF), [&](std::uint8_t pattern) {
            const std::uint8_t command[2] = {std::uint8_t(out.Letter()), pattern};
            return port.Write(command, 2) == 2;
        });
    }
}

bool TRavar_USB_IO24::pollInput(TCate& port, TRavar_USB_IO24_Port& input)
{
    if (!input.ReadPending) {
        if (port.Port() != 0) {
            input.ReadPending = true;
            // The read request is the lower-case letter: 'B' is 66, plus 32 gives 98, 'b'.
            const auto request = std::uint8_t(input.Letter() + ('a' - 'A'));
            port.Write(&request, 1);
        }
        return false;
    }
    if (port.Port() != 0 && port.InQueCount() > 0) {
        std::uint8_t byte = 0, last = 0;
        bool any = false;
        // The queue is emptied and the last byte wins, so nothing stays behind for the next port's
        // turn.
        while (port.InQueCount() > 0 && port.Read(&byte, 1) == 1) {
            last = byte;
            any = true;
        }
        if (any) {
            input.WriteWord16(last);
            input.ReadPending = false;
            return true;
        }
    }
    return false;
}

void TRavar_USB_IO24::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (port->Port() != 0)
        writeOutputs(*port);
    // An output port passes its turn on at once, while an input port needs one step for the
    // request and at least one more for the answer. With A as input and B and C as outputs, a
    // round takes at least four steps.
    TRavar_USB_IO24_Port& polled = Port(PollIndex % 3);
    if (polled.IsInput && !pollInput(*port, polled))
        return;
    PollIndex = (PollIndex + 1) % 3;
}

void RegisterRavarDevices()
{
    RegisterClass<TRavar_USB_IO24>();
}

} // namespace mx
