// Steps that wait, in the editor with its real timers, in both speed modes. A 100 ms clock drives a component
// or device that waits for a peer on loopback that accepts and never answers (a mail server, a board on raw
// TCP, a module on UDP, a Modbus slave that begins its reply and stops), or one that drops every connection, or
// a component that reads a file named on its page that is huge and not of its kind (a sound, lines of text, a
// memory image). Esc in the main window, or a click on the stop button, ends the run within two seconds of
// the press while the step waits; a failure is told once however often it happens, and no such file is read
// whole.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>

#include "../io/serial/serial_test_support.h"
#include "app/sheet_builder.h"
#include "components/comm/email.h"
#include "components/files/audio.h"
#include "components/files/file_components.h"
#include "components/memory/memory.h"
#include "components/sequential/clocks.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/htronic/htronic_bluetooth.h"
#include "io/hardware_component.h"
#include "net/avr_net_io.h"
#include "net/corvel/portix18.h"
#include "net/modbus/modbus_rtu_device.h"
#include "net/snmp/snmp_client.h"
#include "net/udp_endpoint.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "support/bytes_read.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr qint64 kHugeFile = 400LL * 1024 * 1024;
constexpr qint64 kStopLimitMs = 2000;

// A huge file that begins with `head`.
QString HugeFile(const QString& path, const QByteArray& head)
{
    return SparseFile(path, head, kHugeFile);
}

bool IsFifo(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A FIFO nobody opens at its other end (made once): opening it for reading or writing waits for ever.
QString Fifo(const QString& path)
{
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
    return IsFifo(path) ? path : QString();
}

// The FIFO is still there, neither removed nor replaced by a file.
std::function<void()> FifoKept(const QString& path)
{
    return [path] { EXPECT_TRUE(IsFifo(path)) << "FIFO kept"; };
}

// A resolver whose server never answers: each lookup waits until the test lets it go.
std::atomic<int> g_lookupsAsked{0};
std::atomic<int> g_lookupsLetGo{0};
QList<QHostAddress> SilentResolver(const QString&)
{
    const int at = g_lookupsLetGo;
    ++g_lookupsAsked;
    while (g_lookupsLetGo == at)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return {};
}

// A peer on a pty that never reads: the test fills what the pty holds from the port's side, again each time
// it is asked, so that every write of the device waits for room that never comes.
class NeverReadingPeer {
public:
    bool Fill()
    {
        if (m_port < 0)
            m_port = ::open(QFile::encodeName(pty.path()).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_port < 0)
            return false;
        const std::string block(4096, 'x');
        while (::write(m_port, block.data(), block.size()) > 0) {
        }
        return true;
    }
    ~NeverReadingPeer()
    {
        if (m_port >= 0)
            ::close(m_port);
    }
    Pty pty;

private:
    int m_port = -1;
};

// A TCP peer on loopback that takes every connection and never answers, or drops each at once.
class TcpPeer {
public:
    explicit TcpPeer(bool drops)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this, drops] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                if (drops)
                    s->abort();
            }
        });
    }
    quint16 Port() const { return server.serverPort(); }

    QTcpServer server;
    int connections = 0;
};

// A module on UDP that takes every datagram and never answers.
class UdpPeer {
public:
    UdpPeer()
    {
        socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                socket.receiveDatagram();
                ++datagrams;
            }
        });
    }
    QUdpSocket socket;
    int datagrams = 0;
};

// A Modbus slave on a pty that answers each request with the first byte of a reply, and no more.
class HalfAnsweringSlave {
public:
    HalfAnsweringSlave()
    {
        if (!pty.ok())
            return;
        worker = std::thread([this] {
            while (!stop) {
                pollfd p{pty.master(), POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                char buf[256];
                if (::read(pty.master(), buf, sizeof buf) > 0) {
                    pty.send(std::string(1, buf[0]));
                    ++requests;
                }
            }
        });
    }
    ~HalfAnsweringSlave()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
    }
    Pty pty;
    std::atomic<int> requests{0};
    std::atomic<bool> stop{false};
    std::thread worker;
};

struct Rig {
    TForm1& form;
    SheetBuilder& sheet;
    QString folder;
    // The inputs the clock drives, and its interval (its level changes every n · 100 ms).
    std::vector<std::pair<TIOBauteil*, int>> clocked;
    int clockInterval = 1;
    // The peers, kept for the run.
    std::vector<std::shared_ptr<void>> around;
    // The step waits now (or the failure had its chances to be told again).
    std::function<bool()> waits;
    // What must hold after the stop, when anything.
    std::function<void()> after;
};

// A host name (a new one each time, so that no earlier lookup is joined) that the silent resolver is asked for
// until the run stopped.
QString SilentHostName(Rig& s)
{
    static int names = 0;
    const HostLookup before = SetHostLookup(&SilentResolver);
    g_lookupsAsked = 0;
    s.waits = [] { return g_lookupsAsked > 0; };
    s.after = [before] {
        ++g_lookupsLetGo;
        SetHostLookup(before);
    };
    return QStringLiteral("modul-%1.invalid").arg(++names);
}

struct WaitingStep {
    const char* name;
    std::function<void(Rig&)> build;
    // The beginning of the one message the run tells; nullptr when it tells none.
    const char* told;
    // The circuit reads a huge file: what the run reads stays far below its size.
    bool readsHugeFile;
};

void PrintTo(const WaitingStep& w, std::ostream* os)
{
    *os << w.name;
}

int InputNamed(const TIOBauteil& c, const char* name)
{
    for (int i = 0; i < c.InputCount; ++i)
        if (c.Inputs[std::size_t(i)]->Name == name)
            return i;
    return -1;
}

template <class Device> Device* DeviceOf(TBTHardware* hw)
{
    return hw ? dynamic_cast<Device*>(hw->Device.get()) : nullptr;
}

// True once `ms` passed since it was first asked (the run is on then).
std::function<bool()> SinceFirstAsked(int ms)
{
    auto since = std::make_shared<QElapsedTimer>();
    return [since, ms] {
        if (!since->isValid())
            since->start();
        return since->elapsed() > ms;
    };
}

// An e-mail component whose server is the peer.
void MailTo(Rig& s, bool drops)
{
    auto peer = std::make_shared<TcpPeer>(drops);
    ASSERT_NE(peer->Port(), 0);
    auto* mail = dynamic_cast<TBTEmailSenden*>(s.sheet.Place("TBTEmailSenden", 1400, 400));
    ASSERT_NE(mail, nullptr);
    mail->Host = "127.0.0.1";
    mail->Port = peer->Port();
    mail->Recipients = {"ops@example.org"};
    s.clocked.push_back({mail, 0});
    // A dropping server fails every send: three of them are three chances to tell it again. A silent one holds
    // every message after the first: one a second stays far below the outbox's limit, which would be told,
    // however long a busy machine takes to the stop.
    if (!drops)
        s.clockInterval = 5;
    s.waits = [peer = peer.get(), drops] { return peer->connections >= (drops ? 3 : 1); };
    s.around.push_back(peer);
}

const WaitingStep kSteps[] = {
    {"MailServerThatNeverAnswers", [](Rig& s) { MailTo(s, false); }, nullptr, false},
    {"MailServerThatDropsEveryConnection", [](Rig& s) { MailTo(s, true); },
     "Die E-Mail konnte nicht gesendet werden:", false},
    {"AvrNetIoBoardThatNeverAnswers",
     [](Rig& s) {
         auto peer = std::make_shared<TcpPeer>(false);
         ASSERT_NE(peer->Port(), 0);
         auto* avr = DeviceOf<TNetAVRTCP>(PlaceHardware(*s.form.MainSheet(), "TNetAVRTCP", 1400, 0));
         ASSERT_NE(avr, nullptr);
         avr->Host = "127.0.0.1";
         avr->TcpPort = peer->Port();
         avr->ResponseTimeout = 1000;
         s.waits = [peer = peer.get()] { return peer->connections >= 1; };
         s.around.push_back(peer);
     },
     nullptr, false},
    {"CorvelModuleThatNeverAnswers",
     [](Rig& s) {
         auto peer = std::make_shared<UdpPeer>();
         ASSERT_NE(peer->socket.localPort(), 0);
         auto* portix =
             DeviceOf<TZetrix_Portix18_NET>(PlaceHardware(*s.form.MainSheet(), "TZetrix_Portix18_NET", 1400, 0));
         ASSERT_NE(portix, nullptr);
         portix->Link.Host = "127.0.0.1";
         portix->Link.UdpPort = peer->socket.localPort();
         portix->RequestDelay = 0;
         s.waits = [peer = peer.get()] { return peer->datagrams >= 1; };
         s.around.push_back(peer);
     },
     nullptr, false},
    {"CorvelModuleWhoseNameTheResolverNeverAnswers",
     [](Rig& s) {
         auto* portix =
             DeviceOf<TZetrix_Portix18_NET>(PlaceHardware(*s.form.MainSheet(), "TZetrix_Portix18_NET", 1400, 0));
         ASSERT_NE(portix, nullptr);
         portix->Link.Host = QToAnsi(SilentHostName(s));
         portix->RequestDelay = 0;
     },
     nullptr, false},
    {"SnmpAgentWhoseNameTheResolverNeverAnswers",
     [](Rig& s) {
         auto* snmp = DeviceOf<TSNMPC>(PlaceHardware(*s.form.MainSheet(), "TSNMPC", 1400, 0));
         ASSERT_NE(snmp, nullptr);
         snmp->Client->Host = QToAnsi(SilentHostName(s));
         snmp->RequestDelay = 0;
     },
     nullptr, false},
    {"ModbusSlaveThatStopsInItsReply",
     [](Rig& s) {
         auto slave = std::make_shared<HalfAnsweringSlave>();
         ASSERT_TRUE(slave->pty.ok());
         ASSERT_TRUE(WriteComPortPath(5, slave->pty.path()));
         TBTHardware* hw = PlaceHardware(*s.form.MainSheet(), "TModbusRTU_ReadCoils", 1400, 0);
         auto* rtu = DeviceOf<TModbusRTU>(hw);
         ASSERT_NE(rtu, nullptr);
         rtu->SelectComPort(5);
         rtu->ResponseTimeout = 20000;
         const int clock = InputNamed(*hw, "|CLK");
         ASSERT_GE(clock, 0);
         s.clocked.push_back({hw, clock});
         s.waits = [slave = slave.get()] { return slave->requests >= 1; };
         s.around.push_back(slave);
     },
     nullptr, false},
    {"BluetoothModuleWhosePeerNeverReads",
     [](Rig& s) {
         auto peer = std::make_shared<NeverReadingPeer>();
         ASSERT_TRUE(peer->pty.ok());
         ASSERT_TRUE(WriteComPortPath(6, peer->pty.path()));
         auto* module = DeviceOf<THTronic_HB627>(PlaceHardware(*s.form.MainSheet(), "THTronic_HB627", 1400, 0));
         ASSERT_NE(module, nullptr);
         module->SelectComPort(6);
         // The module's writes wait up to 3 s each for the peer.
         auto since = SinceFirstAsked(700);
         s.waits = [peer = peer.get(), since] { return peer->Fill() && since(); };
         s.around.push_back(peer);
     },
     nullptr, false},
    {"SoundFileThatIsNoWave",
     [](Rig& s) {
         const QString file = HugeFile(s.folder + "Alarm.wav", "ID3\x04");
         ASSERT_FALSE(file.isEmpty());
         auto* sound = dynamic_cast<TBTSound*>(s.sheet.Place("TBTSound", 1400, 400));
         ASSERT_NE(sound, nullptr);
         sound->SetWaveFile(QToAnsi(file));
         s.clocked.push_back({sound, 0});
         // Told at the first edge: the edges after it have had their chances.
         s.waits = SinceFirstAsked(700);
     },
     "Die Datei ist keine WAV-Datei, die abgespielt werden kann:", true},
    {"LinesOfAFileThatIsNoText",
     [](Rig& s) {
         const QString file = HugeFile(s.folder + "Zeilen.txt", "PK\x03\x04");
         ASSERT_FALSE(file.isEmpty());
         auto* lines = dynamic_cast<TBTFileReadLine*>(s.sheet.Place("TBTFileReadLine", 1400, 400));
         ASSERT_NE(lines, nullptr);
         lines->FileName = QToAnsi(file);
         // "|RST" falling loads the file again.
         s.clocked.push_back({lines, TBTFileReadLine::kRst});
         s.waits = SinceFirstAsked(700);
     },
     nullptr, true},
    {"MemoryImageThatIsNoHexText",
     [](Rig& s) {
         const QString file = HugeFile(s.folder + "Bild.hex", "\x7F" "ELF");
         ASSERT_FALSE(file.isEmpty());
         auto* rom = dynamic_cast<TBTMemoryBase*>(s.sheet.Place("TBTROM", 1400, 400));
         ASSERT_NE(rom, nullptr);
         rom->FileName = QToAnsi(file);
         rom->LoadAtStart = true;
         s.waits = SinceFirstAsked(300);
     },
     nullptr, true},
    {"LinesOfAFifoNobodyWrites",
     [](Rig& s) {
         const QString fifo = Fifo(s.folder + "Zeilen.txt");
         ASSERT_FALSE(fifo.isEmpty());
         auto* lines = dynamic_cast<TBTFileReadLine*>(s.sheet.Place("TBTFileReadLine", 1400, 400));
         ASSERT_NE(lines, nullptr);
         lines->FileName = QToAnsi(fifo);
         s.clocked.push_back({lines, TBTFileReadLine::kRst});
         s.waits = SinceFirstAsked(700);
         s.after = FifoKept(fifo);
     },
     nullptr, false},
    {"BytesOfAFifoNobodyWrites",
     [](Rig& s) {
         const QString fifo = Fifo(s.folder + "Bytes.bin");
         ASSERT_FALSE(fifo.isEmpty());
         auto* bytes = dynamic_cast<TBTFileRead*>(s.sheet.Place("TBTFileRead", 1400, 400));
         ASSERT_NE(bytes, nullptr);
         bytes->FileName = QToAnsi(fifo);
         // "/RST" high lets the falling clock read a byte.
         auto* vcc = s.sheet.Place("TBTVcc", 1000, 800);
         ASSERT_NE(vcc, nullptr);
         s.sheet.Net(vcc, 0, {{bytes, TBTFileRead::kRst}}, 1200);
         s.clocked.push_back({bytes, TBTFileRead::kClk});
         s.waits = SinceFirstAsked(700);
         s.after = FifoKept(fifo);
     },
     nullptr, false},
    {"BytesIntoAFifoNobodyReads",
     [](Rig& s) {
         const QString fifo = Fifo(s.folder + "Protokoll.bin");
         ASSERT_FALSE(fifo.isEmpty());
         auto* bytes = dynamic_cast<TBTFileWrite*>(s.sheet.Place("TBTFileWrite", 1400, 400));
         ASSERT_NE(bytes, nullptr);
         bytes->FileName = QToAnsi(fifo);
         // "/RST" low after the first byte: the file would be emptied, which a FIFO is not.
         s.clocked.push_back({bytes, TBTFileWrite::kClk});
         s.waits = SinceFirstAsked(700);
         s.after = FifoKept(fifo);
     },
     "In die Datei kann nicht geschrieben werden:", false},
    {"SoundFileThatIsAFifo",
     [](Rig& s) {
         const QString fifo = Fifo(s.folder + "Alarm.wav");
         ASSERT_FALSE(fifo.isEmpty());
         auto* sound = dynamic_cast<TBTSound*>(s.sheet.Place("TBTSound", 1400, 400));
         ASSERT_NE(sound, nullptr);
         sound->SetWaveFile(QToAnsi(fifo));
         s.clocked.push_back({sound, 0});
         s.waits = SinceFirstAsked(700);
         s.after = FifoKept(fifo);
     },
     "Die Datei ist keine WAV-Datei, die abgespielt werden kann:", false},
    {"MemoryImageThatIsAFifo",
     [](Rig& s) {
         const QString fifo = Fifo(s.folder + "Bild.hex");
         ASSERT_FALSE(fifo.isEmpty());
         auto* rom = dynamic_cast<TBTMemoryBase*>(s.sheet.Place("TBTROM", 1400, 400));
         ASSERT_NE(rom, nullptr);
         rom->FileName = QToAnsi(fifo);
         rom->LoadAtStart = true;
         s.waits = SinceFirstAsked(300);
         s.after = FifoKept(fifo);
     },
     nullptr, false},
};

// A stop as the user gives it.
struct StopWay {
    const char* name;
    std::function<void(TForm1&)> stop;
};

const StopWay kStopWays[] = {
    {"Esc in the main window",
     [](TForm1& form) {
         QApplication::setActiveWindow(&form);
         QTest::keyClick(&form, Qt::Key_Escape);
     }},
    {"the stop button",
     [](TForm1& form) {
         auto* button = qobject_cast<QToolButton*>(form.Control(QStringLiteral("SB_Stop")));
         ASSERT_NE(button, nullptr);
         QTest::mouseClick(button, Qt::LeftButton);
     }},
};

class WaitingSteps : public ::testing::TestWithParam<WaitingStep> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
    }
    void TearDown() override
    {
        form.reset();
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    void startEditor(bool fast)
    {
        IniFile speed(dir.filePath("Settings/SPEED.INI"));
        speed.WriteBool("Speed", "Fast", fast);
        speed.UpdateFile();
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
        ASSERT_EQ(form->RunControl().FastMode(), fast);
    }

    QTemporaryDir dir;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_P(WaitingSteps, AStopActsWithinTwoSecondsAndAFailureIsToldOnce)
{
    const WaitingStep& step = GetParam();
    for (const bool fast : {true, false}) {
        for (const StopWay& way : kStopWays) {
            SCOPED_TRACE(std::string(fast ? "Fast, " : "Slow, ") + way.name);
            startEditor(fast);
            ASSERT_FALSE(HasFatalFailure());
            SheetBuilder sheet(*form->MainSheet());
            Rig setup{*form, sheet, dir.path() + "/", {}, 1, {}, {}, {}};
            step.build(setup);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(setup.waits);
            auto* clock = dynamic_cast<TBTTaktgeber*>(sheet.Place("TBTTaktgeber", 0, 0));
            ASSERT_NE(clock, nullptr);
            clock->Interval = setup.clockInterval;
            if (!setup.clocked.empty())
                sheet.Net(clock, 0, setup.clocked, 260);
            messages.clear();
            const qint64 readBefore = BytesReadByProcess();

            // The user presses a moment after the step began to wait, whatever the program does then: a hand of
            // its own queues the press at that time, as the window system queues a key, and the program takes it
            // when it lets events through.
            using Steady = std::chrono::steady_clock;
            std::atomic<bool> seen{false}, pressed{false};
            Steady::time_point pressedAt;
            std::thread hand([&] {
                while (!seen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                pressedAt = Steady::now();
                pressed = true;
                QMetaObject::invokeMethod(
                    form.get(),
                    [&] {
                        if (RunActive())
                            way.stop(*form);
                    },
                    Qt::QueuedConnection);
            });
            qint64 stoppedAfter = -1;
            QTimer watch;
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (pressed) {
                    if (!RunActive() && stoppedAfter < 0)
                        stoppedAfter =
                            std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - pressedAt).count();
                    return;
                }
                if (RunActive() && setup.waits())
                    seen = true;
            });
            watch.start();
            QApplication::setActiveWindow(form.get());
            QTest::keyClick(form.get(), Qt::Key_F9);
            EXPECT_TRUE(QTest::qWaitFor([&] { return stoppedAfter >= 0; }, 60000)) << "the run was not stopped";
            seen = true;
            hand.join();
            watch.stop();
            EXPECT_LT(stoppedAfter, kStopLimitMs) << "ms from the press to the end of the run";

            if (setup.after)
                setup.after();
            if (step.readsHugeFile)
                EXPECT_LT(BytesReadByProcess() - readBefore, kHugeFile / 8) << "bytes read";
            if (step.told) {
                ASSERT_FALSE(messages.empty());
                for (const MessageRequest& m : messages.messages())
                    // After the element that tells it, where one does.
                    EXPECT_TRUE(m.text.startsWith(QString::fromUtf8(step.told)) ||
                                m.text.contains(QStringLiteral("): ") + QString::fromUtf8(step.told)))
                        << m.text.toStdString();
                EXPECT_EQ(messages.messages().size(), 1u) << "told once";
            } else {
                EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
            }
            form.reset();
            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Instances, WaitingSteps, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<WaitingStep>& info) { return std::string(info.param.name); });
