#pragma once
// EasyBus transmit blocks: each sends one function to one bus address through the maker's library
// ("B32E.drv", here libB32E.so) when its trigger falls and returns the three answer values. The library call
// blocks, so it runs on a worker thread; the blocks of a run take turns in run-start order, and only the
// block whose turn it is may transmit, so one transmission runs at a time. The worker writes only its own
// transfer record, which the main thread reads after the worker said it is done.

#include <cstdint>
#include <memory>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

struct EasyBusTransfer;

// Binds the library (true when bound); a missing library answers false and is looked for again next time.
bool LoadEasyBusDriver();
// Forgets the binding (tests swap libraries).
void ResetEasyBusBindingForTest();

// The choice lists of the page.
const std::vector<AnsiString>& EasyBusComChoices();
const std::vector<AnsiString>& EasyBusConverterChoices();
const std::vector<AnsiString>& EasyBusFunctionChoices();

class TEasyBusOutPort : public TIOPort {
    MX_CLASS(TEasyBusOutPort, TIOPort)
public:
    void Create() override;
};

class TEasyBusInPort : public TIOPort {
    MX_CLASS(TEasyBusInPort, TIOPort)
public:
    void Create() override;
};

class TEasyBus : public TIOInterface {
    MX_CLASS(TEasyBus, TIOInterface)
public:
    ~TEasyBus() override;
    void Create() override;
    void ScanDevices() override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    // The bus address travels as "Device" (four hexadecimal digits), not as a port base address.
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "EsyB-"; }
    AnsiString BiboName() const override { return "EasyBus"; }
    AnsiString Beschriftung() const override { return "EasyBus"; }

    std::int32_t ConverterType = 8;
    std::int32_t ComNumber = 0;
    std::int32_t FunctionCode = 0;
    bool TransmitRequest = false;
    RunEdge Trigger; // "|TRG" within the run
    // A run stop waits this long for a transmission under way before the port is closed (one that still hangs
    // closes it when it returns): a stop is over within two seconds however the bus hangs.
    static constexpr int kStopWaitMs = 500;

    // The blocks of the current run in run-start order, and the index of the one whose turn it is.
    static const std::vector<TEasyBus*>& RunList();
    static std::size_t Turn();
    bool Transmitting() const { return m_transfer != nullptr; }

private:
    void passTurn();
    void finishTransfer();
    std::shared_ptr<EasyBusTransfer> m_transfer;
};

void RegisterEasyBusDevices();

} // namespace mx
