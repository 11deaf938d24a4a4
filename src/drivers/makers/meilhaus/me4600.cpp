/*
 * Drives a card with up to 32 analogue inputs, four analogue outputs and four digital ports of
 * eight bits. The device owns the ports and the settings page; at run start it binds the library
 * first and then starts the ports, which work out their channel codes and configure the card. In
 * each step the ports exchange values with the library through the shared function table and do
 * nothing while it is unbound. Page edits act on the ports at once through applyLive, and
 * ApplyConfig sets the final values from the edit fields.
 */
#include "drivers/makers/meilhaus/me4600.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/me_binding.h"
#include "drivers/makers/meilhaus/me_common.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TME4600AInPort)
MX_CLASS_IMPL(TME4600AOutPort)
MX_CLASS_IMPL(TME4600DPort)
MX_CLASS_IMPL(TME4600)

namespace {

// Library codes.
constexpr std::int32_t kAiTrigger = 0x20401;
constexpr std::int32_t kAoTrigger = 0x30101;
constexpr std::int32_t kDioInput = 0x40201;
constexpr std::int32_t kDioOutput = 0x40202;

AnsiString channelName(int n)
{
    return LangText("Kanal ", "Channel ", "Canal ") + std::to_string(n);
}

} // namespace

namespace me4600 {

// The first index is the polarity (0 unipolar, 1 bipolar), the second the range (0 for 2.5 V, 1
// for 10 V): bipolar 10 V is kCodes[1][1], 0x20201. A setting outside 0 and 1 gives 0, which
// callers read as "no code".
std::int32_t RangeCode(int polarity, int range)
{
    if (polarity < 0 || polarity > 1 || range < 0 || range > 1)
        return 0;
    static const std::int32_t kCodes[2][2] = {{0x20204, 0x20203}, {0x20202, 0x20201}};
    return kCodes[polarity][range];
}

// Answers 0 for an unknown mode, just as RangeCode does, so the caller can keep its earlier code.
std::int32_t ModeCode(int mode)
{
    return mode == 0 ? 0x20301 : mode == 1 ? 0x20302 : 0;
}

AnsiString ChannelText(const TPin& pin)
{
    return AnsiString(pin.DriverData[kRangeInt] == 0 ? "2.5 Volt, " : "10 Volt, ") +
           (pin.DriverFlags[kPolarityByte] == 0 ? "unipolar, " : "bipolar, ") +
           (pin.DriverFlags[kModeByte] == 0 ? "single-ended" : "differential");
}

} // namespace me4600

// ---- analogue inputs

void TME4600AInPort::Create()
{
    inherited::Create();
    SetChannelCount(4);
}

// The count is held to 1..32, so 0 gives one channel and 40 gives 32. The device's flat pin list
// has to be rebuilt afterwards, as TME4600::SetChannelCount does.
void TME4600AInPort::SetChannelCount(int n)
{
    ResizePins(*this, std::clamp(n, 1, 32), [this](int k) {
        auto pin = std::make_unique<TPin>();
        pin->Name = channelName(k);
        pin->Label = "AD" + std::to_string(k);
        pin->Configurable = true;
        pin->IsOutput = false;
        pin->PinIndex = k;
        Pins.push_back(std::move(pin));
    });
}

TME4600AInPort::Codes TME4600AInPort::storedCodes(const TPin& pin)
{
    return {pin.DriverData[me4600::kRangeCodeInt], pin.DriverData[me4600::kModeCodeInt]};
}

// Works out each channel's codes once per run, so a setting edited during the run takes effect at
// the next start for channels that have an entry. Bipolar, 10 V, single-ended becomes 0x20201 and
// 0x20301.
void TME4600AInPort::SimStart()
{
    inherited::SimStart();
    if (!ME4000Loaded())
        return;
    std::vector<Codes> codes(Pins.size());
    for (std::size_t i = 0; i < Pins.size(); ++i) {
        const TPin& pin = *Pins[i];
        // A stored setting outside 0/1 keeps the code of the last run, at first the one the pin was read with.
        codes[i] = i < m_codes.size() ? m_codes[i] : storedCodes(pin);
        if (const std::int32_t range =
                me4600::RangeCode(pin.DriverFlags[me4600::kPolarityByte], pin.DriverData[me4600::kRangeInt]))
            codes[i].range = range;
        if (const std::int32_t mode = me4600::ModeCode(pin.DriverFlags[me4600::kModeByte]))
            codes[i].mode = mode;
    }
    // Replaced only after the loop, because the loop still reads the previous run's codes. Entries
    // of channels removed since then go with the old list.
    m_codes = std::move(codes);
}

void TME4600AInPort::MachEsJetzt()
{
    const Me4000Api& api = ME4000();
    if (!ME4000Loaded() || !api.AISingle || !api.AIDigitToVolt)
        return;
    for (std::size_t i = 0; i < Pins.size(); ++i) {
        TPin& pin = *Pins[i];
        // A channel the page added during the run has no run codes yet.
        const Codes codes = i < m_codes.size() ? m_codes[i] : storedCodes(pin);
        std::uint16_t digit = 0;
        api.AISingle(BaseAddress, std::int32_t(i), codes.range, codes.mode, kAiTrigger, 0, 0, &digit);
        double volts = 0;
        // The conversion needs the same range code as the reading, since a digit stands for a
        // voltage only within its range.
        api.AIDigitToVolt(std::int32_t(digit), codes.range, &volts);
        pin.SetValue(Extended(volts));
    }
}

// ---- analogue outputs

void TME4600AOutPort::Create()
{
    inherited::Create();
    for (int n = 0; n < 4; ++n) {
        TPin& pin = AddPin(channelName(n), "DA" + std::to_string(n), -10.0L, 10.0L, false);
        pin.RawMax = 4095;
    }
}

// Sends only the channels whose pin reports a value that needs sending, each with its own library
// call.
void TME4600AOutPort::MachEsJetzt()
{
    const Me4000Api& api = ME4000();
    if (!ME4000Loaded())
        return;
    for (std::size_t i = 0; i < Pins.size(); ++i) {
        TPin& pin = *Pins[i];
        const Extended v = pin.GetValue();
        if (!pin.NeedsSend(v))
            continue;
        // The limit is written back into the pin, so the circuit sees what the card puts out.
        if (v > 10.0L)
            pin.SetValue(10.0L);
        else if (!(v >= -10.0L))
            pin.SetValue(-10.0L);
        // Read again after the limiting: a pin at 12 V is converted, sent and recorded as 10 V.
        const Extended value = pin.GetValue();
        std::uint16_t digit = 0;
        if (api.AOVoltToDigit)
            api.AOVoltToDigit(double(value), &digit);
        // A value the card refused is written again at the next step.
        if (api.AOSingle && api.AOSingle(BaseAddress, std::int32_t(i), kAoTrigger, 0, 0, std::int32_t(digit)) == 0)
            pin.MarkSent(value);
    }
}

// ---- digital ports

void TME4600DPort::Create()
{
    inherited::Create();
    Setup('A');
}

// Create has already built pins for 'A' when the device calls this with the real letter, so the
// old pins go first; otherwise the port would end up with sixteen.
void TME4600DPort::Setup(char letter)
{
    Letter = letter;
    FreePins();
    for (int n = 0; n < 8; ++n)
        AddPin(AnsiString("Port ") + letter + " - Bit" + std::to_string(n), letter + std::to_string(n), 0, kHigh,
               false);
    SetDirection(0);
}

// 1 is output, and other values count as input. Only the port's name and pins change here; the
// card learns the direction in SimStart.
void TME4600DPort::SetDirection(int direction)
{
    Direction = direction;
    const AnsiString port = AnsiString("Port ") + Letter;
    Name = direction == 1 ? port + LangText(" (Ausgang)", " (Output)", " (Sortie)")
                          : port + LangText(" (Eingang)", " (Input)", " (Entrée)");
    SetIsInput(direction != 1);
}

void TME4600DPort::SimStart()
{
    // Forgetting the last byte makes the first step of a run write the outputs even when they
    // equal those of the previous run.
    Sent.Forget();
    inherited::SimStart();
    if (!ME4000Loaded())
        return;
    // The library numbers the ports from 0, so 'C' becomes 2. MachEsJetzt relies on this number.
    LibraryPort = Letter - 'A';
    if (ME4000().DIOConfig)
        ME4000().DIOConfig(BaseAddress, LibraryPort, Direction == 1 ? kDioOutput : kDioInput);
}

void TME4600DPort::MachEsJetzt()
{
    const Me4000Api& api = ME4000();
    if (!ME4000Loaded())
        return;
    if (Direction != 1) {
        std::int32_t value = 0;
        if (!api.DIOGetByte)
            return;
        api.DIOGetByte(BaseAddress, LibraryPort, &value);
        // Only the low eight bits belong to this port's pins.
        WriteWord16(std::uint16_t(value & 0xFF));
        return;
    }
    if (!api.DIOSetByte)
        return;
    // The callback tells the record whether the card accepted the byte, where a library result of
    // 0 means success.
    Sent.Update(std::uint8_t(ReadWord16()),
                [&](std::uint8_t w) { return api.DIOSetByte(BaseAddress, LibraryPort, w) == 0; });
}

void TME4600DPort::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // The direction follows the base class's data, and readFromStream takes it in the same order;
    // moving it would make saved files unreadable.
    writer.WriteInteger(std::int32_t(Direction));
}

void TME4600DPort::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // Another direction would turn the pins read round.
    SetDirection(ReadChoice(reader, 2, UnknownChoice::Refuse, AnsiString("Port ") + Letter));
}

// ---- device

void TME4600::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    LoadME4000Library();
    Name = LangText("Meilhaus ME-4600-Karte", "Meilhaus ME-4600 card", "Carte d´extension Meilhaus ME-4600");
    AddPort<TME4600AInPort>();
    AddPort<TME4600AOutPort>();
    // The letters are added in order, so Digital(0) is port A and Digital(3) port D, as the page's
    // loops expect.
    for (char letter : {'A', 'B', 'C', 'D'})
        AddPort<TME4600DPort>()->Setup(letter);
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
}

void TME4600::SetChannelCount(int n)
{
    Inputs().SetChannelCount(n);
    // Resizing adds or removes pins, so the flat list would otherwise miss new ones or keep
    // removed ones.
    BuildFlatPinList();
}

// Carries the page's rows into the ports while it is open. Rows are null when the layout is fixed,
// and their settings then stay untouched.
void TME4600::applyLive()
{
    if (m_channelRow)
        Inputs().SetChannelCount(m_channelRow->Value);
    for (int i = 0; i < 4; ++i)
        if (m_directionRows[std::size_t(i)])
            Digital(i).SetDirection(m_directionRows[std::size_t(i)]->ItemIndex);
    MeShowPorts(*this);
    BuildFlatPinList();
}

void TME4600::getKonfigData()
{
    inherited::getKonfigData();
    MeShowPorts(*this);
    // Pointers from an earlier page are dropped first, because the rows below are created only in
    // some cases.
    m_channelRow = nullptr;
    m_directionRows = {};
    if (Dialog) {
        Dialog->AddComboRow(Translate("Karte"), BaseEdit, MeBoardList(), 130);
        // The edit fields are filled even when the layout is fixed and no rows appear, because
        // ApplyConfig applies them regardless and must then find the present values.
        ChannelEdit = Inputs().GetPinCount();
        for (int i = 0; i < 4; ++i)
            DirectionEdit[std::size_t(i)] = Digital(i).Direction;
        if (!LayoutFixed()) {
            Dialog->AddCaptionRow(Translate("A/D"));
            m_channelRow = Dialog->AddSpinRow(TranslateU("Kanäle"), ChannelEdit, 1, 32, 50);
            Dialog->AddCaptionRow(Translate("Richtung"));
            for (int i = 0; i < 4; ++i)
                m_directionRows[std::size_t(i)] =
                    Dialog->AddComboRow(AnsiString("Port ") + char('A' + i), DirectionEdit[std::size_t(i)],
                                        MeDirectionList(), 130);
            // The handler is attached once all five rows exist, since applyLive reads them
            // together.
            const auto live = [this](TProp&) { applyLive(); };
            m_channelRow->OnChange = live;
            for (TComboProp* row : m_directionRows)
                row->OnChange = live;
            applyLive();
        }
    }
    // The handlers fetch the pin from the editor at each call, so they follow the selection and
    // hold no pointer to a pin that a resize could free.
    PinEditor().OnConfigure = [](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin(); pin && pin->Configurable)
            EditME4600Channel(*pin);
    };
    PinEditor().OnChange = [](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin(); pin && pin->Configurable)
            editor.RangeNote = me4600::ChannelText(*pin);
    };
}

void TME4600::ApplyConfig()
{
    // From here on the edit fields count, no longer the rows.
    m_channelRow = nullptr;
    m_directionRows = {};
    BaseAddress = BaseEdit;
    SetChannelCount(ChannelEdit);
    for (int i = 0; i < 4; ++i)
        Digital(i).SetDirection(DirectionEdit[std::size_t(i)]);
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

int TME4600::ShowConfigDialog()
{
    // The dialog opens without the library too: the settings can be prepared for another computer.
    if (!LoadME4000Library())
        ShowDriverMissing("ME4600");
    const int result = inherited::ShowConfigDialog();
    // The page's rows are not used after the dialog, whether it was confirmed or cancelled.
    m_channelRow = nullptr;
    m_directionRows = {};
    return result;
}

void TME4600::SimStart()
{
    // Bound before the ports start, so a library found only now configures the digital ports in this run.
    UpdatePorts();
    const bool bound = LoadME4000Library();
    // Without the library the run still starts, with the device marked inert, and the message
    // follows once the ports have started.
    Inert = !bound;
    inherited::SimStart();
    if (!bound)
        ShowDriverMissing("ME4600");
}

// Passing interact runs the page through that function instead of showing it modally.
int EditME4600Channel(TPin& pin, const std::function<int(TPropPage&)>& interact)
{
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    // The flags are single bytes while the rows edit an int, so both go through local copies that
    // are stored only on OK. The entries' order matches the indices of RangeCode and ModeCode:
    // "Bipolar" stores 1.
    int polarity = pin.DriverFlags[me4600::kPolarityByte];
    int mode = pin.DriverFlags[me4600::kModeByte];
    page.AddComboRow(Translate("Bereich"), pin.DriverData[me4600::kRangeInt], {"2,5 V", "10 V"}, 120);
    page.AddComboRow(TranslateU("Polarität"), polarity, {Translate("Unipolar"), Translate("Bipolar")}, 120);
    page.AddComboRow(Translate("Modus"), mode, {"Single-ended", "Differential"}, 120);
    const int result = interact ? page.Run(interact) : page.ShowModal();
    if (result == kPropOk) {
        pin.DriverFlags[me4600::kPolarityByte] = std::uint8_t(polarity);
        pin.DriverFlags[me4600::kModeByte] = std::uint8_t(mode);
    }
    return result;
}

} // namespace mx
