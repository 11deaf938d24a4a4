#pragma once
// The program's serial-port object: a COM port opened by number with its line settings, reads and writes,
// modem lines, and the port's events handed to the thread that created the object (the main thread). Serial
// devices share one object per COM number (serial_interface.h); a few drivers keep a private one.
//
// Users rely on: Port 0 means closed; SetPort opens quietly (a port that cannot be opened leaves the object
// closed, no exception); Read returns at once with what is queued; Write returns after the bytes went to the
// driver or after WriteTimeout.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/serial_port.h"
#include "platform/types.h"

namespace mx {

// Stored order of the enumerations (their index is what files and dialogs keep).
enum class TBaudRate : std::uint8_t {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000,
    br230400,
    br460800,
    br921600
};
enum class TParity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class TStopBits : std::uint8_t { _1, _1_5, _2 };
enum class TDataBits : std::uint8_t { _4, _5, _6, _7, _8 };
enum class TFlowControl : std::uint8_t { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault };

// Baud rate of an enumeration value; the enumeration value of a rate (9600 for a rate not in the table).
std::uint32_t BaudRateValue(TBaudRate rate);
TBaudRate BaudRateOf(std::uint32_t baud);

// "NoPort" for 0; else with m = n mod 128 "COM" + m up to 9 and "\\.\COM" + m above (the Windows names, shown
// to the user; the device path comes from the COM map, see ComPortPath).
AnsiString ComPortName(int n);

// A failure of the port with the error code (errno, or -1 for a state error). The message is the text
// followed by " (Error: <code>) ".
class ECommError : public std::runtime_error {
public:
    ECommError(const std::string& text, int code);
    int Code() const { return m_code; }

private:
    int m_code;
};

class TCommEventChars {
public:
    std::uint8_t XonChar = 17;
    std::uint8_t XoffChar = 19;
    std::uint8_t ErrorChar = 0;
    std::uint8_t EofChar = 0;
    std::uint8_t EvtChar = 0;
};

class TCate {
public:
    using NotifyEvent = std::function<void(TCate& sender)>;
    using CountEvent = std::function<void(TCate& sender, int count)>;

    // Defaults: closed, Port 0, time-outs 1000 ms, buffers 4096/2048, all events, 9600 8N1, Multimeter on.
    // Events are handed to the constructing thread, which must run a Qt event loop.
    TCate();
    ~TCate();
    TCate(const TCate&) = delete;
    TCate& operator=(const TCate&) = delete;

    // ---- opening ----
    // Purges and closes when open, stores n, opens when n is not 0. A port that does not open leaves the
    // object closed without error; ECommError when the opened port refuses its settings.
    void SetPort(int n);
    int Port() const { return m_portNumber; }
    void Open();
    void Close();
    bool IsOpen() const { return m_port.IsOpen(); }

    // ---- line settings (stored, and applied at once while open) ----
    void SetBaudRate(TBaudRate v);
    void SetParity(TParity v);
    void SetStopbits(TStopBits v);
    void SetDatabits(TDataBits v);
    void SetFlowControl(TFlowControl v) { FlowControl = v; } // stored only
    TBaudRate BaudRate() const { return m_baud; }
    TParity Parity() const { return m_parity; }
    TStopBits Stopbits() const { return m_stopBits; }
    TDataBits Databits() const { return m_dataBits; }
    // Control-line presets of every apply: Multimeter DTR on and RTS off; DozavIZI (wins) RTS on and DTR off.
    void SetMultimeter(bool on);
    void SetDozavIZI(bool on);
    bool Multimeter() const { return m_multimeter; }
    bool DozavIZI() const { return m_dozavIzi; }
    // Writes the settings into the open port; nothing while closed. ECommError "Error updating
    // DataControlBlock" when the port refuses them.
    void ApplyLineSettings();
    TCommEventChars& EventChars() { return m_eventChars; }
    // Sets one of the five characters (index 1..5: Xon, Xoff, Error, Eof, Evt) and applies the settings.
    void SetEventChar(int index, std::uint8_t value);
    TFlowControl FlowControl = TFlowControl::fcDefault;

    // ---- sizes, time-outs, events: buffer sizes and the event set cannot change while open ----
    void SetReadBufferSize(int bytes);
    void SetWriteBufferSize(int bytes);
    void SetEvents(std::uint32_t evMask); // kEv* bits
    int ReadBufferSize() const { return m_readBufferSize; }
    int WriteBufferSize() const { return m_writeBufferSize; }
    std::uint32_t Events() const { return m_events; }
    void SetReadTimeout(std::uint32_t ms);
    void SetWriteTimeout(std::uint32_t ms);
    std::uint32_t ReadTimeout() const { return m_readTimeout; }
    std::uint32_t WriteTimeout() const { return m_writeTimeout; }

    // ---- data ----
    // Up to count queued bytes, at once; 0 when closed or count is 0.
    int Read(void* buffer, int count);
    // count when the bytes went to the driver; 0 when closed; -1 after WriteTimeout. ECommError "Write error"
    // when the port fails the write.
    int Write(const void* buffer, int count);
    int Write(const std::string& bytes) { return Write(bytes.data(), int(bytes.size())); }
    // Bytes waiting to be read / to be sent; -1 when closed.
    int InQueCount() const { return m_port.InQueCount(); }
    int OutQueCount() const { return m_port.OutQueCount(); }
    void PurgeIn() { m_port.PurgeIn(); }
    void PurgeOut() { m_port.PurgeOut(); }

    // ---- modem lines ----
    // 1 CTS, 2 DSR, 3 RING, 4 RLSD; false when closed, unreadable or another number.
    bool GetModemLine(int line);
    void SetDTR(bool on);
    void SetRTS(bool on);
    // Sets or clears the break state, then purges both queues.
    void SetBreak(bool on);
    // One line function by its Windows code: 3/4 set/clear RTS, 5/6 set/clear DTR, 8/9 set/clear break.
    // ECommError "Port not open, unable to complete operation" (-1) while closed, "EscapeCommFunction failure"
    // when the line does not follow or the code is none of these.
    bool EscapeFunction(int code);

    // ---- events (run on the constructing thread) ----
    NotifyEvent OnBreak, OnCts, OnDsr, OnRing, OnRlsd, OnRxFlag, OnTxEmpty, OnReceive;
    // No line-error event: the platform's ports do not report line errors.
    // The number of bytes waiting; only raised when it is above 0.
    CountEvent OnRxChar;
    // Calls the handlers of the events in the mask, in the fixed order.
    void DispatchEvents(std::uint32_t mask);

    // The platform port (tests, diagnostics).
    SerialPort& Native() { return m_port; }

private:
    SerialSettings settings() const;
    void checkClosed() const;

    SerialPort m_port;
    int m_portNumber = 0;
    TBaudRate m_baud = TBaudRate::br9600;
    TParity m_parity = TParity::None;
    TStopBits m_stopBits = TStopBits::_1;
    TDataBits m_dataBits = TDataBits::_8;
    bool m_multimeter = true;
    bool m_dozavIzi = false;
    TCommEventChars m_eventChars;
    int m_readBufferSize = 4096;
    int m_writeBufferSize = 2048;
    std::uint32_t m_events = kEvAll;
    std::uint32_t m_readTimeout = 1000;
    std::uint32_t m_writeTimeout = 1000;
    // Cleared by the destructor, so an event already on its way finds no object.
    std::shared_ptr<bool> m_alive;
};

} // namespace mx
