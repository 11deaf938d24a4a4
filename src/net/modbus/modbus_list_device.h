#pragma once
// "Modbus Client": runs a user-defined sequence of Modbus requests (any mix of functions, slaves, TCP, RTU and
// ASCII). Each read request has a text input pin with its result, each write request a text output pin with
// the values to write; the pin labels ($R1…, $W1…) double as the requests' descriptions. A falling "Clock" (or,
// with AutoWrite, a changed write text) runs the whole sequence, one request at a time on the engine's worker;
// completions come back on the main thread. Each request keeps its own connection settings (TCP host and port,
// or its own COM number and line settings), opened and closed inside its execution.

#include <functional>
#include <map>
#include <memory>

#include "io/io_interface.h"
#include "io/output_record.h"
#include "net/modbus/modbus_lists.h"

namespace mx {

class TMB_ControlPort : public TIOPort {
    MX_CLASS(TMB_ControlPort, TIOPort)
public:
    void Create() override;
    // "Clock", "Busy", "Error", "Last Error"; "Clock" is the one the circuit drives.
    void BuildPins();
};

class TMB_ReadPort : public TIOPort {
    MX_CLASS(TMB_ReadPort, TIOPort)
public:
    void Create() override;
};

class TMB_WritePort : public TIOPort {
    MX_CLASS(TMB_WritePort, TIOPort)
public:
    void Create() override;
};

class TModbusList;
// Shows the request-list editor modally on the device's lists; answers the modal result (1 = OK).
using ModbusListEditorHook = std::function<int(TModbusList& device, const AnsiString& caption)>;
// Installs the editor; returns the one installed before.
ModbusListEditorHook SetModbusListEditorHook(ModbusListEditorHook hook);

class TModbusList : public TIOInterface {
    MX_CLASS(TModbusList, TIOInterface)
public:
    enum ControlPin { ClockPin = 0, BusyPin = 1, ErrorPin = 2, LastErrorPin = 3 };

    ~TModbusList() override;
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void RestoreConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "MBL"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;

    virtual bool StartRequested();
    // Shows the editor on a copy of the lists: OK keeps it and rebuilds the pins, any other end drops it.
    int EditList(const AnsiString& caption);
    // Also drops the answer of a request in flight: the pin it was meant for is gone. A pin whose label stays
    // keeps its description, unless that was the name `namedBefore` gives for its label (the name of the
    // request the pin stood for before the lists were edited): then it takes its request's name.
    void BuildPins(const std::map<AnsiString, AnsiString>& namedBefore = {});
    // The completion of one request: its pin, "Error" and "Last Error".
    void CompleteRequest(const AnsiString& result, const TModbusRequest& done);

    TMB_ControlPort& ControlPort() { return static_cast<TMB_ControlPort&>(*Ports.at(0)); }
    TIOPort& ReadPort() { return *Ports.at(1); }
    TIOPort& WritePort() { return *Ports.at(2); }
    bool RequestInFlight() const { return m_call != nullptr; }

    ModbusLists Lists;
    bool AutoWrite = false;
    std::int32_t SequencePosition = 0;
    std::int32_t ReadPosition = 0;
    std::int32_t WritePosition = 0;

private:
    void forgetCall();
    std::shared_ptr<ModbusCall> m_call;
    // The request in flight and its READ pin, as places in the sequence and the port (-1: none); looked up
    // again when the answer comes, since the lists and pins may have been edited meanwhile.
    int m_currentIndex = -1;
    int m_resultPinIndex = -1;
    // The WRITE pin of the write request in flight and the text it sends (-1: none): the text counts as
    // sent only once the slave took it.
    int m_writePinIndex = -1;
    AnsiString m_writeText;
    // "Clock" within this run.
    RunEdge m_clock;
    int m_editorResult = 0;
    // Each pin's label and the name of the request it stood for last since the page opened: a pin the page
    // held aside through a list without its label comes back named after its request as well.
    std::map<AnsiString, AnsiString> m_namedInPage;
};

} // namespace mx
