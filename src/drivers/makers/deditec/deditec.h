#pragma once
// DEDITEC modules through "delib.dll": seven blocks, each a device with one port (digital in, digital out,
// analogue out, analogue in, the module's time-out, a free special command, a counter read). Blocks naming
// the same device number share one module handle (`DelibHandles`, keyed by the device number alone), and all
// DEDITEC blocks of a run are served by one rotation (`DelibRunList`): a step of any of them lets messages
// through, then serves the block at the head of the list and moves it to the end, so each circuit step serves
// each block once. A port's request delay lives in its first pin (DriverData[7]) and is saved with it.

#include <array>
#include <cstdint>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TDEDITECInterface;

// The program-wide module handles by device number (0 = not open) and the blocks of the current run in the
// order they are served.
std::array<std::uint32_t, 256>& DelibHandles();
std::vector<TDEDITECInterface*>& DelibRunList();

// Analogue ranges: the text, the code the library takes and the range a value is limited to.
struct DelibRange {
    const char* text;
    std::uint32_t code;
    double min, max;
};
// Index 0..10; any other index gives null (code 0, no range).
const DelibRange* DelibRangeAt(int index);
std::uint32_t DelibRangeCode(int index);

class TDEDITECPort : public TIOPort {
    MX_CLASS(TDEDITECPort, TIOPort)
public:
    void Create() override;
    // Rebuilds the pins for a function, keeping the request delay (5 ms for a port without pins). A function
    // this version does not know (a newer version's file) is kept with the pins the port has; its step does
    // nothing.
    void SetFunction(int function);
    int RequestDelay() const;
    void SetRequestDelay(int ms);

    std::uint32_t Handle = 0;
    int Function = 0;
    int Channel = 0;
    int ModeIndex = 0;

protected:
    virtual void addPins(int function) { (void)function; }
    // The entries of the port's function list.
    virtual int functionCount() const { return 1; }
    // The request delay, message pumping switched off.
    void pause() { WaitMs(RequestDelay()); }
};

class TDEDITEC_DINPort : public TDEDITECPort {
    MX_CLASS(TDEDITEC_DINPort, TDEDITECPort)
public:
    void MachEsJetzt() override;

protected:
    void addPins(int function) override;
    int functionCount() const override { return 5; }
};

class TDEDITEC_DOUTPort : public TDEDITECPort {
    MX_CLASS(TDEDITEC_DOUTPort, TDEDITECPort)
public:
    void SimStart() override;
    void MachEsJetzt() override;
    SentRecord<std::uint32_t> Sent; // the word the library took; unknown at run start

protected:
    void addPins(int function) override;
    int functionCount() const override { return 4; }
};

class TDEDITEC_DAPort : public TDEDITECPort {
    MX_CLASS(TDEDITEC_DAPort, TDEDITECPort)
public:
    void SimStart() override;
    void MachEsJetzt() override;
    SentRecord<std::uint32_t> Sent; // the integer the library took; the float is the first pin's sent record

protected:
    void addPins(int function) override;
    int functionCount() const override { return 4; }
};

class TDEDITEC_ADPort : public TDEDITECPort {
    MX_CLASS(TDEDITEC_ADPort, TDEDITECPort)
public:
    void MachEsJetzt() override;

protected:
    void addPins(int function) override;
    int functionCount() const override { return 3; }
};

// EN's state the library took is the pin's sent record (unknown at run start, so the first step sends it); an
// enabled module is refreshed every half time-out.
class TDEDITEC_TimeoutPort : public TDEDITECPort {
    MX_CLASS(TDEDITEC_TimeoutPort, TDEDITECPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    int TimeoutSeconds = 0;
    std::uint32_t LastSendTick = 0;
};

// Acts on a falling Clock within the run.
class TDEDITEC_SpecialCmdPort : public TDEDITECPort {
    MX_CLASS(TDEDITEC_SpecialCmdPort, TDEDITECPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    RunEdge Clock;
};

class TDEDITEC_GetCounterPort : public TDEDITECPort {
    MX_CLASS(TDEDITEC_GetCounterPort, TDEDITECPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    int CounterMode = 0;
    RunEdge Clock; // read on a falling Clock within the run
};

class TDEDITECInterface : public TIOInterface {
    MX_CLASS(TDEDITECInterface, TIOInterface)
public:
    ~TDEDITECInterface() override;
    void Create() override;
    // The shared rotation, whichever block it was called on.
    void MachEsJetzt() override;
    int ShowConfigDialog() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "DELIB"; }
    AnsiString Beschriftung() const override { return "DELIB"; }

    // True when the library is bound; otherwise shows the missing-driver message.
    bool CheckDelib();
    void SetFunction(int function);
    TDEDITECPort& Port() const { return static_cast<TDEDITECPort&>(*Ports.at(0)); }

    int EditFunction = 0;
    int ModuleType = 0;
    int DevNo = 0;
    std::vector<AnsiString> InterfaceList, FunctionList, ModeList;
    std::uint32_t Handle = 0;
    int Function = 0;

protected:
    // What a block stores after the module type and device number, and edits in its dialog.
    enum class Shape { Digital, Analogue, Timeout, Special, Counter };
    virtual Shape shape() const { return Shape::Special; }
    // The function list of the blocks with a choice.
    virtual std::vector<AnsiString> functionNames() const { return {}; }
    virtual AnsiString heading() const { return "DEDITEC DELIB"; }
    virtual int rowWidth() const { return 110; }
    template <class P> void setUp(const AnsiString& name)
    {
        Name = name;
        AddPort<P>();
    }
    // The block's step at run start once the module is open (after the framework's start).
    virtual void afterStart() {}
    bool hasFunction() const { return shape() == Shape::Digital || shape() == Shape::Analogue; }
};

class TDEDITEC_ReadDI : public TDEDITECInterface {
    MX_CLASS(TDEDITEC_ReadDI, TDEDITECInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "DELIB\rDigital In"; }

protected:
    Shape shape() const override { return Shape::Digital; }
    std::vector<AnsiString> functionNames() const override;
};

class TDEDITEC_WriteDO : public TDEDITECInterface {
    MX_CLASS(TDEDITEC_WriteDO, TDEDITECInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "DELIB\rDigital Out"; }

protected:
    Shape shape() const override { return Shape::Digital; }
    std::vector<AnsiString> functionNames() const override;
    AnsiString heading() const override { return "DEDITEC DELIB API"; }
};

class TDEDITEC_WriteDA : public TDEDITECInterface {
    MX_CLASS(TDEDITEC_WriteDA, TDEDITECInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "DELIB\rAnalog Out"; }

protected:
    void afterStart() override;
    Shape shape() const override { return Shape::Analogue; }
    std::vector<AnsiString> functionNames() const override;
};

class TDEDITEC_ReadAD : public TDEDITECInterface {
    MX_CLASS(TDEDITEC_ReadAD, TDEDITECInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "DELIB\rAnalog In"; }

protected:
    void afterStart() override;
    Shape shape() const override { return Shape::Analogue; }
    std::vector<AnsiString> functionNames() const override;
    int rowWidth() const override { return 100; }
};

class TDEDITEC_Timeout : public TDEDITECInterface {
    MX_CLASS(TDEDITEC_Timeout, TDEDITECInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "DELIB\rTimeout"; }

protected:
    void afterStart() override;
    Shape shape() const override { return Shape::Timeout; }
};

class TDEDITEC_SpecialCmd : public TDEDITECInterface {
    MX_CLASS(TDEDITEC_SpecialCmd, TDEDITECInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "DELIB\rSpecial Command"; }

protected:
    Shape shape() const override { return Shape::Special; }
};

class TDEDITEC_GetCounter : public TDEDITECInterface {
    MX_CLASS(TDEDITEC_GetCounter, TDEDITECInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "DELIB\rGet Counter"; }

protected:
    Shape shape() const override { return Shape::Counter; }
};

} // namespace mx
