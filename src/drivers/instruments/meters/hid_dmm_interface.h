#pragma once
// The USB multimeter device: a HID device chosen from the attached ones and a meter model chosen by name;
// one input port owns the model and has one pin per meter channel plus "Error" ("ERR"), which is 5.0 while
// no frame was decoded within the time-out or the display shows "O.L".

#include <memory>
#include <span>
#include <vector>

#include "drivers/instruments/meters/hid_meter.h"
#include "io/hid_interface.h"

namespace mx {

class THIDDMMInPort : public THIDPort {
    MX_CLASS(THIDDMMInPort, THIDPort)
public:
    THIDDMMInPort() = default;
    ~THIDDMMInPort() override;
    void Create() override;

    Extended GetInputValue(int index) const override;
    std::int64_t GetPinTimeStamp(int index) const override;
    void SetHandle(int handle) override;
    void BuildChannelPins();

    std::unique_ptr<THIDMultimeter> meter;
};

class THID_DMM : public THIDInterface {
    MX_CLASS(THID_DMM, THIDInterface)
public:
    THID_DMM() = default;
    ~THID_DMM() override;
    void Create() override;

    int ModelType() const { return m_typeCode; }
    THIDDMMInPort& MeterPort() const { return static_cast<THIDDMMInPort&>(*Ports.at(0)); }
    THIDMultimeter& Meter() const { return *MeterPort().meter; }
    void SetModelType(int code);
    // False while the device holds a model name this version does not know (a newer version's file): its name
    // and pins stay as read, no meter runs and the page shows no model.
    bool ModelKnown() const { return m_modelKnown; }

    virtual std::unique_ptr<THIDMultimeter> CreateMeterModel(int code) const;
    virtual int ModelTypeOfName(const AnsiString& name) const;
    virtual void FillModelList(std::vector<AnsiString>& list) const;

    void ClearPins() override {}
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void UpdatePorts() override;
    AnsiString Praefix() const override { return "DMM"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "DMM"; }
    // The device name is the model.
    bool KeepsStoredName() const override { return true; }

    int DeviceChoice = 0;                // into DeviceList, bound to the "Treiber [HID]" row
    int ModelChoice = 0;                 // into DialogModels, bound to the "Gerät" row
    std::vector<AnsiString> DialogModels;
    std::vector<AnsiString> DeviceNames;
    std::vector<AnsiString> ModelList;

private:
    void replaceModel();
    int m_typeCode = 0;
    bool m_modelKnown = true;
};

// The HID model names with their type codes, in list order.
struct HidMeterModelEntry {
    const char* name;
    int typeCode;
};
std::span<const HidMeterModelEntry> HidMeterModelList();

// Registers the USB multimeter device (idempotent).
void RegisterHidMeterDevices();

} // namespace mx
