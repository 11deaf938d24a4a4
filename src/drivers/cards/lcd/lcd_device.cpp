/*
 * Drives a character LCD from a queue of single bus commands, through the parallel port registers
 * and the device's own output pins. A device step copies the backlight input, steps the ports and
 * so sends at most one queued command; once the queue is empty, the selected screen is rendered
 * and its changed rows are queued. Start binds the inserts to the analogue port and queues the
 * controller's initialisation; stop sends what is still queued and unbinds them. The configuration
 * page works on copies that reach the device in ApplyConfig.
 */
#include "drivers/cards/lcd/lcd_device.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TLCDControlPort)
MX_CLASS_IMPL(TLCDSelectScreenPort)
MX_CLASS_IMPL(TLCDAnalogPort)
MX_CLASS_IMPL(TLCD)

namespace {

constexpr int kLowestBase = 256; // registers are written only above 255

LcdEditorHook& editorHook()
{
    static LcdEditorHook hook;
    return hook;
}

// Control-register bits of the lines (base + 2).
constexpr int kBitE = 0, kBitRW = 1, kBitRS = 2, kBitBacklight = 3;
// Pin indices follow the order of AddPin in TLCDControlPort::Create: eight data pins, then RS, R/W
// and E.
constexpr int kPinRS = 8, kPinRW = 9, kPinE = 10;

} // namespace

LcdEditorHook SetLcdEditorHook(LcdEditorHook hook)
{
    LcdEditorHook previous = std::move(editorHook());
    editorHook() = std::move(hook);
    return previous;
}

// ---- control port

void TLCDControlPort::Create()
{
    inherited::Create();
    FreePins();
    Name = "LCD control";
    for (int n = 0; n < 8; ++n)
        AddPin("LCD data " + std::to_string(n), "D" + std::to_string(n), 0, kHigh, false);
    AddPin("LCD register select", "RS", 0, kHigh, false);
    AddPin("LCD read/write", "R/W", 0, kHigh, false);
    AddPin("LCD enable/clk", "E", 0, kHigh, false);
    LcdType = 11;
}

// The controller takes the byte on the falling edge of E, so data and RS must be queued before
// this pair.
void TLCDControlPort::QueueEnablePulse()
{
    QueueCommand(TOutputCommand::E, 1, 1);
    QueueCommand(TOutputCommand::E, 0, 1);
}

// `wait` passes between setting the data and raising E, not after the pulse; the pulse adds 2 ms
// of its own.
void TLCDControlPort::QueueWriteByte(std::uint8_t byte, std::int32_t wait)
{
    QueueCommand(TOutputCommand::Data, byte, wait);
    QueueEnablePulse();
}

// RS low marks an instruction, and bit 7 makes it the one that sets the display address: 0x40 goes
// out as 0xC0.
void TLCDControlPort::QueueSetAddress(std::uint8_t address)
{
    QueueCommand(TOutputCommand::RS, 0, 0);
    QueueWriteByte(std::uint8_t(address | 0x80), 1);
}

// The controller advances its address after each character, so one address serves a whole run of
// text.
void TLCDControlPort::QueueWriteText(const AnsiString& text)
{
    QueueCommand(TOutputCommand::RS, 1, 1);
    for (char c : text)
        QueueWriteByte(std::uint8_t(c), 0);
}

// Repeats the function set, then sends display off, clear, entry mode and display on. This makes
// 29 commands: R/W, RS and 3 for each of the 9 bytes.
void TLCDControlPort::QueueInit()
{
    QueueCommand(TOutputCommand::RW, 0, 0);
    QueueCommand(TOutputCommand::RS, 0, 0);
    QueueWriteByte(0x3C, 10);
    for (int i = 0; i < 4; ++i)
        QueueWriteByte(0x3C, 1);
    for (std::uint8_t b : {0x08, 0x01, 0x06, 0x0C})
        QueueWriteByte(b, 1);
}

void TLCDControlPort::SimStart()
{
    inherited::SimStart();
    QueueInit();
    // Emptied rows make the first screen write every row.
    for (auto& line : Shadow.Lines)
        line.clear();
}

// Reads the register back first, because the lines share it and the others must keep their level.
void TLCDControlPort::setControlBit(int bit, bool set)
{
    std::uint8_t c = InByte(BaseAddress + 2);
    c = set ? std::uint8_t(c | (1u << bit)) : std::uint8_t(c & ~(1u << bit));
    OutByte(BaseAddress + 2, c);
}

// A command leaves the queue before its wait begins, so a step entered meanwhile cannot send it
// twice. The backlight is written even with an empty queue, so it follows its input on an idle
// display.
void TLCDControlPort::MachEsJetzt()
{
    if (Busy)
        return;
    std::optional<TOutputCommand> command;
    if (!Queue.empty()) {
        command = Queue.front();
        Queue.pop_front();
    }
    const bool registers = BaseAddress >= kLowestBase;
    if (registers)
        setControlBit(kBitBacklight, Backlight == 0); // the backlight line is active low
    if (!command)
        return;
    const bool level = command->value != 0;
    switch (command->line) {
    case TOutputCommand::E:
        // The port hardware inverts the lines behind E and R/W but not the one behind RS, so these
        // two are written negated; the pins carry the plain level.
        if (registers)
            setControlBit(kBitE, !level);
        Pin(kPinE).SetLogic(level);
        break;
    case TOutputCommand::RW:
        if (registers)
            setControlBit(kBitRW, !level);
        Pin(kPinRW).SetLogic(level);
        break;
    case TOutputCommand::RS:
        if (registers)
            setControlBit(kBitRS, level);
        Pin(kPinRS).SetLogic(level);
        break;
    default:
        for (int n = 0; n < 8; ++n)
            Pin(n).SetLogic((command->value >> n & 1u) != 0);
        if (registers)
            OutByte(BaseAddress, command->value);
        break;
    }
    if (command->wait > 0)
        WaitMs(command->wait);
}

// Shadow is updated when a row is queued, not when it is sent, so dropping queued commands would
// leave an old row on the display. A changed row of 16 characters on type 11 costs 53 commands, 4
// for the address and 1 + 16 * 3 for the text, with 36 ms of waits.
void TLCDControlPort::ShowScreen(TLCDScreen& screen)
{
    Shown = &screen;
    screen.Render();
    const int columns = LcdTypeColumns(LcdType);
    for (int r = 1; r <= LcdTypeRows(LcdType) && r <= 4; ++r) {
        AnsiString text = screen.Lines[std::size_t(r - 1)].substr(0, std::size_t(columns));
        text.resize(std::size_t(columns), ' ');
        AnsiString& shadow = Shadow.Lines[std::size_t(r - 1)];
        if (text == shadow)
            continue;
        if (LcdType == 2) {
            // One row of 16 that the controller holds as two halves of 8.
            QueueSetAddress(LcdLineAddress(LcdType, 1));
            QueueWriteText(text.substr(0, 8));
            QueueSetAddress(LcdLineAddress(LcdType, 2));
            QueueWriteText(text.substr(8, 8));
        } else {
            QueueSetAddress(LcdLineAddress(LcdType, r));
            QueueWriteText(text);
        }
        shadow = text.substr(0, 50);
    }
}

// ---- the two output ports

void TLCDSelectScreenPort::Create()
{
    inherited::Create();
    FreePins();
    Name = "Screen select";
    for (int n = 0; n < 8; ++n)
        AddPin("Screen select " + std::to_string(n), "SC" + std::to_string(n), 0, kHigh, false);
}

void TLCDAnalogPort::Create()
{
    inherited::Create();
    Name = "Analogue channels";
    SetIsInput(false);
    // The pin index is the insert's channel; the backlight follows as pin 8, where
    // TLCD::MachEsJetzt reads it.
    for (int n = 0; n < 8; ++n)
        AddPin("Input " + std::to_string(n), "$IN" + std::to_string(n), 0, kHigh, false);
    AddPin("Backlight", "BL", 0, kHigh, false);
}

// ---- device

TLCD::TLCD() : Screens(std::make_unique<LcdScreens>()) {}

void TLCD::Create()
{
    inherited::Create();
    Name = "LCD";
    HelpContext = 18835;
    for (int n = 0; n < kLcdScreenCount; ++n) {
        TLCDScreen& screen = (*Screens)[std::size_t(n)];
        screen.ClearInserts();
        screen.Inserts.push_back(std::make_unique<TInsert>());
        screen.Inserts.back()->FixedText = "[#" + std::to_string(n) + "]";
    }
    ClearOnStop = false;
    LastScreen = 0;
    // Control(), Select() and Analog() find their ports by position, the first with an unchecked
    // cast, so this order must stay.
    AddPort<TLCDControlPort>()->Owner = this;
    AddPort<TLCDSelectScreenPort>();
    AddPort<TLCDAnalogPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

AnsiString TLCD::BiboName() const
{
    return LangText("LCD-Display", "LCD display", "LCD");
}

void TLCD::MachEsJetzt()
{
    if (Busy)
        return;
    for (const auto& port : Ports)
        if (port->Busy)
            return;
    Control().Backlight = Analog().Pin(8).IsHigh() ? 1 : 0;
    for (std::size_t i = 0; i < Ports.size(); ++i) {
        // The control port is stepped first and may be busy afterwards; the rest of the round is
        // then skipped.
        if (Busy || Control().Busy)
            return;
        Ports[i]->MachEsJetzt();
    }
    // A new selection is taken up only when the queue is empty, so it never splits a row being
    // sent. The mask keeps the index within the 256 screens.
    if (Control().Queue.empty() && !Control().Busy)
        Control().ShowScreen((*Screens)[Select().ReadWord16() & 0xFF]);
}

// Inserts with a channel outside 0 to 7 stay unbound. The channel is captured by value, so
// changing it later has no effect until the next start.
void TLCD::bindInserts(bool bind)
{
    for (auto& screen : *Screens)
        for (auto& insert : screen.Inserts) {
            const int channel = insert->Channel;
            if (bind && channel >= 0 && channel <= 7) {
                TIOPort* analog = &Analog();
                insert->Value = [analog, channel] { return analog->GetPinValue(channel); };
                insert->Text = [analog, channel] { return analog->getStringInput(channel); };
            } else {
                insert->Value = nullptr;
                insert->Text = nullptr;
            }
        }
}

void TLCD::SimStart()
{
    bindInserts(true);
    inherited::SimStart();
}

void TLCD::SimStop()
{
    TLCDControlPort& control = Control();
    if (ClearOnStop) {
        control.QueueInit();
        control.Backlight = 0;
    }
    // Sends the remaining commands on the spot. Busy is cleared each time because the step returns
    // at once while it is set. With ClearOnStop, the 29 commands of QueueInit take at least 145
    // ms.
    while (!control.Queue.empty()) {
        control.Busy = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        control.MachEsJetzt();
    }
    inherited::SimStop();
    bindInserts(false);
}

std::unique_ptr<TPropPage> TLCD::CreateConfigDialog()
{
    auto page = inherited::CreateConfigDialog();
    // A fresh copy for each page, which replaces edits left over from a cancelled one.
    m_work = std::make_unique<LcdScreens>();
    for (std::size_t n = 0; n < Screens->size(); ++n)
        (*m_work)[n].Assign((*Screens)[n]);
    return page;
}

void TLCD::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(PortList(*this));
    if (!m_work) {
        m_work = std::make_unique<LcdScreens>();
        for (std::size_t n = 0; n < Screens->size(); ++n)
            (*m_work)[n].Assign((*Screens)[n]);
    }
    EditorData = {m_work.get(), Control().LcdType, LastScreen, ClearOnStop};
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("LPT1=0378 LPT2=0278 LPT3=03BC");
    Dialog->AddEditRow(Translate("Adresse") + " [LPT]", BaseText, 4, 50);
    Dialog->AddCaptionRow("LCD");
    Dialog->AddDialogRow(Translate("Konfiguration"), m_editorResult, [this](const AnsiString& caption) {
        const LcdEditorHook& hook = editorHook();
        if (!hook)
            return kPropCancel;
        // The editor works on a draft: only its OK hands the screens and settings to the page.
        const auto draft = std::make_unique<LcdScreens>();
        for (std::size_t n = 0; n < draft->size(); ++n)
            (*draft)[n].Assign((*m_work)[n]);
        // The draft ends with this call, so only the three settings are copied back and
        // EditorData.screens keeps pointing to m_work.
        LcdEditorData data = EditorData;
        data.screens = draft.get();
        const int result = hook(data, caption);
        if (result == kPropOk) {
            for (std::size_t n = 0; n < draft->size(); ++n)
                (*m_work)[n].Assign((*draft)[n]);
            EditorData.type = data.type;
            EditorData.screen = data.screen;
            EditorData.clearOnStop = data.clearOnStop;
        }
        return result;
    });
}

// Takes the settings from EditorData and then resets it to defaults, so getKonfigData must run
// before each call.
void TLCD::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = HexToWord(BaseText);
    if (m_work) {
        for (std::size_t n = 0; n < Screens->size(); ++n)
            (*Screens)[n].Assign((*m_work)[n]);
        m_work.reset();
    }
    Control().LcdType = std::uint8_t(EditorData.type);
    LastScreen = EditorData.screen;
    ClearOnStop = EditorData.clearOnStop;
    EditorData = {};
    UpdatePorts();
}

// The order, including the closing integer, must match readFromStream; all 256 screens are
// written, untouched ones too.
void TLCD::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(Control().LcdType);
    for (const auto& screen : *Screens)
        screen.WriteInserts(w);
    w.WriteBoolean(ClearOnStop);
    w.WriteInteger(0); // reserved
}

void TLCD::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // The display's size: one the list lacks would write to other places.
    Control().LcdType = std::uint8_t(ReadChoice(r, int(LcdTypes().size()), UnknownChoice::Refuse, "LCD"));
    int damaged = 0;
    for (auto& screen : *Screens) {
        screen.ReadInserts(r);
        // Such inserts stay in the list and are saved again; Render just skips them. The message
        // waits until everything has been read.
        damaged += screen.UnplaceableCount();
    }
    ClearOnStop = r.ReadBoolean();
    r.ReadInteger(); // reserved
    if (damaged > 0)
        ShowMessage(AnsiToQ(LangText("LCD-Einträge außerhalb der Anzeige werden nicht gezeigt: ",
                                     "LCD inserts outside the display are not shown: ",
                                     "Entrées LCD hors de l'afficheur non affichées : ") +
                            std::to_string(damaged)),
                    AnsiToQ(Name), MB_ICONWARNING);
}

} // namespace mx
