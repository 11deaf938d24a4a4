#pragma once
// A scriptable device for tests of the device framework and of anything that carries devices: ports with pins
// chosen by the test, counters of every run-time call, the output values the device saw at each MachEsJetzt,
// a setting of its own in the stream and on its property page, and hooks to wait or fail inside a step, its
// start or its stop.

#include <functional>
#include <string>
#include <vector>

#include "io/io_interface.h"

namespace mx::test {

// A port whose step a test scripts.
class TFakePort : public TIOPort {
    MX_CLASS(TFakePort, TIOPort)
public:
    TFakePort() = default;
    void MachEsJetzt() override
    {
        ++steps;
        if (onStep)
            onStep(*this);
    }
    std::function<void(TFakePort&)> onStep;
    int steps = 0;
};

class TFakeDevice : public TIOInterface {
    MX_CLASS(TFakeDevice, TIOInterface)
public:
    TFakeDevice() = default;

    // Default layout: an output port "DO0".."DO7" and an input port "ERR", "SLT", "PE", "ACK", "BSY".
    void Create() override;
    // Replaces the ports: one output port with these labels, one input port with these (either may be empty).
    // Labels starting with "$" make text pins on the component.
    void SetLayout(const std::vector<AnsiString>& outputLabels, const std::vector<AnsiString>& inputLabels);
    TFakePort& OutPort() { return static_cast<TFakePort&>(*Ports.at(0)); }
    TFakePort& InPort() { return static_cast<TFakePort&>(*Ports.at(1)); }

    void MachEsJetzt() override;
    void SimStart() override;
    void SimStop() override;
    void ScanDevices() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "FAKE"; }
    AnsiString BiboName() const override { return "Fake\rdevice"; }
    AnsiString Beschriftung() const override { return "Fake"; }

    // Own settings: streamed after the device record, edited on the page ("Modus", "Notiz", "Basisadresse").
    // Mode n adds n extra input pins "X0".. when applied.
    int Mode = 0;
    AnsiString Note;
    int EditMode = 0;
    AnsiString EditNote;

    // Observations.
    int steps = 0, starts = 0, stops = 0, scans = 0;
    std::vector<std::vector<Extended>> seenOutputs; // device output pin values at each MachEsJetzt
    std::vector<AnsiString> seenTexts;              // text of output pin 0 at each MachEsJetzt
    std::vector<bool> usedAtStart;                  // Used of every flat pin at SimStart

    // Behaviour.
    std::function<void(TFakeDevice&)> onStep;  // runs before the ports' steps
    std::function<void(TFakeDevice&)> onStart; // runs at the end of the start, the ports running
    std::function<void(TFakeDevice&)> onStop;  // runs at the beginning of the stop, the ports still running
    std::string throwInStep;                  // non-empty: MachEsJetzt throws std::runtime_error(this)
    std::string throwInStart;
    std::string throwInScan;

private:
    void applyMode();
};

// Registers TFakeDevice (idempotent).
void RegisterFakeDevices();

} // namespace mx::test
