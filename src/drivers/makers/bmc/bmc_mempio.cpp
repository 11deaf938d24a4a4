/*
 * Drives a digital card through one control object that the device owns and its four ports borrow.
 * The direction word is the master copy of the directions: UpdatePorts hands each port the
 * control, the card number and its mode, after creation, loading, configuring and at run start. At
 * run start the card is chosen first, then the directions are set and the remembered outputs
 * forgotten. In each step the device makes the periodic call when due, then lets the base class
 * carry on. Port C's low half never writes to the card; its bits go out with the high half's.
 */
#include "drivers/makers/bmc/bmc_mempio.h"

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/bmc/bmc_common.h"
#include "io/control_device.h"
#include "io/device_helpers.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TMEMPIOPort)
MX_CLASS_IMPL(TMEMPIOPortA)
MX_CLASS_IMPL(TMEMPIOPortB)
MX_CLASS_IMPL(TMEMPIOPortCL)
MX_CLASS_IMPL(TMEMPIOPortCH)
MX_CLASS_IMPL(TBMCMEMPIO)
MX_CLASS_IMPL(TBMCUSBPIO)

namespace {

constexpr const char* kControl = "meMPIO";
constexpr const char* kClassId = "{EF954698-F5A8-11D3-8314-00105A3831C1}";
constexpr int kCardId = 3, kDisableErrors = 9, kPortSet = 14, kPeriodic = 15, kPortGet = 17;
constexpr int kPortC = 3;
// Direction-word bits of the ports A, B, C low, C high as inputs.
constexpr std::int32_t kInputBits[4] = {0x10, 0x02, 0x01, 0x08};

AnsiString portName(const char* port, bool input, const char* bits)
{
    return std::string("Port ") + port +
           (input ? LangText(" als Eingang", " as input", " en entrée") : LangText(" als Ausgang", " as output", " en sortie")) +
           bits;
}

// The pin names carry the card's bit numbers, but pins count from 0 within the port: first 4,
// count 4 gives C4 to C7 as the port's bits 0 to 3.
void addBits(TIOPort& port, const char* letter, int first, int count)
{
    for (int n = first; n < first + count; ++n)
        port.AddPin(std::string("Port ") + letter + " - Bit " + std::to_string(n), letter + std::to_string(n), 0,
                    kHigh, false);
}

std::uint16_t readPort(ControlObject& card, int index)
{
    // The signed step keeps the low 16 bits of a negative result: -1 becomes 0xFFFF.
    return std::uint16_t(std::int32_t(CtlNumber(card.Get(kPortGet, {CtlI16(index)}))));
}

} // namespace

// ---- ports ----

AnsiString TMEMPIOPort::nameFor(bool) const
{
    return Name;
}

void TMEMPIOPort::setMode(bool input)
{
    SetIsInput(input);
    // Without a control or card number only the pins and the name change; the direction reaches
    // the card when UpdatePorts runs again with both present. The property takes 0 for input and 1
    // for output.
    if (Karte && Card > 0 && directionId() > 0)
        ControlExchange([&] { Karte->Put(directionId(), {CtlI32(input ? 0 : 1)}); });
    Name = nameFor(input);
}

void TMEMPIOPort::SetInputMode()
{
    setMode(true);
}

void TMEMPIOPort::SetOutputMode()
{
    setMode(false);
}

void TMEMPIOPortA::Create()
{
    inherited::Create();
    addBits(*this, "A", 0, 8);
}

AnsiString TMEMPIOPortA::nameFor(bool input) const
{
    return portName("A", input, "");
}

void TMEMPIOPortA::MachEsJetzt()
{
    if (!active())
        return;
    ControlExchange([&] {
        if (IsInput) {
            WriteWord16(readPort(*Karte, portIndex()));
            return;
        }
        const std::uint16_t v = ReadWord16();
        // Last is wider than v, so its start value -1 equals no 16-bit value and forces the first
        // write. If Put throws, Last stays unchanged and the value still counts as unwritten.
        if (v != Last)
            Karte->Put(kPortSet, {CtlI16(portIndex()), CtlI32(v)});
        Last = v;
    });
}

void TMEMPIOPortB::Create()
{
    // Skips port A's Create on purpose, which would add the eight A pins to this port as well.
    TMEMPIOPort::Create();
    addBits(*this, "B", 0, 8);
}

AnsiString TMEMPIOPortB::nameFor(bool input) const
{
    return portName("B", input, "");
}

void TMEMPIOPortCL::Create()
{
    inherited::Create();
    addBits(*this, "C", 0, 4);
}

AnsiString TMEMPIOPortCL::nameFor(bool input) const
{
    return portName("C", input, " (Bit 0..3)");
}

void TMEMPIOPortCL::MachEsJetzt()
{
    if (!active())
        return;
    // As an output this half only leaves its bits in Stored. They reach the card in the same step
    // only if this port runs before the high half.
    ControlExchange([&] {
        if (IsInput)
            WriteWord16(readPort(*Karte, kPortC) & 0x0F);
        else
            Stored = ReadWord16() & 0x0F;
    });
}

void TMEMPIOPortCH::Create()
{
    inherited::Create();
    addBits(*this, "C", 4, 4);
}

AnsiString TMEMPIOPortCH::nameFor(bool input) const
{
    return portName("C", input, " (Bit 4..7)");
}

void TMEMPIOPortCH::MachEsJetzt()
{
    if (!active())
        return;
    // Runs in both directions, since the low half depends on this write. As an input, own stays 0
    // and only the low bits go out; as an output, pins 0xA with Stored 0x5 give 0xA5.
    ControlExchange([&] {
        std::uint16_t own = 0;
        if (IsInput)
            WriteWord16((readPort(*Karte, kPortC) >> 4) & 0x0F);
        else
            own = std::uint16_t((ReadWord16() & 0x0F) << 4);
        const std::uint16_t v = own | (Low ? Low->Stored : 0);
        if (v != Last)
            Karte->Put(kPortSet, {CtlI16(kPortC), CtlI32(v)});
        Last = v;
    });
}

// ---- device ----

void TBMCMEMPIO::Create()
{
    inherited::Create();
    Control = CreateBmcControl(kControl, kClassId, kDisableErrors);
    Name = Beschriftung();
    // The order of the ports must match kInputBits, which UpdatePorts reads by port position. The
    // modes set here agree with the default word 0x8A: B and C high as inputs.
    AddPort<TMEMPIOPortA>()->SetOutputMode();
    AddPort<TMEMPIOPortB>()->SetInputMode();
    auto* low = AddPort<TMEMPIOPortCL>();
    low->SetOutputMode();
    auto* high = AddPort<TMEMPIOPortCH>();
    high->SetInputMode();
    high->Low = low;
    if (Control)
        ControlExchange([&] { Control->Put(kCardId, {CtlI32(0)}); });
    Directions = kDefaultDirections;
    UpdatePorts();
    BuildFlatPinList();
}

void TBMCUSBPIO::Create()
{
    inherited::Create();
    Name = Beschriftung();
}

void TBMCMEMPIO::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(Directions);
}

void TBMCMEMPIO::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // Must be read after the base part, in the order writeToStream wrote it.
    Directions = reader.ReadInteger();
    UpdatePorts();
}

void TBMCMEMPIO::UpdatePorts()
{
    inherited::UpdatePorts();
    for (std::size_t i = 0; i < Ports.size() && i < 4; ++i) {
        auto* port = dynamic_cast<TMEMPIOPort*>(Ports[i].get());
        if (!port)
            continue;
        // Control and card number come before the mode, because setting the mode writes the
        // direction through them.
        port->Karte = Control.get();
        port->Card = BaseAddress;
        if (Directions & kInputBits[i])
            port->SetInputMode();
        else
            port->SetOutputMode();
    }
}

int TBMCMEMPIO::ShowConfigDialog()
{
    return ShowControlDeviceDialog(*this, Control != nullptr, false);
}

void TBMCMEMPIO::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    AddHexCardRow(*this);
    if (!Dialog || EditCompiled || EditRunning)
        return;
    Dialog->AddCaptionRow(TranslateU("Richtung"));
    const char* rows[4] = {"Port A", "Port B", "Port CL", "Port CH"};
    for (int i = 0; i < 4; ++i) {
        DirChoice[i] = (Directions & kInputBits[i]) ? 0 : 1;
        TComboProp* row = Dialog->AddComboRow(rows[i], DirChoice[i],
                                              {TranslateU("Eingang"), TranslateU("Ausgang")}, 100);
        // The pins dialog shows a new direction at once; Cancel reads the record back.
        row->OnChange = [this, i](TProp& changed) {
            // Changes the port only, and the card too if it has a number; Directions keeps its old
            // value until ApplyConfig.
            auto* port = dynamic_cast<TMEMPIOPort*>(Ports[std::size_t(i)].get());
            if (static_cast<TComboProp&>(changed).ItemIndex == 0)
                port->SetInputMode();
            else
                port->SetOutputMode();
            BuildFlatPinList();
            ListDevicePorts(*this);
        };
    }
}

void TBMCMEMPIO::ApplyConfig()
{
    // The same condition under which getKonfigData offers the rows. Without them DirChoice holds
    // no current choice and must not replace Directions.
    const bool directionRows = !EditCompiled && !EditRunning;
    inherited::ApplyConfig();
    BaseAddress = HexToWord(BaseText);
    if (directionRows) {
        // Rebuilt from the base bit: A and C low as inputs give 0x80 + 0x10 + 0x01 = 0x91.
        Directions = 0x80;
        for (int i = 0; i < 4; ++i)
            if (DirChoice[i] == 0)
                Directions |= kInputBits[i];
    }
    UpdatePorts();
    BuildFlatPinList();
}

void TBMCMEMPIO::SimStart()
{
    inherited::SimStart();
    // The card must be selected before UpdatePorts sends the directions to it.
    if (Control)
        ControlExchange([&] { Control->Put(kCardId, {CtlI32(BaseAddress)}); });
    UpdatePorts();
    ClearPins();
    // Whatever the previous run left on the card (or never wrote): the first step writes every output.
    for (auto& port : Ports)
        if (auto* p = dynamic_cast<TMEMPIOPort*>(port.get()))
            p->Last = -1;
    Stamp = GetClock().TickCount();
}

void TBMCMEMPIO::MachEsJetzt()
{
    if (!Control || BaseAddress == 0)
        return;
    if (PeriodicCallDue(Stamp))
        ControlExchange([&] { Control->Call(kPeriodic); });
    inherited::MachEsJetzt();
}

} // namespace mx
