// Devices whose port, number or address is chosen while their hardware is not there. In the editor started in
// German each kind is placed from the library, its page answered (the device or COM row chosen with keys, OK),
// and run three times with F9 and Esc, fifty steps a run; then a project with such devices runs in the real
// program with "/RUN". A run shows only the boxes the device gives for it (through the program's one message
// road), an unattended run is never held at its start, and no step waits for the missing hardware.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/editor_session.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/sequential/clocks.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/fake_call_log.h"
#include "drivers/makers/iowarrior/iowkit_binding.h"
#include "drivers/makers/toradex/oak.h"
#include "io/hardware_component.h"
#include "io/hid_interface.h"
#include "io/io_services.h"
#include "io/serial/serial_interface.h"
#include "platform/hid_backend.h"
#include "platform/ini_file.h"
#include "platform/serial_port.h"
#include "platform/vendor_library.h"
#include "shell/main_window.h"
#include "support/modal_dialog.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// The COM number the serial kinds choose; it leads to a device file that does not exist.
constexpr int kMissingCom = 7;
constexpr int kRuns = 3;
constexpr int kStepsPerRun = 50;

struct AbsentKind {
    const char* cls;
    // The row of the device's page that chooses the hardware, and the entry chosen (its index in the list).
    const char* row;
    int index;
    // The captions of the boxes each run shows (the device's own messages); none for most.
    std::vector<const char*> boxesPerRun;
    // The device's own wait for one exchange with its hardware: the steps of all runs must take less than half
    // of what one such wait in every step would take. 0: the device has no such wait.
    int exchangeWaitMs;
};

void PrintTo(const AbsentKind& kind, std::ostream* os)
{
    *os << kind.cls;
}

const AbsentKind kKinds[] = {
    // The run start tells that the box is not there, once a run.
    {"TSerai812_USB", "Gerät", 1, {"SERAI 8/12 USB"}, 0},
    {"TCompulab_USB", "Gerät", 1, {"CompuLAB USB"}, 0},
    // A line that does not open gets no frame, and the 400 ms pause after a frame does not come either.
    {"TK8056", "COM", kMissingCom, {}, 400},
    // Serial boxes that ask and wait for answers: a missing line is asked nothing, so no step waits for an
    // answer (100 ms stands for the shortest answer time-out among them).
    {"TFT_Intelligent", "COM", kMissingCom, {}, 100},
    {"TDLP_IO8", "COM", kMissingCom, {}, 100},
    {"TELV_SLA1", "COM", kMissingCom, {}, 100},
    {"TChromoFlex", "COM", kMissingCom, {}, 100},
    {"TSerRelais", "COM", kMissingCom, {}, 100},
    {"TLCR4080", "COM", kMissingCom, {}, 100},
};

// The editor in German with a COM number whose device file is missing.
class AbsentDeviceSession : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        ASSERT_TRUE(WriteComPortPath(kMissingCom, program.dir.filePath(QStringLiteral("no-such-adapter"))));
    }
    void TearDown() override
    {
        ClearSharedComPorts();
        GermanEditorSession::TearDown();
    }

    // The combo row of the open page with this caption, set to `index` with the arrow keys.
    void chooseWithKeys(const char* caption, int index)
    {
        for (TPropEditor* row : propertyDialog.PropScrollbox->Editors())
            if (row->Prop().RowCaption == caption || row->Prop().RowCaption == TranslateU(caption))
                if (auto* combo = qobject_cast<QComboBox*>(row->MainControl())) {
                    combo->setFocus();
                    QTest::keyClick(combo, Qt::Key_Home);
                    for (int i = 0; i < index; ++i)
                        QTest::keyClick(combo, Qt::Key_Down);
                    ASSERT_EQ(combo->currentIndex(), index) << caption;
                    return;
                }
        std::string rows;
        for (TPropEditor* row : propertyDialog.PropScrollbox->Editors())
            rows += " [" + row->Prop().RowCaption + "]";
        ADD_FAILURE() << "no choice row " << caption << " among" << rows;
    }
    // Places the class from the library, its page answered with entry `index` of the row chosen with the keys
    // and OK.
    TBTHardware* placeChosen(const char* cls, const char* row, int index)
    {
        bool paged = false;
        AtNextModalDialog([&](QWidget&) {
            chooseWithKeys(row, index);
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
            paged = true;
        });
        auto* hw = placeFromLibrary<TBTHardware>(cls, QPoint(1400, 600));
        EXPECT_TRUE(paged) << "no page for the new device";
        return paged ? hw : nullptr;
    }
};

class AbsentDevices : public AbsentDeviceSession, public ::testing::WithParamInterface<AbsentKind> {};

TEST_P(AbsentDevices, RunsShowOnlyTheirOwnBoxesAndNoStepWaits)
{
    const AbsentKind& kind = GetParam();
    auto* hw = placeChosen(kind.cls, kind.row, kind.index);
    ASSERT_NE(hw, nullptr);
    if (auto* serial = dynamic_cast<TSerialInterface*>(hw->Device.get()))
        ASSERT_EQ(serial->ComNumber(), kind.index);
    else
        ASSERT_EQ(hw->Device->BaseAddress, kind.index);

    messages.clear();
    using Clock = std::chrono::steady_clock;
    Clock::duration stepping{};
    for (int r = 0; r < kRuns; ++r) {
        run();
        const auto from = Clock::now();
        for (int i = 0; i < kStepsPerRun; ++i)
            program.sim.Fire();
        stepping += Clock::now() - from;
        ASSERT_TRUE(RunActive()) << "run " << r + 1;
        stop();
    }

    std::vector<std::string> expected, shown;
    for (int r = 0; r < kRuns; ++r)
        for (const char* caption : kind.boxesPerRun)
            expected.emplace_back(caption);
    for (const MessageRequest& m : messages.messages())
        shown.push_back(m.caption.toStdString() + ": " + m.text.toStdString());
    EXPECT_EQ(shown.size(), expected.size()) << ::testing::PrintToString(shown);
    for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i)
        EXPECT_EQ(shown[i].substr(0, shown[i].find(": ")), expected[i]);

    if (kind.exchangeWaitMs > 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(stepping).count();
        EXPECT_LT(ms, kRuns * kStepsPerRun * kind.exchangeWaitMs / 2)
            << "ms for " << kRuns * kStepsPerRun << " steps";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AbsentDevices, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<AbsentKind>& info) { return std::string(info.param.cls); });

// USB modules that are not there: "Kein" chosen on the page, or module 1 chosen while it was plugged in and
// unplugged before the run. A step never pauses for a module it did not reach: no wait passes, and no step runs
// from inside a wait (counted through the waits' sleep, whatever the machine's speed).
struct AbsentUsbKind {
    const char* cls;
    int index; // the device row's entry: 0 "Kein", 1 the first module
};

void PrintTo(const AbsentUsbKind& kind, std::ostream* os)
{
    *os << kind.cls << (kind.index == 0 ? " Kein" : " unplugged");
}

const AbsentUsbKind kUsbKinds[] = {
    {"TOak_Relais", 0}, {"TOak_Relais", 1}, // on the HID devices
    {"TWarrior", 0},    {"TWarrior", 1},    // through the maker's library, which finds no chip
    {"TWarrior56", 0},  {"TWarrior56", 1},
};

class AbsentUsbDevices : public AbsentDeviceSession, public ::testing::WithParamInterface<AbsentUsbKind> {
protected:
    bool warrior() const { return std::string(GetParam().cls).rfind("TWarrior", 0) == 0; }
    void beforeStart() override
    {
        AbsentDeviceSession::beforeStart();
        if (warrior()) {
            ASSERT_TRUE(drivers.isValid());
            SetDriversFolder(drivers.path());
            ResetIowKitBindingForTest();
            ASSERT_TRUE(QFile::link(QString::fromUtf8(FakeLibPath("mx_fake_iowkit")), drivers.filePath("libiowkit.so")));
            iowkit = std::make_unique<FakeCallLog>(FakeLibPath("mx_fake_iowkit"), "FakeIow");
        } else {
            hid.Add(kOakVendor, 13, "/dev/hidraw0", QStringLiteral("Oak"));
        }
        previousSleep = SetSleepHook([this](int) { ++sleeps; });
    }
    void TearDown() override
    {
        AbsentDeviceSession::TearDown();
        SetSleepHook(previousSleep);
        if (warrior()) {
            ResetIowKitBindingForTest();
            SetDriversFolder(QString());
        }
    }
    void unplug()
    {
        if (warrior())
            iowkit->Sym<void (*)(int)>("FakeIow_SetCount")(0);
        else
            hid.devices.clear();
    }

    FakeHid hid;
    ScopedHid scopedHid{&hid};
    QTemporaryDir drivers;
    std::unique_ptr<FakeCallLog> iowkit;
    std::function<void(int)> previousSleep;
    int sleeps = 0;
};

TEST_P(AbsentUsbDevices, NoStepWaitsForAModuleThatIsNotThere)
{
    const AbsentUsbKind& kind = GetParam();
    auto* hw = placeChosen(kind.cls, "Gerät", kind.index);
    ASSERT_NE(hw, nullptr);
    if (auto* device = dynamic_cast<THIDInterface*>(hw->Device.get()))
        ASSERT_EQ(device->Wanted.DeviceIndex, kind.index);
    else
        ASSERT_EQ(hw->Device->BaseAddress, kind.index);
    unplug();

    messages.clear();
    TPlatine& sheet = *form->MainSheet();
    for (int r = 0; r < kRuns; ++r) {
        run();
        sleeps = 0;
        const std::int64_t before = sheet.StepCounter;
        for (int i = 0; i < kStepsPerRun; ++i)
            program.sim.Fire();
        ASSERT_TRUE(RunActive()) << "run " << r + 1;
        EXPECT_EQ(sleeps, 0) << "run " << r + 1 << ": the steps waited";
        EXPECT_EQ(sheet.StepCounter - before, kStepsPerRun) << "run " << r + 1 << ": steps ran inside a wait";
        stop();
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, AbsentUsbDevices, ::testing::ValuesIn(kUsbKinds),
                         [](const ::testing::TestParamInfo<AbsentUsbKind>& info) {
                             return std::string(info.param.cls) + (info.param.index == 0 ? "_Kein" : "_Unplugged");
                         });

// A hardware component of the class on the sheet at (x, y), its device chosen by `configure`.
void PlaceDevice(TPlatine& sheet, const char* cls, int x, int y, const std::function<void(TIOInterface&)>& configure)
{
    std::unique_ptr<TBauteil> stored = CreateStoredObject(cls);
    auto* hw = dynamic_cast<TBTHardware*>(stored.get());
    ASSERT_NE(hw, nullptr) << cls;
    configure(*hw->Device);
    hw->X = x;
    hw->Y = y;
    sheet.Add(std::move(stored));
    SheetBuilder(sheet).Relayout(hw);
}

} // namespace

TEST(AbsentDevicesProgram, AnUnattendedRunIsNotHeldAtItsStart)
{
    RegisterComponentClasses();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("proj")));
    const QString project = dir.filePath("proj/Absent.prj");
    QString section;
    {
        // The program copy's COM map lives beside it.
        SetProgramFolder(dir.path() + "/");
        ASSERT_TRUE(WriteComPortPath(kMissingCom, dir.filePath("no-such-adapter")));
        ScopedLanguage german(0);
        TProject file;
        TPlatine& sheet = *file.MainSheet();
        SheetBuilder b(sheet);
        // A slow clock counts while the run goes on; its count lands in the run-state file at the stop.
        auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 0));
        ASSERT_NE(clock, nullptr);
        clock->Interval = 1;
        TIOBauteil* counter = b.Place("TBTCNT16", 400, 0);
        b.Net(clock, 0, {{counter, 0}}, 260);
        section = QStringLiteral("MAIN.") + QString::fromStdString(counter->Designator());
        PlaceDevice(sheet, "TSerai812_USB", 0, 800, [](TIOInterface& d) { d.BaseAddress = 1; });
        PlaceDevice(sheet, "TCompulab_USB", 600, 800, [](TIOInterface& d) { d.BaseAddress = 1; });
        PlaceDevice(sheet, "TK8056", 1200, 800, [](TIOInterface& d) {
            auto& serial = dynamic_cast<TSerialInterface&>(d);
            serial.SelectComPort(kMissingCom);
            serial.UpdatePorts();
        });
        sheet.SelectAll(false);
        file.SaveProject(project);
        SetProgramFolder(QString());
    }
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    // A box at the run start would hold the run at its first step until the program is ended.
    ASSERT_TRUE(program.Run({project, "/RUN"}, 60000, 3000)) << program.Output().toStdString();
    const QString output = program.Output();
    EXPECT_EQ(program.Process().exitCode(), 0) << output.toStdString();
    const QString states = dir.filePath("proj/ABSENT_Default.set");
    ASSERT_TRUE(QFileInfo::exists(states)) << output.toStdString();
    IniFile file(states);
    EXPECT_GT(file.ReadInteger(section, "Z", 0), 0) << "the run did not count";
    // The run start says that the boxes are not found; the log has it too.
    EXPECT_TRUE(output.contains(QStringLiteral("SERAI USB #1: nicht gefunden"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("CompuLAB USB #1: nicht gefunden"))) << output.toStdString();
}
