#include "net/modbus/modbus_list_device.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TMB_ControlPort)
MX_CLASS_IMPL(TMB_ReadPort)
MX_CLASS_IMPL(TMB_WritePort)
MX_CLASS_IMPL(TModbusList)

namespace {

ModbusListEditorHook& editorHook()
{
    static ModbusListEditorHook hook;
    return hook;
}

bool containsError(const AnsiString& text)
{
    AnsiString upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return upper.find("ERROR") != AnsiString::npos;
}

} // namespace

ModbusListEditorHook SetModbusListEditorHook(ModbusListEditorHook hook)
{
    ModbusListEditorHook old = std::move(editorHook());
    editorHook() = std::move(hook);
    return old;
}

void TMB_ControlPort::Create()
{
    inherited::Create();
    Name = "CONTROL";
}

void TMB_ControlPort::BuildPins()
{
    RebuildPins(*this, [this] {
        AddPin("Clock", "|CLK", 0, 0, false);
        AddPin("Busy", "BSY", 0, 0, false);
        AddPin("Error", "ERR", 0, 0, false);
        AddPin("Last Error", "$ERR", 0, 0, false);
        SetIsInput(true);
        Pin(TModbusList::ClockPin).IsOutput = true;
    });
}

void TMB_ReadPort::Create()
{
    inherited::Create();
    Name = "READ request results";
    IsInput = true;
}

void TMB_WritePort::Create()
{
    inherited::Create();
    Name = "WRITE request values";
}

TModbusList::~TModbusList()
{
    forgetCall();
}

void TModbusList::Create()
{
    inherited::Create();
    Name = "Modbus Client";
    AddPort<TMB_ControlPort>();
    AddPort<TMB_ReadPort>();
    AddPort<TMB_WritePort>();
    AutoWrite = false;
    BuildPins();
    UpdatePorts();
}

AnsiString TModbusList::BiboName() const
{
    return Lists.Devices.size() == 1 ? Lists.Devices.front()->DeviceName : AnsiString("Modbus Request List");
}

AnsiString TModbusList::Beschriftung() const
{
    return Lists.Devices.size() == 1 ? Lists.Devices.front()->DeviceName : AnsiString("Modbus");
}

void TModbusList::BuildPins(const std::map<AnsiString, AnsiString>& namedBefore)
{
    forgetCall();
    for (const bool read : {true, false}) {
        TIOPort& port = read ? ReadPort() : WritePort();
        std::vector<TModbusRequest*> requests;
        for (auto& request : Lists.Sequence)
            if (request->IsRead() == read)
                requests.push_back(request.get());
        RebuildPins(port, [&] {
            for (TModbusRequest* request : requests) {
                const AnsiString label = (read ? "$R" : "$W") + std::to_string(port.Pins.size() + 1);
                request->Description = label;
                port.AddPin(request->RequestName, label, 0, 0, false);
            }
            port.SetIsInput(read);
        });
        // A pin that still showed the name of the request it stood for shows the name of the one it stands
        // for now; a description of the user's stays.
        for (std::size_t i = 0; i < requests.size(); ++i) {
            TPin& pin = port.Pin(int(i));
            const auto before = namedBefore.find(pin.Label);
            if (before != namedBefore.end() && pin.Name == before->second)
                pin.Name = requests[i]->RequestName;
        }
    }
    ControlPort().BuildPins();
    // Pins laid out during a run (a page closed) end the sequence under way, with the answer it waited for.
    if (Running)
        ControlPort().Pin(BusyPin).SetLogic(false);
    BuildFlatPinList();
}

int TModbusList::EditList(const AnsiString& caption)
{
    const ModbusListEditorHook& hook = editorHook();
    if (!hook)
        return 2;
    // Each pin's label and the name of the request it stands for.
    for (auto& request : Lists.Sequence)
        m_namedInPage[request->Description] = request->RequestName;
    // The editor works on a copy: the lists it leaves with Cancel, Escape or the close box are dropped.
    ModbusLists before = std::move(Lists);
    Lists = before.Copy();
    const int result = hook(*this, caption);
    if (result == 1)
        BuildPins(m_namedInPage);
    else
        Lists = std::move(before);
    return result;
}

void TModbusList::getKonfigData()
{
    inherited::getKonfigData();
    m_namedInPage.clear();
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    if (!Dialog)
        return;
    const AnsiString caption = Dialog->Caption;
    // The lists name the pins, one per request.
    if (!LayoutFixed())
        Dialog->AddDialogRow(Translate("Konfiguration"), m_editorResult,
                             [this, caption](const AnsiString&) { return EditList(caption); });
    Dialog->AddCheckRow("AutoWrite", AutoWrite);
    Dialog->AddCaptionRow(Translate("Optionen"));
}

void TModbusList::ApplyConfig()
{
    BuildPins();
    BuildFlatPinList();
    inherited::ApplyConfig();
}

void TModbusList::RestoreConfig()
{
    // Reading the record names the device after its lists; Cancel keeps the name it had.
    const AnsiString name = Name;
    inherited::RestoreConfig();
    Name = name;
}

void TModbusList::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    WriteModbusLists(w, Lists);
    w.WriteBoolean(AutoWrite);
}

void TModbusList::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // The record's lists replace those held: Cancel on the page restores the device from its own record.
    ModbusLists read;
    ReadModbusLists(r, read);
    Lists = std::move(read);
    AutoWrite = r.ReadBoolean();
    BuildPins();
    Name = BiboName();
}

void TModbusList::SimStart()
{
    forgetCall();
    TIOPort& control = ControlPort();
    control.Pin(BusyPin).SetLogic(false);
    control.Pin(ErrorPin).SetLogic(false);
    control.Pin(LastErrorPin).Text.clear();
    m_clock.Reset();
    SequencePosition = ReadPosition = WritePosition = 0;
    // Run start forgets what the slaves got (the base does it for every pin): with AutoWrite the first step
    // writes every WRITE text.
    inherited::SimStart();
    for (auto& pin : ReadPort().Pins)
        pin->Text = pin->Name;
}

void TModbusList::SimStop()
{
    inherited::SimStop();
    forgetCall();
}

void TModbusList::forgetCall()
{
    // A worker still running completes onto nothing.
    if (m_call)
        m_call->Cancel();
    m_call.reset();
    m_currentIndex = -1;
    m_resultPinIndex = -1;
    m_writePinIndex = -1;
}

bool TModbusList::StartRequested()
{
    if (m_clock.Feed(ControlPort().Pin(ClockPin).IsHigh()) == RunEdge::Falling)
        return true;
    if (!AutoWrite)
        return false;
    // A text the slave has not taken yet (new, changed, or refused last time) runs the sequence again.
    for (auto& pin : WritePort().Pins)
        if (pin->NeedsSendText(pin->Text))
            return true;
    return false;
}

void TModbusList::MachEsJetzt()
{
    if (!TIOPort::Running)
        return;
    TIOPort& control = ControlPort();
    if (control.Pin(BusyPin).IsHigh()) {
        if (SequencePosition < std::int32_t(Lists.Sequence.size())) {
            if (m_call)
                return;
            const int index = SequencePosition++;
            TModbusRequest& request = *Lists.Sequence[std::size_t(index)];
            int resultPin = -1;
            int writePin = -1;
            if (request.IsRead()) {
                if (ReadPosition < std::int32_t(ReadPort().Pins.size()))
                    resultPin = ReadPosition;
                ++ReadPosition;
            } else {
                if (WritePosition < std::int32_t(WritePort().Pins.size())) {
                    writePin = WritePosition;
                    request.WriteText = WritePort().Pin(writePin).Text;
                }
                ++WritePosition;
            }
            m_currentIndex = index;
            m_resultPinIndex = resultPin;
            m_writePinIndex = writePin;
            m_writeText = request.WriteText;
            m_call = StartModbusThread(request, [this](const AnsiString& result, TModbusRequest& done) {
                CompleteRequest(result, done);
            });
        } else if (!m_call) {
            control.Pin(BusyPin).SetLogic(false);
        }
        return;
    }
    if (StartRequested()) {
        control.Pin(BusyPin).SetLogic(true);
        SequencePosition = ReadPosition = WritePosition = 0;
        control.Pin(ErrorPin).SetLogic(false);
    }
}

void TModbusList::CompleteRequest(const AnsiString& result, const TModbusRequest& done)
{
    TIOPort& control = ControlPort();
    const bool failed = containsError(result);
    if (m_writePinIndex >= 0 && m_writePinIndex < int(WritePort().Pins.size())) {
        TPin& pin = WritePort().Pin(m_writePinIndex);
        // A write that did not reach the slave, or that it refused, is made again (with AutoWrite, by the
        // next sequence).
        if (failed)
            pin.ForgetSent();
        else
            pin.MarkSentText(m_writeText);
    }
    if (!failed) {
        if (done.IsRead() && m_resultPinIndex >= 0 && m_resultPinIndex < int(ReadPort().Pins.size())) {
            TPin& pin = ReadPort().Pin(m_resultPinIndex);
            pin.Text = result;
            pin.SetValue(ParseNumber(result));
        }
        control.Pin(LastErrorPin).Text = "OK";
    } else {
        control.Pin(ErrorPin).SetLogic(true);
        control.Pin(LastErrorPin).Text = done.RequestName + ": " + result;
    }
    if (m_currentIndex >= 0 && m_currentIndex < int(Lists.Sequence.size()))
        Lists.Sequence[std::size_t(m_currentIndex)]->Results = done.Results;
    m_call.reset();
    m_currentIndex = -1;
    m_resultPinIndex = -1;
    m_writePinIndex = -1;
}

} // namespace mx
