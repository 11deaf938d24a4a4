#pragma once
// ETDL network I/O modules through "ETDL.dll", addressed by an IPv4 address and a module number: three
// blocks, each a device with one port (eight digital inputs, eight digital outputs, one analogue input). All
// ETDL ports share one transaction lock (`EtdlBusy`), talk to their module at most once per request delay
// and act only while the library reports a connection. The analogue block keeps its type and channel in its
// pin's DriverData[0] and [1], so they are saved with the pin.

#include <cstdint>
#include <string>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TETDLPort : public TIOPort {
    MX_CLASS(TETDLPort, TIOPort)
public:
    void SimStart() override;
    void MachEsJetzt() override;

    AnsiString AddressText; // the dialog's working copy
    int RequestDelay = 0;
    std::uint32_t LastTick = 0;
    bool Connected = false;
    int Module = 0;
    std::uint32_t Address = 0;

protected:
    // One transaction with the module; EtdlBusy is set around it.
    virtual void transact() {}
    std::uint8_t module() const { return std::uint8_t(Module); }
};

class TETDL_DINPort : public TETDLPort {
    MX_CLASS(TETDL_DINPort, TETDLPort)
public:
    void Create() override;

protected:
    void transact() override;
};

class TETDL_DOUTPort : public TETDLPort {
    MX_CLASS(TETDL_DOUTPort, TETDLPort)
public:
    void Create() override;
    void SimStart() override;
    SentRecord<std::uint8_t> Sent; // the byte the module took; unknown at run start

protected:
    void transact() override;
};

class TETDL_AINPort : public TETDLPort {
    MX_CLASS(TETDL_AINPort, TETDLPort)
public:
    void Create() override;
    void SimStart() override;
    int Type() const { return Pin(0).DriverData[0]; }
    int Channel() const { return Pin(0).DriverData[1]; }

protected:
    void transact() override;
};

class TETDLInterface : public TIOInterface {
    MX_CLASS(TETDLInterface, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "ETDL"; }
    AnsiString Beschriftung() const override;

    // True when the library is bound; otherwise shows the missing-driver message.
    bool CheckETDL();
    TETDLPort& Port() const { return static_cast<TETDLPort&>(*Ports.at(0)); }

    bool Connected = false;

protected:
    // Rows of the block's own between the module and the options.
    virtual void blockRows() {}
};

class TETDL_ReadDI : public TETDLInterface {
    MX_CLASS(TETDL_ReadDI, TETDLInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "ETDL\rRead DI"; }
};

class TETDL_WriteDO : public TETDLInterface {
    MX_CLASS(TETDL_WriteDO, TETDLInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "ETDL\rWrite DO"; }
};

class TETDL_ReadAI : public TETDLInterface {
    MX_CLASS(TETDL_ReadAI, TETDLInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "ETDL\rRead AIN"; }

protected:
    void blockRows() override;
};

} // namespace mx
