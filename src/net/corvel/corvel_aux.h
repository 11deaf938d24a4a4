#pragma once
// "Corvel / AUX": the auxiliary lines of any Corvel network module (C0..C5 read, D2..D7 read and written) and
// its LED, in text datagrams: WRITE pins go out as "AUXD<n>ON"/"AUXD<n>OFF" and "LEDON"/"LEDOFF" (unless
// writing is prohibited, the default), every one in the first request of a run, then those that changed;
// then "GETAUX", whose 4-hex-digit reply is read in the next step. A missing or malformed reply waits 20 s
// more before the next request, which sends every WRITE pin again (the module may have been off).

#include "net/corvel/corvel_link.h"

namespace mx {

class TZetrix_AUX_NET_DIO : public TIOPort {
    MX_CLASS(TZetrix_AUX_NET_DIO, TIOPort)
public:
    // 'R': the READ port (C0..C5, D2..D7, LED; inputs); 'W': the WRITE port (D2..D7, LED; outputs).
    void BuildPins(char letter);
};

class TZetrix_AUX_NET : public TIOInterface {
    MX_CLASS(TZetrix_AUX_NET, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Corvel"; }
    AnsiString BiboName() const override { return "Corvel / AUX"; }
    AnsiString Beschriftung() const override { return "Corvel / AUX"; }

    // The READ pins' word from the reply's value: LED at bit 12, D2..D7 at 6..11, C0..C5 at 0..5.
    static std::uint16_t ReadWord(std::uint32_t value);

    CorvelNetLink Link;
    std::int32_t RequestDelay = 200;
    bool ProhibitWrite = true;
    bool ReplyPending = false;
    std::uint32_t LastRequest = 0;
    std::int32_t BackOff = 0;
};

} // namespace mx
