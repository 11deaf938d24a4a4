#pragma once
// USB I/O 24 II: three 8-bit ports A, B and C behind a virtual COM port, driven by one-letter commands. Each
// port is an input or an output as a whole. Output ports are written at the first step of a run and when their
// pattern changed (a write that did not leave goes again); input ports are polled in turn, one request and one
// answer byte at a time. The poll waits for a port's answer however late it comes, so that no answer is ever
// taken for another port's (the answers carry no port).

#include <cstdint>
#include <vector>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

class TRavar_USB_IO24_Port : public TSerialPort {
    MX_CLASS(TRavar_USB_IO24_Port, TSerialPort)
public:
    void Create() override;
    // Sets the letter ('A'..'C') and rebuilds the pins "Port A; Bit 0" … labelled "A0" ….
    void SetLetter(char letter);
    char Letter() const { return char(m_letter); }
    // Puts the line settings on the shared port and sends the direction: '!', letter, 0xFF input / 0x00
    // output.
    void SimStart() override;
    // Forgets the pattern the module took and any pending read; the pins keep their values.
    void ClearPins() override;

    SentRecord<std::uint8_t> Sent; // the pattern the module took; unknown at run start
    bool ReadPending = false;

private:
    std::uint8_t m_letter = 'A';
};

class TRavar_USB_IO24 : public TSerialInterface {
    MX_CLASS(TRavar_USB_IO24, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ConfigurePort() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "USB-IO"; }
    AnsiString BiboName() const override { return "Ravar/Elexol\rUSB I/O 24 II"; }
    AnsiString Beschriftung() const override { return "USB I/O 24 II"; }

    TRavar_USB_IO24_Port& Port(int i) { return static_cast<TRavar_USB_IO24_Port&>(*Ports[std::size_t(i)]); }
    // Makes port i (0..2) an input or an output and rebuilds the flat pin list.
    void SetPortInput(int i, bool input);

    int PollIndex = 0; // the port whose turn it is to be read
    std::vector<AnsiString> DirectionItems;
    int DialogChoice[3] = {0, 0, 0}; // 0 input, 1 output

private:
    void writeOutputs(TCate& port);
    // Answers true when the poll may go on to the next port.
    bool pollInput(TCate& port, TRavar_USB_IO24_Port& input);
};

void RegisterRavarDevices();

} // namespace mx
