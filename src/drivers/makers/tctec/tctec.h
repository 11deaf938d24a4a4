#pragma once
// TCTEC USB devices on FTDI chips. The Super-4 relay box drives its four relays through the chip's bit-bang
// mode (a relay that is on is a 0 bit). A TOP16DIO block serves one channel of a 16-channel module in one
// function with short text commands ("#0404" + CR switches channel 3 on); several blocks may share a module
// and then take turns, one outstanding request per module.

#include <cstdint>
#include <map>
#include <vector>

#include "drivers/makers/ftdi/ftdi_device.h"
#include "io/output_record.h"

namespace mx {

class TSuper4Rel_Port : public TFTDIPort {
    MX_CLASS(TSuper4Rel_Port, TFTDIPort)
public:
    void Create() override;
};

class TSuper4Rel : public TFTDIDevice {
    MX_CLASS(TSuper4Rel, TFTDIDevice)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "SUP4"; }
    AnsiString BiboName() const override { return "Super-4"; }
    AnsiString Beschriftung() const override { return "Super-4"; }

    SentRecord<std::uint8_t> Sent; // the byte the box took; unknown at run start
    std::uint32_t Interval = 1000;
};

class TTop16_Port : public TFTDIPort {
    MX_CLASS(TTop16_Port, TFTDIPort)
};

class TTop16 : public TFTDIDevice {
    MX_CLASS(TTop16, TFTDIDevice)
public:
    enum Function { kDigitalIn, kDigitalOut, kAnalogIn, kPwmOut, kCounterIn };

    ~TTop16() override;
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "TOP-"; }
    AnsiString BiboName() const override { return "Top16"; }
    AnsiString Beschriftung() const override { return "Top16"; }

    // Names the port and builds its pins for the function and channel, then the flat list.
    void RebuildPins();
    // The command this block sends now (without the CR), empty when it has nothing to send.
    std::string Command() const;

    std::uint32_t Interval = 200;
    int FunctionIndex = kDigitalIn;
    int Channel = 1;
    SentRecord<std::uint8_t> PwmSent;     // the PWM value the module confirmed; unknown at run start
    std::uint8_t PwmPending = 0;          // the PWM value written and not yet confirmed
    std::uint32_t Total = 0;
    bool ResetRequest = false;
    RunEdge CounterReset;                 // |RST within the run
    SentRecord<std::uint8_t> DigitalSent; // the digital output state written; unknown after run start
    std::int64_t PendingSince = 0;

    // Dialog working copies.
    int EditFunction = 0;
    int EditChannel = 1;

private:
    void send();
    void receive();
    bool ownsHandle = false;
};

// The blocks waiting for an answer, and the handle of each module by its device selection.
std::vector<TTop16*>& Top16Pending();
std::map<int, FtHandle>& Top16Handles();

} // namespace mx
