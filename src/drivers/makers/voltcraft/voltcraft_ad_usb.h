#pragma once
// Voltcraft AD-USB 3 and AD-USB 4 boxes on their makers' controls (AD_USB2XX and AD_USB): eight analogue
// inputs, two analogue outputs, eight digital inputs and outputs. The box number (0-126) is the base address
// and goes first in every call. The device serves one port per step, round robin, so a full refresh takes
// four steps; a port waits 3 ms after each call.

#include <memory>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

// What differs between the two boxes' controls.
struct VoltcraftModel {
    const char* control;
    const char* classId;
    int analogValue;  // indexed property [box, channel], double
    int digitalValue; // indexed property [box], 16-bit
    int close;        // method at run stop, or -1
};

class TVoltcraftPort : public TIOPort {
    MX_CLASS(TVoltcraftPort, TIOPort)
public:
    ControlObject* Karte = nullptr;
    int Box = 0;
    const VoltcraftModel* Model = nullptr;
};

class TVoltcraft_AD_USB3_AInPort : public TVoltcraftPort {
    MX_CLASS(TVoltcraft_AD_USB3_AInPort, TVoltcraftPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TVoltcraft_AD_USB3_AOutPort : public TVoltcraftPort {
    MX_CLASS(TVoltcraft_AD_USB3_AOutPort, TVoltcraftPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TVoltcraft_AD_USB3_DinPort : public TVoltcraftPort {
    MX_CLASS(TVoltcraft_AD_USB3_DinPort, TVoltcraftPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TVoltcraft_AD_USB3_DoutPort : public TVoltcraftPort {
    MX_CLASS(TVoltcraft_AD_USB3_DoutPort, TVoltcraftPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The AD-USB 4's ports work alike.
class TVoltcraft_AD_USB4_AInPort : public TVoltcraft_AD_USB3_AInPort {
    MX_CLASS(TVoltcraft_AD_USB4_AInPort, TVoltcraft_AD_USB3_AInPort)
};
class TVoltcraft_AD_USB4_AOutPort : public TVoltcraft_AD_USB3_AOutPort {
    MX_CLASS(TVoltcraft_AD_USB4_AOutPort, TVoltcraft_AD_USB3_AOutPort)
};
class TVoltcraft_AD_USB4_DinPort : public TVoltcraft_AD_USB3_DinPort {
    MX_CLASS(TVoltcraft_AD_USB4_DinPort, TVoltcraft_AD_USB3_DinPort)
};
class TVoltcraft_AD_USB4_DoutPort : public TVoltcraft_AD_USB3_DoutPort {
    MX_CLASS(TVoltcraft_AD_USB4_DoutPort, TVoltcraft_AD_USB3_DoutPort)
};

class TVoltcraft_AD_USB3 : public TIOInterface {
    MX_CLASS(TVoltcraft_AD_USB3, TIOInterface)
public:
    std::unique_ptr<ControlObject> Control;
    bool Opened = false;
    int NextPort = 0;

    void Create() override;
    void readFromStream(TReader& reader) override;
    int ShowConfigDialog() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void UpdatePorts() override;
    void SimStart() override;
    void SimStop() override;
    void MachEsJetzt() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "AD-USB3-"; }
    AnsiString BiboName() const override { return "Voltcraft\rAD-USB 3"; }
    AnsiString Beschriftung() const override { return "Voltcraft AD-USB 3"; }

    virtual const VoltcraftModel& Model() const;

protected:
    virtual void addPorts();
};

class TVoltcraft_AD_USB4 : public TVoltcraft_AD_USB3 {
    MX_CLASS(TVoltcraft_AD_USB4, TVoltcraft_AD_USB3)
public:
    AnsiString Praefix() const override { return "AD-USB4-"; }
    AnsiString BiboName() const override { return "Voltcraft\rAD-USB 4"; }
    AnsiString Beschriftung() const override { return "Voltcraft AD-USB 4"; }
    const VoltcraftModel& Model() const override;

protected:
    void addPorts() override;
};

} // namespace mx
