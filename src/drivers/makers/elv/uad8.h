#pragma once
// ELV UAD 8: an eight-channel USB A/D converter (0 to 2.5 V) on an FTDI chip. One channel request per step and
// one reply per following step: 02 "0"+channel 03 out, 02 four decimal digits (millivolts) 03 back; the
// channels cycle 1..8 whether a reply was good or not.

#include <string>

#include "drivers/makers/elv/ftd2xx_box.h"

namespace mx {

class TUAD8AINPort : public TIOPort {
    MX_CLASS(TUAD8AINPort, TIOPort)
public:
    void Create() override;
};

class TUAD8 : public TFtd2xxBox {
    MX_CLASS(TUAD8, TFtd2xxBox)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "UAD8-"; }
    AnsiString BiboName() const override { return "ELV-UAD 8"; }
    AnsiString Beschriftung() const override { return "ELV-UAD 8"; }

    void RequestChannel();
    void ReceiveReply();
    void StoreChannelValue();

    bool Waiting = false;
    std::string Reply;
    int Channel = 1;

protected:
    std::string BoxDescription() const override { return "ELV USB-AD-Wandler"; }
    AnsiString EntryPrefix() const override { return "ELV-UAD 8 #"; }
};

} // namespace mx
