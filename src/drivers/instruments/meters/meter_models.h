#pragma once
// The catalogue of serial meter models: the model names offered to the user with their type codes, and per
// type code the model's class, line settings, timing, request and channels. TCatalogMeter runs a catalogue
// model on the serial engine with the decoder of its family (drivers/instruments/decoders). Models that need
// a class of their own are plugged in by type code with RegisterMeterModel.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "drivers/instruments/decoders/meter_decoders.h"
#include "drivers/instruments/decoders/meter_framing.h"
#include "drivers/instruments/meters/meter_model.h"

namespace mx {

struct MeterModelEntry {
    const char* name;
    int typeCode;
};

// The 51 model names of the multimeter device, in catalogue order (the position is what files and the
// type look-up use; the dialog shows them sorted).
std::span<const MeterModelEntry> MeterModelList();
// Type code of a name of the list (exact match); 0 for a name not in it.
int MeterModelTypeOfName(const AnsiString& name);
// The first catalogue name with this type code; empty when none has it.
AnsiString MeterModelNameOfType(int typeCode);

// What a type code stands for.
struct MeterModelSetup {
    int typeCode = 0;
    const char* className = "TSerialMultimeter";
    int channels = 1;
    bool overrangeChannel = false; // the last channel is "Overrange" (short "OL")
    std::uint32_t baud = 9600;
    int dataBits = 8;
    char parity = 'N';
    int stopBits = 1;
    std::string_view request = "D"; // empty: no request
    int requestDelayMs = 0;         // the request goes out this long after the last request call
    int gatherMs = 200;
    int watchdogMs = 2000;
    int bufferSize = 256;
    bool dozavIzi = false;
    MeterReceive receive = MeterReceive::Engine;
    bool requestOnOpenAgain = false;     // SetComPort sends the request a second time
    const MeterFormat* format = nullptr; // the decoder; nullptr: no frame is a reading
};

// The model of a type code (0 … 36); false for codes outside the catalogue.
bool FindMeterModelSetup(int typeCode, MeterModelSetup& model);

// A catalogue model: line, channels, timing, request and receive path of its MeterModelSetup, frames through
// the family's decoder.
class TCatalogMeter : public TSerialMultimeter {
public:
    explicit TCatalogMeter(const MeterModelSetup& model);
    ~TCatalogMeter() override;

    const MeterModelSetup& Model() const { return m_setup; }

    void StopTimers() override;
    void SetComPort(int n) override;
    bool DecodeFrame(const AnsiString& frame) override;
    void SendRequest() override;
    void MeterWatchdog() override;
    void MeterReceive(int count) override;

protected:
    // Applies what a decoder's result changes; true when it was a reading.
    bool apply(const MeterUpdate& update);

private:
    void writeRequest();
    bool decodeBlocks14();
    void receiveBracketed();

    MeterModelSetup m_setup;
    TMMTimer m_delay; // delayed request
    // Line-feed and STX framed models.
    LineFrameCollector m_lines;
    StxFrameCollector m_stx;
    int m_idleTicks = 0;
    // Families that remember the last range (decoded on the gather window's thread, or the receive event).
    MeterMemory m_memory;
    // Bracketed frames: what arrived and was not cut yet.
    AnsiString m_collect;
};

using MeterModelFactory = std::function<std::unique_ptr<TSerialMultimeter>()>;
// A model class for a type code, taking the place of the catalogue model (an empty factory removes it).
void RegisterMeterModel(int typeCode, MeterModelFactory factory);
// The model of a type code: a registered class, else the catalogue model; codes outside the catalogue give
// a plain engine (request "D", one channel always 0).
std::unique_ptr<TSerialMultimeter> CreateSerialMeterModel(int typeCode);

} // namespace mx
