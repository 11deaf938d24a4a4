#include "drivers/makers/easybus/easybus.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/device_helpers.h"
#include "io/pin_edit.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/vendor_library.h"

namespace mx {

MX_CLASS_IMPL(TEasyBusOutPort)
MX_CLASS_IMPL(TEasyBusInPort)
MX_CLASS_IMPL(TEasyBus)

namespace {

enum { kValue, kInteger, kPriority, kTrigger };
constexpr int kBusy = 3;

struct EasyBusBinding {
    VendorLibrary lib{"B32E.drv"};
    std::int32_t (*EBOpenCom)(std::int32_t com, std::int32_t baud, std::int32_t converter) = nullptr;
    std::int32_t (*EBCloseCom)() = nullptr;
    std::int32_t (*EBTransmit)(std::int32_t address, std::int32_t function, std::int32_t* priority, double* value,
                               std::int32_t* integer) = nullptr;
    void* GetType = nullptr; // resolved, never called
    void* GetUnit = nullptr;
    bool bound = false;
};

EasyBusBinding& Binding()
{
    static EasyBusBinding binding;
    return binding;
}

std::vector<TEasyBus*>& List()
{
    static std::vector<TEasyBus*> list;
    return list;
}

std::size_t g_turn = 0;

} // namespace

namespace {
// A transmission that still hung when its run stopped; the bus is closed by its worker once it returns, and
// no run opens the bus before that.
std::shared_ptr<EasyBusTransfer> g_hung;
std::weak_ptr<EasyBusTransfer> g_active; // the transmission under way, whichever block started it
} // namespace

// One transmission: the worker writes the fields and then `done`; the main thread reads them after `done`.
struct EasyBusTransfer {
    std::int32_t address = 0;
    std::int32_t function = 0;
    std::int32_t priority = 0;
    double value = 0;
    std::int32_t integer = 0;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool closeWhenDone = false; // the run stopped while this transmission hung: the worker closes the bus
    std::thread worker;

    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
    // Waits for the worker at most `ms`; true when it ended (and was joined).
    bool waitFor(int ms)
    {
        std::unique_lock lock(mutex);
        const bool ended = finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
        lock.unlock();
        if (ended && worker.joinable())
            worker.join();
        return ended;
    }
};

bool LoadEasyBusDriver()
{
    EasyBusBinding& b = Binding();
    if (b.bound)
        return true;
    if (!b.lib.Load())
        return false;
    b.EBOpenCom = b.lib.Resolve<decltype(b.EBOpenCom)>("EBOpenCom");
    b.EBCloseCom = b.lib.Resolve<decltype(b.EBCloseCom)>("EBCloseCom");
    b.EBTransmit = b.lib.Resolve<decltype(b.EBTransmit)>("EBTransmit");
    b.GetType = b.lib.Symbol("GetType");
    b.GetUnit = b.lib.Symbol("GetUnit");
    b.bound = true;
    return true;
}

void ResetEasyBusBindingForTest()
{
    EasyBusBinding& b = Binding();
    b.lib.Unload();
    b.EBOpenCom = nullptr;
    b.EBCloseCom = nullptr;
    b.EBTransmit = nullptr;
    b.GetType = b.GetUnit = nullptr;
    b.bound = false;
}

const std::vector<AnsiString>& EasyBusComChoices()
{
    static const std::vector<AnsiString> items = [] {
        std::vector<AnsiString> v{Translate("Kein")};
        for (int n = 1; n <= 30; ++n)
            v.push_back("COM " + std::to_string(n));
        return v;
    }();
    return items;
}

const std::vector<AnsiString>& EasyBusConverterChoices()
{
    static const std::vector<AnsiString> items = [] {
        std::vector<AnsiString> v;
        for (int n = 0; n < 20; ++n) {
            const char* name = n == 0   ? "EB2000"
                               : n == 1 ? "EB3000"
                               : n == 6 ? "EBW1,EBW64,EBW240"
                               : n == 7 ? "EBW64E (universal Echo)"
                               : n == 8 ? "GRS3100, GRS3105 (for hand-held devices)"
                                        : "";
            v.push_back(std::to_string(n) + " " + name);
        }
        return v;
    }();
    return items;
}

const std::vector<AnsiString>& EasyBusFunctionChoices()
{
    static const std::vector<AnsiString> items = [] {
        static const std::pair<int, const char*> names[] = {
            {0, "EB_GetValue"},          {1, "EB_SetValue"},           {3, "EB_GetStatus"},
            {6, "EB_GetMinValue"},       {7, "EB_GetMaxValue"},        {12, "EB_GetSerialNumber"},
            {13, "EB_SetNewAddress"},    {14, "EB_GetAddress"},        {22, "EB_GetMinAlarm"},
            {23, "EB_GetMaxAlarm"},      {24, "EB_GetAlarmdelay"},     {25, "EB_GetAlarmfunction"},
            {32, "EB_GetConfigFlag"},    {100, "EB_SetStatus"},        {102, "EB_SetMinAlarm"},
            {103, "EB_SetMaxAlarm"},     {104, "EB_SetAlarmdelay"},    {105, "EB_SetAlarmfunction"},
            {160, "EB_SetConfigFlag"},   {174, "EB_ClearMinValue"},    {175, "EB_ClearMaxValue"},
            {176, "EB_GetMinRange"},     {177, "EB_GetMaxRange"},      {178, "EB_GetUnitCode"},
            {179, "EB_GetDecimalPoint"}, {180, "EB_GetMeasCode"},      {191, "EB_SetDispMeasCode"},
            {192, "EB_SetDispMinRange"}, {193, "EB_SetDispMaxRange"},  {194, "EB_SetDispUnitCode"},
            {195, "EB_SetDispDecPoint"}, {199, "EB_GetDispMeasuring"}, {200, "EB_GetDispMinRange"},
            {201, "EB_GetDispMaxRange"}, {202, "EB_GetDispUnitCode"},  {203, "EB_GetBatteryState"},
            {204, "EB_GetDispDecPoint"}, {208, "EB_GetChannelcount"},  {210, "EB_GetElectrodeState"},
            {214, "EB_GetSlopeCorrection"}, {215, "EB_SetSlopeCorrection"}, {216, "EB_GetOffsetCorrection"},
            {217, "EB_SetOffsetCorrection"}, {218, "EB_GetCorrFactor"}, {219, "EB_SetCorrFactor"},
            {220, "EB_GetAltitude"},     {221, "EB_SetAltitude"},      {222, "EB_GetPowerOffTime"},
            {223, "EB_SetPowerOffTime"}, {224, "EB_GetLoggerData"},    {225, "EB_GetLoggerCycle"},
            {226, "EB_SetLoggerCycle"},  {227, "EB_StartLogger"},      {228, "EB_GetLoggerCount"},
            {229, "EB_GetLoggerstate"},  {233, "EB_GetRealtimeClock"}, {234, "EB_SetRealtimeClock"},
            {236, "EB_GetLoggerSize"},   {240, "EB_Reset"},            {248, "EB_ModuleSpecific"},
            {254, "EB_GetSoftwareInfo"}};
        std::vector<AnsiString> v;
        for (int n = 0; n <= 512; ++n)
            v.push_back(std::to_string(n));
        for (const auto& [code, name] : names)
            v[std::size_t(code)] += std::string(" ") + name;
        return v;
    }();
    return items;
}

// ---- ports --------------------------------------------------------------------------------------------------

void TEasyBusOutPort::Create()
{
    inherited::Create();
    Name = "Send";
    FreePins();
    AddPin("Floating point value", "VAL", 0, 0, false);
    AddPin("Integer value", "INT", 0, 0, false);
    AddPin("Priority value", "PRI", 0, 0, false);
    AddPin("Trigger transmission", "|TRG", 0, kHigh, false);
    SetIsInput(false);
}

void TEasyBusInPort::Create()
{
    inherited::Create();
    Name = "Receive";
    FreePins();
    AddPin("Floating point value", "VAL", 0, 0, false);
    AddPin("Integer value", "INT", 0, 0, false);
    AddPin("Priority value", "PRI", 0, 0, false);
    AddPin("Busy", "BSY", 0, kHigh, false);
    SetIsInput(true);
}

// ---- the block ------------------------------------------------------------------------------------------------

TEasyBus::~TEasyBus()
{
    auto& list = List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_transfer && !m_transfer->waitFor(kStopWaitMs) && m_transfer->worker.joinable())
        m_transfer->worker.detach(); // the record it writes lives on with the worker
}

void TEasyBus::Create()
{
    inherited::Create();
    Name = "EasyBus - EBTransmit";
    OutputCount = 4;
    FreePorts();
    AddPort<TEasyBusOutPort>();
    AddPort<TEasyBusInPort>();
    BuildFlatPinList();
}

const std::vector<TEasyBus*>& TEasyBus::RunList()
{
    return List();
}

std::size_t TEasyBus::Turn()
{
    return g_turn;
}

void TEasyBus::ScanDevices()
{
    // The run preparation scans every device: the library is bound here, at run start.
    Inert = !LoadEasyBusDriver();
    if (Inert)
        ShowDriverMissing(BiboName());
}

void TEasyBus::SimStart()
{
    if (Inert)
        return;
    if (g_hung) {
        std::unique_lock lock(g_hung->mutex);
        if (!g_hung->done) {
            // The bus is still inside the last run's transmission: opening it now would race that call.
            Inert = true;
            lock.unlock();
            // Told in every run the bus stays closed, once.
            ShowRunMessage(
                Lang3Q("EasyBus: Die letzte Übertragung hängt noch; der Bus bleibt in diesem Lauf "
                       "geschlossen.",
                       "EasyBus: the last transmission still hangs; the bus stays closed in this run.",
                       "EasyBus : la dernière transmission est bloquée ; le bus reste fermé pendant "
                       "cette exécution."),
                QString(), MB_OK | MB_ICONWARNING);
            return;
        }
        lock.unlock();
        g_hung.reset();
    }
    List().push_back(this);
    g_turn = 0;
    UpdatePorts();
    TransmitRequest = false;
    Trigger.Reset();
    if (Binding().EBOpenCom)
        Binding().EBOpenCom(ComNumber, 4800, ConverterType);
    inherited::SimStart();
}

void TEasyBus::SimStop()
{
    if (Inert) {
        inherited::SimStop();
        return;
    }
    List().clear(); // the first block to stop ends the run's list
    inherited::SimStop();
    // No transmission may race the close (whichever block started it): wait for one under way, within
    // bounds; one that still hangs then closes the bus itself when it returns.
    std::shared_ptr<EasyBusTransfer> busy = g_hung ? g_hung : g_active.lock();
    m_transfer.reset();
    if (busy) {
        busy->waitFor(busy == g_hung ? 0 : kStopWaitMs);
        std::unique_lock lock(busy->mutex);
        if (!busy->done) {
            busy->closeWhenDone = true;
            lock.unlock();
            if (busy->worker.joinable())
                busy->worker.detach();
            // From now on only `g_hung` names it: the detached worker keeps its own reference for a moment after
            // it closed the bus, and a later run's stop must not take that for a transmission of its own.
            g_active.reset();
            g_hung = std::move(busy);
            return;
        }
        const bool closedByWorker = busy->closeWhenDone;
        lock.unlock();
        if (busy == g_hung)
            g_hung.reset();
        if (closedByWorker)
            return;
    }
    if (Binding().EBCloseCom)
        Binding().EBCloseCom();
}

void TEasyBus::passTurn()
{
    const auto& list = List();
    g_turn = list.empty() || g_turn + 1 >= list.size() ? 0 : g_turn + 1;
}

void TEasyBus::MachEsJetzt()
{
    if (Inert || !Running)
        return;
    TIOPort& send = *Ports[0];
    TIOPort& receive = *Ports[1];
    // A fall of the trigger within this run asks for a transmission; the level the run starts with is only
    // remembered.
    if (Trigger.Feed(send.Pin(kTrigger).IsHigh()) == RunEdge::Falling)
        TransmitRequest = true;
    receive.Pin(kBusy).SetValue(TransmitRequest ? kHigh : 0);
    const auto& list = List();
    if (g_turn >= list.size() || list[g_turn] != this)
        return;
    if (!m_transfer) {
        if (!TransmitRequest) {
            passTurn();
            return;
        }
        auto transfer = std::make_shared<EasyBusTransfer>();
        transfer->address = send.BaseAddress;
        transfer->function = FunctionCode;
        transfer->value = double(send.Pin(kValue).GetValue());
        transfer->integer = std::int32_t(RoundEven(send.Pin(kInteger).GetValue()));
        transfer->priority = std::int32_t(RoundEven(send.Pin(kPriority).GetValue()));
        const auto transmit = Binding().EBTransmit;
        const auto close = Binding().EBCloseCom;
        // The worker keeps its own reference: a block freed meanwhile leaves it a valid record.
        transfer->worker = std::thread([transfer, transmit, close, raw = transfer.get()] {
            if (transmit)
                transmit(raw->address, raw->function, &raw->priority, &raw->value, &raw->integer);
            std::lock_guard lock(raw->mutex);
            if (raw->closeWhenDone && close)
                close();
            raw->done = true;
            raw->finished.notify_all();
        });
        g_active = transfer;
        m_transfer = std::move(transfer);
        return;
    }
    if (!m_transfer->isDone())
        return;
    finishTransfer();
}

void TEasyBus::finishTransfer()
{
    TIOPort& receive = *Ports[1];
    m_transfer->waitFor(0);
    receive.Pin(kValue).SetValue(Extended(m_transfer->value));
    receive.Pin(kInteger).SetValue(m_transfer->integer);
    receive.Pin(kPriority).SetValue(m_transfer->priority);
    m_transfer.reset();
    passTurn();
    TransmitRequest = false;
    receive.Pin(kBusy).SetValue(0);
}

void TEasyBus::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(Ports);
    BaseEdit = BaseAddress;
    if (!Dialog)
        return;
    Dialog->AddComboRow("COM", ComNumber, EasyBusComChoices(), 80);
    Dialog->AddComboRow("Converter", ConverterType, EasyBusConverterChoices(), 250);
    Dialog->AddSpinRow(Translate("Adresse") + " [0..255]", BaseEdit, 0, 31, 60);
    Dialog->AddComboRow("Function", FunctionCode, EasyBusFunctionChoices(), 250);
}

void TEasyBus::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = BaseEdit;
    // The ports send to the address at once, as a read or a run start would give them.
    UpdatePorts();
}

void TEasyBus::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(ConverterType);
    w.WriteInteger(ComNumber);
    w.WriteInteger(FunctionCode);
}

void TEasyBus::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    ConverterType = r.ReadInteger();
    ComNumber = r.ReadInteger();
    FunctionCode = r.ReadInteger();
    UpdatePorts();
}

void TEasyBus::SaveConnection(IniFile& file, const QString& section)
{
    SaveDeviceConnection(file, section, Name, BaseAddress);
}

void TEasyBus::LoadConnection(IniFile& file, const QString& section)
{
    BaseAddress = LoadDeviceConnection(file, section);
    UpdatePorts();
}

void RegisterEasyBusDevices()
{
    RegisterClass<TEasyBus>();
}

} // namespace mx
