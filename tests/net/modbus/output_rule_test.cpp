// The output rule (net/output_rule.h) over the Modbus devices: the eight fixed-function classes over TCP and
// over RTU, and the request list with AutoWrite and clocked. The peer is the pymodbus slave of these tests
// (TCP on loopback, RTU on a pty pair), which reports every access of its tables; a slave that comes back is
// a new process with fresh tables, and a refusing one answers every write with exception 4.

#include <QFile>
#include <QTemporaryDir>

#include "core/run_state.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/serial_interface.h"
#include "modbus_peer.h"
#include "net/modbus/modbus_list_device.h"
#include "net/modbus/modbus_rtu_device.h"
#include "net/modbus/modbus_tcp_device.h"
#include "net/modbus/register_modbus.h"
#include "net/output_rule.h"

using namespace mx;
using namespace mx::test;

namespace {

QDateTime at(int minute, int second)
{
    return QDateTime(QDate(2024, 1, 1), QTime(12, minute, second));
}

constexpr int kWireAddress = 20; // start address 21 of the fixed-function devices
constexpr int kListAddress = 30; // registers 30 and 31 of the request list
constexpr int kComNumber = 95;

// The writes among the slave's accesses, by data pin: "SET <table> <address> <values>".
std::vector<OutWrite> slaveWrites(const std::vector<std::string>& accesses, int firstAddress)
{
    std::vector<OutWrite> out;
    for (const std::string& a : accesses) {
        if (a.rfind("SET ", 0) != 0)
            continue;
        const QStringList parts = QString::fromStdString(a).split(' ', Qt::SkipEmptyParts);
        if (parts.size() < 4)
            continue;
        const int address = parts[2].toInt();
        for (qsizetype j = 3; j < parts.size(); ++j)
            out.push_back({address - firstAddress + int(j - 3), parts[j].toStdString()});
    }
    return out;
}

bool coils(int fn)
{
    return fn == 5 || fn == 15;
}

// The data a write function's pins carry at a level: coils by the pattern, registers 0, 65535 or a value of
// the pattern.
std::string dataValue(int fn, Level level, int output)
{
    if (coils(fn))
        return PatternBit(level, output) ? "1" : "0";
    return LevelAmount(level, output, 65535, 100, 200);
}

// What the Modbus rigs share: the slave, whose reported writes from `firstAddress` on are the device's, and
// the clock input "|CLK" whose falling edge sends.
class SlaveRig : public OutputRig {
public:
    explicit SlaveRig(int firstAddress) : m_first(firstAddress) {}
    DeviceHarness& H() override { return *h; }
    std::vector<OutWrite> Writes() override { return slaveWrites(slave.Accesses(), m_first); }
    void Mark() override { slave.ClearAccesses(); }
    void Ask() override
    {
        Edges(true);
        Step();
        Edges(false);
    }
    void Edges(bool high) override { h->SetLogic(h->InputIndex("|CLK"), high); }
    int EdgeCommands() override { return int(slave.Accesses().size()); }

protected:
    int m_first;
    ModbusSlave slave;
    std::unique_ptr<DeviceHarness> h;
};

// The fixed-function devices: TCP or RTU, one request per falling "Send Clock".
template <class Device> class FixedRig : public SlaveRig {
public:
    explicit FixedRig(bool rtu) : SlaveRig(kWireAddress), m_rtu(rtu)
    {
        BuildTranslationTable();
        RegisterModbusDevices();
        ClearSharedComPorts();
        clock.now = at(0, 5);
        m_sleep = SetSleepHook([](int) {});
        auto d = NewObject<Device>();
        m_fn = d->FunctionCode;
        d->StartAddress = kWireAddress + 1;
        d->ChannelCount = m_fn == 15 || m_fn == 16 ? 4 : 1;
        d->ApplyConfig();
        if constexpr (std::is_base_of_v<TModbusRTU, Device>) {
            d->ResponseTimeout = 1000;
            d->SelectComPort(kComNumber);
        }
        h = std::make_unique<DeviceHarness>(std::move(d));
        if (m_rtu)
            h->Set(h->InputIndex("UID"), 1);
        h->SetLogic(h->InputIndex("|CLK"), false);
        for (int o = 0; o < h->Component().OutputCount; ++o)
            h->WireOutput(o);
        Present(true);
    }
    ~FixedRig() override
    {
        if (h->Running())
            h->Stop();
        h.reset();
        slave.Stop();
        DeactivateAndClearTcpRegistries();
        ClearSharedComPorts();
        SetSleepHook(m_sleep);
        SetRunActive(false);
    }
    void Stop() override
    {
        h->Stop();
        DeactivateAndClearTcpRegistries();
    }

    int Outputs() const override
    {
        if (m_fn < 5)
            return 0;
        return m_fn == 15 || m_fn == 16 ? 4 : 1;
    }
    std::string ValueOf(Level level, int output) const override { return dataValue(m_fn, level, output); }
    void Drive(Level level) override
    {
        for (int i = 0; i < Outputs(); ++i) {
            const char* base = coils(m_fn) ? "CL" : "REG";
            const AnsiString label = Outputs() == 1 ? AnsiString(base) : base + std::to_string(i + 1);
            if (coils(m_fn))
                h->SetLogic(h->InputIndex(label), PatternBit(level, i));
            else
                h->Set(h->InputIndex(label), Extended(std::stoi(dataValue(m_fn, level, i))));
        }
    }
    // Over TCP a slave that comes back is retried at the next mark of seconds 0 and 30; over RTU it comes
    // back between runs only (the port opens at the run start).
    void Present(bool present) override
    {
        if (!present) {
            slave.Stop();
            clock.now = at(m_minute, 7);
            return;
        }
        if (m_rtu) {
            ASSERT_TRUE(slave.StartSerial("rtu", kComNumber));
            return;
        }
        ASSERT_TRUE(slave.StartTcp(0, m_port));
        m_port = slave.port;
        if constexpr (std::is_base_of_v<TModbusTCP, Device>)
            h->DeviceAs<TModbusTCP>().TcpPort = m_port;
        m_minute = (m_minute + 1) % 60;
        m_second = (m_second + 30) % 60;
        clock.now = at(m_minute, m_second);
    }
    bool Linked() override
    {
        if constexpr (std::is_base_of_v<TModbusTCP, Device>) {
            auto client = h->DeviceAs<TModbusTCP>().Client();
            return client && client->Connected();
        }
        return true;
    }

private:
    bool m_rtu;
    int m_fn = 0;
    std::uint16_t m_port = 0;
    int m_minute = 0, m_second = 0;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void(int)> m_sleep;
};

// The request list: two "write single register" requests (registers 30 and 31) on the WRITE pins $W1 and
// $W2, with AutoWrite or run by "Clock". Away, the slave refuses every write.
class ListRig : public SlaveRig {
public:
    explicit ListRig(bool autoWrite) : SlaveRig(kListAddress), m_autoWrite(autoWrite)
    {
        BuildTranslationTable();
        SetLanguageIndex(1);
        RegisterModbusDevices();
        slave.refuseFile = m_dir.filePath(QStringLiteral("refuse"));
        if (!slave.StartTcp())
            return;
        ModbusLists lists;
        for (int i = 0; i < 2; ++i) {
            auto r = std::make_unique<TModbusRequest>();
            r->RequestName = "set" + std::to_string(i + 1);
            r->FunctionIndex = 5;
            r->StartAddress = kListAddress + 1 + i;
            r->ResponseTimeout = 2000;
            r->Device->TcpPort = slave.port;
            r->Device->ConnectTimeout = 2000;
            lists.Sequence.push_back(std::move(r));
        }
        auto d = NewObject<TModbusList>();
        d->Lists.Append(std::move(lists));
        d->AutoWrite = autoWrite;
        d->ApplyConfig();
        h = std::make_unique<DeviceHarness>(std::move(d));
        h->SetLogic(h->InputIndex("|CLK"), false);
        for (int o = 0; o < h->Component().OutputCount; ++o)
            h->WireOutput(o);
    }
    ~ListRig() override
    {
        if (h && h->Running())
            h->Stop();
        h.reset();
        WaitUntil([] { return ModbusWorkersRunning() == 0; }, 10000);
        slave.Stop();
        SetRunActive(false);
        SetLanguageIndex(0);
    }

    int Outputs() const override { return 2; }
    std::string ValueOf(Level level, int output) const override { return dataValue(6, level, output); }
    void Drive(Level level) override
    {
        for (int i = 0; i < 2; ++i)
            h->SetText(h->InputIndex("$W" + std::to_string(i + 1)), ValueOf(level, i));
    }
    void Present(bool present) override
    {
        QFile refuse(slave.refuseFile);
        if (present)
            refuse.remove();
        else
            refuse.open(QIODevice::WriteOnly);
    }
    // With AutoWrite the texts themselves start the sequence.
    void Ask() override
    {
        if (!m_autoWrite)
            SlaveRig::Ask();
    }

private:
    bool m_autoWrite;
    QTemporaryDir m_dir;
};

const std::string kReads = "a read function writes nothing: its only command is the clocked request";
const std::string kClocked = "writes go out only on a falling \"Send Clock\": the device holds no output";
const std::string kSerial = "the serial port opens at the run start: there is no link that comes back";

template <class D> OutputKind tcpKind(const char* name)
{
    OutputKind k{name, [] { return std::make_unique<FixedRig<D>>(false); }, {}, 3, true};
    if (std::string(name).find("Write") == std::string::npos)
        k.leftOut = {{1, kReads}, {2, kReads}, {3, kReads}, {4, kReads}, {5, kReads}};
    else
        k.leftOut = {{4, kClocked}, {5, kClocked}};
    return k;
}

template <class D> OutputKind rtuKind(const char* name)
{
    OutputKind k{name, [] { return std::make_unique<FixedRig<D>>(true); }, {}, 4, true};
    if (std::string(name).find("Write") == std::string::npos)
        k.leftOut = {{1, kReads}, {2, kReads}, {3, kReads}, {4, kReads}, {5, kReads}};
    else
        k.leftOut = {{3, kSerial}, {4, kClocked}, {5, kClocked}};
    return k;
}

std::vector<OutputKind> kinds()
{
    std::vector<OutputKind> k = {
        tcpKind<TModbus_ReadCoils>("TcpReadCoils"),
        tcpKind<TModbus_ReadDiscreteInputs>("TcpReadDiscreteInputs"),
        tcpKind<TModbus_ReadRegs>("TcpReadRegs"),
        tcpKind<TModbus_ReadInputRegs>("TcpReadInputRegs"),
        tcpKind<TModbus_WriteSingleCoil>("TcpWriteSingleCoil"),
        tcpKind<TModbus_WriteSingleReg>("TcpWriteSingleReg"),
        tcpKind<TModbus_WriteCoils>("TcpWriteCoils"),
        tcpKind<TModbus_WriteRegs>("TcpWriteRegs"),
        rtuKind<TModbusRTU_ReadCoils>("RtuReadCoils"),
        rtuKind<TModbusRTU_ReadDiscreteInputs>("RtuReadDiscreteInputs"),
        rtuKind<TModbusRTU_ReadRegs>("RtuReadRegs"),
        rtuKind<TModbusRTU_ReadInputRegs>("RtuReadInputRegs"),
        rtuKind<TModbusRTU_WriteSingleCoil>("RtuWriteSingleCoil"),
        rtuKind<TModbusRTU_WriteSingleReg>("RtuWriteSingleReg"),
        rtuKind<TModbusRTU_WriteCoils>("RtuWriteCoils"),
        rtuKind<TModbusRTU_WriteRegs>("RtuWriteRegs"),
    };
    OutputKind autoWrite{"ListAutoWrite", [] { return std::make_unique<ListRig>(true); },
                         {{6, "with AutoWrite the WRITE texts start the sequence; ListClocked has the edge"}}, 4};
    autoWrite.changeWhileAway = true;
    k.push_back(autoWrite);
    k.push_back({"ListClocked", [] { return std::make_unique<ListRig>(false); },
                 {{3, "without AutoWrite each falling \"Clock\" runs the sequence once: a refused write shows on "
                      "\"Error\" and \"Last Error\", and the circuit clocks again (ListAutoWrite repeats it)"},
                  {4, "without AutoWrite the sequence runs only on a falling \"Clock\""},
                  {5, "without AutoWrite the sequence runs only on a falling \"Clock\""}},
                 4,
                 true});
    return k;
}

} // namespace

MX_OUTPUT_RULE_SUITES(ModbusFolder, kinds());
