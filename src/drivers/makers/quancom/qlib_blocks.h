#pragma once
// Generic QLIB blocks: each performs one kind of QLIB call on one card chosen by its QLIB card type id and
// device number (read digital inputs, write digital outputs, write an analogue output, read an analogue
// input, a special command). Every block opens its own card handle at run start and closes it at run stop;
// its pins follow the chosen function. Values on the analogue and special pins are QLIB's raw integers.

#include <cstdint>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TQuancomPort : public TIOPort {
    MX_CLASS(TQuancomPort, TIOPort)
public:
    // Rebuilds the pins for a function of the block's list; a function outside it keeps the pins.
    virtual void BuildPins(int function) { (void)function; }

    std::uint32_t Handle = 0;
    // One the block's list lacks (a newer version's file) keeps the pins; the step does nothing.
    int Function = 0;
    int Channel = 0;
    int Mode = 0;
};

class TQuancom_DINPort : public TQuancomPort {
    MX_CLASS(TQuancom_DINPort, TQuancomPort)
public:
    void Create() override;
    void BuildPins(int function) override;
    void MachEsJetzt() override;
};

class TQuancom_DOUTPort : public TQuancomPort {
    MX_CLASS(TQuancom_DOUTPort, TQuancomPort)
public:
    void Create() override;
    void BuildPins(int function) override;
    void MachEsJetzt() override;
    void SimStart() override;
    SentRecord<std::uint64_t> Sent; // the pattern the library took; unknown at run start
};

class TQuancom_DAPort : public TQuancomPort {
    MX_CLASS(TQuancom_DAPort, TQuancomPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    SentRecord<std::uint32_t> Sent; // the value the library took; unknown at run start
};

class TQuancom_ADPort : public TQuancomPort {
    MX_CLASS(TQuancom_ADPort, TQuancomPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// Calls the special function on a falling Clock within the run.
class TQuancom_SpecialPort : public TQuancomPort {
    MX_CLASS(TQuancom_SpecialPort, TQuancomPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    RunEdge Clock;
};

class TQuancomInterface : public TIOInterface {
    MX_CLASS(TQuancomInterface, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "QLIB"; }
    AnsiString Beschriftung() const override { return "QLIB"; }

    // Stores the function in the device and the port, rebuilds the port's pins and the flat list.
    void SetFunction(int function);
    TQuancomPort& Port() const { return static_cast<TQuancomPort&>(*Ports.at(0)); }
    // True when QLIB is bound; otherwise shows the missing-driver message.
    bool EnsureQLib();

    int CardID = 0;
    int DevNo = 0;
    int Function = 0;
    std::uint32_t Handle = 0;
    int DialogFunction = 0;
    std::vector<AnsiString> CardList, DeviceList, FunctionList;

protected:
    // The block's function names; empty for a block without a choice.
    virtual std::vector<AnsiString> FunctionNames() const { return {}; }
    // Sets the block's name, creates its port and its initial function.
    template <class P> void setUp(const AnsiString& name, int function)
    {
        Name = name;
        AddPort<P>();
        SetFunction(function);
    }
    // The shared part of the dialog: base rows, the lists, the heading and the pins.
    void baseRows();
    void cardRows();
    // The special block stores no channel and mode.
    virtual bool StoresChannel() const { return true; }
};

class TQuancom_ReadDI : public TQuancomInterface {
    MX_CLASS(TQuancom_ReadDI, TQuancomInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "QLIB\rRead DI"; }

protected:
    std::vector<AnsiString> FunctionNames() const override;
};

class TQuancom_WriteDO : public TQuancomInterface {
    MX_CLASS(TQuancom_WriteDO, TQuancomInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "QLIB\rWrite DO"; }

protected:
    std::vector<AnsiString> FunctionNames() const override;
};

class TQuancom_WriteDA : public TQuancomInterface {
    MX_CLASS(TQuancom_WriteDA, TQuancomInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "QLIB\rWrite DA"; }

protected:
    std::vector<AnsiString> FunctionNames() const override;
};

class TQuancom_ReadAD : public TQuancomInterface {
    MX_CLASS(TQuancom_ReadAD, TQuancomInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "QLIB\rRead AD"; }

protected:
    std::vector<AnsiString> FunctionNames() const override;
};

class TQuancom_SpecialFunc : public TQuancomInterface {
    MX_CLASS(TQuancom_SpecialFunc, TQuancomInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    AnsiString BiboName() const override { return "QLIB\rSpecial Command"; }

protected:
    bool StoresChannel() const override { return false; }
};

} // namespace mx
