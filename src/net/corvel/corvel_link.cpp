/*
 * Moves a module's host and port between the stored settings, the page rows and the UDP client,
 * and adds small helpers for the drivers' pages, pins and serial line. AddRows fills the page from
 * the fields, Apply takes the edited port text back, and PointClient copies the result into the
 * client, which sees a changed setting only after that call.
 */
#include "net/corvel/corvel_link.h"

#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "net/net_helpers.h"

namespace mx {

void CorvelNetLink::AddRows(TPropPage& page, std::uint8_t filter)
{
    page.AddCaptionRow("UDP");
    TEditProp* hostRow = page.CreateEditRow("IP / Host", Host, 0, 220);
    PortText = std::to_string(UdpPort);
    TEditProp* portRow = page.CreateEditRow("Port", PortText, 0, 220);
    // The callback keeps this object and both rows by pointer, so they must outlive the page's use
    // of it. It starts from the stored host and port, and a cancelled selection leaves the rows as
    // they were.
    TDialogProp* select =
        page.AddDialogRow(page.Caption, SelectResult, [this, filter, hostRow, portRow](const AnsiString&) {
            AnsiString host = Host;
            std::int32_t port = UdpPort;
            if (!SelectCorvelModule(filter, host, port))
                return kPropCancel;
            hostRow->Text = host;
            portRow->Text = std::to_string(port);
            return kPropOk;
        });
    select->Link = LanguageIndex() == kGerman ? "Ausw\xE4hlen" : "Select";
}

void CorvelNetLink::Apply()
{
    std::int32_t port = 0;
    UdpPort = ParseIntText(PortText, port) ? port : kCorvelPort;
}

void CorvelNetLink::PointClient()
{
    Client.Host = Host;
    Client.Port = UdpPort;
}

void CorvelNetLink::Write(TWriter& w) const
{
    w.WriteString(Host);
    w.WriteInteger(std::int32_t(UdpPort));
}

void CorvelNetLink::Read(TReader& r)
{
    Host = r.ReadString();
    UdpPort = r.ReadInteger();
}

void CorvelPageLanguage::Apply()
{
    if (chosen >= 0)
        SetLanguageIndex(chosen);
    // Back to none, so a second Apply does not set the same language again.
    chosen = -1;
}

AnsiString ProhibitWriteCaption()
{
    return LanguageIndex() == kGerman ? "Schreibzugriff verbieten" : "Prohibit Write Access";
}

std::vector<TIOPort*> CorvelPortList(TIOInterface& device)
{
    std::vector<TIOPort*> ports;
    for (auto& p : device.Ports)
        ports.push_back(p.get());
    return ports;
}

TPin* PinAt(TIOPort& port, int i)
{
    return i >= 0 && i < int(port.Pins.size()) ? port.Pins[std::size_t(i)].get() : nullptr;
}

std::uint8_t CorvelReferenceCode(std::int32_t source)
{
    switch (source) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 3;
    default:
        return 0;
    }
}

const std::vector<AnsiString>& CorvelReferenceItems()
{
    // The position is the source index that CorvelReferenceCode maps, and the size bounds what
    // ReadCorvelReference accepts.
    static const std::vector<AnsiString> items = {"EXTERNAL", "VCC", "INTERNAL 1.1 V"};
    return items;
}

std::int32_t ReadCorvelReference(TReader& r)
{
    return ReadChoice(r, int(CorvelReferenceItems().size()), UnknownChoice::Refuse, "SOURCE");
}

void ConfigurePondraLine(TCate& port)
{
    try {
        // The first setter that throws skips those after it.
        port.SetBaudRate(TBaudRate::br57600);
        port.SetDatabits(TDataBits::_8);
        port.SetParity(TParity::None);
        port.SetStopbits(TStopBits::_1);
        port.SetMultimeter(false);
    } catch (const std::exception&) {
        // An open port that refuses the settings keeps the ones it has.
    }
}

void SettlePondraPort(TCate& port)
{
    if (port.IsOpen()) {
        port.PurgeIn();
        port.PurgeOut();
    }
    // A closed port gets the pause too.
    SleepMs(100);
}

} // namespace mx
