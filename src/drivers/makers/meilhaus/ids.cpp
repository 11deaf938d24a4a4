/*
 * Runs one subdevice of a Meilhaus card through the IDS library as a single port whose pins are
 * shaped by the subdevice's type. The dialog queries the card, rebuilds the port for the chosen
 * device and subdevice and lets pins be edited one by one; ApplyConfig then carries ranges and
 * group directions into the pins. SimStart configures the channels and refreshes the port type and
 * bus type, on which the steps depend: MachEsJetzt sends a counter to counterStep and the input
 * and output types to exchange. Library entries are tested before use, so a missing one skips its
 * call.
 */
#include "drivers/makers/meilhaus/ids.h"

#include <algorithm>
#include <cstdio>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/ids_binding.h"
#include "drivers/makers/meilhaus/me_common.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TIDSPort)
MX_CLASS_IMPL(TIDSInterface)

namespace ids {

// Interrupt and unknown types give an empty string, never null, so callers can test the first
// character to learn whether the type has a name.
const char* TypeName(std::int32_t type)
{
    switch (type) {
    case kAnalogOut:
        return "DAC OUT";
    case kAnalogIn:
        return "ADC IN";
    case kDigitalIO:
        return "DIGITAL I/O";
    case kDigitalOut:
        return "DIGITAL OUT";
    case kDigitalIn:
        return "DIGITAL IN";
    case kCounter:
        return "COUNTER";
    default:
        return "";
    }
}

// Reads the four low capability bits and answers for the lowest one set: bits 1 and 2 together
// give 8, not 16. 0 means that no group size is reported, and callers must test for it before they
// divide.
int GroupSize(std::int32_t caps)
{
    static const int kSizes[] = {1, 8, 16, 32};
    for (int bit = 0; bit < 4; ++bit)
        if (caps & (1 << bit))
            return kSizes[bit];
    return 0;
}

} // namespace ids

namespace {

constexpr int kHelpContext = 36018;
// Library codes.
constexpr std::int32_t kDirOutput = 0xF0002;
// Goes into the Direction of an exchange entry. kDioInput and kDioOutput are a separate pair,
// passed to IOSingleConfig in its range argument.
constexpr std::int32_t kDirInput = 0xF0001;
constexpr std::int32_t kRefSingle = 0x50001;
constexpr std::int32_t kRefDifferential = 0x50002;
constexpr std::int32_t kRefGround = 0x60001;
constexpr std::int32_t kTrigChannelStandard = 0x70001;
constexpr std::int32_t kTrigSoftware = 0x80001;
// The row index of counterModes() is added to this code, so mode 2 becomes 0xE0003.
constexpr std::int32_t kCounterModeBase = 0xE0001;
constexpr std::int32_t kDioInput = 0xD0001;
constexpr std::int32_t kDioOutput = 0xD0002;
constexpr std::int32_t kUnitAny = 0x170003;
constexpr std::int32_t kCapsOutputMode = 1 << 4;

bool isDigitalType(std::int32_t type)
{
    return type == ids::kDigitalIO || type == ids::kDigitalOut || type == ids::kDigitalIn;
}

struct RangeInfo {
    std::int32_t unit = 0;
    double min = 0, max = 0;
    std::int32_t maxData = 0;
};

// The answer tells whether the library has the query, not what the call returned. On false, info
// keeps its zeros, and callers that set limits leave the pin alone.
bool queryRange(int d, int s, int range, RangeInfo& info)
{
    if (!MeIds().QueryRangeInfo)
        return false;
    MeIds().QueryRangeInfo(d, s, range, &info.unit, &info.min, &info.max, &info.maxData);
    return true;
}

// The three numbers belong together: exchange hands them to the conversion functions as a set, so
// limits from one range with the raw maximum of another would scale wrongly.
void applyRange(TPin& pin, const RangeInfo& info)
{
    pin.Min = info.min;
    pin.Max = info.max;
    pin.DriverData[ids::kMaxRawInt] = info.maxData;
}

// The lists of the dialog rows, made once.
const std::vector<AnsiString>& outputModes()
{
    // The index is kept in OutputMode and picks a code from kModeCodes in ConfigureChannels, so
    // both lists need the same order.
    static const std::vector<AnsiString> items = {"SINK", "SOURCE", "HIGH IMPEDANCE"};
    return items;
}
const std::vector<AnsiString>& directions()
{
    static const std::vector<AnsiString> items = {"INPUT", "OUTPUT"};
    return items;
}
const std::vector<AnsiString>& counterModes()
{
    static const std::vector<AnsiString> items = {
        "MODE 0: INTERRUPT ON TERMINAL COUNT", "MODE 1: HARDWARE RETRIGGERABLE ONE-SHOT",
        "MODE 2: RATE GENERATOR",             "MODE 3: SQUARE WAVE MODE",
        "MODE 4: SOFTWARE TRIGGERED STROBE",  "MODE 5: HARDWARE TRIGGERED STROBE"};
    return items;
}
const std::vector<AnsiString>& clockSources()
{
    static const std::vector<AnsiString> items = {"EXTERNAL", "INTERNAL 1MHZ", "INTERNAL 10MHZ",
                                                  "INTERNAL PREVIOUS"};
    return items;
}

AnsiString fixed2(double v)
{
    return MachineNumberText(v, std::chars_format::fixed, 2);
}

// The port's name for a chosen subdevice of a type.
AnsiString subdevicePortName(int subdevice, std::int32_t type)
{
    const char* name = ids::TypeName(type);
    return "SUBDEVICE " + std::to_string(subdevice) +
           (*name ? AnsiString(": ") + name : AnsiString("; NOT SUPPORTED"));
}

} // namespace

// ---- port

void TIDSPort::Create()
{
    inherited::Create();
    Name = "Not defined";
    SetIsInput(true);
    AddPin("Not defined", "nc", 0, kHigh, false);
}

// Replaces the pins to suit a subdevice type. A counter gets four fixed pins whatever its channel
// count; other types get one pin per channel, and a count of 0 adds none.
void TIDSPort::Rebuild(std::int32_t type, int channels)
{
    Type = type;
    RebuildPins(*this, [&] {
        // The last argument lands in the pin's kDigitalByte, by which exchange chooses between a
        // logic level and a scaled value, and editPin between direction and range.
        const auto add = [this](const AnsiString& name, const AnsiString& label, bool output, bool kind,
                                std::uint8_t digital) {
            TPin& pin = AddPin(name, label, 0, kHigh, kind);
            pin.IsOutput = output;
            pin.DriverFlags[ids::kDigitalByte] = digital;
        };
        if (type == ids::kCounter) {
            SetIsInput(false);
            // counterStep addresses these pins by index, 0 to 3 in the order added here, so the
            // order must not change.
            add("COUNT (write)", "CW", true, false, 0);
            add("COUNT (read)", "CR", false, false, 0);
            add("/LOAD", "|LD", true, false, 1);
            add("/RESET", "|RST", true, false, 1);
        } else {
            const bool output = type == ids::kAnalogOut || type == ids::kDigitalOut;
            SetIsInput(!output);
            const bool analog = type == ids::kAnalogOut || type == ids::kAnalogIn;
            const char* name = ids::TypeName(type);
            static const struct {
                std::int32_t type;
                const char* name;
                const char* label;
            } kPins[] = {{ids::kAnalogOut, "ANALOG OUT", "AO"}, {ids::kAnalogIn, "ANALOG IN", "AI"},
                         {ids::kDigitalIO, "DIO", "D"},         {ids::kDigitalOut, "DIGITAL OUT", "DO"},
                         {ids::kDigitalIn, "DIGITAL IN", "DI"}};
            AnsiString pinName, label = "nc";
            for (const auto& p : kPins)
                if (p.type == type) {
                    pinName = AnsiString(p.name) + " ";
                    label = p.label;
                }
            if (!*name)
                pinName = "NOT SUPPORTED ";
            for (int k = 0; k < channels; ++k)
                add(pinName + std::to_string(k), label + std::to_string(k), output, analog,
                    isDigitalType(type) ? 1 : 0);
        }
    });
    if (channels > 0)
        Name += "; CHANNELS: " + std::to_string(channels);
}

// ---- device

void TIDSInterface::Create()
{
    inherited::Create();
    Name = "IDS";
    AddPort<TIDSPort>();
    ClockCode = 0x40004;
    HelpContext = kHelpContext;
    BuildFlatPinList();
}

AnsiString TIDSInterface::BiboName() const
{
    return LangText("Meilhaus\rKarten mit IDS", "Meilhaus\rCards with IDS", "Meilhaus\rCartes avec IDS");
}

bool TIDSInterface::Check()
{
    if (LoadMeIDSLibrary())
        return true;
    ShowDriverMissing("Meilhaus IDS (meIDSmain.dll)");
    return false;
}

// Sends the stored setup to the card and reads back its bus type and subdevice type, so the steps
// go by what the card reports now. The pins are not rebuilt; the loops use the count the port
// already has. Choice 0 is the NONE row and a negative subdevice means none selected, and both
// leave the card alone.
void TIDSInterface::ConfigureChannels()
{
    const MeIdsApi& api = MeIds();
    if (!MeIdsLoaded() || DeviceChoice <= 0 || Subdevice < 0)
        return;
    const int d = LibDevice(), s = Subdevice;
    std::int32_t info[9] = {};
    if (api.QueryInfoDevice)
        api.QueryInfoDevice(d, &info[0], &info[1], &info[2], &info[3], &info[4], &info[5], &info[6], &info[7],
                            &info[8]);
    // exchange chooses its way of calling the library by this value; without the query it is 0.
    BusType = info[4];
    std::int32_t caps = 0, type = 0, subtype = 0;
    if (api.QuerySubdeviceCaps)
        api.QuerySubdeviceCaps(d, s, &caps);
    if (api.QuerySubdeviceType)
        api.QuerySubdeviceType(d, s, &type, &subtype);
    TIDSPort& port = Port();
    port.Type = type;
    const auto config = [&api, d, s](std::int32_t channel, std::int32_t range, std::int32_t reference,
                                     std::int32_t trigChannel, std::int32_t trigType, std::int32_t trigEdge,
                                     std::int32_t flags) {
        if (api.IOSingleConfig)
            api.IOSingleConfig(d, s, channel, range, reference, trigChannel, trigType, trigEdge, flags);
    };
    const int count = port.GetPinCount();
    // The trigger of a run start is the run's: the stored trigger fields stay as they were read.
    if (type == ids::kAnalogOut || type == ids::kAnalogIn) {
        for (int k = 0; k < count; ++k) {
            TPin& pin = port.Pin(k);
            std::int32_t reference = type == ids::kAnalogOut ? kRefGround : kRefSingle;
            // Differential inputs pair channel k with k + count/2 and use the ranges of the even indexes.
            if (type == ids::kAnalogIn && k < count / 2 && pin.DriverFlags[ids::kModeByte] == 1) {
                reference = kRefDifferential;
                // Of 16 inputs, channel 3 is paired with 11. The index is changed in the pin
                // itself, through the reference, so a range of 3 becomes 2 for the query below,
                // for the configuration call and for the pin page later.
                std::int32_t& range = pin.DriverData[ids::kRangeInt];
                if (range == 1)
                    range = 0;
                else if (range == 3)
                    range = 2;
            }
            RangeInfo r;
            if (queryRange(d, s, pin.DriverData[ids::kRangeInt], r))
                applyRange(pin, r);
            config(k, pin.DriverData[ids::kRangeInt], reference, kTrigChannelStandard, kTrigSoftware, 0,
                   ConfigFlags);
        }
    } else if (type == ids::kCounter) {
        if (subtype != ids::kCounter8254)
            return;
        config(0, kCounterModeBase + CounterMode, ClockCode, kTrigChannelStandard, 0, 0, 0);
    } else if (isDigitalType(type)) {
        const int group = ids::GroupSize(caps);
        static const std::int32_t kModeCodes[] = {0xD0004, 0xD0005, 0xD0003};
        for (int k = 0; k < count; ++k) {
            const TPin& pin = port.Pin(k);
            if (pin.DriverFlags[ids::kDigitalByte] != 1)
                continue;
            if ((caps & kCapsOutputMode) && OutputMode >= 0 && OutputMode <= 2)
                config(0, kModeCodes[OutputMode], 0, 0, 0, 0, 0);
            if (group > 0)
                config(k / group, pin.IsOutput ? kDioOutput : kDioInput, 0, 0, 0, 0, 0);
        }
    }
}

// ConfigureChannels runs before the inherited start so that type, bus and limits are known when
// the first step comes; without the library it returns at once. The edge detectors forget the last
// run, so an old level cannot make an edge.
void TIDSInterface::SimStart()
{
    Port().Load.Reset();
    Port().Reset.Reset();
    Inert = !Check();
    ConfigureChannels();
    inherited::SimStart();
}

void TIDSInterface::MachEsJetzt()
{
    TIDSPort& port = Port();
    if (!MeIdsLoaded() || DeviceChoice <= 0 || Subdevice < 0 || port.Busy || Busy)
        return;
    if (port.Type == ids::kCounter) {
        counterStep();
        return;
    }
    if (port.Type == ids::kInterrupt)
        return;
    exchange();
}

// Fills one entry per pin, hands the entries to the library in the way the bus type asks for and
// copies the inputs back. Entry index, channel number and pin index are the same k throughout. A
// bus type other than PCI or USB transfers nothing, and the pins keep their values.
void TIDSInterface::exchange()
{
    const MeIdsApi& api = MeIds();
    TIDSPort& port = Port();
    const int count = port.GetPinCount();
    std::vector<MeIOSingleEntry> entries(std::size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k) {
        const TPin& pin = port.Pin(k);
        MeIOSingleEntry& e = entries[std::size_t(k)];
        e.Device = LibDevice();
        e.Subdevice = Subdevice;
        e.Channel = k;
        e.Direction = pin.IsOutput ? kDirOutput : kDirInput;
        if (pin.DriverFlags[ids::kDigitalByte] == 1) {
            e.Flags = 1;
            if (pin.IsOutput)
                e.Value = pin.IsHigh() ? 1 : 0;
        } else if (pin.IsOutput && api.UtilityPhysicalToDigital) {
            // Uses the limits and raw maximum last taken from the card; the input branch below
            // converts back with the same three numbers.
            api.UtilityPhysicalToDigital(double(pin.Min), double(pin.Max), pin.DriverData[ids::kMaxRawInt],
                                         double(pin.GetValue()), &e.Value);
        }
    }
    if (!api.IOSingle)
        return;
    // A subdevice of 72 lines goes out as 32, 32 and 8 entries.
    if (BusType == ids::kBusPci) {
        // At most 32 entries per call; a longer subdevice takes several calls.
        for (int first = 0; first < count; first += ids::kMaxEntries)
            api.IOSingle(entries.data() + first, std::min(ids::kMaxEntries, count - first), 0);
    } else if (BusType == ids::kBusUsb) {
        // Over USB the entries go singly with a pause of 0.1 ms after each. A return in the middle
        // also skips the copying of inputs, so no pin gets a value that was not read. A stop after
        // the last entry changes nothing, as the exchange is complete by then.
        for (int k = 0; k < count; ++k) {
            api.IOSingle(&entries[std::size_t(k)], 1, 0);
            port.WaitMs(0.1);
            // The run stopped during the pause, or the device left it: the rest is not exchanged.
            if (!port.Running && k + 1 < count)
                return;
        }
    } else {
        return;
    }
    for (int k = 0; k < count; ++k) {
        TPin& pin = port.Pin(k);
        if (pin.IsOutput)
            continue;
        const MeIOSingleEntry& e = entries[std::size_t(k)];
        if (pin.DriverFlags[ids::kDigitalByte] == 1) {
            pin.SetLogic(e.Value & 1);
        } else if (api.UtilityDigitalToPhysical) {
            double physical = 0;
            api.UtilityDigitalToPhysical(double(pin.Min), double(pin.Max), pin.DriverData[ids::kMaxRawInt],
                                         e.Value, 0, 0.0, &physical);
            pin.SetValue(Extended(physical));
        }
    }
}

void TIDSInterface::writeCounter(std::int32_t value)
{
    MeIOSingleEntry e;
    e.Device = LibDevice();
    e.Subdevice = Subdevice;
    e.Channel = 0;
    e.Direction = kDirOutput;
    e.Value = value;
    if (MeIds().IOSingle)
        MeIds().IOSingle(&e, 1, 0);
}

// Does one thing per step: a reset, else a load, else a read. The count pin therefore keeps its
// old value in a step that resets or loads.
void TIDSInterface::counterStep()
{
    TIDSPort& port = Port();
    if (port.GetPinCount() < 4)
        return;
    // Edges of this run only: the first level of /LOAD and /RESET is remembered, not acted on.
    if (port.Reset.Feed(port.Pin(3).IsHigh()) == RunEdge::Falling) {
        if (MeIds().IOResetSubdevice)
            MeIds().IOResetSubdevice(LibDevice(), Subdevice, 0);
        // After the reset the counter is set to the top of its 16-bit range. Load is not fed in
        // this step, so a /LOAD that falls together with /RESET is noticed in the next step,
        // provided it is still low.
        writeCounter(65535);
        return;
    }
    if (port.Load.Feed(port.Pin(2).IsHigh()) == RunEdge::Falling) {
        // The value is cut to 16 bits after rounding: 70000 becomes 4464 and 65536 becomes 0.
        writeCounter(std::int32_t(RoundEven(port.Pin(0).GetValue()) & 0xFFFF));
        return;
    }
    MeIOSingleEntry e;
    e.Device = LibDevice();
    e.Subdevice = Subdevice;
    e.Channel = 0;
    e.Direction = kDirInput;
    if (!MeIds().IOSingle)
        return;
    MeIds().IOSingle(&e, 1, 0);
    port.Pin(1).SetValue(Extended(e.Value));
}

// The device's 16 numbers come before the inherited record. readFromStream lists the same fields
// in the same order, so a field added to one list has to go to the same place in the other.
void TIDSInterface::writeToStream(TWriter& writer)
{
    for (std::int32_t v : {DeviceChoice, Subdevice, Dir[0], Dir[1], Dir[2], Dir[3], OutputMode, CounterMode,
                           ClockCode, ClockRow, Reserved, TriggerChannel, TriggerType, TriggerEdge, ConfigFlags,
                           SingleFlags})
        writer.WriteInteger(v);
    inherited::writeToStream(writer);
}

void TIDSInterface::readFromStream(TReader& reader)
{
    for (std::int32_t* v : {&DeviceChoice, &Subdevice, &Dir[0], &Dir[1], &Dir[2], &Dir[3], &OutputMode,
                            &CounterMode, &ClockCode, &ClockRow, &Reserved, &TriggerChannel, &TriggerType,
                            &TriggerEdge, &ConfigFlags, &SingleFlags})
        *v = reader.ReadInteger();
    inherited::readFromStream(reader);
    // The device as it was stored, configuration notes and ranges included: a read (an opened project, a
    // paste, a library entry, Cancel's restore) configures nothing; the next run start configures the card.
    std::int32_t type = 0, subtype = 0;
    // Asks for the type alone and changes nothing on the card. Without the library or a chosen
    // subdevice the type becomes 0 until ConfigureChannels can ask again.
    if (MeIdsLoaded() && DeviceChoice > 0 && Subdevice >= 0 && MeIds().QuerySubdeviceType)
        MeIds().QuerySubdeviceType(LibDevice(), Subdevice, &type, &subtype);
    Port().Type = type;
    // The port is named by its subdevice, as the page names it (a port's stored name is not read).
    if (MeIdsLoaded() && DeviceChoice > 0 && Subdevice >= 0)
        Port().Name = subdevicePortName(Subdevice, Port().Type);
}

// ---- dialog

int TIDSInterface::ShowConfigDialog()
{
    // getKonfigData already said so when the library is missing.
    int result = kPropCancel;
    if (MeIdsLoaded())
        result = inherited::ShowConfigDialog();
    // The rows belong to the closed dialog. With the pointers null, editPin falls back on the
    // stored device and subdevice, and setVisibility and setCaption return early.
    m_deviceRow = m_subdeviceRow = m_outModeRow = m_counterModeRow = m_clockRow = nullptr;
    m_dirRows = {};
    return result;
}

void TIDSInterface::getKonfigData()
{
    m_deviceRow = m_subdeviceRow = m_outModeRow = m_counterModeRow = m_clockRow = nullptr;
    m_dirRows = {};
    if (!Check())
        return;
    inherited::getKonfigData();
    if (!Dialog)
        return;
    const MeIdsApi& api = MeIds();
    std::vector<AnsiString> devices{"NONE"};
    std::int32_t n = 0;
    if (api.QueryNumberDevices)
        api.QueryNumberDevices(&n);
    // NONE takes row 0, so device d stands in row d + 1, and the handlers subtract 1 from the row
    // index to get the library's device. The limit of 1000 bounds the list if the library reports
    // an absurd count.
    for (int d = 0; d < n && d < 1000; ++d) {
        char name[256] = {};
        if (api.QueryNameDevice)
            api.QueryNameDevice(d, name, 255, 100);
        name[255] = '\0';
        devices.push_back("DEVICE " + std::to_string(d) + ": " + name);
    }
    m_deviceRow = Dialog->AddComboRow("Device", DeviceChoice, devices, 300);
    m_subdeviceRow = Dialog->AddComboRow("Subdevice", Subdevice, {}, 300);
    m_outModeRow = Dialog->AddComboRow("Mode", OutputMode, outputModes(), 300);
    for (int i = 0; i < 4; ++i)
        m_dirRows[std::size_t(i)] =
            Dialog->AddComboRow("Dir" + std::to_string(i), Dir[std::size_t(i)], directions(), 300);
    m_counterModeRow = Dialog->AddComboRow("Mode", CounterMode, counterModes(), 300);
    m_clockRow = Dialog->AddComboRow("Clock source", ClockRow, clockSources(), 300);
    fillSubdevices();
    m_subdeviceRow->ItemIndex = Subdevice;
    // Holds the subdevice last chosen for each device row, while m_portStandsFor is the pair the
    // pins were built for. Both start with the stored choice, so going to another device and
    // straight back finds the pair unchanged, and no rebuild discards the pins' ranges and modes.
    m_chosenSubdevice = {{DeviceChoice, Subdevice}};
    m_portStandsFor = {DeviceChoice, Subdevice};
    m_chosenClock = ClockCode;

    m_deviceRow->OnChange = [this](TProp&) {
        fillSubdevices();
        // The subdevice chosen for this device on the page comes back, and the port stands for it again.
        const auto chosen = m_chosenSubdevice.find(m_deviceRow->ItemIndex);
        const int s = chosen != m_chosenSubdevice.end() ? chosen->second : -1;
        m_subdeviceRow->ItemIndex = s >= 0 && s < int(m_subdeviceRow->Items.size()) ? s : -1;
        if (m_subdeviceRow->ItemIndex >= 0 &&
            m_portStandsFor != std::pair{m_deviceRow->ItemIndex, m_subdeviceRow->ItemIndex})
            rebuildPort();
        else
            setVisibility();
    };
    m_subdeviceRow->OnChange = [this](TProp&) {
        m_chosenSubdevice[m_deviceRow->ItemIndex] = m_subdeviceRow->ItemIndex;
        rebuildPort();
    };
    m_clockRow->OnChange = [this](TProp&) {
        const int i = m_clockRow->ItemIndex;
        // m_clockCodes runs parallel to the row's lines. The pick is also kept in m_chosenClock,
        // which setVisibility looks for when it refills the list.
        if (Port().Type == ids::kCounter && i >= 0 && i < int(m_clockCodes.size()))
            ClockCode = m_chosenClock = m_clockCodes[std::size_t(i)];
    };
    setVisibility();
    MeShowPorts(*this);
    PinEditor().OnConfigure = [this](TPinEdit& editor) {
        if (TPin* pin = editor.CurrentPin())
            editPin(*pin);
    };
}

void TIDSInterface::setCaption()
{
    if (!Dialog || !m_deviceRow)
        return;
    const int i = m_deviceRow->ItemIndex;
    Dialog->Caption = i > 0 && i < int(m_deviceRow->Items.size()) ? "IDS " + m_deviceRow->Items[std::size_t(i)]
                                                                   : AnsiString("Meilhaus IDS");
}

// With NONE chosen, d is -1, no query is made and the list ends up empty. Interrupt and unknown
// subdevices are listed too, so that the row index stays equal to the library's subdevice index.
void TIDSInterface::fillSubdevices()
{
    const MeIdsApi& api = MeIds();
    std::vector<AnsiString> items;
    const int d = m_deviceRow->ItemIndex - 1;
    std::int32_t n = 0;
    if (d >= 0 && api.QueryNumberSubdevices)
        api.QueryNumberSubdevices(d, &n);
    for (int s = 0; s < n && s < 1000; ++s) {
        AnsiString text = "SUBDEVICE " + std::to_string(s);
        std::int32_t type = 0, subtype = 0, channels = 0;
        if (api.QuerySubdeviceType)
            api.QuerySubdeviceType(d, s, &type, &subtype);
        if (*ids::TypeName(type))
            text += AnsiString(": ") + ids::TypeName(type);
        else if (type == ids::kInterrupt)
            text += "; IRQ";
        else
            text += "; UNKNOWN";
        if (api.QueryNumberChannels)
            api.QueryNumberChannels(d, s, &channels);
        if (channels > 0)
            text += "; CHANNELS: " + std::to_string(channels);
        items.push_back(text);
    }
    m_subdeviceRow->Items = items;
}

void TIDSInterface::rebuildPort()
{
    const MeIdsApi& api = MeIds();
    const int d = m_deviceRow->ItemIndex - 1, s = m_subdeviceRow->ItemIndex;
    if (d >= 0 && s >= 0) {
        std::int32_t type = 0, subtype = 0, channels = 0;
        if (api.QuerySubdeviceType)
            api.QuerySubdeviceType(d, s, &type, &subtype);
        if (api.QueryNumberChannels)
            api.QueryNumberChannels(d, s, &channels);
        // A count the port cannot hold is a library fault; the port keeps what a stored record may hold.
        channels = std::clamp(channels, 0, 4096);
        Port().Rebuild(type, channels);
        m_portStandsFor = {m_deviceRow->ItemIndex, s};
        RangeInfo r;
        // Gives the pins the limits of range 0 to start with. The raw maximum is not stored here;
        // applyRange brings it later, in ApplyConfig or at run start.
        if (queryRange(d, s, 0, r))
            for (auto& pin : Port().Pins) {
                pin->Min = r.min;
                pin->Max = r.max;
            }
    }
    setVisibility();
    BuildFlatPinList();
    MeShowPorts(*this);
}

// Does more than show and hide: it also refills the clock list, may change ClockCode and renames
// the port. The optional rows start out hidden, so a type without a branch below shows none of
// them.
void TIDSInterface::setVisibility()
{
    if (!Dialog || !m_deviceRow)
        return;
    const MeIdsApi& api = MeIds();
    for (TComboProp* row : {m_outModeRow, m_dirRows[0], m_dirRows[1], m_dirRows[2], m_dirRows[3],
                            m_counterModeRow, m_clockRow})
        row->Shown = false;
    const int d = m_deviceRow->ItemIndex - 1, s = m_subdeviceRow->ItemIndex;
    const bool chosen = d >= 0 && s >= 0;
    if (chosen) {
        std::int32_t type = 0, subtype = 0, caps = 0;
        if (api.QuerySubdeviceType)
            api.QuerySubdeviceType(d, s, &type, &subtype);
        if (api.QuerySubdeviceCaps)
            api.QuerySubdeviceCaps(d, s, &caps);
        TIDSPort& port = Port();
        const int n = port.GetPinCount();
        if (type == ids::kDigitalIO) {
            switch (ids::GroupSize(caps)) {
            case 1:
                if (LayoutFixed())
                    break;
                for (auto& pin : port.Pins) {
                    pin->Configurable = true;
                    pin->IsOutput = false;
                }
                break;
            case 8: {
                static const char* const kCaptions[] = {"DIR  0..7", "DIR  8..15", "DIR 16..23", "DIR 24..31"};
                // A row appears when the port has lines in its group: 24 lines show three rows,
                // because 24 is above 16 but not above 24. The first row is shown whatever the
                // count.
                for (int g = 0; g < 4; ++g)
                    if (g == 0 || n > 8 * g) {
                        m_dirRows[std::size_t(g)]->Shown = true;
                        m_dirRows[std::size_t(g)]->RowCaption = kCaptions[g];
                    }
                break;
            }
            case 16:
                m_dirRows[0]->Shown = true;
                m_dirRows[0]->RowCaption = "DIR  0..15";
                if (n > 16) {
                    m_dirRows[1]->Shown = true;
                    m_dirRows[1]->RowCaption = "DIR 16..31";
                }
                break;
            case 32:
                m_dirRows[0]->Shown = true;
                m_dirRows[0]->RowCaption = "DIR 0..31";
                break;
            default:
                break;
            }
        } else if (type == ids::kDigitalOut) {
            m_outModeRow->Shown = (caps & kCapsOutputMode) != 0;
        } else if (type == ids::kCounter && subtype == ids::kCounter8254) {
            m_counterModeRow->Shown = true;
            // For a counter the low capability bits name clock sources, not group sizes. Bits 3
            // and 1 set give the lines EXTERNAL and INTERNAL 1MHz with the codes 0x40004 and
            // 0x40002. The row index thus has no fixed meaning, and m_clockCodes translates it.
            static const struct {
                int bit;
                const char* text;
                std::int32_t code;
            } kSources[] = {{3, "EXTERNAL", 0x40004},
                            {1, "INTERNAL 1MHz", 0x40002},
                            {2, "INTERNAL 10MHz", 0x40003},
                            {0, "PREVIOUS", 0x40001}};
            std::vector<AnsiString> items;
            m_clockCodes.clear();
            for (const auto& src : kSources)
                if (caps & (1 << src.bit)) {
                    items.push_back(src.text);
                    m_clockCodes.push_back(src.code);
                }
            m_clockRow->Items = items;
            m_clockRow->Shown = true;
            // The source last chosen stays chosen when the card offers it; otherwise the first one.
            const auto it = std::find(m_clockCodes.begin(), m_clockCodes.end(), m_chosenClock);
            m_clockRow->ItemIndex = it != m_clockCodes.end() ? int(it - m_clockCodes.begin()) : 0;
            // A fallback goes into ClockCode but not into m_chosenClock, so the user's source
            // returns when a subdevice selected later offers it. If the card offers no source,
            // ClockCode stays as it was.
            if (it != m_clockCodes.end())
                ClockCode = *it;
            else if (!m_clockCodes.empty())
                ClockCode = m_clockCodes.front();
        }
        port.Name = subdevicePortName(s, type);
    }
    if (LayoutFixed()) {
        // The device, subdevice and directions lay the port out.
        for (TComboProp* row :
             {m_deviceRow, m_subdeviceRow, m_dirRows[0], m_dirRows[1], m_dirRows[2], m_dirRows[3]})
            row->Shown = false;
    }
    setCaption();
    Dialog->PinBtnEnabled = chosen;
    Dialog->FitToRows();
}

void TIDSInterface::ApplyConfig()
{
    inherited::ApplyConfig();
    m_deviceRow = m_subdeviceRow = m_outModeRow = m_counterModeRow = m_clockRow = nullptr;
    m_dirRows = {};
    if (MeIdsLoaded() && DeviceChoice > 0 && Subdevice >= 0) {
        const int d = LibDevice(), s = Subdevice;
        TIDSPort& port = Port();
        if (port.Type == ids::kAnalogIn) {
            for (auto& pin : port.Pins) {
                RangeInfo r;
                if (queryRange(d, s, pin->DriverData[ids::kRangeInt], r))
                    applyRange(*pin, r);
            }
        } else if (port.Type == ids::kDigitalIO && !LayoutFixed()) {
            std::int32_t caps = 0;
            if (MeIds().QuerySubdeviceCaps)
                MeIds().QuerySubdeviceCaps(d, s, &caps);
            const int group = ids::GroupSize(caps);
            if (group > 1)
                for (std::size_t k = 0; k < port.Pins.size(); ++k) {
                    const std::size_t g = k / std::size_t(group);
                    if (g < Dir.size())
                        port.Pins[k]->IsOutput = Dir[g] == 1;
                }
        }
    }
    BuildFlatPinList();
}

void TIDSInterface::editPin(TPin& pin)
{
    const MeIdsApi& api = MeIds();
    // While the device dialog is open its rows may show a choice not yet accepted, and the ranges
    // offered must be those of that subdevice.
    const int d = m_deviceRow ? m_deviceRow->ItemIndex - 1 : LibDevice();
    const int s = m_subdeviceRow ? m_subdeviceRow->ItemIndex : Subdevice;
    TPropPage page;
    page.Caption = pin.Name;
    page.HelpContext = kHelpContext;
    page.ShowPinBtn = false;
    int direction = pin.IsOutput ? 1 : 0;
    int range = pin.DriverData[ids::kRangeInt];
    int mode = pin.DriverFlags[ids::kModeByte];
    const bool digital = pin.DriverFlags[ids::kDigitalByte] == 1;
    if (digital) {
        // A line's direction moves its pin between the device's outputs and inputs.
        if (LayoutFixed())
            return;
        page.AddComboRow(Translate("Richtung"), direction, directions(), 200);
    } else {
        std::int32_t ranges = 0;
        if (api.QueryNumberRanges && d >= 0 && s >= 0)
            api.QueryNumberRanges(d, s, kUnitAny, &ranges);
        std::vector<AnsiString> items;
        // The list index is the library's range number, so no range may be left out. A span of -10
        // to 10 volts reads "-10.00V ... 10.00V".
        for (int i = 0; i < ranges && i < 1000; ++i) {
            RangeInfo r;
            queryRange(d, s, i, r);
            const AnsiString unit = r.unit == 0x170001 ? "V" : r.unit == 0x170002 ? "A" : " ";
            items.push_back(fixed2(r.min) + unit + " ... " + fixed2(r.max) + unit);
        }
        page.AddComboRow(Translate("Bereich"), range, items, 200);
        const int count = Port().GetPinCount();
        // Differential mode pairs an input of the first half with one of the second, so the row is
        // offered for the first half: of 16 inputs, those with index 0 to 7. Without the row, mode
        // keeps its stored value.
        if (!pin.IsOutput && pin.PinIndex < count / 2)
            page.AddComboRow(Translate("Modus"), mode,
                             {"SINGLE ENDED (all devices)", "DIFFERENTIAL (if supported by device)"}, 200);
    }
    if (page.ShowModal() != kPropOk)
        return;
    if (digital) {
        pin.IsOutput = direction == 1;
        return;
    }
    pin.DriverData[ids::kRangeInt] = range;
    RangeInfo r;
    // If the range cannot be queried, the index is stored all the same and the limits stay as they
    // were until the card is next asked.
    if (d >= 0 && s >= 0 && queryRange(d, s, range, r)) {
        pin.Min = r.min;
        pin.Max = r.max;
    }
    if (!pin.IsOutput)
        pin.DriverFlags[ids::kModeByte] = std::uint8_t(mode);
}

} // namespace mx
