#pragma once
// Components that read or write one I/O address, clocked by the circuit: on every falling edge of the clock
// input "|CK" a writer sends its data inputs, a reader samples the port into its outputs. The clock is no pin
// of any port: the device counts it in OutputCount and takes its index in SetPinValue itself.

#include "drivers/cards/ports/port_io_device.h"

namespace mx {

// The data port of a raw port device: Width pins, written (Writer) or read at the base address.
class TRawDataPort : public TIOPort, public PortIoUser {
    MX_CLASS(TRawDataPort, TIOPort)
public:
    void MachEsJetzt() override;

protected:
    void build(int width, bool writer, const char* frenchPinName = "Bit ");
};

class TwPortDOutPort : public TRawDataPort {
    MX_CLASS(TwPortDOutPort, TRawDataPort)
public:
    void Create() override;
};
class TrPortDInPort : public TRawDataPort {
    MX_CLASS(TrPortDInPort, TRawDataPort)
public:
    void Create() override;
};
class TwPort16DOutPort : public TRawDataPort {
    MX_CLASS(TwPort16DOutPort, TRawDataPort)
public:
    void Create() override;
};
class TrPort16DInPort : public TRawDataPort {
    MX_CLASS(TrPort16DInPort, TRawDataPort)
public:
    void Create() override;
};

class TRawPortDevice : public TTVicInterface {
    MX_CLASS(TRawPortDevice, TTVicInterface)
public:
    bool ClockHigh = false;       // the clock level seen last
    bool TransferPending = false; // a falling edge was seen, the transfer is still to be made

    void SetPinValue(int index, Extended value) override;
    void SetPinString(int index, const AnsiString& text) override;
    void SetOutputPinUsed(int index, bool used) override;
    AnsiString GetOutputPinLabel(int index) const override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::pair<int, int> PortRange() const override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void PrepareComponentInputs() override { OutputCount = componentInputs(); }
    int ClockInputIndex() const override { return m_writer ? m_width : 0; }

    // A reader's inputs are its data pins; the clock it counts in OutputCount is not in the flat list.
    Extended GetInputValue(int input) const override;
    AnsiString getStringInput(int input) const override;
    std::int64_t GetPinTimeStamp(int input) const override;
    void SetInputPinUsed(int input, bool used) override;
    AnsiString GetInputPinName(int input) const override;
    AnsiString GetInputPinLabel(int input) const override;

protected:
    template <class P> void build(int width, bool writer)
    {
        m_width = width;
        m_writer = writer;
        AddPort<P>()->Owner = this;
        BuildFlatPinList();
        OutputCount = componentInputs();
        BaseAddress = 0;
        UpdatePorts();
        HelpContext = 42000;
    }

private:
    int componentInputs() const { return m_writer ? m_width + 1 : 1; }
    int flatInput(int input) const;
    int m_width = 8;
    bool m_writer = true;
};

class TwPort : public TRawPortDevice {
    MX_CLASS(TwPort, TRawPortDevice)
public:
    void Create() override;
    AnsiString Praefix() const override { return "WPort8-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return BiboName(); }
};

class TrPort : public TRawPortDevice {
    MX_CLASS(TrPort, TRawPortDevice)
public:
    void Create() override;
    AnsiString Praefix() const override { return "RPort8-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return BiboName(); }
};

class TwPort16 : public TRawPortDevice {
    MX_CLASS(TwPort16, TRawPortDevice)
public:
    void Create() override;
    AnsiString Praefix() const override { return "WPort16-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};

class TrPort16 : public TRawPortDevice {
    MX_CLASS(TrPort16, TRawPortDevice)
public:
    void Create() override;
    AnsiString Praefix() const override { return "RPort16-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};

} // namespace mx
