#pragma once
// Hygrosens measuring systems that send text lines at 4800 baud: the temperature system with up to 64
// sensors known by their IDs (THT_Temp16), the humidity and temperature sensor (THT_Feuchte) and the
// weather station (THT_Wetter). Each step takes at most one CR line from the port and hands it to the
// port's ParseLine. The temperature system keeps which sensor ID a pin shows in the pin's name ("#" and the
// ID), so the assignment is saved with the project.

#include "drivers/instruments/serial_devices/serial_instrument.h"

namespace mx {

// A port that reads one CR line per step into ParseLine.
class THygrosensLinePort : public TSerialPort {
    MX_CLASS(THygrosensLinePort, TSerialPort)
public:
    THygrosensLinePort() = default;
    void MachEsJetzt() override;
    void SimStart() override;
    virtual void ParseLine(const AnsiString& line) {}

protected:
    CrLineBuffer m_lines;
};

class THT_Temp16AInPort : public THygrosensLinePort {
    MX_CLASS(THT_Temp16AInPort, THygrosensLinePort)
public:
    THT_Temp16AInPort() = default;
    void Create() override;
    void SimStart() override;
    void ParseLine(const AnsiString& line) override;
    void SetSensorCount(int n);
    int CurrentSensor() const { return m_current; }

protected:
    int m_current = -1;
};

class THT_FeuchteAInPort : public THT_Temp16AInPort {
    MX_CLASS(THT_FeuchteAInPort, THT_Temp16AInPort)
public:
    THT_FeuchteAInPort() = default;
    void Create() override;
    void ParseLine(const AnsiString& line) override;
};

class THT_WetterAInPort : public THygrosensLinePort {
    MX_CLASS(THT_WetterAInPort, THygrosensLinePort)
public:
    THT_WetterAInPort() = default;
    void Create() override;
    void ParseLine(const AnsiString& line) override;
};

class THT_Temp16 : public TSerialInterface {
    MX_CLASS(THT_Temp16, TSerialInterface)
public:
    THT_Temp16() = default;
    void Create() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "Tmp"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "HYGROSENS Temp."; }
    void ConfigurePort() override;

    THT_Temp16AInPort& SensorPort() const { return static_cast<THT_Temp16AInPort&>(*Ports.at(0)); }
    int DialogCount = 20;

protected:
    // The rows of the page; the channel row enabled or not.
    void addRows(bool channelsEditable);
};

class THT_Feuchte : public THT_Temp16 {
    MX_CLASS(THT_Feuchte, THT_Temp16)
public:
    THT_Feuchte() = default;
    void Create() override;
    void getKonfigData() override;
    AnsiString Praefix() const override { return "HTF"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "HTF"; }
};

class THT_Wetter : public TSerialInterface {
    MX_CLASS(THT_Wetter, TSerialInterface)
public:
    THT_Wetter() = default;
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "HSW"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return Name; }
    void ConfigurePort() override;
};

} // namespace mx
