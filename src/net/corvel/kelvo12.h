#pragma once
// The Kelvo12 drivers: the module's twelve channel values on the "Read B"/"Read C" input pins and its twelve
// digital lines on the "Digital Out B"/"Digital Out C" output pins. Both upload their stored configuration at
// run start when asked and poll with the status request 'B', whose 226-byte reply carries every channel's text.
//   TZetrix_Kelvo12     "Pondra / Kelvo12", the USB module on the shared COM port (57600 8N1); the answer is
//                       read in the step after the request, and each exchange waits 20 ms more.
//   TZetrix_Kelvo12NET  "Corvel / Kelvo12", over UDP; outputs are sent as "x" (unchanged) while writing is
//                       prohibited (the default); a module that does not answer waits 20 s more.

#include <memory>

#include <QByteArray>
#include <QString>

#include "io/serial/serial_interface.h"
#include "net/corvel/corvel_link.h"
#include "net/corvel/kelvo12_config.h"

namespace mx {

class TKelvo12Form;

// What a form left with OK hands to the device's page: the language it shows and the last configuration.
// The page's OK makes the language the program's and writes "Recent_Config.Kelvo12"; its Cancel forgets both.
class Kelvo12PageChoice {
public:
    void Take(TKelvo12Form& form);
    void Apply();

private:
    CorvelPageLanguage m_language;
    QString m_recentPath; // empty: nothing to write
    QByteArray m_recent;
};

enum Kelvo12Port : int { kKelvoReadB = 0, kKelvoReadC = 1, kKelvoOutB = 2, kKelvoOutC = 3 };

// Builds a port from its letter: 'D' "Read B", 'E' "Read C", 'B' "Digital Out B", 'C' "Digital Out C".
void BuildKelvo12Port(TIOPort& port, char letter);
// The value rule of an input pin: "AUS"/"OFF" → "false", "EIN"/"ON" → "true", "ERR" → "1E12"; the text is
// stored back into the channel.
Extended Kelvo12PinValue(TChannelData& channel);
// Channel values 0..5 onto Read B, 6..11 onto Read C.
void ApplyKelvo12Values(TIOInterface& device, TKelvo12Config& config);
// The status request from the output pins ('1'/'0'), or 'x' for every output.
Kelvo12Frame Kelvo12RequestFromPins(TIOInterface& device, bool leaveUnchanged);

class TZetrix_Kelvo12DigitalPort : public TSerialPort {
    MX_CLASS(TZetrix_Kelvo12DigitalPort, TSerialPort)
};
class TZetrix_Kelvo12NETDigitalPort : public TIOPort {
    MX_CLASS(TZetrix_Kelvo12NETDigitalPort, TIOPort)
};

class TZetrix_Kelvo12 : public TSerialInterface {
    MX_CLASS(TZetrix_Kelvo12, TSerialInterface)
public:
    void Create() override;
    void ConfigurePort() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Pondra"; }
    AnsiString BiboName() const override { return "Pondra / Kelvo12"; }
    AnsiString Beschriftung() const override { return "Pondra / Kelvo12"; }

    TKelvo12Config Config;
    std::int32_t RequestDelay = 0;
    bool AutoUpload = true;
    bool Waiting = false;
    std::uint32_t LastRequest = 0;
    int DialogResult = 0;
    Kelvo12PageChoice PageChoice;
};

class TZetrix_Kelvo12NET : public TIOInterface {
    MX_CLASS(TZetrix_Kelvo12NET, TIOInterface)
public:
    TZetrix_Kelvo12NET();
    ~TZetrix_Kelvo12NET() override;

    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Corvel"; }
    AnsiString BiboName() const override { return "Corvel / Kelvo12"; }
    AnsiString Beschriftung() const override { return "Corvel / Kelvo12"; }

    TKelvo12Config Config;
    AnsiString Host = "192.168.2.221";
    std::int32_t UdpPort = kCorvelPort;
    CorvelClient Client;
    std::int32_t RequestDelay = 500;
    bool AutoUpload = true;
    bool ProhibitWrite = true;
    bool Waiting = false;
    std::uint32_t LastRequest = 0;
    std::int32_t BackOff = 0;
    int DialogResult = 0;
    Kelvo12PageChoice PageChoice;
    // The configuration form, made on first use.
    std::unique_ptr<TKelvo12Form> Form;
};

} // namespace mx
