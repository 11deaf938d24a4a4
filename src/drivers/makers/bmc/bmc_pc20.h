#pragma once
// BMC PC16/PC20 on the maker's control PC20: 16 analogue inputs, 2 analogue outputs and 32 digital lines in
// four groups whose direction the page sets. The card number (decimal, from 1) is the base address; the
// input range follows the card's jumper. The control belongs to the program, not to the device (the
// program frees it at its end), and the page opens even without it.

#include <memory>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

class TBMC_PC20Port : public TIOPort {
    MX_CLASS(TBMC_PC20Port, TIOPort)
public:
    ControlObject* Karte = nullptr;
};

class TBMC_PC20_AInPort : public TBMC_PC20Port {
    MX_CLASS(TBMC_PC20_AInPort, TBMC_PC20Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TBMC_PC20_AOutPort : public TBMC_PC20Port {
    MX_CLASS(TBMC_PC20_AOutPort, TBMC_PC20Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TBMC_PC20_Digital1bis8 : public TBMC_PC20Port {
    MX_CLASS(TBMC_PC20_Digital1bis8, TBMC_PC20Port)
public:
    void Create() override;
    void MachEsJetzt() override;

protected:
    virtual int firstLine() const { return 1; }
};

class TBMC_PC20_Digital9bis16 : public TBMC_PC20_Digital1bis8 {
    MX_CLASS(TBMC_PC20_Digital9bis16, TBMC_PC20_Digital1bis8)

protected:
    int firstLine() const override { return 9; }
};

class TBMC_PC20_Digital17bis24 : public TBMC_PC20_Digital1bis8 {
    MX_CLASS(TBMC_PC20_Digital17bis24, TBMC_PC20_Digital1bis8)

protected:
    int firstLine() const override { return 17; }
};

class TBMC_PC20_Digital25bis32 : public TBMC_PC20_Digital1bis8 {
    MX_CLASS(TBMC_PC20_Digital25bis32, TBMC_PC20_Digital1bis8)

protected:
    int firstLine() const override { return 25; }
};

class TBMC_PC20 : public TIOInterface {
    MX_CLASS(TBMC_PC20, TIOInterface)
public:
    ControlObject* Control = nullptr; // owned by the program
    int Range = 0;                    // 0 "10 V", 1 " 5 V", 2 " 2 V", 3 " 1 V"
    // The page's rows.
    AnsiString CardText;
    int RangeChoice = 0;
    int GroupChoice[4] = {}; // 0 input, 1 output

    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    int ShowConfigDialog() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void UpdatePorts() override;
    void SimStart() override;
    AnsiString Praefix() const override { return "PC20-"; }
    AnsiString BiboName() const override { return "BMC\rPC16/PC20"; }
    AnsiString Beschriftung() const override { return "BMC-PC16/PC20"; }

private:
    TIOPort& group(int i) const { return *Ports[std::size_t(2 + i)]; }
};

} // namespace mx
