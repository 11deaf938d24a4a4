/*
 * Exercises a serial port object against a pseudo terminal and simulated control lines, so no
 * serial hardware is needed. A scoped map ties a COM number to the terminal's path or to a missing
 * device, and choosing that number on the port tries to open it. Bytes sent from the terminal end
 * wait in the port's queue, while the receive callback runs once the test pumps events. The map
 * has to be filled before the number is chosen, and settings such as the read buffer size must be
 * made before opening.
 */
#include <gtest/gtest.h>

#include "io/serial/cate.h"
#include "io/serial/serial_test_support.h"
#include "platform/serial_lines.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::Pty;
using test::PumpFor;
using test::PumpUntil;
using test::ScopedComMap;

TEST(CateTest, EnumerationsAndNames)
{
    // The enumeration does not follow the speeds: value 14 is 256000 and 15 is the slower 230400,
    // so values must not be compared to rank rates. A rate without an entry, such as 12345, falls
    // back to 9600.
    EXPECT_EQ(BaudRateValue(TBaudRate::br256000), 256000u);
    EXPECT_EQ(BaudRateValue(TBaudRate(14)), 256000u);
    EXPECT_EQ(BaudRateValue(TBaudRate(15)), 230400u);
    EXPECT_EQ(BaudRateOf(1200), TBaudRate::br1200);
    EXPECT_EQ(BaudRateOf(12345), TBaudRate::br9600);

    // Windows reserves only COM1 to COM9 as plain names, so from 10 on the device prefix is
    // needed. Number 130 gives the name of port 2, 128 lower.
    EXPECT_EQ(ComPortName(0), "NoPort");
    EXPECT_EQ(ComPortName(1), "COM1");
    EXPECT_EQ(ComPortName(9), "COM9");
    EXPECT_EQ(ComPortName(10), "\\\\.\\COM10");
    EXPECT_EQ(ComPortName(130), "COM2");

    const ECommError e("Write error", 5);
    EXPECT_STREQ(e.what(), "Write error (Error: 5) ");
    EXPECT_EQ(e.Code(), 5);
}

TEST(CateTest, ClosedPortDoesNothing)
{
    TCate port;
    EXPECT_EQ(port.Port(), 0);
    EXPECT_NO_THROW(port.SetPort(0));
    EXPECT_FALSE(port.IsOpen());
    char b[4];
    EXPECT_EQ(port.Read(b, 4), 0);
    EXPECT_EQ(port.Write("D"), 0);
    // A closed port answers -1 here, which callers can tell from 0 for an open port with an empty
    // queue.
    EXPECT_EQ(port.InQueCount(), -1);
    EXPECT_FALSE(port.GetModemLine(1));
    EXPECT_NO_THROW(port.SetDTR(true));
    try {
        port.EscapeFunction(5);
        // Records the failure without leaving the test, so the settings checks below still run.
        ADD_FAILURE() << "a closed port refuses line functions";
    } catch (const ECommError& e) {
        EXPECT_EQ(e.Code(), -1);
        EXPECT_STREQ(e.what(), "Port not open, unable to complete operation (Error: -1) ");
    }
    // Settings changed while closed are kept for the next opening.
    port.SetBaudRate(TBaudRate::br1200);
    port.SetDatabits(TDataBits::_7);
    port.SetStopbits(TStopBits::_2);
    EXPECT_EQ(port.Native().Settings().baudRate, 1200u);
    EXPECT_EQ(port.Native().Settings().dataBits, 7);
    EXPECT_EQ(port.Native().Settings().stopBits, SerialStopBits::Two);
}

TEST(CateTest, MissingPortStaysClosedQuietly)
{
    ScopedComMap map;
    ASSERT_TRUE(map.mapMissing(5));
    TCate port;
    EXPECT_NO_THROW(port.SetPort(5));
    // The number is kept although opening failed, so a nonzero Port() does not prove the port is
    // open.
    EXPECT_EQ(port.Port(), 5);
    EXPECT_FALSE(port.IsOpen());
}

TEST(CateTest, DataOverAPty)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(map.map(3, pty.path()));

    TCate port;
    std::vector<int> counts;
    port.OnRxChar = [&](TCate&, int count) { counts.push_back(count); };
    port.SetPort(3);
    ASSERT_TRUE(port.IsOpen());

    char b[16];
    EXPECT_EQ(port.Read(b, 16), 0); // nothing queued: at once
    EXPECT_EQ(port.Read(b, 0), 0);
    EXPECT_EQ(port.Write("D"), 1);
    EXPECT_EQ(pty.receive(1), "D");

    pty.send("12345");
    ASSERT_TRUE(PumpUntil([&] { return !counts.empty(); }));
    EXPECT_EQ(counts.front(), 5);
    EXPECT_EQ(port.Read(b, 16), 5);
    EXPECT_EQ(std::string(b, 5), "12345");

    // A second object on the same number does not get the port.
    TCate other;
    other.SetPort(3);
    EXPECT_FALSE(other.IsOpen());

    port.SetPort(0);
    EXPECT_FALSE(port.IsOpen());
    // Setting the same number again makes a new attempt, which succeeds now that the first object
    // has released the port.
    other.SetPort(3);
    EXPECT_TRUE(other.IsOpen());
}

TEST(CateTest, ReceiveEventWithAnEmptyQueueIsNotReported)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(map.map(3, pty.path()));
    TCate port;
    int calls = 0;
    port.OnRxChar = [&](TCate&, int) { ++calls; };
    port.SetPort(3);
    ASSERT_TRUE(port.IsOpen());
    pty.send("xy");
    // Read the bytes before the hand-over runs.
    char b[4];
    int got = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // Read returns at once when nothing is queued, so the loop polls until both bytes are in or
    // two seconds pass. It must not pump, or the callback could run while bytes are still queued.
    while (got < 2 && std::chrono::steady_clock::now() < deadline)
        got += port.Read(b + got, 2 - got);
    ASSERT_EQ(got, 2);
    // Gives the pending notification time to run; it finds an empty queue and must stay silent.
    PumpFor(50ms);
    EXPECT_EQ(calls, 0);
}

TEST(CateTest, SizesAndEventsAreFixedWhileOpen)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(map.map(3, pty.path()));
    TCate port;
    port.SetReadBufferSize(16000);
    port.SetPort(3);
    ASSERT_TRUE(port.IsOpen());
    EXPECT_NO_THROW(port.SetReadBufferSize(16000)); // unchanged: accepted
    try {
        port.SetReadBufferSize(256);
        FAIL() << "no error";
    } catch (const ECommError& e) {
        EXPECT_EQ(e.Code(), -1);
        EXPECT_STREQ(e.what(), "Port already assigned (open) (Error: -1) ");
    }
    EXPECT_THROW(port.SetEvents(kEvRxChar), ECommError);
    // The refused call left the old size in place.
    EXPECT_EQ(port.ReadBufferSize(), 16000);
    port.Close();
    EXPECT_NO_THROW(port.SetEvents(kEvRxChar));
}

TEST(CateTest, ControlLinePresets)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(map.map(3, pty.path()));
    // A pseudo terminal has no modem control lines, so these stand in for them and record what the
    // port drives.
    ScopedSimulatedLines lines;
    lines.lines().SetInputs(kModemCts | kModemRlsd);

    TCate port; // Multimeter on by default: DTR on, RTS off
    port.SetPort(3);
    ASSERT_TRUE(port.IsOpen());
    EXPECT_TRUE(lines.lines().CurrentOutputs().dtr);
    EXPECT_FALSE(lines.lines().CurrentOutputs().rts);
    port.SetDozavIZI(true); // both on: DozavIZI wins
    EXPECT_FALSE(lines.lines().CurrentOutputs().dtr);
    EXPECT_TRUE(lines.lines().CurrentOutputs().rts);

    EXPECT_TRUE(port.GetModemLine(1));  // CTS
    EXPECT_FALSE(port.GetModemLine(2)); // DSR
    EXPECT_FALSE(port.GetModemLine(3)); // RING
    EXPECT_TRUE(port.GetModemLine(4));  // RLSD
    EXPECT_FALSE(port.GetModemLine(5));
    // Leaves DTR and RTS both off, the state from which the steps below start.
    port.SetRTS(false);
    EXPECT_FALSE(lines.lines().CurrentOutputs().rts);

    // The line functions by their codes: RTS 3/4, DTR 5/6, break 8/9; any other code fails.
    struct Step {
        int code;
        // Listed as DTR, RTS, break. Each step builds on the one before: code 3 gives RTS alone, 5
        // adds DTR, and 4 then drops RTS but keeps DTR.
        SimulatedSerialLines::Outputs after;
    };
    for (const Step& s : {Step{3, {false, true, false}}, Step{5, {true, true, false}}, Step{4, {true, false, false}},
                          Step{8, {true, false, true}}, Step{9, {true, false, false}}, Step{6, {false, false, false}}}) {
        EXPECT_TRUE(port.EscapeFunction(s.code)) << s.code;
        EXPECT_EQ(lines.lines().CurrentOutputs(), s.after) << s.code;
    }
    EXPECT_THROW(port.EscapeFunction(42), ECommError);
}

} // namespace
} // namespace mx
