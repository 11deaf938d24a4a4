/*
 * Drives one serial port through m_port and turns its events into handler calls. The setters store
 * a value in a member and pass it on at once; while the port is closed, line settings are only
 * stored and take effect at the next opening. Open fails quietly when the port is missing or busy,
 * whereas line settings refused by an open port raise ECommError. Buffer sizes and the event mask
 * can change only while the port is closed, time-outs at any moment. Events arrive in
 * DispatchEvents, where m_alive tells whether a handler has destroyed the object.
 */
#include "io/serial/cate.h"

#include <algorithm>
#include <cerrno>
#include <array>

#include "io/io_services.h"

namespace mx {

namespace {

// BaudRateOf searches this list, so a rate missing here would come back as br9600.
constexpr std::array<TBaudRate, 18> kAllRates = {
    TBaudRate::br110,    TBaudRate::br300,    TBaudRate::br600,    TBaudRate::br1200,   TBaudRate::br2400,
    TBaudRate::br4800,   TBaudRate::br9600,   TBaudRate::br14400,  TBaudRate::br19200,  TBaudRate::br38400,
    TBaudRate::br56000,  TBaudRate::br57600,  TBaudRate::br115200, TBaudRate::br128000, TBaudRate::br256000,
    TBaudRate::br230400, TBaudRate::br460800, TBaudRate::br921600};

} // namespace

// The enumerator's ordinal is the index SerialBaudRateOfIndex expects, so reordering TBaudRate
// changes the speeds.
std::uint32_t BaudRateValue(TBaudRate rate)
{
    return SerialBaudRateOfIndex(static_cast<int>(rate));
}

TBaudRate BaudRateOf(std::uint32_t baud)
{
    for (TBaudRate r : kAllRates)
        if (BaudRateValue(r) == baud)
            return r;
    // A speed that matches no listed rate falls back to 9600 without an error.
    return TBaudRate::br9600;
}

AnsiString ComPortName(int n)
{
    if (n == 0)
        return "NoPort";
    // The number wraps at 128, so 130 gives "COM2". Windows needs the device prefix for ports
    // above 9, so 12 gives "\\.\COM12".
    const int m = n % 128;
    return (m <= 9 ? "COM" : "\\\\.\\COM") + std::to_string(m);
}

// Code 5 with "Write error" reads "Write error (Error: 5) ", trailing space included. Callers in
// this class pass -1 when the port's state forbids the operation and there is no system error to
// report.
ECommError::ECommError(const std::string& text, int code)
    : std::runtime_error(text + " (Error: " + std::to_string(code) + ") "), m_code(code)
{
}

TCate::TCate() : m_alive(std::make_shared<bool>(true))
{
    m_port.SetTimeouts(m_readTimeout, m_writeTimeout);
    m_port.SetBufferSizes(std::size_t(m_readBufferSize), std::size_t(m_writeBufferSize));
    m_port.SetEventMask(m_events);
    m_port.ApplySettings(settings());
    // The handler captures this, so the destructor has to remove it before the object goes.
    m_port.SetEventHandler([this](std::uint32_t events) { DispatchEvents(events); });
}

TCate::~TCate()
{
    *m_alive = false;
    // Detached before Close, so that closing cannot send an event into an object being destroyed.
    m_port.SetEventHandler(nullptr);
    Close();
}

// ---- opening ----------------------------------------------------------------------------------------------

void TCate::SetPort(int n)
{
    PurgeIn();
    PurgeOut();
    if (IsOpen())
        Close();
    // The number is stored even when the opening fails, so a later Open tries the same port again.
    // 0 means no port and leaves it closed.
    m_portNumber = n;
    if (n != 0)
        Open();
}

void TCate::Open()
{
    if (m_portNumber == 0)
        return;
    m_port.SetTimeouts(m_readTimeout, m_writeTimeout);
    m_port.SetBufferSizes(std::size_t(m_readBufferSize), std::size_t(m_writeBufferSize));
    m_port.SetEventMask(m_events);
    m_port.ApplySettings(settings()); // closed: only stored, so the opening applies them
    if (!m_port.OpenCom(m_portNumber))
        return; // missing or busy: stays closed, no error
    // Applied again on the open port, because only here does a refused setting surface, as an
    // ECommError.
    ApplyLineSettings();
}

void TCate::Close()
{
    m_port.Close();
}

// ---- line settings ----------------------------------------------------------------------------------------

SerialSettings TCate::settings() const
{
    SerialSettings s;
    s.baudRate = BaudRateValue(m_baud);
    // The ordinal counts up from 4 data bits: ordinal 4 gives 8 bits.
    s.dataBits = 4 + static_cast<int>(m_dataBits);
    switch (m_parity) {
    case TParity::None:
        s.parity = SerialParity::None;
        break;
    case TParity::Odd:
        s.parity = SerialParity::Odd;
        break;
    case TParity::Even:
        s.parity = SerialParity::Even;
        break;
    case TParity::Mark:
        s.parity = SerialParity::Mark;
        break;
    case TParity::Space:
        s.parity = SerialParity::Space;
        break;
    }
    switch (m_stopBits) {
    case TStopBits::_1:
        s.stopBits = SerialStopBits::One;
        break;
    case TStopBits::_1_5:
        s.stopBits = SerialStopBits::OneAndHalf;
        break;
    case TStopBits::_2:
        s.stopBits = SerialStopBits::Two;
        break;
    }
    if (m_multimeter) {
        s.dtr = true;
        s.rts = false;
    }
    // Comes after the multimeter lines and overrides them when both modes are on. With neither
    // mode, DTR and RTS keep the SerialSettings defaults.
    if (m_dozavIzi) {
        s.dtr = false;
        s.rts = true;
    }
    s.eventChar = m_eventChars.EvtChar;
    return s;
}

// The setters store their value before calling this, so a member keeps the new value even when the
// port refuses it and this throws.
void TCate::ApplyLineSettings()
{
    const SerialSettings s = settings();
    if (!IsOpen()) {
        m_port.ApplySettings(s); // kept for the next opening
        return;
    }
    const SerialApplyResult r = m_port.ApplySettings(s);
    if (!r.ok)
        throw ECommError("Error updating DataControlBlock", r.error);
}

void TCate::SetBaudRate(TBaudRate v)
{
    m_baud = v;
    ApplyLineSettings();
}

void TCate::SetParity(TParity v)
{
    m_parity = v;
    ApplyLineSettings();
}

void TCate::SetStopbits(TStopBits v)
{
    m_stopBits = v;
    ApplyLineSettings();
}

void TCate::SetDatabits(TDataBits v)
{
    m_dataBits = v;
    ApplyLineSettings();
}

void TCate::SetMultimeter(bool on)
{
    m_multimeter = on;
    ApplyLineSettings();
}

void TCate::SetDozavIZI(bool on)
{
    m_dozavIzi = on;
    ApplyLineSettings();
}

void TCate::SetEventChar(int index, std::uint8_t value)
{
    switch (index) {
    case 1:
        m_eventChars.XonChar = value;
        break;
    case 2:
        m_eventChars.XoffChar = value;
        break;
    case 3:
        m_eventChars.ErrorChar = value;
        break;
    case 4:
        m_eventChars.EofChar = value;
        break;
    case 5:
        m_eventChars.EvtChar = value;
        break;
    // An unknown index leaves before the line settings are sent again.
    default:
        return;
    }
    ApplyLineSettings();
}

// ---- sizes, time-outs, events -----------------------------------------------------------------------------

void TCate::checkClosed() const
{
    if (IsOpen())
        throw ECommError("Port already assigned (open)", -1);
}

void TCate::SetReadBufferSize(int bytes)
{
    // An unchanged size returns before checkClosed, so repeating the current value on an open port
    // does not throw.
    if (bytes == m_readBufferSize)
        return;
    checkClosed();
    m_readBufferSize = bytes;
    m_port.SetBufferSizes(std::size_t(std::max(bytes, 1)), std::size_t(std::max(m_writeBufferSize, 0)));
}

void TCate::SetWriteBufferSize(int bytes)
{
    if (bytes == m_writeBufferSize)
        return;
    checkClosed();
    m_writeBufferSize = bytes;
    m_port.SetBufferSizes(std::size_t(std::max(m_readBufferSize, 1)), std::size_t(std::max(bytes, 0)));
}

void TCate::SetEvents(std::uint32_t evMask)
{
    // Unsupported bits are dropped before the comparison, so a mask that differs only in those
    // counts as unchanged, even on an open port.
    evMask &= kEvAll;
    if (evMask == m_events)
        return;
    checkClosed();
    m_events = evMask;
    m_port.SetEventMask(evMask);
}

void TCate::SetReadTimeout(std::uint32_t ms)
{
    // Needs no closed port, unlike the buffer sizes. The two time-outs are handed over as a pair,
    // so the other one is sent along unchanged.
    m_readTimeout = ms;
    m_port.SetTimeouts(m_readTimeout, m_writeTimeout);
}

void TCate::SetWriteTimeout(std::uint32_t ms)
{
    m_writeTimeout = ms;
    m_port.SetTimeouts(m_readTimeout, m_writeTimeout);
}

// ---- data -------------------------------------------------------------------------------------------------

int TCate::Read(void* buffer, int count)
{
    if (count <= 0 || !IsOpen())
        return 0;
    // The port's result is passed through as it is; unlike Write, this raises no error of its own.
    return m_port.Read(buffer, count);
}

int TCate::Write(const void* buffer, int count)
{
    if (!IsOpen())
        return 0;
    // A peer that holds the flow control is waited for as for its answer: inside a step events go through and
    // a stop ends the wait.
    const int written = m_port.Write(buffer, count, [](int ms, const std::function<bool()>& writable) {
        return WaitForAnswer(ms, writable);
    });
    // A time-out is not an error here: the negative result goes back to the caller, who has to
    // check for it. Other failures throw.
    if (written < 0 && m_port.LastError() != ETIMEDOUT)
        throw ECommError("Write error", m_port.LastError());
    return written;
}

// ---- modem lines ------------------------------------------------------------------------------------------

bool TCate::GetModemLine(int line)
{
    // Lines count from 1, so entry 0 is only a filler; the range check below keeps the index
    // inside the table.
    static constexpr unsigned kBits[] = {0, kModemCts, kModemDsr, kModemRing, kModemRlsd};
    if (line < 1 || line > 4 || !IsOpen())
        return false;
    // False can mean that the line is off, that the port is closed or that the lines could not be
    // read.
    const std::optional<unsigned> lines = m_port.InputLines();
    return lines && (*lines & kBits[line]) != 0;
}

void TCate::SetDTR(bool on)
{
    // On a closed port the request is dropped, not remembered for the next opening.
    if (IsOpen())
        m_port.SetDtr(on);
}

void TCate::SetRTS(bool on)
{
    if (IsOpen())
        m_port.SetRts(on);
}

void TCate::SetBreak(bool on)
{
    if (!IsOpen())
        return;
    m_port.SetBreak(on);
    // Both queues are purged when the break starts and again when it ends; EscapeFunction switches
    // the break without purging.
    PurgeIn();
    PurgeOut();
}

bool TCate::EscapeFunction(int code)
{
    if (!IsOpen())
        throw ECommError("Port not open, unable to complete operation", -1);
    bool done = false;
    // The first code of each pair switches the line on and the second off: 3 and 4 for RTS, 5 and
    // 6 for DTR, 8 and 9 for the break.
    switch (code) {
    case 3:
    case 4:
        done = m_port.SetRts(code == 3);
        break;
    case 5:
    case 6:
        done = m_port.SetDtr(code == 5);
        break;
    case 8:
    case 9:
        done = m_port.SetBreak(code == 8);
        break;
    default:
        break;
    }
    // An unknown code ends here as well, since done stays false.
    if (!done)
        throw ECommError("EscapeCommFunction failure", m_port.LastError());
    return true;
}

// ---- events -----------------------------------------------------------------------------------------------

void TCate::DispatchEvents(std::uint32_t mask)
{
    // A handler may free this object; the flag outlives it.
    const std::shared_ptr<bool> alive = m_alive;
    // Each handler is copied before the call: it may replace or clear itself.
    auto call = [&](std::uint32_t bit, const NotifyEvent& handler) {
        if (*alive && (mask & bit) && handler) {
            const NotifyEvent h = handler;
            h(*this);
        }
    };
    // Each call tests the flag first, so once a handler has freed the object the remaining
    // handlers do not run.
    call(kEvBreak, OnBreak);
    call(kEvCts, OnCts);
    call(kEvDsr, OnDsr);
    call(kEvRing, OnRing);
    call(kEvRlsd, OnRlsd);
    if (*alive && (mask & kEvRxChar) && OnRxChar) {
        const int count = InQueCount();
        // An earlier handler may already have read the bytes, so the queue is counted now and an
        // empty one gives no call.
        if (count > 0) {
            const CountEvent h = OnRxChar;
            h(*this, count);
        }
    }
    if (*alive && (mask & kEvRxFlag)) {
        // One flag event serves two handlers, OnReceive first; the second is skipped if the first
        // frees the object.
        call(kEvRxFlag, OnReceive);
        call(kEvRxFlag, OnRxFlag);
    }
    call(kEvTxEmpty, OnTxEmpty);
}

} // namespace mx
