/*
 * Drives the RedLab temperature boxes and the PMD 31xx output box through the Universal Library
 * calls in ul. A box's Create loads the library and adds its ports, then UpdatePorts and
 * BuildFlatPinList bring the device in line with them. Each port's MachEsJetzt moves values
 * between its pins and the board in BaseAddress, and does nothing while the library is unbound.
 * The pin pages store their choices in DriverData, which the ports pass on as scale, options or
 * range. Line directions travel separately, through Reconfigure.
 */
#include "drivers/makers/ul/redlab.h"

#include <string>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/ul/ul_binding.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TPMD_Temp_Temp)
MX_CLASS_IMPL(TPMD_Temp_Temp4)
MX_CLASS_IMPL(TPMD_Temp_AIN)
MX_CLASS_IMPL(TPMD_Temp_PortA)
MX_CLASS_IMPL(TPMD_Temp_Counter)
MX_CLASS_IMPL(TPMD_Temp)
MX_CLASS_IMPL(TPMD_RL5201)
MX_CLASS_IMPL(TPMD_RL5203)
MX_CLASS_IMPL(TPMD_RLTempAI)
MX_CLASS_IMPL(TPMD_UOutPort)
MX_CLASS_IMPL(TPMD_DIOPort)
MX_CLASS_IMPL(TPMD_31xx)

namespace {

constexpr std::uint32_t kReadInterval = 1000; // ms between readings of a temperature or voltage port

// True (and restarts the interval) once a second; a tick count that wrapped restarts the interval.
bool readingDue(std::uint32_t& last)
{
    const std::uint32_t tick = GetClock().TickCount();
    // After a wrap the subtraction below would not give the real elapsed time, so the interval
    // starts over. With last at 4294967000 and tick at 200, last becomes 200 and the next reading
    // is due at tick 1200.
    if (tick < last)
        last = tick;
    if (tick - last < kReadInterval)
        return false;
    last = tick;
    return true;
}

} // namespace

// ---- temperatures

void TPMD_Temp_Temp::Create()
{
    inherited::Create();
    Name = TranslateU("Temperatur");
    SetIsInput(true);
    AddTemperaturePins(8);
    // The cold-junction pins must follow the temperature pins, and CjcCount must equal their
    // number, because MachEsJetzt derives the channel from the pin's position.
    addCjcPin(" CJC0");
    addCjcPin(" CJC1");
    CjcCount = 2;
}

void TPMD_Temp_Temp::AddTemperaturePins(int count)
{
    for (int n = 0; n < count; ++n) {
        TPin& pin = AddPin(TranslateU("Temperatur") + " " + std::to_string(n), "T" + std::to_string(n),
                           -10000, 10000, true);
        pin.DriverFlags[2] = kPinTemperature;
    }
}

void TPMD_Temp_Temp::addCjcPin(const AnsiString& suffix)
{
    // The suffix starts with a blank that separates it in the pin name; substr(1) drops it for the
    // short label, so " CJC0" gives "CJC0".
    TPin& pin = AddPin(TranslateU("Temperatur") + suffix, suffix.substr(1), -10000, 10000, true);
    pin.DriverFlags[2] = kPinTemperature;
}

void TPMD_Temp_Temp4::Create()
{
    // Skips the inherited Create on purpose: that one would already add eight temperature and two
    // cold-junction pins.
    TIOPort::Create();
    Name = TranslateU("Temperatur");
    SetIsInput(true);
    AddTemperaturePins(4);
    addCjcPin(" CJC");
    CjcCount = 1;
}

void TPMD_Temp_Temp::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // Every pin is marked as a temperature pin again after loading, whatever flag the stream left,
    // so that EditPinRange offers scale and filter.
    for (auto& pin : Pins)
        pin->DriverFlags[2] = kPinTemperature;
}

void TPMD_Temp_Temp::SimStart()
{
    inherited::SimStart();
    // The interval starts with the run, so the first reading comes a full second later and the
    // pins keep their values until then.
    LastTick = GetClock().TickCount();
}

void TPMD_Temp_Temp::MachEsJetzt()
{
    // The library is tested first, so the interval is not used up while it is unbound.
    if (!UniversalLibraryLoaded() || !readingDue(LastTick))
        return;
    const int count = int(Pins.size());
    const int firstCjc = count - CjcCount;
    for (int i = 0; i < count; ++i) {
        TPin& pin = Pin(i);
        // With ten pins and CjcCount 2, firstCjc is 8: pins 0 to 7 read channels 0 to 7, pins 8
        // and 9 read 128 and 129. On the four-channel port pin 4 reads 128.
        const int channel = i < firstCjc ? i : 128 + (i - firstCjc);
        float value = 0;
        if (ul::TIn(BaseAddress, channel, pin.DriverData[1], &value, pin.DriverData[2]) != kUlNoEntry)
            pin.SetValue(Extended(value));
    }
}

// ---- voltages

void TPMD_Temp_AIN::Create()
{
    inherited::Create();
    Name = TranslateU("Analog");
    SetIsInput(true);
    for (int n = 0; n < 4; ++n) {
        TPin& pin =
            AddPin(TranslateU("Spannung") + " " + std::to_string(n), "V" + std::to_string(n), -10, 10, true);
        pin.RawMin = 0;
        pin.RawMax = 65535;
        pin.DriverFlags[2] = kPinAnalog;
    }
}

void TPMD_Temp_AIN::SimStart()
{
    inherited::SimStart();
    LastTick = GetClock().TickCount();
}

void TPMD_Temp_AIN::MachEsJetzt()
{
    if (!UniversalLibraryLoaded() || !readingDue(LastTick))
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        float value = 0;
        // VIn delivers a converted float, so the pin takes it as it is, without scaling by RawMin
        // and RawMax.
        if (ul::VIn(BaseAddress, n, 0, &value, 0) != kUlNoEntry)
            Pin(n).SetValue(Extended(value));
    }
}

// ---- digital lines

void TPMD_Temp_PortA::build(const AnsiString& name, const char* label)
{
    Name = name;
    // All lines start as inputs; the direction then belongs to each pin's IsOutput, which
    // ConfigureBits and MachEsJetzt both follow.
    SetIsInput(true);
    for (int n = 0; n < 8; ++n) {
        TPin& pin = AddPin("Digital IO" + std::to_string(n), label + std::to_string(n), 0, 5, true);
        pin.DriverFlags[2] = kPinDigitalLine;
    }
}

void TPMD_Temp_PortA::Create()
{
    inherited::Create();
    build("Digital IO", "IO");
}

void TPMD_DIOPort::Create()
{
    // Calls TIOPort directly, since the Create of TPMD_Temp_PortA would run build as well and
    // leave sixteen pins instead of eight.
    TIOPort::Create();
    build(TranslateU("Digital"), "DIO");
}

void TPMD_Temp_PortA::ConfigureBits()
{
    if (!UniversalLibraryLoaded())
        return;
    // The pin's index is the library's bit number. MachEsJetzt uses the same numbering, so the
    // order of the pins must not change.
    for (int n = 0; n < int(Pins.size()); ++n)
        ul::DConfigBit(BaseAddress, kUlAuxPort, n, Pin(n).IsOutput ? kUlOut : kUlIn);
}

void TPMD_Temp_PortA::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        if (!pin.IsOutput) {
            std::uint16_t value = 0;
            if (ul::DBitIn(BaseAddress, kUlAuxPort, n, &value) != kUlNoEntry)
                pin.SetValue(value != 0 ? kHigh : kLow);
            continue;
        }
        const std::uint8_t state = pin.IsHigh() ? 1 : 0;
        // A line the box refused is written again at the next step.
        if (pin.NeedsSendState(state) && ul::DBitOut(BaseAddress, kUlAuxPort, n, state) == 0)
            pin.MarkSentState(state);
    }
    // One pause covers the whole pass over the lines, not one per line.
    WaitMs(kUlPause);
}

// ---- counter of the TEMP/TC-AI

void TPMD_Temp_Counter::Create()
{
    inherited::Create();
    Name = "Counter";
    SetIsInput(true);
    // MachEsJetzt finds these pins by index: 0 is the count, 1 the reset. The count's upper limit
    // is the largest 32-bit value.
    AddPin("Counter value", "CNT", 0, 4294967295.0L, false);
    // The reset is an output pin within an input port, so its flag is set on its own after
    // SetIsInput.
    AddPin("Counter reset", "|RST", 0, 5, false).IsOutput = true;
}

void TPMD_Temp_Counter::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    // The reset goes before the read, so the count fetched in the same step is already the one
    // after the reset. A reset pin that stays low does not load the counter again.
    if (Reset.Feed(Pin(1).IsHigh()) == RunEdge::Falling)
        ul::CLoad32(BaseAddress, 1, 0);
    std::uint32_t count = 0;
    if (ul::CIn32(BaseAddress, 1, &count) != kUlNoEntry)
        Pin(0).SetValue(Extended(count));
    WaitMs(kUlPause);
}

// ---- the RedLab boxes

void RedLabBox::getKonfigData()
{
    ULDevice::getKonfigData();
    passPortList();
    addBoardRow(220);
    // The handler comes from the concrete box, whose Create sets m_pinPage to its own
    // EditPinRange.
    setPinPageHandler(m_pinPage);
}

void RedLabBox::ApplyConfig()
{
    ULDevice::ApplyConfig();
    // The new board number must be in place before Reconfigure, which passes it to the ports and
    // sends the directions there.
    BaseAddress = BaseEdit;
    Reconfigure();
}

void RedLabBox::Reconfigure()
{
    // The lines address the board chosen last.
    UpdatePorts();
    // Lines stays null in a box that adds no digital port.
    if (Lines)
        Lines->ConfigureBits();
    BuildFlatPinList();
}

void RedLabBox::readFromStream(TReader& reader)
{
    ULDevice::readFromStream(reader);
    // Loading refreshes ports and pin list but sends no directions to the box; that waits for the
    // next run start or dialog OK.
    UpdatePorts();
    BuildFlatPinList();
}

void RedLabBox::SimStart()
{
    UpdatePorts();
    // The directions go out before the inherited run start, so they are set before the run begins.
    Reconfigure();
    ULDevice::SimStart();
    DriverPresent();
}

void TPMD_Temp::Create()
{
    inherited::Create();
    // The result is not needed here: without the library the box can still be created and
    // configured, and its ports stay idle.
    LoadUniversalLibrary();
    Name = "RedLab TEMP / TC";
    m_pinPage = &TPMD_Temp::EditPinRange;
    AddPort<TPMD_Temp_Temp>();
    Lines = AddPort<TPMD_Temp_PortA>();
    Counter = nullptr;
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

// Chooses the page by pin class. Voltage pins only get a hint, lines choose a direction, and
// temperature pins store their scale and filter, which the next TIn call uses.
void TPMD_Temp::EditPinRange(TPin& pin)
{
    switch (PinClass(pin)) {
    case kPinAnalog: {
        auto page = NewPinPage(pin);
        page->AddCaptionRow("To be configured with InstaCal!");
        page->ShowModal();
        break;
    }
    case kPinDigitalLine:
        EditLineDirection(pin, 120);
        break;
    case kPinTemperature: {
        auto page = NewPinPage(pin);
        int scale = pin.DriverData[1];
        // Only 1024 shows as ticked; any other option word appears unticked and becomes 0 on OK.
        // Cancel leaves both cells alone.
        bool filter = pin.DriverData[2] == 1024;
        page->AddComboRow(TranslateU("Einheit"), scale, {"Celsius", "Fahrenheit", "Kelvin"}, 120);
        page->AddCheckRow(TranslateU("Filter"), filter);
        if (page->ShowModal() == kPropOk) {
            pin.DriverData[1] = scale;
            pin.DriverData[2] = filter ? 1024 : 0;
        }
        break;
    }
    default:
        break;
    }
}

void TPMD_RL5201::Create()
{
    inherited::Create();
    Name = "RedLab RL5201";
}

void TPMD_RL5203::Create()
{
    inherited::Create();
    Name = "RedLab RL5203";
}

void TPMD_RLTempAI::Create()
{
    inherited::Create();
    Name = "RL TEMP/TC-AI";
    // Drops the ports the inherited Create added. Lines pointed to one of them and must be set
    // again below, and the port data and the flat pin list must be rebuilt.
    FreePorts();
    AddPort<TPMD_Temp_Temp4>();
    AddPort<TPMD_Temp_AIN>();
    Lines = AddPort<TPMD_Temp_PortA>();
    Counter = AddPort<TPMD_Temp_Counter>();
    UpdatePorts();
    BuildFlatPinList();
}

// ---- PMD 31xx

void TPMD_UOutPort::Create()
{
    inherited::Create();
    Name = TranslateU("Analog");
    SetIsInput(false);
    SetChannelCount(8);
}

void TPMD_UOutPort::SetChannelCount(int n)
{
    // All pins are replaced, so names and range choices are lost and pointers to the old pins
    // become invalid. Call it before BuildFlatPinList, as TPMD_31xx::Create does.
    FreePins();
    for (int i = 0; i < n; ++i) {
        TPin& pin =
            AddPin(TranslateU("Kanal") + " " + std::to_string(i), "CH" + std::to_string(i), 0, 10, true);
        pin.DriverFlags[2] = kPinAnalog;
        pin.DriverData[2] = 0;
    }
}

void TPMD_UOutPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        const Extended value = pin.GetValue();
        // An unchanged value costs neither a call nor a pause.
        if (!pin.NeedsSend(value))
            continue;
        // The index chosen on the pin page becomes the library's range code, which the conversion
        // and the output must share, since the raw word only has meaning within its range.
        std::int32_t code = 0;
        switch (pin.DriverData[2]) {
        case 0:
            code = 100; // 0..10 V
            break;
        case 1:
            code = 1; // +/-10 V
            break;
        case 2:
            code = 204; // 0..20 mA
            break;
        default:
            // An unknown index skips the channel without marking its value as sent.
            continue;
        }
        std::uint16_t raw = 0;
        // A value the box refused is written again at the next step.
        if (ul::FromEngUnits(BaseAddress, code, float(value), &raw) != kUlNoEntry &&
            ul::AOut(BaseAddress, n, code, raw) == 0)
            pin.MarkSent(value);
        // The pause belongs to each channel written, so sixteen changed outputs cost sixteen
        // pauses in one step.
        WaitMs(kUlPause);
    }
}

void TPMD_31xx::Create()
{
    inherited::Create();
    LoadUniversalLibrary();
    Name = "RedLab PMD 31xx";
    m_pinPage = &TPMD_31xx::EditPinRange;
    AddPort<TPMDCounterControlPort>();
    AddPort<TPMDCounterPort>();
    Outputs = AddPort<TPMD_UOutPort>();
    // Replaces the eight channels from the port's own Create with sixteen.
    Outputs->SetChannelCount(16);
    Lines = AddPort<TPMD_DIOPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TPMD_31xx::EditPinRange(TPin& pin)
{
    if (PinClass(pin) == kPinDigitalLine) {
        EditLineDirection(pin, 120);
        return;
    }
    if (PinClass(pin) != kPinAnalog)
        return;
    auto page = NewPinPage(pin);
    int range = pin.DriverData[2];
    page->AddComboRow(TranslateU("Bereich") + " ( InstaCal )", range, {"0...10V", "+/- 10V", "0...20 mA"},
                      120);
    if (page->ShowModal() == kPropOk)
        pin.DriverData[2] = range;
    // The pin's range follows the index however the page closed.
    pin.Min = pin.DriverData[2] == 1 ? -10 : 0;
    // Index 0 gives 0 to 10, index 1 gives -10 to 10, and index 2 gives 0 to 20, where the pin's
    // value counts milliamperes instead of volts.
    pin.Max = pin.DriverData[2] == 2 ? 20 : 10;
}

} // namespace mx
