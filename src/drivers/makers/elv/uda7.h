#pragma once
// ELV UDA 7: a USB D/A converter with eight outputs of 0 to 2.55 V on an FTDI chip. One channel per step, sent
// only when its value changed: 02, "1".."8", the value in hundredths of a volt, 03, with 02, 03 and 05 inside
// the frame escaped as 05 followed by the byte + 16.

#include <string>

#include "drivers/makers/elv/ftd2xx_box.h"

namespace mx {

class TUDA7AOutPort : public TIOPort {
    MX_CLASS(TUDA7AOutPort, TIOPort)
public:
    void Create() override;
};

class TUDA7 : public TFtd2xxBox {
    MX_CLASS(TUDA7, TFtd2xxBox)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "UDA7-"; }
    AnsiString BiboName() const override { return "ELV-UDA 7"; }
    AnsiString Beschriftung() const override { return "ELV-UDA 7"; }

    // The frame of one channel (1..8) for a value in volts.
    static std::string Frame(int channel, Extended volts);

    int Channel = 1;

protected:
    std::string BoxDescription() const override { return "ELV USB-DA-Wandler"; }
    AnsiString EntryPrefix() const override { return "ELV-UDA 7 #"; }
};

} // namespace mx
