// Closing the main window while a device waits, as a user closes it during a run: the project opened from its
// file (or started with " /RUN"), F9, and the window's close request (its close box, or Alt+F4, which the
// window manager hands over as the same request) given inside the device's wait. Every kind of wait: a device
// waiting in its start, supplies waiting in their first step, devices waiting in later steps, and devices
// waiting in their stop, in both speed modes. The close ends as one outside any wait does: the run stops, the
// window closes without asking, and the file stays as it was; it asks the stop at once, so that a wait in the
// start or a step ends as for Esc, while the stop's own wait is waited out. A change made before the run still
// asks.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/library_walk.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/test_hand.h"
#include "core/folders.h"
#include "core/library_file.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/quancom/qlib_binding.h"
#include "drivers/makers/ul/ul_binding.h"
#include "io/hardware_component.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/vendor_library.h"
#include "shell/main_window.h"
#include "shell/sheet_view.h"
#include "support/fake_device.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

const char* const kQuestion = "Möchten Sie die aktuelle Schaltung speichern?";

// Long enough for the close to come in during the wait on a busy machine; the wait lets events through. A wait
// in the start is one the close ends at once, as Esc would (far below its length); the stop's own wait is the
// stop's work and is waited out.
constexpr double kFakeStartWaitMs = 20000;
constexpr double kFakeStopWaitMs = 200;
constexpr qint64 kStartWaitEndsWithinMs = 10000;

// Where the device waits when the close is given.
enum class Phase {
    Start,     // in its run start
    FirstStep, // in the run's first step: the first wait of the run
    LaterStep, // in a step after the first few
    Stop,      // in its run stop (Esc began it)
};

// A device on the main sheet of a new project, at (x, 0).
TBTHardware* placeDevice(TPlatine& sheet, const char* className, int x)
{
    auto* hw = dynamic_cast<TBTHardware*>(sheet.Add(CreateStoredObject(className)));
    if (!hw)
        return nullptr;
    hw->X = x;
    hw->Y = 0;
    SheetBuilder(sheet).Relayout(hw);
    return hw;
}

// A serial device on COM `com`.
TBTHardware* placeSerialDevice(TPlatine& sheet, const char* className, int com)
{
    TBTHardware* hw = placeDevice(sheet, className, 600);
    if (auto* serial = hw ? dynamic_cast<TSerialInterface*>(hw->Device.get()) : nullptr) {
        serial->SelectComPort(com);
        serial->UpdatePorts();
    }
    return hw;
}

struct Wait {
    const char* device;
    Phase phase;
    // Places the device (and what drives it) on the sheet of the project that is saved.
    std::function<void(TPlatine&)> build;
    // Run from the command line (" /RUN") as well: the devices whose wait needs nothing set after opening.
    bool commandLine;
};

class CloseInADevicesWait : public ::testing::TestWithParam<bool> {
protected:
    bool fast() const { return GetParam(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(pty.ok());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetDriversFolder(QString()); // the program's own, with the PMD-1008's and the USBREL8's libraries
        ASSERT_NO_FATAL_FAILURE(InstallDrivers(dir.path()));
        ResetUniversalLibraryForTest();
        ResetQLibBindingForTest();
        SetRuntimeMode(false);
        SetRunActive(false);
        RegisterTestComponents();
        RegisterFakeDevices();
        ASSERT_TRUE(WriteComPortPath(7, pty.path()));
        IniFile speed(dir.filePath("Settings/SPEED.INI"));
        speed.WriteBool("Speed", "Fast", fast());
        speed.UpdateFile();
        path = dir.filePath(QStringLiteral("Anlage.prj"));
    }
    void TearDown() override
    {
        hand.stop();
        form.reset();
        ResetUniversalLibraryForTest();
        ResetQLibBindingForTest();
        SetRunActive(false);
        SetDriversFolder(QString());
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The project of the row, saved; the bytes of its file.
    QByteArray saveProject(const Wait& wait)
    {
        {
            TForm1 editor;
            editor.FormShow({});
            TPlatine& sheet = *editor.MainSheet();
            wait.build(sheet);
            EXPECT_TRUE(editor.SaveProject(path));
        }
        return ReadFileBytes(path);
    }

    // The program started on the project (with " /RUN" when asked), as the command line opens it; the hand
    // closes the window in the phase.
    void startProgram(const QStringList& parameters, Phase when)
    {
        pty.receive(1 << 16, std::chrono::milliseconds(20)); // what an earlier run sent the supply
        phase = when;
        given = escGiven = stepped = false;
        form = std::make_unique<TForm1>();
        closed = false;
        QObject::connect(form.get(), &TForm1::closed, [this] { closed = true; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_EQ(form->RunControl().FastMode(), fast());
        hand.start();
        form->FormShow(parameters);
    }
    TBTHardware* device() const { return FindFirst<TBTHardware>(*form->MainSheet()); }
    bool deviceWaits() const
    {
        TBTHardware* hw = device();
        if (!hw || !hw->Device)
            return false;
        for (const auto& port : hw->Device->Ports)
            if (port->Busy)
                return true;
        return hw->Device->Busy;
    }

    // The window's close request as the window system hands it over (the close box, Alt+F4).
    void closeRequest()
    {
        QCloseEvent request;
        QCoreApplication::sendEvent(form->windowHandle(), &request);
    }

    // One pass of the test's hand: in the row's phase the close request, once; before the stop's wait, Esc.
    void pollOnce()
    {
        if (!form || given || QApplication::activeModalWidget())
            return;
        const bool waits = deviceWaits();
        if (RunActive())
            stepped = stepped || form->MainSheet()->StepCounter >= 3;
        bool now = false;
        switch (phase) {
        case Phase::Start:
            now = waits && !RunActive();
            break;
        case Phase::FirstStep:
            now = waits && RunActive();
            break;
        case Phase::LaterStep:
            now = waits && RunActive() && stepped;
            break;
        case Phase::Stop:
            if (RunActive() && stepped && !escGiven) {
                escGiven = true;
                QApplication::setActiveWindow(form.get());
                QTest::keyClick(form.get(), Qt::Key_Escape);
                return;
            }
            now = waits && !RunActive() && escGiven;
            break;
        }
        if (!now)
            return;
        given = true;
        closeRequest();
        // Inside the wait nothing was torn down.
        EXPECT_FALSE(closed);
    }

    // F9 (unless the command line started the run), then the window closed.
    void runAndClose(bool startedByCommandLine)
    {
        if (!startedByCommandLine) {
            QApplication::setActiveWindow(form.get());
            QTest::keyClick(form.get(), Qt::Key_F9);
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return closed; }, 60000))
            << "the window did not close; close given: " << given;
        hand.stop();
        EXPECT_TRUE(given);
        EXPECT_FALSE(RunActive());
        EXPECT_FALSE(StepUnderWay());
        EXPECT_FALSE(form->isVisible());
        form.reset();
    }

    QTemporaryDir dir;
    Pty pty;
    QString path;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
    TestHand hand{[this] { pollOnce(); }};
    Phase phase = Phase::FirstStep;
    bool given = false, escGiven = false, stepped = false, closed = false;
    qint64 waitedMs = -1; // how long the fake device's wait lasted
};

// Every kind of wait, with the devices that show it.
const std::vector<Wait>& waits()
{
    static const std::vector<Wait> table = {
        {"a device waiting in its start", Phase::Start,
         [](TPlatine& sheet) { placeDevice(sheet, "TFakeDevice", 0); }, false},
        {"an LPS-300 supply on a serial port", Phase::FirstStep,
         [](TPlatine& sheet) { placeSerialDevice(sheet, "TMotech_LPS305", 7); }, true},
        {"a DIGI 35 supply on a serial port", Phase::FirstStep,
         [](TPlatine& sheet) { placeSerialDevice(sheet, "TVoltcraft_Digi35CPU", 7); }, true},
        {"an LPS-300 supply asking for its status", Phase::LaterStep,
         [](TPlatine& sheet) { placeSerialDevice(sheet, "TMotech_LPS305", 7); }, true},
        {"a PMD-1008 reading its digital port", Phase::LaterStep,
         [](TPlatine& sheet) { placeDevice(sheet, "TPMD1008", 0); }, true},
        {"a USBREL8 relay card switching its relays off", Phase::Stop,
         [](TPlatine& sheet) {
             TBTHardware* card = placeDevice(sheet, "TQuancom_USBREL8", 1800);
             SheetBuilder b(sheet);
             TIOBauteil* vcc = b.Place("TBTVcc", 1200, 1200);
             b.Net(vcc, 0, {{card, 0}}, 1500); // relay 1 on during the run
         },
         true},
        {"a device waiting in its stop", Phase::Stop,
         [](TPlatine& sheet) { placeDevice(sheet, "TFakeDevice", 0); }, false},
    };
    return table;
}

const char* phaseName(Phase p)
{
    switch (p) {
    case Phase::Start:
        return "in its start";
    case Phase::FirstStep:
        return "in the first step";
    case Phase::LaterStep:
        return "in a later step";
    case Phase::Stop:
        return "in its stop";
    }
    return "";
}

} // namespace

TEST_P(CloseInADevicesWait, ClosesWithoutAskingAndKeepsTheFile)
{
    for (const Wait& w : waits()) {
        for (const bool commandLine : {false, true}) {
            if (commandLine && !w.commandLine)
                continue;
            SCOPED_TRACE(std::string(w.device) + ", closed " + phaseName(w.phase) +
                         (commandLine ? ", started with /RUN" : ", started with F9"));
            const QByteArray saved = saveProject(w);
            ASSERT_FALSE(saved.isEmpty());
            messages.clear();
            // With " /RUN" the run starts inside the start-up (in the fast mode the start-up returns once it
            // stopped).
            startProgram(commandLine ? QStringList{path, QStringLiteral("/RUN")} : QStringList{path}, w.phase);
            ASSERT_FALSE(HasFatalFailure());
            if (!commandLine) {
                ASSERT_NE(device(), nullptr);
                if (auto* fake = dynamic_cast<TFakeDevice*>(device()->Device.get())) {
                    const double ms = w.phase == Phase::Start ? kFakeStartWaitMs : kFakeStopWaitMs;
                    auto wait = [this, ms](TFakeDevice& d) {
                        QElapsedTimer t;
                        t.start();
                        d.OutPort().WaitMs(ms);
                        waitedMs = t.elapsed();
                    };
                    (w.phase == Phase::Start ? fake->onStart : fake->onStop) = wait;
                }
            }
            waitedMs = -1;
            runAndClose(commandLine);
            ASSERT_FALSE(HasFatalFailure());
            if (waitedMs >= 0 && w.phase == Phase::Start) {
                EXPECT_LT(waitedMs, kStartWaitEndsWithinMs) << "the close did not end the start's wait";
            }
            if (waitedMs >= 0 && w.phase == Phase::Stop) {
                EXPECT_GE(waitedMs, qint64(kFakeStopWaitMs)) << "the close cut the stop's own wait";
            }
            EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
            EXPECT_EQ(ReadFileBytes(path), saved) << "the file changed";
        }
    }
}

// A part placed from the library before the run is a change: the close in the supply's first step asks once
// the run has stopped, and "Nein" closes with the file as it was.
TEST_P(CloseInADevicesWait, AChangeMadeBeforeTheRunStillAsks)
{
    const Wait& lps = waits()[1];
    ASSERT_EQ(lps.phase, Phase::FirstStep);
    const QByteArray saved = saveProject(lps);
    startProgram({path}, Phase::FirstStep);
    ASSERT_FALSE(HasFatalFailure());
    const int objects = form->MainSheet()->ObjectCount();
    std::unique_ptr<TBauteil> entry = CreateStoredObject("TBTLed");
    form->PasteNewObject(EntryPasteBlock(entry.get()));
    TSheetView& view = *form->SheetView();
    const QPoint at = form->MainSheet()->ToDevice(QPoint(1500, 900));
    QApplication::processEvents();
    QTest::mouseMove(view.viewport(), at);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_GT(form->MainSheet()->ObjectCount(), objects);
    messages.clear();
    messages.answer(IDNO);
    runAndClose(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), QString::fromUtf8(kQuestion));
    EXPECT_EQ(ReadFileBytes(path), saved);
}

INSTANTIATE_TEST_SUITE_P(Speeds, CloseInADevicesWait, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Fast" : "Slow");
                         });
