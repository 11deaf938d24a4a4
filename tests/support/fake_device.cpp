/*
 * Gives the device framework a device whose pins, waits and failures a test decides, and records
 * what the framework does with it. The run-time calls count themselves before they throw or run a
 * hook, so a failed call is counted too. Settings travel from the live fields to edit copies when
 * the page is built and back in ApplyConfig, which rebuilds the extra input pins if the mode
 * changed.
 */
#include "support/fake_device.h"

#include <stdexcept>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"

namespace mx::test {

MX_CLASS_IMPL(TFakePort)
MX_CLASS_IMPL(TFakeDevice)

void TFakeDevice::Create()
{
    inherited::Create();
    Name = "Fake device";
    SetLayout({"DO0", "DO1", "DO2", "DO3", "DO4", "DO5", "DO6", "DO7"}, {"ERR", "SLT", "PE", "ACK", "BSY"});
    HelpContext = 4711;
}

void TFakeDevice::SetLayout(const std::vector<AnsiString>& outputLabels,
                            const std::vector<AnsiString>& inputLabels)
{
    FreePorts();
    // The order of the two AddPort calls matters: OutPort() takes port 0 and InPort() port 1, so
    // both ports are made even when a label list is empty.
    auto* out = AddPort<TFakePort>();
    out->Name = "Outputs";
    out->SetIsInput(false);
    for (std::size_t i = 0; i < outputLabels.size(); ++i)
        out->AddPin("Out " + std::to_string(i), outputLabels[i], 0, kHigh, false);
    auto* in = AddPort<TFakePort>();
    in->Name = "Inputs";
    in->SetIsInput(true);
    for (std::size_t i = 0; i < inputLabels.size(); ++i)
        in->AddPin("In " + std::to_string(i), inputLabels[i], 0, kHigh, false);
    BuildFlatPinList();
    UpdatePorts();
}

void TFakeDevice::MachEsJetzt()
{
    ++steps;
    std::vector<Extended> outs;
    for (auto& pin : OutPort().Pins)
        outs.push_back(pin->Value);
    // Stored before the hook runs: if onStep waits and a nested step follows, the outer step's
    // values still come first in the list.
    seenOutputs.push_back(std::move(outs));
    if (!OutPort().Pins.empty())
        seenTexts.push_back(OutPort().Pins[0]->Text);
    if (!throwInStep.empty())
        throw std::runtime_error(throwInStep);
    if (onStep)
        onStep(*this);
    inherited::MachEsJetzt();
}

void TFakeDevice::SimStart()
{
    ++starts;
    usedAtStart.clear();
    for (int i = 0; i < int(Pins.size()); ++i) {
        // A flat pin only leads to the port's own pin through its two indexes; Used is read from
        // that one.
        const TPin& flat = *Pins[i];
        usedAtStart.push_back(Ports[flat.PortIndex]->Pins[flat.PinIndex]->Used);
    }
    // Thrown before the inherited start, so neither that nor onStart runs, though starts and
    // usedAtStart are already updated.
    if (!throwInStart.empty())
        throw std::runtime_error(throwInStart);
    inherited::SimStart();
    if (onStart)
        onStart(*this);
}

void TFakeDevice::SimStop()
{
    ++stops;
    if (onStop)
        onStop(*this);
    inherited::SimStop();
}

void TFakeDevice::ScanDevices()
{
    ++scans;
    if (!throwInScan.empty())
        throw std::runtime_error(throwInScan);
}

void TFakeDevice::getKonfigData()
{
    inherited::getKonfigData();
    // The rows edit these copies, so Mode and Note keep their values until ApplyConfig takes the
    // edits over.
    EditMode = Mode;
    EditNote = Note;
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    Dialog->AddComboRow("Modus", EditMode, {"0", "1", "2", "3"}, 80);
    Dialog->AddEditRow("Notiz", EditNote, 0, 120);
    Dialog->AddEditRow("Basisadresse", BaseText, 4, 120);
}

void TFakeDevice::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = HexToWord(BaseText);
    UpdatePorts();
    Note = EditNote;
    if (EditMode != Mode) {
        Mode = EditMode;
        applyMode();
    }
}

void TFakeDevice::applyMode()
{
    TIOPort& in = InPort();
    // Cuts back to the five inputs of the default layout before adding the extras. Going from mode
    // 3 to mode 1 there, eight pins shrink to five and X0 makes six.
    while (in.Pins.size() > 5)
        in.Pins.pop_back();
    for (int i = 0; i < Mode; ++i)
        in.AddPin("Extra " + std::to_string(i), "X" + std::to_string(i), 0, kHigh, false);
    BuildFlatPinList();
}

void TFakeDevice::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    // The reader must take Mode and then Note in this same order, after the inherited record.
    w.WriteInteger(std::int32_t(Mode));
    w.WriteString(Note);
}

void TFakeDevice::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Mode = r.ReadInteger();
    Note = r.ReadString();
}

void RegisterFakeDevices()
{
    RegisterClass<TFakeDevice>();
}

} // namespace mx::test
