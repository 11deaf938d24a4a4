/*
 * Turns nine output pins into one data word for the module's library. SimStart opens the device
 * and forgets the last word sent; each step then runs the port's MachEsJetzt, and SimStop closes
 * the device. BaseAddress is the device index given to the library. The port passes its own
 * BaseAddress, so code that changes the device's calls UpdatePorts afterwards.
 */
#include "drivers/makers/ch341/vanta9.h"

#include "core/hex_text.h"
#include "drivers/makers/ch341/ch341_binding.h"
#include "drivers/makers/ch341/ch341_device_base.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TUSBVanta9Port)
MX_CLASS_IMPL(TUSBVanta9)

std::uint32_t Vanta9DataWord(std::uint16_t outputs)
{
    // Indexed by output, holding the data line it drives: outputs 0x0005 (OUT0 and OUT2) set bits
    // 10 and 9, which gives 0x600. Bits above 8 of the word are ignored.
    static constexpr int kDataBit[9] = {10, 13, 9, 11, 14, 8, 16, 15, 17};
    std::uint32_t data = 0;
    for (int i = 0; i < 9; ++i)
        if (outputs & (1u << i))
            data |= 1u << kDataBit[i];
    return data;
}

void TUSBVanta9Port::Create()
{
    inherited::Create();
    Name = "DIGITAL OUT";
    SetIsInput(false);
    // Serves the pin captions alone; which data line an output drives is decided by kDataBit.
    static constexpr int kConnector[9] = {10, 11, 12, 13, 14, 15, 16, 17, 1};
    for (int i = 0; i < 9; ++i)
        AddPin("OUT " + std::to_string(i) + "  - Pin " + std::to_string(kConnector[i]), "OUT" + std::to_string(i),
               0, kHigh, false);
}

void TUSBVanta9Port::MachEsJetzt()
{
    if (!Vanta9Loaded())
        return;
    // A missing entry point or a result of 0 makes the lambda return false, so the word still
    // counts as unsent.
    Sent.Update(ReadWord16(), [this](std::uint16_t w) {
        const auto setOutput = Vanta9().SetOutput;
        return setOutput && setOutput(std::uint32_t(BaseAddress), 0xFFFFFFFFu, 0xFFFFFFFFu, Vanta9DataWord(w)) != 0;
    });
    WaitMs(1);
}

void TUSBVanta9::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    LoadVanta9Library();
    Name = "USB-Vanta9";
    Port = AddPort<TUSBVanta9Port>();
    OutputCount = 9;
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

void TUSBVanta9::getKonfigData()
{
    inherited::getKonfigData();
    CheckCH341Driver(LoadVanta9Library, Name);
    AddCH341DeviceRows(*this, 32);
}

void TUSBVanta9::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyCH341DeviceIndex(*this);
}

void TUSBVanta9::SimStart()
{
    Inert = !CheckCH341Driver(LoadVanta9Library, Name);
    if (Inert)
        return;
    // Whatever the module holds is unknown: the first step writes the outputs, whatever they are.
    Port->Sent.Forget();
    if (Vanta9().OpenDevice)
        Vanta9().OpenDevice(std::uint32_t(BaseAddress));
    inherited::SimStart();
}

void TUSBVanta9::SimStop()
{
    inherited::SimStop();
    if (Vanta9Loaded() && Vanta9().CloseDevice)
        Vanta9().CloseDevice(std::uint32_t(BaseAddress));
}

void TUSBVanta9::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TUSBVanta9::LoadConnection(IniFile& file, const QString& section)
{
    // A section without the key gives device 0.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

} // namespace mx
