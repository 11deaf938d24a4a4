/*
 * Drives the PMD-1008 and PMD-1208 family boxes: builds their port lists, keeps the wiring mode of
 * the analogue inputs and steps the ports in a fixed order. Dialog, stream and run start all go
 * through Reconfigure, which shapes the inputs, updates the ports' board number and sends channel
 * count and port directions. The step functions name ports by index, so the order of the AddPort
 * calls must fit them. Port access and configuration are skipped while UniversalLibraryLoaded is
 * false.
 */
#include "drivers/makers/ul/pmd1008.h"

#include <string>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/ul/ul_binding.h"
#include "io/pin_edit.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TPMD1008_IO_IN0bis3)
MX_CLASS_IMPL(TPMD1008_IO_OUT0bis3)
MX_CLASS_IMPL(TPMD1008_DIR0bis3)
MX_CLASS_IMPL(TPMD1008)
MX_CLASS_IMPL(TPMD1208LS)
MX_CLASS_IMPL(TPMD1208FS)
MX_CLASS_IMPL(TPMD1408FS)

namespace {

// One flag for all TPMD1008 objects: while one box is inside its step, a second box skips its own.
bool g_pmd1008Busy = false;

const std::vector<AnsiString>& modeItems()
{
    static const std::vector<AnsiString> items = {"Single-ended", "Differential"};
    return items;
}

} // namespace

bool PMD1008StepBusy()
{
    return g_pmd1008Busy;
}

// ---- auxiliary lines

void TPMD1008_IO_IN0bis3::Create()
{
    inherited::Create();
    Name = "Digital IN DI0..DI3";
    SetIsInput(true);
    for (int n = 0; n < 4; ++n)
        AddPin("Digital IN" + std::to_string(n), "DI" + std::to_string(n), 0, 5, false);
}

void TPMD1008_IO_IN0bis3::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    // Read once before the loop, so the four lines share one time despite the pauses. It is
    // assigned after SetValue, which stamps the pin itself.
    const std::int64_t reading = GetClock().PerformanceCounter();
    for (int n = 0; n < 4; ++n) {
        std::uint16_t value = 0;
        if (ul::DBitIn(BaseAddress, kUlAuxPort, n, &value) != kUlNoEntry) {
            Pin(n).SetValue(value == 1 ? kHigh : kLow);
            Pin(n).TimeStamp = reading;
        }
        WaitMs(kUlPause);
    }
}

void TPMD1008_IO_OUT0bis3::Create()
{
    inherited::Create();
    Name = "Digital OUT DO0..DO3";
    SetIsInput(false);
    for (int n = 0; n < 4; ++n)
        AddPin("Digital OUT" + std::to_string(n), "DO" + std::to_string(n), 0, 5, false);
}

void TPMD1008_IO_OUT0bis3::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < 4; ++n) {
        ul::DBitOut(BaseAddress, kUlAuxPort, n, Pin(n).IsHigh() ? 1 : 0);
        WaitMs(kUlPause);
    }
}

void TPMD1008_DIR0bis3::Create()
{
    inherited::Create();
    Name = LangText("Richtung DR0..DR3 (Low=Ausgang)", "Direction DR0..DR3 (Low=Output)",
                    "Direction DR0..DR3 (Bas=Sortie)");
    SetIsInput(false);
    const AnsiString prefix = LangText("Richtung DR", "Direction DR", "Direction DR");
    for (int n = 0; n < 4; ++n)
        AddPin(prefix + std::to_string(n), "DR" + std::to_string(n), 0, 5, false);
}

// Forgetting the recorded directions makes the first step of a run send all four, even if they
// have not changed.
void TPMD1008_DIR0bis3::SimStart()
{
    inherited::SimStart();
    for (auto& line : Input)
        line.Forget();
}

void TPMD1008_DIR0bis3::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    // The lambda counts a return of 0 as success. The pause is taken only when Update returns
    // true, so lines that keep their direction cost no waiting.
    for (int n = 0; n < 4; ++n)
        if (Input[std::size_t(n)].Update(Pin(n).IsHigh(), [&](bool input) {
                return ul::DConfigBit(BaseAddress, kUlAuxPort, n, input ? kUlIn : kUlOut) == 0;
            }))
            WaitMs(kUlPause);
}

// ---- the differential boxes

void PmdDiffBox::SetDifferential(bool differential)
{
    Differential = differential;
    Reconfigure();
}

// The flat pin list comes last, because SetDiffInputs may have replaced the analogue pins. The
// channel count sent, 4 or 8, has to agree with the pins made there.
void PmdDiffBox::Reconfigure()
{
    AInPort().SetDiffInputs(Differential);
    // The ports address the board chosen last.
    UpdatePorts();
    if (UniversalLibraryLoaded()) {
        ul::SetConfig(2, BaseAddress, 0, 7, Differential ? 4 : 8);
        for (TPMD1008_PortA* p : m_digital)
            p->ConfigureDirection();
    }
    BuildFlatPinList();
}

void PmdDiffBox::getKonfigData()
{
    ULDevice::getKonfigData();
    passPortList();
    addBoardRow(220);
    // With a fixed layout the page is null, but PortRows is still filled, so ApplyConfig writes
    // back the present directions.
    AddPortRows(LayoutFixed() ? nullptr : Dialog, m_digital, PortRows);
    ModeRow = Differential ? 1 : 0;
    if (Dialog && !LayoutFixed()) {
        Dialog->AddCaptionRow(TranslateU("Analog"));
        m_modeRow = Dialog->AddComboRow(TranslateU("Modus"), ModeRow, modeItems(), 120);
        m_modeRow->OnChange = [this](TProp& row) { ModeChanged(static_cast<TComboProp&>(row).ItemIndex); };
    }
    setPinPageHandler(&PmdDiffBox::EditPinRange);
}

void PmdDiffBox::ModeChanged(int index)
{
    SetDifferential(index != 0);
    BuildFlatPinList();
    passPortList();
}

// Board number and port directions are set first, because SetDifferential ends in Reconfigure,
// which sends mode and directions to that board.
void PmdDiffBox::ApplyConfig()
{
    ULDevice::ApplyConfig();
    BaseAddress = BaseEdit;
    ApplyPortRows(m_digital, PortRows);
    SetDifferential(ModeRow == 1);
}

void PmdDiffBox::EditPinRange(TPin& pin)
{
    // Indexed like the combo rows and like kGains in TPMD1008_AInPort::GainCode, so the three
    // lists must keep one order: index 4 is +/-2.5 V here and gain code 2 there.
    static const Extended kMaxima[8] = {20, 10, 5, 4, 2.5L, 2, 1.25L, 1};
    auto page = NewPinPage(pin);
    int range = pin.DriverData[1];
    page->AddComboRow(TranslateU("Bereich"), range,
                      {"+/- 20.0 V", "+/- 10.0 V", "+/- 5.00 V", "+/- 4.00 V", "+/- 2.50 V", "+/- 2.00 V",
                       "+/- 1.25 V", "+/- 1.00 V"},
                      100);
    if (page->ShowModal() != kPropOk)
        return;
    pin.DriverData[1] = range;
    if (range >= 0 && range < 8)
        SetSymmetricRange(pin, kMaxima[range]);
}

// The mode goes ahead of the base data; readFromStream must take both back in this order.
void PmdDiffBox::writeToStream(TWriter& writer)
{
    writer.WriteBoolean(Differential);
    ULDevice::writeToStream(writer);
}

void PmdDiffBox::readFromStream(TReader& reader)
{
    // The analogue port needs its pin count before its pins are read.
    SetDifferential(reader.ReadBoolean());
    ULDevice::readFromStream(reader);
    UpdatePorts();
    BuildFlatPinList();
}

void PmdDiffBox::SimStart()
{
    UpdatePorts();
    Reconfigure();
    ULDevice::SimStart();
    DriverPresent();
}

// ---- PMD-1008

void TPMD1008::Create()
{
    inherited::Create();
    LoadUniversalLibrary();
    Name = "PMD-1008";
    // Positions count: AInPort() takes port 0, and MachEsJetzt steps the ports by index, 0 to 9 in
    // the order added.
    AddPort<TPMD1008_AInPort>();
    AddPort<TPMD1008_AOutPort>();
    AddPort<TPMD1008_IO_IN0bis3>();
    AddPort<TPMD1008_IO_OUT0bis3>();
    AddPort<TPMD1008_DIR0bis3>();
    // A braced list is evaluated left to right, so A, B and C become ports 5, 6 and 7.
    m_digital = {AddPort<TPMD1008_PortA>(), AddPort<TPMD1008_PortB>(), AddPort<TPMD1008_PortC>()};
    AddPort<TPMDCounterControlPort>();
    AddPort<TPMDCounterPort>();
    SetDifferential(false);
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
    HelpContext = 18832;
}

AnsiString TPMD1008::Praefix() const
{
    return LanguageIndex() == kGerman ? "PMD" : "mLb";
}

void TPMD1008::MachEsJetzt()
{
    if (g_pmd1008Busy || anyPortBusy())
        return;
    // Clears the flag on each way out of the step, an exception included; otherwise later steps
    // would return at once.
    struct Flag {
        Flag() { g_pmd1008Busy = true; }
        ~Flag() { g_pmd1008Busy = false; }
    } flag;
    // control, direction lines, ports A, B, C, DO, analogue outputs, counter, analogue inputs, DI
    for (int i : {8, 4, 5, 6, 7, 3, 1, 9, 0, 2})
        Ports.at(std::size_t(i))->MachEsJetzt();
}

// ---- PMD-1208 family

void TPMD1208LS::Create()
{
    inherited::Create();
    LoadUniversalLibrary();
    Name = "PMD-1208LS";
    AddPort<TPMD1208LS_AInPort>();
    AddPort<TPMD1208LS_AOutPort>();
    m_digital = {AddPort<TPMD1008_PortA>(), AddPort<TPMD1008_PortB>()};
    AddPort<TPMDCounterControlPort>();
    AddPort<TPMDCounterPort>();
    SetDifferential(false);
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TPMD1208LS::MachEsJetzt()
{
    // control, port A, port B, analogue outputs, counter, analogue inputs
    runPorts({4, 2, 3, 1, 5, 0});
}

void TPMD1208FS::Create()
{
    inherited::Create();
    Name = "PMD-1208FS";
    // Replaces the 1208LS output port at the same index, so the step order inherited from
    // TPMD1208LS still fits. UpdatePorts then gives the new port its board number.
    Ports[1] = NewObject<TPMD1208FS_AOutPort>();
    UpdatePorts();
    BuildFlatPinList();
}

void TPMD1408FS::Create()
{
    inherited::Create();
    Name = "PMD-1408FS";
}

} // namespace mx
