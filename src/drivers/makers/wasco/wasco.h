#pragma once
// Raw register access to a WASCO PCI card: the port reads a named register of the card into its pins, or
// writes its pins into it, once on every falling edge of its clock pin. The board number (0 = none, n = the
// n-th board the library reports) is the device's base address.

#include <cstdint>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

// The register names of the "Port" list, in list order, and the offset each one passes to the library.
struct WascoRegister {
    AnsiString name;
    std::uint32_t offset;
};
const std::vector<WascoRegister>& WascoRegisters();
// The six function texts of the "Funktion" list.
const std::vector<AnsiString>& WascoFunctionTexts();

constexpr int kWascoFunctions = 6;
constexpr int kWascoDefaultRegister = 15; // "OPTO_IN_A"

class TWascoFunctionPort : public TIOPort {
    MX_CLASS(TWascoFunctionPort, TIOPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;

    // Replaces every pin by the data pins of the function (0..2 read, 3..5 write a byte, word or double word)
    // and the clock pin "|CLK", which the circuit always drives.
    void SetFunction(int function);
    int Function = 0;
    int RegisterIndex = kWascoDefaultRegister;
    RunEdge Clock; // a falling |CLK transfers the register; a LOW in the run's first step does too

private:
    TPin& clock() { return *Pins.back(); }
};

class TWasco : public TIOInterface {
    MX_CLASS(TWasco, TIOInterface)
public:
    void Create() override;
    int ShowConfigDialog() override;
    void ApplyConfig() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "WSCO-"; }
    AnsiString BiboName() const override { return "WASCO\rPCI PORT"; }
    AnsiString Beschriftung() const override { return "WASCO PCI PORT"; }

    TWascoFunctionPort& FunctionPort() { return static_cast<TWascoFunctionPort&>(*Ports.front()); }
    // Dialog variables of the function and register rows.
    int FunctionEdit = 0;
    int RegisterEdit = kWascoDefaultRegister;

private:
    bool checkDriver();
};

} // namespace mx
