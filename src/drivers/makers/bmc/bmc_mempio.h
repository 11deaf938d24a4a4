#pragma once
// BMC meM-PIO (and its USB variant USB-PIO) on the maker's control meMPIO: ports A and B (8 lines) and port C
// in two halves of 4 lines, each an input or an output as the direction word says. The card number is the
// base address; 0 leaves the card alone. Port C is one value on the card: the high half writes it, merging
// the bits the low half stored last. Outputs are written only on change, and all of them in the first step of
// a run.

#include <cstdint>
#include <memory>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

class TMEMPIOPort : public TIOPort {
    MX_CLASS(TMEMPIOPort, TIOPort)
public:
    ControlObject* Karte = nullptr;
    int Card = 0;
    std::int32_t Last = -1; // the value written last; -1: none yet in this run

    virtual void SetInputMode();
    virtual void SetOutputMode();

protected:
    // The direction property of this port, its index in the port value and its names by direction.
    virtual int directionId() const { return 0; }
    virtual AnsiString nameFor(bool input) const;
    void setMode(bool input);
    bool active() const { return Karte && Card != 0; }
};

class TMEMPIOPortA : public TMEMPIOPort {
    MX_CLASS(TMEMPIOPortA, TMEMPIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;

protected:
    int directionId() const override { return 5; }
    virtual int portIndex() const { return 1; }
    AnsiString nameFor(bool input) const override;
};

class TMEMPIOPortB : public TMEMPIOPortA {
    MX_CLASS(TMEMPIOPortB, TMEMPIOPortA)
public:
    void Create() override;

protected:
    int directionId() const override { return 6; }
    int portIndex() const override { return 2; }
    AnsiString nameFor(bool input) const override;
};

class TMEMPIOPortCL : public TMEMPIOPort {
    MX_CLASS(TMEMPIOPortCL, TMEMPIOPort)
public:
    std::uint16_t Stored = 0; // bits 0-3 as output, for the high half
    void Create() override;
    void MachEsJetzt() override;

protected:
    int directionId() const override { return 7; }
    AnsiString nameFor(bool input) const override;
};

class TMEMPIOPortCH : public TMEMPIOPort {
    MX_CLASS(TMEMPIOPortCH, TMEMPIOPort)
public:
    TMEMPIOPortCL* Low = nullptr;
    void Create() override;
    void MachEsJetzt() override;

protected:
    int directionId() const override { return 8; }
    AnsiString nameFor(bool input) const override;
};

class TBMCMEMPIO : public TIOInterface {
    MX_CLASS(TBMCMEMPIO, TIOInterface)
public:
    static constexpr std::int32_t kDefaultDirections = 0x8A;
    std::unique_ptr<ControlObject> Control;
    std::int32_t Directions = kDefaultDirections; // 80h, plus 10h A, 02h B, 01h C low, 08h C high as inputs
    std::uint32_t Stamp = 0;
    int DirChoice[4] = {}; // the page's rows: 0 input, 1 output

    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void UpdatePorts() override;
    int ShowConfigDialog() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "meM-PIO-"; }
    AnsiString BiboName() const override { return "BMC\rmeM-PIO"; }
    AnsiString Beschriftung() const override { return "BMC meM-PIO"; }
};

class TBMCUSBPIO : public TBMCMEMPIO {
    MX_CLASS(TBMCUSBPIO, TBMCMEMPIO)
public:
    void Create() override;
    AnsiString Praefix() const override { return "USB-PIO-"; }
    AnsiString BiboName() const override { return "BMC\rUSB-PIO"; }
    AnsiString Beschriftung() const override { return "BMC USB-PIO"; }
};

} // namespace mx
