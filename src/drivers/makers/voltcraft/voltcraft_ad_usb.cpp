/*
 * Drives both Voltcraft boxes with one set of code; a model record supplies the control's name and
 * class id and the numbers of its properties and close method. The device owns the control and
 * lends it to its ports, together with box number and model, through UpdatePorts. Run start opens
 * the box, and only if that succeeds do later steps reach the ports, one port at a time. Each port
 * then moves all its channels between its pins and the control.
 */
#include "drivers/makers/voltcraft/voltcraft_ad_usb.h"

#include "core/property_page.h"
#include "core/translation.h"
#include "io/control_device.h"
#include "io/device_helpers.h"

namespace mx {

MX_CLASS_IMPL(TVoltcraftPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB3_AInPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB3_AOutPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB3_DinPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB3_DoutPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB4_AInPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB4_AOutPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB4_DinPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB4_DoutPort)
MX_CLASS_IMPL(TVoltcraft_AD_USB3)
MX_CLASS_IMPL(TVoltcraft_AD_USB4)

namespace {

constexpr int kOpen = 1;
constexpr double kWait = 3;

// The last three numbers are the analogue property, the digital property and the close method; -1
// means that run stop makes no close call.
const VoltcraftModel kAdUsb3{"AD_USB2XX", "{3FA65AAD-3DF5-4D30-8FA7-799205B01C91}", 13, 14, 12};
const VoltcraftModel kAdUsb4{"AD_USB", "{A65DC4E4-C4EE-11D3-B92D-F8F51A18FC47}", 10, 8, -1};

// Adds count pins numbered from 0: label "AI" with count 8 gives AI0 to AI7, all with the same
// range.
void addNumbered(TIOPort& port, const AnsiString& name, const char* label, int count, Extended min, Extended max)
{
    for (int n = 0; n < count; ++n)
        port.AddPin(name + std::to_string(n), label + std::to_string(n), min, max, false);
}

} // namespace

// ---- ports ----

void TVoltcraft_AD_USB3_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analog IN", "Analogue IN", "Analogique IN");
    SetIsInput(true);
    addNumbered(*this, Name, "AI", 8, -10.0L, 10.0L);
}

// Reads all eight channels in one turn, so the pauses alone take 8 x 3 = 24 ms of the step.
void TVoltcraft_AD_USB3_AInPort::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        for (int channel = 0; channel < 8; ++channel) {
            Pin(channel).SetValue(CtlNumber(Karte->Get(Model->analogValue, {CtlI16(Box), CtlI16(channel)})));
            WaitMs(kWait);
        }
    });
}

void TVoltcraft_AD_USB3_AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analog OUT", "Analogue OUT", "Analogique OUT");
    SetIsInput(false);
    addNumbered(*this, Name, "AO", 2, -10.0L, 10.0L);
}

// Writes both channels on every turn, whether or not their pins changed.
void TVoltcraft_AD_USB3_AOutPort::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        for (int channel = 0; channel < 2; ++channel) {
            Karte->Put(Model->analogValue, {CtlI16(Box), CtlI16(channel), CtlF64(double(Pin(channel).GetValue()))});
            WaitMs(kWait);
        }
    });
}

void TVoltcraft_AD_USB3_DinPort::Create()
{
    inherited::Create();
    Name = "Digital IN";
    SetIsInput(true);
    addNumbered(*this, Name, "DI", 8, 0, kHigh);
}

void TVoltcraft_AD_USB3_DinPort::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        const auto v = std::int32_t(CtlNumber(Karte->Get(Model->digitalValue, {CtlI16(Box)})));
        // Only the low eight bits belong to the eight pins; a value of 0x1FF is written as 0xFF.
        WriteWord16(std::uint16_t(v & 0xFF));
        WaitMs(kWait);
    });
}

void TVoltcraft_AD_USB3_DoutPort::Create()
{
    inherited::Create();
    Name = "Digital OUT";
    SetIsInput(false);
    addNumbered(*this, Name, "DO", 8, 0, kHigh);
}

void TVoltcraft_AD_USB3_DoutPort::MachEsJetzt()
{
    if (!Karte)
        return;
    ControlExchange([&] {
        Karte->Put(Model->digitalValue, {CtlI16(Box), CtlI16(ReadWord16())});
        WaitMs(kWait);
    });
}

// ---- device ----

const VoltcraftModel& TVoltcraft_AD_USB3::Model() const
{
    return kAdUsb3;
}

const VoltcraftModel& TVoltcraft_AD_USB4::Model() const
{
    return kAdUsb4;
}

void TVoltcraft_AD_USB3::addPorts()
{
    AddPort<TVoltcraft_AD_USB3_AInPort>();
    AddPort<TVoltcraft_AD_USB3_AOutPort>();
    AddPort<TVoltcraft_AD_USB3_DinPort>();
    AddPort<TVoltcraft_AD_USB3_DoutPort>();
}

void TVoltcraft_AD_USB4::addPorts()
{
    AddPort<TVoltcraft_AD_USB4_AInPort>();
    AddPort<TVoltcraft_AD_USB4_AOutPort>();
    AddPort<TVoltcraft_AD_USB4_DinPort>();
    AddPort<TVoltcraft_AD_USB4_DoutPort>();
}

// The control must exist before UpdatePorts, which hands its pointer to the ports just added.
// Model() and addPorts() are virtual, so this one body also builds the AD-USB 4 with its own
// control and port classes.
void TVoltcraft_AD_USB3::Create()
{
    inherited::Create();
    Control = CreateControl(Model().control, Model().classId);
    Name = Beschriftung();
    addPorts();
    UpdatePorts();
    BuildFlatPinList();
}

// Control, box number and model are handed out again after loading, for whatever ports and base
// address the stream left behind.
void TVoltcraft_AD_USB3::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    UpdatePorts();
    BuildFlatPinList();
}

int TVoltcraft_AD_USB3::ShowConfigDialog()
{
    return ShowControlDeviceDialog(*this, Control != nullptr, false);
}

void TVoltcraft_AD_USB3::getKonfigData()
{
    inherited::getKonfigData();
    ListDevicePorts(*this);
    if (Dialog)
        Dialog->AddSpinRow(TranslateU("Gerät") + " #", BaseEdit, 0, 126, 50);
}

// The ports keep their own copy of the box number, so UpdatePorts must follow the change of the
// base address.
void TVoltcraft_AD_USB3::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    UpdatePorts();
    BuildFlatPinList();
}

// The ports borrow the control's raw pointer while the device keeps ownership. It is null when no
// control could be created, and the ports then do nothing.
void TVoltcraft_AD_USB3::UpdatePorts()
{
    inherited::UpdatePorts();
    for (auto& port : Ports)
        if (auto* p = dynamic_cast<TVoltcraftPort*>(port.get())) {
            p->Karte = Control.get();
            p->Box = BaseAddress;
            p->Model = &Model();
        }
}

// Opens the box and starts the ports only if the control reports success. Opened is cleared first,
// so a failed open leaves the device idle for the whole run.
void TVoltcraft_AD_USB3::SimStart()
{
    if (!Control)
        return;
    NextPort = 0;
    Opened = false;
    ControlExchange([&] { Opened = CtlTrue(Control->Call(kOpen, {CtlI16(BaseAddress)})); });
    if (!Opened)
        return;
    // Makes the ports use the box number that was just opened.
    UpdatePorts();
    inherited::SimStart();
}

// Does nothing unless run start opened the box. The inherited stop comes before the close call, so
// it still finds the box open.
void TVoltcraft_AD_USB3::SimStop()
{
    if (!Control || !Opened)
        return;
    inherited::SimStop();
    if (Model().close >= 0)
        ControlExchange([&] { Control->Call(Model().close); });
    Opened = false;
}

// Serves the next port in turn. While one port is busy the whole step is skipped without advancing
// NextPort, so no port loses its turn.
void TVoltcraft_AD_USB3::MachEsJetzt()
{
    if (!Opened || Ports.empty())
        return;
    for (auto& port : Ports)
        if (port->Busy)
            return;
    // Guards the index in case the port list has become shorter since the last step.
    if (NextPort >= int(Ports.size()))
        NextPort = 0;
    TIOPort& port = *Ports[std::size_t(NextPort)];
    // Advanced before the call; with four ports the order is 0, 1, 2, 3, 0.
    NextPort = (NextPort + 1) % int(Ports.size());
    port.MachEsJetzt();
}

void TVoltcraft_AD_USB3::SaveConnection(IniFile& file, const QString& section)
{
    SaveDeviceNumber(*this, file, section);
}

void TVoltcraft_AD_USB3::LoadConnection(IniFile& file, const QString& section)
{
    LoadDeviceNumber(*this, file, section);
}

} // namespace mx
