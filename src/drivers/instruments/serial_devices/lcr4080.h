#pragma once
// The LCR meter 4080 on a COM port: each step asks for the display with "N" CR LF and spreads the
// 39-character reply over 27 input pins (main reading in henry, farad or ohm, secondary, Q and D values, and
// the annunciators).

#include <cstdint>

#include "io/serial/serial_interface.h"

namespace mx {

// The reply decoded; positions of the reply counted from 1.
struct Lcr4080Reading {
    double main = 0, sub = 0, q = 0, d = 0;
    bool mainOverload = false, subOverload = false, qOverload = false, dOverload = false;
};
// Decodes the first 39 characters of a reply (callers check the length).
Lcr4080Reading DecodeLcr4080(const AnsiString& reply);

class TLCR4080DataPort : public TSerialPort {
    MX_CLASS(TLCR4080DataPort, TSerialPort)
public:
    TLCR4080DataPort() = default;
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;

    bool RequestOutstanding() const { return m_outstanding; }

private:
    void sendRequest();
    void applyReply(const AnsiString& reply);

    AnsiString m_reply;
    std::uint32_t m_time = 0;
    bool m_outstanding = false;
};

class TLCR4080 : public TSerialInterface {
    MX_CLASS(TLCR4080, TSerialInterface)
public:
    TLCR4080() = default;
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "LCR4080-"; }
    AnsiString BiboName() const override { return "Voltcraft\rLCR 4080"; }
    AnsiString Beschriftung() const override { return "Voltcraft LCR 4080"; }
    void ConfigurePort() override;
};

} // namespace mx
