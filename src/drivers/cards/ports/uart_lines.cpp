/*
 * Gives converters on a COM port the address rows of their page, the takeover of the edited base
 * and a minimum-gap timer.
 */
#include "drivers/cards/ports/uart_lines.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "platform/clock.h"

namespace mx {

void AddUartAddressRows(TTVicInterface& device)
{
    SetPortliste(PortList(device));
    if (!device.Dialog)
        return;
    device.Dialog->AddCaptionRow("COM1=03F8 COM2=02F8 COM3=03E8 COM4=02E8");
    device.Dialog->AddEditRow(Translate("Adresse") + " [COM]", device.BaseText, 4, 50);
}

bool TickGapPassed(std::uint32_t& last, std::uint32_t gapMs)
{
    const std::uint32_t now = GetClock().TickCount();
    // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 are 32 ms.
    if (now - last < gapMs)
        return false;
    last = now;
    return true;
}

void ApplyUartAddress(TTVicInterface& device)
{
    device.BaseAddress = HexToWord(device.BaseText);
    device.UpdatePorts();
}

} // namespace mx
