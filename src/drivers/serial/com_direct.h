#pragma once
// Modem lines of a COM port as digital I/O: DTR, RTS and TXD (a break) out, CTS, DSR, RI and DCD in. Opens its
// port itself, exclusively, from run start to run stop.

#include <memory>

#include "io/io_interface.h"

namespace mx {

class SerialPort;

class TCOM_DOutPort : public TDOutPort {
    MX_CLASS(TCOM_DOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    SerialPort* Handle = nullptr;
};

class TCOM_DInPort : public TDInPort {
    MX_CLASS(TCOM_DInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    SerialPort* Handle = nullptr;
};

class TCOM_D : public TIOInterface {
    MX_CLASS(TCOM_D, TIOInterface)
public:
    ~TCOM_D() override;
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void ClearPins() override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "COMD"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "COM"; }
    // The COM number of a stored address: old files kept the UART's I/O address, newer ones the COM number
    // chosen on the page (1 to 99).
    static int ComNumberOfStoredAddress(int address);
    bool PortOpen() const;

private:
    void setHandle(SerialPort* handle);
    std::unique_ptr<SerialPort> m_port;
};

} // namespace mx
