// What a run tells the user never holds the run. In the editor started in German, with the message boxes the
// start-up installs:
// - a 100 ms clock drives each component or panel element that reports a failure from its step: the panel
//   activation component printing without a printer, the measured-value recorder that cannot make or write
//   its file, the Y(t) recorder that cannot save its recordings, and the hot keys a "Hotkey senden" component
//   plays into the panel (printing the instruments, saving the plotter's picture, the table's export, the
//   settings list loading a file that does not fit, which asks nobody), the file writer, the sampler, the
//   program starts and the e-mail component that fail, a device whose start, step or scan fails, USB boxes
//   that are not there. A wall clock that moves a second at each look gives every time-stamped file name a new
//   text, as on a busy machine.
// - what the start reports (a recorder's file, a driver, port access, a busy TCP port, an OPC server, the
//   backup) stands over the panel the start showed, whether F9 was typed in the main window or in the panel.
// - a run-state file that cannot be written is told while the stop ends; boxes stand on their own.
// - the Y(t) recorder's recording that could not be saved stays until the next start; an EasyBus whose last
//   transmission hangs says so in every run; notices asked for by the user during a run are the run's too.
// - the settings list's question about a file of another project stands while the run goes on and can be
//   stopped; its answer loads only during the run that asked.
// Each failure stands as one box that is not modal, a child of the panel (never of another box), logged once,
// once per run, and Esc stops the run. The real program started with " /RUN" is not held either, nor on its way
// to the run (an update offer, a library file or a project that tells something as it is read), also as a
// compiled program; under a window manager the box of its start, and one told on its way before the panel was
// on the screen, stand over its panel.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/editor_session.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/comm/email.h"
#include "components/comm/user_dll.h"
#include "components/comm/companion.h"
#include "components/counters/counters.h"
#include "components/files/file_components.h"
#include "components/files/program_start.h"
#include "components/files/recorder.h"
#include "components/files/sampler.h"
#include "components/sequential/clocks.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "drivers/cards/lcd/lcd_device.h"
#include "drivers/makers/easybus/easybus.h"
#include "drivers/makers/easybus/fake_bus.h"
#include "instruments/analyser.h"
#include "instruments/bt_analyser.h"
#include "instruments/bt_graf.h"
#include "instruments/bt_plotter.h"
#include "instruments/bt_scope.h"
#include "instruments/bt_xy.h"
#include "instruments/chart.h"
#include "instruments/pen_plotter.h"
#include "instruments/scope.h"
#include "instruments/table.h"
#include "instruments/xy_recorder.h"
#include "instruments/yt_recorder.h"
#include "io/hardware_component.h"
#include "net/opc/opc_client_device.h"
#include "net/raw_tcp_device.h"
#include "panel/bt_inputs.h"
#include "panel/design.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/smtp_client.h"
#include "platform/text.h"
#include "shell/startup.h"
#include "support/fake_device.h"
#include "support/full_disk.h"
#include "support/smtp_peer.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kTicks = 40; // 50 ms ticks, a step after each: twenty falling edges of the clock
constexpr std::uint16_t kKey = 'P';

// The system clock, except that the wall time is a second further at every look: each time-stamped name
// differs from the one before, as when a busy machine's run crosses seconds between two edges.
class HurryingClock : public Clock {
public:
    explicit HurryingClock(Clock& real) : m_real(real) {}
    std::int64_t PerformanceCounter() override { return m_real.PerformanceCounter(); }
    std::int64_t PerformanceFrequency() override { return m_real.PerformanceFrequency(); }
    std::uint32_t TickCount() override { return m_real.TickCount(); }
    QDateTime Now() override { return m_real.Now().addSecs(++m_looks); }

private:
    Clock& m_real;
    int m_looks = 0;
};

// What the program writes to its log.
QStringList& LogLines()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler g_previousLog = nullptr;
void KeepLogLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LogLines() << text;
    if (g_previousLog)
        g_previousLog(type, context, text);
}
// How often the box's message is in the log, as the message layer writes it ("caption: text", or the text
// alone when it has no caption).
int LoggedTimes(const QMessageBox& box)
{
    int n = 0;
    for (QString line : LogLines()) {
        line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        n += line == box.text() || line == box.windowTitle() + QStringLiteral(": ") + box.text() ? 1 : 0;
    }
    return n;
}

// Where a failing instance is built: the clock drives `inputs`, the test's program folder holds the files.
struct Build {
    SheetBuilder& sheet;
    TPlatine& main;
    TDesign& root;
    QString folder;
    std::vector<std::pair<TIOBauteil*, int>> inputs;
    // What stands around the program during the run (a server holding a port).
    std::vector<std::shared_ptr<void>> around;
    // The file the failure is about, by its full name: its message names it.
    QString file;
};

struct StepFailure {
    const char* name;
    std::function<void(Build&)> place;
    // The box's title and the beginning of its text, as the program words them: a message about a file begins
    // with the element that tells it.
    const char* caption;
    const char* text;
};

void PrintTo(const StepFailure& f, std::ostream* os)
{
    *os << f.name;
}

TFP_Element* Bound(Build& b, TIOBauteil* c)
{
    TFP_Element* el = BindFrontElement(b.root, *c);
    EXPECT_NE(el, nullptr) << c->ClassName();
    return el;
}

// A hardware component of the device class on the sheet.
template <class Device> Device* PlaceDevice(Build& b, const char* deviceClass, int x, int y)
{
    TBTHardware* hw = PlaceHardware(b.main, deviceClass, x, y);
    return hw ? dynamic_cast<Device*>(hw->Device.get()) : nullptr;
}

int InputNamed(const TIOBauteil& c, const char* name)
{
    for (int i = 0; i < c.InputCount; ++i)
        if (c.Inputs[std::size_t(i)]->Name == name)
            return i;
    return -1;
}

// A "Hotkey senden" component on the clock plays key P into the panel; the element's first hot key runs
// `action` on it.
void HotKeyOn(Build& b, TFP_Element* element, int action)
{
    auto* sender = dynamic_cast<TBTHotkey_Senden*>(b.sheet.Place("TBTHotkey_Senden", 400, 700));
    ASSERT_NE(sender, nullptr);
    sender->Hotkey.SetKey(kKey);
    b.inputs.push_back({sender, 0});
    ASSERT_NE(element, nullptr);
    element->Hotkeys[0].SetKey(kKey);
    element->Hotkeys[0].SetListIndex(action);
}

void WriteEst(const QString& path, const QByteArray& lines)
{
    QFile est(path);
    ASSERT_TRUE(est.open(QIODevice::WriteOnly));
    est.write(lines);
}

// A settings list on the panel whose "= MIN" key loads the first settings file of the project's folder, a
// file with these lines.
void SettingsList(Build& b, const QByteArray& file)
{
    WriteEst(b.folder + "Einstellung.EST", file);
    b.file = b.folder + "Einstellung.EST";
    TIOBauteil* c = b.sheet.Place("TBTSetliste", 1400, 0);
    HotKeyOn(b, Bound(b, c), 1);
}

void Recorder(Build& b, const char* prefix)
{
    auto* rec = dynamic_cast<TBTMesswertRecorder*>(b.sheet.Place("TBTMesswertRecorder", 400, 400));
    ASSERT_NE(rec, nullptr);
    rec->FilePrefix = prefix;
    b.inputs.push_back({rec, 1}); // "|Add"; "/RST" open reads HIGH
}

// A Y(t) recorder whose recordings cannot be saved: a folder stands where its file goes.
TBTGraf* UnsavableYtRecorder(Build& b)
{
    EXPECT_TRUE(QDir().mkpath(b.folder + "Data/Kurve.GRF"));
    b.file = b.folder + "Data/Kurve.GRF";
    auto* c = dynamic_cast<TBTGraf*>(b.sheet.Place("TBTGraf", 1400, 1400));
    if (!c || !Bound(b, c)) {
        ADD_FAILURE() << "no Y(t) recorder";
        return nullptr;
    }
    c->Graf()->FilePrefix = "Kurve";
    c->Graf()->OverwriteFile = true;
    return c;
}

// Such a recorder on the clock: each edge on "|STP" and "|REC" ends a recording (saved under one name) and
// starts the next.
void ClockedYtRecorder(Build& b)
{
    TBTGraf* c = UnsavableYtRecorder(b);
    ASSERT_NE(c, nullptr);
    b.inputs.push_back({c, 0});
    b.inputs.push_back({c, 1});
}

// Files where the Data folders should be, the program's and the user's: nothing can be saved there.
void BlockDataFolders(Build& b)
{
    for (const char* data : {"Data", "user/Data"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(b.folder + data).absolutePath()));
        QFile blocker(b.folder + data);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
}

// A port on 127.0.0.1 where nothing listens.
std::uint16_t ClosedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// A device on the sheet whose call (its step, start or scan) throws the text; the clock drives one of its
// outputs.
std::function<void(Build&)> FailingDevice(std::string TFakeDevice::*call, const char* text)
{
    return [call, text](Build& b) {
        RegisterFakeDevices();
        TBTHardware* hw = PlaceHardware(b.main, "TFakeDevice", 2000, 1400);
        auto* device = hw ? dynamic_cast<TFakeDevice*>(hw->Device.get()) : nullptr;
        ASSERT_NE(device, nullptr);
        device->*call = text;
        b.inputs.push_back({hw, 0});
    };
}

// A USB box of the class with box 1 chosen, which is not plugged in.
std::function<void(Build&)> AbsentUsbBox(const char* deviceClass)
{
    return [deviceClass](Build& b) {
        auto* box = PlaceDevice<TIOInterface>(b, deviceClass, 1400, 0);
        ASSERT_NE(box, nullptr);
        box->BaseAddress = 1;
    };
}

// The clock on the component's input.
template <class Component> Component* Clocked(Build& b, const char* className, int input)
{
    auto* c = dynamic_cast<Component*>(b.sheet.Place(className, 1400, 400));
    if (c)
        b.inputs.push_back({c, input});
    return c;
}

// A program start from pins whose program is the system time's text ("$"), started on the clock's edges.
void ProgramNamedByTheTime(Build& b)
{
    auto* start = Clocked<TBTEXEPARAM>(b, "TBTEXEPARAM", 5);
    ASSERT_NE(start, nullptr);
    TIOBauteil* time = b.sheet.Place("TBTSysTime", 800, 200);
    ASSERT_NE(time, nullptr);
    b.sheet.Net(time, 4, {{start, 0}}, 1200);
}

const StepFailure kFailures[] = {
    {"PanelActivationPrints",
     [](Build& b) {
         auto* fpa = dynamic_cast<TBTFPActivate*>(b.sheet.Place("TBTFPActivate", 400, 400));
         ASSERT_NE(fpa, nullptr);
         fpa->PanelSelect = 0x1001;
         b.inputs.push_back({fpa, 0});
     },
     "FPL", "Der Drucker ist nicht bereit."},
    {"RecorderCannotMakeItsFile",
     [](Build& b) {
         // A folder where the record file should be.
         ASSERT_TRUE(QDir().mkpath(b.folder + "Data/Fehler.TXT"));
         b.file = b.folder + "Data/Fehler.TXT";
         Recorder(b, "Fehler");
     },
     "Marlivox 4.0", "Messwert-Rekorder (REC1): Die Messwert-Datei kann nicht angelegt werden:"},
    {"RecorderCannotWriteItsFile",
     [](Build& b) {
         // The file opens, but no line reaches the disk.
         ASSERT_TRUE(QDir().mkpath(b.folder + "Data"));
         ASSERT_TRUE(QFile::link("/dev/full", b.folder + "Data/Voll.TXT"));
         b.file = b.folder + "Data/Voll.TXT";
         Recorder(b, "Voll");
     },
     "Marlivox 4.0", "Messwert-Rekorder (REC1): In die Messwert-Datei kann nicht geschrieben werden:"},
    {"YtRecorderCannotSaveItsRecordings", ClockedYtRecorder, "Marlivox 4.0", "Y(t)-Schreiber (YT1): Datei \""},
    {"YtRecorderPrintKey",
     [](Build& b) {
         auto* c = dynamic_cast<TBTGraf*>(b.sheet.Place("TBTGraf", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Graf(), 5); // "= PRT"
     },
     "Plot", "Der Schreiber kann nicht gedruckt werden: der Drucker ist nicht bereit."},
    {"XyRecorderPrintKey",
     [](Build& b) {
         auto* c = dynamic_cast<TBTXY*>(b.sheet.Place("TBTXY", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Element(), 4);
     },
     "Plot", "Der Schreiber kann nicht gedruckt werden: der Drucker ist nicht bereit."},
    {"ScopePrintKey",
     [](Build& b) {
         TIOBauteil* c = b.sheet.Place("TBT_Scope", 1400, 0);
         auto* el = dynamic_cast<TFP_Scope*>(Bound(b, c));
         ASSERT_NE(el, nullptr);
         ASSERT_NE(el->Window, nullptr);
         HotKeyOn(b, el, 10);
     },
     "OSC", "Der Drucker ist nicht bereit."},
    {"AnalyserPrintKey",
     [](Build& b) {
         TIOBauteil* c = b.sheet.Place("TBT_Analyser", 1400, 0);
         auto* el = dynamic_cast<TFP_Analyser*>(Bound(b, c));
         ASSERT_NE(el, nullptr);
         ASSERT_NE(el->Window, nullptr);
         HotKeyOn(b, el, 9);
     },
     "Plot", "Der Drucker ist nicht bereit."},
    {"PlotterPrintKey",
     [](Build& b) {
         auto* c = dynamic_cast<TBTStiftplotter*>(b.sheet.Place("TBTStiftplotter", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Element(), 3);
     },
     "Plot", "Der Drucker ist nicht bereit."},
    {"PlotterPictureKey",
     [](Build& b) {
         BlockDataFolders(b);
         auto* c = dynamic_cast<TBTStiftplotter*>(b.sheet.Place("TBTStiftplotter", 1400, 0));
         ASSERT_NE(c, nullptr);
         Bound(b, c);
         HotKeyOn(b, c->Element(), 2);
     },
     "Stiftplotter", "Stiftplotter (PLOT1): Das Bild kann nicht gespeichert werden:\n"},
    {"TableExportKey",
     [](Build& b) {
         IniFile exports(b.folder + "Settings/Export.ini");
         exports.WriteString("Notepad", "Command", "/no/such/editor %f");
         ASSERT_TRUE(exports.UpdateFile());
         TIOBauteil* c = b.sheet.Place("TBTTabelle", 1400, 0);
         HotKeyOn(b, Bound(b, c), 6); // "= TXT"
     },
     "Marlivox 4.0", "Tabelle (TAB1): Das Programm konnte nicht gestartet werden: /no/such/editor"},
    {"FileWriterCannotWriteItsFile",
     [](Build& b) {
         // The file opens, but no byte reaches the disk.
         ASSERT_TRUE(QDir().mkpath(b.folder + "Data"));
         ASSERT_TRUE(QFile::link("/dev/full", b.folder + "Data/Voll.bin"));
         auto* writer = Clocked<TBTFileWrite>(b, "TBTFileWrite", TBTFileWrite::kClk);
         ASSERT_NE(writer, nullptr);
         writer->FileName = QToAnsi(b.folder + "Data/Voll.bin");
         b.file = b.folder + "Data/Voll.bin";
     },
     "Marlivox 4.0", "Datei Bytes schreiben (FileWrite1): In die Datei kann nicht geschrieben werden:"},
    {"SamplerCannotWriteItsRecording",
     [](Build& b) {
         // Each rising edge starts a recording: "RUN" and "P/R" go HIGH together.
         auto* sampler = Clocked<TBTSampler>(b, "TBTSampler", TBTSampler::kRun);
         ASSERT_NE(sampler, nullptr);
         b.inputs.push_back({sampler, TBTSampler::kPlayRecord});
         QFile::remove(sampler->TempFileName);
         ASSERT_TRUE(QFile::link("/dev/full", sampler->TempFileName));
         b.file = sampler->TempFileName;
     },
     "Marlivox 4.0", "Sampler (SMP1): Die Aufnahme kann nicht geschrieben werden:"},
    {"ProgramStartWithoutItsProgram",
     [](Build& b) {
         auto* start = Clocked<TBTEXE>(b, "TBTEXE", 0);
         ASSERT_NE(start, nullptr);
         start->FileName = QToAnsi(b.folder + "nirgends/programm");
     },
     "Marlivox 4.0", "Programm starten (EXE1): Das Programm konnte nicht gestartet werden: "},
    {"ProgramStartFromPinsWithoutAProgram",
     [](Build& b) { ASSERT_NE(Clocked<TBTEXEPARAM>(b, "TBTEXEPARAM", 5), nullptr); }, "Marlivox 4.0",
     "ShellExecute (EXEC1): Das Programm konnte nicht gestartet werden: "},
    // The program's name is the system time's text: each edge names another program, one box tells them.
    {"ProgramStartFromPinsWithAChangingName", ProgramNamedByTheTime, "Marlivox 4.0",
     "ShellExecute (EXEC1): Das Programm konnte nicht gestartet werden: "},
    {"EmailWithoutItsServer",
     [](Build& b) {
         auto* mail = Clocked<TBTEmailSenden>(b, "TBTEmailSenden", 0);
         ASSERT_NE(mail, nullptr);
         mail->Host = "127.0.0.1";
         mail->Port = ClosedPort();
         ASSERT_NE(mail->Port, 0);
     },
     "Marlivox 4.0", "Die E-Mail konnte nicht gesendet werden:"},
    {"DeviceFailsInItsStep", FailingDevice(&TFakeDevice::throwInStep, "Kabel gezogen"), "Fake device", "Kabel gezogen"},
    {"DeviceFailsAtItsStart", FailingDevice(&TFakeDevice::throwInStart, "Bus belegt"), "Fake device", "Bus belegt"},
    {"DeviceFailsToFindItsBoxes", FailingDevice(&TFakeDevice::throwInScan, "kein Bus"), "Fake device", "kein Bus"},
    {"CompuLabUsbThatIsNotThere", AbsentUsbBox("TCompulab_USB"), "CompuLAB USB", "CompuLAB USB #1: nicht gefunden"},
    {"SeraiUsbThatIsNotThere", AbsentUsbBox("TSerai812_USB"), "SERAI 8/12 USB", "SERAI USB #1: nicht gefunden"},
    {"SettingsListKeyWithoutSettings", [](Build& b) { SettingsList(b, "[Marlivox]\r\nColor=255\r\n"); },
     "Frontplatte", "Setliste (SL1): Diese Datei enthält keine gültigen Einstellungen!"},
    {"SettingsListKeyOfAnotherProject",
     [](Build& b) {
         SettingsList(b, "[Marlivox]\r\nProject=ANDERES\r\n[MainModul.Frontplatte.Fremd]\r\nValue=1\r\n");
     },
     "Frontplatte", "Setliste (SL1): Die Einstellungsdatei stimmt nicht mit dem Projekt überein."},
};

// The editor with the program's message boxes, a printer that never begins, the log kept, and a watch for
// boxes that would hold the run (noted and closed).
class RunBoxesSession : public GermanEditorSession {
protected:
    void SetUp() override
    {
        // No printer: every print fails to begin.
        const QString nowhere = program.dir.filePath("no-such-folder/print.pdf");
        previousPrinter = SetPrinterHook([nowhere](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(nowhere);
        });
        // The boxes of the program's start-up, not the test's capture.
        captured = SetMessageHandler({});
        previousMoment = SetRunMomentQuery({});
        InstallMessageBoxes();
        LogLines().clear();
        g_previousLog = qInstallMessageHandler(KeepLogLine);
        GermanEditorSession::SetUp();
        QObject::connect(&holdWatch, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                held.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        holdWatch.start(10);
    }
    void TearDown() override
    {
        holdWatch.stop();
        for (QMessageBox* box : runBoxes())
            delete box;
        GermanEditorSession::TearDown();
        qInstallMessageHandler(g_previousLog);
        SetRunMomentQuery(previousMoment);
        SetMessageHandler(captured);
        SetPrinterHook(previousPrinter);
    }
    // The boxes on the screen, in the order they were made.
    static std::vector<QMessageBox*> runBoxes()
    {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes.push_back(box);
        std::sort(boxes.begin(), boxes.end(),
                  [](QMessageBox* a, QMessageBox* b) { return a->winId() < b->winId(); });
        return boxes;
    }
    // 50 ms ticks with a step after each, as the run's timers give them.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            program.display.Fire();
            program.sim.Fire();
        }
    }
    // The circuit: a 100 ms clock counting into a counter and driving what `place` adds.
    TBTCounterBase* buildCircuit(const std::function<void(Build&)>& place)
    {
        SheetBuilder sheet(*form->MainSheet());
        build = std::make_unique<Build>(Build{
            sheet, *form->MainSheet(), *form->Frontplatte()->RootDesign(), program.dir.path() + "/", {}, {}, {}});
        auto* clock = dynamic_cast<TBTTaktgeber*>(sheet.Place("TBTTaktgeber", 0, 0));
        EXPECT_NE(clock, nullptr);
        if (!clock)
            return nullptr;
        clock->Interval = 1;
        auto* counter = dynamic_cast<TBTCounterBase*>(sheet.Place("TBTCNT16", 400, 0));
        EXPECT_NE(counter, nullptr);
        if (!counter)
            return nullptr;
        build->inputs.push_back({counter, 0});
        if (place)
            place(*build);
        if (HasFatalFailure())
            return nullptr;
        sheet.Net(clock, 0, build->inputs, 260);
        return counter;
    }
    // A box of the run: not modal, its parent the panel the run shows (never another box), its title and the
    // beginning of its text as given, in the log once.
    void expectRunBox(QMessageBox* box, const QString& caption, const QString& text)
    {
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(box->parentWidget(), form->Frontplatte()) << "the run's window is the panel";
        EXPECT_EQ(qobject_cast<QMessageBox*>(box->parentWidget()), nullptr) << "a box in another box";
        if (!caption.isEmpty()) {
            EXPECT_EQ(box->windowTitle(), caption);
        }
        EXPECT_TRUE(box->text().startsWith(text)) << box->text().toStdString();
        EXPECT_EQ(LoggedTimes(*box), 1) << LogLines().join('\n').toStdString();
    }
    void clickOk(QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton); }

    MessageHandler captured;
    RunMomentQuery previousMoment;
    PrinterHook previousPrinter;
    QTimer holdWatch;
    std::vector<std::string> held;
    std::unique_ptr<Build> build;
};

class RunMessages : public RunBoxesSession, public ::testing::WithParamInterface<StepFailure> {};
class RunBoxes : public RunBoxesSession {};

} // namespace

TEST_P(RunMessages, AFailureInAStepStandsOnceAndTheRunGoesOn)
{
    const StepFailure& failure = GetParam();
    HurryingClock clock(GetClock());
    ScopedClock hurry(&clock);
    TBTCounterBase* counter = buildCircuit(failure.place);
    ASSERT_NE(counter, nullptr);
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE(r == 1 ? "first run" : "second run");
        LogLines().clear();
        run();
        // The counter counts the clock's edges in the steps. A failure that a thread of its own finds (the
        // e-mail's outbox) is told between later steps: the run goes on until its box stands and a while after.
        int countAtBox = -1;
        int ticksAfterBox = 0;
        QElapsedTimer running;
        running.start();
        for (int i = 0; (i < kTicks || ticksAfterBox < kTicks / 2) && running.elapsed() < 60000; ++i) {
            ticks(1);
            if (countAtBox >= 0)
                ++ticksAfterBox;
            else if (!runBoxes().empty())
                countAtBox = counter->Count;
        }
        EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the run";
        ASSERT_TRUE(RunActive());
        const std::vector<QMessageBox*> boxes = runBoxes();
        ASSERT_EQ(boxes.size(), 1u) << "one box for twenty failures";
        QPointer<QMessageBox> box = boxes[0];
        expectRunBox(box, QString::fromUtf8(failure.caption), QString::fromUtf8(failure.text));
        if (!build->file.isEmpty()) {
            EXPECT_TRUE(box->text().contains(build->file)) << box->text().toStdString();
        }
        // The run stepped on while the box stood.
        ASSERT_GE(countAtBox, 0);
        EXPECT_GE(counter->Count - countAtBox, kTicks / 4);

        stop();
        EXPECT_FALSE(RunActive());
        // The box is read and closed; the next run tells the failure again, once.
        ASSERT_TRUE(box);
        clickOk(box);
        ASSERT_TRUE(QTest::qWaitFor([this] { return runBoxes().empty(); }, 30000));
    }
}

INSTANTIATE_TEST_SUITE_P(Instances, RunMessages, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.name); });

namespace {

// What a run's start reports, asked for while the panel is put into run mode.
struct StartFailure {
    const char* name;
    std::function<void(Build&)> place;
    // The beginning of the box's text.
    const char* text;
};

void PrintTo(const StartFailure& f, std::ostream* os)
{
    *os << f.name;
}

const StartFailure kStartFailures[] = {
    {"RecorderCannotMakeItsFile",
     [](Build& b) {
         ASSERT_TRUE(QDir().mkpath(b.folder + "Data/Fehler.TXT"));
         Recorder(b, "Fehler");
     },
     "Messwert-Rekorder (REC1): Die Messwert-Datei kann nicht angelegt werden:"},
    {"EasyBusWithoutItsLibrary",
     [](Build& b) { ASSERT_NE(PlaceDevice<TEasyBus>(b, "TEasyBus", 1400, 0), nullptr); },
     "Für dieses Gerät ist der (aktuelle) Treiber des Herstellers erforderlich."},
    {"ParallelPortWithoutAccess",
     [](Build& b) {
         auto* lpt = PlaceDevice<TIOInterface>(b, "TLPTInterface", 1400, 0);
         ASSERT_NE(lpt, nullptr);
         lpt->BaseAddress = 0x378;
     },
     "Port access failed!"},
    {"TcpServerOnABusyPort",
     [](Build& b) {
         auto holder = std::make_shared<QTcpServer>();
         ASSERT_TRUE(holder->listen(QHostAddress::Any, 0));
         b.around.push_back(holder);
         auto* tcp = PlaceDevice<TPureTCP>(b, "TPureTCP", 1400, 0);
         ASSERT_NE(tcp, nullptr);
         tcp->Role = 1;
         tcp->TcpPort = holder->serverPort();
     },
     "TCP-Server: Port "},
    {"OpcServerThatIsNotThere",
     [](Build& b) {
         auto* opc = PlaceDevice<TOPC_DA2_Client>(b, "TOPC_DA2_ReadClient", 1400, 0);
         ASSERT_NE(opc, nullptr);
         opc->Server = "Nirgends.Server.1";
     },
     "Invalid class string"},
    {"BackupCannotBeWritten", [](Build& b) { ASSERT_TRUE(QDir().mkpath(b.folder + "Backup.prj")); },
     "Datei \""},
};

class StartMessages : public RunBoxesSession, public ::testing::WithParamInterface<StartFailure> {
protected:
    void SetUp() override
    {
        RunBoxesSession::SetUp();
        if (HasFatalFailure())
            return;
        qApp->installEventFilter(&shows);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&shows);
        RunBoxesSession::TearDown();
    }
    // The order in which windows were put on the screen.
    struct Shows : QObject {
        std::vector<QPointer<QWidget>> order;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                    order.emplace_back(w);
            return false;
        }
        // The window was put on the screen after the last show of `under`.
        bool shownAfter(QWidget* window, QWidget* under) const
        {
            std::ptrdiff_t lastUnder = -1, first = -1;
            for (std::size_t i = 0; i < order.size(); ++i) {
                if (order[i] == under)
                    lastUnder = std::ptrdiff_t(i);
                if (order[i] == window && first < 0)
                    first = std::ptrdiff_t(i);
            }
            return first > lastUnder;
        }
    } shows;
};

} // namespace

// What the start reports stands over the panel that the start put into run mode and showed: the box is the
// panel's and is shown once the start returned, started from the main window or from the panel.
TEST_P(StartMessages, ABoxOfTheStartStandsOverThePanel)
{
    const StartFailure& failure = GetParam();
    TBTCounterBase* counter = buildCircuit(failure.place);
    ASSERT_NE(counter, nullptr);
    TFrontplatte* panel = form->Frontplatte();
    // The editor shows its panel at its start: it is on the screen before the user's F9.
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    struct Way {
        const char* name;
        std::function<void()> start;
    };
    const Way ways[] = {
        {"F9 in the main window", [this] { run(); }},
        {"F9 in the panel",
         [panel] {
             panel->show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
             QTest::keyClick(panel->windowHandle(), Qt::Key_F9);
             QApplication::processEvents();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        LogLines().clear();
        shows.order.clear();
        way.start();
        ASSERT_TRUE(RunActive());
        ASSERT_TRUE(QTest::qWaitFor([] { return !runBoxes().empty(); }, 30000));
        const int countAtBox = counter->Count;
        ticks(kTicks);
        EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the run";
        const std::vector<QMessageBox*> boxes = runBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        QPointer<QMessageBox> box = boxes[0];
        expectRunBox(box, QString(), QString::fromUtf8(failure.text));
        EXPECT_TRUE(shows.shownAfter(box, panel)) << "the panel was shown over the box";
        EXPECT_GE(counter->Count - countAtBox, kTicks / 4);
        stop();
        ASSERT_TRUE(box);
        clickOk(box);
        ASSERT_TRUE(QTest::qWaitFor([] { return runBoxes().empty(); }, 30000));
    }
}

INSTANTIATE_TEST_SUITE_P(Instances, StartMessages, ::testing::ValuesIn(kStartFailures),
                         [](const ::testing::TestParamInfo<StartFailure>& info) {
                             return std::string(info.param.name);
                         });

// A run-state file that cannot be written at the stop (here a folder stands in its place) is told without
// holding the stop: the status shows "---" and the menus are enabled at once, and the box is the run's.
TEST_F(RunBoxes, ARunStateFileThatCannotBeWrittenDoesNotHoldTheStop)
{
    ASSERT_NE(buildCircuit({}), nullptr);
    ASSERT_TRUE(QDir().mkpath(program.dir.filePath("UNSAVED_Default.set")));
    run();
    ticks(4);
    key(Qt::Key_Escape);
    EXPECT_FALSE(RunActive());
    EXPECT_EQ(form->StatusText(), "---");
    for (QAction* menu : form->menuBar()->actions())
        EXPECT_TRUE(menu->isEnabled()) << menu->text().toStdString();
    EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the stop";
    ASSERT_TRUE(QTest::qWaitFor([] { return !runBoxes().empty(); }, 30000));
    const std::vector<QMessageBox*> boxes = runBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    expectRunBox(boxes[0], "Marlivox 4.0", "Datei \"");
    // The file by its name and the true cause: a folder stands in its place.
    EXPECT_EQ(boxes[0]->text(), "Datei \"" + program.dir.filePath("UNSAVED_Default.set") +
                                    "\" kann nicht erstellt werden. " + QString::fromLocal8Bit(std::strerror(EISDIR)));
}

// Several failures in one run stand in boxes of their own: closing one closes no other, whichever goes first.
TEST_F(RunBoxes, ClosingOneBoxLeavesTheOthersStanding)
{
    HurryingClock clock(GetClock());
    ScopedClock hurry(&clock);
    // The panel activation prints without a printer, a recorder cannot make its file, the Y(t) recorder
    // cannot save its recordings.
    ASSERT_NE(buildCircuit([](Build& b) {
                  auto* fpa = dynamic_cast<TBTFPActivate*>(b.sheet.Place("TBTFPActivate", 400, 400));
                  ASSERT_NE(fpa, nullptr);
                  fpa->PanelSelect = 0x1001;
                  b.inputs.push_back({fpa, 0});
                  ASSERT_TRUE(QDir().mkpath(b.folder + "Data/Fehler.TXT"));
                  auto* rec =
                      dynamic_cast<TBTMesswertRecorder*>(b.sheet.Place("TBTMesswertRecorder", 400, 1000));
                  ASSERT_NE(rec, nullptr);
                  rec->FilePrefix = "Fehler";
                  ClockedYtRecorder(b);
              }),
              nullptr);
    for (const bool oldestFirst : {true, false}) {
        SCOPED_TRACE(oldestFirst ? "the oldest closed first" : "the newest closed first");
        run();
        ticks(kTicks);
        std::vector<QPointer<QMessageBox>> boxes;
        for (QMessageBox* box : runBoxes()) {
            EXPECT_EQ(qobject_cast<QMessageBox*>(box->parentWidget()), nullptr) << box->text().toStdString();
            boxes.emplace_back(box);
        }
        ASSERT_EQ(boxes.size(), 3u);
        if (!oldestFirst)
            std::reverse(boxes.begin(), boxes.end());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            ASSERT_TRUE(boxes[i]) << "closed with an earlier one";
            clickOk(boxes[i]);
            ticks(2);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes[i] || !boxes[i]->isVisible(); }, 30000));
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_TRUE(boxes[j] && boxes[j]->isVisible()) << "box " << j << " went with box " << i;
        }
        stop();
    }
}

// Program starts named by the system time fail at every edge with another name: each element stands in one
// box of its own, which names it, and no box stands exactly on another, however many fail.
TEST_F(RunBoxes, EachFailingElementStandsInOneBoxApartFromTheOthers)
{
    HurryingClock clock(GetClock());
    ScopedClock hurry(&clock);
    constexpr int kStarts = 3;
    std::vector<TBTEXEPARAM*> starts;
    ASSERT_NE(buildCircuit([&](Build& b) {
                  TIOBauteil* time = b.sheet.Place("TBTSysTime", 800, 200);
                  ASSERT_NE(time, nullptr);
                  std::vector<std::pair<TIOBauteil*, int>> names;
                  for (int i = 0; i < kStarts; ++i) {
                      auto* start = dynamic_cast<TBTEXEPARAM*>(b.sheet.Place("TBTEXEPARAM", 1400, 400 + 600 * i));
                      ASSERT_NE(start, nullptr);
                      starts.push_back(start);
                      names.push_back({start, TBTEXEPARAM::kProgram});
                      b.inputs.push_back({start, TBTEXEPARAM::kEnable});
                  }
                  b.sheet.Net(time, 4, names, 1200);
              }),
              nullptr);
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE(r == 1 ? "first run" : "second run");
        run();
        ticks(kTicks);
        EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the run";
        // The names changed from edge to edge: the time's text reached the starts.
        for (TBTEXEPARAM* start : starts)
            EXPECT_EQ(start->ReadInputString(TBTEXEPARAM::kProgram).size(), 8u);
        const std::vector<QMessageBox*> boxes = runBoxes();
        ASSERT_EQ(boxes.size(), std::size_t(kStarts)) << "one box for each element's twenty failures";
        QStringList told;
        for (QMessageBox* box : boxes) {
            expectRunBox(box, "Marlivox 4.0", "ShellExecute (EXEC");
            told << box->text().section(QLatin1Char(':'), 0, 0);
        }
        told.sort();
        EXPECT_EQ(told.join(','), "ShellExecute (EXEC1),ShellExecute (EXEC2),ShellExecute (EXEC3)");
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const QPoint apart = boxes[j]->frameGeometry().topLeft() - boxes[i]->frameGeometry().topLeft();
                EXPECT_GE(apart.manhattanLength(), 16) << "boxes " << i << " and " << j << " on one another";
            }
        stop();
        for (QMessageBox* box : boxes)
            clickOk(box);
        ASSERT_TRUE(QTest::qWaitFor([] { return runBoxes().empty(); }, 30000));
    }
}

// The table's "= TXT" on a full temporary folder: the box names the table, the file it could not write and
// why.
TEST_F(RunBoxes, AnExportOnAFullTemporaryFolderNamesTheTableAndTheFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString folder = temp.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(folder));
    FullDisk disk(folder);
    ASSERT_TRUE(disk.Ready());
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
    // The program's own folder in it is there before the disk is full.
    ASSERT_FALSE(GetTempFolder().isEmpty());
    ASSERT_NE(buildCircuit([](Build& b) {
                  TIOBauteil* c = b.sheet.Place("TBTTabelle", 1400, 0);
                  HotKeyOn(b, Bound(b, c), 6); // "= TXT"
              }),
              nullptr);
    run();
    disk.Fill();
    ticks(kTicks);
    disk.Free();
    stop();
    if (previousTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTemp);
    EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the run";
    const std::vector<QMessageBox*> boxes = runBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const QStringList lines = boxes[0]->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << boxes[0]->text().toStdString();
    EXPECT_EQ(lines[0], "Tabelle (TAB1): Die Datei kann nicht geschrieben werden:");
    EXPECT_TRUE(lines[1].startsWith(folder + "/marlivox40-")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(".txt")) << lines[1].toStdString();
    const int full = disk.OnTmpfs() ? ENOSPC : EFBIG;
    // The system's words, or Qt's own for a full disk.
    EXPECT_TRUE(lines[2] == QString::fromLocal8Bit(std::strerror(full)) ||
                (full == ENOSPC && lines[2] == QLatin1String("No space left on device")))
        << lines[2].toStdString();
}

// The Y(t) recorder whose recording cannot be saved (a folder where its file should be) says so as an
// input/output error; the samples stay on the chart after the stop, to be saved by hand, until the next
// start.
TEST_F(RunBoxes, AnUnsavedRecordingStaysUntilTheNextStart)
{
    TBTGraf* recorder = nullptr;
    ASSERT_NE(buildCircuit([&](Build& b) {
                  recorder = UnsavableYtRecorder(b);
                  ASSERT_NE(recorder, nullptr);
                  // The clock is channel 1.
                  b.inputs.push_back({recorder, 2});
              }),
              nullptr);
    TFPGraf* chart = recorder->Graf();
    const bool manual = TSampleTimer::SetManualDrive(true);
    run();
    ticks(2);
    QTest::mouseClick(chart->ControlBar->SB_Start, Qt::LeftButton);
    ASSERT_TRUE(recorder->Recording);
    for (int i = 0; i < 5; ++i) {
        ticks(1);
        chart->Timer.Fire();
    }
    const std::size_t samples = chart->Channel(0).Count();
    ASSERT_GE(samples, 5u);
    stop();
    TSampleTimer::SetManualDrive(manual);
    ASSERT_TRUE(QTest::qWaitFor([] { return !runBoxes().empty(); }, 30000));
    const std::vector<QMessageBox*> boxes = runBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    expectRunBox(boxes[0], "Marlivox 4.0", "Y(t)-Schreiber (YT1): Datei \"");
    EXPECT_TRUE(boxes[0]->text().contains("Kurve.GRF")) << boxes[0]->text().toStdString();
    EXPECT_EQ(chart->Channel(0).Count(), samples) << "the recording went at the stop";
    run();
    EXPECT_EQ(chart->Channel(0).Count(), 0u) << "the next start begins afresh";
    stop();
}

// An EasyBus whose transmission never returns keeps the bus closed in the runs after it, and says so in each
// of them, once.
TEST_F(RunBoxes, AHungEasyBusIsToldInEveryRunItKeepsTheBusClosed)
{
    ResetEasyBusBindingForTest();
    ASSERT_TRUE(QDir().mkpath(program.dir.filePath("drivers")));
    ASSERT_TRUE(QFile::link(QString::fromUtf8(FakeLibPath("mx_fake_b32e")),
                            program.dir.filePath("drivers/libB32E.so")));
    FakeBus bus;
    ASSERT_NE(buildCircuit([](Build& b) {
                  auto* device = PlaceDevice<TEasyBus>(b, "TEasyBus", 1400, 0);
                  ASSERT_NE(device, nullptr);
                  TIOBauteil* hw = FindFirst<TBTHardware>(b.main);
                  const int trigger = InputNamed(*hw, "|TRG");
                  ASSERT_GE(trigger, 0);
                  b.inputs.push_back({hw, trigger});
              }),
              nullptr);
    run();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ticks(1);
            return bus.running() == 1;
        },
        30000));
    stop(); // gives up waiting for the transmission
    EXPECT_TRUE(runBoxes().empty());
    for (int r = 2; r <= 4; ++r) {
        SCOPED_TRACE(r);
        LogLines().clear();
        run();
        ticks(kTicks);
        ASSERT_TRUE(QTest::qWaitFor([] { return !runBoxes().empty(); }, 30000));
        const std::vector<QMessageBox*> boxes = runBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        expectRunBox(boxes[0], "Marlivox 4.0", "EasyBus: Die letzte Übertragung hängt noch");
        stop();
        clickOk(boxes[0]);
        ASSERT_TRUE(QTest::qWaitFor([] { return runBoxes().empty(); }, 30000));
    }
    // The call returns at last: its worker closes the bus before the library goes.
    bus.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.log().find("close") != std::string::npos; }, 30000));
    ResetEasyBusBindingForTest();
}

// E-mails a run handed over whose server refuses them after a while: the run tells the failure once, and what
// its messages still bring after it ended is its own, told already: a run that follows, here without the
// e-mail component (deleted with Entf), shows no box for them and logs none.
TEST_F(RunBoxes, AFailureOfAnEarlierRunIsNotToldAgainInTheNext)
{
    const QString out = program.dir.filePath("mail");
    ASSERT_TRUE(QDir().mkpath(out));
    SmtpServer server(out, {"--mode", "plain", "--answer-after", "0.5", "--refuse-recipient"});
    ASSERT_NE(server.port, 0);
    TBTEmailSenden* mail = nullptr;
    ASSERT_NE(buildCircuit([&](Build& b) {
                  mail = Clocked<TBTEmailSenden>(b, "TBTEmailSenden", 0);
                  ASSERT_NE(mail, nullptr);
                  mail->Host = "127.0.0.1";
                  mail->Port = std::uint16_t(server.port);
                  mail->SenderAddress = "anlage@example.org";
                  mail->Recipients = {"leitstand@example.org"};
              }),
              nullptr);
    run();
    // Edges until the failure stands and messages are still on their way.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ticks(1);
            return !runBoxes().empty() && MailsUnderWay() >= 3;
        },
        30000));
    stop();
    ASSERT_GT(MailsUnderWay(), 0);
    std::vector<QMessageBox*> boxes = runBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    QPointer<QMessageBox> box = boxes[0];
    expectRunBox(box, "Marlivox 4.0", "Die E-Mail konnte nicht gesendet werden:");
    const QString text = box->text();
    clickOk(box);
    ASSERT_TRUE(QTest::qWaitFor([] { return runBoxes().empty(); }, 30000));
    form->MainSheet()->SelectAllObjects(false);
    form->MainSheet()->SelectObject(mail, true);
    key(Qt::Key_Delete);
    ASSERT_EQ(FindFirst<TBTEmailSenden>(*form->MainSheet()), nullptr);

    LogLines().clear();
    run();
    // The first run's messages come back during this one.
    ASSERT_GT(MailsUnderWay(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ticks(1);
            return MailsUnderWay() == 0;
        },
        60000));
    ticks(kTicks);
    EXPECT_TRUE(runBoxes().empty()) << runBoxes().front()->text().toStdString();
    EXPECT_FALSE(LogLines().join('\n').contains(text.left(40))) << LogLines().join('\n').toStdString();
    EXPECT_GE(server.Said("REFUSED"), 3);
    stop();
}

namespace {

// A notice the user's own action asks for during a run goes the run's way too: F2 with a settings file that
// cannot be written, F3 and the settings list's key (pressed on the panel) with a file without settings.
struct UserNotice {
    const char* name;
    QByteArray file; // the settings file's lines (none: a folder stands where the file goes)
    std::function<void(TFrontplatte&)> act;
    const char* caption;
    const char* text;
};

void PrintTo(const UserNotice& n, std::ostream* os)
{
    *os << n.name;
}

constexpr Qt::Key kListKey = Qt::Key_L;

const UserNotice kUserNotices[] = {
    {"F2SavesWhereItCannot",
     {},
     [](TFrontplatte& p) { QTest::keyClick(p.windowHandle(), Qt::Key_F2); },
     "Frontplatte",
     "Die Datei "},
    {"F3OpensAFileWithoutSettings", "[Marlivox]\r\nColor=255\r\n",
     [](TFrontplatte& p) { QTest::keyClick(p.windowHandle(), Qt::Key_F3); }, "Frontplatte",
     "Diese Datei enthält keine gültigen Einstellungen!"},
    {"ListKeyOnAFileWithoutSettings", "[Marlivox]\r\nColor=255\r\n",
     [](TFrontplatte& p) { QTest::keyClick(p.windowHandle(), kListKey); }, "Frontplatte",
     "Diese Datei enthält keine gültigen Einstellungen!"},
    // The tool bar modes are 0 open, 1 hidden, 2 closed.
    {"F3OpensAFileWithAnUnknownToolBarMode", "[Marlivox]\r\nProject=Neu\r\nToolbarMode=3\r\n",
     [](TFrontplatte& p) { QTest::keyClick(p.windowHandle(), Qt::Key_F3); }, "Frontplatte",
     "Ungültiger Eigenschaftswert: Frontplatte, Werkzeugleiste = 3"},
    {"ListKeyOnAFileWithAnUnknownToolBarMode", "[Marlivox]\r\nProject=Neu\r\nToolbarMode=-1\r\n",
     [](TFrontplatte& p) { QTest::keyClick(p.windowHandle(), kListKey); }, "Frontplatte",
     "Ungültiger Eigenschaftswert: Frontplatte, Werkzeugleiste = -1"},
    // A window place with no room inside the frame would take the panel off the screen.
    {"F3OpensAFileWithANegativeWidth", "[Marlivox]\r\nProject=Neu\r\nWidth=-300\r\nHeight=440\r\n",
     [](TFrontplatte& p) { QTest::keyClick(p.windowHandle(), Qt::Key_F3); }, "Frontplatte",
     "Ungültiger Eigenschaftswert: Frontplatte, Width = -300"},
    {"ListKeyOnAFileWithNoHeight", "[Marlivox]\r\nProject=Neu\r\nWidth=500\r\nHeight=0\r\n",
     [](TFrontplatte& p) { QTest::keyClick(p.windowHandle(), kListKey); }, "Frontplatte",
     "Ungültiger Eigenschaftswert: Frontplatte, Height = 0"},
};

// The editor whose file dialog answers with the project folder's settings file.
class SettingsDuringARun : public RunBoxesSession {
protected:
    void beforeStart() override
    {
        estFile = program.dir.filePath("Einstellung.EST");
        program.options.fileDialog = [this](const FileDialogRequest&) { return estFile; };
    }
    // A settings list on the panel whose first hot key (L) loads its first entry, and the panel on the
    // screen; the clock counts into the counter.
    TBTCounterBase* buildWithList(const QByteArray& file)
    {
        if (file.isEmpty())
            EXPECT_TRUE(QDir().mkpath(estFile));
        else
            WriteEst(estFile, file);
        TBTCounterBase* counter = buildCircuit([this](Build& b) {
            TIOBauteil* c = b.sheet.Place("TBTSetliste", 1400, 0);
            list = dynamic_cast<TSetliste*>(Bound(b, c));
            ASSERT_NE(list, nullptr);
            list->Hotkeys[0].SetKey(std::uint16_t(kListKey));
            list->Hotkeys[0].SetListIndex(1); // "= MIN"
        });
        TFrontplatte* panel = shownPanel(QRect(100, 100, 500, 400));
        EXPECT_NE(panel, nullptr);
        return counter;
    }

    QString estFile;
    TSetliste* list = nullptr;
};

class UserNotices : public SettingsDuringARun, public ::testing::WithParamInterface<UserNotice> {};

} // namespace

TEST_P(UserNotices, StandOnceAndTheRunGoesOn)
{
    const UserNotice& notice = GetParam();
    TBTCounterBase* counter = buildWithList(notice.file);
    ASSERT_NE(counter, nullptr);
    TFrontplatte& panel = *form->Frontplatte();
    run();
    ASSERT_EQ(list->Count(), notice.file.isEmpty() ? 0 : 1);
    for (int i = 0; i < 3; ++i) {
        notice.act(panel);
        ticks(kTicks / 4);
    }
    const int count = counter->Count;
    ticks(kTicks);
    EXPECT_GE(counter->Count - count, kTicks / 4);
    EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the run";
    const std::vector<QMessageBox*> boxes = runBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "one box for three times";
    expectRunBox(boxes[0], QString::fromUtf8(notice.caption), QString::fromUtf8(notice.text));
    stop();
}

INSTANTIATE_TEST_SUITE_P(Instances, UserNotices, ::testing::ValuesIn(kUserNotices),
                         [](const ::testing::TestParamInfo<UserNotice>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// The ways a user loads the settings list's file during a run: its hot key pressed on the panel, a click on
// its entry, F3 (the file dialog answers with the file).
struct LoadWay {
    const char* name;
    std::function<void(TFrontplatte&, TSetliste&)> load;
};

void PrintTo(const LoadWay& w, std::ostream* os)
{
    *os << w.name;
}

const LoadWay kLoadWays[] = {
    {"HotKeyOnThePanel", [](TFrontplatte& p, TSetliste&) { QTest::keyClick(p.windowHandle(), kListKey); }},
    {"ClickOnTheEntry",
     [](TFrontplatte&, TSetliste& l) {
         l.SetIndex(-1);
         QListWidget* entries = l.List;
         QTest::mouseClick(entries->viewport(), Qt::LeftButton, {},
                           entries->visualItemRect(entries->item(0)).center());
     }},
    {"F3", [](TFrontplatte& p, TSetliste&) { QTest::keyClick(p.windowHandle(), Qt::Key_F3); }},
};

class SettingsQuestion : public SettingsDuringARun, public ::testing::WithParamInterface<LoadWay> {
protected:
    static QMessageBox* question()
    {
        for (QMessageBox* box : runBoxes())
            if (box->windowTitle() == "Warnung")
                return box;
        return nullptr;
    }
    static QMessageBox* notice()
    {
        for (QMessageBox* box : runBoxes())
            if (box->windowTitle() == "Hinweis")
                return box;
        return nullptr;
    }
};

} // namespace

// A settings file of another project loaded during a run asks "trotzdem laden?" without holding the run: the
// question stands while the run steps on and Esc stops it. Ja during the run loads the file (then the notice
// to check it), Nein loads nothing, and Ja after the run that asked has stopped loads nothing either.
TEST_P(SettingsQuestion, TheQuestionStandsWhileTheRunGoesOn)
{
    const LoadWay& way = GetParam();
    // The file's panel colour shows whether it was loaded.
    TBTCounterBase* counter = buildWithList(
        "[Marlivox]\r\nProject=ANDERES\r\nColor=255\r\n[MainModul.Frontplatte.Fremd]\r\nValue=1\r\n");
    ASSERT_NE(counter, nullptr);
    TFrontplatte& panel = *form->Frontplatte();
    const TColor colour = Panel().PanelColour;
    ASSERT_NE(colour, TColor(255));

    struct Answer {
        const char* name;
        QMessageBox::StandardButton button;
        bool stopFirst;
        bool loads;
    };
    const Answer answers[] = {
        {"Nein during the run", QMessageBox::No, false, false},
        {"Ja after the stop", QMessageBox::Yes, true, false},
        {"Ja during the run", QMessageBox::Yes, false, true},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        run();
        ASSERT_EQ(list->Count(), 1);
        way.load(panel, *list);
        ASSERT_TRUE(QTest::qWaitFor([] { return question() != nullptr; }, 30000));
        QPointer<QMessageBox> asked = question();
        EXPECT_EQ(asked->windowModality(), Qt::NonModal);
        EXPECT_EQ(asked->parentWidget(), &panel);
        EXPECT_TRUE(asked->text().startsWith("Die Einstellungsdatei stimmt nicht mit dem Projekt überein."))
            << asked->text().toStdString();
        // Asked again while it stands: still one question.
        way.load(panel, *list);
        const int count = counter->Count;
        ticks(kTicks);
        EXPECT_GE(counter->Count - count, kTicks / 4) << "the question held the run";
        EXPECT_EQ(::testing::PrintToString(held), "{}") << "a box held the run";
        int questions = 0;
        for (QMessageBox* box : runBoxes())
            questions += box->windowTitle() == "Warnung" ? 1 : 0;
        EXPECT_EQ(questions, 1);
        if (answer.stopFirst) {
            stop();
            EXPECT_EQ(form->StatusText(), "---");
        }
        ASSERT_TRUE(asked);
        QTest::mouseClick(asked->button(answer.button), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked; }, 30000));
        EXPECT_EQ(Panel().PanelColour == TColor(255), answer.loads);
        EXPECT_EQ(notice() != nullptr, answer.loads);
        if (QMessageBox* told = notice()) {
            EXPECT_EQ(told->windowModality(), Qt::NonModal);
            EXPECT_TRUE(told->text().startsWith("Bitte überprüfen Sie die Einstellungen"))
                << told->text().toStdString();
            clickOk(told);
        }
        if (RunActive())
            stop();
        Panel().PanelColour = colour;
        ASSERT_TRUE(QTest::qWaitFor([] { return runBoxes().empty(); }, 30000));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingsQuestion, ::testing::ValuesIn(kLoadWays),
                         [](const ::testing::TestParamInfo<LoadWay>& info) {
                             return std::string(info.param.name);
                         });

namespace {

// A 100 ms clock counting into a counter and clocking a recorder with the prefix; the count lands in the
// run-state file at the stop. `more` adds to the circuit; `compMod` writes it as a compiled program's.
void WriteRecorderProject(const QString& path, const QString& prefix, QString& counterSection,
                          const std::function<void(TPlatine&)>& more = {}, bool compMod = false)
{
    RegisterComponentClasses();
    ScopedLanguage german(0);
    TProject project;
    SheetBuilder b(*project.MainSheet());
    auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 0));
    ASSERT_NE(clock, nullptr);
    clock->Interval = 1;
    TIOBauteil* counter = b.Place("TBTCNT16", 400, 0);
    auto* rec = dynamic_cast<TBTMesswertRecorder*>(b.Place("TBTMesswertRecorder", 400, 400));
    ASSERT_NE(rec, nullptr);
    rec->FilePrefix = QToAnsi(prefix);
    b.Net(clock, 0, {{counter, 0}, {rec, 1}}, 260);
    counterSection = QStringLiteral("MAIN.") + QString::fromStdString(counter->Designator());
    if (more)
        more(*project.MainSheet());
    project.MainSheet()->SelectAll(false);
    std::optional<ScopedCompModMode> compModMode;
    if (compMod)
        compModMode.emplace();
    project.SaveProject(path);
}

struct UnattendedFailure {
    const char* name;
    const char* prefix;
    // Makes a file of the run unusable: `folder` is the program's folder, the project is in "proj/".
    std::function<bool(const QString& folder)> block;
    // The messages the log has once each, as patterns: %1 is the program's folder, %2 what the system calls a
    // folder where a file should be.
    std::vector<const char*> told;
    // Adds to the circuit.
    std::function<void(TPlatine&)> place = {};
};

// Program starts whose program is the system time's text, started on a clock of their own: each edge names
// another program.
std::function<void(TPlatine&)> ProgramStartsNamedByTheTime(int count)
{
    return [count](TPlatine& sheet) {
        SheetBuilder b(sheet);
        auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 3000, 0));
        TIOBauteil* time = b.Place("TBTSysTime", 3000, 3000);
        ASSERT_TRUE(clock && time);
        clock->Interval = 1;
        std::vector<std::pair<TIOBauteil*, int>> names, edges;
        for (int i = 0; i < count; ++i) {
            TIOBauteil* start = b.Place("TBTEXEPARAM", 4000, 400 + 600 * i);
            ASSERT_NE(start, nullptr);
            names.push_back({start, TBTEXEPARAM::kProgram});
            edges.push_back({start, TBTEXEPARAM::kEnable});
        }
        b.Net(clock, 0, edges, 3500);
        b.Net(time, 4, names, 3700);
    };
}

const UnattendedFailure kUnattended[] = {
    {"RecordCannotBeMade", "Fehler", [](const QString& f) { return QDir().mkpath(f + "Data/Fehler.TXT"); },
     {R"(Messwert-Rekorder \(REC1\): Die Messwert-Datei kann nicht angelegt werden:\n%1Data/Fehler\.TXT\n.+)"}},
    {"RecordCannotBeWritten", "Voll",
     [](const QString& f) {
         return QDir().mkpath(f + "Data") && QFile::link("/dev/full", f + "Data/Voll.TXT");
     },
     {R"(Messwert-Rekorder \(REC1\): In die Messwert-Datei kann nicht geschrieben werden:\n%1Data/Voll\.TXT\n.+)"}},
    // The file by its name, and why: a folder stands in its place.
    {"BackupIsAFolder", "Gut", [](const QString& f) { return QDir().mkpath(f + "Backup.prj"); },
     {R"(Marlivox 4\.0: Datei "%1Backup\.prj" kann nicht erstellt werden\. %2\n)"}},
    {"RunStateCannotBeWritten", "Gut",
     [](const QString& f) { return QDir().mkpath(f + "proj/RECORD_Default.set"); },
     {R"(Datei "%1proj/RECORD_Default\.set" kann nicht erstellt werden\. %2\n)"}},
    // A program start that fails at every edge with another name is told once, one box.
    {"ProgramStartNamedByTheTime", "Gut", [](const QString&) { return true; },
     {R"(ShellExecute \(EXEC1\): Das Programm konnte nicht gestartet werden: \d\d:\d\d:\d\d\n)"},
     ProgramStartsNamedByTheTime(1)},
    // Two elements that fail: each told once, by its name.
    {"TwoProgramStartsNamedByTheTime", "Gut", [](const QString&) { return true; },
     {R"(ShellExecute \(EXEC1\): Das Programm konnte nicht gestartet werden: \d\d:\d\d:\d\d\n)",
      R"(ShellExecute \(EXEC2\): Das Programm konnte nicht gestartet werden: \d\d:\d\d:\d\d\n)"},
     ProgramStartsNamedByTheTime(2)},
};

} // namespace

// The unattended program: its run counts on through what it tells, says it in the log once for each cause,
// naming the element and the file, and ends.
TEST(RunMessagesProgram, WhatARunTellsDoesNotHoldAnUnattendedRun)
{
    for (const UnattendedFailure& f : kUnattended) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("proj")));
        const QString project = dir.filePath("proj/Record.prj");
        QString section;
        WriteRecorderProject(project, QString::fromLatin1(f.prefix), section, f.place);
        ASSERT_TRUE(f.block(dir.path() + "/"));
        ProgramRun program(dir.path(), "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(program.Run({project, "/RUN"}, 60000, 3000)) << program.Output().toStdString();
        const QString output = program.Output();
        EXPECT_EQ(program.Process().exitCode(), 0) << output.toStdString();
        for (const char* told : f.told) {
            const QRegularExpression message(
                QString::fromUtf8(told)
                    .replace(QStringLiteral("%1"), QRegularExpression::escape(dir.path() + "/"))
                    .replace(QStringLiteral("%2"),
                             QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(EISDIR)))));
            ASSERT_TRUE(message.isValid()) << told;
            int times = 0;
            for (auto it = message.globalMatch(output); it.hasNext(); it.next())
                ++times;
            EXPECT_EQ(times, 1) << told << "\n" << output.toStdString();
        }
        const QString states = dir.filePath("proj/RECORD_Default.set");
        // About thirty counts in three seconds; a box at the first edge would have held it at one.
        if (QFileInfo(states).isFile()) {
            EXPECT_GE(IniFile(states).ReadInteger(section, "Z", 0), 5) << output.toStdString();
        }
    }
}

namespace {

// A damaged project: an LCD insert on a row no display has.
void LcdInsertOffTheDisplay(TPlatine& sheet)
{
    TBTHardware* hw = PlaceHardware(sheet, "TLCD", 2000, 2000);
    auto* lcd = hw ? dynamic_cast<TLCD*>(hw->Device.get()) : nullptr;
    ASSERT_NE(lcd, nullptr);
    auto insert = std::make_unique<TInsert>();
    insert->Row = 9;
    (*lcd->Screens)[0].Inserts.push_back(std::move(insert));
}

// A library category file the editor cannot read.
bool DamagedLibraryFile(const QString& folder)
{
    QFile library(folder + "EXP_BIBO/anzeigen.bib");
    return QDir().mkpath(folder + "EXP_BIBO") && library.open(QIODevice::WriteOnly) &&
           library.write("kein Bibliotheksformat") > 0;
}

// A user library in the program's Data folder that nobody allowed to run yet, and a DLL component naming it.
bool UserLibraryFile(const QString& folder)
{
    QFile library(folder + "Data/eigen.so");
    return QDir().mkpath(folder + "Data") && library.open(QIODevice::WriteOnly) && library.write("ELF") > 0;
}
void UserLibraryOnTheSheet(TPlatine& sheet)
{
    std::unique_ptr<TBauteil> c = CreateStoredObject("TBTDLL");
    auto* dll = dynamic_cast<TBTDLL*>(c.get());
    ASSERT_NE(dll, nullptr);
    dll->DllFileName = "eigen.so";
    c->MoveBy(2000, 4000);
    sheet.Add(std::move(c));
}

// What the program meets on its way to the run its launch asked for, before that run starts.
struct OnTheWay {
    const char* name;
    // Prepares the program's folder.
    std::function<bool(const QString& folder)> prepare;
    // Adds to the project's circuit.
    std::function<void(TPlatine&)> place;
    // The message, as the log has it, and how often.
    const char* caption;
    const char* text;
    int times;
    // Met by a compiled program too (it reads no library and offers no update).
    bool compiled;
};

const OnTheWay kOnTheWay[] = {
    {"UpdateOfferWithoutAServer",
     [](const QString& folder) {
         IniFile settings(folder + "Settings/EXPVOX.INI");
         settings.WriteBool("OPTIONS", "UpdateInfo", true);
         return settings.UpdateFile();
     },
     {}, "Update", "Es kann keine Verbindung zum Server aufgebaut werden.", 0, false},
    {"LibraryFileDamaged", DamagedLibraryFile, {}, "", "Falsches Dateiformat!", 1, false},
    {"LcdInsertOffTheDisplay", [](const QString&) { return true; }, LcdInsertOffTheDisplay, "LCD",
     "LCD-Einträge außerhalb der Anzeige werden nicht gezeigt: 1", 1, true},
    // %1: the library's path.
    {"UserLibraryNotYetAllowed", UserLibraryFile, UserLibraryOnTheSheet, "DLL-Import",
     "Das Projekt verwendet die Bibliothek\n%1\nIhr Code wird erst ausgeführt, wenn er im Editor erlaubt wurde.", 1,
     false},
};

// How often the message stands in the output, whole (its text may have several lines).
int LoggedLines(const QString& output, const QString& caption, const QString& text)
{
    const QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
    const QString lines = QLatin1Char('\n') + output + QLatin1Char('\n');
    return int(lines.count(QLatin1Char('\n') + line + QLatin1Char('\n')));
}

} // namespace

// Launched to run, with " /RUN" or as a compiled program, the program waits for nobody on its way to the run:
// what reading its libraries and its project tells is logged once and the run starts and counts on; the editor
// offers no update before it.
TEST(RunMessagesProgram, NothingOnTheWayToARunHoldsItsStart)
{
    for (const OnTheWay& way : kOnTheWay)
        for (const bool compiled : {false, true}) {
            if (compiled && !way.compiled)
                continue;
            SCOPED_TRACE(std::string(way.name) + (compiled ? ", compiled" : ", /RUN"));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString folder = dir.path() + "/";
            ASSERT_TRUE(QDir().mkpath(folder + "proj"));
            const QString project = folder + (compiled ? "comp.mod" : "proj/Record.prj");
            QString section;
            WriteRecorderProject(project, "Gut", section, way.place, compiled);
            ASSERT_TRUE(way.prepare(folder));
            ProgramRun program(dir.path(), compiled ? "messung" : "marlivox40");
            ASSERT_TRUE(program.Copied());
            if (!program.Run(compiled ? QStringList{} : QStringList{project, "/RUN"}, 60000, 3000)) {
                ADD_FAILURE() << "the program did not end: " << program.Output().toStdString();
                continue;
            }
            const QString output = program.Output();
            EXPECT_EQ(program.Process().exitCode(), 0) << output.toStdString();
            QString text = QString::fromUtf8(way.text);
            if (text.contains(QLatin1String("%1")))
                text = text.arg(QFileInfo(folder + "Data/eigen.so").canonicalFilePath());
            EXPECT_EQ(LoggedLines(output, QString::fromUtf8(way.caption), text), way.times)
                << output.toStdString();
            // About thirty counts in three seconds; a box before the start would have held it at none.
            EXPECT_GE(IniFile(RunStateFileName(project)).ReadInteger(section, "Z", 0), 5) << output.toStdString();
        }
}

namespace {

class RunBoxesOnTheScreen : public WindowManagerTest {};

} // namespace

// Under a window manager, the box that the start of a " /RUN" tells (an EasyBus without its library), and those
// told on its way there before the panel was on the screen (a library file the editor cannot read, a project
// a compiled program reads), stand over the panel the start maps in run mode, and in the editor still stand over
// it after Esc stopped the run and the panel came to the front. The start's box belongs to the panel.
TEST_F(RunBoxesOnTheScreen, TheBoxOfTheStartStandsOverThePanel)
{
    const auto easyBus = [](TPlatine& sheet) {
        std::unique_ptr<TBauteil> bus = CreateStoredObject("TEasyBus");
        ASSERT_NE(dynamic_cast<TBTHardware*>(bus.get()), nullptr);
        bus->MoveBy(2000, 6000);
        sheet.Add(std::move(bus));
    };
    const auto nothing = [](const QString&) { return true; };
    struct Case {
        const char* name;
        std::function<void(TPlatine&)> place;
        std::function<bool(const QString& folder)> prepare;
        bool compiled;
        const char* title;
        bool panelOwnsIt;
    };
    const Case cases[] = {
        {"the start's box", easyBus, nothing, false, "^EasyBus$", true},
        {"a box on the way", {}, DamagedLibraryFile, false, "^Marlivox 4\\.0$", false},
        {"a box on a compiled program's way", LcdInsertOffTheDisplay, nothing, true, "^LCD$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromUtf8(c.name).replace(' ', '-')) + "/";
        QDir().mkpath(folder);
        ASSERT_TRUE(c.prepare(folder));
        const QString path = folder + (c.compiled ? "comp.mod" : "Bus.prj");
        {
            PanelProject project;
            SheetBuilder build(project.Sheet());
            build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
            if (c.place)
                c.place(project.Sheet());
            project.ShowInRow(20, 40, 80);
            std::optional<ScopedCompModMode> compMod;
            if (c.compiled)
                compMod.emplace();
            project.Save(path, QRect(40, 60, 500, 350));
        }
        ProgramRun program(folder, c.compiled ? "messung" : "marlivox40");
        ASSERT_TRUE(program.Copied());
        program.Process().setProcessEnvironment(
            session.ProgramEnvironment(program.Process().processEnvironment()));
        ASSERT_TRUE(program.Start(c.compiled ? QStringList{} : QStringList{path, "/RUN"}));
        const auto box = [&] {
            const QStringList found = session.VisibleWindows(QString::fromUtf8(c.title));
            return found.size() == 1 ? found.first() : QString();
        };
        // Bottom to top, as the window manager stacks them.
        const auto stacking = [this] {
            const QString list =
                session.Tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).value_or(QString());
            QStringList ids;
            for (const QRegularExpressionMatch& m : QRegularExpression("0x[0-9a-f]+").globalMatch(list))
                ids << m.captured(0);
            return ids;
        };
        const auto hex = [](const QString& decimal) {
            return QStringLiteral("0x%1").arg(decimal.toULongLong(), 0, 16);
        };
        const auto over = [&](const QString& top, const QString& under) {
            const QStringList ids = stacking();
            return ids.indexOf(hex(top)) > ids.indexOf(hex(under)) && ids.indexOf(hex(under)) >= 0;
        };
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty() && !box().isEmpty(); }, 60000))
            << session.Describe() << program.Output().toStdString();
        const QString panel = session.Panel(true);
        EXPECT_TRUE(WaitFor([&] { return over(box(), session.Panel(true)); }, 10000))
            << stacking().join(' ').toStdString() << "\n"
            << session.Describe();
        if (c.panelOwnsIt) {
            const QString owner =
                session.Tool("xprop", {"-id", box(), "WM_TRANSIENT_FOR"}).value_or(QString());
            EXPECT_TRUE(owner.contains(hex(panel))) << owner.toStdString() << " panel " << hex(panel).toStdString();
        }

        if (c.compiled) {
            // Its panel is the program: Alt+F4 there ends it.
            closeWith(program.Process(), [this] { return session.Panel(true); });
            continue;
        }
        // Esc typed into the panel stops the run; the panel is brought to the front, the box stays over it.
        ASSERT_TRUE(session.PressUntil([&] { return session.Panel(true); }, QStringLiteral("Escape"),
                                       [&] { return !session.Panel(false).isEmpty(); }, 20000))
            << session.Describe();
        ASSERT_FALSE(box().isEmpty()) << "the box went with the stop";
        EXPECT_TRUE(WaitFor([&] { return over(box(), session.Panel(false)); }, 10000))
            << stacking().join(' ').toStdString() << "\n"
            << session.Describe();
        closeWith(program.Process(), [this] { return session.MainWindow(); });
    }
}
