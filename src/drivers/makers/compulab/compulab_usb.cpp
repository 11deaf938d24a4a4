/*
 * Runs the USB box through control calls on a link that is held only during a run. SimStart opens
 * the link and selects the first measuring mode; each step then sends the outputs, reads all
 * inputs back, and spreads the four measured values over the pins that RequestMode names. After
 * that the step selects the mode for the next exchange, so RequestMode has to match what the box
 * was last told. SimStop releases the link. The configuration dialog works on separate edit fields
 * that ApplyConfig takes over.
 */
#include "drivers/makers/compulab/compulab_usb.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/usb_transports.h"

namespace mx {

MX_CLASS_IMPL(TCompulabUSBAnalogInPort)
MX_CLASS_IMPL(TCompulab_USB)

namespace {

constexpr std::uint32_t kSelectCode = 4;
constexpr std::uint32_t kExchangeCode = 8;

Extended volts(int value)
{
    // Converted to Extended first, since an integer division would give 0 for everything below
    // 1023. A value of 512 gives about 2.502 V.
    return Extended(value) / 1023 * 5.0L;
}

} // namespace

std::array<int, 4> CompuLabAnalogValues(const std::uint8_t* r)
{
    // Each value has 10 bits, 0..1023. With r[2] = 200, r[3] = 100 and r[4] = 0x21 the first is
    // 800 + 1 = 801 and the second 400 + 2 = 402.
    return {r[2] * 4 + (r[4] & 0x03), r[3] * 4 + (r[4] >> 4 & 0x03), r[5] * 4 + (r[7] & 0x03),
            r[6] * 4 + (r[7] >> 4 & 0x03)};
}

void TCompulabUSBAnalogInPort::Create()
{
    inherited::Create();
    const AnsiString prefix = LangText("Analog ", "Analogue ", "Analogique ");
    for (const char* c : {"A", "B", "C"})
        AddPin(prefix + c, c, 0, kHigh, false);
}

// Defined here because the header only forward-declares CompuLabUsbLink, and unique_ptr needs the
// complete type to delete it.
TCompulab_USB::~TCompulab_USB() = default;

void TCompulab_USB::Create()
{
    inherited::Create();
    Name = "CompuLAB USB";
    // The step reaches the ports by index: 0 outputs, 1 digital inputs, 2 analogue inputs A to C.
    AddPort<TDOutPort>();
    AddPort<TDInPort>();
    AddPort<TCompulabUSBAnalogInPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TCompulab_USB::reportFailure()
{
    if (m_reported)
        return;
    m_reported = true;
    // Whether a link exists tells the two cases apart: without one the box was not found, with one
    // a transfer failed.
    TellDeviceFailure(Name,
                      QStringLiteral("CompuLAB USB #%1: %2")
                          .arg(BaseAddress)
                          .arg(AnsiToQ(m_link ? LangText("Übertragung fehlgeschlagen", "transfer failed",
                                                         "transfert échoué")
                                              : LangText("nicht gefunden", "not found", "introuvable"))));
}

bool TCompulab_USB::sendMode(std::uint8_t mode)
{
    const std::uint8_t request[4] = {0x17, 0x34, mode, 0};
    if (m_link && m_link->Control(kSelectCode, request, nullptr, 0))
        return true;
    reportFailure();
    return false;
}

void TCompulab_USB::SimStart()
{
    Inert = false;
    m_reported = false;
    // Address 0 means no box was chosen; the run then neither opens nor reports anything.
    if (BaseAddress == 0)
        return;
    RequestMode = kModeAnalog;
    // Addresses count from 1 and the bus from 0: "CompuLAB USB #1" opens entry 0.
    m_link = GetCompuLabUsbBus().Open(BaseAddress - 1);
    if (!m_link) {
        Inert = true;
        reportFailure();
        return;
    }
    inherited::SimStart();
    sendMode(kModeAnalog);
}

void TCompulab_USB::SimStop()
{
    if (BaseAddress == 0)
        return;
    inherited::SimStop();
    m_link.reset();
}

void TCompulab_USB::MachEsJetzt()
{
    TIOPort& outputs = *Ports[0];
    if (BaseAddress == 0 || !m_link || outputs.Busy)
        return;
    // SimStop may run during this wait and release the link, which is why the link is tested again
    // before it is used.
    outputs.WaitMs(5);
    if (!m_link || !Running)
        return; // the run ended during the wait
    const std::uint8_t request[4] = {0x06, std::uint8_t(outputs.ReadWord16() & 0xFF), 0, 0};
    std::uint8_t r[8] = {};
    // A failed exchange also leaves RequestMode alone, so the next step reads its reply under the
    // same mode.
    if (!m_link->Control(kExchangeCode, request, r, sizeof r))
        return reportFailure(); // the inputs keep their last values
    TIOPort& inputs = *Ports[1];
    // A half that is measured as analogue is left out here; its pins get voltages in the switch
    // below. With only LowAnalog set, bits 4 to 7 of r[1] still go to pins 4 to 7.
    for (int n = 0; n < 8; ++n)
        if (n < 4 ? !LowAnalog : !HighAnalog)
            inputs.Pin(n).SetLogic((r[1] >> n & 1u) != 0);
    const std::array<int, 4> m = CompuLabAnalogValues(r);
    // Stays -1 when neither half is analogue: the box remains in the A to C mode and no select
    // call is spent. With both halves analogue the modes go round A to C, low, high; with one,
    // they alternate between A to C and that half.
    int next = -1;
    switch (RequestMode) {
    case kModeAnalog:
        for (int i = 0; i < 3; ++i)
            Ports[2]->Pin(i).SetValue(volts(m[std::size_t(i)]));
        if (LowAnalog)
            next = kModeLow;
        else if (HighAnalog)
            next = kModeHigh;
        break;
    case kModeLow:
        for (int i = 0; i < 4; ++i)
            inputs.Pin(i).SetValue(volts(m[std::size_t(i)]));
        next = HighAnalog ? kModeHigh : kModeAnalog;
        break;
    default:
        for (int i = 0; i < 4; ++i)
            inputs.Pin(4 + i).SetValue(volts(m[std::size_t(i)]));
        next = kModeAnalog;
        break;
    }
    if (next >= 0) {
        RequestMode = std::uint8_t(next);
        sendMode(RequestMode);
    }
}

void TCompulab_USB::getKonfigData()
{
    inherited::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    // The dialog rows edit these copies, so the device itself keeps its settings until
    // ApplyConfig. The list position is the address, with "Kein" as 0.
    DeviceEdit = BaseAddress;
    LowEdit = LowAnalog ? 1 : 0;
    HighEdit = HighAnalog ? 1 : 0;
    if (!Dialog)
        return;
    std::vector<AnsiString> devices{Translate("Kein")};
    for (int n = 1; n <= 9; ++n)
        devices.push_back("CompuLAB USB #" + std::to_string(n));
    Dialog->AddComboRow(TranslateU("Gerät"), DeviceEdit, devices, 130);
    Dialog->AddCaptionRow(Translate("Modus"));
    const std::vector<AnsiString> modes{Translate("Digital"), Translate("Analog")};
    Dialog->AddComboRow("DI0 .. DI3", LowEdit, modes, 130);
    Dialog->AddComboRow("DI4 .. DI7", HighEdit, modes, 130);
}

void TCompulab_USB::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = DeviceEdit;
    LowAnalog = LowEdit != 0;
    HighAnalog = HighEdit != 0;
    UpdatePorts();
}

void TCompulab_USB::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // Low before high, the order in which readFromStream takes them back.
    writer.WriteBoolean(LowAnalog);
    writer.WriteBoolean(HighAnalog);
}

void TCompulab_USB::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    LowAnalog = reader.ReadBoolean();
    HighAnalog = reader.ReadBoolean();
}

void TCompulab_USB::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TCompulab_USB::LoadConnection(IniFile& file, const QString& section)
{
    // Only Device is read back, as hexadecimal text; a missing entry gives 0, no box chosen.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

} // namespace mx
