// Hardware flow control on a serial line: RTS/CTS reaches the tty (a pty keeps CRTSCTS), DTR/DSR, which Linux
// does not offer, leaves the line without a handshake and says so.

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial_port.h"
#include "platform/serial_termios.h"

using namespace mx;

TEST(SerialFlow, RtsCtsIsAppliedAndDtrDsrIsReportedAsMissing)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    struct Case {
        SerialFlow flow;
        bool handshake;
        bool noted;
    };
    SerialPort port;
    ASSERT_TRUE(port.Open(QString::fromLocal8Bit(name)));
    for (const Case c : {Case{SerialFlow::RtsCts, true, false}, Case{SerialFlow::None, false, false},
                         Case{SerialFlow::DtrDsr, false, true}, Case{SerialFlow::RtsCts, true, false}}) {
        SerialSettings s;
        s.flow = c.flow;
        const SerialApplyResult r = port.ApplySettings(s);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.approximated, c.noted) << int(c.flow);
        EXPECT_EQ(r.note.contains(QStringLiteral("DTR/DSR")), c.noted) << r.note.toStdString();
        termios t{};
        ASSERT_EQ(::tcgetattr(master, &t), 0);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.handshake) << int(c.flow);
        serial_sys::LineConfig back;
        ASSERT_EQ(serial_sys::ReadLine(master, back), 0);
        EXPECT_EQ(back.rtsCts, c.handshake);
    }
    port.Close();
    ::close(master);
}
