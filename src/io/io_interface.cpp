/*
 * Makes a group of ports behave as one device with a single run of pin numbers. A call with a flat
 * index looks up the flat pin, which names the port and the pin inside it, and is passed on to
 * that port; the flat pins are copies, so they must be rebuilt whenever the ports' pins change.
 * Start, step, stop and streaming go through the ports in list order. Around the configuration
 * dialog a snapshot of the whole record allows a cancel, and a count shared by all devices keeps
 * the port-I/O backend open while one of them runs.
 */
#include "io/io_interface.h"

#include <algorithm>

#include <QBuffer>

#include "core/property_page.h"
#include "core/stream.h"
#include "io/device_helpers.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TIOInterface)

namespace {
// Number of devices now holding the port-I/O backend; AcquirePortIo and ReleasePortIo must be
// called in pairs.
int g_portIoUsers = 0;
}

void AcquirePortIo()
{
    // The second condition repeats an open that failed: if the first device could not open the
    // backend, the next one to start tries again although the count is already 1.
    if (g_portIoUsers++ == 0 || !GetPortIoBackend().IsOpen())
        GetPortIoBackend().Open();
}

void ReleasePortIo()
{
    if (g_portIoUsers > 0 && --g_portIoUsers == 0)
        GetPortIoBackend().Close();
}

TIOInterface::~TIOInterface()
{
    // A device destroyed in the middle of a run still gives its share back, otherwise the count
    // would never return to 0.
    if (m_holdsPortIo)
        ReleasePortIo();
    TIOInterface::FreePorts();
}

void TIOInterface::Create()
{
    GeneralHelpTopic = false;
    BaseAddress = 0;
    inherited::Create();
    Busy = false;
    Ports.clear();
    Pins.clear();
    OutputCount = 8;
    HelpContext = 35500;
}

int TIOInterface::GetPinCount() const
{
    // Counted from the ports and not from the flat list, which may be out of date until
    // BuildFlatPinList runs.
    int n = 0;
    for (const auto& port : Ports)
        n += port->GetPinCount();
    return n;
}

void TIOInterface::MachEsJetzt()
{
    // WaitMs sets Busy on the port that waits, so a step entered from its idle callback finds that
    // port here and returns. The outer step carries on with the next port once the wait has
    // restored the flag.
    auto anyBusy = [this] {
        if (Busy)
            return true;
        for (const auto& port : Ports)
            if (port->Busy)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < Ports.size(); ++i) {
        // A port waiting inside this step runs steps through the idle callback; those must not touch the
        // hardware.
        if (anyBusy())
            return;
        Ports[i]->MachEsJetzt();
    }
}

TIOPort& TIOInterface::portOf(int flatIndex) const
{
    // Both lookups are range-checked and throw for a bad index. Example: port 0 has 8 outputs and
    // port 1 has 8 inputs, so flat index 10 leads to port 1, pin 2.
    return *Ports.at(std::size_t(flatPin(flatIndex).PortIndex));
}

void TIOInterface::SetPinValue(int flatIndex, Extended value)
{
    portOf(flatIndex).SetPinValue(flatPin(flatIndex).PinIndex, value);
}

void TIOInterface::SetPinString(int flatIndex, const AnsiString& text)
{
    portOf(flatIndex).SetPinString(flatPin(flatIndex).PinIndex, text);
}

Extended TIOInterface::GetPinValue(int flatIndex) const
{
    return portOf(flatIndex).GetPinValue(flatPin(flatIndex).PinIndex);
}

Extended TIOInterface::GetInputValue(int input) const
{
    // Inputs follow the outputs in the flat list: with OutputCount 8, input 2 is flat index 10. An
    // input past the end reads 0 instead of throwing as GetPinValue does.
    const int f = input + OutputCount;
    if (f < 0 || f >= int(Pins.size()))
        return 0;
    return portOf(f).GetInputValue(Pins[f]->PinIndex);
}

AnsiString TIOInterface::getStringInput(int input) const
{
    const int f = input + OutputCount;
    if (f < 0 || f >= int(Pins.size()))
        return {};
    return portOf(f).getStringInput(Pins[f]->PinIndex);
}

std::int64_t TIOInterface::GetPinTimeStamp(int input) const
{
    const int f = input + OutputCount;
    if (f < 0 || f >= int(Pins.size()))
        return 0;
    return portOf(f).GetPinTimeStamp(Pins[f]->PinIndex);
}

void TIOInterface::ClearPins()
{
    for (auto& port : Ports)
        port->ClearPins();
}

void TIOInterface::ApplyConfig()
{
    // Accepts the edited settings: with the snapshot gone, a later RestoreConfig has nothing to
    // put back.
    m_snapshot.reset();
    m_snapshotNames.clear();
}

void TIOInterface::getKonfigData()
{
    // The driver's whole record, so that Cancel can restore the device exactly.
    m_snapshot = std::make_unique<QByteArray>();
    {
        QBuffer buffer(m_snapshot.get());
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, kFileBufferSize);
        // A virtual call, so what a derived driver adds to the record is in the snapshot too.
        writeToStream(writer);
        // Moves the bytes still held by the writer into the array before buffer and writer go out
        // of scope.
        writer.FlushBuffer();
    }
    m_snapshotNames.clear();
    for (const auto& port : Ports)
        m_snapshotNames.emplace_back(port->ClassName(), port->Name);
    BaseEdit = BaseAddress;
    BaseText = WordToHex4(std::uint32_t(BaseAddress));
}

void TIOInterface::RestoreConfig()
{
    if (m_snapshot) {
        // Moved out first, so the snapshot counts as used up even if reading it throws.
        std::unique_ptr<QByteArray> snapshot = std::move(m_snapshot);
        QBuffer buffer(snapshot.get());
        buffer.open(QIODevice::ReadOnly);
        // A snapshot is always read as a project record: pins come back with their stored names.
        TReader reader(buffer, kFileBufferSize);
        readFromStream(reader);
        // The same ports again: each takes back the name it had, whatever the page named it.
        const bool same = m_snapshotNames.size() == Ports.size() &&
                          std::equal(Ports.begin(), Ports.end(), m_snapshotNames.begin(),
                                     [](const auto& port, const auto& named) {
                                         return port->ClassName() == named.first;
                                     });
        // With another number of ports or another class at one position, the saved names could
        // land on the wrong port, so none is given back.
        if (same)
            for (std::size_t i = 0; i < Ports.size(); ++i)
                Ports[i]->Name = m_snapshotNames[i].second;
    }
    m_snapshotNames.clear();
    // Runs without a snapshot as well, so the flat list matches the ports after any cancel.
    BuildFlatPinList();
}

void TIOInterface::writeToStream(TWriter& w)
{
    // The device's own record, with the flat pins, comes first and the ports follow. No port count
    // is written, so the reader must already own the same ports in the same order.
    TIOPort::writeToStream(w);
    for (auto& port : Ports)
        port->writeToStream(w);
}

void TIOInterface::readFromStream(TReader& r)
{
    readPortRecord(r);
    for (auto& port : Ports)
        port->readFromStream(r);
    // The flat pins just read lack their port index, which the pin reader skips; the rebuild
    // replaces them with copies that have it.
    BuildFlatPinList();
}

void TIOInterface::FreePins()
{
    Pins.clear();
}

void TIOInterface::SimStart()
{
    // A second start without a stop between must not raise the shared count twice.
    if (!m_holdsPortIo) {
        AcquirePortIo();
        m_holdsPortIo = true;
    }
    // Each device decides its own access; one device's refusal never changes another's.
    PortAccess = GetPortIoBackend().IsOpen() && RequestPortAccess() == 0;
    Running = true;
    ForgetSent();
    for (auto& port : Ports)
        port->SimStart();
}

void TIOInterface::ForgetSentOutputs()
{
    ForgetSent();
    for (auto& port : Ports)
        port->ForgetSent();
}

void TIOInterface::SimStop()
{
    Running = false;
    if (m_holdsPortIo) {
        // Cleared before the release, so neither a second stop nor the destructor releases again.
        m_holdsPortIo = false;
        ReleasePortIo();
    }
    PortAccess = false;
    // The idle callback ends with the run; a wait that finds it empty steps no circuit.
    OnIdle = nullptr;
    for (auto& port : Ports) {
        port->SimStop();
        port->OnIdle = nullptr;
    }
}

namespace {

std::vector<std::unique_ptr<TPin>> pinRecordsOf(const TIOPort& port)
{
    std::vector<std::unique_ptr<TPin>> kept;
    for (const auto& pin : port.Pins) {
        kept.push_back(std::make_unique<TPin>());
        // Assign copies settings but not value, text, time stamp or used mark, so giving the
        // records back leaves those as the run left them.
        kept.back()->Assign(*pin);
    }
    return kept;
}

void givePinRecordsBack(TIOPort& port, const std::vector<std::unique_ptr<TPin>>& kept)
{
    if (kept.size() != port.Pins.size())
        return;
    for (std::size_t i = 0; i < kept.size(); ++i)
        port.Pins[i]->Assign(*kept[i]);
}

} // namespace

void TIOInterface::KeepPinRecords()
{
    m_keptPins.clear();
    // Slot 0 holds the device's flat list, slot p + 1 the pins of port p.
    m_keptPins.push_back(pinRecordsOf(*this));
    for (const auto& port : Ports)
        m_keptPins.push_back(pinRecordsOf(*port));
}

void TIOInterface::RestorePinRecords()
{
    // If ports were added or removed since the records were kept, none is restored. A second call
    // does nothing either: the list is then empty, while at least one slot is expected.
    if (m_keptPins.size() == Ports.size() + 1) {
        givePinRecordsBack(*this, m_keptPins[0]);
        for (std::size_t p = 0; p < Ports.size(); ++p)
            givePinRecordsBack(*Ports[p], m_keptPins[p + 1]);
    }
    m_keptPins.clear();
}

void TIOInterface::BuildInfoLines()
{
    // Built from the ports' lines alone; the device adds no line for its own address.
    InfoLines.clear();
    for (auto& port : Ports) {
        port->BuildInfoLines();
        InfoLines.insert(InfoLines.end(), port->InfoLines.begin(), port->InfoLines.end());
    }
}

void TIOInterface::Trigger()
{
    for (auto& port : Ports)
        port->Trigger();
}

void TIOInterface::SetOutputPinUsed(int output, bool used)
{
    // A component input that no port pin stands for (a clock a driver announced through OutputCount) has no
    // pin to mark.
    if (output < 0 || output >= int(Pins.size()))
        return;
    portOf(output).SetOutputPinUsed(Pins[output]->PinIndex, used);
}

void TIOInterface::SetInputPinUsed(int input, bool used)
{
    const int f = input + OutputCount;
    if (f < 0 || f >= int(Pins.size()))
        return;
    portOf(f).SetInputPinUsed(Pins[f]->PinIndex, used);
}

AnsiString TIOInterface::GetInputPinName(int input) const
{
    const int f = input + OutputCount;
    if (f < 0 || f >= int(Pins.size()))
        return "Pin nicht vorhanden!";
    // Names and labels come from the flat copies, so a change to a port's pin shows here after the
    // next BuildFlatPinList.
    return Pins[f]->Name;
}

AnsiString TIOInterface::GetOutputPinName(int output) const
{
    if (output < 0 || output >= int(Pins.size()))
        return "Pin nicht vorhanden!";
    return Pins[output]->Name;
}

AnsiString TIOInterface::GetInputPinLabel(int input) const
{
    const int f = input + OutputCount;
    if (f < 0 || f >= int(Pins.size()))
        return "!!!";
    return Pins[f]->Label;
}

AnsiString TIOInterface::GetOutputPinLabel(int output) const
{
    if (output < 0 || output >= int(Pins.size()))
        return "!!!";
    return Pins[output]->Label;
}

int TIOInterface::ShowConfigDialog()
{
    // A device without a dialog counts as cancelled. After OK the snapshot stays until ApplyConfig
    // drops it.
    const int result = Dialog ? Dialog->ShowModal() : kPropCancel;
    if (result != kPropOk)
        RestoreConfig();
    return result;
}

std::unique_ptr<TPropPage> TIOInterface::CreateConfigDialog()
{
    auto page = std::make_unique<TPropPage>();
    page->Caption = Name;
    page->HelpContext = 0;
    page->ShowPinBtn = true;
    return page;
}

void TIOInterface::UpdatePorts()
{
    for (auto& port : Ports)
        port->BaseAddress = BaseAddress;
}

void TIOInterface::FreePorts()
{
    FreePins();
    // Removed from the back, so the port added last is destroyed first.
    while (!Ports.empty())
        Ports.pop_back();
}

void TIOInterface::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("Basisadresse"),
                     AnsiToQ(WordToHex4(std::uint32_t(BaseAddress))));
}

void TIOInterface::LoadConnection(IniFile& file, const QString& section)
{
    // A missing key gives address 0, which replaces the earlier one and is passed on to the ports
    // as well.
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Basisadresse"), QStringLiteral("0000"))));
    UpdatePorts();
}

void TIOInterface::BuildFlatPinList()
{
    FreePins();
    OutputCount = 0;
    // The port pins are numbered first, because the copies made below take both indexes along and
    // lead back to the port through them.
    for (std::size_t p = 0; p < Ports.size(); ++p)
        for (std::size_t k = 0; k < Ports[p]->Pins.size(); ++k) {
            Ports[p]->Pins[k]->PortIndex = int(p);
            Ports[p]->Pins[k]->PinIndex = int(k);
        }
    // Two passes, outputs then inputs, each in port order. Example: port 0 with 8 inputs and port
    // 1 with 8 outputs give flat 0 to 7 for port 1, flat 8 to 15 for port 0, and OutputCount 8.
    for (bool outputs : {true, false})
        for (auto& port : Ports)
            for (auto& pin : port->Pins)
                if (pin->IsOutput == outputs) {
                    auto copy = std::make_unique<TPin>();
                    copy->Assign(*pin);
                    Pins.push_back(std::move(copy));
                    if (outputs)
                        ++OutputCount;
                }
}

int TIOInterface::InputCount()
{
    // Has to come first, as it sets the OutputCount subtracted below.
    BuildFlatPinList();
    return GetPinCount() - OutputCount;
}

} // namespace mx
