#pragma once
// ELV IO88: eight digital outputs and eight digital inputs behind a short framed byte protocol, on a COM port
// (TIO88) or over USB through the box maker's D2XX library "UIO88.DLL" (TUIO88). The device alternates an
// output turn and an input turn, one per step, the input turn first.
//
//   set outputs   02 "o" data 03        read inputs   02 "I" 03        reply   02 "I" data 03
// where data 02, 03 and 05 go as 05 followed by data + 0x10.

#include <string>
#include <vector>

#include "drivers/makers/ftdi/d2xx.h"
#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The set-outputs frame of a data byte.
std::string Io88OutputFrame(std::uint8_t data);

// Collects reply bytes. Add answers true after an 03 byte: the buffer was checked (Data set when it is a good
// input reply) and cleared. A buffer that reaches the longest valid frame without 03 is dropped.
class Io88Reply {
public:
    bool Add(std::uint8_t byte);
    bool Good = false;
    std::uint8_t Data = 0;
    std::string Buffer;
};

class TIO88DOutPort : public TSerialDOutPort {
    MX_CLASS(TIO88DOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    SentRecord<std::uint8_t> Sent; // the output byte the box took
};

class TIO88DInPort : public TSerialDInPort {
    MX_CLASS(TIO88DInPort, TSerialDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    Io88Reply Reply;
};

class TIO88 : public TSerialInterface {
    MX_CLASS(TIO88, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    void ConfigurePort() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "IO88-"; }
    AnsiString BiboName() const override { return "ELV - IO88"; }
    AnsiString Beschriftung() const override { return "ELV - IO88"; }
    bool OutputTurn = false;
};

// ---- USB ----

// The box maker's library: eleven entry points of the D2XX interface, bound once and never released.
const D2xxApi& Uio88();
bool Uio88Loaded();
bool LoadUio88Dll();
void ResetUio88ForTest();

class TUIO88DOutPort : public TDOutPort {
    MX_CLASS(TUIO88DOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    FtHandle Handle = nullptr;
    SentRecord<std::uint8_t> Sent; // the output byte the box took
};

class TUIO88DInPort : public TDInPort {
    MX_CLASS(TUIO88DInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    FtHandle Handle = nullptr;
    bool RequestOutstanding = false;
    Io88Reply Reply;
};

class TUIO88 : public TIOInterface {
    MX_CLASS(TUIO88, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void SimStart() override;
    void SimStop() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "UIO88-"; }
    AnsiString BiboName() const override { return "ELV-UIO88"; }
    AnsiString Beschriftung() const override { return "ELV-UIO88"; }

    // Fills SerialNumbers with the serial numbers of the boxes described "ELV USB-I/O-Interface".
    void ListDevices();

    AnsiString PreferredSerial;
    FtHandle Handle = nullptr;
    std::vector<std::string> SerialNumbers;
    std::vector<AnsiString> ChoiceList;
    bool OutputTurn = false;
};

} // namespace mx
