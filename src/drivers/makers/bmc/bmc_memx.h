#pragma once
// BMC cards on the maker's measurement controls that share one set of calls: meM-ADfo (control meMADfo: 8
// relays, 8 opto inputs, 16 analogue inputs, one analogue output) and meM-ADDA, also sold as USB-AD12
// (control meMADDA: 16 analogue inputs, one analogue output, 4 digital inputs and outputs). The card number
// is the base address, entered as hexadecimal text; a periodic call keeps the card's values fresh every
// 50 ms; outputs are written only on change, the analogue output limited to ±5 V.

#include <cstdint>
#include <memory>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

class TBMCMEMADFO_Relais : public TDOutPort {
    MX_CLASS(TBMCMEMADFO_Relais, TDOutPort)
public:
    ControlObject* Karte = nullptr;
    std::int32_t Last = -1;
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

class TBMCMEMADFO_Opto : public TDInPort {
    MX_CLASS(TBMCMEMADFO_Opto, TDInPort)
public:
    ControlObject* Karte = nullptr;
    void Create() override;
    void MachEsJetzt() override;
};

class TBMCMEMADFO_AIN : public TAInPort {
    MX_CLASS(TBMCMEMADFO_AIN, TAInPort)
public:
    ControlObject* Karte = nullptr;
    void Create() override;
    void MachEsJetzt() override;
};

class TBMCMEMADFO_AOUT : public TAOutPort {
    MX_CLASS(TBMCMEMADFO_AOUT, TAOutPort)
public:
    ControlObject* Karte = nullptr;
    Extended Last = -99;
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

// The meM-ADDA's ports: the analogue ones are those of the meM-ADFO, the digital ones have four lines.
class TBMCMEMADDA_AIN : public TBMCMEMADFO_AIN {
    MX_CLASS(TBMCMEMADDA_AIN, TBMCMEMADFO_AIN)
};
class TBMCMEMADDA_AOUT : public TBMCMEMADFO_AOUT {
    MX_CLASS(TBMCMEMADDA_AOUT, TBMCMEMADFO_AOUT)
};
class TBMCMEMADDA_DIN : public TBMCMEMADFO_Opto {
    MX_CLASS(TBMCMEMADDA_DIN, TBMCMEMADFO_Opto)
public:
    void Create() override;
};
class TBMCMEMADDA_DOUT : public TBMCMEMADFO_Relais {
    MX_CLASS(TBMCMEMADDA_DOUT, TBMCMEMADFO_Relais)
public:
    void Create() override;
};

// The shared device behaviour; the classes below name the card and its ports.
class BmcMemxCard : public TIOInterface {
public:
    std::unique_ptr<ControlObject> Control;
    std::uint32_t Stamp = 0; // tick count of the last periodic call

    int ShowConfigDialog() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void readFromStream(TReader& reader) override;
    void UpdatePorts() override {}
    void SimStart() override;
    void MachEsJetzt() override;

protected:
    // The control, then the ports (which get it), CardId 0, the flat list.
    void createCard(const char* control, const char* classId);
    virtual void addPorts() = 0;
};

class TBMCMEMADFO : public BmcMemxCard {
    MX_CLASS(TBMCMEMADFO, BmcMemxCard)
public:
    void Create() override;
    AnsiString Praefix() const override { return "meM-ADfo-"; }
    AnsiString BiboName() const override { return "BMC\rmeM-ADfo"; }
    AnsiString Beschriftung() const override { return "BMC meM-ADfo"; }

protected:
    void addPorts() override;
};

class TBMCMEMADDA : public BmcMemxCard {
    MX_CLASS(TBMCMEMADDA, BmcMemxCard)
public:
    void Create() override;
    AnsiString Praefix() const override { return "meM-ADDA-"; }
    AnsiString BiboName() const override { return "BMC\rmeM-ADDA"; }
    AnsiString Beschriftung() const override { return "BMC meM-ADDA"; }

protected:
    void addPorts() override;
};

class TBMC_USB_AD12 : public TBMCMEMADDA {
    MX_CLASS(TBMC_USB_AD12, TBMCMEMADDA)
public:
    void Create() override;
    AnsiString Praefix() const override { return "USB-AD12-"; }
    AnsiString BiboName() const override { return "BMC\rUSB-AD12"; }
    AnsiString Beschriftung() const override { return "BMC USB-AD12"; }
};

} // namespace mx
