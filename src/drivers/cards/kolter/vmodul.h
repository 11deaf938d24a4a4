#pragma once
// Kolter's VModul boxes on a COM port's control lines, which open their port themselves (never the shared
// port objects): the VModul-I/O (16 relays and 16 opto inputs), the USB-PROTO (16 TTL lines each way) and the
// VModul A/D (16 analogue inputs of 16 bits, and a one-channel mini module). States are clocked in and out one
// bit at a time: DTR carries the data bit, RTS frames a transfer, CTS returns bits; the clock is a break pulse
// on RS-232 and one written zero byte on the USB versions, whose virtual port runs at 256000 7N1 with every
// automatic line control off and whose box is reset at each opening.
//
// The COM number is the device's base address. Output words go out only on change; every run start sends
// the first word whatever it is.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "io/io_interface.h"

namespace mx {

class SerialPort;

// The box's own port: nullptr while closed (the port could not be opened, or no run).
class VModulLine {
public:
    VModulLine() = default;
    VModulLine(SerialPort* port, TIOPort* waiter, bool usb) : m_port(port), m_waiter(waiter), m_usb(usb) {}
    // Break pulse with `pulseMs` inside (RS-232), or a written zero byte followed by `afterMs` (USB; the
    // VModul-I/O clears the break first).
    void Clock(int pulseMs, int afterMs, bool clearBreak);
    void Data(bool bit);
    void Rts(bool on);
    void Dtr(bool on);
    // CTS is on (false when closed or unreadable).
    bool Cts();
    void Wait(int ms);
    bool Usb() const { return m_usb; }

private:
    SerialPort* m_port = nullptr;
    TIOPort* m_waiter = nullptr;
    bool m_usb = false;
};

// The reset of the Kolter line boxes: break off, DTR off, RTS off, 5 ms, then eight RTS pulses of 3 ms with
// DTR off; real sleeps, never a wait that runs steps. `set` switches one line: 'B', 'D' or 'R'.
void ResetLineSequence(const std::function<void(char line, bool on)>& set);
void ResetLineBox(SerialPort* port);

// Opening, settings and the COM row shared by the VModul devices.
class VModulPortOwner {
public:
    virtual ~VModulPortOwner();
    SerialPort* Handle() const { return m_port.get(); }

protected:
    // Opens COM n exclusively; a port that cannot be opened leaves the handle closed, without a message.
    void openPort(int comNumber);
    void closePort();
    // 256000 baud, 7 data bits, no parity, 1 stop bit, DTR and RTS off.
    void setUsbLine();
    static const std::vector<AnsiString>& comItems();

private:
    std::unique_ptr<SerialPort> m_port;
};

// ---- VModul-I/O

class TVModulOutPort : public TDOutPort {
    MX_CLASS(TVModulOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    virtual void set_relais(std::uint16_t word);

    SerialPort* Handle = nullptr;
    std::int32_t LastWord = -1; // -1: nothing sent since the port was opened

protected:
    VModulLine line() { return VModulLine(Handle, this, false); }
};

class TVModulInPort : public TDInPort {
    MX_CLASS(TVModulInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;

    SerialPort* Handle = nullptr;
    std::uint32_t LastTick = 0;

protected:
    void loadInputs(VModulLine& line, bool usb);
};

class TVModul : public TIOInterface, public VModulPortOwner {
    MX_CLASS(TVModul, TIOInterface)
public:
    int ComIndex = 0;

    void Create() override;
    void MachEsJetzt() override;
    void ClearPins() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "VModul"; }
    AnsiString BiboName() const override { return "Kolter\rVModul-I/O"; }
    AnsiString Beschriftung() const override { return "Kolter VModul-I/O (RS232)"; }

protected:
    TVModulOutPort& out() { return static_cast<TVModulOutPort&>(*Ports[0]); }
    TVModulInPort& in() { return static_cast<TVModulInPort&>(*Ports[1]); }
};

class TVModulUSBOutPort : public TVModulOutPort {
    MX_CLASS(TVModulUSBOutPort, TVModulOutPort)
public:
    void Create() override;
    void set_relais(std::uint16_t word) override;
};

class TVModulUSBInPort : public TVModulInPort {
    MX_CLASS(TVModulUSBInPort, TVModulInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TVModulUSB : public TVModul {
    MX_CLASS(TVModulUSB, TVModul)
public:
    void Create() override;
    void SimStart() override;
    AnsiString Praefix() const override { return "VM"; }
    AnsiString BiboName() const override { return "Kolter\rVModul-I/O-USB"; }
    AnsiString Beschriftung() const override { return "Kolter VModul-I/O-USB"; }
};

class TxcomUSBOutPort : public TVModulUSBOutPort {
    MX_CLASS(TxcomUSBOutPort, TVModulUSBOutPort)
public:
    void Create() override;
};

class TxcomUSB : public TVModulUSB {
    MX_CLASS(TxcomUSB, TVModulUSB)
public:
    void Create() override;
    AnsiString Praefix() const override { return "Proto"; }
    AnsiString BiboName() const override { return "Kolter\rUSB-PROTO"; }
    AnsiString Beschriftung() const override { return "Kolter USB-Proto"; }
};

// ---- VModul A/D

class TVModulADAInPort : public TAInPort {
    MX_CLASS(TVModulADAInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    virtual void SetRange(int code);
    // Clocks channel + 1 into the box.
    virtual void KanalAnfordern();
    // Clocks the 16-bit result out of the box into the current channel's pin.
    virtual void Receive();

    bool Requested = false;
    std::uint8_t Channel = 0;
    SerialPort* Handle = nullptr;
    std::uint32_t LastTick = 0;

protected:
    void request(VModulLine line, int rtsWaitMs, int clockPulseMs, int clockAfterMs);
    void receive(VModulLine line, bool inverted, int clockPulseMs, int clockAfterMs, int channels);
};

class TVModulAD : public TIOInterface, public VModulPortOwner {
    MX_CLASS(TVModulAD, TIOInterface)
public:
    int RangeCode = 0;
    int ComIndex = 0;
    int RangeIndex = 0;

    void Create() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "VM-AD"; }
    AnsiString BiboName() const override { return "Kolter\rVModul-A/D"; }
    AnsiString Beschriftung() const override { return "Kolter VModul A/D (RS232)"; }

    TVModulADAInPort& Analog() { return static_cast<TVModulADAInPort&>(*Ports[0]); }
};

class TVModulADUSBAInPort : public TVModulADAInPort {
    MX_CLASS(TVModulADUSBAInPort, TVModulADAInPort)
public:
    void KanalAnfordern() override;
    void Receive() override;
};

class TVModulADUSB : public TVModulAD {
    MX_CLASS(TVModulADUSB, TVModulAD)
public:
    void Create() override;
    void SimStart() override;
    AnsiString Praefix() const override { return "VM-AD"; }
    AnsiString BiboName() const override { return "Kolter\rVModul-A/D-USB"; }
    AnsiString Beschriftung() const override { return "Kolter VModul A/D-USB"; }
};

class TMini_ADAInPort : public TVModulADUSBAInPort {
    MX_CLASS(TMini_ADAInPort, TVModulADUSBAInPort)
public:
    void Create() override;
};

class TMini_AD : public TVModulADUSB {
    MX_CLASS(TMini_AD, TVModulADUSB)
public:
    void Create() override;
    AnsiString Praefix() const override { return "VAD"; }
    AnsiString BiboName() const override { return "Kolter mini\rVModul-A/D-USB"; }
    AnsiString Beschriftung() const override { return "A/D"; }
};

} // namespace mx
