/*
 * Drives three kinds of USB card by exchanging pin states through library calls addressed by slot.
 * ScanDevices loads the library and finds the slot, SimStart hands it to the ports and opens the
 * card, and the port steps then make the calls, each port throttled by its own LastTick. On the
 * relay card and the 8841 card the output exchange also fetches the inputs, which the digital
 * input port picks up from the output port's InputByte. The IN32-OUT32 card instead alternates
 * between separate write and read calls.
 */
#include "drivers/makers/hygrosens/hygrosens.h"

#include <algorithm>
#include <vector>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(THT_USB_RELDOutPort)
MX_CLASS_IMPL(THT_USB_RELDInPort)
MX_CLASS_IMPL(THT_USB_REL)
MX_CLASS_IMPL(THT_USB_32In32OutDOutPort)
MX_CLASS_IMPL(THT_USB_32In32OutDInPort)
MX_CLASS_IMPL(THT_USB_32In32Out)
MX_CLASS_IMPL(THT_USB_8841DOutPort)
MX_CLASS_IMPL(THT_USB_8841DInPort)
MX_CLASS_IMPL(THT_USB_8841AInPort)
MX_CLASS_IMPL(THT_USB_8841AOutPort)
MX_CLASS_IMPL(THT_USB_8841)

namespace {

constexpr std::uint32_t kExchangePeriodMs = 100;
constexpr std::int32_t kConverterAddress = 0x90;

void addPins(TIOPort& port, const AnsiString& name, const char* label, int first, int last)
{
    for (int n = first; n <= last; ++n)
        port.AddPin(name + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

// The relay card's and the 8841's output exchange: the output byte goes out, the input byte comes back.
template <class Port> void exchangeByte(Port& port, std::uint8_t& inputByte)
{
    const HygrosensApi& api = port.Api();
    // A library can load without this entry, so the pointer is tested before the call; -1 tells
    // ReportFailure that the name is missing.
    if (!api.PB_ReadByte) {
        port.Card->ReportFailure("PB_ReadByte", -1);
        return;
    }
    const std::int32_t answer = api.PB_ReadByte(port.Slot, port.ReadWord16() & 0xFF);
    if (port.CallSucceeded("PB_ReadByte"))
        inputByte = std::uint8_t(answer & 0xFF);
}

} // namespace

// ---- common

bool HygrosensPortState::ExchangeDue(const TIOPort& port)
{
    if (!port.Running)
        return false;
    const std::uint32_t now = GetClock().TickCount();
    // A tick below the stored one, as after the 32-bit counter wraps, restarts the period from
    // now, so this step does not exchange.
    if (now < LastTick)
        LastTick = now;
    // The period must be exceeded, not just reached: with LastTick at 1000, tick 1100 is still
    // refused and 1101 passes.
    if (now - LastTick <= kExchangePeriodMs)
        return false;
    // The period restarts even if the test below fails. A true result implies that Card is set,
    // which is why the exchanging ports use Card without a null check.
    LastTick = now;
    return Slot != kNoCardSlot && Card && HygrosensLoaded(Card->Library);
}

const HygrosensApi& HygrosensPortState::Api() const
{
    return HygrosensEntries(Card ? Card->Library : HygrosensLibrary::Usb8io);
}

bool HygrosensPortState::CallSucceeded(const char* call)
{
    const HygrosensApi& api = Api();
    // Without GetDeviceError the library cannot tell of an error, so the call then counts as
    // successful.
    const std::int32_t error = api.GetDeviceError ? api.GetDeviceError(Slot) : 0;
    if (error == 0)
        return true;
    if (Card)
        Card->ReportFailure(call, error);
    return false;
}

// The flag belongs to the card, so the first failure on one port also silences the other ports
// until SimStart clears it. A negative code is shown as a missing entry point, other codes by
// their number.
void HygrosensCard::ReportFailure(const char* call, std::int32_t error)
{
    if (m_reported)
        return;
    m_reported = true;
    const AnsiString text = error < 0 ? AnsiString(call) + ": " + LangText("fehlt in der Bibliothek",
                                                                          "missing in the library",
                                                                          "absent de la bibliothèque")
                                      : AnsiString(call) + ": " + LangText("Fehler ", "error ", "erreur ") +
                                            std::to_string(error);
    ShowRunMessage(AnsiToQ(text), AnsiToQ(Name), MB_ICONWARNING);
}

void HygrosensCard::getKonfigData()
{
    TIOInterface::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
    if (Dialog)
        Dialog->AddSpinRow(Translate("Karte") + " # [0..31]", BaseEdit, 0, 31, 60);
}

// BaseEdit is the page's working copy. The new card number is taken over here, but CardSlot
// changes only with the next ScanDevices.
void HygrosensCard::ApplyConfig()
{
    TIOInterface::ApplyConfig();
    BaseAddress = BaseEdit;
    UpdatePorts();
}

// A library that does not load ends like a card that is not found: with kNoCardSlot, for which
// ExchangeDue refuses each exchange.
void HygrosensCard::ScanDevices()
{
    CardSlot = LoadHygrosensLibrary(Library) ? FindHygrosensCard(Library, BaseAddress) : kNoCardSlot;
}

void HygrosensCard::SimStart()
{
    m_reported = false;
    beforeStart();
    UpdatePorts();
    // HygrosensPortState is not a base of TIOPort, so it is reached by a cross-cast. The slot is
    // handed over even when it is kNoCardSlot, which replaces one left from an earlier run.
    for (auto& port : Ports)
        if (auto* state = dynamic_cast<HygrosensPortState*>(port.get()))
            state->Slot = CardSlot;
    const HygrosensApi& api = HygrosensEntries(Library);
    // FindHygrosensCard closed the slot again after testing it, so the card has to be opened here
    // for the run.
    if (CardSlot != kNoCardSlot && HygrosensLoaded(Library)) {
        if (api.OpenDevice)
            api.OpenDevice(CardSlot, "EZUSB", 0, 0);
        if (api.SetDeviceEnabled)
            api.SetDeviceEnabled(CardSlot, 1);
    }
    afterOpen();
    TIOInterface::SimStart();
}

// The base class stops first, while the card is still open. The ports keep their Slot until the
// next SimStart overwrites it.
void HygrosensCard::SimStop()
{
    TIOInterface::SimStop();
    const HygrosensApi& api = HygrosensEntries(Library);
    if (CardSlot != kNoCardSlot && HygrosensLoaded(Library) && api.CloseDevice)
        api.CloseDevice(CardSlot);
}

// The card number is stored as hexadecimal text, which LoadConnection must parse the same way.
// Name is written but not read back there.
void HygrosensCard::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void HygrosensCard::LoadConnection(IniFile& file, const QString& section)
{
    // A missing key yields the default text and so card 0.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    UpdatePorts();
}

// ---- REL8HC-IN8-USB

void THT_USB_RELDOutPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Relais", "Relays", "Relais");
    addPins(*this, LangText("Relais ", "Relay ", "Relais "), "R", 1, 8);
    InputByte = 0;
}

void THT_USB_RELDOutPort::MachEsJetzt()
{
    if (ExchangeDue(*this))
        exchangeByte(*this, InputByte);
}

void THT_USB_RELDInPort::Create()
{
    inherited::Create();
    FreePins();
    addPins(*this, "Digital IN ", "DI", 0, 7);
}

// Makes no library call and needs no timer: it publishes the byte of the last successful output
// exchange. The cast relies on THT_USB_REL::Create adding the output port first.
void THT_USB_RELDInPort::MachEsJetzt()
{
    if (Running && Card)
        WriteWord16(static_cast<THT_USB_RELDOutPort&>(*Card->Ports[0]).InputByte);
}

void THT_USB_REL::Create()
{
    inherited::Create();
    Name = LangText("USB-Relaiskarte", "USB relay card", "Carte relais USB");
    HelpContext = 37000;
    Library = HygrosensLibrary::Usb8io;
    addCardPort<THT_USB_RELDOutPort>();
    addCardPort<THT_USB_RELDInPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

// ---- IN32-OUT32

void THT_USB_32In32OutDOutPort::Create()
{
    inherited::Create();
    FreePins();
    addPins(*this, "OUT ", "DO", 1, 32);
}

void THT_USB_32In32OutDOutPort::MachEsJetzt()
{
    if (!ExchangeDue(*this))
        return;
    if (!Api().PB_WriteBlockInc) {
        Card->ReportFailure("PB_WriteBlockInc", -1);
        return;
    }
    const std::uint32_t bits = ReadWord32();
    // Lowest byte first: 0x12345678 goes out as 78 56 34 12, followed by two zero bytes.
    std::uint8_t buffer[6] = {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                              std::uint8_t(bits >> 24), 0, 0};
    Api().PB_WriteBlockInc(Slot, 0, buffer, 6);
    CallSucceeded("PB_WriteBlockInc");
}

void THT_USB_32In32OutDInPort::Create()
{
    inherited::Create();
    FreePins();
    addPins(*this, "IN ", "DI", 0, 31);
}

void THT_USB_32In32OutDInPort::MachEsJetzt()
{
    if (!ExchangeDue(*this))
        return;
    if (!Api().PB_ReadBlockInc) {
        Card->ReportFailure("PB_ReadBlockInc", -1);
        return;
    }
    std::uint8_t buffer[4] = {};
    Api().PB_ReadBlockInc(Slot, 0, buffer, 4);
    // Lowest byte first again: 01 00 00 80 gives 0x80000001. Each byte is widened to unsigned 32
    // bits before the shift, since a byte promoted to int and shifted by 24 could reach the sign
    // bit.
    if (CallSucceeded("PB_ReadBlockInc"))
        WriteWord32(std::uint32_t(buffer[0]) | std::uint32_t(buffer[1]) << 8 | std::uint32_t(buffer[2]) << 16 |
                    std::uint32_t(buffer[3]) << 24);
}

void THT_USB_32In32Out::Create()
{
    inherited::Create();
    Name = "USB IN32-OUT32";
    Library = HygrosensLibrary::Usb32io;
    addCardPort<THT_USB_32In32OutDOutPort>();
    addCardPort<THT_USB_32In32OutDInPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

// Both timers start at the opening, so the first exchange of either port comes more than 100 ms
// later. Resetting Turn makes each run begin with the outputs.
void THT_USB_32In32Out::afterOpen()
{
    Turn = Ports[0].get();
    const std::uint32_t now = GetClock().TickCount();
    static_cast<THT_USB_32In32OutDOutPort&>(*Ports[0]).LastTick = now;
    static_cast<THT_USB_32In32OutDInPort&>(*Ports[1]).LastTick = now;
}

// Turn moves on whether or not the chosen port's exchange is due, so each port gets every second
// step. Before the first run Turn is null and the output port is taken.
void THT_USB_32In32Out::MachEsJetzt()
{
    TIOPort* port = Turn ? Turn : Ports[0].get();
    Turn = port == Ports[0].get() ? Ports[1].get() : Ports[0].get();
    port->MachEsJetzt();
}

// ---- OUT8-IN8-AD4-DA

void THT_USB_8841DOutPort::Create()
{
    inherited::Create();
    FreePins();
    addPins(*this, "DO ", "DO", 1, 8);
    InputByte = 0;
}

void THT_USB_8841DOutPort::MachEsJetzt()
{
    if (ExchangeDue(*this))
        exchangeByte(*this, InputByte);
}

void THT_USB_8841DInPort::Create()
{
    inherited::Create();
    FreePins();
    addPins(*this, "DI ", "DI", 0, 7);
}

// The byte comes from the output port's exchange, so the inputs are refreshed only while that port
// is exchanging. The cast needs the output port at index 0.
void THT_USB_8841DInPort::MachEsJetzt()
{
    if (Running && Card)
        WriteWord16(static_cast<THT_USB_8841DOutPort&>(*Card->Ports[0]).InputByte);
}

void THT_USB_8841AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    SetMode(0);
}

// Works in two passes: the first rebuilds the pins from the mode's table row, the second decides
// for each pin whether its range follows the mode. Mode is not checked before it is stored.
void THT_USB_8841AInPort::SetMode(int mode)
{
    struct PinDef {
        const char* name;
        const char* label;
        bool differential;
    };
    // The row index is the mode. AD2-AD3 with label AD23 occurs in three rows, so the same pin can
    // outlast a change of mode.
    static const std::vector<PinDef> kModes[kHt8841Modes] = {
        {{"AD0", "AD0", false}, {"AD1", "AD1", false}, {"AD2", "AD2", false}, {"AD3", "AD3", false}},
        {{"AD0-AD3", "AD03", true}, {"AD1-AD3", "AD13", true}, {"AD2-AD3", "AD23", true}},
        {{"AD0", "AD0", false}, {"AD1", "AD1", false}, {"AD2-AD3", "AD23", true}},
        {{"AD0-AD1", "AD01", true}, {"AD2-AD3", "AD23", true}}};
    // Differential pins of the two-differential mode span -127..+128.
    const auto lowest = [](int m, bool differential) -> Extended { return !differential ? 0 : m == 3 ? -127 : -128; };
    // The old mode and the old pins must be noted before the rebuild changes both. The stored
    // pointers are only compared, never dereferenced.
    const int before = Mode;
    std::vector<const TPin*> had;
    for (const auto& pin : Pins)
        had.push_back(pin.get());
    Mode = std::uint8_t(mode);
    RebuildPins(*this, [&] {
        SetIsInput(true);
        // A mode outside 0..3 adds no pins, and the return keeps kModes from being indexed out of
        // range.
        if (mode < 0 || mode >= kHt8841Modes)
            return;
        for (const PinDef& def : kModes[mode]) {
            const Extended min = lowest(mode, def.differential);
            TPin& pin = AddPin(def.name, def.label, min, min + 255, true);
            // This flag selects the pin's range in the second pass and tells MachEsJetzt that its
            // byte is signed.
            pin.DriverFlags[0] = def.differential ? 1 : 0;
            pin.RawMin = 0;
            pin.RawMax = 255;
        }
    });
    // A pin that stays keeps a range the user set; one it had from the old mode follows the new mode. A pin
    // the open page held aside since an earlier mode may have that mode's range.
    const auto modeRange = [&](const TPin& pin, int m) {
        const Extended low = lowest(m, pin.DriverFlags[0] == 1);
        return pin.Min == low && pin.Max == low + 255;
    };
    // From mode 2 to mode 3, AD2-AD3 with the untouched range -128..127 becomes -127..128. A user
    // range such as 0..10 matches no layout and stays.
    for (auto& pin : Pins) {
        const bool differential = pin->DriverFlags[0] == 1;
        bool layoutRange = modeRange(*pin, before);
        if (std::find(had.begin(), had.end(), pin.get()) == had.end())
            for (int m = 0; m < kHt8841Modes; ++m)
                layoutRange = layoutRange || modeRange(*pin, m);
        if (layoutRange) {
            pin->Min = lowest(mode, differential);
            pin->Max = pin->Min + 255;
        }
    }
}

void THT_USB_8841AInPort::MachEsJetzt()
{
    if (!ExchangeDue(*this))
        return;
    if (!Api().I2C_ReadBlock) {
        Card->ReportFailure("I2C_ReadBlock", -1);
        return;
    }
    // The converter answers the previous conversion's byte first; it is dropped.
    std::vector<std::uint8_t> buffer(Pins.size() + 1, 0);
    // The count follows the pins: four single-ended inputs need five bytes, two differential ones
    // three.
    Api().I2C_ReadBlock(Slot, kConverterAddress, buffer.data(), std::int32_t(buffer.size()));
    if (!CallSucceeded("I2C_ReadBlock"))
        return;
    for (std::size_t i = 0; i < Pins.size(); ++i) {
        // Flipping the top bit turns 0x80 (-128) into raw 0, 0x00 into 128 and 0x7F (127) into
        // 255, so raw values rise with the signed reading and fit RawMin..RawMax.
        std::uint8_t b = buffer[i + 1];
        if (Pins[i]->DriverFlags[0] == 1)
            b ^= 0x80; // two's complement to offset binary
        Pins[i]->SetRawValue(b);
    }
}

void THT_USB_8841AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    SetIsInput(false);
    TPin& pin = AddPin("DA", "DA", 0, 2.5L, true);
    pin.RawMin = 0;
    pin.RawMax = 255;
}

void THT_USB_8841AOutPort::MachEsJetzt()
{
    if (!ExchangeDue(*this) || Pins.empty())
        return;
    if (!Api().I2C_WriteBlock) {
        Card->ReportFailure("I2C_WriteBlock", -1);
        return;
    }
    // Control goes out together with the output value. The analogue input port only reads, so this
    // write is what passes the selected mode to the converter.
    const auto& card = static_cast<THT_USB_8841&>(*Card);
    std::uint8_t buffer[2] = {card.Analog().Control, std::uint8_t(Pin(0).GetRawValue())};
    Api().I2C_WriteBlock(Slot, kConverterAddress, buffer, 2);
    CallSucceeded("I2C_WriteBlock");
}

void THT_USB_8841::Create()
{
    inherited::Create();
    Name = "OUT8-IN8-AD4-DA";
    Library = HygrosensLibrary::Usb8ioAdd;
    // The order is fixed by index use elsewhere: the digital input port casts Ports[0] to the
    // digital output port, and Analog() casts Ports[2] to the analogue input port.
    addCardPort<THT_USB_8841DOutPort>();
    addCardPort<THT_USB_8841DInPort>();
    addCardPort<THT_USB_8841AInPort>();
    addCardPort<THT_USB_8841AOutPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

// The mode lands in bits 4 and 5, which are clear in 0x44: mode 2 gives 0x44 + 32 = 0x64. SimStart
// calls this before opening the card, so the run's first analogue write already carries it.
void THT_USB_8841::beforeStart()
{
    Analog().Control = std::uint8_t(0x44 + 16 * Analog().Mode);
}

void THT_USB_8841::getKonfigData()
{
    inherited::getKonfigData();
    ModeEdit = Analog().Mode;
    // Without a page, or with a fixed layout, there is no mode row, and ModeEdit simply equals the
    // mode in force.
    if (!Dialog || LayoutFixed())
        return;
    TComboProp* row = Dialog->AddComboRow(
        Translate("Modus"), ModeEdit, {"4 SINGLE ENDED", "3 DIFFERENTIAL", "2 SE / 1 DIFF", "2 DIFFERENTIAL"}, 180);
    row->OnChange = [this](TProp& changed) { ModeChanged(static_cast<TComboProp&>(changed).ItemIndex); };
    // The mode is unchanged at this point, so the pins are left alone and only the pin and port
    // lists are refreshed.
    ModeChanged(ModeEdit);
}

void THT_USB_8841::ModeChanged(int mode)
{
    // The pins of the mode in force keep what the user set in the pins dialog.
    if (mode != Analog().Mode)
        Analog().SetMode(mode);
    // SetMode changes which pins exist, so the card's flat list and the page's port list have to
    // be built again after it.
    BuildFlatPinList();
    std::vector<TIOPort*> ports;
    for (auto& port : Ports)
        ports.push_back(port.get());
    SetPortliste(ports);
}

void THT_USB_8841::ApplyConfig()
{
    inherited::ApplyConfig();
    // A mode that the row's handler has already put in force is not set again, so the pins are not
    // rebuilt a second time.
    if (ModeEdit != Analog().Mode)
        Analog().SetMode(ModeEdit);
    BuildFlatPinList();
}

// The mode follows the inherited record, and readFromStream must keep that order. Control is not
// stored because beforeStart derives it from Mode.
void THT_USB_8841::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(std::int32_t(Analog().Mode));
}

void THT_USB_8841::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // The value goes straight into Mode, not through SetMode, which would rebuild the pins and
    // might change their ranges.
    const std::int32_t mode = ReadChoice(reader, kHt8841Modes, UnknownChoice::Refuse, Translate("Modus"));
    // The pins came back with the port block.
    Analog().Mode = std::uint8_t(mode);
}

// Only the cards are registered here; each card's Create makes its own ports.
void RegisterHygrosensDevices()
{
    RegisterClass<THT_USB_REL>();
    RegisterClass<THT_USB_32In32Out>();
    RegisterClass<THT_USB_8841>();
}

} // namespace mx
