#pragma once
// The generic Universal Library device: one library function, chosen in the dialog, called on any board the
// maker's tool configured. The function port grows one pin per argument (device outputs) and per result
// (device inputs); each HIGH-to-LOW edge of "Clock" makes one call with the current pin values, and "Busy"
// stays high for exactly that step. "Error No." and "Error" report the library's code and text.

#include <array>
#include <cstdint>
#include <vector>

#include "drivers/makers/ul/ul_device.h"
#include "io/output_record.h"

namespace mx {

class TUL_Port : public TIOPort {
    MX_CLASS(TUL_Port, TIOPort)
};

// Clock, Busy, Error No., Error (text).
class TUL_ControlPort : public TUL_Port {
    MX_CLASS(TUL_ControlPort, TUL_Port)
public:
    void Create() override;
    void SimStart() override;
    bool CallPending = false;
    RunEdge Clock; // a falling Clock within the run calls the function
};

class TUL_FunctionPort : public TUL_Port {
    MX_CLASS(TUL_FunctionPort, TUL_Port)
public:
    void Create() override;
    void SimStart() override;
    // Stores the type and replaces the pins by those of its function (types above 27 have none).
    void BuildPins(int type);
    // Performs the call with the pin values and stores its code (no call and no change above type 27).
    void Call(std::int32_t board);
    // Type 21: bit-wise output and direction of eight lines from a start bit, then all eight read back; the
    // first non-zero code of all calls.
    std::int32_t DigitalPortTransfer(std::int32_t board);

    int FunctionType = 0; // one this version does not know (a newer version's file) keeps the pins; no call
    std::int32_t LastCode = 0;
    std::array<float, 1000> ScanBuffer{};

private:
    std::uint32_t arg(int pin, Extended max) const;
    int logic(int pin) const;
    double real(int pin, Extended max) const;
    // Sets a result pin unless the library could not be called.
    template <class T> void result(std::int32_t code, int pin, T value);
};

class TULInterface : public ULDevice {
    MX_CLASS(TULInterface, ULDevice)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    // Runs only while the library is bound.
    void SimStart() override;
    // Stops the board's background operation and waits (at most kStopWaitMs) until it reports idle.
    void SimStop() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "UL-"; }
    AnsiString BiboName() const override { return Name + "\rRedLab"; }
    AnsiString Beschriftung() const override { return Name; }

    TUL_ControlPort* Control = nullptr;
    TUL_FunctionPort* Function = nullptr;
    // The function row's item (-1 while the stored type has no entry in the list).
    int FunctionRow = 0;

    static constexpr int kStopWaitMs = 2000;
};

// The functions the dialog offers (index = function type); created on the first dialog and, when the library
// is bound then, marked " - not found!" where the library lacks the entry point.
const std::vector<AnsiString>& ULFunctionList();
void ResetULFunctionListForTest();
// The function name of a type 0..27 ("cbAIn", "Digital Port", "cbGetStatus"); empty above.
AnsiString ULFunctionName(int type);

} // namespace mx
