#pragma once
// A serial device that sends lines of text: each line is split at a one-character separator and its fields,
// read as numbers, go to the channels CH1, CH2, … in order. Line settings, channel count (1..100), separator and
// the DTR and RTS states at run start are the user's.

#include <string>

#include "io/serial/serial_interface.h"

namespace mx {

// The longest line kept without a line end; a longer one is parsed as a line at that length. Also the most
// bytes one step reads.
constexpr std::size_t kUserLineLimit = 10000;
constexpr int kUserMaxChannels = 100;

class TUserInterfacePort : public TSerialPort {
    MX_CLASS(TUserInterfacePort, TSerialPort)
public:
    enum LineOption : int { Leave = 0, High = 1, Low = 2 };
    void Create() override;
    void SetChannelCount(int n);
    void SimStart() override;
    void MachEsJetzt() override;
    // Sets the channels from one line.
    void ParseLine(const std::string& line);

    AnsiString Separator = "\\";
    int DtrOption = Leave;
    int RtsOption = Leave;
    std::string Line;

private:
    void addByte(char b);
};

class TUserInterface : public TSerialInterface {
    MX_CLASS(TUserInterface, TSerialInterface)
public:
    void Create() override;
    void ConfigurePort() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "UI-"; }
    AnsiString BiboName() const override { return "User Interface"; }
    AnsiString Beschriftung() const override { return "COM"; }
    TUserInterfacePort& DataPort() const;

    // Indexes of the TCate enumerations.
    int BaudIndex = int(TBaudRate::br9600);
    int DataBitsIndex = int(TDataBits::_8);
    int StopBitsIndex = int(TStopBits::_1);
    int ParityIndex = int(TParity::None);
    int DialogChannels = 1;
};

} // namespace mx
