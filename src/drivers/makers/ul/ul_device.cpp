/*
 * Keeps the board number of a Universal Library device in BaseAddress, stores it as hexadecimal
 * text in the connection file and passes it to the ports through UpdatePorts. Dialogs open only
 * once the library can be bound. The helpers below serve derived devices: they fill dialog rows,
 * connect pin pages to the shared pin editor and run ports in a chosen order.
 */
#include "drivers/makers/ul/ul_device.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/ul/ul_binding.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

bool ULDevice::DriverPresent()
{
    if (LoadUniversalLibrary())
        return true;
    ShowDriverMissing(Name);
    return false;
}

int ULDevice::ShowConfigDialog()
{
    if (!DriverPresent())
        return kPropCancel;
    return TIOInterface::ShowConfigDialog();
}

void ULDevice::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    // The board number is written in hexadecimal, so board 16 becomes "0010".
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void ULDevice::LoadConnection(IniFile& file, const QString& section)
{
    // A missing key reads as board 0.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

void ULDevice::addBoardRow(int width)
{
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Gerät") + " (InstaCal Bd#)", BaseEdit, ULBoardList(), width);
}

void ULDevice::passPortList()
{
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
}

void ULDevice::setPinPageHandler(void (*edit)(TPin& pin))
{
    // Only pins with the kind flag have a configure button.
    PinEditor().OnConfigure = [edit](TPinEdit& editor) {
        // ShowPin runs after the edit so that the panel displays what the page changed.
        if (TPin* pin = editor.CurrentPin(); pin && pin->Configurable && edit) {
            edit(*pin);
            editor.ShowPin(editor.CurrentRow());
        }
    };
}

bool ULDevice::anyPortBusy() const
{
    if (Busy)
        return true;
    for (const auto& p : Ports)
        if (p->Busy)
            return true;
    return false;
}

void ULDevice::runPorts(std::initializer_list<int> order)
{
    // The pause after a library call pumps messages, so a step can arrive while a port still
    // waits. Testing all ports first avoids running only part of the order.
    if (anyPortBusy())
        return;
    for (int i : order)
        Ports.at(std::size_t(i))->MachEsJetzt();
}

std::unique_ptr<TPropPage> NewPinPage(const TPin& pin)
{
    auto page = std::make_unique<TPropPage>();
    page->Caption = pin.Name;
    page->HelpContext = 0;
    page->ShowPinBtn = false;
    return page;
}

void EditLineDirection(TPin& pin, int width)
{
    if (PinEditor().LayoutFixed)
        return;
    auto page = NewPinPage(pin);
    // The value is also the combo row index, so the item order must stay input, output.
    int direction = pin.IsOutput ? 1 : 0;
    page->AddComboRow(TranslateU("Richtung"), direction, {TranslateU("Eingang"), TranslateU("Ausgang")},
                      width);
    if (page->ShowModal() == kPropOk)
        pin.IsOutput = direction != 0;
}

void SetSymmetricRange(TPin& pin, Extended max)
{
    pin.Max = max;
    pin.Min = -max;
}

} // namespace mx
