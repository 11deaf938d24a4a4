/*
 * Connects the pins of one USB board to the binding's function pointers. Run start binds the
 * library and opens the board, the ports then read or write in each step, and run stop closes the
 * board again. A port's step first checks that the library is loaded and that its own entry point
 * was found; if not, it returns without touching pins or waiting. The analogue and digital output
 * ports compare with a record of what was last sent, while the counter control port reacts to
 * falling edges.
 */
#include "drivers/makers/velleman/k8055.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/velleman/k8055_binding.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TK8055_AInPort)
MX_CLASS_IMPL(TK8055_DInPort)
MX_CLASS_IMPL(TK8055_AOutPort)
MX_CLASS_IMPL(TK8055_DOutPort)
MX_CLASS_IMPL(TK8055_CInPort)
MX_CLASS_IMPL(TK8055_CCPort)
MX_CLASS_IMPL(TK8055)

namespace {

// Pins "<prefix>n" labelled "<label>n" for n = 1..count.
void addPins(TIOPort& port, const AnsiString& prefix, const char* label, int count, Extended max,
             bool configurable)
{
    // Names and labels count from 1 but pins are indexed from 0, so "AI1" is Pin(0) in the step
    // methods.
    for (int n = 1; n <= count; ++n)
        port.AddPin(prefix + std::to_string(n), label + std::to_string(n), 0, max, configurable);
}

} // namespace

// ---- inputs

void TK8055_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    SetIsInput(true);
    addPins(*this, LangText("Analogeingang ", "Analogue input ", "Entrée analogique "), "AI", 2, kHigh, true);
}

// One call fetches both channels. Only the low 16 bits of each result are passed on as the raw
// value, so a result of -1 would be handed over as 65535.
void TK8055_AInPort::MachEsJetzt()
{
    const K8055Api& api = K8055();
    if (!K8055Loaded() || !api.ReadAllAnalog)
        return;
    std::int32_t ai1 = 0, ai2 = 0;
    api.ReadAllAnalog(&ai1, &ai2);
    Pin(0).SetRawValue(std::uint16_t(ai1 & 0xFFFF));
    Pin(1).SetRawValue(std::uint16_t(ai2 & 0xFFFF));
    WaitMs(kK8055IoPause);
}

void TK8055_DInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    SetIsInput(true);
    addPins(*this, LangText("Digitaleingang ", "Digital input ", "Entrée digitale "), "DI", 5, kHigh, false);
}

void TK8055_DInPort::MachEsJetzt()
{
    const K8055Api& api = K8055();
    if (!K8055Loaded() || !api.ReadAllDigital)
        return;
    WriteWord16(std::uint16_t(api.ReadAllDigital()));
    WaitMs(kK8055IoPause);
}

void TK8055_CInPort::Create()
{
    inherited::Create();
    Name = LangText("Zähler", "Counter", "Compteur");
    SetIsInput(true);
    addPins(*this, LangText("Zähler ", "Counter ", "Compteur "), "C", 2, 65535, true);
}

// The library numbers its counters 1 and 2 while the pins are 0 and 1. Both reads share one pause.
void TK8055_CInPort::MachEsJetzt()
{
    const K8055Api& api = K8055();
    if (!K8055Loaded() || !api.ReadCounter)
        return;
    // Counts pass unclamped: the pin's maximum is only the displayed range.
    Pin(0).SetValue(Extended(api.ReadCounter(1)));
    Pin(1).SetValue(Extended(api.ReadCounter(2)));
    WaitMs(kK8055IoPause);
}

// ---- outputs

void TK8055_AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    SetIsInput(false);
    addPins(*this, LangText("Analogausgang ", "Analogue output ", "Sortie analogique "), "AO", 2, kHigh,
            true);
}

void TK8055_AOutPort::SimStart()
{
    inherited::SimStart();
    // Without this, a pair equal to the last one of the previous run would count as sent and the
    // new run would not write it.
    Sent.Forget();
}

void TK8055_AOutPort::MachEsJetzt()
{
    const K8055Api& api = K8055();
    if (!K8055Loaded() || !api.OutputAllAnalog)
        return;
    const std::array<std::uint16_t, 2> raw{Pin(0).GetRawValue(), Pin(1).GetRawValue()};
    // The call takes both channels, so they form one record and a change on either rewrites both.
    // It returns no result, hence the fixed true that lets the pair count as sent. An unchanged
    // pair costs no pause.
    if (Sent.Update(raw, [&](const std::array<std::uint16_t, 2>& pair) {
            api.OutputAllAnalog(pair[0], pair[1]);
            return true;
        }))
        WaitMs(kK8055IoPause);
}

void TK8055_DOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    SetIsInput(false);
    addPins(*this, LangText("Digitalausgang ", "Digital output ", "Sortie digitale "), "DO", 8, kHigh, false);
}

void TK8055_DOutPort::SimStart()
{
    inherited::SimStart();
    Sent.Forget();
}

// The whole pin pattern is compared and written as one word, so one changed pin resends all eight
// outputs.
void TK8055_DOutPort::MachEsJetzt()
{
    const K8055Api& api = K8055();
    if (!K8055Loaded() || !api.WriteAllDigital)
        return;
    if (Sent.Update(ReadWord16(), [&](std::uint16_t pattern) {
            api.WriteAllDigital(pattern);
            return true;
        }))
        WaitMs(kK8055IoPause);
}

void TK8055_CCPort::Create()
{
    inherited::Create();
    Name = LangText("Zähler Reset", "Counter control", "Compteur reset");
    SetIsInput(false);
    addPins(*this, LangText("Reset Zähler", "Reset counter ", "Compteur reset "), "/RC", 2, kHigh, false);
}

void TK8055_CCPort::SimStart()
{
    inherited::SimStart();
    // Every run starts as if both pins were high, so a pin held low from the start resets its counter once.
    for (RunEdge& reset : Reset)
        reset.ResetTo(true);
}

void TK8055_CCPort::MachEsJetzt()
{
    const K8055Api& api = K8055();
    if (!K8055Loaded() || !api.ResetCounter)
        return; // without the entry point no edge is taken: nothing could be sent
    for (int n = 1; n <= 2; ++n) {
        // Feed runs in every step, high or low, because the edge is found by comparing with the
        // level fed before. With the levels low, low, high, low from run start, the counter is
        // reset in steps 1 and 4. If both pins fall in the same step, two resets are sent and the
        // step waits 2 x 10 ms.
        if (Reset[std::size_t(n - 1)].Feed(Pin(n - 1).GetValue() >= kThreshold) != RunEdge::Falling)
            continue;
        api.ResetCounter(n);
        WaitMs(kK8055IoPause);
    }
}

// ---- device

void TK8055::Create()
{
    inherited::Create();
    Name = "Velleman K8055";
    AddPort<TK8055_AInPort>();
    AddPort<TK8055_DInPort>();
    AddPort<TK8055_AOutPort>();
    AddPort<TK8055_DOutPort>();
    AddPort<TK8055_CInPort>();
    AddPort<TK8055_CCPort>();
    BaseAddress = 0;
    // Has to follow the AddPort calls, as it only reaches ports already in the list.
    UpdatePorts();
    BuildFlatPinList();
}

void TK8055::UpdatePorts()
{
    for (auto& port : Ports)
        port->BaseAddress = BaseAddress;
}

// Hands the dialog plain pointers to ports that the device's own list keeps. The address row edits
// BaseEdit; BaseAddress stays as it is until ApplyConfig copies the value over. Without a dialog
// no row is added.
void TK8055::getKonfigData()
{
    inherited::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddSpinRow(Translate("Adresse") + " [0..3]", BaseEdit, 0, 3, 50);
}

void TK8055::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    // The ports take the board at once, not at the next run start.
    UpdatePorts();
}

void TK8055::SimStart()
{
    // A missing library is no failure of the run: the device does nothing until a later run finds it.
    Inert = !LoadK8055Library();
    // An inert device skips both the opening of the board and the inherited run start. The flag is
    // set anew at each start.
    if (Inert)
        return;
    // This is where the address reaches the library; the port calls carry none.
    if (K8055().OpenDevice)
        K8055().OpenDevice(BaseAddress);
    UpdatePorts();
    inherited::SimStart();
}

// The board is closed after the inherited stop. The library stays bound, so the next run only has
// to open the board again.
void TK8055::SimStop()
{
    inherited::SimStop();
    if (K8055Loaded() && K8055().CloseDevice)
        K8055().CloseDevice();
}

// The address is stored as four hex digits, for example 3 as "0003". The name is written too, but
// LoadConnection does not read it back.
void TK8055::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

// A missing entry reads as "0000", which gives address 0. Only the device's own address is set
// here; the ports receive it with the next UpdatePorts, at the latest at run start.
void TK8055::LoadConnection(IniFile& file, const QString& section)
{
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
}

} // namespace mx
