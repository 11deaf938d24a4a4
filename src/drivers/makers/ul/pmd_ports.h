#pragma once
// The ports the PMD boxes share: analogue inputs with a range per differential channel, analogue outputs, the
// 8-bit digital ports A, B and C (C driven as two 4-bit halves) and the event counter with its reset line.
// Every port does nothing while the Universal Library is unbound; a library call is followed by a 2 ms pause
// except the port reads.

#include <cstdint>
#include <vector>

#include "io/io_port.h"
#include "io/output_record.h"

namespace mx {

class TPropPage;

class TPMD1008Port : public TIOPort {
    MX_CLASS(TPMD1008Port, TIOPort)
};

// Pin cells: kind flag and setting byte 1 are 1 in differential mode; setting integer 2 is the range index.
class TPMD1008_AInPort : public TPMD1008Port {
    MX_CLASS(TPMD1008_AInPort, TPMD1008Port)
public:
    void Create() override;
    // 4 differential or 8 single-ended channels; nothing when the count already fits.
    void SetDiffInputs(bool differential);
    // Raw 0..4095 across the pin's range.
    void MachEsJetzt() override;
    // 1 in single-ended mode, else the gain of the pin's range index (+/-20 V .. +/-1 V).
    static std::int32_t GainCode(const TPin& pin);
};

// Volts through the library's conversion instead of the raw scale.
class TPMD1208LS_AInPort : public TPMD1008_AInPort {
    MX_CLASS(TPMD1208LS_AInPort, TPMD1008_AInPort)
public:
    void MachEsJetzt() override;
};

// Two outputs 0..5 V, raw 0..1023, written every step with range code 101.
class TPMD1008_AOutPort : public TPMD1008Port {
    MX_CLASS(TPMD1008_AOutPort, TPMD1008Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The library converts the volts for the range code.
class TPMD1208LS_AOutPort : public TPMD1008_AOutPort {
    MX_CLASS(TPMD1208LS_AOutPort, TPMD1008_AOutPort)
public:
    void MachEsJetzt() override;
    std::int32_t RangeCode = 101;
};

class TPMD1208FS_AOutPort : public TPMD1208LS_AOutPort {
    MX_CLASS(TPMD1208FS_AOutPort, TPMD1208LS_AOutPort)
public:
    void Create() override;
};

// Port A (library port 10): an input reads every step; an output writes at the first step of a run and when its
// word changed; a word the box refused goes again at the next step.
class TPMD1008_PortA : public TPMD1008Port {
    MX_CLASS(TPMD1008_PortA, TPMD1008Port)
public:
    void Create() override;
    void MachEsJetzt() override;
    // The word the box holds is unknown at run start, so the first step writes an output port.
    void SimStart() override;
    // Sends the port's direction (nothing while the library is unbound).
    virtual void ConfigureDirection();
    SentRecord<std::uint16_t> Sent;

protected:
    void build(char letter, std::int32_t libraryPort);
    std::int32_t m_libraryPort = 10;
};

class TPMD1008_PortB : public TPMD1008_PortA {
    MX_CLASS(TPMD1008_PortB, TPMD1008_PortA)
public:
    void Create() override;
};

// Port C: the upper half is library port 13, the lower half 12.
class TPMD1008_PortC : public TPMD1008_PortA {
    MX_CLASS(TPMD1008_PortC, TPMD1008_PortA)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    void ConfigureDirection() override;
    SentRecord<std::uint16_t> SentUpper, SentLower;
};

// "Reset counter": the counter is reset on each HIGH-to-LOW change, never by a pin already low at run start.
class TPMDCounterControlPort : public TPMD1008Port {
    MX_CLASS(TPMDCounterControlPort, TPMD1008Port)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    RunEdge Reset;
};

class TPMDCounterPort : public TPMD1008Port {
    MX_CLASS(TPMDCounterPort, TPMD1008Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The direction rows of ports A, B (and C) under a "Digital" heading, each started from its port's direction
// (0 input, 1 output); ApplyPortRows sets the directions the rows chose.
void AddPortRows(TPropPage* page, const std::vector<TPMD1008_PortA*>& ports, std::vector<int>& rows);
void ApplyPortRows(const std::vector<TPMD1008_PortA*>& ports, const std::vector<int>& rows);

// The library's direction codes.
constexpr std::int32_t kUlOut = 1, kUlIn = 2;
// The library's port numbers.
constexpr std::int32_t kUlAuxPort = 1, kUlPortA = 10, kUlPortB = 11, kUlPortCLow = 12, kUlPortCHigh = 13;

} // namespace mx
