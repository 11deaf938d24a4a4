/*
 * Drives Data Translation boards through the Open Layers library, one device object per board
 * subsystem. The dialog works on edit fields, and ApplyConfig turns them into a pin count, a board
 * index and a board name. At run start SimStart opens the board by that name and calls the
 * subclass's ConfigureSubsystem, which fills SubsystemHandle. MachEsJetzt then exchanges single
 * values each step while that handle is set, and SimStop gives back the subsystem before the
 * board. Analogue devices pass their raw codes through convert, digital ones move a 16-bit word,
 * and the counter restarts itself whenever a setting pin changes.
 */
#include "drivers/makers/openlayers/openlayers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"

namespace mx {

MX_CLASS_IMPL(TOpenLayerPort)
MX_CLASS_IMPL(TOpenLayer_AD_Port)
MX_CLASS_IMPL(TOpenLayer_DA_Port)
MX_CLASS_IMPL(TOpenLayer_DOUT_Port)
MX_CLASS_IMPL(TOpenLayer_DIN_Port)
MX_CLASS_IMPL(TOpenLayer_CT_Port)
MX_CLASS_IMPL(TOpenLayerDevice)
MX_CLASS_IMPL(TOpenLayerAnalog)
MX_CLASS_IMPL(TOpenLayer_AD)
MX_CLASS_IMPL(TOpenLayer_DA)
MX_CLASS_IMPL(TOpenLayerDigital)
MX_CLASS_IMPL(TOpenLayer_DOUT)
MX_CLASS_IMPL(TOpenLayer_DIN)
MX_CLASS_IMPL(TOpenLayer_CT)

namespace {

constexpr std::uint32_t kSingleValueFlow = 801;
constexpr std::uint32_t kOffsetBinary = 200;
// These numbers go to GetDASS as they stand, so the gap before kCT has to stay.
enum SubsystemType : std::int32_t { kAD = 0, kDA = 1, kDIN = 2, kDOUT = 3, kCT = 5 };

// The position in this list is what gets streamed and what is passed to the library as the
// channel, so the order is fixed and the size bounds what readFromStream accepts.
const std::vector<AnsiString>& digitalPorts()
{
    static const std::vector<AnsiString> items = {"Port A", "Port B", "Port C", "Port D", "Port E", "Port F"};
    return items;
}

// A number typed in the gain page: the whole text, comma or point as the decimal separator, spaces around.
bool gainNumber(AnsiString text, Extended& value)
{
    // "1,5" is read as 1.5. "1.234,5" turns into "1.234.5", where parsing stops at the second
    // point, so the text is refused rather than misread.
    std::replace(text.begin(), text.end(), ',', '.');
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    // An empty or blank text is no number; value stays untouched on this and the other failing
    // path.
    if (first == AnsiString::npos)
        return false;
    double v = 0;
    const char* end = text.data() + last + 1;
    // Parsing has to end exactly at the last non-blank character, so "5 V" fails although it
    // begins with a number.
    const auto [ptr, ec] = std::from_chars(text.data() + first, end, v);
    // from_chars also reads "nan" and "inf", which are no decimal numbers.
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The counter settings' rows, in the order of the lists.
const char* const kCounterCaptions[7] = {"Mode",       "Clock Source", "Gate Type", "Cascade",
                                         "Pulse Type", "Start Edge",   "Stop Edge"};

} // namespace

// Each list position is streamed and also added to a base code in
// TOpenLayer_CT::ConfigureSubsystem, so entries must not be reordered or inserted in the middle.
const std::array<std::vector<AnsiString>, 7>& OpenLayerCounterLists()
{
    static const std::array<std::vector<AnsiString>, 7> lists = [] {
        std::vector<AnsiString> clocks = {"Internal", "External"};
        // With the two entries before them the extra clocks take indexes 2 to 17; "Extra 1" is
        // sent as 400 + 2 = 402.
        for (int k = 1; k <= 16; ++k)
            clocks.push_back("Extra " + std::to_string(k));
        const std::vector<AnsiString> edges = {"Gate rising", "Gate falling", "Clock rising", "Clock falling"};
        return std::array<std::vector<AnsiString>, 7>{
            std::vector<AnsiString>{"Event counting", "Continuous pulse output", "One-Shot", "Repetitive one-shot",
                                    "Up/down counting", "Edge-to-edge measurement",
                                    "Cont. Edge-to-edge measurement"},
            clocks,
            std::vector<AnsiString>{"Software", "High-Level", "Low-Level", "High-Edge", "Low-Edge", "Any level",
                                    "High-Level debounced", "Low-Level debounced", "High-Edge debounced",
                                    "Low-Edge debounced", "Level debounced"},
            std::vector<AnsiString>{"Enabled", "Disabled"},
            std::vector<AnsiString>{"High-to-Low", "Low-to-High"},
            edges,
            edges};
    }();
    return lists;
}

// ---- ports

void TOpenLayerPort::Create()
{
    inherited::Create();
    // Derived ports overwrite this template after the inherited call. No pins exist yet at that
    // point, so none carry the wrong names.
    setTemplate(Translate("Ausgang") + " ", "DO", 0, kHigh, false, true, 0);
}

// Changes only the template; pins already in the port keep what they were built with. The port's
// own direction is the opposite of output, seen from the circuit.
void TOpenLayerPort::setTemplate(const AnsiString& name, const AnsiString& label, Extended min, Extended max,
                                 bool kind, bool output, std::uint8_t editsDirection)
{
    Template.Name = name;
    Template.Label = label;
    Template.Min = min;
    Template.Max = max;
    Template.Configurable = kind;
    Template.IsOutput = output;
    Template.DriverFlags[2] = editsDirection;
    SetIsInput(!output);
}

void TOpenLayerPort::SetPinCount(int n)
{
    // The lower bound of 0 matters for a negative n: without it the loop would go on popping from
    // an empty vector.
    while (int(Pins.size()) > std::max(n, 0))
        Pins.pop_back();
    while (int(Pins.size()) < n) {
        // The index is the size before the new pin is added, so growing from 2 to 4 appends
        // numbers 2 and 3. Removal works from the end, which keeps the numbering free of gaps.
        const std::string index = std::to_string(Pins.size());
        TPin& pin = AddPin(Template.Name + index, Template.Label + index, Template.Min, Template.Max,
                           Template.Configurable);
        // Direction and the direction-editing flag are no AddPin arguments, so they are copied
        // afterwards.
        pin.IsOutput = Template.IsOutput;
        pin.DriverFlags[2] = Template.DriverFlags[2];
    }
}

void TOpenLayer_AD_Port::Create()
{
    inherited::Create();
    Name = "A/D Subsystem";
    setTemplate("Analog IN ", "AI", -10, 10, true, false, 0);
}

void TOpenLayer_DA_Port::Create()
{
    inherited::Create();
    Name = "D/A Subsystem";
    setTemplate("Analog OUT ", "AO", -10, 10, true, true, 0);
}

void TOpenLayer_DOUT_Port::Create()
{
    inherited::Create();
    Name = "Digital OUT Subsystem";
    setTemplate("Digital OUT ", "DO", 0, kHigh, false, true, 1);
}

void TOpenLayer_DIN_Port::Create()
{
    inherited::Create();
    Name = "Digital IN Subsystem";
    setTemplate("Digital IN ", "DI", 0, kHigh, false, false, 1);
}

// The pin order is fixed by TOpenLayer_CT::MachEsJetzt: pin 0 is sent as clock frequency, pin 1 as
// pulse width, and pin 2 receives the count.
void TOpenLayer_CT_Port::Create()
{
    inherited::Create();
    Name = "Counter/Timer Subsystem";
    SetIsInput(false);
    AddPin("Output frequency [Hz]", "FRQ", 0, 1e12L, false);
    AddPin("Pulse width [%]", "PW", 0, 100, false);
    AddPin("Count", "CNT", 0, 1, false).IsOutput = false;
}

// ---- device base

void TOpenLayerDevice::Create()
{
    inherited::Create();
    // The result is ignored here: a device can be created without the library, and DriverPresent
    // reports the lack when the dialog opens or a run starts.
    LoadOpenLayersLibrary();
    Name = "Data Translation Open Layers";
    BuildOpenLayersBoardList();
    // Port() dereferences the first port, so one has to exist from here on. Derived Create methods
    // free it and add their own.
    AddPort<TOpenLayerPort>()->SetPinCount(8);
    ChannelCount = 8;
    BuildFlatPinList();
}

bool TOpenLayerDevice::DriverPresent()
{
    if (LoadOpenLayersLibrary())
        return true;
    ShowDriverMissing("Data Translation");
    return false;
}

void TOpenLayerDevice::getKonfigData()
{
    inherited::getKonfigData();
    DriverPresent(); // the dialog opens without the library too, after the message
    BuildOpenLayersBoardList();
    // The list may have become shorter since the index was stored. Index 0 is the entry that means
    // no board.
    if (BaseEdit < 0 || BaseEdit >= int(OpenLayersBoards().size()))
        BaseEdit = 0;
    // Starting from the real pin count makes OK keep the pins when no channel row is shown.
    ChannelCount = Port().PinCount();
    SetPortliste({&Port()});
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Gerät"), BaseEdit, OpenLayersBoards(), 130);
}

void TOpenLayerDevice::addSubsystemRows(const char* heading)
{
    if (!Dialog)
        return;
    Dialog->AddCaptionRow(heading);
    // The range matches the 256 choices that readFromStream takes.
    Dialog->AddSpinRow("Subsystem #", SubsystemNumber, 0, 255, 60);
}

// While the layout is fixed the row is left out. ChannelCount then still equals the pin count set
// in getKonfigData, and SetPinCount in ApplyConfig changes nothing.
void TOpenLayerDevice::addChannelRow(int maximum)
{
    if (Dialog && !LayoutFixed())
        Dialog->AddSpinRow(TranslateU("Kanäle"), ChannelCount, 1, maximum, 60);
}

void TOpenLayerDevice::ApplyConfig()
{
    Port().SetPinCount(ChannelCount);
    const auto& boards = OpenLayersBoards();
    // With three entries, index 2 gives base address 2 and the name of entry 2, while index 3
    // falls back to 0. Address 0 leaves the name empty, and SimStart then opens nothing.
    BaseAddress = BaseEdit >= 0 && BaseEdit < int(boards.size()) ? BaseEdit : 0;
    BoardName = BaseAddress > 0 ? boards[std::size_t(BaseAddress)] : AnsiString();
    inherited::ApplyConfig();
    BuildFlatPinList();
    UpdatePorts();
}

void TOpenLayerDevice::SimStart()
{
    // Without the library the run goes on with this device inert; neither the board nor the
    // inherited start is touched.
    Inert = !DriverPresent();
    if (Inert)
        return;
    if (BaseAddress > 0) {
        InitResult = OldaCall(Olda().Initialize, BoardName.c_str(), &DeviceHandle);
        // The handle, not InitResult, decides whether the board is open. If it is null,
        // SubsystemHandle stays null too, ready() is false and the steps do nothing.
        if (DeviceHandle)
            ConfigureSubsystem();
    }
    // Inputs and outputs alike begin the run at 0, also when no board is chosen.
    for (auto& pin : Port().Pins)
        pin->SetValue(0);
    inherited::SimStart();
}

void TOpenLayerDevice::SimStop()
{
    if (!OldaLoaded())
        return;
    inherited::SimStop();
    if (BaseAddress > 0 && DeviceHandle) {
        // The subsystem belongs to the open board, so it is released before the board is
        // terminated.
        OldaCall(Olda().ReleaseDASS, SubsystemHandle);
        OldaCall(Olda().Terminate, DeviceHandle);
        // Cleared handles make ready() false and stop loops that are waiting between two channels.
        // They also keep a failed open at the next start from configuring a stale handle.
        SubsystemHandle = nullptr;
        DeviceHandle = nullptr;
    }
}

// Order and number of these fields must match readFromStream. Reserved is written although nothing
// sets it, because the reader expects its three integers.
void TOpenLayerDevice::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(SubsystemNumber);
    w.WriteString(BoardName);
    for (std::int32_t v : Reserved)
        w.WriteInteger(v);
}

void TOpenLayerDevice::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    SubsystemNumber = ReadChoice(r, 256, UnknownChoice::Refuse, "Subsystem #");
    BoardName = r.ReadString();
    for (std::int32_t& v : Reserved)
        v = r.ReadInteger();
    // The channel count is not streamed on its own; it follows from the port's pins.
    ChannelCount = Port().PinCount();
}

// ---- analogue

void TOpenLayerAnalog::getKonfigData()
{
    inherited::getKonfigData();
    // The pin editor's configure action opens the gain page for the selected pin and does nothing
    // when none is selected.
    PinEditor().OnConfigure = [](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin())
            EditOpenLayerPinGain(*pin);
    };
}

// Flips the top bit and cuts the result to the pin's raw range. With 12 bits, raw -2048 becomes 0,
// 0 becomes 2048 and -1 becomes 2047. The same step turns offset code 2047 into 4095, the 12-bit
// pattern of -1. It relies on configureRanges having set Resolution to 1..16 and RawMax to match.
std::int32_t TOpenLayerAnalog::convert(std::int32_t raw, const TPin& pin) const
{
    if (Encoding == kOffsetBinary)
        return raw;
    return (raw ^ std::int32_t(1u << (Resolution - 1))) & pin.RawMax;
}

// Allocates the subsystem, asks for the ranges the user set, then replaces them with those the
// library reports. GetDASS must come first because it fills the handle the other calls use, and
// Config follows each group of settings to put them into effect.
void TOpenLayerAnalog::configureRanges(std::int32_t type, bool channelType)
{
    const OldaApi& api = Olda();
    OldaApi::Handle& sub = SubsystemHandle;
    OldaCall(api.GetDASS, DeviceHandle, type, std::uint32_t(SubsystemNumber), &sub);
    OldaCall(api.SetDataFlow, sub, kSingleValueFlow);
    OldaCall(api.Config, sub);
    // Starting from 0 means that a query which delivers nothing ends up as 16 bits below.
    std::uint32_t resolution = 0, encoding = 0;
    OldaCall(api.GetResolution, sub, &resolution);
    OldaCall(api.GetEncoding, sub, &encoding);
    // Raw codes live in 16 bits here; a resolution outside 1..16 is taken as 16.
    Resolution = resolution >= 1 && resolution <= 16 ? resolution : 16;
    Encoding = encoding;
    if (Port().Pins.empty())
        return;
    TPin& first = Port().Pin(0);
    // The first pin's range is applied to the whole subsystem before the single channels get
    // theirs.
    OldaCall(api.SetRange, sub, double(first.Max), double(first.Min));
    OldaCall(api.Config, sub);
    // Preset with the requested range, so that a query which writes nothing leaves it in place.
    double max = double(first.Max), min = double(first.Min);
    OldaCall(api.GetRange, sub, &max, &min);
    if (channelType) {
        first.Max = max;
        first.Min = min;
        // The first pin's DriverFlags[0] holds the input mode for the whole subsystem, as stored
        // by TOpenLayer_AD::ApplyConfig: 1 sends 101, other values send 100.
        OldaCall(api.SetChannelType, sub, std::uint32_t(first.DriverFlags[0] == 1 ? 101 : 100));
        std::uint32_t unused = 0;
        OldaCall(api.GetChannelType, sub, &unused);
    }
    for (std::size_t n = 0; n < Port().Pins.size(); ++n) {
        TPin& pin = *Port().Pins[n];
        pin.RawMin = 0;
        // 12 bits give 4095 and 16 bits give 65535, which still fits the 16-bit cast.
        pin.RawMax = std::uint16_t((1u << Resolution) - 1);
        OldaCall(api.SetChannelRange, sub, std::uint32_t(n), double(pin.Max), double(pin.Min));
        OldaCall(api.Config, sub);
        double cmax = double(pin.Max), cmin = double(pin.Min);
        // When the library has no range for the single channel, the range of the subsystem is
        // used.
        if (OldaCall(api.GetChannelRange, sub, std::uint32_t(n), &cmax, &cmin) != 0)
            OldaCall(api.GetRange, sub, &cmax, &cmin);
        // The pin takes the range actually in force, so its limits describe the span the raw codes
        // cover. A range typed by the user can therefore change at run start.
        pin.Max = cmax;
        pin.Min = cmin;
    }
}

void TOpenLayer_AD::Create()
{
    inherited::Create();
    replacePort<TOpenLayer_AD_Port>(8);
}

void TOpenLayer_AD::getKonfigData()
{
    inherited::getKonfigData();
    addSubsystemRows("A/D Subsystem");
    addChannelRow(32);
    // The mode has no stream field in this class; it lives in the first pin's driver flags, and
    // ModeEdit is only the dialog's copy.
    ModeEdit = Port().Pins.empty() ? 0 : Port().Pin(0).DriverFlags[0];
    if (Dialog)
        Dialog->AddComboRow(Translate("Modus"), ModeEdit, {"single ended", "differential"}, 120);
}

void TOpenLayer_AD::ApplyConfig()
{
    inherited::ApplyConfig();
    // Done after the inherited call, which may have removed or added pins, so that the flag lands
    // on the pin that is first now.
    if (!Port().Pins.empty())
        Port().Pin(0).DriverFlags[0] = ModeEdit == 1 ? 1 : 0;
    BuildFlatPinList();
}

void TOpenLayer_AD::ConfigureSubsystem()
{
    configureRanges(kAD, true);
}

void TOpenLayer_AD::MachEsJetzt()
{
    if (!ready())
        return;
    // The handle is tested again for each channel because pause() waits in between and SimStop
    // clears it.
    for (std::size_t n = 0; n < Port().Pins.size() && SubsystemHandle; ++n) {
        TPin& pin = *Port().Pins[n];
        std::int32_t value = 0;
        OldaCall(Olda().GetSingleValue, SubsystemHandle, &value, std::uint32_t(n), double(pin.Factor));
        pin.SetRawValue(std::uint16_t(convert(value, pin)));
        // The board measured the amplified signal, so the gain is taken out again: a scaled
        // reading of 5 with factor 10 becomes 0.5. A factor of 0 leaves the reading undivided.
        if (pin.Factor != 0)
            pin.SetValue(pin.Value / pin.Factor);
        pause();
    }
}

void TOpenLayer_DA::Create()
{
    inherited::Create();
    replacePort<TOpenLayer_DA_Port>(2);
}

void TOpenLayer_DA::getKonfigData()
{
    inherited::getKonfigData();
    addSubsystemRows("D/A Subsystem");
    addChannelRow(32);
}

void TOpenLayer_DA::ConfigureSubsystem()
{
    // Without the channel type step: outputs have no single-ended or differential mode.
    configureRanges(kDA, false);
}

void TOpenLayer_DA::MachEsJetzt()
{
    if (!ready())
        return;
    for (std::size_t n = 0; n < Port().Pins.size() && SubsystemHandle; ++n) {
        TPin& pin = *Port().Pins[n];
        const Extended value = pin.Value;
        // Unchanged pins cost neither a library call nor a pause.
        if (!pin.NeedsSend(value))
            continue;
        // GetRawValue scales from pin.Value, so the value is divided by the gain just for that
        // call and restored right after. With value 5 and factor 2 the code for 2.5 is sent, while
        // the circuit goes on seeing 5.
        if (pin.Factor != 0)
            pin.Value = value / pin.Factor;
        std::int32_t raw = pin.GetRawValue();
        pin.Value = value;
        // The same bit flip as for inputs, here from the pin's offset code to the board's code.
        raw = convert(raw, pin);
        // A value the subsystem refused is written again at the next step.
        if (OldaCall(Olda().PutSingleValue, SubsystemHandle, raw, std::uint32_t(n), double(pin.Factor)) == 0)
            pin.MarkSent(value);
        pause();
    }
}

// ---- digital

void TOpenLayerDigital::addDigitalRows(const char* heading)
{
    addSubsystemRows(heading);
    if (Dialog)
        Dialog->AddComboRow("Port", PortIndex, digitalPorts(), 60);
    // Sixteen is the limit because the port is exchanged through ReadWord16 and WriteWord16.
    addChannelRow(16);
}

void TOpenLayerDigital::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    // Follows the base class fields; readFromStream has to take it in the same place.
    w.WriteInteger(PortIndex);
}

void TOpenLayerDigital::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    PortIndex = ReadChoice(r, int(digitalPorts().size()), UnknownChoice::Refuse, "Port");
}

void TOpenLayer_DOUT::Create()
{
    inherited::Create();
    replacePort<TOpenLayer_DOUT_Port>(8);
}

void TOpenLayer_DOUT::getKonfigData()
{
    inherited::getKonfigData();
    addDigitalRows("Digital OUT Subsystem");
}

void TOpenLayer_DOUT::ConfigureSubsystem()
{
    OldaCall(Olda().GetDASS, DeviceHandle, std::int32_t(kDOUT), std::uint32_t(SubsystemNumber), &SubsystemHandle);
    OldaCall(Olda().SetDataFlow, SubsystemHandle, kSingleValueFlow);
    OldaCall(Olda().Config, SubsystemHandle);
    Sent.Forget(); // the first step writes, whatever the last run left
}

void TOpenLayer_DOUT::MachEsJetzt()
{
    if (!ready())
        return;
    // The pins travel together as one word, with PortIndex as the channel and a gain of 1. The
    // lambda returns true only if the library accepted the word, so a refused one does not count
    // as sent.
    if (Sent.Update(Port().ReadWord16(), [this](std::uint16_t word) {
            return OldaCall(Olda().PutSingleValue, SubsystemHandle, std::int32_t(word), std::uint32_t(PortIndex),
                            1.0) == 0;
        }))
        pause();
}

void TOpenLayer_DIN::Create()
{
    inherited::Create();
    replacePort<TOpenLayer_DIN_Port>(8);
}

void TOpenLayer_DIN::getKonfigData()
{
    inherited::getKonfigData();
    addDigitalRows("Digital IN Subsystem");
}

void TOpenLayer_DIN::ConfigureSubsystem()
{
    OldaCall(Olda().GetDASS, DeviceHandle, std::int32_t(kDIN), std::uint32_t(SubsystemNumber), &SubsystemHandle);
    OldaCall(Olda().SetDataFlow, SubsystemHandle, kSingleValueFlow);
    OldaCall(Olda().Config, SubsystemHandle);
}

void TOpenLayer_DIN::MachEsJetzt()
{
    if (!ready())
        return;
    std::int32_t value = 0;
    // If the library lacks this entry point the pins keep their state instead of being set to 0.
    if (Olda().GetSingleValue) {
        Olda().GetSingleValue(SubsystemHandle, &value, std::uint32_t(PortIndex), 1.0);
        Port().WriteWord16(std::uint16_t(value));
    }
    pause();
}

// ---- counter/timer

void TOpenLayer_CT::Create()
{
    inherited::Create();
    // The new port brings its pins along in its own Create, so none are added from a template as
    // replacePort would do.
    FreePorts();
    AddPort<TOpenLayer_CT_Port>();
    ChannelCount = Port().PinCount(); // no channel row: the three fixed pins stay
    BuildFlatPinList();
}

void TOpenLayer_CT::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    addSubsystemRows("Counter/Timer Subsystem");
    const auto& lists = OpenLayerCounterLists();
    for (std::size_t i = 0; i < 7; ++i) {
        // Rows 5 and 6, the start and stop edge, get a heading of their own.
        if (i == 5)
            Dialog->AddCaptionRow("Edge-to-edge measurement");
        Dialog->AddComboRow(kCounterCaptions[i], Settings[i], lists[i], 180);
    }
}

// Sends each setting as a base code plus its list index: index 2 of the mode list, "One-Shot",
// goes out as 702. Both edges share the base 750. All settings come before Config, and Start comes
// last, so the counter already runs when the first step arrives.
void TOpenLayer_CT::ConfigureSubsystem()
{
    const OldaApi& api = Olda();
    OldaApi::Handle& sub = SubsystemHandle;
    OldaCall(api.GetDASS, DeviceHandle, std::int32_t(kCT), std::uint32_t(SubsystemNumber), &sub);
    OldaCall(api.SetCTMode, sub, std::uint32_t(700 + Settings[0]));
    OldaCall(api.SetClockSource, sub, std::uint32_t(400 + Settings[1]));
    OldaCall(api.SetGateType, sub, std::uint32_t(500 + Settings[2]));
    OldaCall(api.SetCascadeMode, sub, std::uint32_t(900 + Settings[3]));
    OldaCall(api.SetPulseType, sub, std::uint32_t(600 + Settings[4]));
    OldaCall(api.SetMeasureStartEdge, sub, std::uint32_t(750 + Settings[5]));
    OldaCall(api.SetMeasureStopEdge, sub, std::uint32_t(750 + Settings[6]));
    OldaCall(api.Config, sub);
    OldaCall(api.Start, sub);
}

void TOpenLayer_CT::MachEsJetzt()
{
    if (!ready())
        return;
    const OldaApi& api = Olda();
    // Only the two output pins are handled here; pin 2 is the count and is read below.
    for (std::size_t n = 0; n < 2 && SubsystemHandle; ++n) {
        TPin& pin = Port().Pin(int(n));
        if (!pin.NeedsSend(pin.Value))
            continue;
        // The counter is stopped for the change, then configured and started again, even if the
        // new value was refused. An unchanged pin leaves it running undisturbed.
        OldaCall(api.Stop, SubsystemHandle);
        // A setting the subsystem refused is made again at the next step.
        if (OldaCall(n == 0 ? api.SetClockFrequency : api.SetPulseWidth, SubsystemHandle, double(pin.Value)) == 0)
            pin.MarkSent(pin.Value);
        OldaCall(api.Config, SubsystemHandle);
        OldaCall(api.Start, SubsystemHandle);
        pause();
    }
    // The pauses in the loop may have let the run end, which clears the handle.
    if (!SubsystemHandle)
        return;
    std::uint32_t count = 0;
    // Without this entry point the count pin keeps its last value.
    if (api.ReadEvents) {
        api.ReadEvents(SubsystemHandle, &count);
        Port().Pin(2).SetValue(Extended(count));
    }
    pause();
}

void TOpenLayer_CT::SimStop()
{
    // Has to come before the inherited stop, which releases the subsystem and clears the handle.
    if (OldaLoaded() && SubsystemHandle)
        OldaCall(Olda().Stop, SubsystemHandle);
    inherited::SimStop();
}

void TOpenLayer_CT::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    for (std::int32_t v : Settings)
        w.WriteInteger(v);
}

void TOpenLayer_CT::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    const auto& lists = OpenLayerCounterLists();
    // Each index is checked against its own list: the clock source may be 0 to 17, the cascade
    // setting only 0 or 1.
    for (std::size_t i = 0; i < Settings.size(); ++i)
        Settings[i] = ReadChoice(r, int(lists[i].size()), UnknownChoice::Refuse, kCounterCaptions[i]);
}

// ---- pin gain

int EditOpenLayerPinGain(TPin& pin, const std::function<int(TPropPage&)>& interact)
{
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = 0;
    page.ShowPinBtn = false;
    // Only an edited text is converted: a number left as shown keeps the digits the page does not show.
    Extended lo = pin.Min, hi = pin.Max, gain = pin.Factor;
    // One flag serves all three fields, so a single bad text is enough to reject the whole set.
    bool refused = false;
    const auto number = [&refused](Extended& value) {
        return EditedText([&value] { return ValueToStr(value); },
                          [&value, &refused](const AnsiString& text) { refused |= !gainNumber(text, value); });
    };
    page.AddRangeRow(TranslateU("Bereich") + " [min/max]", number(lo), number(hi));
    page.AddEditRow(TranslateU("Verstärkung"), number(gain), 20, 60);
    const int result = interact ? page.Run(interact) : page.ShowModal();
    // The rows edit the local copies, so leaving the page without OK changes nothing in the pin.
    if (result != kPropOk)
        return result;
    if (!refused) {
        pin.Min = lo;
        pin.Max = hi;
        pin.Factor = gain;
    } else {
        pin.Min = 0;
        pin.Max = 5;
        pin.Factor = 1;
    }
    return result;
}

} // namespace mx
