#pragma once
// The PC's parallel port: TLPTInterface drives its three registers by port I/O (eight data lines, AUTOFEED,
// INIT and SELECT IN out, five status lines in); TRelaiskarte writes an eight-relay card's byte to the
// printer device of LPT 1-3 at the first step of a run and whenever it differs from what the device took.

#include <QString>

#include "drivers/cards/ports/port_io_device.h"
#include "io/io_port.h"
#include "io/output_record.h"

namespace mx {

class TLPTInterfaceDOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TLPTInterfaceDOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    // Records of older versions carried a strobe pin "STR", which is dropped.
    void readFromStream(TReader& reader) override;
};

class TLPTInterfaceDInPort : public TDInPort, public PortIoUser {
    MX_CLASS(TLPTInterfaceDInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TLPTInterface : public TTVicInterface {
    MX_CLASS(TLPTInterface, TTVicInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void BuildInfoLines() override;
    AnsiString Praefix() const override { return "LPT"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return BiboName(); }
};

class TRelaiskarteOutPort : public TDOutPort {
    MX_CLASS(TRelaiskarteOutPort, TDOutPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    void ClearPins() override;
    SentRecord<std::uint8_t> Sent; // the byte the printer device took
};

class TRelaiskarte : public TIOInterface {
    MX_CLASS(TRelaiskarte, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void BuildInfoLines() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "PREL"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};

// The parallel-port base rows of a device's page (the LPT addresses as a hint, the base in hexadecimal) and
// taking the edited base over.
void AddLptAddressRows(TIOInterface& device);
void ApplyLptAddress(TIOInterface& device);

// Drops the strobe pins ("STR") that records of older versions stored in a parallel-port output port.
void DropStrobePins(TIOPort& port);

// The printer device file of LPT n (1-3); by default /dev/lp0 to /dev/lp2.
QString PrinterDevicePath(int lpt);
void SetPrinterDevicePath(int lpt, const QString& path);

} // namespace mx
