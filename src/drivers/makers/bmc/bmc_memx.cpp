/*
 * Drives BMC measurement cards through a control object and maps its channels onto port pins.
 * createCard makes the control, lets the card class add its ports and gives the matching ones a
 * plain pointer to the control, which the device goes on owning. At run start the card number goes
 * to the control and the periodic stamp is set; each pass then refreshes the control when that is
 * due, before the base's pass. A port whose Karte is null does nothing, so a card without its
 * control stays idle.
 */
#include "drivers/makers/bmc/bmc_memx.h"

#include "core/translation.h"
#include "drivers/makers/bmc/bmc_common.h"
#include "io/control_device.h"
#include "io/device_helpers.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TBMCMEMADFO_Relais)
MX_CLASS_IMPL(TBMCMEMADFO_Opto)
MX_CLASS_IMPL(TBMCMEMADFO_AIN)
MX_CLASS_IMPL(TBMCMEMADFO_AOUT)
MX_CLASS_IMPL(TBMCMEMADDA_AIN)
MX_CLASS_IMPL(TBMCMEMADDA_AOUT)
MX_CLASS_IMPL(TBMCMEMADDA_DIN)
MX_CLASS_IMPL(TBMCMEMADDA_DOUT)
MX_CLASS_IMPL(TBMCMEMADFO)
MX_CLASS_IMPL(TBMCMEMADDA)
MX_CLASS_IMPL(TBMC_USB_AD12)

namespace {

// Member numbers of the control: kDisableErrors goes to CreateBmcControl, the others are the first
// argument of Put, Get and Call. Both controls are driven with this one set.
constexpr int kCardId = 1, kDisableErrors = 5, kRefresh = 8, kAnalogIn = 9, kAnalogOut = 10, kDigitalOut = 14,
              kDigitalIn = 16;

template <class P> void giveControl(TIOInterface& device, ControlObject* control)
{
    // The cast also matches derived ports, so the ADDA ports get their control through the ADFO
    // types they inherit from.
    for (auto& port : device.Ports)
        if (auto* p = dynamic_cast<P*>(port.get()))
            p->Karte = control;
}

} // namespace

// ---- ports ----

void TBMCMEMADFO_Relais::Create()
{
    inherited::Create();
    Pins.clear();
    Name = LangText("Relais", "Relays", "Relais");
    for (int n = 1; n <= 8; ++n)
        AddPin(LangText("Relais ", "Relay ", "Relais ") + std::to_string(n), "R" + std::to_string(n), 0, kHigh, false);
}

void TBMCMEMADFO_Relais::SimStart()
{
    inherited::SimStart();
    // Word 0 differs from -1, so the first pass writes even when no relay is on.
    Last = -1;
}

void TBMCMEMADFO_Relais::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        const std::int32_t v = ReadWord16();
        if (v != Last)
            Karte->Put(kDigitalOut, {CtlI32(2), CtlI32(v)});
        // Set after the Put: if that throws, the old value stays and the next pass writes again.
        Last = v;
    });
}

void TBMCMEMADFO_Opto::Create()
{
    inherited::Create();
    Pins.clear();
    Name = LangText("Optoeingänge", "Opto inputs", "Entrées opto");
    for (int n = 1; n <= 8; ++n)
        AddPin("Opto IN" + std::to_string(n), "D" + std::to_string(n), 0, kHigh, false);
}

void TBMCMEMADFO_Opto::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        // The mask keeps eight lines: a reading of 0x1A5 reaches the pins as 0xA5.
        WriteWord16(std::uint16_t(std::int32_t(CtlNumber(Karte->Get(kDigitalIn, {CtlI32(1)}))) & 0xFF));
    });
}

void TBMCMEMADFO_AIN::Create()
{
    inherited::Create();
    for (int n = 1; n <= 16; ++n)
        AddPin(LangText("Analog IN", "Analogue IN", "Analogue IN") + std::to_string(n), "AI" + std::to_string(n),
               -5.0L, 5.0L, false);
}

void TBMCMEMADFO_AIN::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        // Channels count from 1 and pins from 0, so channel 16 lands on Pin(15).
        for (int n = 1; n <= int(Pins.size()); ++n)
            Pin(n - 1).SetValue(CtlNumber(Karte->Get(kAnalogIn, {CtlI32(n)})));
    });
}

void TBMCMEMADFO_AOUT::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    AddPin(LangText("Analog OUT1", "Analogue OUT1", "Analogique OUT1"), "AO1", -5.0L, 5.0L, false);
}

void TBMCMEMADFO_AOUT::SimStart()
{
    inherited::SimStart();
    // Lies outside the ±5 V the value is limited to, so the first pass of a run always writes.
    Last = -99;
}

void TBMCMEMADFO_AOUT::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        // Limited before the comparison: a pin going from 7 to 9 gives 5 both times and causes no
        // second write.
        const Extended v = ClampValue(Pin(0).GetValue(), -5.0L, 5.0L);
        if (v != Last)
            Karte->Put(kAnalogOut, {CtlI32(1), CtlF32(float(v))});
        Last = v;
    });
}

void TBMCMEMADDA_DIN::Create()
{
    // Skips TBMCMEMADFO_Opto::Create, which would add its eight pins and its own name.
    TDInPort::Create();
    Pins.clear();
    for (int n = 1; n <= 4; ++n)
        AddPin("DIn " + std::to_string(n), "DI" + std::to_string(n), 0, kHigh, false);
}

void TBMCMEMADDA_DOUT::Create()
{
    TDOutPort::Create();
    Pins.clear();
    for (int n = 1; n <= 4; ++n)
        AddPin("DOut " + std::to_string(n), "DO" + std::to_string(n), 0, kHigh, false);
}

// ---- devices ----

void BmcMemxCard::createCard(const char* control, const char* classId)
{
    // The order matters: giveControl walks the ports, so they must be there, and it hands out the
    // pointer, so the control must exist.
    Control = CreateBmcControl(control, classId, kDisableErrors);
    addPorts();
    giveControl<TBMCMEMADFO_Relais>(*this, Control.get());
    giveControl<TBMCMEMADFO_Opto>(*this, Control.get());
    giveControl<TBMCMEMADFO_AIN>(*this, Control.get());
    giveControl<TBMCMEMADFO_AOUT>(*this, Control.get());
    if (Control)
        ControlExchange([&] { Control->Put(kCardId, {CtlI32(0)}); });
    UpdatePorts();
    BuildFlatPinList();
}

int BmcMemxCard::ShowConfigDialog()
{
    return ShowControlDeviceDialog(*this, Control != nullptr, false);
}

void BmcMemxCard::getKonfigData()
{
    TIOInterface::getKonfigData();
    ListDevicePorts(*this);
    AddHexCardRow(*this);
}

void BmcMemxCard::ApplyConfig()
{
    TIOInterface::ApplyConfig();
    BaseAddress = HexToWord(BaseText);
    UpdatePorts();
    BuildFlatPinList();
}

void BmcMemxCard::readFromStream(TReader& reader)
{
    TIOInterface::readFromStream(reader);
    UpdatePorts();
}

void BmcMemxCard::SimStart()
{
    TIOInterface::SimStart();
    // BaseAddress replaces the card number 0 sent by createCard.
    if (Control)
        ControlExchange([&] { Control->Put(kCardId, {CtlI32(BaseAddress)}); });
    UpdatePorts();
    ClearPins();
    Stamp = GetClock().TickCount();
}

void BmcMemxCard::MachEsJetzt()
{
    if (!Control)
        return;
    if (PeriodicCallDue(Stamp))
        ControlExchange([&] { Control->Call(kRefresh); });
    TIOInterface::MachEsJetzt();
}

void TBMCMEMADFO::Create()
{
    inherited::Create();
    Name = Beschriftung();
    createCard("meMADfo", "{119E24F6-A019-11D4-83B3-00105A3831C1}");
}

void TBMCMEMADFO::addPorts()
{
    AddPort<TBMCMEMADFO_Relais>();
    AddPort<TBMCMEMADFO_Opto>();
    AddPort<TBMCMEMADFO_AIN>();
    AddPort<TBMCMEMADFO_AOUT>();
}

void TBMCMEMADDA::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    Name = BiboName();
    createCard("meMADDA", "{5653F80C-009B-11D4-831F-00105A3831C1}");
}

void TBMCMEMADDA::addPorts()
{
    AddPort<TBMCMEMADDA_AIN>();
    AddPort<TBMCMEMADDA_AOUT>();
    AddPort<TBMCMEMADDA_DIN>();
    AddPort<TBMCMEMADDA_DOUT>();
}

void TBMC_USB_AD12::Create()
{
    // The base makes the meMADDA control and its ports; this card differs from it in its names.
    inherited::Create();
    Name = BiboName();
}

} // namespace mx
