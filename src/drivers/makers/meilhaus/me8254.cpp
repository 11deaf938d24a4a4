/*
 * Presents one counter of a Meilhaus card as a device with two ports: one writes a start value on
 * a falling edge, the other reads the count back. The device owns the settings and UpdatePorts
 * copies them into both ports, so it has to run after a setting changes. SimStart binds the
 * library slot of the card type, and until that slot is loaded the ports' steps do nothing. Entry
 * points are fetched from the binding table in each step, and a null one is skipped.
 */
#include "drivers/makers/meilhaus/me8254.h"

#include <algorithm>

#include "platform/rounding.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/me_binding.h"
#include "drivers/makers/meilhaus/me_common.h"
#include "io/device_helpers.h"

namespace mx {

MX_CLASS_IMPL(TME8254Port)
MX_CLASS_IMPL(TME8254LadeRegister)
MX_CLASS_IMPL(TME8254CounterRegister)
MX_CLASS_IMPL(TME8254)

std::int32_t Me8254ModeCode(int cardType, int mode)
{
    // Mode 2, for example, gives 0x50103 for card type 1 and plain 2 for the others.
    return cardType == 1 ? 0x50101 + mode : mode;
}

void TME8254LadeRegister::Create()
{
    inherited::Create();
    Name = LangText("Laderegister", "Load register", "Load register");
    SetIsInput(false);
    AddPin(LangText("Startwert", "Initial value", "Initial value"), "I", 0, 0, false);
    AddPin(LangText("Laden", "Load", "Load"), "|LD", 0, kHigh, false);
}

void TME8254LadeRegister::MachEsJetzt()
{
    // A record with fewer pins than the register has (a damaged file) leaves the register idle.
    if (!ME8254Loaded(CardType) || GetPinCount() < 2)
        return;
    // A pin held low loads once, not once per step.
    if (Load.Feed(Pin(1).IsHigh()) != RunEdge::Falling)
        return;
    // Clamping comes before the conversion to an integer, so 70000 is written as 65535 and -3 as
    // 0.
    const Extended v = std::clamp(Pin(0).GetValue(), Extended(0), Extended(65535));
    if (const auto write = ME8254(CardType).CntWrite)
        write(BaseAddress, Counter, Me8254ModeCode(CardType, Mode), std::int32_t(RoundEven(v)));
}

void TME8254LadeRegister::SimStart()
{
    // Drops the level seen in the last run; otherwise a pin that ended high and now starts low
    // would count as a falling edge.
    Load.Reset();
    inherited::SimStart();
}

void TME8254CounterRegister::Create()
{
    inherited::Create();
    Name = LangText("Zähler", "Counter", "Compteur");
    SetIsInput(true);
    AddPin(LangText("Zählerstand", "Count", "Count"), "Z", 0, 0, false);
}

void TME8254CounterRegister::MachEsJetzt()
{
    if (!ME8254Loaded(CardType) || GetPinCount() < 1)
        return;
    if (const auto read = ME8254(CardType).CntRead) {
        std::int32_t value = 0;
        read(BaseAddress, Counter, &value);
        Pin(0).SetValue(Extended(value));
    }
    WaitMs(10);
}

void TME8254::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    Name = LangText("Meilhaus 8254-Zähler", "Meilhaus 8254 counter", "Meilhaus 8254 counter");
    AddPort<TME8254LadeRegister>();
    AddPort<TME8254CounterRegister>();
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

AnsiString TME8254::BiboName() const
{
    return LangText("Meilhaus\r8254-Zähler", "Meilhaus\r8254 counter", "Meilhaus\rCompteur 8254");
}

void TME8254::UpdatePorts()
{
    inherited::UpdatePorts();
    for (auto& port : Ports) {
        // The cast relies on Create adding only ports derived from TME8254Port.
        auto& p = static_cast<TME8254Port&>(*port);
        p.CardType = CardType;
        p.Counter = Counter;
        p.Mode = Mode;
    }
}

void TME8254::getKonfigData()
{
    inherited::getKonfigData();
    MeShowPorts(*this);
    if (!Dialog)
        return;
    // The rows edit these copies, and ApplyConfig takes them over.
    CardTypeEdit = CardType;
    CounterEdit = Counter;
    ModeEdit = Mode;
    SourceEdit = Source;
    std::vector<AnsiString> counters, modes;
    for (int n = 0; n <= 29; ++n)
        counters.push_back(TranslateU("Zähler") + " " + std::to_string(n));
    for (int n = 0; n <= 5; ++n)
        modes.push_back(Translate("Modus") + " " + std::to_string(n));
    // The position in each list is the value that is stored and passed on, so reordering entries
    // would change what saved files mean.
    Dialog->AddComboRow(Translate("Typ"), CardTypeEdit, {"ME-1400", "ME-4600", "ME-8100"}, 135);
    Dialog->AddComboRow(Translate("Karte"), BaseEdit, MeBoardList(), 135);
    Dialog->AddComboRow(TranslateU("Zähler"), CounterEdit, counters, 135);
    Dialog->AddComboRow(Translate("Modus"), ModeEdit, modes, 135);
    Dialog->AddComboRow("Source", SourceEdit, {"SUB D", "1 MHZ", "10 MHZ", "PREVIOUS"}, 135);
}

void TME8254::ApplyConfig()
{
    BaseAddress = BaseEdit;
    CardType = CardTypeEdit;
    Counter = CounterEdit;
    Mode = ModeEdit;
    Source = SourceEdit;
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

void TME8254::SimStart()
{
    inherited::SimStart();
    UpdatePorts();
    // A card type outside 0..2, as a damaged file may hold, also ends here as a missing driver.
    Inert = !LoadME8254Functions(CardType);
    if (Inert) {
        ShowDriverMissing(Name);
        return;
    }
    // Only slot 0 binds CntInitSrc, so Source has no effect on the other cards.
    if (CardType == 0 && ME8254(0).CntInitSrc)
        ME8254(0).CntInitSrc(BaseAddress, Counter, Source);
}

void TME8254::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(std::int32_t(CardType));
    writer.WriteInteger(std::int32_t(Counter));
    writer.WriteInteger(std::int32_t(Mode));
    writer.WriteInteger(std::int32_t(Source));
}

void TME8254::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // The order must match writeToStream.
    CardType = reader.ReadInteger();
    Counter = reader.ReadInteger();
    Mode = reader.ReadInteger();
    Source = reader.ReadInteger();
    // The ports' copies are not in this part of the record, so they are refreshed from the device.
    UpdatePorts();
}

} // namespace mx
