#pragma once
// Meter models reached through a USB-HID device: the M-3890D with a HID interface of its own, and meters
// whose serial output a USB-IR adapter wraps into small input reports (line settings by a feature report).
// A window timer polls every 200 ms: a request and time-out step, then the queued reports are read, cut into
// the meter's frame and decoded with the decoders of the serial twins. Everything runs on the main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "drivers/instruments/decoders/code_frame_decoders.h"
#include "drivers/instruments/meters/meter_model.h"

namespace mx {

class THIDMultimeter : public TMultimeter {
public:
    static constexpr std::size_t kReadLimit = 900;
    static constexpr std::size_t kMaxFrame = 256; // a frame text that grows beyond this is line noise

    // Poll timer 200 ms, enabled; one channel; valid flag false.
    THIDMultimeter();
    ~THIDMultimeter() override;

    // "Kanal n" / "Kn" in every language.
    void SetKanalAnz(int n) override;

    virtual void PollTick();
    // True when the frame was a reading. The base sets channel 1 to 0.
    virtual bool DecodeFrame(const AnsiString& frame);
    virtual void RequestTick() {}
    virtual void ReadReports() {}
    virtual void InitAdapter() {}

    int Handle() const { return m_handle; }
    void SetHandle(int handle) { m_handle = handle; }
    TWindowTimer& PollTimer() { return m_poll; }
    const AnsiString& FrameText() const { return m_frame; }

protected:
    bool handleValid() const { return m_handle >= 0; }
    // Applies a decoder's result; false for a refused frame.
    bool apply(const MeterUpdate& update);
    void appendToFrame(char c);
    AnsiString m_frame;

private:
    int m_handle = -1;
    TWindowTimer m_poll;
};

// The USB-IR adapter models by HID type code (1 … 9).
class THidAdapterMeter : public THIDMultimeter {
public:
    explicit THidAdapterMeter(int typeCode);

    int TypeCode() const { return m_type; }
    int FormatByte() const { return m_format; }
    int TimeoutCounter() const { return m_timeout; }
    const AnsiString& PendingReports() const { return m_pending; }

    bool DecodeFrame(const AnsiString& frame) override;
    void RequestTick() override;
    void ReadReports() override;
    void InitAdapter() override;

private:
    enum class Assembly { CountNibble, CountPerChunk, CountAnywhere };
    Assembly assembly() const;
    void readCountNibble();
    void readCountPerChunk();
    void readCountAnywhere();
    // The end test of the count-nibble adapters after each byte.
    void endTest(unsigned char c);
    void frameDecoded(int counter);

    int m_type;
    AnsiString m_pending;
    int m_timeout = 0;
    int m_retry = 0;
    int m_format = 2;
    Vc870Memory m_vc870;
    Vc1008State m_vc1008;
};

// The M-3890D: asks with the output report 00 41 41 and reads 9-byte reports; the frame ends with 0xFA.
class TMetexHID : public THIDMultimeter {
public:
    TMetexHID();
    bool DecodeFrame(const AnsiString& frame) override;
    void RequestTick() override;
    void ReadReports() override;
};

// The model of a HID type code; codes without a model give the M-3890D.
std::unique_ptr<THIDMultimeter> CreateHidMeterModel(int typeCode);

} // namespace mx
