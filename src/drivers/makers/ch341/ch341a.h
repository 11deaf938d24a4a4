#pragma once
// The generic CH341 device: on every falling edge of "Clock" it calls one chosen function of the CH341
// library, taking its arguments from the pins wa..wc and the text "$w1" and putting its results on ra..rd,
// the text "$r1" and "Error". Lengths from the pins are bounded by the 1,001-byte transfer buffer (and a write
// length by the text); a cut length, a failed call or an entry point the library lacks sets "Error".

#include <string>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

constexpr int kCH341BufferSize = 1001;

// Pins of the port, in order.
namespace ch341pin {
constexpr int wa = 0, wb = 1, wc = 2, wd = 3, w1 = 4, clock = 5, ra = 6, rb = 7, rc = 8, rd = 9, r1 = 10,
              error = 11;
}

class TCH341APort : public TIOPort {
    MX_CLASS(TCH341APort, TIOPort)
public:
    void Create() override;
};

class TCH341A : public TIOInterface {
    MX_CLASS(TCH341A, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "CH341A-"; }
    AnsiString BiboName() const override { return "CH341A"; }
    AnsiString Beschriftung() const override { return "CH341A"; }

    TCH341APort* Port = nullptr;
    std::int32_t Function = 0; // index into CH341FunctionNames()
    RunEdge Clock;             // the "Clock" pin within the run

    // Runs the chosen function once, as a falling clock edge does.
    void CallFunction();
};

// The 22 functions offered, index = function index.
const std::vector<AnsiString>& CH341FunctionNames();

} // namespace mx
