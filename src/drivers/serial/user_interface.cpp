/*
 * Turns lines of separated numbers from a serial peer into the values of the channel pins. In each
 * step MachEsJetzt takes the queued bytes, addByte gathers them in Line until a line end or the
 * length limit, and ParseLine gives the fields to the pins in order. The device owns one port,
 * which holds the separator and the DTR and RTS options, while the line parameters sit in the
 * device. Those three port settings are stored in the first pin's DriverData, so they are put
 * there before the pins are written and fetched after they are read.
 */
#include "drivers/serial/user_interface.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/serial/received_number.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TUserInterfacePort)
MX_CLASS_IMPL(TUserInterface)

namespace {

// Entries in the first pin's DriverData. Writing and reading share these numbers, so changing one
// would misread records already stored.
constexpr int kSeparatorSlot = 8;
constexpr int kDtrSlot = 9;
constexpr int kRtsSlot = 10;
// Windows line function codes of TCate::EscapeFunction.
constexpr int kSetRts = 3, kClearRts = 4, kSetDtr = 5, kClearDtr = 6;

// The position of an item is the option value kept in DtrOption or RtsOption, so the order must
// match the port's Leave, High and Low.
const std::vector<AnsiString>& lineChoices()
{
    static const std::vector<AnsiString> items = {"---", "HIGH", "LOW"};
    return items;
}

bool isBlankOrControl(char c)
{
    // Without the cast, bytes above 0x7F would be negative where char is signed, and would count
    // as blanks.
    return std::uint8_t(c) <= 0x20;
}

// A text of blanks only gives an empty one: a runs up to b, and the second loop then has nothing
// to do.
std::string trimmed(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && isBlankOrControl(s[a]))
        ++a;
    while (b > a && isBlankOrControl(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// What a run does with a line: an option the list lacks could not be run.
int lineOption(std::int32_t v, const char* field)
{
    return StoredChoice(v, TUserInterfacePort::Leave, TUserInterfacePort::Low, UnknownChoice::Refuse, field);
}

} // namespace

void TUserInterfacePort::Create()
{
    inherited::Create();
    Name = TranslateU("Kanäle");
    SetChannelCount(1);
}

// The clamp leaves at least one pin, which the stored options need as their carrier: a count of 0
// still builds CH1.
void TUserInterfacePort::SetChannelCount(int n)
{
    n = std::clamp(n, 1, kUserMaxChannels);
    RebuildPins(*this, [&] {
        const AnsiString name = Translate("Kanal") + " ";
        for (int i = 1; i <= n; ++i)
            AddPin(name + std::to_string(i), "CH" + std::to_string(i), 0, kHigh, false);
        SetIsInput(true);
    });
}

void TUserInterfacePort::SimStart()
{
    inherited::SimStart();
    if (!comm || comm->Port() == 0)
        return;
    try {
        if (DtrOption == High)
            comm->EscapeFunction(kSetDtr);
        else if (DtrOption == Low)
            comm->EscapeFunction(kClearDtr);
        if (RtsOption == High)
            comm->EscapeFunction(kSetRts);
        else if (RtsOption == Low)
            comm->EscapeFunction(kClearRts);
    } catch (const std::exception&) {
        // A port that did not open has no lines to set.
    }
    // Bytes queued before the run are dropped, so old readings do not reach the channels.
    comm->PurgeIn();
}

void TUserInterfacePort::addByte(char b)
{
    // CR, LF and CR LF all end a line. With CR LF the second byte meets an empty Line and is
    // skipped; parsing it would set the channels again from an empty text.
    if (b == '\r')
        b = '\n';
    if (b == '\n') {
        if (!Line.empty())
            ParseLine(Line);
        Line.clear();
        return;
    }
    Line += b;
    // A peer that never ends its line cannot grow it without bound.
    if (Line.size() >= kUserLineLimit) {
        ParseLine(Line);
        Line.clear();
    }
}

void TUserInterfacePort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0)
        return;
    // At most one buffer per step, so a chatty peer cannot hold the step.
    const int n = std::min(comm->InQueCount(), int(kUserLineLimit));
    if (n > 0) {
        std::vector<char> buffer(std::size_t(n), 0);
        const int got = comm->Read(buffer.data(), n);
        // Only the bytes really read count. Line outlives the step, so "1" in one step and "2"
        // plus CR in the next give 12.
        for (int i = 0; i < got; ++i)
            addByte(buffer[std::size_t(i)]);
    }
    for (auto& pin : Pins)
        pin->SetValue(pin->Value);
}

void TUserInterfacePort::ParseLine(const std::string& line)
{
    const char sep = Separator.empty() ? '\\' : Separator[0];
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The loop runs one position past the end, so the last field is taken without a separator
    // after it. With ";" as separator, "5; 7;" gives "5", "7" and an empty field.
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == sep) {
            fields.push_back(trimmed(line.substr(start, i - start)));
            start = i + 1;
        }
    // A channel without a field goes to 0, while an empty or unreadable field gives the
    // out-of-range value. For "5; 7;" channels 1 to 4 get 5, 7, out of range and 0. Surplus fields
    // are ignored.
    for (std::size_t i = 0; i < Pins.size(); ++i)
        Pins[i]->SetValue(i < fields.size() ? ReceivedNumber(fields[i]) : Extended(0));
}

void TUserInterface::Create()
{
    inherited::Create();
    Name = "User Interface";
    BaudIndex = int(TBaudRate::br9600);
    DataBitsIndex = int(TDataBits::_8);
    StopBitsIndex = int(TStopBits::_1);
    ParityIndex = int(TParity::None);
    FreePorts();
    AddPort<TUserInterfacePort>();
    BuildFlatPinList();
    UpdatePorts();
}

// The cast is unchecked. It relies on Create adding just this port type and on readFromStream
// refusing any other port count.
TUserInterfacePort& TUserInterface::DataPort() const
{
    return static_cast<TUserInterfacePort&>(*Ports.at(0));
}

void TUserInterface::ConfigurePort()
{
    const auto port = SharedComPort();
    try {
        if (port->Port() != 0)
            port->SetPort(0);
        // The clamps keep each index within its enum before the cast; a -1, for instance, becomes
        // 0.
        port->SetBaudRate(TBaudRate(std::clamp(BaudIndex, 0, int(TBaudRate::br921600))));
        port->SetDatabits(TDataBits(std::clamp(DataBitsIndex, 0, int(TDataBits::_8))));
        // Neither preset: the lines stay as the port reports them unless the options set them.
        port->SetMultimeter(false);
        port->SetDozavIZI(false);
        port->SetParity(TParity(std::clamp(ParityIndex, 0, int(TParity::Space))));
        port->SetStopbits(TStopBits(std::clamp(StopBitsIndex, 0, int(TStopBits::_2))));
    } catch (const std::exception&) {
        // Left closed, as a port that does not open.
    }
}

void TUserInterface::getKonfigData()
{
    inherited::getKonfigData(); // snapshot, pins panel, "COM" row
    if (!Dialog)
        return;
    const SerialDialogState& line = SerialDialog();
    Dialog->AddCaptionRow(Translate("Parameter"));
    Dialog->AddComboRow("Baud", BaudIndex, line.baudItems, 90);
    Dialog->AddComboRow("Data", DataBitsIndex, line.dataBitItems, 90);
    Dialog->AddComboRow("Parity", ParityIndex, line.parityItems, 90);
    Dialog->AddComboRow("Stop", StopBitsIndex, line.stopBitItems, 90);
    TUserInterfacePort& port = DataPort();
    const AnsiString channels = TranslateU("Kanäle");
    Dialog->AddCaptionRow(channels);
    // The spin row edits this copy, and the pins change only in ApplyConfig. With a fixed layout
    // there is no row, so the copy keeps the present count.
    DialogChannels = int(port.Pins.size());
    if (!LayoutFixed())
        Dialog->AddSpinRow(channels, DialogChannels, 1, kUserMaxChannels, 90);
    Dialog->AddEditRow("ASCII-Separator", port.Separator, 1, 90);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddComboRow("Set DTR", port.DtrOption, lineChoices(), 180);
    Dialog->AddComboRow("Set RTS", port.RtsOption, lineChoices(), 180);
}

void TUserInterface::ApplyConfig()
{
    DataPort().SetChannelCount(DialogChannels);
    // The flat list is built from the port's pins, so it has to follow the new channel count.
    BuildFlatPinList();
    inherited::ApplyConfig();
}

void TUserInterface::writeToStream(TWriter& w)
{
    TUserInterfacePort& port = DataPort();
    // The first character is stored below, so an empty separator becomes the backslash that
    // ParseLine would use anyway.
    if (port.Separator.empty())
        port.Separator = "\\";
    if (!port.Pins.empty()) {
        TPin& first = *port.Pins.front();
        first.DriverData[kSeparatorSlot] = std::uint8_t(port.Separator[0]);
        first.DriverData[kDtrSlot] = port.DtrOption;
        first.DriverData[kRtsSlot] = port.RtsOption;
    }
    // The flat copies are written too: they carry the settings just stored, as after a read.
    BuildFlatPinList();
    TIOInterface::writeToStream(w);
    // readFromStream takes these values in the same order, with the stop bits before the parity.
    w.WriteInteger(std::int32_t(ComNumber()));
    w.WriteInteger(std::int32_t(BaudIndex));
    w.WriteInteger(std::int32_t(DataBitsIndex));
    w.WriteInteger(std::int32_t(StopBitsIndex));
    w.WriteInteger(std::int32_t(ParityIndex));
}

void TUserInterface::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    // The port count is tested first, so DataPort is not called on an empty list.
    if (Ports.size() != 1 || DataPort().Pins.size() > std::size_t(kUserMaxChannels))
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    SelectComPort(ReadComNumber(r));
    // The line as stored, or the record is refused: a run would open the port with another.
    BaudIndex = ReadChoice(r, 0, int(TBaudRate::br921600), UnknownChoice::Refuse, "Baud");
    DataBitsIndex = ReadChoice(r, 0, int(TDataBits::_8), UnknownChoice::Refuse, "Data");
    StopBitsIndex = ReadChoice(r, 0, int(TStopBits::_2), UnknownChoice::Refuse, "Stop");
    ParityIndex = ReadChoice(r, 0, int(TParity::Space), UnknownChoice::Refuse, "Parity");
    UpdatePorts();
    TUserInterfacePort& port = DataPort();
    if (!port.Pins.empty()) {
        const TPin& first = *port.Pins.front();
        const std::int32_t sep =
            StoredChoice(first.DriverData[kSeparatorSlot], 0, 255, UnknownChoice::Refuse, "ASCII-Separator");
        // A stored 0 means no separator and gives the backslash; 59 gives ";".
        port.Separator = sep > 0 ? AnsiString(1, char(sep)) : AnsiString("\\");
        port.DtrOption = lineOption(first.DriverData[kDtrSlot], "Set DTR");
        port.RtsOption = lineOption(first.DriverData[kRtsSlot], "Set RTS");
    }
}

} // namespace mx
