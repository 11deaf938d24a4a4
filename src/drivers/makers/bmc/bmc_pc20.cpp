/*
 * Runs the PC16/PC20 card through one control object shared by six ports. Create obtains the
 * control, stores it in a program-wide list and keeps a plain pointer, which UpdatePorts copies
 * into the ports. The page edits copies of the card number, range and group directions, and
 * ApplyConfig takes them over. SimStart sends these settings to the control before the base's
 * start; from then on each port exchanges its own channels in its pass and does nothing while its
 * pointer is null.
 */
#include "drivers/makers/bmc/bmc_pc20.h"

#include <vector>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/control_device.h"
#include "io/device_helpers.h"

namespace mx {

MX_CLASS_IMPL(TBMC_PC20Port)
MX_CLASS_IMPL(TBMC_PC20_AInPort)
MX_CLASS_IMPL(TBMC_PC20_AOutPort)
MX_CLASS_IMPL(TBMC_PC20_Digital1bis8)
MX_CLASS_IMPL(TBMC_PC20_Digital9bis16)
MX_CLASS_IMPL(TBMC_PC20_Digital17bis24)
MX_CLASS_IMPL(TBMC_PC20_Digital25bis32)
MX_CLASS_IMPL(TBMC_PC20)

namespace {

// Groups 0 to 3 set their direction through members kFirstDirection + 0 to + 3, that is 6 to 9,
// just below kRange.
constexpr int kCardId = 2, kAnalogIn = 3, kAnalogOut = 4, kLine = 5, kFirstDirection = 6, kRange = 10;
constexpr double kPortWait = 0.1;

// The controls of all PC16/PC20 devices, kept to the program's end as their owner.
std::vector<std::unique_ptr<ControlObject>>& ownedControls()
{
    // Entries are added and not removed, so the plain pointers in devices and ports stay valid.
    // Growth of the vector moves the unique_ptrs, not the controls they point to.
    static std::vector<std::unique_ptr<ControlObject>> controls;
    return controls;
}

} // namespace

// ---- ports ----

void TBMC_PC20_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    SetIsInput(true);
    for (int n = 1; n <= 16; ++n)
        AddPin(LangText("Analog In", "Analogue In", "Analogique In") + std::to_string(n), "An" + std::to_string(n),
               0, 10.0L, false);
}

void TBMC_PC20_AInPort::MachEsJetzt()
{
    if (!Karte)
        return;
    WaitMs(kPortWait);
    ControlExchange([&] {
        for (int c = 1; c <= 16; ++c)
            Pin(c - 1).SetValue(CtlNumber(Karte->Get(kAnalogIn, {CtlI32(c)})));
    });
}

void TBMC_PC20_AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    SetIsInput(false);
    for (int n = 1; n <= 2; ++n)
        AddPin(LangText("Analog Out", "Analogue Out", "Analogique Out") + std::to_string(n), "AO" + std::to_string(n),
               0, 10.0L, false);
}

void TBMC_PC20_AOutPort::MachEsJetzt()
{
    if (!Karte)
        return;
    WaitMs(kPortWait);
    // Both outputs are written on each pass; no last value is kept to compare with.
    ControlExchange([&] {
        for (int c = 1; c <= 2; ++c)
            Karte->Put(kAnalogOut, {CtlI32(c), CtlF64(double(Pin(c - 1).GetValue()))});
    });
}

void TBMC_PC20_Digital1bis8::Create()
{
    inherited::Create();
    // The virtual firstLine lets this one method build the four groups: 17 gives the range
    // "17..24" and the pins D17 to D24.
    const int first = firstLine();
    const AnsiString range = std::to_string(first) + ".." + std::to_string(first + 7);
    Name = LangText("Digital ", "Digital ", "Digitale ") + range;
    SetIsInput(true);
    for (int n = first; n < first + 8; ++n)
        AddPin(LangText("Digital ", "Digital ", "Digitale ") + std::to_string(n), "D" + std::to_string(n), 0, kHigh,
               false);
}

void TBMC_PC20_Digital1bis8::MachEsJetzt()
{
    if (!Karte)
        return;
    WaitMs(kPortWait);
    ControlExchange([&] {
        for (int i = 0; i < 8; ++i) {
            const int line = firstLine() + i;
            if (IsInput)
                Pin(i).SetLogic(CtlNumber(Karte->Get(kLine, {CtlI32(line)})) > 0);
            else
                Karte->Put(kLine, {CtlI32(line), CtlI32(Pin(i).IsHigh() ? 1 : 0)});
        }
    });
}

// ---- device ----

void TBMC_PC20::Create()
{
    inherited::Create();
    Name = "BMC-PC20";
    if (std::unique_ptr<ControlObject> control = CreateControl("PC20", "{E827D883-C8F2-11CF-BC1A-0080489D4CB5}")) {
        // The pointer is taken before the move, which leaves the local one empty.
        Control = control.get();
        ownedControls().push_back(std::move(control));
    }
    // group(i) finds the digital groups as Ports[2 + i], so the two analogue ports must come first
    // and the four groups must follow in ascending order.
    AddPort<TBMC_PC20_AInPort>();
    AddPort<TBMC_PC20_AOutPort>();
    AddPort<TBMC_PC20_Digital1bis8>();
    AddPort<TBMC_PC20_Digital9bis16>();
    AddPort<TBMC_PC20_Digital17bis24>();
    AddPort<TBMC_PC20_Digital25bis32>();
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_PC20::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // readFromStream takes the fields in this same order: the base's data, the range, then four
    // directions. A change here must be made there too, and records already stored keep the old
    // layout.
    writer.WriteInteger(std::int32_t(Range));
    for (int i = 0; i < 4; ++i)
        writer.WriteBoolean(group(i).IsInput);
}

void TBMC_PC20::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    Range = reader.ReadInteger();
    for (int i = 0; i < 4; ++i)
        group(i).SetIsInput(reader.ReadBoolean());
    UpdatePorts();
    BuildFlatPinList();
}

int TBMC_PC20::ShowConfigDialog()
{
    return ShowControlDeviceDialog(*this, Control != nullptr, true);
}

void TBMC_PC20::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    if (!Dialog)
        return;
    // The rows edit copies, so the device keeps its values until ApplyConfig takes them over.
    CardText = std::to_string(BaseAddress);
    RangeChoice = Range;
    Dialog->AddEditRow(TranslateU("Gerät"), CardText, 4, 50);
    Dialog->AddCaptionRow(TranslateU("Spannung"));
    Dialog->AddComboRow(TranslateU("Bereich") + " [Jumper]", RangeChoice, {"10 V", " 5 V", " 2 V", " 1 V"}, 130);
    // ApplyConfig tests the same two flags. Where the direction rows are left out, GroupChoice is
    // not filled and may still hold its initial zeros, which would turn output groups into inputs
    // if they were applied.
    if (EditCompiled || EditRunning)
        return;
    Dialog->AddCaptionRow(TranslateU("Richtung"));
    const char* groups[4] = {" [01..08]", " [09..16]", " [17..24]", " [25..32]"};
    for (int i = 0; i < 4; ++i) {
        GroupChoice[i] = group(i).IsInput ? 0 : 1;
        Dialog->AddComboRow(TranslateU("Digital") + groups[i], GroupChoice[i],
                            {TranslateU("Eingang"), TranslateU("Ausgang")}, 130);
    }
}

void TBMC_PC20::ApplyConfig()
{
    inherited::ApplyConfig();
    // Edited through a local copy, so BaseAddress changes only when ApplyIntText accepts the text.
    std::int32_t card = BaseAddress;
    if (ApplyIntText(CardText, card))
        BaseAddress = card;
    Range = RangeChoice;
    if (!EditCompiled && !EditRunning)
        for (int i = 0; i < 4; ++i)
            group(i).SetIsInput(GroupChoice[i] == 0);
    UpdatePorts();
    BuildFlatPinList();
}

void TBMC_PC20::UpdatePorts()
{
    inherited::UpdatePorts();
    // A null Control is passed on as well; the ports test for it at the start of their pass.
    for (auto& port : Ports)
        if (auto* p = dynamic_cast<TBMC_PC20Port*>(port.get()))
            p->Karte = Control;
}

void TBMC_PC20::SimStart()
{
    // A card below 1 or a missing control leaves the device idle for the run.
    Inert = BaseAddress < 1 || !Control;
    // Returns before the base's start, so neither the settings nor the base's part run for an idle
    // device.
    if (Inert)
        return;
    ControlExchange([&] {
        // The card is chosen before its range and directions are set. Directions use 0 for input
        // and 1 for output, as GroupChoice does.
        Control->Put(kCardId, {CtlI32(BaseAddress)});
        Control->Put(kRange, {CtlI32(Range)});
        for (int i = 0; i < 4; ++i)
            Control->Put(kFirstDirection + i, {CtlI32(group(i).IsInput ? 0 : 1)});
    });
    UpdatePorts();
    inherited::SimStart();
}

} // namespace mx
