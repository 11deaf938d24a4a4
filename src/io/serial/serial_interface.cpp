#include "io/serial/serial_interface.h"

#include <algorithm>
#include <exception>

#include "core/project_tables.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TSerialPort)
MX_CLASS_IMPL(TSerialDOutPort)
MX_CLASS_IMPL(TSerialDInPort)
MX_CLASS_IMPL(TSerialInterface)

// ---- the shared table -------------------------------------------------------------------------------------

namespace {

std::array<std::shared_ptr<TCate>, kMaxComNumber + 1>& Table()
{
    static std::array<std::shared_ptr<TCate>, kMaxComNumber + 1> table;
    return table;
}

bool ValidNumber(int n)
{
    return n >= 0 && n <= kMaxComNumber;
}

// Which table is in place: a project read aside gets a new one, a failed read gives the old one back.
unsigned& CurrentTable()
{
    static unsigned table = 1;
    return table;
}

unsigned NewTable()
{
    static unsigned last = 1;
    return ++last;
}

// Every device in existence; never destroyed, so a device freed late at exit still finds it.
std::vector<TSerialInterface*>& LiveDevices()
{
    static auto* devices = new std::vector<TSerialInterface*>;
    return *devices;
}

} // namespace

std::shared_ptr<TCate> SharedComEntry(int comNumber)
{
    return comNumber > 0 && ValidNumber(comNumber) ? Table()[std::size_t(comNumber)] : nullptr;
}

namespace {

void CloseAll(std::array<std::shared_ptr<TCate>, kMaxComNumber + 1>& table)
{
    for (auto& entry : table) {
        if (entry)
            entry->Close();
        entry.reset();
    }
}

} // namespace

void ClearSharedComPorts()
{
    CloseAll(Table());
}

struct SerialTableAccess {
    // The devices of table `from` become devices of table `to`.
    static void Retag(unsigned from, unsigned to)
    {
        for (TSerialInterface* device : LiveDevices())
            if (device->m_table == from)
                device->m_table = to;
    }
};

namespace {

// The entries of the table while a read that is not the project's own runs.
class ComPortsAside : public TableAside {
public:
    ComPortsAside()
    {
        m_aside.swap(Table());
        m_asideTable = CurrentTable();
        CurrentTable() = NewTable();
    }
    void Restore() override
    {
        ClearSharedComPorts();
        Table().swap(m_aside);
        CurrentTable() = m_asideTable;
    }
    void Keep() override { CloseAll(m_aside); }
    void Join() override
    {
        // The devices added belong to the project's table from now on.
        SerialTableAccess::Retag(CurrentTable(), m_asideTable);
        CurrentTable() = m_asideTable;
        // A number the project uses keeps its object, which takes over the line the devices added were
        // read with, as when they are read into the project (and as SelectComPort hands a line on).
        auto& table = Table();
        for (std::size_t n = 0; n < table.size(); ++n) {
            auto& project = m_aside[n];
            if (!project)
                continue;
            if (const auto read = std::move(table[n])) {
                try {
                    project->SetBaudRate(read->BaudRate());
                    project->SetParity(read->Parity());
                    project->SetDatabits(read->Databits());
                    project->SetStopbits(read->Stopbits());
                } catch (const std::exception&) {
                    // An open port that refuses the settings keeps its own.
                }
                read->Close();
            }
            table[n] = std::move(project);
        }
    }

private:
    std::array<std::shared_ptr<TCate>, kMaxComNumber + 1> m_aside;
    unsigned m_asideTable = 0;
};

} // namespace

SerialDialogState& SerialDialog()
{
    static SerialDialogState state = [] {
        SerialDialogState s;
        for (std::uint32_t rate : kSerialBaudRates)
            s.baudItems.push_back(std::to_string(rate));
        s.parityItems = {"None", "Odd", "Even", "Mark", "Space"};
        s.dataBitItems = {"4", "5", "6", "7", "8"};
        s.stopBitItems = {"1", "1,5", "2"};
        return s;
    }();
    return state;
}

// ---- ports ------------------------------------------------------------------------------------------------

void TSerialDOutPort::Create()
{
    inherited::Create();
    Name = LangText("8-Bit Digital Ausgang", "8 bit digital output", "Sortie digitale 8 bits");
    FreePins();
    for (int n = 0; n < 8; ++n)
        AddPin("Bit " + std::to_string(n), "DO" + std::to_string(n), 0, kHigh, false);
    SetIsInput(false);
}

void TSerialDInPort::Create()
{
    inherited::Create();
    Name = LangText("8-Bit Digitaleingang", "8 bit digital input", "Entrée digitale 8 bits");
    FreePins();
    for (int n = 0; n < 8; ++n)
        AddPin("Bit " + std::to_string(n), "DI" + std::to_string(n), 0, kHigh, false);
    SetIsInput(true);
}

// ---- the device -------------------------------------------------------------------------------------------

TSerialInterface::TSerialInterface() : m_previewed(ReadingPreview())
{
    LiveDevices().push_back(this);
}

TSerialInterface::~TSerialInterface()
{
    auto& live = LiveDevices();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TSerialInterface::Create()
{
    inherited::Create();
    Name = LangText("Serielle Schnittstelle", "Serial interface", "Interface série");
    m_comNumber = 0;
}

std::vector<AnsiString> TSerialInterface::ComChoices()
{
    std::vector<AnsiString> items;
    items.push_back(Translate("Kein"));
    for (int n = 1; n <= 99; ++n)
        items.push_back("COM " + std::to_string(n));
    return items;
}

std::shared_ptr<TCate>& TSerialInterface::portSlot(int comNumber)
{
    return comNumber == 0 || m_previewed ? m_ownPort : Table()[std::size_t(comNumber)];
}

std::shared_ptr<TCate> TSerialInterface::SharedComPort()
{
    auto& entry = portSlot(m_comNumber);
    if (m_comNumber != 0 && !m_previewed)
        m_table = CurrentTable();
    if (!entry) {
        entry = std::make_shared<TCate>();
        ConfigurePort();
    }
    return entry;
}

bool TSerialInterface::numberInUse(int n) const
{
    const unsigned table = CurrentTable();
    return std::any_of(LiveDevices().begin(), LiveDevices().end(), [&](const TSerialInterface* device) {
        return device != this && device->m_comNumber == n && device->m_table == table;
    });
}

void TSerialInterface::ConfigurePort()
{
    const auto port = SharedComPort();
    if (port->Port() != 0)
        port->SetPort(0);
}

void TSerialInterface::SelectComPort(int n)
{
    if (!ValidNumber(n) || n == m_comNumber)
        return;
    if (m_previewed) {
        // Its own object goes with it.
        m_comNumber = n;
        BaseAddress = n;
        UpdatePorts();
        return;
    }
    auto& target = portSlot(n);
    if (target && n != 0 && !numberInUse(n)) {
        // Left by devices that are gone: their line, presets and time-outs are not this device's.
        target->Close();
        target.reset();
    }
    if (!target)
        target = std::make_shared<TCate>();
    auto& current = portSlot(m_comNumber);
    if (current) {
        target->SetBaudRate(current->BaudRate());
        target->SetParity(current->Parity());
        target->SetDatabits(current->Databits());
        target->SetStopbits(current->Stopbits());
        // Devices still bound to the old object keep it, closed, until they bind their ports again; it is
        // freed with the last of them.
        current->Close();
        current.reset();
    }
    m_comNumber = n;
    BaseAddress = n;
    if (n != 0)
        m_table = CurrentTable();
    // The ports follow at once, so a record written now holds the number the device is on.
    UpdatePorts();
}

void TSerialInterface::UpdatePorts()
{
    inherited::UpdatePorts();
    const auto port = SharedComPort();
    for (auto& p : Ports)
        if (auto* serial = dynamic_cast<TSerialPort*>(p.get()))
            serial->comm = port;
}

void TSerialInterface::SimStart()
{
    if (!SharedComPort()->IsOpen())
        ConfigurePort();
    UpdatePorts();
    const auto port = SharedComPort();
    if (port->Port() != m_comNumber) {
        try {
            port->SetPort(m_comNumber);
        } catch (const std::exception&) {
            // The run goes on with the port closed; no message during a run.
            try {
                if (port->Port() != 0)
                    port->SetPort(0);
            } catch (const std::exception&) {
            }
        }
    }
    inherited::SimStart();
}

void TSerialInterface::SimStop()
{
    inherited::SimStop();
    const auto port = SharedComPort();
    port->PurgeIn();
    port->PurgeOut();
    if (port->Port() != 0)
        port->SetPort(0);
}

void TSerialInterface::ClearPins()
{
    UpdatePorts();
    auto port = SharedComPort();
    const int remembered = port->Port();
    try {
        if (port->Port() != 0)
            port->SetPort(0);
        UpdatePorts();
        port = SharedComPort();
        if (remembered != port->Port())
            port->SetPort(remembered);
    } catch (const std::exception&) {
        // Left closed, as a port that does not open.
    }
    UpdatePorts();
    port = SharedComPort();
    std::uint8_t byte;
    while (port->InQueCount() > 0 && port->Read(&byte, 1) == 1) {
    }
    for (auto& p : Ports)
        p->ClearPins();
}

void TSerialInterface::getKonfigData()
{
    inherited::getKonfigData();
    addSerialRows();
}

void TSerialInterface::addSerialRows()
{
    SerialDialogState& state = SerialDialog();
    const auto port = SharedComPort();
    state.baud = int(port->BaudRate());
    state.parity = int(port->Parity());
    state.dataBits = int(port->Databits());
    state.stopBits = int(port->Stopbits());
    DialogCom = m_comNumber;
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    ComRow = Dialog ? Dialog->AddComboRow("COM", DialogCom, ComChoices(), 90) : nullptr;
}

void TSerialInterface::ApplyConfig()
{
    inherited::ApplyConfig();
    ComRow = nullptr;
    SelectComPort(DialogCom);
    const SerialDialogState& state = SerialDialog();
    const auto port = SharedComPort();
    try {
        port->SetBaudRate(TBaudRate(std::clamp(state.baud, 0, int(TBaudRate::br921600))));
        port->SetDatabits(TDataBits(std::clamp(state.dataBits, 0, int(TDataBits::_8))));
        port->SetParity(TParity(std::clamp(state.parity, 0, int(TParity::Space))));
        port->SetStopbits(TStopBits(std::clamp(state.stopBits, 0, int(TStopBits::_2))));
    } catch (const std::exception&) {
        // An open port that refuses the settings keeps running with the old ones.
    }
    BuildFlatPinList();
}

void TSerialInterface::BuildInfoLines()
{
    InfoLines.clear();
    if (m_comNumber <= 0)
        InfoLines.push_back(Name + ": keine");
    else
        InfoLines.push_back(Name + ": Com " + std::to_string(m_comNumber));
}

void TSerialInterface::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteInteger(section, QStringLiteral("COM"), m_comNumber);
}

void TSerialInterface::LoadConnection(IniFile& file, const QString& section)
{
    SelectComPort(file.ReadInteger(section, QStringLiteral("COM"), 0));
}

void RegisterSerialDevices()
{
    RegisterClass<TSerialInterface>();
    InstallProjectTable("COM ports", [] { return std::make_unique<ComPortsAside>(); });
}

void WriteComByte(TWriter& writer, int comNumber)
{
    const auto com = std::uint8_t(comNumber);
    writer.Write(&com, 1);
}

int ReadComByte(TReader& reader)
{
    std::uint8_t com = 0;
    reader.Read(&com, 1);
    return StoredChoice(com, 0, kMaxComNumber, UnknownChoice::Refuse, "COM");
}

TSerialLine ReadSerialLine(TReader& reader)
{
    TSerialLine line;
    line.baud = TBaudRate(ReadChoice(reader, 0, int(TBaudRate::br921600), UnknownChoice::Refuse, "Baud"));
    line.parity = TParity(ReadChoice(reader, 0, int(TParity::Space), UnknownChoice::Refuse, "Parity"));
    line.dataBits = TDataBits(ReadChoice(reader, 0, int(TDataBits::_8), UnknownChoice::Refuse, "Data"));
    line.stopBits = TStopBits(ReadChoice(reader, 0, int(TStopBits::_2), UnknownChoice::Refuse, "Stop"));
    return line;
}

int ReadComNumber(TReader& reader)
{
    return ReadChoice(reader, 0, kMaxComNumber, UnknownChoice::Refuse, "COM");
}

} // namespace mx
