/*
 * Offers a parallel port to circuits in two ways: as pins mapped onto its data, status and control
 * registers, and as a relay byte written to a printer device file. A device's Create adds its
 * ports and ends with BuildFlatPinList; during a run the ports' MachEsJetzt methods move the data.
 * BaseAddress means an I/O address for TLPTInterface but an LPT number from 0 to 3 for
 * TRelaiskarte. Code that changes it calls UpdatePorts afterwards, because the ports work from
 * their own BaseAddress. The port methods address pins by index, so the order of the AddPin calls
 * is part of the register mapping.
 */
#include "drivers/cards/ports/lpt.h"

#include <array>

#include <fcntl.h>
#include <unistd.h>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TLPTInterfaceDOutPort)
MX_CLASS_IMPL(TLPTInterfaceDInPort)
MX_CLASS_IMPL(TLPTInterface)
MX_CLASS_IMPL(TRelaiskarteOutPort)
MX_CLASS_IMPL(TRelaiskarte)

namespace {

// Registers of the port are reached only from bases above 254 (below are the machine's own chips).
constexpr int kLowestBase = 255;

// A function-local static is built at its first use, so the defaults are in place even when a path
// is set during the start-up of the program.
std::array<QString, 3>& printerPaths()
{
    static std::array<QString, 3> paths{QStringLiteral("/dev/lp0"), QStringLiteral("/dev/lp1"),
                                        QStringLiteral("/dev/lp2")};
    return paths;
}

} // namespace

// The 1-based number selects index 0 to 2; other numbers give an empty path.
QString PrinterDevicePath(int lpt)
{
    return lpt >= 1 && lpt <= 3 ? printerPaths()[std::size_t(lpt - 1)] : QString();
}

// Numbers outside 1 to 3 are ignored. The relay port asks for the path at each attempt to send, so
// a new path applies from the next byte on.
void SetPrinterDevicePath(int lpt, const QString& path)
{
    if (lpt >= 1 && lpt <= 3)
        printerPaths()[std::size_t(lpt - 1)] = path;
}

// ---- TLPTInterface

void TLPTInterfaceDOutPort::Create()
{
    inherited::Create();
    // MachEsJetzt relies on the resulting indexes: 0 to 7 are the data lines, 8 is AUTOFEED, 9
    // INIT and 10 SELECT IN.
    FreePins();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    // DATA n sits on connector pin n + 2, so DATA 0 is pin 2 and DATA 7 is pin 9.
    for (int n = 0; n < 8; ++n)
        AddPin("Pin " + std::to_string(n + 2) + "  - DATA " + std::to_string(n), "D" + std::to_string(n), 0,
               kHigh, false);
    AddPin("Pin 14 - AUTOFEED", "AF", 0, kHigh, false);
    AddPin("Pin 16 - INIT", "IT", 0, kHigh, false);
    AddPin("Pin 17 - SELECT IN", "SLI", 0, kHigh, false);
}

// Sends the pins as two register writes. Data pin i becomes bit i, so D0 and D2 high alone give
// 0x05.
void TLPTInterfaceDOutPort::MachEsJetzt()
{
    if (BaseAddress < kLowestBase)
        return;
    std::uint8_t d = 0;
    for (int i = 0; i < 8; ++i)
        if (Pin(i).IsHigh())
            d |= std::uint8_t(1u << i);
    // The data go out first, so they already stand on the lines when the control lines change.
    OutByte(BaseAddress, d);
    // AUTOFEED and SELECT IN are inverted on the connector; the strobe stays off.
    std::uint8_t c = InByte(BaseAddress + 2) & 0xF0;
    // The upper four bits stay as read and the lower four are built anew. With AUTOFEED high, INIT
    // high and SELECT IN low they become 0x04 | 0x08 = 0x0C.
    if (!Pin(8).IsHigh())
        c |= 0x02;
    if (Pin(9).IsHigh())
        c |= 0x04;
    if (!Pin(10).IsHigh())
        c |= 0x08;
    OutByte(BaseAddress + 2, c);
}

// The strobe pin can go only after the stored pins were read; left in front of AUTOFEED it would
// shift the indexes 8 to 10.
void TLPTInterfaceDOutPort::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    DropStrobePins(*this);
}

// Erasing leaves a gap in the stored PinIndex values, so all pins are numbered by position again:
// with position 8 gone, the former pins 9 to 11 become 8 to 10.
void DropStrobePins(TIOPort& port)
{
    std::erase_if(port.Pins, [](const auto& pin) { return pin->Label == "STR"; });
    for (std::size_t k = 0; k < port.Pins.size(); ++k)
        port.Pins[k]->PinIndex = int(k);
}

void TLPTInterfaceDInPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    // The first four pins follow status bits 3 to 6 in this order, and BUSY, bit 7, comes last.
    AddPin("Pin 15 - ERROR", "ERR", 0, kHigh, false);
    AddPin("Pin 13 - SELECT", "SLT", 0, kHigh, false);
    AddPin("Pin 12 - PE", "PE", 0, kHigh, false);
    AddPin("Pin 10 - ACK", "ACK", 0, kHigh, false);
    AddPin("Pin 11 - BUSY", "BSY", 0, kHigh, false);
}

// A status of 0x18 has bits 3 and 4 set: ERROR and SELECT go high, PE and ACK low, and BUSY goes
// high because bit 7 is clear. With a base below 255 the pins keep their values.
void TLPTInterfaceDInPort::MachEsJetzt()
{
    if (BaseAddress < kLowestBase)
        return;
    const std::uint8_t s = InByte(BaseAddress + 1);
    for (int i = 0; i < 4; ++i)
        Pin(i).SetLogic((s >> (i + 3) & 1u) != 0);
    Pin(4).SetLogic((s & 0x80) == 0); // BUSY is inverted
}

void TLPTInterface::Create()
{
    inherited::Create();
    Name = BiboName();
    GeneralHelpTopic = true;
    HelpContext = 18750;
    // Without an Owner the port's reads would answer 3 and its writes would do nothing.
    AddPort<TLPTInterfaceDOutPort>()->Owner = this;
    AddPort<TLPTInterfaceDInPort>()->Owner = this;
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

AnsiString TLPTInterface::BiboName() const
{
    return LangText("LPT-Port", "LPT port", "Port LPT");
}

void AddLptAddressRows(TIOInterface& device)
{
    SetPortliste(PortList(device));
    if (!device.Dialog)
        return;
    device.Dialog->AddCaptionRow("LPT1=0378 LPT2=0278 LPT3=03BC");
    device.Dialog->AddEditRow(Translate("Adresse") + " [LPT]", device.BaseText, 4, 50);
}

// The text is hexadecimal: "0378" gives 0x378, which is 888.
void ApplyLptAddress(TIOInterface& device)
{
    device.BaseAddress = HexToWord(device.BaseText);
    device.UpdatePorts();
}

void TLPTInterface::getKonfigData()
{
    inherited::getKonfigData();
    AddLptAddressRows(*this);
}

void TLPTInterface::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyLptAddress(*this);
}

// A base above 254 that is none of the three usual addresses, such as 0x300, leaves the list
// empty.
void TLPTInterface::BuildInfoLines()
{
    InfoLines.clear();
    if (BaseAddress <= 254) {
        InfoLines.push_back(Name + ": keine");
        return;
    }
    switch (BaseAddress) {
    case 0x378:
        InfoLines.push_back(Name + ": LPT 1");
        break;
    case 0x278:
        InfoLines.push_back(Name + ": LPT 2");
        break;
    case 0x3BC:
        InfoLines.push_back(Name + ": LPT 3");
        break;
    default:
        break;
    }
}

// ---- TRelaiskarte

void TRelaiskarteOutPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Relais der Relaiskarte", "Relay outputs", "Sorties relais");
    const AnsiString prefix = LangText("Relais an D", "Relay at D", "Relais en D");
    for (int i = 0; i < 8; ++i)
        AddPin(prefix + std::to_string(i), "RL" + std::to_string(i + 1), 0, kHigh, false);
}

// Forgetting the last byte makes the first step write even if the relays stand as at the end of
// the run before.
void TRelaiskarteOutPort::SimStart()
{
    inherited::SimStart();
    Sent.Forget();
}

void TRelaiskarteOutPort::MachEsJetzt()
{
    if (BaseAddress < 1 || BaseAddress > 3)
        return;
    // The byte counts as written only once the printer device took it: a missing device (or one that fails
    // the write) gets it at the next step.
    Sent.Update(std::uint8_t(ReadWord16() & 0xFF), [this](std::uint8_t byte) {
        // The device is opened for one byte and closed again, so it is not held between changes.
        const QByteArray path = PrinterDevicePath(BaseAddress).toLocal8Bit();
        const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // An error (-1) and a write of 0 bytes both count as not taken; the descriptor is closed
        // in either case.
        const ssize_t written = ::write(fd, &byte, 1);
        ::close(fd);
        return written == 1;
    });
}

void TRelaiskarteOutPort::ClearPins()
{
    Sent.Forget();
    inherited::ClearPins();
}

void TRelaiskarte::Create()
{
    inherited::Create();
    Name = LangText("LPT-Relaiskarte", "Relay card (LPT)", "Carte relais (LPT)");
    GeneralHelpTopic = true;
    HelpContext = 37000;
    // No Owner is set, as this port writes to a device file and does no port I/O.
    AddPort<TRelaiskarteOutPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

AnsiString TRelaiskarte::BiboName() const
{
    return LangText("Relaiskarte\ran LPT", "Relay card\r(parallel)", "Carte relais\r(parallèle)");
}

AnsiString TRelaiskarte::Beschriftung() const
{
    return LangText("Relaiskarte an LPT", "Relay card (LPT)", "Carte relais (LPT)");
}

// The position in the list is the LPT number, with 0 for none. ApplyConfig takes BaseEdit over
// unconverted, so the order of the entries must stay.
void TRelaiskarte::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(PortList(*this));
    if (Dialog)
        Dialog->AddComboRow("LPT", BaseEdit, {Translate("Kein"), "LPT 1", "LPT 2", "LPT 3"}, 130);
}

void TRelaiskarte::ApplyConfig()
{
    BaseAddress = BaseEdit;
    inherited::ApplyConfig();
    UpdatePorts();
}

void TRelaiskarte::BuildInfoLines()
{
    InfoLines.clear();
    if (BaseAddress >= 1 && BaseAddress <= 3)
        InfoLines.push_back(Name + ": LPT " + std::to_string(BaseAddress));
    else
        InfoLines.push_back(Name + ": keine");
}

void TRelaiskarte::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteInteger(section, QStringLiteral("LPT"), BaseAddress);
}

// A missing entry gives 0, with which the port writes nothing.
void TRelaiskarte::LoadConnection(IniFile& file, const QString& section)
{
    BaseAddress = file.ReadInteger(section, QStringLiteral("LPT"), 0);
    UpdatePorts();
}

} // namespace mx
