#pragma once
// Data Translation boards through the Open Layers library. Each device stands for one subsystem of one
// board (analogue input, analogue output, digital output, digital input, counter/timer) and exchanges single
// values every step. The board is chosen from the library's list and opened by its stored name at run start,
// so a changed list order still opens the board that was chosen; the list index is the base address.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "drivers/makers/openlayers/oldaapi_binding.h"
#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

// A port whose pins all follow one template pin (name and label stems, range, kind, direction, direction
// editing).
class TOpenLayerPort : public TIOPort {
    MX_CLASS(TOpenLayerPort, TIOPort)
public:
    void Create() override;
    // Appends template pins ("<name><i>", "<label><i>") up to n, or frees the last ones down to n.
    void SetPinCount(int n);
    int PinCount() const { return int(Pins.size()); }
    TPin Template;

protected:
    void setTemplate(const AnsiString& name, const AnsiString& label, Extended min, Extended max, bool kind,
                     bool output, std::uint8_t editsDirection);
};

class TOpenLayer_AD_Port : public TOpenLayerPort {
    MX_CLASS(TOpenLayer_AD_Port, TOpenLayerPort)
public:
    void Create() override;
};
class TOpenLayer_DA_Port : public TOpenLayerPort {
    MX_CLASS(TOpenLayer_DA_Port, TOpenLayerPort)
public:
    void Create() override;
};
class TOpenLayer_DOUT_Port : public TOpenLayerPort {
    MX_CLASS(TOpenLayer_DOUT_Port, TOpenLayerPort)
public:
    void Create() override;
};
class TOpenLayer_DIN_Port : public TOpenLayerPort {
    MX_CLASS(TOpenLayer_DIN_Port, TOpenLayerPort)
public:
    void Create() override;
};
// Three fixed pins: output frequency and pulse width (device outputs), the event count (input).
class TOpenLayer_CT_Port : public TOpenLayerPort {
    MX_CLASS(TOpenLayer_CT_Port, TOpenLayerPort)
public:
    void Create() override;
};

class TOpenLayerDevice : public TIOInterface {
    MX_CLASS(TOpenLayerDevice, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "DTOL-"; }
    AnsiString BiboName() const override { return "Data Translation\rOpen Layers"; }
    AnsiString Beschriftung() const override { return "DT"; }

    // Allocates and configures the subsystem once the board is open.
    virtual void ConfigureSubsystem() {}
    // The library is bound; otherwise the driver-missing message and false.
    bool DriverPresent();
    TOpenLayerPort& Port() { return static_cast<TOpenLayerPort&>(*Ports.front()); }

    AnsiString BoardName; // opens the board; taken from the list at each dialog OK
    std::int32_t SubsystemNumber = 0;
    int ChannelCount = 0; // the channel row's variable
    OldaApi::Handle DeviceHandle = nullptr;
    OldaApi::Handle SubsystemHandle = nullptr;
    OldaApi::Code InitResult = 0;
    std::array<std::int32_t, 3> Reserved{}; // streamed, never set

protected:
    template <class P> void replacePort(int pins)
    {
        FreePorts();
        AddPort<P>()->SetPinCount(pins);
        ChannelCount = pins;
        BuildFlatPinList();
    }
    void addSubsystemRows(const char* heading);
    void addChannelRow(int maximum);
    // The pause after each exchange; false when there is nothing to exchange (no subsystem, or paused).
    bool ready() { return SubsystemHandle && !Port().Busy; }
    void pause() { Port().WaitMs(1); }
};

// Analogue input and output share the configuration of their ranges and the conversion of raw codes.
class TOpenLayerAnalog : public TOpenLayerDevice {
    MX_CLASS(TOpenLayerAnalog, TOpenLayerDevice)
public:
    void getKonfigData() override;
    std::uint32_t Resolution = 16;
    std::uint32_t Encoding = 0;

protected:
    // Two's-complement codes become offset codes and back (an XOR of the top bit), unless the encoding is
    // the library's offset binary (200).
    std::int32_t convert(std::int32_t raw, const TPin& pin) const;
    void configureRanges(std::int32_t type, bool channelType);
};

class TOpenLayer_AD : public TOpenLayerAnalog {
    MX_CLASS(TOpenLayer_AD, TOpenLayerAnalog)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void ConfigureSubsystem() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "DTAD-"; }
    AnsiString BiboName() const override { return "Open Layers\rAnalog IN"; }
    AnsiString Beschriftung() const override { return "A/D"; }
    int ModeEdit = 0;
};

class TOpenLayer_DA : public TOpenLayerAnalog {
    MX_CLASS(TOpenLayer_DA, TOpenLayerAnalog)
public:
    void Create() override;
    void getKonfigData() override;
    void ConfigureSubsystem() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "DTDA-"; }
    AnsiString BiboName() const override { return "Open Layers\rAnalog OUT"; }
    AnsiString Beschriftung() const override { return "D/A"; }
};

// Digital output and input: one port of the board ("Port A".."Port F") as one word.
class TOpenLayerDigital : public TOpenLayerDevice {
    MX_CLASS(TOpenLayerDigital, TOpenLayerDevice)
public:
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    std::int32_t PortIndex = 0;

protected:
    void addDigitalRows(const char* heading);
};

class TOpenLayer_DOUT : public TOpenLayerDigital {
    MX_CLASS(TOpenLayer_DOUT, TOpenLayerDigital)
public:
    void Create() override;
    void getKonfigData() override;
    void ConfigureSubsystem() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "DTDO-"; }
    AnsiString BiboName() const override { return "Open Layers\rDigital OUT"; }
    AnsiString Beschriftung() const override { return "DOUT"; }
    SentRecord<std::uint16_t> Sent; // the word the subsystem took; unknown at each run start
};

class TOpenLayer_DIN : public TOpenLayerDigital {
    MX_CLASS(TOpenLayer_DIN, TOpenLayerDigital)
public:
    void Create() override;
    void getKonfigData() override;
    void ConfigureSubsystem() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "DTDI-"; }
    AnsiString BiboName() const override { return "Open Layers\rDigital IN"; }
    AnsiString Beschriftung() const override { return "DIN"; }
};

class TOpenLayer_CT : public TOpenLayerDevice {
    MX_CLASS(TOpenLayer_CT, TOpenLayerDevice)
public:
    void Create() override;
    void getKonfigData() override;
    void ConfigureSubsystem() override;
    void MachEsJetzt() override;
    void SimStop() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "DTCT-"; }
    AnsiString BiboName() const override { return "Open Layers\rCounter/Timer"; }
    AnsiString Beschriftung() const override { return "CNT"; }
    // Mode, clock source, gate type, cascade, pulse type, start edge, stop edge: indexes into their lists.
    std::array<std::int32_t, 7> Settings{};
};

// The range and gain page of an analogue pin: on OK the three texts become minimum, maximum and factor; when
// any is not a number the pin gets 0..5 and factor 1. `interact` replaces the shared dialog (tests).
int EditOpenLayerPinGain(TPin& pin, const std::function<int(TPropPage&)>& interact = {});

// The counter/timer's item lists in the order of Settings.
const std::array<std::vector<AnsiString>, 7>& OpenLayerCounterLists();

} // namespace mx
