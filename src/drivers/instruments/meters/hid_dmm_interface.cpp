/*
 * Presents a USB multimeter as input pins: the device picks a HID device and a model, and its
 * single port owns the meter that a timer polls during a run. The HID handle travels from the
 * device to the meter, and each newly created meter has to be given it again. Model names map to
 * type codes through one table, which also feeds the dialog and decides on loading whether a saved
 * name is known. An unknown name leaves the port without a meter, and the device then keeps its
 * name and pins.
 */
#include "drivers/instruments/meters/hid_dmm_interface.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/instruments/decoders/meter_text.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(THIDDMMInPort)
MX_CLASS_IMPL(THID_DMM)

namespace {

constexpr int kDmmHelpContext = 36000;

// clang-format off
constexpr HidMeterModelEntry kHidModels[] = {
    {"Multimeter M-3890D USB", 0},
    {"VC920 (@USB via Voltcraft 121598)", 1},
    {"VC960 (@USB via Voltcraft 121598)", 1},
    {"VC820 (@USB via Voltcraft 121598)", 2},
    {"VC840 (@USB via Voltcraft 121598)", 2},
    {"VC940 (@USB via Voltcraft 121598)", 1},
    {"VC1008", 3},
    {"UNI-T UT803", 4},
    {"VC830 (@USB via Voltcraft 120317)", 5},
    {"VC850 (@USB via Voltcraft 120317)", 6},
    {"VC870 (@USB via Voltcraft 120317)", 7},
    {"UNI-T UT803-V2", 8},
    {"UNI-T UT61E", 9},
};
// clang-format on

} // namespace

std::span<const HidMeterModelEntry> HidMeterModelList()
{
    // The span refers to the constant table itself, so it stays valid for the whole program. The
    // names double as saved device names: renaming an entry makes devices stored under the old
    // name load as unknown.
    return kHidModels;
}

// ---- port -------------------------------------------------------------------------------------------------

THIDDMMInPort::~THIDDMMInPort()
{
    // Polling ends before the meter is destroyed, so the timer cannot fire into a dead object.
    if (meter)
        meter->PollTimer().SetEnabled(false);
}

void THIDDMMInPort::Create()
{
    inherited::Create();
    SetIsInput(true);
    FreePins();
    AddPin(LangText("DMM-Kanal", "DMM channel", "Canal DMM"), "Kx", 0, kHigh, true);
    SetIsInput(true);
}

Extended THIDDMMInPort::GetInputValue(int index) const
{
    if (!meter)
        return inherited::GetInputValue(index);
    const int count = meter->KanalAnz();
    if (index >= 0 && index < count)
        return meter->GetKanalWert(index + 1);
    // Channels fill indices 0 to count - 1, so the error pin sits at count: a one-channel meter
    // has its value at 0 and "Error" at 1.
    if (index == count)
        return !meter->ReceiveFlag() || meter_text::Contains(meter->DisplayText(), "O.L") ? kHigh : kLow;
    return inherited::GetInputValue(index);
}

std::int64_t THIDDMMInPort::GetPinTimeStamp(int) const
{
    return GetClock().PerformanceCounter();
}

void THIDDMMInPort::SetHandle(int handle)
{
    inherited::SetHandle(handle);
    // The meter keeps a handle of its own and would go on using the old one if the change were not
    // passed on.
    if (meter)
        meter->SetHandle(handle);
}

void THIDDMMInPort::BuildChannelPins()
{
    // Channel pins come first and "Error" last, the order GetInputValue expects; without a meter
    // only "Error" is added.
    RebuildPins(*this, [this] {
        if (meter)
            for (int i = 0; i < meter->KanalAnz(); ++i)
                AddPin(meter->LongNames.at(std::size_t(i)), meter->ShortNames.at(std::size_t(i)), 0, kHigh,
                       true);
        AddPin("Error", "ERR", 0, kHigh, true);
        SetIsInput(true);
    });
}

// ---- device -----------------------------------------------------------------------------------------------

THID_DMM::~THID_DMM()
{
    if (!Ports.empty() && MeterPort().meter)
        Meter().PollTimer().SetEnabled(false);
}

void THID_DMM::Create()
{
    inherited::Create();
    auto* port = AddPort<THIDDMMInPort>();
    FillModelList(ModelList);
    port->Name = LangText("DMM-Kanäle", "DMM channels", "Canaux DMM");
    // Code 0 agrees with both the initial m_typeCode and the name set below, so the three describe
    // the same model from the start.
    port->meter = CreateMeterModel(0);
    Name = "Multimeter M-3890D USB";
    port->BuildChannelPins();
    OutputCount = 0;
    BuildFlatPinList();
    // Gives the new meter its handle, which is why the meter must be in place before this call.
    UpdatePorts();
    HelpContext = kDmmHelpContext;
}

std::unique_ptr<THIDMultimeter> THID_DMM::CreateMeterModel(int code) const
{
    return CreateHidMeterModel(code);
}

int THID_DMM::ModelTypeOfName(const AnsiString& name) const
{
    for (const auto& m : kHidModels)
        if (name == m.name)
            return m.typeCode;
    // An unlisted name yields 0, which is also the code of "Multimeter M-3890D USB". Callers that
    // must tell the two apart have to search the list first, as readFromStream does.
    return 0;
}

void THID_DMM::FillModelList(std::vector<AnsiString>& list) const
{
    list.clear();
    for (const auto& m : kHidModels)
        list.push_back(m.name);
}

void THID_DMM::replaceModel()
{
    THIDDMMInPort& port = MeterPort();
    // The old meter stops polling before the assignment destroys it. CreateMeterModel must return
    // an object, since the next lines use it untested; the flat pin list is left to the caller.
    if (port.meter)
        port.meter->PollTimer().SetEnabled(false);
    port.meter = CreateMeterModel(m_typeCode);
    port.meter->SetHandle(Handle());
    port.BuildChannelPins();
}

void THID_DMM::SetModelType(int code)
{
    m_typeCode = code;
    m_modelKnown = true;
    replaceModel();
}

void THID_DMM::UpdatePorts()
{
    inherited::UpdatePorts();
    if (!Ports.empty() && MeterPort().meter)
        Meter().SetHandle(Handle());
}

void THID_DMM::SimStart()
{
    THIDInterface::SimStart();
    if (!MeterPort().meter)
        return;
    THIDMultimeter& meter = Meter();
    // The order matters: values are cleared, the adapter is set up, and the receive flag is reset
    // so that "Error" is up until a reading arrives. The pauses hold the caller for 100 + 100 +
    // 200 = 400 ms.
    meter.ZeroValues();
    SleepMs(100);
    meter.InitAdapter();
    meter.SetReceiveFlag(false);
    SleepMs(100);
    meter.RequestTick();
    SleepMs(200);
    // Input that piled up during the set-up is thrown away before polling begins. A negative
    // handle means there is no open device to flush.
    if (meter.Handle() >= 0)
        GetHidBackend().FlushQueue(meter.Handle());
    try {
        meter.PollTimer().SetEnabled(true);
    } catch (const EMMTimer&) {
        // Without a timer the meter is not polled: "Error" stays up.
    }
}

void THID_DMM::SimStop()
{
    // Polling stops before the base class ends the run, the reverse of the order in SimStart.
    if (MeterPort().meter)
        Meter().PollTimer().SetEnabled(false);
    THIDInterface::SimStop();
}

AnsiString THID_DMM::BiboName() const
{
    return LangText("Multimeter\r(USB)", "Multimeter\r(USB)", "Multimètre\r(USB)");
}

void THID_DMM::getKonfigData()
{
    TIOInterface::getKonfigData();
    ListDevices(DeviceList, kAnyId, kAnyId);
    if (DialogModels.empty())
        DialogModels = ModelList;
    // Built in step with DeviceList, so a row number in the dialog is a valid index into both.
    DeviceNames.clear();
    for (const auto& d : DeviceList)
        DeviceNames.push_back(QToAnsi(d.DisplayName));
    if (Dialog) {
        Dialog->Caption = "DMM (USB)";
        Dialog->ShowPinBtn = false;
    }
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    ModelChoice = -1; // a name the list lacks shows no model
    for (int i = 0; i < int(DialogModels.size()); ++i)
        if (DialogModels[std::size_t(i)] == Name)
            ModelChoice = i; // the last match
    // The model can only be chosen outside EditCompiled and EditRunning, while the HID device row
    // below is offered in either state.
    if (Dialog && !EditCompiled && !EditRunning)
        Dialog->AddComboRow(TranslateU("Gerät"), ModelChoice, DialogModels, 250);
    DeviceChoice = FindDevice(Wanted);
    if (Dialog)
        Dialog->AddComboRow(TranslateU("Treiber") + " [HID]", DeviceChoice, DeviceNames, 250);
}

void THID_DMM::ApplyConfig()
{
    // Precedes replaceModel, which passes the current handle to the meter it creates.
    ChooseDevice(DeviceChoice);
    // Covers a call without a prior getKonfigData, when the dialog list has not been filled yet.
    if (DialogModels.empty())
        DialogModels = ModelList;
    if (KnownChoice(ModelChoice, int(DialogModels.size()))) {
        const AnsiString name = DialogModels[std::size_t(ModelChoice)];
        if (!EditCompiled && !EditRunning) {
            m_typeCode = ModelTypeOfName(name);
            m_modelKnown = true;
        }
        Name = name;
    }
    // With an unknown model m_typeCode does not describe the device, so no meter is built from it.
    if (m_modelKnown)
        replaceModel();
    TIOInterface::ApplyConfig();
    BuildFlatPinList();
}

void THID_DMM::writeToStream(TWriter& w)
{
    // Set before the base part is written; afterwards the base call would still have seen the old
    // index.
    BaseAddress = Wanted.DeviceIndex;
    TIOInterface::writeToStream(w);
    WriteWantedIds(w);
}

void THID_DMM::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    ReadWantedIds(r);
    // No type code is read here: the saved name alone determines the model, so it is checked
    // against the list before ModelTypeOfName can fall back to 0.
    if (std::find(ModelList.begin(), ModelList.end(), Name) != ModelList.end()) {
        SetModelType(ModelTypeOfName(Name));
    } else {
        // A model this version does not know keeps its name and pins, and runs no meter.
        THIDDMMInPort& port = MeterPort();
        if (port.meter)
            port.meter->PollTimer().SetEnabled(false);
        port.meter.reset();
        m_modelKnown = false;
    }
    // Needed in both branches, as neither SetModelType nor dropping the meter renews the flat
    // list.
    BuildFlatPinList();
}

void RegisterHidMeterDevices()
{
    RegisterClass<THID_DMM>();
}

} // namespace mx
