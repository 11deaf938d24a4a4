#pragma once
// Meilhaus digital I/O cards, each through its own library: the ME-630 relay card with TTL and opto inputs,
// the ME-94/95/96 8-bit cards, and the ME-1400, ME-8100 and ME-1000 port cards, on which one device drives
// one port chosen in its dialog. The board number is the device's base address. Outputs are written when
// they changed; the ME-630 compares with the relay word read back from the card instead.

#include <cstdint>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TComboProp;

// ---- ME-630

class TME630Relais : public TDOutPort {
    MX_CLASS(TME630Relais, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME630TTLIn : public TDInPort {
    MX_CLASS(TME630TTLIn, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME630OptoIn : public TDInPort {
    MX_CLASS(TME630OptoIn, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME630 : public TIOInterface {
    MX_CLASS(TME630, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void SimStart() override;
    AnsiString Praefix() const override { return "ME630-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-630"; }
    AnsiString Beschriftung() const override { return "ME-630"; }
};

// ---- ME-94/95/96

// Model byte: 0 ME-94, 1 ME-95, 2 ME-96.
class TME9xDIOPort : public TIOPort {
    MX_CLASS(TME9xDIOPort, TIOPort)
public:
    void SimStart() override;
    int Model = 0;
    SentRecord<std::int32_t> Sent; // the output byte the card took; unknown at run start

protected:
    void addPins(char letter, bool input);
};

class TME9xAINPort : public TME9xDIOPort {
    MX_CLASS(TME9xAINPort, TME9xDIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME9xBINPort : public TME9xDIOPort {
    MX_CLASS(TME9xBINPort, TME9xDIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME9xCINPort : public TME9xDIOPort {
    MX_CLASS(TME9xCINPort, TME9xDIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME9xAOutPort : public TME9xDIOPort {
    MX_CLASS(TME9xAOutPort, TME9xDIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TME9xBOutPort : public TME9xDIOPort {
    MX_CLASS(TME9xBOutPort, TME9xDIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The common part of the three models; only the models are classes of their own in files.
class TME9x : public TIOInterface {
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void SimStart() override;
    int Model = 0;

protected:
    // Set by the model's class before the ports are built.
    virtual int model() const = 0;
    virtual const char* modelName() const = 0;
    template <class P> void addModelPort() { AddPort<P>()->Model = Model; }
};

class TME94 : public TME9x {
    MX_CLASS(TME94, TME9x)
public:
    AnsiString Praefix() const override { return "ME94-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-94"; }
    AnsiString Beschriftung() const override { return "ME-94"; }

protected:
    int model() const override { return 0; }
    const char* modelName() const override { return "Meilhaus ME-94"; }
};

class TME95 : public TME9x {
    MX_CLASS(TME95, TME9x)
public:
    AnsiString Praefix() const override { return "ME95-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-95"; }
    AnsiString Beschriftung() const override { return "ME-95"; }

protected:
    int model() const override { return 1; }
    const char* modelName() const override { return "Meilhaus ME-95"; }
};

class TME96 : public TME9x {
    MX_CLASS(TME96, TME9x)
public:
    AnsiString Praefix() const override { return "ME96-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-96"; }
    AnsiString Beschriftung() const override { return "ME-96"; }

protected:
    int model() const override { return 2; }
    const char* modelName() const override { return "Meilhaus ME-96"; }
};

// ---- port cards (ME-1400, ME-8100, ME-1000)

// One port of a port card: its letter chooses the library port number and names the port and its pins.
class TMeLetterPort : public TIOPort {
    MX_CLASS(TMeLetterPort, TIOPort)
public:
    // Rebuilds the pins for the letter (old pins freed) and renames the port.
    virtual void SetLetter(char letter);
    // The library's number of the port.
    virtual int PortNumber() const { return Letter - 'A'; }
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    char Letter = 'A';

protected:
    virtual const char* cardName() const { return ""; }
    virtual int bitCount() const { return 8; }
    // The ME-8100 and ME-1000 turn new pins to the port's direction.
    virtual bool keepsDirection() const { return false; }
    virtual void addExtraPins() {}
};

class TME1400DIOPort : public TMeLetterPort {
    MX_CLASS(TME1400DIOPort, TMeLetterPort)
public:
    void Create() override;
    int PortNumber() const override;
    void SimStart() override;
    void MachEsJetzt() override;
    SentRecord<std::int32_t> Sent; // the output byte the card took; unknown at run start

protected:
    const char* cardName() const override { return "ME-1400"; }
};

class TME8100DIOPort : public TMeLetterPort {
    MX_CLASS(TME8100DIOPort, TMeLetterPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    SentRecord<std::int32_t> Sent; // the output word the card took; unknown at run start
    SentRecord<bool> Enabled;      // the card drives the outputs (OE); unknown at run start
    int Mode = 0;                  // 0 sink, 1 source

protected:
    const char* cardName() const override { return "ME-8100"; }
    int bitCount() const override { return 16; }
    bool keepsDirection() const override { return true; }
    void addExtraPins() override;
};

class TME1000DIOPort : public TMeLetterPort {
    MX_CLASS(TME1000DIOPort, TMeLetterPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    SentRecord<std::uint32_t> Sent; // the output word the card took; unknown at run start

protected:
    const char* cardName() const override { return "ME-1000"; }
    int bitCount() const override { return 32; }
    bool keepsDirection() const override { return true; }
};

// A port card device: board, port letter and direction rows; the port follows the Port row at once. Only the
// cards are classes of their own in files.
class TMePortCard : public TIOInterface {
public:
    void getKonfigData() override;
    void ApplyConfig() override;
    int ShowConfigDialog() override;
    void SimStart() override;
    TMeLetterPort& Port() { return static_cast<TMeLetterPort&>(*Ports[0]); }

    int LetterEdit = 0;
    int DirectionEdit = 1; // 0 input, 1 output

protected:
    virtual bool loadLibrary() const = 0;
    virtual int letterCount() const = 0;
    // The ME-8100 and ME-1000 turn the port before they set the letter, so an output gets its OE pin.
    virtual bool directionFirst() const { return true; }
    virtual void addRows() {}
    virtual void applyRows() {}
    void init(const AnsiString& name);
    // The live reaction of the Port (and ME-8100 Direction) rows.
    void takeLetter(int letter, int direction);
    TComboProp* m_letterRow = nullptr;
    TComboProp* m_directionRow = nullptr;
};

class TME1400 : public TMePortCard {
    MX_CLASS(TME1400, TMePortCard)
public:
    void Create() override;
    AnsiString Praefix() const override { return "ME1400-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-1400 Port"; }
    AnsiString Beschriftung() const override { return "ME-1400"; }

protected:
    bool loadLibrary() const override;
    int letterCount() const override { return 6; }
    bool directionFirst() const override { return false; }
};

class TME8100 : public TMePortCard {
    MX_CLASS(TME8100, TMePortCard)
public:
    void Create() override;
    AnsiString Praefix() const override { return "ME8100-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-8100 Port"; }
    AnsiString Beschriftung() const override { return "ME-8100"; }
    int ModeEdit = 0;

protected:
    bool loadLibrary() const override;
    int letterCount() const override { return 2; }
    void addRows() override;
    void applyRows() override;
    TComboProp* m_modeRow = nullptr;
};

class TME1000 : public TMePortCard {
    MX_CLASS(TME1000, TMePortCard)
public:
    void Create() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "ME1000-"; }
    AnsiString BiboName() const override { return "Meilhaus\rME-1000 Port"; }
    AnsiString Beschriftung() const override { return "ME-1000"; }

protected:
    bool loadLibrary() const override;
    int letterCount() const override { return 4; }
};

} // namespace mx
