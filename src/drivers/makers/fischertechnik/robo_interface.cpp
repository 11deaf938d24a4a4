/*
 * Maps the transfer area of the ROBO Interface onto pins. SimStart opens the chosen device,
 * obtains the area's address and hands it to the ports through UpdatePorts; from then on each port
 * copies its own bytes at a fixed offset in its MachEsJetzt. The device's BaseAddress is the
 * 1-based choice from the configuration list, with 0 for no device. Library entries are tested
 * before each call, since a loaded library may lack some of them.
 */
#include "drivers/makers/fischertechnik/robo_interface.h"

#include <atomic>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TRoboInterfacePort)
MX_CLASS_IMPL(TRoboInterfaceDINPort)
MX_CLASS_IMPL(TRoboInterfaceDOUTPort)
MX_CLASS_IMPL(TRoboInterfaceAINPort)
MX_CLASS_IMPL(TRoboInterfaceRFPort)
MX_CLASS_IMPL(TRoboInterfacePWMPort)
MX_CLASS_IMPL(TRoboInterfaceTimerPort)
MX_CLASS_IMPL(TRoboInterface)

namespace {

// Byte offsets into the area. Together the ports cover 0..3 inputs, 14 infrared, 16..47 analogue,
// 48..59 timers, 64..67 outputs and 80..111 PWM, without overlap.
constexpr int kInputOffset = 0;
constexpr int kOutputOffset = 64;
constexpr int kInfraredOffset = 14;
constexpr int kAnalogOffset = 16;
constexpr int kTimerOffset = 48;
constexpr int kPwmOffset = 80;

// One analogue pin: its name, its label and the upper end of its value range. The raw range is the
// same for all sixteen, so a max of 1023 matches the raw count and 10 stands for a scaled value.
struct AnalogPin {
    const char* name;
    const char* label;
    Extended max;
};

// In area order, one 16-bit word each from 0x10 on.
constexpr AnalogPin kAnalogPins[16] = {
    {"AX (0x10)", "AX", 1023},          {"AY (0x12)", "AY", 1023},
    {"A1 (0x14)", "A1", 10.0L},         {"A2 (0x16)", "A2", 10.0L},
    {"AZ (0x18)", "AZ", 10.0L},         {"AV (0x1A)", "AV", 10.0L},
    {"D1 (0x1C)", "D1", 10.0L},         {"D2 (0x1E)", "D2", 10.0L},
    {"AX (Ext1) (0x20)", "AXE1", 1023}, {"AX (Ext2) (0x22)", "AXE2", 1023},
    {"AX (Ext3) (0x24)", "AXE3", 1023}, {"DS1 (0x26)", "DS1", 1023},
    {"DS2 (0x28)", "DS2", 1023},        {"Res1 (0x2A)", "Res1", 1023},
    {"Res2 (0x2C)", "Res2", 1023},      {"Res3 (0x2E)", "Res3", 1023},
};

void addNumberedPins(TIOPort& port, const char* prefix, int first, Extended max)
{
    for (int n = first; n < first + 8; ++n) {
        const AnsiString name = prefix + std::to_string(n);
        port.AddPin(name, name, 0, max, false);
    }
}

} // namespace

// ---- ports

std::uint8_t TRoboInterfacePort::areaByte(int offset) const
{
    // The library's thread writes the same memory, so the byte goes through an atomic_ref. Relaxed
    // order is enough because no byte is used to announce another. Without an area the answer is
    // 0.
    return Area ? std::atomic_ref<std::uint8_t>(Area[offset]).load(std::memory_order_relaxed) : 0;
}

void TRoboInterfacePort::setAreaByte(int offset, std::uint8_t value) const
{
    if (Area)
        std::atomic_ref<std::uint8_t>(Area[offset]).store(value, std::memory_order_relaxed);
}

std::uint16_t TRoboInterfacePort::areaWord(int offset) const
{
    // The bytes 0x34 and 0x12 give 0x1234.
    return std::uint16_t(areaByte(offset) | areaByte(offset + 1) << 8);
}

// n runs from 1 to 4; 1 is the interface itself and the others its extensions. For n = 2 the
// offset is 1 and the name "ROBO Ext.1: E9..E16".
void TRoboInterfaceDINPort::Setup(int n)
{
    Offset = kInputOffset + n - 1;
    const int first = 8 * (n - 1) + 1;
    Name = n == 1 ? AnsiString("E1..E8")
                  : "ROBO Ext." + std::to_string(n - 1) + ": E" + std::to_string(first) + "..E" +
                        std::to_string(first + 7);
    FreePins();
    addNumberedPins(*this, "E", first, kHigh);
    SetIsInput(true);
}

void TRoboInterfaceDINPort::MachEsJetzt()
{
    // The upper eight bits of the word are 0, and bit i of the area byte belongs to pin i.
    WriteWord16(areaByte(Offset));
}

// Two outputs make one motor, hence the factors 8 and 4: n = 2 gives offset 65 and the name "ROBO
// Ext.1: O9..O16 (M5-M8)".
void TRoboInterfaceDOUTPort::Setup(int n)
{
    Offset = kOutputOffset + n - 1;
    const int first = 8 * (n - 1) + 1;
    const int motor = 4 * (n - 1) + 1;
    const AnsiString outputs = "O" + std::to_string(first) + "..O" + std::to_string(first + 7) + " (M" +
                               std::to_string(motor) + "-M" + std::to_string(motor + 3) + ")";
    Name = n == 1 ? outputs : "ROBO Ext." + std::to_string(n - 1) + ": " + outputs;
    FreePins();
    addNumberedPins(*this, "O", first, kHigh);
    SetIsInput(false);
}

void TRoboInterfaceDOUTPort::MachEsJetzt()
{
    setAreaByte(Offset, std::uint8_t(ReadWord16() & 0xFF));
}

void TRoboInterfaceAINPort::Create()
{
    inherited::Create();
    Name = "A1,A2, AY, AY, ...";
    Offset = kAnalogOffset;
    FreePins();
    // The table order fixes the address, since pin i is read from Offset + 2 * i: pin 10, AXE3,
    // comes from 36, which is 0x24. Inserting an entry would shift all later ones.
    for (const AnalogPin& a : kAnalogPins) {
        TPin& pin = AddPin(a.name, a.label, 0, a.max, true);
        pin.RawMin = 0;
        pin.RawMax = 1023;
    }
    SetIsInput(true);
}

void TRoboInterfaceAINPort::MachEsJetzt()
{
    for (int i = 0; i < 16; ++i)
        Pin(i).SetRawValue(areaWord(Offset + 2 * i));
}

void TRoboInterfaceRFPort::Create()
{
    inherited::Create();
    Name = "IR Control";
    Offset = kInfraredOffset;
    FreePins();
    for (const char* name : {"T0", "T1", "T2", "T3", "C"})
        AddPin(name, name, 0, kHigh, false);
    SetIsInput(true);
}

void TRoboInterfaceRFPort::MachEsJetzt()
{
    // Keeps the five bits that have pins, T0..T3 and C; the upper three are dropped.
    WriteWord16(areaByte(Offset) & 0x1F);
}

std::uint8_t RoboPwmLevel(Extended percent)
{
    // Written as a negated comparison because a NaN fails every comparison; percent <= 0 would let
    // it through to the integer conversion.
    if (!(percent > 0))
        percent = 0; // also a NaN
    if (percent > 100)
        percent = 100;
    // For example 10 percent gives 0.7 and becomes 1, 50 gives 3.5 and becomes 4, and 100 gives 7.
    return std::uint8_t(RoundEven(percent * 7 / 100));
}

void TRoboInterfacePWMPort::Create()
{
    inherited::Create();
    Name = "PWM";
    Offset = kPwmOffset;
    FreePins();
    for (int n = 1; n <= 32; ++n) {
        const AnsiString name = "PW" + std::to_string(n);
        AddPin(name, name, 0, 100.0L, false);
    }
    SetIsInput(false);
}

void TRoboInterfacePWMPort::MachEsJetzt()
{
    // All 32 bytes are written in every step, changed or not.
    for (int i = 0; i < 32; ++i)
        setAreaByte(Offset + i, RoboPwmLevel(Pin(i).GetValue()));
}

void TRoboInterfaceTimerPort::Create()
{
    inherited::Create();
    Name = "Timer";
    Offset = kTimerOffset;
    FreePins();
    static const std::pair<const char*, const char*> kTimers[6] = {
        {"Timer 1ms inc.", "1ms"}, {"Timer 10ms inc.", "10ms"}, {"Timer 100ms inc.", "100ms"},
        {"Timer 1s inc.", "1s"},   {"Timer 10s inc.", "10s"},   {"Timer 1min inc.", "1m"}};
    for (const auto& [name, label] : kTimers)
        AddPin(name, label, 0, kHigh, false);
    SetIsInput(true);
}

void TRoboInterfaceTimerPort::MachEsJetzt()
{
    // SetValue rather than SetRawValue, so the count reaches the pin as it is. The last timer, 1m,
    // is read from offset 58.
    for (int i = 0; i < 6; ++i)
        Pin(i).SetValue(areaWord(Offset + 2 * i));
}

// ---- device

void TRoboInterface::Create()
{
    inherited::Create();
    // The result is ignored here: the device can be created and loaded without the library, and
    // the user is told only when EnsureFtLib is called.
    LoadFtLib();
    Name = "ROBO Interface";
    GeneralHelpTopic = true;
    FreePorts();
    for (int n = 1; n <= 4; ++n)
        AddPort<TRoboInterfaceDINPort>()->Setup(n);
    for (int n = 1; n <= 4; ++n)
        AddPort<TRoboInterfaceDOUTPort>()->Setup(n);
    AddPort<TRoboInterfaceAINPort>();
    AddPort<TRoboInterfaceRFPort>();
    AddPort<TRoboInterfacePWMPort>();
    AddPort<TRoboInterfaceTimerPort>();
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

// Hands the base address and the current area to the ports. The cast requires that every port of
// this device derives from TRoboInterfacePort. It must run again whenever BaseAddress or
// TransferArea changes, because the ports hold copies.
void TRoboInterface::UpdatePorts()
{
    for (auto& port : Ports) {
        port->BaseAddress = BaseAddress;
        static_cast<TRoboInterfacePort&>(*port).Area = TransferArea;
    }
}

// Tries the load again on each call until it succeeds, so a library installed meanwhile is found.
bool TRoboInterface::EnsureFtLib()
{
    if (LoadFtLib())
        return true;
    ShowDriverMissing(Name);
    return false;
}

int TRoboInterface::ShowConfigDialog()
{
    // Only asks whether the library is bound; it neither tries to load it nor shows a message.
    if (!FtLibLoaded())
        return kPropCancel;
    return inherited::ShowConfigDialog();
}

void TRoboInterface::getKonfigData()
{
    inherited::getKonfigData();
    const bool bound = EnsureFtLib();
    const FtLibApi& api = FtLib();
    if (bound) {
        if (api.InitFtLib)
            api.InitFtLib();
        if (api.InitFtUsbDeviceList)
            api.InitFtUsbDeviceList();
    }
    // The list is built once and then kept. Entry 0 stands for no device, so an entry's index
    // equals the BaseAddress it selects, while the library counts from 0: "Interface #1" is its
    // index 0.
    if (DeviceItems.empty()) {
        DeviceItems.push_back(Translate("Kein"));
        const std::uint32_t count = bound && api.DeviceCount ? api.DeviceCount() : 0;
        for (std::uint32_t n = 1; n <= count && n < 0x10000; ++n) {
            const FtHandle handle =
                api.GetFtUsbDeviceHandle ? api.GetFtUsbDeviceHandle(std::int32_t(n - 1)) : 0;
            const char* name = api.GetFtLongNameStrg ? api.GetFtLongNameStrg(handle) : nullptr;
            DeviceItems.push_back("Interface #" + std::to_string(n) + "-" + (name ? name : ""));
        }
    }
    // A stored number may point past the interfaces found now; the selection then falls back to no
    // device.
    if (BaseEdit < 0 || BaseEdit >= int(DeviceItems.size()))
        BaseEdit = 0;
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddComboRow(Translate("Gerät"), BaseEdit, DeviceItems, 250);
}

void TRoboInterface::ApplyConfig()
{
    // Taken over before the base class applies its part, and passed on to the ports by UpdatePorts
    // at the end.
    BaseAddress = BaseEdit;
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

// The order matters: the device list precedes the handle, the handle the open call, and the
// transfer must be started before its area's address is asked for. If the library is missing or
// the device does not open, it returns before the base class starts.
void TRoboInterface::SimStart()
{
    Inert = !EnsureFtLib();
    if (Inert)
        return;
    const FtLibApi& api = FtLib();
    if (api.InitFtLib)
        api.InitFtLib();
    if (api.InitFtUsbDeviceList)
        api.InitFtUsbDeviceList();
    // Choice 3 becomes library index 2.
    Handle = api.GetFtUsbDeviceHandle ? api.GetFtUsbDeviceHandle(std::int32_t(BaseAddress & 0xFF) - 1) : 0;
    // The library answers 0 for success; a missing entry counts as a failed open.
    Opened = api.OpenFtUsbDevice && api.OpenFtUsbDevice(Handle) == 0;
    if (!Opened)
        return;
    if (api.DistanceSensorMode)
        api.DistanceSensorMode(Handle, 1, 20, 20, 500, 500, 2, 2);
    if (api.StartFtTransferArea)
        api.StartFtTransferArea(Handle, nullptr);
    TransferArea = api.GetFtTransferAreaAddress
                       ? static_cast<std::uint8_t*>(api.GetFtTransferAreaAddress(Handle))
                       : nullptr;
    inherited::SimStart();
    // The ports receive the area only here, after its address is known.
    UpdatePorts();
}

void TRoboInterface::SimStop()
{
    inherited::SimStop();
    // Nothing to release when the device was not opened. Otherwise the transfer is stopped first,
    // while the handle is still open.
    if (!FtLibLoaded() || !Opened)
        return;
    const FtLibApi& api = FtLib();
    if (api.StopFtTransferArea)
        api.StopFtTransferArea(Handle);
    if (api.CloseFtDevice)
        api.CloseFtDevice(Handle);
}

void TRoboInterface::MachEsJetzt()
{
    // Covers both a failed open and a library that gave no area address; in either case the ports
    // are not run.
    if (Opened && TransferArea)
        inherited::MachEsJetzt();
}

void TRoboInterface::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    // Stored as four hex digits, so interface 10 is written as "000A".
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TRoboInterface::LoadConnection(IniFile& file, const QString& section)
{
    // A missing entry reads as "0000", which means no device. The saved name is not read back.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

} // namespace mx
