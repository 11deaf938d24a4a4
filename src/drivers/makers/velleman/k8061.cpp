/*
 * Connects the pins of K8061 boards to the maker's library, where each read or write names its
 * board by the port's copy of the base address. Run start loads the library and opens the boards;
 * run stop closes them and frees the library for every K8061 device at once, so the ports fetch
 * the entry points anew through bound() in each step. Outputs are sent on change: the analogue and
 * PWM ports ask the pins themselves, the digital port keeps one record for its whole pattern.
 */
#include "drivers/makers/velleman/k8061.h"

#include <array>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/velleman/k8061_binding.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TK8061_AInPort)
MX_CLASS_IMPL(TK8061_DInPort)
MX_CLASS_IMPL(TK8061_AOutPort)
MX_CLASS_IMPL(TK8061_DOutPort)
MX_CLASS_IMPL(TK8061_PWMPort)
MX_CLASS_IMPL(TK8061)

namespace {

// Adds eight pins and pairs the displayed range 0..max with the raw range 0..rawMax. For the
// analogue inputs raw 1023 stands for 10.0, for the analogue outputs raw 255 does.
void addPins(TIOPort& port, const AnsiString& prefix, const char* label, Extended max, std::uint16_t rawMax,
             bool configurable)
{
    for (int n = 1; n <= 8; ++n) {
        TPin& pin = port.AddPin(prefix + std::to_string(n), label + std::to_string(n), 0, max, configurable);
        pin.RawMin = 0;
        pin.RawMax = rawMax;
    }
}

// The library is freed at every run stop: a port checks the binding before every call.
const K8061Api* bound()
{
    // A non-null result only means that the library is loaded; single entries can still be null
    // and are tested by the callers.
    return K8061Loaded() ? &K8061() : nullptr;
}

} // namespace

void TK8061_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    SetIsInput(true);
    addPins(*this, LangText("Analogeingang ", "Analogue input ", "Entrée analogique "), "AI", 10.0L, 1023,
            true);
}

void TK8061_AInPort::MachEsJetzt()
{
    const K8061Api* api = bound();
    if (!api || !api->ReadAllAnalog)
        return;
    // The library receives a bare pointer without a length, so the array must have room for all
    // eight channels. It starts zeroed, so a channel the call leaves untouched reads 0.
    std::array<std::int32_t, 8> values{};
    api->ReadAllAnalog(BaseAddress, values.data());
    for (int n = 0; n < 8; ++n)
        Pin(n).SetRawValue(std::uint16_t(values[std::size_t(n)] & 0xFFFF));
    WaitMs(kK8061IoPause);
}

void TK8061_DInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    SetIsInput(true);
    addPins(*this, LangText("Digitaleingang ", "Digital input ", "Entrée digitale "), "DI", kHigh, 255,
            false);
}

void TK8061_DInPort::MachEsJetzt()
{
    const K8061Api* api = bound();
    if (!api || !api->ReadAllDigital)
        return;
    WriteWord16(std::uint16_t(api->ReadAllDigital(BaseAddress)));
    WaitMs(kK8061IoPause);
}

void TK8061_AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    SetIsInput(false);
    addPins(*this, LangText("Analogausgang ", "Analogue output ", "Sortie analogique "), "AO", 10.0L, 255,
            true);
}

// The library writes all eight channels in one call, so every raw value is collected even if a
// single pin changed. If only the third output differs, all eight are sent and all eight are
// marked.
void TK8061_AOutPort::MachEsJetzt()
{
    const K8061Api* api = bound();
    if (!api)
        return;
    std::array<std::int32_t, 8> values{};
    bool changed = false;
    for (int n = 0; n < 8; ++n) {
        const std::uint16_t raw = Pin(n).GetRawValue();
        values[std::size_t(n)] = raw;
        // Once one pin has changed, the remaining pins are no longer asked, but their values are
        // still collected above.
        changed = changed || Pin(n).NeedsSend(raw);
    }
    if (changed && api->OutputAllAnalog) {
        api->OutputAllAnalog(BaseAddress, values.data());
        // Marked only after the call, so a change stays pending while the entry point is missing.
        for (int n = 0; n < 8; ++n)
            Pin(n).MarkSent(values[std::size_t(n)]);
    }
    // Stands outside the condition, so this port pauses in each step while the library is loaded,
    // whether or not it sent anything.
    WaitMs(kK8061IoPause);
}

void TK8061_DOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    SetIsInput(false);
    addPins(*this, LangText("Digitalausgang ", "Digital output ", "Sortie digitale "), "DO", kHigh, 255,
            false);
}

void TK8061_DOutPort::SimStart()
{
    inherited::SimStart();
    // Makes the first step of a run write the pattern even if it equals the last one of the
    // previous run.
    Sent.Forget();
}

void TK8061_DOutPort::MachEsJetzt()
{
    const K8061Api* api = bound();
    if (!api || !api->OutputAllDigital)
        return;
    // One changed pin resends the whole pattern. The call's outcome is not examined, so the
    // pattern counts as sent once the call was made; an unchanged pattern costs no pause.
    if (Sent.Update(ReadWord16(), [&](std::uint16_t pattern) {
            api->OutputAllDigital(BaseAddress, pattern);
            return true;
        }))
        WaitMs(kK8061IoPause);
}

void TK8061_PWMPort::Create()
{
    inherited::Create();
    Name = "PWM";
    SetIsInput(false);
    // The pin counts in percent while the library gets the raw value, with 100 paired to raw 1023.
    TPin& pin = AddPin("Pulse width [%]", "PWM", 0, 100.0L, false);
    pin.RawMin = 0;
    pin.RawMax = 1023;
}

void TK8061_PWMPort::MachEsJetzt()
{
    const K8061Api* api = bound();
    if (!api || !api->OutputPWM)
        return;
    const std::uint16_t raw = Pin(0).GetRawValue();
    // The comparison uses raw values, so a change of the percentage too small to alter the raw
    // value sends nothing and costs no pause.
    if (!Pin(0).NeedsSend(raw))
        return;
    api->OutputPWM(BaseAddress, raw);
    Pin(0).MarkSent(raw);
    WaitMs(kK8061IoPause);
}

// ---- device

void TK8061::Create()
{
    inherited::Create();
    Name = "Velleman K8061";
    FreePorts();
    AddPort<TK8061_AInPort>();
    AddPort<TK8061_DInPort>();
    AddPort<TK8061_AOutPort>();
    AddPort<TK8061_DOutPort>();
    AddPort<TK8061_PWMPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

// Each port needs its own copy because it passes the address with every library call.
void TK8061::UpdatePorts()
{
    for (auto& port : Ports)
        port->BaseAddress = BaseAddress;
}

// The dialog row edits BaseEdit within 0..7; the device and its ports take the value over in
// ApplyConfig.
void TK8061::getKonfigData()
{
    inherited::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddSpinRow(Translate("Adresse") + " [0..7]", BaseEdit, 0, 7, 50);
}

void TK8061::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    // The ports take the board at once, not at the next run start.
    UpdatePorts();
}

void TK8061::SimStart()
{
    // Decided anew at each run start, so a device that was inert in one run can work in the next.
    Inert = !LoadK8061Library();
    if (Inert)
        return;
    // OpenDevice takes no address, so it is called eight times, once for each address the dialog
    // offers (0..7).
    if (K8061().OpenDevice)
        for (int i = 0; i < 8; ++i)
            K8061().OpenDevice();
    UpdatePorts();
    inherited::SimStart();
}

// The order matters: the boards are closed while the library is still loaded, because its entry
// points cannot be called after the unload.
void TK8061::SimStop()
{
    inherited::SimStop();
    if (!K8061Loaded())
        return; // another K8061 device stopped first and freed the library
    if (K8061().CloseDevices)
        K8061().CloseDevices();
    UnloadK8061Library();
}

void TK8061::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

// A missing entry gives address 0. The ports get the loaded address with the next UpdatePorts, at
// the latest at run start.
void TK8061::LoadConnection(IniFile& file, const QString& section)
{
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
}

} // namespace mx
