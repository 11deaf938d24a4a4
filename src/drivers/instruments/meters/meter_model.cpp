#include "drivers/instruments/meters/meter_model.h"

#include <algorithm>

#include <QObject>
#include <QThread>

#include "core/translation.h"
#include "io/io_port.h"

namespace mx {

// ---- TWindowTimer -----------------------------------------------------------------------------------------

TWindowTimer::TWindowTimer() : m_receiver(std::make_unique<QObject>())
{
    m_timer.SetInterval(1000);
    m_timer.SetResolution(10);
    m_timer.SetOnTimer([this](TMMTimer*) {
        const std::uint64_t generation = m_generation.load();
        if (QThread::currentThread() == m_receiver->thread()) {
            fire(generation);
            return;
        }
        // A busy owner thread gets one pending tick, not a backlog.
        if (m_posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            m_receiver.get(),
            [this, generation] {
                m_posted.store(false);
                fire(generation);
            },
            Qt::QueuedConnection);
    });
}

TWindowTimer::~TWindowTimer()
{
    ++m_generation;
    m_timer.SetEnabled(false); // waits for a tick in progress; posted ticks die with the receiver
    m_timer.SetOnTimer(nullptr);
}

void TWindowTimer::SetInterval(std::uint32_t ms)
{
    m_timer.SetInterval(ms);
}

void TWindowTimer::SetEnabled(bool enabled)
{
    ++m_generation; // ticks already handed over belong to the old state
    m_timer.SetEnabled(enabled);
}

void TWindowTimer::fire(std::uint64_t generation)
{
    if (generation != m_generation.load() || !m_timer.Enabled())
        return;
    if (OnTimer) {
        const std::function<void()> handler = OnTimer;
        handler();
    }
}

// ---- TMultimeter ------------------------------------------------------------------------------------------

void TMultimeter::SetKanalAnz(int n)
{
    n = std::max(n, 0);
    ClearKanalListen();
    m_count = n;
    for (int i = 1; i <= n; ++i) {
        const std::string number = std::to_string(i);
        LongNames.push_back(LangText("Kanal ", "Channel ", "Canal ") + number);
        ShortNames.push_back(LangText("K", "CH", "CH") + number);
    }
    std::lock_guard lock(m_mutex);
    m_values.assign(std::size_t(n), 0.0);
}

Extended TMultimeter::GetKanalWert(int n) const
{
    std::lock_guard lock(m_mutex);
    if (n < 1 || n > int(m_values.size()))
        return 0;
    return Extended(m_values[std::size_t(n - 1)]);
}

void TMultimeter::SetKanalWert(int n, double value)
{
    std::lock_guard lock(m_mutex);
    if (n >= 1 && n <= int(m_values.size()))
        m_values[std::size_t(n - 1)] = value;
}

std::vector<double> TMultimeter::Values() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

AnsiString TMultimeter::DisplayText() const
{
    std::lock_guard lock(m_mutex);
    return m_display;
}

void TMultimeter::SetDisplayText(const AnsiString& text)
{
    std::lock_guard lock(m_mutex);
    m_display = text;
}

void TMultimeter::ZeroValues()
{
    std::lock_guard lock(m_mutex);
    std::fill(m_values.begin(), m_values.end(), 0.0);
}

void TMultimeter::ClearKanalListen()
{
    LongNames.clear();
    ShortNames.clear();
    m_count = 0;
    std::lock_guard lock(m_mutex);
    m_values.clear();
}

// ---- TSerialMultimeter ------------------------------------------------------------------------------------

TSerialMultimeter::TSerialMultimeter()
    : m_port(std::make_unique<TCate>()), m_receiver(std::make_unique<QObject>())
{
    m_port->SetReadBufferSize(256);
    m_port->SetWriteBufferSize(256);
    m_port->SetMultimeter(true);
    m_port->SetParity(TParity::None);
    hookReceive(true);
    m_watchdog.SetInterval(2000);
    m_watchdog.OnTimer = [this] { MeterWatchdog(); };
    // From construction on, also in design mode: its requests go to a closed port and vanish.
    m_watchdog.SetEnabled(true);
    m_gather.SetEnabled(false);
    m_gather.SetInterval(200);
    m_gather.SetResolution(10);
    m_gather.SetOnTimer([this](TMMTimer*) { FrameGatherEnd(); });
    SetKanalAnz(1);
}

TSerialMultimeter::~TSerialMultimeter()
{
    TSerialMultimeter::StopTimers();
    m_gather.SetOnTimer(nullptr);
    m_port->OnRxChar = nullptr;
    m_port->Close();
}

void TSerialMultimeter::StopTimers()
{
    m_watchdog.SetEnabled(false);
    m_gather.SetEnabled(false);
}

void TSerialMultimeter::hookReceive(bool on)
{
    if (on)
        m_port->OnRxChar = [this](TCate&, int count) { MeterReceive(count); };
    else
        m_port->OnRxChar = nullptr;
}

void TSerialMultimeter::SetComPort(int n)
{
    try {
        m_port->SetPort(n);
    } catch (const ECommError&) {
        // A port that refuses the model's settings is of no use: closed, as a missing one.
        m_port->Close();
    }
    m_comNumber.store(n);
    SendRequest();
}

void TSerialMultimeter::ForgetReadings()
{
    ZeroValues();
    SetDisplayText({});
    SetReceiveFlag(false);
    m_frameSeen.store(false);
    m_miss.store(0);
    setFrameText({});
}

bool TSerialMultimeter::DecodeFrame(const AnsiString&)
{
    SetKanalWert(1, 0.0);
    return true;
}

void TSerialMultimeter::SendRequest()
{
    try {
        m_port->Write("D");
    } catch (const ECommError&) {
        // A request the port refused is a meter that did not answer: the watchdog reports it.
    }
}

AnsiString TSerialMultimeter::readWaiting(int limit, bool cutAtZero)
{
    int n = m_port->InQueCount();
    if (n <= 0)
        return {};
    n = std::min(n, limit);
    std::vector<char> buffer(std::size_t(n) + 1, '\0');
    const int got = m_port->Read(buffer.data(), n);
    if (got <= 0)
        return {};
    AnsiString text(buffer.data(), std::size_t(got));
    if (cutAtZero) {
        const auto zero = text.find('\0');
        if (zero != AnsiString::npos)
            text.resize(zero);
    }
    return text;
}

AnsiString TSerialMultimeter::FrameText() const
{
    std::lock_guard lock(m_frameMutex);
    return m_frame;
}

void TSerialMultimeter::setFrameText(const AnsiString& text)
{
    std::lock_guard lock(m_frameMutex);
    m_frame = text;
}

void TSerialMultimeter::appendFrameText(const AnsiString& text)
{
    std::lock_guard lock(m_frameMutex);
    m_frame += text;
}

void TSerialMultimeter::frameAccepted()
{
    m_frameSeen.store(true);
    SetReceiveFlag(true);
}

// The first bytes of a frame open the gather window; while it is open the bytes stay queued for its end.
void TSerialMultimeter::MeterReceive(int)
{
    // The receive flag follows accepted frames (frameAccepted), not bytes: garbage keeps "Error" up.
    if (m_gather.Running())
        return;
    // By count: the flag bytes of many meters are 0x00, and a frame often arrives whole in this read.
    setFrameText(readWaiting(kReadLimit, false));
    m_gather.SetEnabled(true);
}

// On the multimedia timer's thread, one window after the first read.
void TSerialMultimeter::FrameGatherEnd()
{
    appendFrameText(readWaiting(kReadLimit, false));
    if (DecodeFrame(FrameText()))
        frameAccepted();
    m_gather.SetEnabled(false);
    SendRequest();
    postLeftover();
}

// Bytes beyond the frame stay queued; on Windows their arrival raises further receive events, which start
// the next frame. Here one event per arrival is raised, so the window's end hands one over itself.
void TSerialMultimeter::postLeftover()
{
    if (m_port->InQueCount() <= 0)
        return;
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this] {
            const int count = m_port->InQueCount();
            if (count > 0 && m_port->OnRxChar)
                MeterReceive(count);
        },
        Qt::QueuedConnection);
}

// A tick with a reading since the last one clears the miss count. A silent tick asks again, drops the
// receive flag (the "Error" pin rises) and, at the second silent tick in a row, zeroes the values.
void TSerialMultimeter::MeterWatchdog()
{
    if (m_frameSeen.exchange(false)) {
        m_miss.store(0);
        return;
    }
    SendRequest();
    if (m_miss.load() < 2)
        m_miss.fetch_add(1);
    if (m_miss.load() == 2)
        ZeroValues();
    SetReceiveFlag(false);
}

} // namespace mx
