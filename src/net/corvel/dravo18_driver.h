#pragma once
// The Dravo18 module in a circuit, over UDP or on its COM port (57600 8N1). Every exchange sends the 18
// output pins as the channels' parameters ("S", or the read-only "T" while writing is prohibited) and reads
// the module's 18 parameters back onto the input pins: the request goes out in one step, its reply is read in
// the next. Byte 1 names the first blink, pulse or ramp channel whose pin changed (the channel modes are read
// at run start); the others keep their changed flags for later requests. At a run start the module's channels
// are unknown, so every pin counts as changed: the run's first requests name its timed channels one by one
// with the values the circuit holds, whatever the last run left. A failed exchange waits 20 s more and names
// its channel again.
// The channel modes themselves are set in the module with the configuration dialog.

#include <cstdint>
#include <memory>

#include "io/io_interface.h"
#include "net/corvel/corvel.h"
#include "net/corvel/corvel_link.h"
#include "net/corvel/dravo18.h"

namespace mx {

class TCate;
struct Dravo18Connection;

// Port indexes in list order: READ B, C, D, WRITE B, C, D.
enum Dravo18Port : int { kDravo18ReadB = 0, kDravo18WriteB = 3 };

// A port of six channel pins chosen by its letter: 'E', 'F', 'G' read B, C, D; 'B', 'C', 'D' write them.
class TDravo18Port : public TIOPort {
    MX_CLASS(TDravo18Port, TIOPort)
public:
    void Build(char letter);
};

class TZetrix_Dravo18 : public TIOInterface {
    MX_CLASS(TZetrix_Dravo18, TIOInterface)
public:
    ~TZetrix_Dravo18() override;

    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "DRX18"; }
    AnsiString BiboName() const override { return "Dravo18"; }
    AnsiString Beschriftung() const override { return "Dravo18"; }

    // The request of the next exchange: letter, trigger channel and the output pins' low bytes.
    Dravo18Frame BuildRequest();
    // Applies the form's settings after OK; a port text that is no whole number keeps every setting and
    // says so. False then.
    bool ApplyConnection(const Dravo18Connection& connection);

    AnsiString Host = "192.168.2.221";
    std::int32_t UdpPort = kCorvelPort;
    std::int32_t ComNumber = 0;
    bool UseUsb = false;
    std::int32_t RequestDelay = 250;
    bool ProhibitWrite = true;

    CorvelClient Client;
    TDravo18 Table;
    std::unique_ptr<TCate> ComPort;
    bool Waiting = false;
    std::uint32_t LastRequest = 0;
    std::int32_t BackOff = 0;
    int ConfigResult = 0;
    CorvelPageLanguage PageLanguage;

private:
    void closeComPort();
    // A request or its reply failed: back-off, and the channel it named is named again.
    void exchangeFailed();
    int m_triggeredWire = 0; // the channel the request in flight names (0: none)
};

} // namespace mx
