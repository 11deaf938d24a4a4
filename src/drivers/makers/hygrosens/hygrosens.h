#pragma once
// The Hygrosens USB cards, reached through their maker's libraries (hygrosens_binding.h): the relay card
// REL8HC-IN8-USB, the IN32-OUT32 and the OUT8-IN8-AD4-DA with its I2C converter at bus address 0x90. Each
// card carries a card number (0..31, in the base-address field); the run's device scan finds the library
// slot under which it answers. Ports exchange with the card at most every 100 ms. A call the library reports
// as failed leaves the inputs as they were and is reported once per run.

#include <cstdint>

#include "drivers/makers/hygrosens/hygrosens_binding.h"
#include "io/io_interface.h"

namespace mx {

class HygrosensCard;

// What every port of a card keeps: the slot it talks to and the time of its last exchange.
class HygrosensPortState {
public:
    HygrosensCard* Card = nullptr;
    std::uint8_t Slot = kNoCardSlot;
    std::uint32_t LastTick = 0;

    // The 100 ms exchange timer: true when the port may exchange now (running, period over, a card found).
    bool ExchangeDue(const TIOPort& port);
    const HygrosensApi& Api() const;
    // Whether the last call on the slot succeeded; a failure is reported once per run.
    bool CallSucceeded(const char* call);
};

class HygrosensCard : public TIOInterface {
public:
    void getKonfigData() override;
    void ApplyConfig() override;
    void ScanDevices() override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;

    HygrosensLibrary Library = HygrosensLibrary::Usb8io;
    std::uint8_t CardSlot = kNoCardSlot;
    // Shows the failure of a library call once per run.
    void ReportFailure(const char* call, std::int32_t error);

protected:
    template <class P> P* addCardPort()
    {
        P* port = AddPort<P>();
        port->Card = this;
        return port;
    }
    // Run start: before the ports take the slot, and after the card was opened.
    virtual void beforeStart() {}
    virtual void afterOpen() {}

private:
    bool m_reported = false;
};

// ---- REL8HC-IN8-USB

class THT_USB_RELDOutPort : public TDOutPort, public HygrosensPortState {
    MX_CLASS(THT_USB_RELDOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    std::uint8_t InputByte = 0; // the card's answer to the last output exchange
};

class THT_USB_RELDInPort : public TDInPort, public HygrosensPortState {
    MX_CLASS(THT_USB_RELDInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class THT_USB_REL : public HygrosensCard {
    MX_CLASS(THT_USB_REL, HygrosensCard)
public:
    void Create() override;
    AnsiString Praefix() const override { return "USBREL-"; }
    AnsiString BiboName() const override { return "HYGROSENS\rREL8HC-IN8-USB"; }
    AnsiString Beschriftung() const override { return "REL8HC-IN8-USB"; }
};

// ---- IN32-OUT32

class THT_USB_32In32OutDOutPort : public TDOutPort, public HygrosensPortState {
    MX_CLASS(THT_USB_32In32OutDOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class THT_USB_32In32OutDInPort : public TDInPort, public HygrosensPortState {
    MX_CLASS(THT_USB_32In32OutDInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class THT_USB_32In32Out : public HygrosensCard {
    MX_CLASS(THT_USB_32In32Out, HygrosensCard)
public:
    void Create() override;
    // The output and the input port in turn, the output first.
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "USB32-"; }
    AnsiString BiboName() const override { return "HYGROSENS\rIN32-OUT32"; }
    AnsiString Beschriftung() const override { return "HYGROSENS USB IN32-OUT32"; }
    TIOPort* Turn = nullptr;

protected:
    void afterOpen() override;
};

// ---- OUT8-IN8-AD4-DA

class THT_USB_8841DOutPort : public TDOutPort, public HygrosensPortState {
    MX_CLASS(THT_USB_8841DOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    std::uint8_t InputByte = 0;
};

class THT_USB_8841DInPort : public TDInPort, public HygrosensPortState {
    MX_CLASS(THT_USB_8841DInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// Converter modes: 4 single-ended, 3 differential, 2 single-ended and 1 differential, 2 differential.
constexpr int kHt8841Modes = 4;

class THT_USB_8841AInPort : public TIOPort, public HygrosensPortState {
    MX_CLASS(THT_USB_8841AInPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SetMode(int mode);
    std::uint8_t Mode = 0;
    std::uint8_t Control = 0x44; // the converter's control byte
};

class THT_USB_8841AOutPort : public TIOPort, public HygrosensPortState {
    MX_CLASS(THT_USB_8841AOutPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class THT_USB_8841 : public HygrosensCard {
    MX_CLASS(THT_USB_8841, HygrosensCard)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "HSADDA-"; }
    AnsiString BiboName() const override { return "HYGROSENS\rOUT8-IN8-AD4-DA"; }
    AnsiString Beschriftung() const override { return "HYGROSENS OUT8-IN8-AD4-DA"; }
    // The page's mode row changed: the analogue pins of the new mode at once.
    void ModeChanged(int mode);
    THT_USB_8841AInPort& Analog() const { return static_cast<THT_USB_8841AInPort&>(*Ports[2]); }
    int ModeEdit = 0;

protected:
    void beforeStart() override;
};

void RegisterHygrosensDevices();

} // namespace mx
