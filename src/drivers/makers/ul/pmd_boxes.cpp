/*
 * Drives the PMD-1608FS and PMD-1024 boxes. Each builds its ports in Create, takes the board
 * number from the dialog in ApplyConfig and sends its line or port directions in Reconfigure,
 * which also runs at the start of each run. Loading from a stream updates the ports and the flat
 * pin list without calling Reconfigure. During a run MachEsJetzt steps the ports by index, so the
 * AddPort order must fit the lists given to runPorts.
 */
#include "drivers/makers/ul/pmd_boxes.h"

#include <array>
#include <string>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/ul/ul_binding.h"

namespace mx {

MX_CLASS_IMPL(TPMD1608Port)
MX_CLASS_IMPL(TPMD1608_AInPort)
MX_CLASS_IMPL(TPMD1608_DPort)
MX_CLASS_IMPL(TPMD1608)
MX_CLASS_IMPL(TPMD1024)

// ---- PMD-1608FS ports

void TPMD1608_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analog IN", "Analogue IN", "Analogique IN");
    SetIsInput(true);
    for (int n = 0; n < 8; ++n) {
        TPin& pin = AddPin(Name + std::to_string(n), "CH" + std::to_string(n), -10, 10, true);
        pin.RawMin = 0;
        pin.RawMax = 65535;
        pin.DriverFlags[2] = kPinAnalog;
        // Range index 0 is +/-10 V, matching the limits given to AddPin.
        pin.DriverData[1] = 0;
    }
}

void TPMD1608_AInPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    // +/-10, 5, 2, 1 V
    static constexpr std::array<std::int32_t, 4> kGains = {1, 0, 14, 4};
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        const std::int32_t index = pin.DriverData[1];
        // Index 2, for example, gives code 14 for +/-2 V; an index outside 0 to 3 falls back to
        // code 1, +/-10 V. The order must match kMaxima in TPMD1608::EditPinRange.
        const std::int32_t gain = index >= 0 && index < 4 ? kGains[std::size_t(index)] : 1;
        std::uint16_t raw = 0;
        if (ul::AIn(BaseAddress, n, gain, &raw) != kUlNoEntry)
            pin.SetRawValue(raw);
        WaitMs(kUlPause);
    }
}

void TPMD1608_DPort::Create()
{
    inherited::Create();
    Name = "Digital I/O";
    SetIsInput(true);
    for (int n = 0; n < 8; ++n) {
        TPin& pin = AddPin("DIO " + std::to_string(n), "DIO" + std::to_string(n), 0, 5, true);
        pin.DriverFlags[2] = kPinDigitalLine;
    }
}

// Called from Reconfigure, so a direction chosen on the pin page goes to the box with the next
// ApplyConfig or run start.
void TPMD1608_DPort::SetConfig()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n)
        ul::DConfigBit(BaseAddress, kUlAuxPort, n, Pin(n).IsOutput ? kUlOut : kUlIn);
}

void TPMD1608_DPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        if (pin.IsOutput) {
            ul::DBitOut(BaseAddress, kUlAuxPort, n, pin.IsHigh() ? 1 : 0);
        } else {
            std::uint16_t value = 0;
            // On kUlNoEntry the pin keeps its last level.
            if (ul::DBitIn(BaseAddress, kUlAuxPort, n, &value) != kUlNoEntry)
                pin.SetValue(value != 0 ? kHigh : kLow);
        }
        WaitMs(kUlPause);
    }
}

// ---- PMD-1608FS

void TPMD1608::Create()
{
    inherited::Create();
    LoadUniversalLibrary();
    Name = "PMD-1608FS";
    AddPort<TPMD1608_AInPort>();
    AddPort<TPMDCounterControlPort>()->Pin(0).DriverFlags[2] = kPinDigitalLine;
    AddPort<TPMDCounterPort>();
    AddPort<TPMD1608_DPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TPMD1608::getKonfigData()
{
    inherited::getKonfigData();
    passPortList();
    setPinPageHandler(&TPMD1608::EditPinRange);
    addBoardRow(220);
}

void TPMD1608::EditPinRange(TPin& pin)
{
    if (PinClass(pin) == kPinDigitalLine) {
        EditLineDirection(pin, 150);
        return;
    }
    // Pins that are neither digital lines nor analogue get no page.
    if (PinClass(pin) != kPinAnalog)
        return;
    static const Extended kMaxima[4] = {10, 5, 2, 1};
    auto page = NewPinPage(pin);
    int range = pin.DriverData[1];
    page->AddComboRow(TranslateU("Bereich"), range, {"+/- 10 V", "+/- 5 V", "+/- 2 V", "+/- 1 V"}, 100);
    if (page->ShowModal() != kPropOk)
        return;
    pin.DriverData[1] = range;
    if (range >= 0 && range < 4)
        SetSymmetricRange(pin, kMaxima[range]);
}

void TPMD1608::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    Reconfigure();
}

void TPMD1608::Reconfigure()
{
    UpdatePorts();
    if (UniversalLibraryLoaded())
        ul::SetConfig(2, BaseAddress, 0, 7, 8);
    port<TPMD1608_DPort>(3).SetConfig();
    BuildFlatPinList();
}

void TPMD1608::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    UpdatePorts();
    BuildFlatPinList();
}

void TPMD1608::SimStart()
{
    UpdatePorts();
    Reconfigure();
    inherited::SimStart();
    DriverPresent();
}

// The counter is read after its reset line, so a reset shows in the same step.
void TPMD1608::MachEsJetzt()
{
    // control, digital lines, counter, analogue inputs
    runPorts({1, 3, 2, 0});
}

// ---- PMD-1024

void TPMD1024::Create()
{
    inherited::Create();
    LoadUniversalLibrary();
    Name = "PMD-1024";
    // Added first, so A, B and C are ports 0 to 2; the braced list is evaluated left to right,
    // which keeps ports and dialog rows in one order.
    m_digital = {AddPort<TPMD1008_PortA>(), AddPort<TPMD1008_PortB>(), AddPort<TPMD1008_PortC>()};
    AddPort<TPMDCounterControlPort>();
    AddPort<TPMDCounterPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TPMD1024::getKonfigData()
{
    inherited::getKonfigData();
    passPortList();
    addBoardRow(220);
    AddPortRows(LayoutFixed() ? nullptr : Dialog, m_digital, PortRows);
}

void TPMD1024::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    // Directions must be in the ports before Reconfigure, which sends them to the board just
    // chosen.
    ApplyPortRows(m_digital, PortRows);
    Reconfigure();
}

void TPMD1024::Reconfigure()
{
    // The ports address the board chosen last.
    UpdatePorts();
    // No library check is needed here, because ConfigureDirection makes its own.
    for (TPMD1008_PortA* p : m_digital)
        p->ConfigureDirection();
    BuildFlatPinList();
}

void TPMD1024::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    UpdatePorts();
    BuildFlatPinList();
}

void TPMD1024::SimStart()
{
    UpdatePorts();
    Reconfigure();
    inherited::SimStart();
    DriverPresent();
}

void TPMD1024::MachEsJetzt()
{
    // control, ports A, B, C, counter
    runPorts({3, 0, 1, 2, 4});
}

} // namespace mx
