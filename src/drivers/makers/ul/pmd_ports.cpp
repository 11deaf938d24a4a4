/*
 * Implements the ports the PMD boxes share: analogue inputs and outputs, digital ports A to C, and
 * the event counter with its reset line. In MachEsJetzt inputs copy library readings to pins and
 * outputs copy pins to the library; each port returns early while the library is not loaded.
 * Analogue outputs are written every step, digital ones go through a SentRecord that leaves out
 * unchanged words. Port directions live in IsInput and reach the box when the owning device calls
 * ConfigureDirection.
 */
#include "drivers/makers/ul/pmd_ports.h"

#include <array>
#include <string>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/ul/ul_binding.h"
#include "drivers/makers/ul/ul_device.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TPMD1008Port)
MX_CLASS_IMPL(TPMD1008_AInPort)
MX_CLASS_IMPL(TPMD1208LS_AInPort)
MX_CLASS_IMPL(TPMD1008_AOutPort)
MX_CLASS_IMPL(TPMD1208LS_AOutPort)
MX_CLASS_IMPL(TPMD1208FS_AOutPort)
MX_CLASS_IMPL(TPMD1008_PortA)
MX_CLASS_IMPL(TPMD1008_PortB)
MX_CLASS_IMPL(TPMD1008_PortC)
MX_CLASS_IMPL(TPMDCounterControlPort)
MX_CLASS_IMPL(TPMDCounterPort)

// ---- analogue inputs

void TPMD1008_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analog IN", "Analogue IN", "Analogique IN");
    SetIsInput(true);
    SetDiffInputs(false);
}

// Pins are rebuilt only when the count changes, so a repeated call in the same mode, as at run
// start, keeps the ranges set on them. A new set starts at range index 1, +/-10 V.
void TPMD1008_AInPort::SetDiffInputs(bool differential)
{
    const int count = differential ? 4 : 8;
    if (int(Pins.size()) == count)
        return;
    RebuildPins(*this, [&] {
        for (int n = 0; n < count; ++n) {
            TPin& pin = AddPin(Name + std::to_string(n), "CH" + std::to_string(n), -10, 10, differential);
            pin.RawMin = 0;
            pin.RawMax = 4095;
            pin.DriverFlags[0] = differential ? 1 : 0;
            pin.DriverData[1] = 1;
        }
    });
}

// Single-ended pins, flag 0, are fixed at code 1, +/-10 V. A differential pin looks its index up:
// 4 gives code 2 for +/-2.5 V, and an index outside 0 to 7 falls back to code 1.
std::int32_t TPMD1008_AInPort::GainCode(const TPin& pin)
{
    // +/-20, 10, 5, 4, 2.5, 2, 1.25, 1 V
    static constexpr std::array<std::int32_t, 8> kGains = {15, 1, 0, 16, 2, 14, 3, 4};
    if (pin.DriverFlags[0] != 1)
        return 1;
    const std::int32_t index = pin.DriverData[1];
    return index >= 0 && index < 8 ? kGains[std::size_t(index)] : 1;
}

void TPMD1008_AInPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        std::uint16_t raw = 0;
        if (ul::AIn(BaseAddress, n, GainCode(pin), &raw) != kUlNoEntry)
            pin.SetRawValue(raw);
        WaitMs(kUlPause);
    }
}

void TPMD1208LS_AInPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        TPin& pin = Pin(n);
        const std::int32_t gain = GainCode(pin);
        std::uint16_t raw = 0;
        float volts = 0;
        // Both calls need the same gain, because a raw number stands for volts only together with
        // its range. If either returns kUlNoEntry, the pin keeps its value.
        if (ul::AIn(BaseAddress, n, gain, &raw) != kUlNoEntry &&
            ul::ToEngUnits(BaseAddress, gain, raw, &volts) != kUlNoEntry)
            pin.SetValue(Extended(volts));
        WaitMs(kUlPause);
    }
}

// ---- analogue outputs

void TPMD1008_AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analog OUT", "Analogue OUT", "Analogique OUT");
    SetIsInput(false);
    for (int n = 0; n < 2; ++n) {
        TPin& pin = AddPin(Name + std::to_string(n), "DA" + std::to_string(n), 0, 5, false);
        pin.RawMin = 0;
        pin.RawMax = 1023;
    }
}

void TPMD1008_AOutPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        ul::AOut(BaseAddress, n, 101, Pin(n).GetRawValue());
        WaitMs(kUlPause);
    }
}

void TPMD1208LS_AOutPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    for (int n = 0; n < int(Pins.size()); ++n) {
        std::uint16_t raw = 0;
        // The library turns the pin's volts into a raw value for RangeCode, and AOut must use that
        // same code.
        if (ul::FromEngUnits(BaseAddress, RangeCode, float(Pin(n).GetValue()), &raw) != kUlNoEntry)
            ul::AOut(BaseAddress, n, RangeCode, raw);
        WaitMs(kUlPause);
    }
}

void TPMD1208FS_AOutPort::Create()
{
    inherited::Create();
    RangeCode = 114;
}

// ---- digital ports

void TPMD1008_PortA::build(char letter, std::int32_t libraryPort)
{
    m_libraryPort = libraryPort;
    Name = AnsiString("Digital Port ") + letter;
    SetIsInput(true);
    for (int n = 0; n < 8; ++n)
        AddPin(AnsiString("Digital ") + letter + std::to_string(n), AnsiString(1, letter) + std::to_string(n),
               0, 5, false);
}

void TPMD1008_PortA::Create()
{
    inherited::Create();
    build('A', kUlPortA);
}

void TPMD1008_PortB::Create()
{
    // Calls the base above TPMD1008_PortA: that class's Create would add the eight A pins first,
    // and build adds its own without clearing.
    TPMD1008Port::Create();
    build('B', kUlPortB);
}

void TPMD1008_PortC::Create()
{
    TPMD1008Port::Create();
    build('C', kUlPortCLow);
}

void TPMD1008_PortA::SimStart()
{
    inherited::SimStart();
    // Makes the first step of a run write the word even if it equals the last one sent.
    Sent.Forget();
}

void TPMD1008_PortC::SimStart()
{
    inherited::SimStart();
    SentUpper.Forget();
    SentLower.Forget();
}

void TPMD1008_PortA::ConfigureDirection()
{
    if (UniversalLibraryLoaded())
        ul::DConfigPort(BaseAddress, m_libraryPort, IsInput ? kUlIn : kUlOut);
}

void TPMD1008_PortC::ConfigureDirection()
{
    if (!UniversalLibraryLoaded())
        return;
    // The library splits C into two 4-bit ports; both take the one direction held in IsInput.
    ul::DConfigPort(BaseAddress, kUlPortCLow, IsInput ? kUlIn : kUlOut);
    ul::DConfigPort(BaseAddress, kUlPortCHigh, IsInput ? kUlIn : kUlOut);
}

void TPMD1008_PortA::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    if (IsInput) {
        std::uint16_t word = 0;
        if (ul::DIn(BaseAddress, m_libraryPort, &word) != kUlNoEntry)
            WriteWord16(word);
        return;
    }
    // A word the box refused (unplugged) is written again at the next step.
    if (Sent.Update(ReadWord16(), [this](std::uint16_t word) { return ul::DOut(BaseAddress, m_libraryPort, word) == 0; }))
        WaitMs(kUlPause);
}

void TPMD1008_PortC::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    if (IsInput) {
        std::uint16_t upper = 0, lower = 0;
        // Both halves must be read before the pins change. Upper 0xA and lower 0x5 give the word
        // 0xA5.
        if (ul::DIn(BaseAddress, kUlPortCHigh, &upper) != kUlNoEntry &&
            ul::DIn(BaseAddress, kUlPortCLow, &lower) != kUlNoEntry)
            WriteWord16(std::uint16_t(((upper << 4) & 0xF0) | (lower & 0x0F)));
        return;
    }
    const std::uint16_t word = ReadWord16();
    // Each half has its own record, so going from 0xA5 to 0xA6 writes just the lower half, 0x6.
    const auto half = [this](SentRecord<std::uint16_t>& sent, std::int32_t libraryPort, std::uint16_t value) {
        if (sent.Update(value, [&](std::uint16_t v) { return ul::DOut(BaseAddress, libraryPort, v) == 0; }))
            WaitMs(kUlPause);
    };
    half(SentUpper, kUlPortCHigh, (word >> 4) & 0x0F);
    half(SentLower, kUlPortCLow, word & 0x0F);
}

void AddPortRows(TPropPage* page, const std::vector<TPMD1008_PortA*>& ports, std::vector<int>& rows)
{
    // Filled before the page check, so the rows hold the present directions even without a page.
    // Each combo row works on its rows[i] directly, so the vector must not be resized while the
    // page is open.
    rows.assign(ports.size(), 0);
    for (std::size_t i = 0; i < ports.size(); ++i)
        rows[i] = ports[i]->IsInput ? 0 : 1;
    if (!page)
        return;
    page->AddCaptionRow(TranslateU("Digital"));
    const std::vector<AnsiString> items = {TranslateU("Eingang"), TranslateU("Ausgang")};
    for (std::size_t i = 0; i < ports.size(); ++i)
        page->AddComboRow(AnsiString("Port ") + char('A' + i), rows[i], items, 120);
}

void ApplyPortRows(const std::vector<TPMD1008_PortA*>& ports, const std::vector<int>& rows)
{
    // An empty rows list leaves the ports as they are. The directions reach the box afterwards, in
    // the caller's Reconfigure.
    for (std::size_t i = 0; i < ports.size() && i < rows.size(); ++i)
        ports[i]->SetIsInput(rows[i] == 0);
}

// ---- counter

void TPMDCounterControlPort::Create()
{
    inherited::Create();
    Name = LangText("Steuerung", "Control", "Commande");
    SetIsInput(false);
    AddPin("Reset counter", "/RES", 0, 5, false);
}

void TPMDCounterControlPort::SimStart()
{
    inherited::SimStart();
    // Drops the level remembered from the last run, so it cannot count as an edge in this one.
    Reset.Reset();
}

void TPMDCounterControlPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    // The reset fires once as the pin falls below kThreshold; holding it low does nothing more.
    // Feed must see the level at each step to notice the change.
    if (Reset.Feed(Pin(0).GetValue() >= kThreshold) != RunEdge::Falling)
        return;
    ul::CLoad32(BaseAddress, 1, 0);
    WaitMs(kUlPause);
}

void TPMDCounterPort::Create()
{
    inherited::Create();
    Name = LangText("Zähler", "Counter", "Compteur");
    SetIsInput(true);
    AddPin(LangText("Zählerstand", "Count", "Compteur"), "CNT", 0, 0, false);
}

void TPMDCounterPort::MachEsJetzt()
{
    if (!UniversalLibraryLoaded())
        return;
    std::uint32_t count = 0;
    // On kUlNoEntry the pin keeps its last count and time stamp.
    if (ul::CIn32(BaseAddress, 1, &count) != kUlNoEntry)
        Pin(0).SetValue(Extended(count)); // stamps the pin
    WaitMs(kUlPause);
}

} // namespace mx
