/*
 * Builds the pin layout of both drivers, looks up the chosen chip at run start and swaps one
 * report with it per step. SimStart fills ChipHandle and ProductId; the step methods depend on
 * both and leave at once when the product id is not theirs. A step collects the low byte of its
 * write ports and hands them to exchange(), which sends the report and spreads the answer over the
 * read ports. TWarrior56 appends its extra ports behind the inherited ones and replaces the step,
 * but shares start, dialog and exchange with TWarrior.
 */
#include "drivers/makers/iowarrior/iowarrior.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TWarriorDIOPort)
MX_CLASS_IMPL(TWarrior)
MX_CLASS_IMPL(TWarrior56)

namespace {

constexpr std::uint32_t kPinPipe = 0;
constexpr double kStepPause = 10;

} // namespace

void TWarriorDIOPort::Setup(char letter, bool input)
{
    SetIsInput(input);
    const AnsiString c(1, letter);
    Name = "Port " + c + (input ? " (Read)" : " (Write)");
    for (int n = 0; n < 8; ++n)
        AddPin("Port " + c + " Bit " + std::to_string(n), (input ? "R" : "W") + c + "." + std::to_string(n), 0,
               kHigh, false);
}

// ---- IO-Warrior 24/40

void TWarrior::Create()
{
    inherited::Create();
    LoadIowKit(); // opens the chips once for the process; a missing library shows at the dialog or run
    Name = BiboName();
    addPorts('0', '3');
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

void TWarrior::addPorts(char first, char last)
{
    for (bool input : {false, true})
        for (char c = first; c <= last; ++c)
            AddPort<TWarriorDIOPort>()->Setup(c, input);
}

// Maps a report byte to its place in Ports, which follows the order of creation: W0..W3 at 0..3,
// R0..R3 at 4..7, then on the 56 W4..W6 at 8..10 and R4..R6 at 11..13. So writePort(5) is Ports[9]
// and readPort(5) is Ports[12]. Changing the order of the addPorts calls breaks both mappings.
TIOPort& TWarrior::writePort(int n)
{
    return *Ports.at(std::size_t(n < 4 ? n : 8 + (n - 4)));
}

TIOPort& TWarrior::readPort(int n)
{
    return *Ports.at(std::size_t(n < 4 ? 4 + n : 11 + (n - 4)));
}

bool TWarrior::checkDriver()
{
    if (LoadIowKit())
        return true;
    ShowDriverMissing(Name);
    return false;
}

void TWarrior::getKonfigData()
{
    inherited::getKonfigData();
    if (m_devices.empty()) {
        // The "none" entry comes first so that the list index equals the chip number: index 2 is
        // chip #2.
        m_devices.push_back(Translate("Kein"));
        if (checkDriver() && IowKit().GetNumDevs) {
            const std::uint32_t count = IowKit().GetNumDevs();
            for (std::uint32_t n = 1; n <= count && n < 0x10000; ++n)
                m_devices.push_back("IO-Warrior #" + std::to_string(n));
        }
    }
    // A stored number beyond the chips found now falls back to entry 0.
    if (BaseEdit < 0 || BaseEdit >= int(m_devices.size()))
        BaseEdit = 0;
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Gerät"), BaseEdit, m_devices, 130);
}

void TWarrior::ApplyConfig()
{
    BaseAddress = BaseEdit;
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

void TWarrior::SimStart()
{
    FirstStep = true;
    Inert = !checkDriver();
    if (Inert)
        return;
    const IowKitApi& api = IowKit();
    ChipHandle = api.GetDeviceHandle ? api.GetDeviceHandle(std::uint32_t(BaseAddress)) : nullptr;
    // Without the library call the id is 0, which no step method accepts, so the run goes on
    // without any exchange.
    ProductId = api.GetProductId ? std::uint16_t(api.GetProductId(ChipHandle)) : 0;
    if (api.SetTimeout)
        api.SetTimeout(ChipHandle, 1000);
    // Forgetting the last report makes the first step write even if the pins have not changed
    // since the previous run.
    Sent.Forget();
    inherited::SimStart();
    UpdatePorts();
}

void TWarrior::exchange(const std::vector<std::uint8_t>& data, bool compare, bool read)
{
    const IowKitApi& api = IowKit();
    // One byte more than the data, for the report id at index 0, which stays 0. The buffers hold 8
    // bytes, so data may have 7 at most.
    const std::uint32_t length = std::uint32_t(data.size() + 1);
    char report[8] = {};
    std::int64_t value = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        report[i + 1] = char(data[i]);
        // The comparison value packs the first four bytes, low byte first: 0x12, 0x34 gives
        // 0x3412. Longer reports do not fit in it and must be sent with compare off.
        if (i < 4)
            value |= std::int64_t(data[i]) << (8 * i);
    }
    // A report the chip did not take (unplugged, a write that timed out) is written again at the next step.
    if ((!compare || Sent.Differs(value)) && api.Write && api.Write(ChipHandle, kPinPipe, report, length) == length)
        Sent.Took(value);
    if (!read)
        return;
    char in[8] = {};
    if (api.ReadNonBlocking && api.ReadNonBlocking(ChipHandle, kPinPipe, in, length) != 0)
        for (std::uint32_t i = 1; i < length; ++i)
            readPort(int(i - 1)).WriteWord16(std::uint8_t(in[i]));
}

void TWarrior::MachEsJetzt()
{
    if (Busy || !IowKitLoaded() || !Running)
        return;
    // No chip this device serves under the number ("Kein", nothing attached, another kind): nothing is
    // exchanged, so the step does not pause either.
    if (ProductId != 0x1500 && ProductId != 0x1501 && ProductId != 0x1511 && ProductId != 0x1512)
        return;
    // The number of data bytes follows the chip: four ports for 0x1500, two for the other ids
    // accepted above.
    const int ports = ProductId == 0x1500 ? 4 : 2;
    std::vector<std::uint8_t> data;
    for (int n = 0; n < ports; ++n)
        data.push_back(std::uint8_t(writePort(n).ReadWord16()));
    exchange(data, true, !FirstStep);
    FirstStep = false;
    WaitMs(kStepPause);
}

void TWarrior::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TWarrior::LoadConnection(IniFile& file, const QString& section)
{
    // A missing key reads as "0000", so the device ends up with no chip selected.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

// ---- IO-Warrior 56

void TWarrior56::Create()
{
    inherited::Create();
    Name = BiboName();
    addPorts('4', '6');
    BuildFlatPinList();
}

void TWarrior56::MachEsJetzt()
{
    if (Busy || !IowKitLoaded() || !Running || ProductId != 0x1503)
        return;
    std::vector<std::uint8_t> data;
    for (int n = 0; n < 7; ++n)
        data.push_back(std::uint8_t(writePort(n).ReadWord16()));
    // Seven bytes exceed what the comparison covers, so this report goes out at every step, and
    // the first step reads too.
    exchange(data, false, true);
    WaitMs(kStepPause);
}

} // namespace mx
