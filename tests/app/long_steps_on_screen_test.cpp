// Steps that take long, in the real program under openbox: a project started with " /RUN" whose 10 Hz clock
// makes a component do its long work on the clock's edges, in "Fast" and in "Slow", one row for each kind of
// component whose step can take long. While the run goes on, the panel paints: its counter of the clock's
// periods shows a new count within 2 s of the one before. Escape typed into the panel, or a click on the main
// window's stop button, stops the run within 2 s of the press (the stop writes the run-state file, whose time
// tells when it came).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include "app/manual_program.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/files/audio.h"
#include "components/files/file_components.h"
#include "components/files/program_start.h"
#include "components/files/recorder.h"
#include "components/files/sampler.h"
#include "components/memory/memory.h"
#include "components/sequential/clocks.h"
#include "core/folders.h"
#include "instruments/bt_graf.h"
#include "instruments/yt_recorder.h"
#include "net/avr_net_io.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "support/held_back.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kClockHz = 10;
// From the press to the stop, and between two counts the panel shows.
constexpr qint64 kActLimitMs = 2000;
// How long the panel is watched in each run at least, and how many new counts it shows meanwhile at least.
constexpr int kWatchMs = 5000;
constexpr std::size_t kNewCounts = 3;
constexpr int kLimitMs = 60000;
// Right of the main window's button column, so that the panel (kept above the main window) never covers the stop
// button.
const QRect kPanelBounds(640, 420, 420, 300);
const QRect kCounterPlace(20, 60, 200, 80);

// The project a row builds: the clock is placed; the row adds the component that works long on its edges.
struct Rig {
    PanelProject& panel;
    TPlatine& platine;
    SheetBuilder& sheet;
    TIOBauteil* clock;
    QString data;                               // the program's "Data" folder
    std::vector<std::shared_ptr<void>> around; // peers the run talks to, kept for the test
    QProcessEnvironment environment;            // what the row adds to the program's environment
};

struct LongStep {
    const char* name;
    std::function<void(Rig&)> build;
    // The steps go on during the run, so that the panel's counter shows new counts. A device's wait holds its
    // step for seconds and lets events through meanwhile, without stepping the circuit: nothing on the panel
    // changes, and only the stop is timed.
    bool counts = true;
};

void PrintTo(const LongStep& row, std::ostream* os)
{
    *os << row.name;
}

// A file of `bytes` bytes made of `line` repeated.
bool WriteRepeated(const QString& path, const QByteArray& line, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += line;
    for (qint64 written = 0; written < bytes; written += block.size())
        if (file.write(block) != block.size())
            return false;
    return true;
}

// A PCM WAV file: a second of silence, 8 kHz, 8 bits, mono.
QByteArray SilentWave()
{
    constexpr int kRate = 8000;
    QByteArray wave("RIFF");
    const auto u32 = [&wave](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wave.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&wave](quint16 v) {
        wave.append(char(v & 0xFF));
        wave.append(char(v >> 8));
    };
    u32(36 + kRate);
    wave += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kRate);
    u32(kRate);
    u16(1);
    u16(8);
    wave += "data";
    u32(kRate);
    wave += QByteArray(kRate, char(0x80));
    return wave;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A TCP peer on loopback that takes every connection and never answers (the system accepts for it).
struct SilentPeer {
    SilentPeer() { server.listen(QHostAddress::LocalHost, 0); }
    QTcpServer server;
};

// Large enough that reading one takes a tenth of a second and more, small enough that with many copies of the test
// side by side on a busy machine a step stays well below the time the windows have to paint.
constexpr qint64 kLargeFile = 4LL * 1024 * 1024;

const LongStep kLongSteps[] = {
    {"LinesOfALargeTextFileLoadedAgainAtEveryFallingEdge",
     [](Rig& r) {
         ASSERT_TRUE(WriteRepeated(r.data + "Lang.txt", "Eine Zeile Text, wie sie eine Messung schreibt: 12,5 V\r\n",
                                   kLargeFile));
         auto* lines = dynamic_cast<TBTFileReadLine*>(r.sheet.Place("TBTFileReadLine", 1400, 400));
         ASSERT_NE(lines, nullptr);
         lines->FileName = "Lang.txt";
         r.sheet.Net(r.clock, 0, {{lines, TBTFileReadLine::kRst}}, 1000);
     }},
    // The whole file is one line: the panel's text display shows a text of megabytes (too long for its box).
    {"AFileWithoutLineBreaksLoadedAgainAtEveryFallingEdgeAndShownAsOneText",
     [](Rig& r) {
         ASSERT_TRUE(WriteRepeated(r.data + "Block.txt", "Messwert 12,5 V; ", kLargeFile));
         auto* lines = dynamic_cast<TBTFileReadLine*>(r.sheet.Place("TBTFileReadLine", 1400, 400));
         TIOBauteil* display = r.sheet.Place("TBTStrDisplay", 2400, 400);
         ASSERT_TRUE(lines && display);
         lines->FileName = "Block.txt";
         r.sheet.Net(r.clock, 0, {{lines, TBTFileReadLine::kRst}}, 1000);
         r.sheet.Net(lines, TBTFileReadLine::kLine, {{display, 0}}, 2000);
         ASSERT_NE(r.panel.Show(display, QRect(20, 150, 380, 60)), nullptr);
     }},
    {"ASampleFilePlayedBackFromItsStartAtEveryRisingEdge",
     [](Rig& r) {
         ASSERT_TRUE(WriteRepeated(r.data + "Probe.smp", QByteArray(16, '\x3f'), kLargeFile));
         auto* sampler = dynamic_cast<TBTSampler*>(r.sheet.Place("TBTSampler", 1400, 400));
         TIOBauteil* ground = r.sheet.Place("TBTMasse", 1000, 1400);
         ASSERT_TRUE(sampler && ground);
         sampler->UseFile = true;
         sampler->SampleFileName = "Probe.smp";
         r.sheet.Net(r.clock, 0, {{sampler, TBTSampler::kRun}}, 1000);
         r.sheet.Net(ground, 0, {{sampler, TBTSampler::kPlayRecord}}, 1200);
     }},
    {"AMemoryImageLoadedAtEveryStartAndStop",
     [](Rig& r) {
         QByteArray hex;
         for (int i = 0; i < 65536; ++i)
             hex += QByteArray::number(i % 256, 16).toUpper().rightJustified(2, '0') + "\r\n";
         ASSERT_TRUE(WriteBytes(r.data + "Bild.hex", hex));
         auto* rom = dynamic_cast<TBTMemoryBase*>(r.sheet.Place("TBTROM", 1400, 400));
         ASSERT_NE(rom, nullptr);
         rom->SetInputCount(16);
         r.sheet.Relayout(rom);
         rom->FileName = "Bild.hex";
         rom->LoadAtStart = true;
         r.sheet.Net(r.clock, 0, {{rom, 0}}, 1000);
     }},
    {"ASoundPlayedAtEveryFallingEdge",
     [](Rig& r) {
         ASSERT_TRUE(WriteBytes(r.data + "Ton.wav", SilentWave()));
         // A sound device that takes what is played, as a machine with a sound card has (a machine without one
         // tells the program so through the system's messages on every sound).
         const QString device = r.data + "../alsa.conf";
         ASSERT_TRUE(WriteBytes(device, "</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n"));
         r.environment.insert(QStringLiteral("ALSA_CONFIG_PATH"), device);
         auto* sound = dynamic_cast<TBTSound*>(r.sheet.Place("TBTSound", 1400, 400));
         ASSERT_NE(sound, nullptr);
         sound->SetWaveFile("Ton.wav");
         r.sheet.Net(r.clock, 0, {{sound, 0}}, 1000);
     }},
    {"AProgramStartedAtEveryFallingEdge",
     [](Rig& r) {
         auto* start = dynamic_cast<TBTEXE*>(r.sheet.Place("TBTEXE", 1400, 400));
         ASSERT_NE(start, nullptr);
         start->FileName = "/bin/true";
         r.sheet.Net(r.clock, 0, {{start, 0}}, 1000);
     }},
    {"ATableGivenARowAtEveryFallingEdge",
     [](Rig& r) {
         TIOBauteil* table = r.sheet.Place("TBTTabelle", 1400, 400);
         ASSERT_NE(table, nullptr);
         ASSERT_NE(r.panel.Show(table, QRect(20, 150, 380, 130)), nullptr);
         r.sheet.Net(r.clock, 0, {{table, 0}, {table, table->InputCount - 2}}, 1000);
     }},
    {"ARecorderWritingALineAtEveryFallingEdge",
     [](Rig& r) {
         auto* recorder = dynamic_cast<TBTMesswertRecorder*>(r.sheet.Place("TBTMesswertRecorder", 1400, 400));
         ASSERT_NE(recorder, nullptr);
         recorder->FilePrefix = "Messung";
         r.sheet.Net(r.clock, 0, {{recorder, 0}, {recorder, recorder->InputCount - 2}}, 1000);
     }},
    {"AYtRecordingSavedAsGrfFileAtEveryFallingEdge",
     [](Rig& r) {
         auto* graf = dynamic_cast<TBTGraf*>(r.sheet.Place("TBTGraf", 1400, 400));
         ASSERT_NE(graf, nullptr);
         ASSERT_NE(r.panel.Show(graf, QRect(20, 150, 380, 130)), nullptr);
         ASSERT_NE(graf->Graf(), nullptr);
         graf->Graf()->FilePrefix = "Kurve";
         graf->Graf()->OverwriteFile = true;
         // Each falling edge ends the recording (saved as a GRF file) and begins the next.
         r.sheet.Net(r.clock, 0, {{graf, 0}, {graf, 1}, {graf, 2}}, 1000);
     }},
    {"ABoardOnRawTcpThatNeverAnswers",
     [](Rig& r) {
         auto peer = std::make_shared<SilentPeer>();
         ASSERT_NE(peer->server.serverPort(), 0);
         TBTHardware* hw = PlaceHardware(r.platine, "TNetAVRTCP", 1400, 1600);
         auto* avr = hw ? dynamic_cast<TNetAVRTCP*>(hw->Device.get()) : nullptr;
         ASSERT_NE(avr, nullptr);
         avr->Host = "127.0.0.1";
         avr->TcpPort = peer->server.serverPort();
         avr->ResponseTimeout = 1000;
         r.around.push_back(peer);
     },
     false},
};

// Where the main window's stop button lies in a main window of the given client size, as the program lays it
// out.
QPoint StopButtonIn(QSize client)
{
    ManualProgram layout;
    QPoint at;
    {
        TForm1 form(layout.options);
        form.resize(client);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (auto* stop = form.findChild<QToolButton*>(QStringLiteral("SB_Stop")))
            at = stop->mapTo(&form, stop->rect().center());
    }
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
    return at;
}

QDateTime ModifiedAt(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

class LongStepsOnScreen : public WindowManagerTest, public ::testing::WithParamInterface<LongStep> {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("prog")); }

    // The row's project, saved in the program's folder; its panel shows a counter of the clock's periods.
    QString writeProject()
    {
        QDir().mkpath(folder() + "/Data");
        PanelProject project;
        SheetBuilder sheet(project.Sheet());
        auto* clock = dynamic_cast<TBTHiTakt*>(sheet.Place("TBTHiTakt", 100, 400));
        EXPECT_NE(clock, nullptr);
        if (!clock)
            return {};
        clock->Frequency = kClockHz;
        TIOBauteil* counter = sheet.Place("TBTCounter", 700, 2200);
        sheet.Net(clock, 0, {{counter, 0}}, 500);
        project.Show(counter, kCounterPlace);
        rig = std::make_unique<Rig>(Rig{project, project.Sheet(), sheet, clock, folder() + "/Data/", {}, {}});
        GetParam().build(*rig);
        const QString path = folder() + "/Lang.prj";
        project.Save(path, kPanelBounds);
        return path;
    }

    // The panel, watched for a while as the run goes on: it shows new counts, never more than 2 s apart. Each
    // grab takes a while: a change between two grabs came after the first began and before the second ended,
    // so the time between two changes is at least the time from the end of the grab that showed the one to
    // the beginning of the grab before the one that showed the next.
    void watchThePanelPaint()
    {
        struct Grabbed {
            qint64 begun, ended;
            QImage image;
        };
        std::vector<Grabbed> grabs;
        QElapsedTimer clock;
        clock.start();
        std::vector<std::size_t> shown; // the grabs that showed a new picture (the first counts as one)
        // On a busy machine a grab takes a second and more: the panel is watched until it showed new counts.
        while (clock.elapsed() < kWatchMs || (shown.size() <= kNewCounts && clock.elapsed() < kLimitMs)) {
            const QString panel = session.Panel(true);
            const qint64 begun = clock.elapsed();
            QImage image = panel.isEmpty() ? QImage() : session.Grab(panel);
            grabs.push_back({begun, clock.elapsed(), std::move(image)});
            if (grabs.size() == 1 || grabs.back().image != grabs[grabs.size() - 2].image)
                shown.push_back(grabs.size() - 1);
        }
        qint64 longest = 0;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const std::size_t next = k + 1 < shown.size() ? shown[k + 1] : grabs.size();
            longest = std::max(longest, grabs[next - 1].begun - grabs[shown[k]].ended);
        }
        EXPECT_GT(shown.size(), kNewCounts) << "the panel showed " << shown.size() - 1 << " new counts in "
                                            << clock.elapsed() << " ms (" << grabs.size() << " grabs)";
        EXPECT_LE(longest, kActLimitMs) << "the panel painted nothing for " << longest << " ms";
    }

    // The user's stop given by `press`; it comes within 2 s, less what a machine busy with other work held the
    // program and the X server back meanwhile. The stop writes the run-state file; a file that would not change
    // is not written again, so it is removed before the press and comes back with the stop.
    void stopWith(const QProcess& program, const char* way, const std::function<void()>& press)
    {
        SCOPED_TRACE(way);
        ASSERT_TRUE(!QFileInfo::exists(stateFile) || QFile::remove(stateFile));
        press();
        const QDateTime pressed = QDateTime::currentDateTime(); // the tool returned: the X server has it
        HeldBack held = HeldBack::Processes({program.processId(), session.DisplayProcesses()[0]});
        const bool stopped = WaitFor(
            [&] {
                held.Sample();
                return QFileInfo::exists(stateFile);
            },
            kLimitMs);
        ASSERT_TRUE(stopped) << "the run did not stop\n" << session.Describe();
        const qint64 after = pressed.msecsTo(ModifiedAt(stateFile));
        EXPECT_LE(after - held.Ms(), kActLimitMs)
            << "the run stopped " << after << " ms after the press, of which the busy machine held the program "
            << "and the X server back " << held.Ms() << " ms";
        ASSERT_TRUE(WaitFor([this] { return !session.Panel(false).isEmpty(); }, kLimitMs))
            << "no panel in design mode after the stop\n"
            << session.Describe();
    }

    // Alt+F4 in the main window, as the user ends the program; should it ask whether to save what the run
    // changed, the answer is "Nein" (what a run counts as a change is not this test's concern).
    void closeProgram(QProcess& process)
    {
        const auto ended = [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(100); };
        const bool closed = session.PressUntil(
            [this] {
                const QStringList asks = session.VisibleWindows(QStringLiteral("^Marlivox$"));
                if (!asks.isEmpty())
                    session.Tool("xdotool", {"windowactivate", "--sync", asks.first(), "key", "alt+n"});
                return session.MainWindow();
            },
            QStringLiteral("alt+F4"), ended, kLimitMs);
        if (!closed) {
            ADD_FAILURE() << "the program did not end after Alt+F4\n" << session.Describe();
            process.kill();
            process.waitForFinished(5000);
        }
    }

    std::unique_ptr<Rig> rig;
    QString stateFile;
};

} // namespace

TEST_P(LongStepsOnScreen, ThePanelPaintsAndTheUsersStopActsWithinTwoSeconds)
{
    QDir().mkpath(folder());
    const QString project = writeProject();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(project.isEmpty());
    stateFile = folder() + "/LANG_Default.set";
    ProgramRun program(folder(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    QProcessEnvironment environment = session.ProgramEnvironment(program.Process().processEnvironment());
    environment.insert(rig->environment);
    program.Process().setProcessEnvironment(environment);
    QPoint stopButton;
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "Fast" : "Slow");
        IniFile speed(folder() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", fast);
        ASSERT_TRUE(speed.UpdateFile());
        ASSERT_TRUE(program.Start({project, "/RUN"}));
        ASSERT_TRUE(WaitFor([this] { return !session.Panel(true).isEmpty() && !session.MainWindow().isEmpty(); },
                            kLimitMs))
            << "no run on the screen\n"
            << program.Output().toStdString() << session.Describe();
        if (stopButton.isNull()) {
            stopButton = StopButtonIn(session.ClientSize(session.MainWindow()));
            ASSERT_FALSE(stopButton.isNull());
        }

        if (GetParam().counts)
            watchThePanelPaint();
        stopWith(program.Process(), "Escape typed into the panel", [this] {
            session.Tool("xdotool", {"windowactivate", "--sync", session.Panel(true), "key", "Escape"});
        });
        if (HasFatalFailure())
            break;

        // F9 typed into the panel starts the run again.
        ASSERT_TRUE(session.PressUntil([this] { return session.Panel(false); }, QStringLiteral("F9"),
                                       [this] { return !session.Panel(true).isEmpty(); }, kLimitMs))
            << session.Describe();
        if (GetParam().counts)
            watchThePanelPaint();
        stopWith(program.Process(), "a click on the stop button", [&] {
            session.Tool("xdotool", {"mousemove", "--window", session.MainWindow(), QString::number(stopButton.x()),
                                     QString::number(stopButton.y()), "click", "1"});
        });
        if (HasFatalFailure())
            break;
        closeProgram(program.Process());
    }
    if (program.Process().state() != QProcess::NotRunning) {
        program.Process().kill();
        program.Process().waitForFinished(5000);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, LongStepsOnScreen, ::testing::ValuesIn(kLongSteps),
                         [](const ::testing::TestParamInfo<LongStep>& info) { return std::string(info.param.name); });
