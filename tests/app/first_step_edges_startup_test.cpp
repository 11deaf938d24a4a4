// Edge inputs whose run start sets the last level HIGH, through the program's own start-up: each device made as
// the library makes it, its edge input wired to ground, saved and opened again, run with F9 and stopped with
// Esc, on its fake library or the fake MIDI system. The level held LOW from the start acts once in the first
// step of every run, also when the last run ended LOW, and not again while it stays LOW.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/input/midi.h"
#include "drivers/makers/fake_call_log.h"
#include "drivers/makers/velleman/fake_k8055.h"
#include "drivers/makers/velleman/k8055_binding.h"
#include "drivers/makers/wasco/wasco.h"
#include "drivers/makers/wasco/wasco_binding.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "manual_program.h"
#include "platform/input_backends.h"
#include "platform/paths.h"
#include "platform/vendor_library.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

void press(TForm1& form, Qt::Key key)
{
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, key);
    QApplication::processEvents();
}

// The calls of a log that start with `prefix`.
Calls Only(const Calls& calls, const std::string& prefix)
{
    Calls kept;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0)
            kept.push_back(c);
    return kept;
}

int inputNamed(const TBTHardware& hw, const char* name)
{
    for (int i = 0; i < hw.InputCount; ++i)
        if (hw.Inputs[i]->Name == name)
            return i;
    return -1;
}

// One device kind: its class, its set-up as its dialog leaves it, the edge input wired to ground, the inputs
// wired HIGH (each below the edge input) so that they act on nothing, and how the one action starts.
struct EdgeKind {
    const char* name;
    const char* cls;
    std::function<void(TIOInterface&)> setUp;
    const char* low;
    std::vector<const char*> high;
    const char* command; // how what one action sends starts
};

class FirstStepEdgesAtStartUp : public ::testing::TestWithParam<EdgeKind> {};

std::string KindName(const ::testing::TestParamInfo<EdgeKind>& info)
{
    return info.param.name;
}

} // namespace

TEST_P(FirstStepEdgesAtStartUp, ALowHeldFromTheRunStartActsOnceInTheFirstStepOfEveryRun)
{
    const EdgeKind& kind = GetParam();
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    SetDriversFolder(QString()); // the program's own: program folder + "drivers/"
    ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("drivers")));
    for (const auto& [built, name] : {std::pair{mx::test::FakeLibPath("mx_fake_k8055"), "libK8055D.so"},
                                      std::pair{mx::test::FakeLibPath("mx_fake_wasco"), "libWasco.so"}})
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), program.dir.filePath(QStringLiteral("drivers/") + name)));
    ResetK8055BindingForTest();
    ResetWascoBindingForTest();
    FakeK8055 k8055(mx::test::FakeLibPath("mx_fake_k8055"));
    FakeCallLog wasco(mx::test::FakeLibPath("mx_fake_wasco"), "FakeWasco");
    FakeMidi midi;
    ScopedMidiBackend midiBackend(&midi);
    std::size_t midiTaken = 0;
    // What reached the hardware since the last call, as the kind's command reads.
    auto take = [&] {
        Calls calls = Only(k8055.Take(), "ResetCounter");
        for (const std::string& c : Only(wasco.Take(), "outport"))
            calls.push_back(c);
        for (; midiTaken < midi.sent.size(); ++midiTaken)
            calls.push_back("MIDI " + std::to_string(midi.sent[midiTaken].second));
        return calls;
    };
    MessageCapture messages;
    {
        TForm1 form(program.options);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* ground = b.Place("TBTMasse", 0, 0);
            // HIGH comes from below everything, so that no wire of it crosses ground's.
            TIOBauteil* vcc = b.Place("TBTVcc", 0, 3000);
            std::unique_ptr<TBauteil> stored = CreateStoredObject(kind.cls);
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            kind.setUp(*hw->Device);
            hw->SetDevice(std::move(hw->Device));
            hw->X = 600;
            hw->Y = 0;
            form.MainSheet()->Add(std::move(stored));
            b.Relayout(hw);
            const int low = inputNamed(*hw, kind.low);
            ASSERT_GE(low, 0) << kind.low;
            b.Net(ground, 0, {{hw, low}}, 200);
            std::vector<std::pair<TIOBauteil*, int>> high;
            for (const char* name : kind.high) {
                high.emplace_back(hw, inputNamed(*hw, name));
                ASSERT_GE(high.back().second, 0) << name;
            }
            if (!high.empty())
                b.Net(vcc, 0, high, 300);
        }
        ASSERT_NE(SaveAndReopen(form, program, messages, "Edges.prj"), nullptr);
        take();
        for (const char* run : {"the first run", "a run after one that ended LOW"}) {
            SCOPED_TRACE(run);
            press(form, Qt::Key_F9);
            ASSERT_TRUE(RunActive());
            program.sim.Fire();
            const Calls first = take();
            EXPECT_EQ(first.size(), 1u) << "the first step";
            for (const std::string& c : first)
                EXPECT_EQ(c.rfind(kind.command, 0), 0u) << c << ": the first step";
            for (int i = 0; i < 4; ++i)
                program.sim.Fire();
            EXPECT_EQ(take(), Calls{}) << "held LOW";
            press(form, Qt::Key_Escape);
            EXPECT_FALSE(RunActive());
            EXPECT_EQ(take(), Calls{}) << "the run stop";
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    ResetK8055BindingForTest();
    ResetWascoBindingForTest();
    SetRuntimeMode(false);
    SetRunActive(false);
    SetDriversFolder(QString());
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

INSTANTIATE_TEST_SUITE_P(
    EveryDeviceWhoseRunStartsHigh, FirstStepEdgesAtStartUp,
    ::testing::Values(
        // Counter 1's reset held low; counter 2's held high.
        EdgeKind{"K8055", "TK8055", [](TIOInterface&) {}, "/RC1", {"/RC2"}, "ResetCounter(1)"},
        // Writing a byte to OPTO_OUT_A of board 1.
        EdgeKind{"Wasco", "TWasco",
                 [](TIOInterface& d) {
                     auto& wasco = static_cast<TWasco&>(d);
                     wasco.FunctionPort().SetFunction(3);
                     for (std::size_t i = 0; i < WascoRegisters().size(); ++i)
                         if (WascoRegisters()[i].name == "OPTO_OUT_A")
                             wasco.FunctionPort().RegisterIndex = int(i);
                     wasco.BaseAddress = 1;
                     wasco.BuildFlatPinList();
                     wasco.UpdatePorts();
                 },
                 "|CLK", {}, "outportB(17,2,"},
        // MIDI OUT "Start" on the first output: 0xFA.
        EdgeKind{"MidiStart", "TMIDIInterface",
                 [](TIOInterface& d) {
                     auto& out = static_cast<TMIDIInterface&>(d);
                     out.BaseAddress = 1;
                     out.SetMessageType(8);
                     out.BuildFlatPinList();
                 },
                 "|CLK", {}, "MIDI 250"}),
    KindName);
