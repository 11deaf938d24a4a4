#pragma once
// The USB model of the SERAI 8/12 converter: an EZ-USB chip whose 8051 the program loads at every run start
// (held in reset through CPUCS, firmware written into its RAM, released) and whose memory it then reads and
// writes through the chip's loader request: converter results at 0x0200, the pins of ports A-C at
// 0x7F99-0x7F9B, the port-C output value at 0x0210. The firmware is the box maker's and is read from the
// Intel-HEX file the user names for each port-C mode ("Settings\SERAI.ini", [Firmware] Input / Output).

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "io/io_interface.h"

namespace mx {

class EzUsbLink;

// The 8051's RAM that a firmware image may fill.
constexpr std::uint32_t kEzUsbRamSize = 0x2000;
constexpr std::uint16_t kEzUsbCpuControl = 0x7F92;

// An Intel-HEX image for the 8051: data records (type 0) and one end record (type 1), each checksum right,
// every byte inside the RAM. On success `image` holds the bytes from 0 to the highest address written;
// otherwise `error` says what is wrong and where.
bool ParseFirmwareHex(const QByteArray& text, std::vector<std::uint8_t>& image, QString& error);

class TSerai812USBAnalogInPort : public TAInPort {
    MX_CLASS(TSerai812USBAnalogInPort, TAInPort)
public:
    void Create() override;
};

class TSerai812USBPortA : public TIOPort {
    MX_CLASS(TSerai812USBPortA, TIOPort)
public:
    void Create() override;
};

class TSerai812USBPortB : public TIOPort {
    MX_CLASS(TSerai812USBPortB, TIOPort)
public:
    void Create() override;
};

class TSerai812USBPortC : public TIOPort {
    MX_CLASS(TSerai812USBPortC, TIOPort)
public:
    void Create() override;
};

class TSerai812_USB : public TIOInterface {
    MX_CLASS(TSerai812_USB, TIOInterface)
public:
    ~TSerai812_USB() override;
    void Create() override;
    void MachEsJetzt() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "SER"; }
    AnsiString BiboName() const override { return "SERAI 8/12 USB"; }
    AnsiString Beschriftung() const override { return "SERAI 8/12 USB"; }

    // Port C as outputs (true) or inputs; the device outputs follow.
    void SetPortCMode(bool output);
    bool PortCOutput = false;
    std::uint16_t LastPortC = 0xFFFF;
    std::uint32_t LastTick = 0;
    std::uint8_t Reply[41] = {};
    int DeviceEdit = 0;
    int PortCEdit = 0;
    AnsiString FirmwareInput, FirmwareOutput; // the page's file rows

    // The firmware file of a port-C mode from the settings; empty when none is named.
    static QString FirmwareFile(bool portCOutput);
    static void SetFirmwareFile(bool portCOutput, const QString& path);

private:
    bool writeMemoryByte(std::uint16_t address, std::uint8_t value);
    bool readMemory(std::uint16_t address, std::size_t count);
    // The firmware image of the port-C mode in force, read and checked.
    bool loadFirmware(std::vector<std::uint8_t>& image, QString& error) const;
    // Notes a failure once per run, in the log only: the run goes on without the box.
    void reportFailure(const QString& text);
    std::unique_ptr<EzUsbLink> m_link;
    bool m_reported = false;
};

} // namespace mx
