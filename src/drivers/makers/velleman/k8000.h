#pragma once
// Velleman K8000 I2C cards on the PC's printer port, through the maker's library: per card 16 digital lines
// on two I/O chips, four 8-bit analogue inputs, eight 6-bit DACs and one 8-bit DA output; up to four cards
// (numbers 0..3) on one printer port. Two drivers: TK8000 picks LPT1..LPT3 and packs card number and port
// index into its base address; TK8000N takes the port's I/O address and keeps the card number in the first
// digital-input pin's driver data, so it travels with the project.
//
// The card is slow: the device exchanges at the first step of a run and then at most once every 500 ms whatever
// the step rate; it writes every output byte and channel at the first exchange, later only those that changed.

#include <array>
#include <cstdint>
#include <utility>

#include "drivers/cards/ports/port_io_device.h"
#include "io/output_record.h"

namespace mx {

// The driver data slot of the first digital-input pin that holds TK8000N's card number (setting integer 10).
constexpr int kK8000CardSlot = 9;
// The minimum time between two exchanges with the card.
constexpr std::int32_t kK8000ExchangeMs = 500;

// Every port knows the number of the card it talks to; the device sets it in UpdatePorts.
class TK8000Port : public TIOPort {
    MX_CLASS(TK8000Port, TIOPort)
public:
    int CardNumber = 0;
};

class TK8000_DOutPort : public TK8000Port {
    MX_CLASS(TK8000_DOutPort, TK8000Port)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::array<SentRecord<std::uint8_t>, 2> Sent; // IO1..IO8 and IO9..IO16 as last written; unknown at run start
};

class TK8000_DInPort : public TK8000Port {
    MX_CLASS(TK8000_DInPort, TK8000Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TK8000_AInPort : public TK8000Port {
    MX_CLASS(TK8000_AInPort, TK8000Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TK8000_AOutPort : public TK8000Port {
    MX_CLASS(TK8000_AOutPort, TK8000Port)
public:
    void Create() override;
    // DAC1..DAC8 and DA1 as last written are the pins' sent records (unknown at run start).
    void MachEsJetzt() override;
};

// The same ports for TK8000N.
class TK8000N_DOutPort : public TK8000_DOutPort {
    MX_CLASS(TK8000N_DOutPort, TK8000_DOutPort)
};
class TK8000N_DInPort : public TK8000_DInPort {
    MX_CLASS(TK8000N_DInPort, TK8000_DInPort)
};
class TK8000N_AInPort : public TK8000_AInPort {
    MX_CLASS(TK8000N_AInPort, TK8000_AInPort)
};
class TK8000N_AOutPort : public TK8000_AOutPort {
    MX_CLASS(TK8000N_AOutPort, TK8000_AOutPort)
};

// What both drivers share: the library's run start and stop, and the paced step.
class TK8000Base : public TTVicInterface {
    MX_CLASS(TK8000Base, TTVicInterface)
public:
    void MachEsJetzt() override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "K8000-"; }
    AnsiString BiboName() const override { return "Velleman K8000\rInterface"; }
    AnsiString Beschriftung() const override { return "Velleman K8000"; }
    std::uint32_t LastExchange = 0; // tick count of the last exchange
    std::vector<AnsiString> CardItems;

protected:
    template <class DOut, class DIn, class AIn, class AOut> void createPorts();
    // Tells the library which printer port the card hangs on.
    virtual void selectPrinterPort() {}
    void buildCardItems();

private:
    bool m_bound = false;     // the library was bound at this run's start
    bool m_exchanged = false; // this run has exchanged with the card
};

class TK8000 : public TK8000Base {
    MX_CLASS(TK8000, TK8000Base)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void UpdatePorts() override;
    std::pair<int, int> PortRange() const override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    int LptIndex() const { return BaseAddress & 0x0F; }
    int Card() const { return (BaseAddress >> 4) & 0x0F; }
    int DialogCard = 0;
    std::vector<AnsiString> LptItems;

protected:
    void selectPrinterPort() override;
};

class TK8000N : public TK8000Base {
    MX_CLASS(TK8000N, TK8000Base)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void UpdatePorts() override;
    // The card number, kept in the first digital-input pin.
    std::int32_t& CardSlot();

protected:
    void selectPrinterPort() override;
};

} // namespace mx
