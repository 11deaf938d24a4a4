#pragma once
// Serial meter models with a class of their own: meters that send LCD segment nibbles (DT 4000 ZC, VA18B),
// BCD digits (MS-1280), code bytes (UT70D) or character frames (Benning MM10, DPM 8xx, PeakTech 3430, UT70B,
// LX 1108, PCE-910, PCE-T390). Each takes the catalogue's line, channels and request (TCatalogMeter) and
// cuts and decodes its frames itself; the decoders are in decoders/serial_meter_frames.h.
//
// Three kinds of receive path: the engine's gather window (MS-1280, UT70D, UT70B, LX 1108, PCE-910,
// PCE-T390), the port's receive event without a window (DT 4000 ZC), and the watchdog tick reading the
// port while the receive event is unhooked (VA18B, Benning, DPM, PeakTech); the latter count silent ticks
// themselves and zero the values at their miss limit.

#include <mutex>

#include "drivers/instruments/decoders/serial_meter_frames.h"
#include "drivers/instruments/meters/meter_models.h"

namespace mx {

// A catalogue model of a type code whose frames a subclass decodes.
class TOwnFrameMeter : public TCatalogMeter {
public:
    explicit TOwnFrameMeter(int typeCode);

protected:
    // Reads every queued byte in chunks of at most kReadLimit; `lastOnly` keeps only the last chunk.
    AnsiString readAll(bool lastOnly = false);
    // The end of a watchdog tick of the polling models: a frame since the last tick clears the miss count,
    // `limit` silent ticks in a row zero the values and drop the receive flag.
    void countTick(int limit);
};

class TDT_4000ZC : public TOwnFrameMeter {
public:
    TDT_4000ZC();
    ~TDT_4000ZC() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
    void SendRequest() override {}
    void MeterReceive(int count) override;
};

class TVA18B : public TOwnFrameMeter {
public:
    TVA18B();
    ~TVA18B() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
    void SendRequest() override {}
    void MeterWatchdog() override;
    int Variant() const { return m_variant; }

private:
    unsigned char m_slots[16] = {};
    int m_previous = 0;
    int m_length = 0;
    int m_variant = 0;
};

class TMetexMS1280 : public TOwnFrameMeter {
public:
    TMetexMS1280();
    ~TMetexMS1280() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
    void MeterReceive(int count) override;

private:
    Ms1280State m_state;
};

class TUT70D : public TOwnFrameMeter {
public:
    TUT70D();
    ~TUT70D() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
};

// Benning MM10 and the DPM panel meters: blocks of 11 characters read on the watchdog tick.
class TBlock11Meter : public TOwnFrameMeter {
public:
    TBlock11Meter(int typeCode, int missLimit, bool sevenBits);
    void SendRequest() override {}
    void MeterWatchdog() override;

private:
    int m_missLimit;
    bool m_sevenBits;
};

class TBenningMM10 : public TBlock11Meter {
public:
    TBenningMM10() : TBlock11Meter(26, 20, true) {}
    ~TBenningMM10() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
};

class TDPM8xx : public TBlock11Meter {
public:
    TDPM8xx() : TBlock11Meter(25, 15, false) {}
    ~TDPM8xx() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
};

class TPeakTech3430 : public TOwnFrameMeter {
public:
    TPeakTech3430();
    ~TPeakTech3430() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
    void SendRequest() override {}
    void MeterWatchdog() override;

private:
    int m_range = 0;
};

class TUT70B : public TOwnFrameMeter {
public:
    TUT70B() : TOwnFrameMeter(29) {}
    ~TUT70B() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
};

class TLX1108 : public TOwnFrameMeter {
public:
    TLX1108();
    ~TLX1108() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
};

class TManometer910 : public TOwnFrameMeter {
public:
    TManometer910() : TOwnFrameMeter(34) {}
    ~TManometer910() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override;
};

class TPCE_T390 : public TOwnFrameMeter {
public:
    TPCE_T390() : TOwnFrameMeter(35) {}
    ~TPCE_T390() override { StopTimers(); }
    void SetComPort(int n) override;
    bool DecodeFrame(const AnsiString& frame) override;

private:
    std::mutex m_mutex; // the gather window's thread decodes, the main thread moves the port
    AnsiString m_pending;
    AnsiString m_collecting;
};

// Plugs the classes above into the model factory by type code (idempotent).
void RegisterSerialMeterClasses();

} // namespace mx
