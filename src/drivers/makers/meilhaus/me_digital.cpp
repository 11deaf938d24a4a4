/*
 * Moves digital words between pins and several Meilhaus cards. The device classes load the
 * library, build the ports and hold the board number; each port's MachEsJetzt does one read or
 * write. At run start a device first hands its settings down with UpdatePorts, then binds the
 * library and sets Inert if that fails, then calls the base start. Apart from the relay port,
 * output ports keep a record of the word the card accepted and forget it at run start. Cards with
 * a selectable port share TMePortCard and TMeLetterPort, which lay the pins out again when the
 * letter changes.
 */
#include "drivers/makers/meilhaus/me_digital.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/me_binding.h"
#include "drivers/makers/meilhaus/me_common.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TME630Relais)
MX_CLASS_IMPL(TME630TTLIn)
MX_CLASS_IMPL(TME630OptoIn)
MX_CLASS_IMPL(TME630)
MX_CLASS_IMPL(TME9xDIOPort)
MX_CLASS_IMPL(TME9xAINPort)
MX_CLASS_IMPL(TME9xBINPort)
MX_CLASS_IMPL(TME9xCINPort)
MX_CLASS_IMPL(TME9xAOutPort)
MX_CLASS_IMPL(TME9xBOutPort)
MX_CLASS_IMPL(TME94)
MX_CLASS_IMPL(TME95)
MX_CLASS_IMPL(TME96)
MX_CLASS_IMPL(TMeLetterPort)
MX_CLASS_IMPL(TME1400DIOPort)
MX_CLASS_IMPL(TME8100DIOPort)
MX_CLASS_IMPL(TME1000DIOPort)
MX_CLASS_IMPL(TME1400)
MX_CLASS_IMPL(TME8100)
MX_CLASS_IMPL(TME1000)

namespace {

// Pins "<name>n" labelled "<label>n", n = 0..count-1.
void addBits(TIOPort& port, const AnsiString& name, const AnsiString& label, int count)
{
    // Makes bit 0 the first pin even when the port already had some.
    port.FreePins();
    for (int n = 0; n < count; ++n)
        port.AddPin(name + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

} // namespace

// ---- ME-630

void TME630Relais::Create()
{
    inherited::Create();
    Name = LangText("Relais", "Relays", "Relais");
    addBits(*this, "Relais ", "REL", 16);
}

void TME630Relais::MachEsJetzt()
{
    const Me630Api& api = ME630();
    if (!ME630Loaded())
        return;
    const std::uint16_t w = ReadWord16();
    // Compared with what the card holds, not with what was sent: a card that lost its word gets it again.
    std::int32_t r = 0;
    // Without this call r stays 0, so a word of 0 is not written and any other word is written in
    // each step.
    if (api.DIGetRelayWord)
        api.DIGetRelayWord(BaseAddress, &r);
    // The cast drops everything above the 16 relays, so stray upper bits in the answer cause no
    // rewrite.
    if (w != std::uint16_t(r) && api.DOSetRelayWord)
        api.DOSetRelayWord(BaseAddress, w);
    WaitMs(50);
}

void TME630TTLIn::Create()
{
    inherited::Create();
    Name = "Port A (TTL)";
    addBits(*this, "TTL ", "A", 8);
}

void TME630TTLIn::MachEsJetzt()
{
    if (!ME630Loaded())
        return;
    if (ME630().DIGetTTLByte) {
        std::int32_t v = 0;
        ME630().DIGetTTLByte(BaseAddress, &v);
        // The port has eight pins, so only the low byte is passed on.
        WriteWord16(std::uint16_t(v & 0xFF));
    }
    WaitMs(1);
}

void TME630OptoIn::Create()
{
    inherited::Create();
    Name = "Port B (Opto)";
    addBits(*this, "OPTO ", "B", 8);
}

void TME630OptoIn::MachEsJetzt()
{
    if (!ME630Loaded())
        return;
    if (ME630().DIGetOptoByte) {
        std::int32_t v = 0;
        ME630().DIGetOptoByte(BaseAddress, &v);
        WriteWord16(std::uint16_t(v & 0xFF));
    }
    WaitMs(1);
}

void TME630::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    // The result is ignored so that the device can be created without its library; the dialog and
    // the run start try again.
    LoadME630Library();
    Name = "Meilhaus ME-630";
    AddPort<TME630Relais>();
    AddPort<TME630TTLIn>();
    AddPort<TME630OptoIn>();
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

void TME630::getKonfigData()
{
    inherited::getKonfigData();
    MeShowPorts(*this);
    if (Dialog)
        Dialog->AddSpinRow("Board number", BaseEdit, 0, 31, 50);
}

void TME630::ApplyConfig()
{
    BaseAddress = BaseEdit;
    inherited::ApplyConfig();
    UpdatePorts();
}

int TME630::ShowConfigDialog()
{
    if (!LoadME630Library()) {
        ShowDriverMissing("ME630");
        return kPropCancel;
    }
    return inherited::ShowConfigDialog();
}

void TME630::SimStart()
{
    UpdatePorts();
    const bool bound = LoadME630Library();
    // Worked out anew in each run, so a library that has turned up since the last run brings the
    // device back to work.
    Inert = !bound;
    inherited::SimStart();
    if (!bound)
        ShowDriverMissing("ME630");
}

// ---- ME-94/95/96

void TME9xDIOPort::addPins(char letter, bool input)
{
    Name = AnsiString("Port ") + letter;
    SetIsInput(input);
    addBits(*this, AnsiString("Port ") + letter + ", Bit ", AnsiString(1, letter), 8);
}

void TME9xDIOPort::SimStart()
{
    inherited::SimStart();
    // The card may have changed between runs, so the word accepted earlier says nothing about its
    // outputs now.
    Sent.Forget();
}

namespace {

// Reads a port of an ME-94 (me94DIGetByte) or ME-96 (me96DIGetByte); false when the model or the library has
// no such call.
bool readMe9x(int model, std::int32_t board, std::int32_t port, std::int32_t& v)
{
    const Me9xApi& api = ME9x();
    auto fn = model == 0 ? api.Me94DIGetByte : model == 2 ? api.Me96DIGetByte : nullptr;
    if (!fn)
        return false;
    // A call that fills in nothing therefore reads as all bits low. When there is no call, the
    // caller's value is left alone.
    v = 0;
    fn(board, port, &v);
    return true;
}

// Writes a port of an ME-95 (me95DOSetByte) or ME-96 (me96DOSetByte); true once the card took it.
bool writeMe9x(int model, std::int32_t board, std::int32_t port, std::int32_t w)
{
    const Me9xApi& api = ME9x();
    auto fn = model == 1 ? api.Me95DOSetByte : model == 2 ? api.Me96DOSetByte : nullptr;
    // Zero means the card took the word. With any other result, or no call at all, the word must
    // not be recorded as sent.
    return fn && fn(board, port, w) == 0;
}

constexpr double kMe9xPause = 2;

} // namespace

void TME9xAINPort::Create()
{
    inherited::Create();
    addPins('A', true);
}

void TME9xAINPort::MachEsJetzt()
{
    if (!ME9xLoaded())
        return;
    std::int32_t v = 0;
    // The model is tested here because readMe9x would also read port 0 on model 2, where port A is
    // an output.
    if (Model == 0 && readMe9x(Model, BaseAddress, 0, v))
        WriteWord16(std::uint16_t(v & 0xFF));
    WaitMs(kMe9xPause);
}

void TME9xBINPort::Create()
{
    inherited::Create();
    addPins('B', true);
}

void TME9xBINPort::MachEsJetzt()
{
    if (!ME9xLoaded())
        return;
    std::int32_t v = 0;
    // Models 0 and 2 both have port B as an input, so readMe9x alone decides.
    if (readMe9x(Model, BaseAddress, 1, v))
        WriteWord16(std::uint16_t(v & 0xFF));
    WaitMs(kMe9xPause);
}

void TME9xCINPort::Create()
{
    inherited::Create();
    Name = "Port C";
    SetIsInput(true);
    FreePins();
    // Only two bits of this port have pins, so the pin index is not the bit number: pin 0 is bit 2
    // and pin 1 is bit 4.
    AddPin("Port C, Bit 2", "C2", 0, kHigh, false);
    AddPin("Port C, Bit 4", "C4", 0, kHigh, false);
}

void TME9xCINPort::MachEsJetzt()
{
    if (!ME9xLoaded())
        return;
    std::int32_t v = 0;
    // A record with fewer pins than Create builds leaves the port unread, as both pins are
    // addressed by index.
    if (GetPinCount() >= 2 && readMe9x(Model, BaseAddress, 2, v)) {
        // The pins are set one by one because a word write would take bits 0 and 1. A value of
        // 0x10 gives C2 low and C4 high.
        Pin(0).SetValue(v & 0x04 ? kHigh : kLow);
        Pin(1).SetValue(v & 0x10 ? kHigh : kLow);
    }
    WaitMs(kMe9xPause);
}

void TME9xAOutPort::Create()
{
    inherited::Create();
    addPins('A', false);
}

void TME9xAOutPort::MachEsJetzt()
{
    if (!ME9xLoaded())
        return;
    Sent.Update(ReadWord16(), [this](std::int32_t w) { return writeMe9x(Model, BaseAddress, 0, w); });
    WaitMs(kMe9xPause);
}

void TME9xBOutPort::Create()
{
    inherited::Create();
    addPins('B', false);
}

void TME9xBOutPort::MachEsJetzt()
{
    if (!ME9xLoaded())
        return;
    // Port B is an output on model 1 only; writeMe9x would accept model 2 as well, where port B is
    // read.
    if (Model == 1)
        Sent.Update(ReadWord16(), [this](std::int32_t w) { return writeMe9x(Model, BaseAddress, 1, w); });
    WaitMs(kMe9xPause);
}

void TME9x::Create()
{
    TIOInterface::Create();
    GeneralHelpTopic = true;
    // The number picks the ports below and the library calls in readMe9x, writeMe9x and SimStart,
    // so a new model has to be added in all of them.
    Model = model();
    LoadME9xLibrary();
    Name = modelName();
    switch (Model) {
    case 0:
        addModelPort<TME9xAINPort>();
        addModelPort<TME9xBINPort>();
        addModelPort<TME9xCINPort>();
        break;
    case 1:
        addModelPort<TME9xAOutPort>();
        addModelPort<TME9xBOutPort>();
        break;
    // Model 2 mixes directions: port A is written, ports B and C are read.
    default:
        addModelPort<TME9xAOutPort>();
        addModelPort<TME9xBINPort>();
        addModelPort<TME9xCINPort>();
        break;
    }
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

void TME9x::getKonfigData()
{
    TIOInterface::getKonfigData();
    MeShowPorts(*this);
    if (Dialog)
        Dialog->AddComboRow(Translate("Karte"), BaseEdit, MeBoardList(), 130);
}

void TME9x::ApplyConfig()
{
    BaseAddress = BaseEdit;
    TIOInterface::ApplyConfig();
    UpdatePorts();
}

int TME9x::ShowConfigDialog()
{
    if (!LoadME9xLibrary()) {
        ShowDriverMissing(Name);
        return kPropCancel;
    }
    return TIOInterface::ShowConfigDialog();
}

void TME9x::SimStart()
{
    UpdatePorts();
    const bool bound = LoadME9xLibrary();
    Inert = !bound;
    TIOInterface::SimStart();
    if (!bound) {
        ShowDriverMissing(Name);
        return;
    }
    const Me9xApi& api = ME9x();
    // The ports poll the card in their steps and wait for no interrupt. Model 1 has no such call
    // in the table.
    if (Model == 0 && api.Me94DisableInt)
        api.Me94DisableInt(BaseAddress);
    else if (Model == 2 && api.Me96DisableInt)
        api.Me96DisableInt(BaseAddress);
}

// ---- port cards

void TMeLetterPort::SetLetter(char letter)
{
    Letter = letter;
    // Read before the rebuild so that the new pins can be given the same direction where
    // keepsDirection() asks for it.
    const bool input = IsInput;
    RebuildPins(*this, [&] {
        for (int n = 0; n < bitCount(); ++n)
            AddPin(AnsiString("Port ") + letter + " Bit " + std::to_string(n), letter + std::to_string(n), 0,
                   kHigh, false);
        // Extra pins go after the data bits, so bit n stays pin n; TME8100DIOPort counts on this
        // when it looks for its output enable at index 16.
        addExtraPins();
        if (keepsDirection())
            SetIsInput(input);
    });
    // Replaces whatever name the port had, so name and letter agree.
    Name = AnsiString(cardName()) + " Port " + letter;
}

void TMeLetterPort::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteChar(Letter);
}

void TMeLetterPort::readFromStream(TReader& reader)
{
    const char before = Letter; // the letter the pins are laid out for
    inherited::readFromStream(reader);
    // The pins come from the record; the letter names the port.
    Letter = reader.ReadChar();
    Name = AnsiString(cardName()) + " Port " + Letter;
    // A library read keeps the pins' names when the counts agree, so they may still name the letter the port
    // had: those follow the letter read. A name the user gave stays.
    if (Letter == before)
        return;
    // When a port laid out for A reads the letter C, label "A3" becomes "C3" and "Port A Bit 3"
    // becomes "Port C Bit 3". Extra pins carry no letter and are left out, and the second limit
    // covers a record with fewer pins.
    for (int n = 0; n < bitCount() && n < int(Pins.size()); ++n) {
        TPin& pin = *Pins[std::size_t(n)];
        const std::string bit = std::to_string(n);
        if (pin.Label == before + bit)
            pin.Label = Letter + bit;
        if (pin.Name == AnsiString("Port ") + before + " Bit " + bit)
            pin.Name = AnsiString("Port ") + Letter + " Bit " + bit;
    }
}

void TME1400DIOPort::Create()
{
    inherited::Create();
    SetIsInput(false);
    SetLetter('A');
}

// Ports A to C give 0 to 2 and D to F give 8 to 10, so E, for example, is 9. The numbers between
// are not used.
int TME1400DIOPort::PortNumber() const
{
    // Ports D..F are the card's second 8255.
    return Letter <= 'C' ? Letter - 'A' : Letter - 'D' + 8;
}

void TME1400DIOPort::SimStart()
{
    // Comes before the library check so that the record is cleared even when the rest is skipped.
    Sent.Forget();
    if (!ME1400Loaded())
        return;
    // The card has to know the direction before the first step reads or writes the port: 0 is
    // input, 1 is output.
    if (ME1400().DIOSetPortDirection)
        ME1400().DIOSetPortDirection(BaseAddress, PortNumber(), IsInput ? 0 : 1);
    inherited::SimStart();
}

void TME1400DIOPort::MachEsJetzt()
{
    const Me1400Api& api = ME1400();
    if (!ME1400Loaded())
        return;
    if (IsInput) {
        if (!api.DIGetByte)
            return;
        std::int32_t v = 0;
        api.DIGetByte(BaseAddress, PortNumber(), &v);
        WriteWord16(std::uint16_t(v & 0xFF));
        return;
    }
    if (!api.DOSetByte)
        return;
    // The lambda returns true only for a zero result, so a word the card refused is not taken for
    // the state of its outputs.
    Sent.Update(ReadWord16(), [&](std::int32_t w) { return api.DOSetByte(BaseAddress, PortNumber(), w) == 0; });
}

void TME8100DIOPort::Create()
{
    inherited::Create();
    // The direction has to be set before the letter: addExtraPins adds the output enable pin only
    // if the port is already an output when its pins are built.
    SetIsInput(false);
    SetLetter('A');
}

void TME8100DIOPort::addExtraPins()
{
    if (!IsInput)
        AddPin("Output enable", "OE", 0, kHigh, false);
}

void TME8100DIOPort::SimStart()
{
    Sent.Forget();
    // Both records go, since neither the outputs' word nor their drive state is known at the start
    // of a run.
    Enabled.Forget();
    if (!ME8100Loaded())
        return;
    inherited::SimStart();
    // Sink or source mode is set for outputs only, and before the first word is written.
    if (!IsInput && ME8100().SetSinkSourceMode)
        ME8100().SetSinkSourceMode(BaseAddress, PortNumber(), Mode);
}

void TME8100DIOPort::MachEsJetzt()
{
    const Me8100Api& api = ME8100();
    if (!ME8100Loaded())
        return;
    const int port = PortNumber();
    if (IsInput) {
        if (!api.DIGetWord)
            return;
        // A negative start value tells a call that filled in nothing from a real word of 0; the
        // pins then keep their state. A 16-bit word in 32 bits is never negative.
        std::int32_t v = -1;
        api.DIGetWord(BaseAddress, port, &v);
        if (v >= 0)
            WriteWord16(std::uint16_t(v & 0xFFFF));
        return;
    }
    // A port without the seventeenth pin counts as not enabled, so its outputs are not switched
    // on.
    const bool oe = Pins.size() > 16 && Pin(16).IsHigh();
    // Outputs go to high impedance before a new word, and are driven only once the new word is in place.
    if (!oe && api.TristateON)
        Enabled.Update(false, [&](bool) { return api.TristateON(BaseAddress, port) == 0; });
    // The word is written with the outputs off as well, so the right levels are waiting when they
    // are enabled.
    const std::int32_t w = ReadWord16();
    if (api.DOSetWord)
        Sent.Update(w, [&](std::int32_t word) { return api.DOSetWord(BaseAddress, port, word) == 0; });
    // If the card refused the word, Differs is still true and switching on waits for a later step.
    // A library without DOSetWord cannot confirm a word, so there the pin alone decides.
    if (oe && (!api.DOSetWord || !Sent.Differs(w)) && api.TristateOFF)
        Enabled.Update(true, [&](bool) { return api.TristateOFF(BaseAddress, port) == 0; });
}

void TME8100DIOPort::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(std::int32_t(Mode));
}

void TME8100DIOPort::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // Follows the letter and the base record, in the order writeToStream uses.
    Mode = reader.ReadInteger();
}

void TME1000DIOPort::Create()
{
    inherited::Create();
    SetIsInput(false);
    SetLetter('A');
}

void TME1000DIOPort::SimStart()
{
    Sent.Forget();
    if (!ME1000Loaded())
        return;
    inherited::SimStart();
    if (ME1000().DIOSetPortDirection)
        ME1000().DIOSetPortDirection(BaseAddress, PortNumber(), IsInput ? 0 : 1);
}

void TME1000DIOPort::MachEsJetzt()
{
    const Me1000Api& api = ME1000();
    if (!ME1000Loaded())
        return;
    if (IsInput) {
        if (!api.DIGetLong)
            return;
        std::uint32_t v = 0;
        api.DIGetLong(BaseAddress, PortNumber(), &v);
        // The port is 32 bits wide, so the value is passed on whole, without a mask.
        WriteWord32(v);
        return;
    }
    if (!api.DOSetLong)
        return;
    Sent.Update(ReadWord32(), [&](std::uint32_t x) { return api.DOSetLong(BaseAddress, PortNumber(), x) == 0; });
}

void TMePortCard::init(const AnsiString& name)
{
    GeneralHelpTopic = true;
    // Virtual, so each card class loads its own library from this shared code.
    loadLibrary();
    Name = name;
}

void TMePortCard::takeLetter(int letter, int direction)
{
    // Ignores an index that stands for no port, such as -1 for an empty selection.
    if (letter < 0 || letter >= letterCount())
        return;
    // The direction goes first because SetLetter builds the pins from it.
    Port().SetIsInput(direction == 0);
    Port().SetLetter(char('A' + letter));
    // The pins were laid out anew, so the flat list is rebuilt before the panel is filled again.
    BuildFlatPinList();
    MeShowPorts(*this);
}

void TMePortCard::getKonfigData()
{
    TIOInterface::getKonfigData();
    MeShowPorts(*this);
    // Pointers from an earlier dialog must not survive, also when there is no dialog this time.
    m_letterRow = m_directionRow = nullptr;
    if (!Dialog)
        return;
    Dialog->AddComboRow(Translate("Karte"), BaseEdit, MeBoardList(), 130);
    std::vector<AnsiString> letters;
    for (int i = 0; i < letterCount(); ++i)
        letters.push_back(AnsiString("Port ") + char('A' + i));
    // The reverse of the 'A' + index used when applying: port C is row 2.
    LetterEdit = Port().Letter - 'A';
    DirectionEdit = Port().IsInput ? 0 : 1;
    m_letterRow = Dialog->AddComboRow("Port", LetterEdit, letters, 130);
    m_directionRow = Dialog->AddComboRow(Translate("Richtung"), DirectionEdit, MeDirectionList(), 130);
    // The port follows the Port row at once (keeping its direction until OK).
    m_letterRow->OnChange = [this](TProp&) {
        // Passes the port's own direction, not the row's, which may already show another choice.
        takeLetter(m_letterRow->ItemIndex, Port().IsInput ? 0 : 1);
    };
    // Both rows must exist by now, as TME8100::addRows replaces their OnChange handlers.
    addRows();
    // Port and direction lay the pins out anew.
    if (LayoutFixed())
        m_letterRow->Shown = m_directionRow->Shown = false;
}

void TMePortCard::ApplyConfig()
{
    BaseAddress = BaseEdit;
    if (LetterEdit >= 0 && LetterEdit < letterCount()) {
        // With the direction first, addExtraPins already sees the new one; with the letter first,
        // the finished pins are turned afterwards.
        if (directionFirst()) {
            Port().SetIsInput(DirectionEdit == 0);
            Port().SetLetter(char('A' + LetterEdit));
        } else {
            Port().SetLetter(char('A' + LetterEdit));
            Port().SetIsInput(DirectionEdit == 0);
        }
    }
    // The card's own rows are taken over while the dialog values are still current, before the
    // base class applies its part.
    applyRows();
    m_letterRow = m_directionRow = nullptr;
    TIOInterface::ApplyConfig();
    // SetLetter may have replaced the pins, so the list is rebuilt before the ports get the new
    // board number.
    BuildFlatPinList();
    UpdatePorts();
}

int TMePortCard::ShowConfigDialog()
{
    int result = kPropCancel;
    if (!loadLibrary())
        ShowDriverMissing(Name);
    else
        result = TIOInterface::ShowConfigDialog();
    // The row pointers are also dropped when the dialog was left without ApplyConfig.
    m_letterRow = m_directionRow = nullptr;
    return result;
}

void TMePortCard::SimStart()
{
    // Runs first because the ports pass their board number to the card when they start.
    UpdatePorts();
    const bool bound = loadLibrary();
    Inert = !bound;
    TIOInterface::SimStart();
    if (!bound)
        ShowDriverMissing(Name);
}

void TME1400::Create()
{
    TIOInterface::Create();
    init("Meilhaus ME-1400 Port");
    AddPort<TME1400DIOPort>();
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

bool TME1400::loadLibrary() const
{
    return LoadME1400Library();
}

void TME8100::Create()
{
    TIOInterface::Create();
    init("Meilhaus ME-8100 Port");
    AddPort<TME8100DIOPort>();
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

bool TME8100::loadLibrary() const
{
    return LoadME8100Library();
}

void TME8100::addRows()
{
    auto& port = static_cast<TME8100DIOPort&>(Port());
    // ApplyConfig copies ModeEdit back, so it has to be filled from the port here first.
    ModeEdit = port.Mode;
    m_modeRow = Dialog->AddComboRow(Translate("Modus"), ModeEdit, {"Sink", "Source"}, 130);
    // Port and Direction rebuild the port at once; Mode applies to outputs only.
    const auto live = [this](TProp&) {
        // Both rows are passed, so a new direction rebuilds the pins at once and the output enable
        // pin comes or goes with it.
        takeLetter(m_letterRow->ItemIndex, m_directionRow->ItemIndex);
        m_modeRow->Shown = m_directionRow->ItemIndex == 1;
        if (Dialog)
            Dialog->FitToRows();
    };
    m_letterRow->OnChange = live;
    m_directionRow->OnChange = live;
    // Sets the first state by hand, as the handler runs only on a change.
    m_modeRow->Shown = DirectionEdit == 1;
}

void TME8100::applyRows()
{
    static_cast<TME8100DIOPort&>(Port()).Mode = ModeEdit;
    m_modeRow = nullptr;
}

void TME1000::Create()
{
    TIOInterface::Create();
    init("Meilhaus ME-1000 Port");
    AddPort<TME1000DIOPort>();
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

bool TME1000::loadLibrary() const
{
    return LoadME1000Library();
}

void TME1000::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    // The board number is stored as hexadecimal text: 0010 in the file means board 16.
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TME1000::LoadConnection(IniFile& file, const QString& section)
{
    // A missing entry gives board 0. The name is not read back here.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
    // Hands the board number just read to the port, which uses its own copy in each call.
    UpdatePorts();
}

} // namespace mx
