#pragma once
// Meter models: one object per model of a maker's measuring instrument, holding its channel values (base
// units), channel names and the reading as the instrument shows it. TSerialMultimeter adds the serial meter
// engine: a private serial port, the gather window that collects one frame in two reads 200 ms apart, the
// watchdog that repeats the request and zeroes the values when the instrument falls silent, and the request.
//
// Threads: the receive event and the watchdog run on the thread that created the meter (the main thread);
// the end of the gather window, and with it the decoding and the next request, runs on the multimedia timer's
// thread. Values and display text are guarded by a lock; the flags are atomic.
//
// A frame counts as a reading only when its decoder accepts it: a meter that sends bytes the model cannot
// decode shows "Error" as a silent one does, instead of keeping stale values with the error pin low.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "io/serial/cate.h"
#include "platform/mm_timer.h"
#include "platform/types.h"

class QObject;

namespace mx {

// A periodic timer whose ticks run on the thread that created it (a window timer). The ticks come from the
// multimedia timer service, so tests drive them with the manual service; a tick that falls due on another
// thread is handed over through that thread's event loop, at most one at a time.
class TWindowTimer {
public:
    TWindowTimer();
    ~TWindowTimer();
    TWindowTimer(const TWindowTimer&) = delete;
    TWindowTimer& operator=(const TWindowTimer&) = delete;

    void SetInterval(std::uint32_t ms);
    std::uint32_t Interval() const { return m_timer.Interval(); }
    void SetEnabled(bool enabled);
    bool Enabled() const { return m_timer.Enabled(); }
    std::function<void()> OnTimer;

private:
    void fire(std::uint64_t generation);

    TMMTimer m_timer;
    std::unique_ptr<QObject> m_receiver;
    std::atomic<std::uint64_t> m_generation{0};
    std::atomic<bool> m_posted{false};
};

class TMultimeter {
public:
    TMultimeter() = default;
    virtual ~TMultimeter() = default;
    TMultimeter(const TMultimeter&) = delete;
    TMultimeter& operator=(const TMultimeter&) = delete;

    // Channel count n: rebuilds the cells and both name lists ("Kanal 1"/"K1", "Channel 1"/"CH1",
    // "Canal 1"/"CH1" by the language) and zeroes the values. Models rename channels after it.
    virtual void SetKanalAnz(int n);
    int KanalAnz() const { return m_count; }
    // Channel n counted from 1; 0 above the channel count (or below 1).
    virtual Extended GetKanalWert(int n) const;
    void SetKanalWert(int n, double value);
    std::vector<double> Values() const;

    AnsiString DisplayText() const;
    void SetDisplayText(const AnsiString& text);

    // Set while readings arrive; the device's "Error" pin is 5.0 while it is false.
    bool ReceiveFlag() const { return m_receive.load(); }
    void SetReceiveFlag(bool on) { m_receive.store(on); }

    void ZeroValues();
    void ClearKanalListen();

    // Names per channel (index 0 is channel 1); written on the main thread only.
    std::vector<AnsiString> LongNames;
    std::vector<AnsiString> ShortNames;

protected:
    // Applies a decoder's result under the lock.
    template <class F> void withValues(F&& f)
    {
        std::lock_guard lock(m_mutex);
        f(m_values, m_display);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<double> m_values;
    AnsiString m_display;
    int m_count = 0;
    std::atomic<bool> m_receive{false};
};

class TSerialMultimeter : public TMultimeter {
public:
    static constexpr int kReadLimit = 99;

    // Port closed (number 0) with read and write buffers of 256, Multimeter on, 9600 8N1; watchdog 2000 ms;
    // gather window 200 ms; one channel. Models set their line and channels after this.
    TSerialMultimeter();
    // Stops both timers and closes the port.
    ~TSerialMultimeter() override;

    // Stops the watchdog and the gather window (waiting for a tick in progress). Models with timers of their
    // own stop them too; every model's destructor calls it first, before its part of the object goes.
    virtual void StopTimers();

    // Moves the port to COM number n (0 closes it), then sends the request.
    virtual void SetComPort(int n);
    // A run starts: nothing read in an earlier run counts. The values are 0 and the receive flag is down
    // until the run's first reading, also when the port cannot be opened.
    void ForgetReadings();
    int ComNumber() const { return m_comNumber.load(); }
    // Decodes the gathered frame into values and display text; true when the frame was a reading. The base
    // sets channel 1 to 0.
    virtual bool DecodeFrame(const AnsiString& frame);
    // The base writes "D"; writing to a closed port does nothing.
    virtual void SendRequest();
    // One watchdog tick (see the .cpp).
    virtual void MeterWatchdog();
    // The port's receive event with the number of bytes waiting: opens the gather window.
    virtual void MeterReceive(int count);
    // The end of the gather window: the rest of the frame, decoding, next request.
    void FrameGatherEnd();

    TCate& Port() { return *m_port; }
    TMMTimer& GatherTimer() { return m_gather; }
    TWindowTimer& Watchdog() { return m_watchdog; }
    int MissCounter() const { return m_miss.load(); }
    bool FrameSeen() const { return m_frameSeen.load(); }
    AnsiString FrameText() const;

protected:
    // Reads up to limit waiting bytes; the text ends at the first zero byte when cutAtZero.
    AnsiString readWaiting(int limit, bool cutAtZero);
    void setFrameText(const AnsiString& text);
    void appendFrameText(const AnsiString& text);
    // Records an accepted frame: the frame-seen and the receive flag.
    void frameAccepted();
    // The port's receive event goes to MeterReceive (default) or nowhere (models that poll in the watchdog).
    void hookReceive(bool on);
    std::atomic<bool> m_frameSeen{false};
    std::atomic<int> m_miss{0};

private:
    // Hands a receive event for bytes left queued at the end of a window to the owner's thread.
    void postLeftover();

    std::unique_ptr<TCate> m_port;
    std::unique_ptr<QObject> m_receiver; // lives in the owner's thread
    TWindowTimer m_watchdog;
    TMMTimer m_gather;
    mutable std::mutex m_frameMutex;
    AnsiString m_frame;
    std::atomic<int> m_comNumber{0};
};

} // namespace mx
