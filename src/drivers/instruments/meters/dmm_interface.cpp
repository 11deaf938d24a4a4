/*
 * Presents a serial meter as input pins: the device holds one port, the port owns one meter
 * object, and a pin read fetches the value straight from that meter. In the dialog and on loading,
 * a model name becomes a type code, the code a meter object, and the meter's channel names the
 * pins. Derived devices supply their own name list and name-to-code mapping, and swap in their own
 * port after the base has built one. SetModelType leaves the flat pin list stale, so its callers
 * rebuild it. An unknown model leaves the port without a meter, so the pointer needs testing
 * before use.
 */
#include "drivers/instruments/meters/dmm_interface.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/instruments/decoders/meter_text.h"
#include "drivers/instruments/meters/hid_dmm_interface.h"
#include "drivers/instruments/meters/meter_models.h"
#include "drivers/instruments/meters/serial_meter_classes.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TDMMInPort)
MX_CLASS_IMPL(TDMMStringPort)
MX_CLASS_IMPL(TDMMInterface)
MX_CLASS_IMPL(TDMMStringInterface)
MX_CLASS_IMPL(THygrotecInterface)
MX_CLASS_IMPL(TSartoriusInterface)
MX_CLASS_IMPL(TPCEInterface)
MX_CLASS_IMPL(TTrumeter)

namespace {

constexpr int kDmmHelpContext = 36000;

void StartWatchdog(TSerialMultimeter& meter)
{
    try {
        meter.Watchdog().SetEnabled(true);
    } catch (const EMMTimer&) {
        // Without a timer the meter cannot notice silence; its readings still arrive.
    }
}

} // namespace

// ---- ports ------------------------------------------------------------------------------------------------

TDMMInPort::~TDMMInPort()
{
    // Timers stop before the port is released and the meter is destroyed, so no tick can reach a
    // half-dismantled meter.
    if (meter) {
        meter->StopTimers();
        meter->SetComPort(0);
    }
}

void TDMMInPort::Create()
{
    inherited::Create();
    SetIsInput(true);
    // The single "Kx" pin is a placeholder until setKanalPins replaces it with the channels of a
    // real meter.
    FreePins();
    AddPin(LangText("DMM-Kanal", "DMM channel", "Canal DMM"), "Kx", 0, kHigh, true);
    SetIsInput(true);
}

Extended TDMMInPort::ErrorValue() const
{
    if (!meter)
        return kHigh;
    // The || binds tighter than the ?:, so either condition alone raises the pin: no reading
    // received, or "O.L" anywhere in the display text.
    return !meter->ReceiveFlag() || meter_text::Contains(meter->DisplayText(), "O.L") ? kHigh : kLow;
}

Extended TDMMInPort::GetInputValue(int index) const
{
    if (!meter)
        return inherited::GetInputValue(index);
    // Pins count from 0 but meter channels from 1. With two channels, index 0 reads channel 1,
    // index 1 reads channel 2 and index 2 is the error pin; index 3, which is "$Data" on the
    // string port, goes to the base class.
    const int count = meter->KanalAnz();
    if (index >= 0 && index < count)
        return meter->GetKanalWert(index + 1);
    if (index == count)
        return ErrorValue();
    return inherited::GetInputValue(index);
}

std::int64_t TDMMInPort::GetPinTimeStamp(int) const
{
    return GetClock().PerformanceCounter();
}

void TDMMInPort::setKanalPins()
{
    // The order built here is what GetInputValue relies on: channels first, then "Error" at index
    // KanalAnz(). Both name lists need an entry for each channel, since at() throws on a short
    // one.
    FreePins();
    if (meter)
        for (int i = 0; i < meter->KanalAnz(); ++i)
            AddPin(meter->LongNames.at(std::size_t(i)), meter->ShortNames.at(std::size_t(i)), 0, kHigh, true);
    AddPin("Error", "ERR", 0, kHigh, true);
    SetIsInput(true);
}

void TDMMStringPort::setKanalPins()
{
    inherited::setKanalPins();
    // Appended after the inherited pins so that the channel and error indices stay the same as on
    // the plain port.
    AddPin("$Data", "$D", 0, kHigh, false);
    SetIsInput(true);
}

AnsiString TDMMStringPort::getStringInput(int) const
{
    // The exact comparison is sound because ErrorValue returns one of two constants and never a
    // computed value.
    if (!meter || ErrorValue() == kHigh)
        return "Error";
    return meter->DisplayText();
}

// ---- TDMMInterface ----------------------------------------------------------------------------------------

template <class P>
void TDMMInterface::installPort(const AnsiString& portName, int code, const AnsiString& deviceName)
{
    // The old meter goes first, while its port object still exists. FreePorts then empties the
    // list, which puts the new port at index 0, where MeterPort() looks and casts without a check.
    if (!Ports.empty())
        MeterPort().meter.reset(); // its destructor closes the meter's port
    FreePorts();
    auto* port = AddPort<P>();
    port->Name = portName;
    m_typeCode = code;
    m_modelKnown = true;
    port->meter = CreateMeterModel(code);
    Name = deviceName;
    // Remembered so that KnowsModel accepts the default name even if the list lacks it: a new PCE
    // device is called "PCE", while its list holds only "PCE-910" and "PCE-T390".
    m_newName = deviceName;
    port->setKanalPins();
    BuildFlatPinList();
    // Comes last because it passes the COM number to the meter, which has to be in place by then.
    UpdatePorts();
}

TDMMInterface::~TDMMInterface()
{
    // Ports is empty if Create never ran, and MeterPort() would throw on it. The COM port itself
    // is released later by the port's destructor.
    if (!Ports.empty() && MeterPort().meter)
        Meter().StopTimers();
}

void TDMMInterface::Create()
{
    inherited::Create();
    FillModelList(ModelList);
    installPort<TDMMInPort>(LangText("DMM-Kanäle", "DMM channels", "Canaux DMM"), 0, "M 3610 D");
    HelpContext = kDmmHelpContext;
}

int TDMMInterface::ModelTypeOfName(const AnsiString& name) const
{
    return MeterModelTypeOfName(name);
}

std::unique_ptr<TSerialMultimeter> TDMMInterface::CreateMeterModel(int code) const
{
    return CreateSerialMeterModel(code);
}

void TDMMInterface::FillModelList(std::vector<AnsiString>& list) const
{
    list.clear();
    for (const auto& m : MeterModelList())
        list.push_back(m.name);
}

bool TDMMInterface::KnowsModel(const AnsiString& name) const
{
    return name == m_newName || std::find(ModelList.begin(), ModelList.end(), name) != ModelList.end();
}

void TDMMInterface::SetModelType(int code)
{
    // Takes any code as known, so a device that had no meter gets one again.
    m_typeCode = code;
    m_modelKnown = true;
    TDMMInPort& port = MeterPort();
    // The old meter lets go of the COM port before its successor exists; otherwise the new one
    // could find the port still taken during a run.
    if (port.meter) {
        port.meter->StopTimers();
        port.meter->SetComPort(0);
    }
    port.meter.reset();
    port.meter = CreateMeterModel(code);
    RebuildPins(port, [&] { port.setKanalPins(); });
    // CreateMeterModel must return an object here, as the pointer is used without a test.
    if (Running) {
        // Changed while a run is on: the new model takes over the port at once.
        StartWatchdog(*port.meter);
        port.meter->SetComPort(ComNumber());
    }
}

void TDMMInterface::SelectModel(const AnsiString& name)
{
    // The type is looked up before the name is assigned, and the flat list is rebuilt last because
    // SetModelType only renews the port's own pins.
    SetModelType(ModelTypeOfName(name));
    Name = name;
    BuildFlatPinList();
}

void TDMMInterface::UpdatePorts()
{
    inherited::UpdatePorts();
    if (!Ports.empty() && MeterPort().meter)
        Meter().SetComPort(ComNumber());
}

void TDMMInterface::SimStart()
{
    // Old readings are dropped and the watchdog is armed before the base class starts the run, so
    // values from an earlier run don't pass for new ones.
    if (MeterPort().meter) {
        Meter().ForgetReadings();
        StartWatchdog(Meter());
    }
    inherited::SimStart();
}

void TDMMInterface::SimStop()
{
    inherited::SimStop();
    // Releasing the COM port here frees it between runs; a device with an unknown model has no
    // meter to stop.
    if (MeterPort().meter) {
        Meter().StopTimers();
        Meter().SetComPort(0);
    }
}

AnsiString TDMMInterface::BiboName() const
{
    return LangText("Multimeter\r(COM)", "Multimeter\r(COM)", "Multimètre\r(COM)");
}

void TDMMInterface::sortedListOnce()
{
    // Sorted once and then kept, because SelectedIndex is a position in this list and must mean
    // the same model in getKonfigData and ApplyConfig.
    if (!SortedList.empty())
        return;
    SortedList = ModelList;
    std::sort(SortedList.begin(), SortedList.end());
}

void TDMMInterface::getKonfigData()
{
    sortedListOnce();
    SelectedIndex = -1; // a name the list lacks shows no model
    for (int i = 0; i < int(SortedList.size()); ++i)
        if (SortedList[std::size_t(i)] == Name)
            SelectedIndex = i; // the last match
    // The base part takes the settings snapshot and adds the COM row after the model row.
    TIOInterface::getKonfigData();
    if (Dialog) {
        Dialog->Caption = "DMM (COM)";
        Dialog->ShowPinBtn = false;
    }
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    // The model row is left out while EditCompiled or EditRunning is set, and ApplyConfig ignores
    // the model choice under the same condition.
    if (Dialog && !EditCompiled && !EditRunning)
        Dialog->AddComboRow(TranslateU("Gerät"), SelectedIndex, SortedList, 120);
    addSerialRows();
}

void TDMMInterface::ApplyConfig()
{
    inherited::ApplyConfig();
    sortedListOnce();
    if (!EditCompiled && !EditRunning && KnownChoice(SelectedIndex, int(SortedList.size()))) {
        const AnsiString name = SortedList[std::size_t(SelectedIndex)];
        SetModelType(ModelTypeOfName(name));
        Name = name;
    }
    // Skipped for an unknown model whose row was left unselected, so confirming the dialog does
    // not replace its kept name, code and pins with some other meter.
    if (m_modelKnown)
        SetModelType(m_typeCode);
    BuildFlatPinList();
}

void TDMMInterface::writeToStream(TWriter& w)
{
    // The layout is the TIOInterface part, the type code, then the COM number. readFromStream
    // consumes them in this order, so a change on one side needs the same change on the other.
    TIOInterface::writeToStream(w);
    w.WriteInteger(std::int32_t(m_typeCode));
    w.WriteInteger(std::int32_t(ComNumber()));
}

void TDMMInterface::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    const std::int32_t stored = r.ReadInteger(); // a known model's name gives the type
    // The name outranks the stored number: a PCE device saved as "PCE-T390" gets 35 whatever code
    // the file holds. The test is needed because ModelTypeOfName may fall back to a default and
    // cannot report an unknown name.
    if (KnowsModel(Name)) {
        SetModelType(ModelTypeOfName(Name));
    } else {
        // A model this version does not know keeps its name, code and pins, and runs no meter.
        TDMMInPort& port = MeterPort();
        if (port.meter) {
            port.meter->StopTimers();
            port.meter->SetComPort(0);
        }
        port.meter.reset();
        // Kept so that saving the device again writes the same code back.
        m_typeCode = stored;
        m_modelKnown = false;
    }
    SelectComPort(ReadComNumber(r));
    BuildFlatPinList();
}

// ---- the string device and the families -------------------------------------------------------------------

void TDMMStringInterface::Create()
{
    // The base has already filled ModelList and installed a plain port; installPort discards that
    // port for one with the text pin.
    inherited::Create();
    installPort<TDMMStringPort>(LangText("DMM-Kanäle", "DMM channels", "Canaux DMM"), 0, "M 3610 D");
    HelpContext = kDmmHelpContext;
}

// Hygrosens sensors.
void THygrotecInterface::Create()
{
    inherited::Create();
    FillModelList(ModelList);
    installPort<TDMMInPort>(LangText("Kanäle", "channels", "canaux"), 10, "Hygrometer 8711");
    GeneralHelpTopic = true;
}

int THygrotecInterface::ModelTypeOfName(const AnsiString& name) const
{
    static const std::pair<const char*, int> kList[] = {
        {"Hygrometer 8711", 10},   {"Anemometer 8903", 9},    {"Thermometer 8851", 16},
        {"Manometer 82...", 17},   {"Anemometer 89...", 9},   {"Hygrometer 87...", 10},
        {"Schallpegel 89...", 17}, {"pH/mV-Meter 86...", 17}, {"Thermometer 8856", 18}};
    // Names are compared whole, dots included: "Manometer 82..." gives 17, but "Manometer 8215"
    // matches nothing and gives 10. A name added to FillModelList needs an entry here too, or it
    // silently becomes type 10.
    for (const auto& [n, code] : kList)
        if (name == n)
            return code;
    return 10;
}

void THygrotecInterface::FillModelList(std::vector<AnsiString>& list) const
{
    list = {"Hygrometer 8711",   "Anemometer 8903",   "Thermometer 8851",
            "Manometer 82...",   "Anemometer 89...",  "Hygrometer 87...",
            "Schallpegel 89...", "pH/mV-Meter 86...", "Thermometer 8856"};
}

void THygrotecInterface::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        Dialog->Caption = "Hygrosens";
}

AnsiString THygrotecInterface::BiboName() const
{
    return LangText("HYGROSENS\rMessgeräte", "HYGROSENS\rmeter", "HYGROSENS\rvumètre");
}

// Sartorius scale.
void TSartoriusInterface::Create()
{
    inherited::Create();
    FillModelList(ModelList);
    installPort<TDMMInPort>(LangText("Sartorius-Waage", "Sartorius scales", "Balances Sartorius"), 12,
                            LangText("Sartorius-Waage", "Sartorius scale", "Balance Sartorius"));
    HelpContext = 18765;
}

int TSartoriusInterface::ModelTypeOfName(const AnsiString&) const
{
    // The name is ignored because it depends on the language in which the device was created.
    return 12;
}

void TSartoriusInterface::FillModelList(std::vector<AnsiString>& list) const
{
    list = {"Sartorius-Waage"};
}

void TSartoriusInterface::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        Dialog->Caption = "Sartorius";
}

AnsiString TSartoriusInterface::BiboName() const
{
    return LangText("Sartorius-Waage", "Sartorius-Scales", "Balances Sartorius");
}

// PCE handheld instruments.
void TPCEInterface::Create()
{
    inherited::Create();
    FillModelList(ModelList);
    installPort<TDMMStringPort>(LangText("DMM-Kanäle", "DMM channels", "Canaux DMM"), 34, "PCE");
}

int TPCEInterface::ModelTypeOfName(const AnsiString& name) const
{
    // The default name "PCE" also lands on 34, the same type as "PCE-910".
    return name == "PCE-T390" ? 35 : 34;
}

void TPCEInterface::FillModelList(std::vector<AnsiString>& list) const
{
    list = {"PCE-910", "PCE-T390"};
}

void TPCEInterface::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        Dialog->Caption = "PCE";
}

AnsiString TPCEInterface::BiboName() const
{
    return LangText("PCE\rMessgeräte", "PCE\rmeter", "PCE\rvumètre");
}

// Trumeter panel meters.
void TTrumeter::Create()
{
    inherited::Create();
    FillModelList(ModelList);
    installPort<TDMMInPort>("Trumeter", 25, "DPM822");
}

int TTrumeter::ModelTypeOfName(const AnsiString&) const
{
    // Both listed models share one type, so choosing between them changes the device name but not
    // the kind of meter created.
    return 25;
}

void TTrumeter::FillModelList(std::vector<AnsiString>& list) const
{
    list = {"DPM812", "DPM822"};
}

void TTrumeter::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        Dialog->Caption = "Trumeter";
}

AnsiString TTrumeter::BiboName() const
{
    return "Trumeter\rpanel meter";
}

void RegisterMeterDevices()
{
    // One call covers the whole group, including the USB multimeter and the serial meter classes.
    RegisterSerialDevices();
    RegisterClass<TDMMInterface>();
    RegisterClass<TDMMStringInterface>();
    RegisterClass<THygrotecInterface>();
    RegisterClass<TSartoriusInterface>();
    RegisterClass<TPCEInterface>();
    RegisterClass<TTrumeter>();
    RegisterHidMeterDevices();
    RegisterSerialMeterClasses();
}

} // namespace mx
