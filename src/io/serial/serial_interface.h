#pragma once
// Devices on a COM port. All devices with the same COM number share one serial-port object, kept in a
// program-wide table indexed by COM number (1 … 100); a device reaches it through SharedComPort. A device
// without a port (number 0) has an object of its own that is never opened: its line settings are its own and
// no other device's page or record sees them. The first run start of a number configures and opens its
// object, later ones find it open and only bind their ports; the first run stop closes it for all.
//
// Table entries are shared pointers: a device that moves away from a number drops the number's object from
// the table (closing it), and devices still bound to it keep a valid, closed object until their ports are
// bound anew.
//
// A number's object outlives the devices that used it (deleting a device leaves it in the table). A device
// that comes to a number no other device of the table in place uses gets a fresh object there, so its line is
// its own (presets, modem lines, time-outs and buffer sizes included) and nothing of the devices that were
// deleted reaches it; only a number in use is shared.
//
// A device made while a preview reads (a library panel's entry, a macro of the macro list) belongs to no
// project: its line is its own object whatever its number, so its record holds the line it was read with and
// writing it (placing the entry) reaches no table.

#include <array>
#include <memory>
#include <vector>

#include "io/io_interface.h"
#include "io/serial/cate.h"

namespace mx {

class TComboProp;
class TReader;
class TWriter;

constexpr int kMaxComNumber = 100;

// The object of a COM number, or nullptr when the entry is empty (numbers outside 1..100 have none).
std::shared_ptr<TCate> SharedComEntry(int comNumber);
// Closes and frees every object and clears the entries (the main window, at creation, for a new project and
// when it closes).
void ClearSharedComPorts();
// A read that is not the project's own finds the table empty (ProjectTablesAside, installed by
// RegisterSerialDevices): the objects of the project in place stay aside.

// A port of a serial device: `comm` is the shared object of the device's COM number, bound by UpdatePorts.
class TSerialPort : public TIOPort {
    MX_CLASS(TSerialPort, TIOPort)
public:
    TSerialPort() = default;
    std::shared_ptr<TCate> comm;
};

// Eight pins "Bit 0".."Bit 7", labels "DO0".."DO7", device outputs.
class TSerialDOutPort : public TSerialPort {
    MX_CLASS(TSerialDOutPort, TSerialPort)
public:
    TSerialDOutPort() = default;
    void Create() override;
};

// Eight pins "Bit 0".."Bit 7", labels "DI0".."DI7", device inputs.
class TSerialDInPort : public TSerialPort {
    MX_CLASS(TSerialDInPort, TSerialPort)
public:
    TSerialDInPort() = default;
    void Create() override;
};

// The line-setting selections shared by every serial device's page (indexes of the TCate enumerations), and
// their choice lists.
struct SerialDialogState {
    std::vector<AnsiString> baudItems, parityItems, dataBitItems, stopBitItems;
    int baud = int(TBaudRate::br9600);
    int parity = int(TParity::None);
    int dataBits = int(TDataBits::_8);
    int stopBits = int(TStopBits::_1);
};
SerialDialogState& SerialDialog();

// A line as a record stores it: four Integers, the indexes of the lists "Baud", "Parity", "Data" and "Stop".
// An index the lists lack is refused: the port would open with another line than the one stored.
struct TSerialLine {
    TBaudRate baud;
    TParity parity;
    TDataBits dataBits;
    TStopBits stopBits;
};
TSerialLine ReadSerialLine(TReader& reader);

class TSerialInterface : public TIOInterface {
    MX_CLASS(TSerialInterface, TIOInterface)
public:
    TSerialInterface();
    ~TSerialInterface() override;

    void Create() override;

    int ComNumber() const { return m_comNumber; }
    // The table entry of the COM number, or the device's own object without one; created (with this
    // device's ConfigurePort) when missing.
    std::shared_ptr<TCate> SharedComPort();
    // Moves the device to COM number n; numbers outside 0..100 and the current one are ignored. The old
    // number's object hands its line settings to n's and is dropped.
    void SelectComPort(int n);
    // Puts the driver's line settings on SharedComPort(); the base only closes it (Port 0).
    virtual void ConfigurePort();

    void UpdatePorts() override;
    void SimStart() override;
    void SimStop() override;
    void ClearPins() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void BuildInfoLines() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;

    // The COM row's index while the page is open ("Kein", "COM 1", …).
    int DialogCom = 0;
    TComboProp* ComRow = nullptr;
    static std::vector<AnsiString> ComChoices();

protected:
    // The serial part of the page after the device's base part: line selections from the port object, the
    // pins panel's port list and the "COM" row.
    void addSerialRows();

private:
    std::shared_ptr<TCate>& portSlot(int comNumber);
    // Whether a device other than this one is on number n of the table in place.
    bool numberInUse(int n) const;
    friend struct SerialTableAccess;

    int m_comNumber = 0;
    // The table the device's number belongs to (a read aside gets a table of its own); 0 before it had one.
    unsigned m_table = 0;
    // Made by a preview: it never joins a table.
    const bool m_previewed;
    std::shared_ptr<TCate> m_ownPort; // the object while the COM number is 0, and always for a preview's device
};

// Registers the serial device classes and the COM table's keeper for reads (idempotent).
void RegisterSerialDevices();

// The COM number in a device record: its low byte, as one raw byte after the device part.
void WriteComByte(TWriter& writer, int comNumber);
int ReadComByte(TReader& reader);
// The COM number in a device record as an Integer. A number beyond the table (0 none, 1..100) is refused
// ("COM"): the device would stay on another port.
int ReadComNumber(TReader& reader);

} // namespace mx
