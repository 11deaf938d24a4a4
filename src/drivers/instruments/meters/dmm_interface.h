#pragma once
// The serial multimeter device: one input port that owns one meter model chosen by name from the model list;
// one analogue pin per meter channel plus "Error" ("ERR"), which is 5.0 while no reading arrives or the
// display shows "O.L". The string variant adds "$Data" with the display text. Four further devices are the
// same device with their own model list, name and symbol (Hygrosens sensors, Sartorius scale, PCE handheld
// instruments, Trumeter panel meters).
//
// The meter keeps a serial port of its own, opened at run start on the device's COM number; the device's
// shared port object of that number then finds the port taken and stays closed.

#include <memory>
#include <vector>

#include "drivers/instruments/meters/meter_model.h"
#include "io/serial/serial_interface.h"

namespace mx {

class TDMMInPort : public TSerialPort {
    MX_CLASS(TDMMInPort, TSerialPort)
public:
    TDMMInPort() = default;
    ~TDMMInPort() override;
    void Create() override;

    // Channel values of the meter, then "Error".
    Extended GetInputValue(int index) const override;
    // Always the current counter: the values are always fresh.
    std::int64_t GetPinTimeStamp(int index) const override;
    // Rebuilds the pins from the meter's channels.
    virtual void setKanalPins();

    // 5.0 while the meter has no reading or shows "O.L", else 0.
    Extended ErrorValue() const;

    std::unique_ptr<TSerialMultimeter> meter;
};

class TDMMStringPort : public TDMMInPort {
    MX_CLASS(TDMMStringPort, TDMMInPort)
public:
    TDMMStringPort() = default;
    void setKanalPins() override;
    // The display text, or "Error" while the error pin is 5.0.
    AnsiString getStringInput(int index) const override;
};

class TDMMInterface : public TSerialInterface {
    MX_CLASS(TDMMInterface, TSerialInterface)
public:
    TDMMInterface() = default;
    ~TDMMInterface() override;
    void Create() override;

    int ModelType() const { return m_typeCode; }
    TDMMInPort& MeterPort() const { return static_cast<TDMMInPort&>(*Ports.at(0)); }
    TSerialMultimeter& Meter() const { return *MeterPort().meter; }
    // Replaces the meter model by the one of the code and rebuilds the port's pins (not the flat list).
    void SetModelType(int code);
    // False while the device holds a model name this version does not know (a newer version's file): its
    // name, stored type code and pins stay as read, no meter runs ("Error" stays up) and the page shows no
    // model.
    bool ModelKnown() const { return m_modelKnown; }
    // Model by name as the dialog and the files do it: type of the name, device name := name.
    void SelectModel(const AnsiString& name);

    // ---- added operations ----
    virtual int ModelTypeOfName(const AnsiString& name) const;
    virtual std::unique_ptr<TSerialMultimeter> CreateMeterModel(int code) const;
    virtual void FillModelList(std::vector<AnsiString>& list) const;
    // A name of the model list, or the name a new device of the class has.
    virtual bool KnowsModel(const AnsiString& name) const;

    // ---- framework ----
    void UpdatePorts() override;
    void ClearPins() override {}
    void SimStart() override;
    void SimStop() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "DMM"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "DMM"; }
    // The device name is the model: every meter device reads it back.
    bool KeepsStoredName() const override { return true; }

    std::vector<AnsiString> ModelList;  // catalogue order
    std::vector<AnsiString> SortedList; // built by the dialog on first use
    int SelectedIndex = 0;              // into SortedList, bound to the "Gerät" row

protected:
    // Replaces the port by a new one of class P with the given names, the model of the code and the device
    // name, then rebuilds the flat list and binds the ports.
    template <class P> void installPort(const AnsiString& portName, int code, const AnsiString& deviceName);
    void sortedListOnce();
    int m_typeCode = 0;
    bool m_modelKnown = true;
    AnsiString m_newName; // the name a new device has
};

// The multimeter with the "$Data" text pin.
class TDMMStringInterface : public TDMMInterface {
    MX_CLASS(TDMMStringInterface, TDMMInterface)
public:
    TDMMStringInterface() = default;
    void Create() override;
};

class THygrotecInterface : public TDMMInterface {
    MX_CLASS(THygrotecInterface, TDMMInterface)
public:
    THygrotecInterface() = default;
    void Create() override;
    int ModelTypeOfName(const AnsiString& name) const override;
    void FillModelList(std::vector<AnsiString>& list) const override;
    void getKonfigData() override;
    AnsiString Praefix() const override { return "HYG"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "HYG"; }
};

class TSartoriusInterface : public TDMMInterface {
    MX_CLASS(TSartoriusInterface, TDMMInterface)
public:
    TSartoriusInterface() = default;
    void Create() override;
    int ModelTypeOfName(const AnsiString& name) const override;
    void FillModelList(std::vector<AnsiString>& list) const override;
    // One model, named in the language the device was made in.
    bool KnowsModel(const AnsiString&) const override { return true; }
    void getKonfigData() override;
    AnsiString Praefix() const override { return "SAR"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "SAR"; }
};

class TPCEInterface : public TDMMStringInterface {
    MX_CLASS(TPCEInterface, TDMMStringInterface)
public:
    TPCEInterface() = default;
    void Create() override;
    int ModelTypeOfName(const AnsiString& name) const override;
    void FillModelList(std::vector<AnsiString>& list) const override;
    void getKonfigData() override;
    AnsiString Praefix() const override { return "PCE"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "PCE"; }
};

class TTrumeter : public TDMMInterface {
    MX_CLASS(TTrumeter, TDMMInterface)
public:
    TTrumeter() = default;
    void Create() override;
    int ModelTypeOfName(const AnsiString& name) const override;
    void FillModelList(std::vector<AnsiString>& list) const override;
    void getKonfigData() override;
    AnsiString Praefix() const override { return "DPM"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "DPM"; }
};

// Registers the meter devices (idempotent); also registers the serial device classes.
void RegisterMeterDevices();

} // namespace mx
