#pragma once
// One counter of an 8254 counter chip on a Meilhaus ME-1400, ME-4600 or ME-8100 card, through the counter
// functions of the card's library (chosen by the card type). A falling edge of the load pin loads the start
// value (limited to 0..65535); the count is read back in every step.

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TME8254Port : public TIOPort {
    MX_CLASS(TME8254Port, TIOPort)
public:
    int CardType = 0;
    int Counter = 0;
    int Mode = 0;
};

class TME8254LadeRegister : public TME8254Port {
    MX_CLASS(TME8254LadeRegister, TME8254Port)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    RunEdge Load; // loads on a falling |LD within the run; a pin low from the start loads nothing
};

class TME8254CounterRegister : public TME8254Port {
    MX_CLASS(TME8254CounterRegister, TME8254Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME8254 : public TIOInterface {
    MX_CLASS(TME8254, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void UpdatePorts() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "8254-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "8254"; }

    int CardType = 0; // 0 ME-1400, 1 ME-4600, 2 ME-8100
    int Counter = 0;  // 0..29
    int Mode = 0;     // 0..5
    int Source = 0;   // 0 SUB D, 1 1 MHZ, 2 10 MHZ, 3 PREVIOUS (ME-1400 only)

    // Dialog working copies.
    int CardTypeEdit = 0, CounterEdit = 0, ModeEdit = 0, SourceEdit = 0;
};

// The mode code the count write passes: 0x50101 + mode for the ME-4600, the mode itself otherwise.
std::int32_t Me8254ModeCode(int cardType, int mode);

} // namespace mx
