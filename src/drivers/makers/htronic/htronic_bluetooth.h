#pragma once
// H-TRONIC Bluetooth I/O modules on their serial port (9600 8N1): "c09" polls eight 12-bit inputs (a
// 17-byte answer), 99, 49, 57, b, NOT b sets the eight outputs (a 6-byte answer). Only one exchange is open
// at a time; a module silent for 5 s, or a failing port, restarts the connection. The HB627 has the inputs
// only, the HB628 adds a watchdog switched at run start ("c101" on, "c100" off).

#include <cstdint>
#include <string>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The common part of both exchanges: a bounded answer collected over steps, a 5 s limit.
class THTronic_BT_Exchange : public TSerialPort {
    MX_CLASS(THTronic_BT_Exchange, TSerialPort)
public:
    std::string Reply;
    bool Waiting = false;
    bool Error = false;
    std::uint32_t Tick = 0;
    static constexpr std::uint32_t kSilenceMs = 5000;
    // Starts waiting for an answer; writes the request when the port is open. True once the bytes went out.
    bool Request(const std::string& bytes);
    // Takes what arrived, up to `size` bytes in all; true once the whole answer is there (then emptied).
    bool Collect(std::size_t size);
};

class THTronic_BT_ModulAInPort : public THTronic_BT_Exchange {
    MX_CLASS(THTronic_BT_ModulAInPort, THTronic_BT_Exchange)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
};

class THTronic_BT_ModulDOutPort : public THTronic_BT_Exchange {
    MX_CLASS(THTronic_BT_ModulDOutPort, THTronic_BT_Exchange)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    SentRecord<std::uint8_t> Sent; // the output byte the module got
};

class THTronic_BT_Modul : public TSerialInterface {
    MX_CLASS(THTronic_BT_Modul, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "HTBT"; }
    AnsiString BiboName() const override { return "H-TRONIC Bluetooth"; }
    AnsiString Beschriftung() const override { return "H-TRONIC Bluetooth"; }

protected:
    THTronic_BT_ModulAInPort& Inputs() const;
    // The output port, or nullptr on a module without outputs.
    THTronic_BT_ModulDOutPort* Outputs() const;

private:
    void Restart();
};

class THTronic_HB627 : public THTronic_BT_Modul {
    MX_CLASS(THTronic_HB627, THTronic_BT_Modul)
public:
    void Create() override;
    AnsiString Praefix() const override { return "HB627"; }
    AnsiString BiboName() const override { return "H-TRONIC HB627"; }
    AnsiString Beschriftung() const override { return "H-TRONIC HB627"; }
};

class THTronic_HB628 : public THTronic_BT_Modul {
    MX_CLASS(THTronic_HB628, THTronic_BT_Modul)
public:
    void SimStart() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "HB628"; }
    AnsiString BiboName() const override { return "H-TRONIC HB628"; }
    AnsiString Beschriftung() const override { return "H-TRONIC HB628"; }
    bool Watchdog = false;
};

void RegisterHTronicBluetoothDevices();

} // namespace mx
